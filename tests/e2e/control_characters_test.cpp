// Control characters in the database's values, through run control on a small demo suite
// database: in a cursor value, in a lookup value, in a download job's badge number and in a
// control area. Each case runs twice: once with the value as it stands and once with its
// control characters (but TAB) already replaced by blanks. The two runs must write the same
// files byte for byte, every record of its layout's length, and the same log lines, the
// first showing each control character as its escape where the second shows a blank; no
// line more, none split.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/fault_matrix.h"
#include "record_check.h"
#include "run/file_types.h"
#include "support/suite_db.h"
#include "util/text.h"

namespace zeklor {
namespace {

using test::RunRecord;

// Statements of the test itself on the demo database, with bound values.
class DemoDatabase {
  public:
    DemoDatabase() {
        const std::string path = (test::process_data_sources().parent_path() / "demo.db").string();
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + path);
        }
    }
    ~DemoDatabase() { sqlite3_close(db_); }
    DemoDatabase(const DemoDatabase&) = delete;
    DemoDatabase& operator=(const DemoDatabase&) = delete;

    // Runs `sql` with `values` bound to ?1, ?2, ...; returns the rows it changed.
    int exec(const std::string& sql, const std::vector<std::string>& values) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            sqlite3_bind_text(stmt, static_cast<int>(i + 1), values[i].data(),
                              static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
        }
        int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        return sqlite3_changes(db_);
    }

  private:
    sqlite3* db_ = nullptr;
};

// Where a value goes: what is run, and how the value is put into the demo database.
struct Place {
    std::string id;  // in the test's name
    std::string name;
    std::string type_text;  // a file type, or the demo job's key
    bool selective;
    std::string prefix, suffix;  // around the piece under test, so that nothing trims it
    std::size_t capacity;        // the characters of the value the tool reads; cut beyond
    bool logged;                 // a log line shows the value
    std::function<void(DemoDatabase&, const std::string&)> put;
};

const Place kPlaces[] = {
    {"CursorValue", "cursor value (cost-centre text)", "KST", false, "Lager", "Nord", 30, false,
     [](DemoDatabase& db, const std::string& value) {
         EXPECT_GT(db.exec(R"(UPDATE "MANDANT1.O1003KstStelle" SET KstTxt = ?1)", {value}), 0);
     }},
    {"LookupValue", "lookup value (cost centre and calendar of the badge file)", "IDN", false, "00",
     "1", 29, true,
     [](DemoDatabase& db, const std::string& value) {
         // The calendar is more than its three characters: its message shows it.
         EXPECT_GT(db.exec(R"(UPDATE "MANDANT1.PERSONALSTAMM" SET PstZuoKst = ?1, PstBsvKal = ?1)",
                           {value}),
                   0);
     }},
    {"JobBadge", "badge number of a download job", test::kDemoJobKey, true, "0", "1", 50, true,
     [](DemoDatabase& db, const std::string& value) {
         const std::string old = "000010000001";  // the job's first badge
         for (const char* sql :
              {R"(UPDATE "QVSYSTEM.QvsAswDnl" SET DnlAsw = ?1 WHERE DnlAsw = ?2)",
               R"(UPDATE "QVSYSTEM.QVS301ASW" SET ASWNUM = ?1 WHERE ASWNUM = ?2)",
               R"(UPDATE "QVSYSTEM.QVS113AWV" SET AWVNUM = ?1 WHERE AWVNUM = ?2)",
               R"(UPDATE "QVSYSTEM.QVS301BKL" SET BKLASW = ?1 WHERE BKLASW = ?2)"}) {
             EXPECT_GT(db.exec(sql, {value, old}), 0) << sql;
         }
     }},
    {"ControlArea", "control area of a download job's class", test::kDemoJobKey, true, "1", "0", 5,
     true,
     [](DemoDatabase& db, const std::string& value) {
         const std::string old = "10";
         for (const char* sql :
              {R"(UPDATE "QVSYSTEM.QVS404ZBR" SET ZBRZKO = ?1 WHERE ZBRZKO = ?2)",
               R"(UPDATE "QVSYSTEM.QVS402ZKO" SET ZKONUM = ?1 WHERE ZKONUM = ?2)",
               R"(UPDATE "QVSYSTEM.QVS401ZLS" SET ZLSZKO = ?1 WHERE ZLSZKO = ?2)"}) {
             EXPECT_GT(db.exec(sql, {value, old}), 0) << sql;
         }
     }},
};

struct Piece {
    std::string id;
    std::string name;
    std::string bytes;
};

