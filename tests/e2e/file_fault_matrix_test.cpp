// Every exporter of the dispatch table and the selective run, through run control on the
// small demo suite database, with each call of the file system on the output folder made to
// fail in turn: the calls of a clean run, counted by kind, the first few of each kind and a
// sample of the rest, each failing once and the first failing for good, with the error a
// disk gives there (a full disk and a short write for writes, a refused right for creations
// and renames, an I/O error for the others).
//
// After every case: a run that ends with 0 leaves the clean run's files; one that ends with
// 99 leaves the folder as it found it (the earlier files, nothing of its own); a failing
// write, close or rename of a file is logged with the system's reason; no file is left open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "e2e/fault_matrix.h"
#include "frame/update_file.h"
#include "run/run_control.h"
#include "support/faulty_file_system.h"

namespace zeklor {
namespace {

using test::FaultyFileSystem;
using test::FileOp;
using test::RunRecord;
using test::Subject;

struct FileCase {
    FileOp op;
    int nth;
    int error;
    bool persistent;
};

std::string describe(const Subject& subject, const FileCase& c, const RunRecord& clean) {
    const auto it = clean.file_calls.find(static_cast<int>(c.op));
    const int total = it == clean.file_calls.end() ? 0 : it->second;
    const std::string error =
        c.error == FaultyFileSystem::kShortWrite ? "a short write" : std::strerror(c.error);
    return subject.type_text + ": " + test::file_op_name(c.op) + " call " + std::to_string(c.nth) +
           " of " + std::to_string(total) + " failing with " + error +
           (c.persistent ? " from then on" : " once");
}

std::vector<int> errors_of(FileOp op) {
    switch (op) {
        case FileOp::Write:
            return {ENOSPC, FaultyFileSystem::kShortWrite};
        case FileOp::Create:
        case FileOp::Rename:
        case FileOp::Lock:
            return {EACCES};
        default:
            return {EIO};
    }
}

std::vector<FileCase> file_cases(const RunRecord& clean) {
    std::vector<FileCase> cases;
    for (const auto& [value, total] : clean.file_calls) {
        const FileOp op = static_cast<FileOp>(value);
        for (int error : errors_of(op)) {
            for (int nth : test::export_calls_to_fail(1, total)) {
                cases.push_back({op, nth, error, false});
            }
            cases.push_back({op, 1, error, true});
        }
    }
    return cases;
}

// What an earlier run left in the folder: the subject's file (or the job's update files).
std::map<std::string, std::string> earlier_files(const Subject& subject) {
    std::map<std::string, std::string> files;
    if (!subject.selective) {
        files["interface.imp"] = "from an earlier run\r\n";
        return files;
    }
    for (const UpdateFile& file : kUpdateFiles) files[file.name] = "from an earlier job\r\n";
    return files;
}

bool is_reason_line(const std::string& line) {
    return line.starts_with("Grund: ");
}

class FileFaultMatrixTest : public ::testing::TestWithParam<Subject> {
  protected:
    static void SetUpTestSuite() { test::make_demo_suite(2, 6); }

    RunRecord run(const std::function<void(FaultyFileSystem&)>& faults) const {
        return workspace.run(
            GetParam().type_text, GetParam().selective, [](test::FaultyOdbc&) {}, faults,
            earlier_files(GetParam()));
    }

    test::MatrixWorkspace workspace;
};

TEST_P(FileFaultMatrixTest, EveryFailingFileStepKeepsTheFolderWholeAndIsLogged) {
    const Subject& subject = GetParam();
    const RunRecord clean = run({});
    ASSERT_EQ(clean.exit_code, kExitWritten) << ::testing::PrintToString(clean.log);
    ASSERT_FALSE(clean.file_calls.empty());
    ASSERT_EQ(clean.open_files, 0u);
    const std::map<std::string, std::string> earlier = earlier_files(subject);

    const std::vector<FileCase> cases = file_cases(clean);
    int given_up = 0;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(describe(subject, c, clean));
        const RunRecord r =
            run([&](FaultyFileSystem& fs) { fs.fail(c.op, c.nth, c.error, c.persistent); });
        EXPECT_EQ(r.open_files, 0u) << "file left open";
        EXPECT_FALSE(r.file_open);
        EXPECT_EQ(r.open_statements, 0u);
        if (r.exit_code == kExitWritten) {
            // A publish note that could not be deleted stays; the next run drops it.
            std::map<std::string, std::string> files = r.files;
            if (c.op == FileOp::Remove) files.erase(kJobPublishNote);
            EXPECT_EQ(files, clean.files);
        } else {
            ++given_up;
            ASSERT_EQ(r.exit_code, kExitNotWritten) << ::testing::PrintToString(r.log);
            EXPECT_EQ(r.files, earlier);
            // The cause, then the closing line.
            EXPECT_EQ(std::count(r.alarms.begin(), r.alarms.end(), '\n'), 2) << r.alarms;
            EXPECT_NE(r.alarms.find(" Exit-Code 99, "), std::string::npos) << r.alarms;
        }
        // Every reason follows the line of the failing file, and a failed attempt says why.
        for (std::size_t i = 0; i < r.log.size(); ++i) {
            if (is_reason_line(r.log[i])) {
                EXPECT_TRUE(i > 0 && r.log[i - 1].find("Datei") != std::string::npos) << r.log[i];
            }
        }
        if (r.results.size() > 1 || r.exit_code != kExitWritten) {
            EXPECT_TRUE(std::any_of(r.log.begin(), r.log.end(), [](const std::string& line) {
                return is_reason_line(line) || line.starts_with("Die Sperre ");
            })) << ::testing::PrintToString(r.log);
        }
    }
    RecordProperty("cases", static_cast<int>(cases.size()));
    std::cout << "file fault matrix " << subject.type_text << ": " << cases.size() << " cases, "
              << given_up << " given up\n";
}

INSTANTIATE_TEST_SUITE_P(Subjects, FileFaultMatrixTest, ::testing::ValuesIn(test::subjects()),
                         [](const auto& subject_info) { return subject_info.param.type_text; });

}  // namespace
}  // namespace zeklor