const Piece kPieces[] = {
    {"CR", "CR", "\r"},
    {"LF", "LF", "\n"},
    {"CRLF", "CR LF", "\r\n"},
    {"ESC", "a lone control character (ESC)", "\x1b"},
    {"DEL", "DEL", "\x7f"},
    {"TAB", "TAB", "\t"},
    {"Byte0xFC", "a byte above 0x7F", "\xfc"},
    // A closing line of the run's own, forged (cut where a column ends before it does).
    {"ForgedLine", "CR LF and a closing line", "\r\n2026-03-02 09:30:00 Selektiver Import fertig."},
};

// The value as the record writer writes it: control characters but TAB as blanks.
std::string written(std::string value) {
    for (char& c : value) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f) c = ' ';
    }
    return value;
}

// A log text with the escapes of the control characters that records write as blanks turned
// back into blanks: what the run with the blanked value logs.
std::string escapes_as_blanks(const std::string& text) {
    constexpr std::string_view kEscapes[] = {"\\x0D", "\\x0A", "\\x1B", "\\x7F"};
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view rest = std::string_view(text).substr(at);
        bool escaped = false;
        for (std::string_view escape : kEscapes) escaped = escaped || rest.starts_with(escape);
        if (escaped) {
            out.push_back(' ');
            at += 4;
        } else {
            out.push_back(text[at++]);
        }
    }
    return out;
}

bool has_control_character(const std::string& text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

const RecordLayout* layout_of(const std::string& file, const std::string& type_text) {
    const FileType* type = file_type_of_update_file(file);
    return type != nullptr ? type->layout : interface_layout(type_text);
}

class ControlCharactersTest
    : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {
  protected:
    RunRecord run_with(const Place& place, const std::string& value) {
        test::make_demo_suite(1, 3);
        {
            DemoDatabase db;
            place.put(db, value);
        }
        return workspace.run(place.type_text, place.selective, [](test::FaultyOdbc&) {});
    }

    test::MatrixWorkspace workspace;
};

TEST_P(ControlCharactersTest, NeitherSplitARecordNorForgeALogLine) {
    const Place& place = kPlaces[std::get<0>(GetParam())];
    const Piece& piece = kPieces[std::get<1>(GetParam())];
    SCOPED_TRACE(piece.name + " in a " + place.name);
    const std::string value = place.prefix + piece.bytes + place.suffix;
    // What the tool holds of the value: a longer one is cut (as any value is).
    const std::string shown = value.substr(0, place.capacity);
    const RunRecord blanked = run_with(place, written(value));
    const RunRecord raw = run_with(place, value);
    ASSERT_EQ(blanked.exit_code, 0) << ::testing::PrintToString(blanked.log);
    EXPECT_EQ(raw.exit_code, 0) << ::testing::PrintToString(raw.log);

    // The files: those of the blanked value, byte for byte, every record whole.
    EXPECT_EQ(raw.files, blanked.files);
    bool value_written = false;
    for (const auto& [name, contents] : raw.files) {
        const RecordLayout* layout = layout_of(name, place.type_text);
        ASSERT_NE(layout, nullptr) << name;
        std::istringstream in(contents);
        EXPECT_TRUE(check_records(in, *layout).empty()) << name;
        value_written = value_written || contents.find(written(shown)) != std::string::npos;
    }
    // A cut control area or badge no longer names its rows elsewhere: no record.
    EXPECT_TRUE(value_written || value.size() > place.capacity);

    // The log: one line per message, each free of control characters, the value
    // shown with its escapes where the blanked run shows blanks.
    ASSERT_EQ(raw.log.size(), blanked.log.size()) << ::testing::PrintToString(raw.log);
    bool value_logged = false;
    int closing_lines = 0, job_ends = 0;
    for (std::size_t i = 0; i < raw.log.size(); ++i) {
        EXPECT_FALSE(has_control_character(raw.log[i])) << raw.log[i];
        EXPECT_EQ(escapes_as_blanks(raw.log[i]), blanked.log[i]);
        value_logged = value_logged || raw.log[i].find(printable(shown)) != std::string::npos;
        closing_lines += raw.log[i].starts_with("Die Schnittstellendatei") ? 1 : 0;
        job_ends += raw.log[i] == "Selektiver Import fertig." ? 1 : 0;
    }
    EXPECT_EQ(value_logged, place.logged) << ::testing::PrintToString(raw.log);
    EXPECT_EQ(closing_lines, 1);
    EXPECT_EQ(job_ends, place.selective ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(PlacesAndPieces, ControlCharactersTest,
                         ::testing::Combine(::testing::Range(std::size_t{0}, std::size(kPlaces)),
                                            ::testing::Range(std::size_t{0}, std::size(kPieces))),
                         [](const auto& case_info) {
                             return kPlaces[std::get<0>(case_info.param)].id + "_" +
                                    kPieces[std::get<1>(case_info.param)].id;
                         });

}  // namespace
}  // namespace zeklor
