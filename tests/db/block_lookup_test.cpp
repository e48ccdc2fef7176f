// Reads answered for a block of keys by one statement give each key what its own lookup
// gives, from a block of one read (its rows themselves) and of two (a row per key): keys of
// any bytes (a quote, a backslash, a Latin-1 letter, trailing blanks), a key named twice in
// the block, keys without rows, and a key with two rows of one read, which that read's own
// lookup answers while the other read's block still does; a read of the latest row before a
// moment, alone and beside the others, with a first column the same for every row.
#include "db/block_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/db_test.h"

namespace zeklor {
namespace {

constexpr Column kValue[] = {{21}};

const KeyedRead kNameRead{
    {{.columns = "nam", .table = "%s.KT", .key = "pnr = %v"},
     {.columns = "nam", .table = R"("%s.KT")", .key = "rtrim(pnr) = rtrim(%v)"}},
    kValue};
const KeyedRead kCodeRead{
    {{.columns = "cod", .table = "%s.KU", .key = "pnr = %v"},
     {.columns = "cod", .table = R"("%s.KU")", .key = "rtrim(pnr) = rtrim(%v)"}},
    kValue};

// The latest row before a moment (here a number), of a kind, with a first column the same
// for every row.
constexpr Column kClockAndValue[] = {{21}, {21}};
const KeyedRead kLatestRead{{{.columns = "val",
                              .table = "%s.KV",
                              .key = "pnr = %v",
                              .condition = "knd = 1",
                              .latest = "dtm",
                              .before = "dtm < %c",
                              .constant = "5",
                              .clock_column = "'clock'"},
                             {.columns = "val",
                              .table = R"("%s.KV")",
                              .key = "rtrim(pnr) = rtrim(%v)",
                              .condition = "knd = 1",
                              .latest = "dtm",
                              .before = "dtm < %c",
                              .constant = "5",
                              .clock_column = "'clock'"}},
                            kClockAndValue};

const KeyedBlock kNameBlock{&kNameRead};
const KeyedBlock kNameAndCodeBlock{&kNameRead, &kCodeRead};
const KeyedBlock kLatestBlock{&kLatestRead};
const KeyedBlock kThreeReadsBlock{&kNameRead, &kCodeRead, &kLatestRead};

class BlockLookupTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        const std::vector<test::TableColumn> columns{{"pnr"}, {"nam"}};
        suite->create_table("MANDANT1", "KT", columns);
        suite->insert("MANDANT1", "KT", columns,
                      {{"P1", "one"},
                       {"a\"b", "quote"},
                       {"back\\slash", "backslash"},
                       {"M\xe4rz", "latin"},
                       {"blank", "trailing"},
                       {"two", "x"},
                       {"two", "y"}});
        const std::vector<test::TableColumn> codes{{"pnr"}, {"cod"}};
        suite->create_table("MANDANT1", "KU", codes);
        suite->insert("MANDANT1", "KU", codes, {{"P1", "u1"}, {"two", "u2"}, {"M\xe4rz", "u3"}});
        // P1's latest of kind 1 before 5 is 4 (not 9, nor 4 of kind 2); "two" has two rows
        // at its latest; a row without a moment is never the latest; "blank" has none before.
        const std::vector<test::TableColumn> moments{{"pnr"},
                                                     {"dtm", test::ColumnType::Integer},
                                                     {"knd", test::ColumnType::Integer},
                                                     {"val"}};
        suite->create_table("MANDANT1", "KV", moments);
        suite->insert("MANDANT1", "KV", moments,
                      {{"P1", "3", "1", "early"},
                       {"P1", "4", "1", "latest"},
                       {"P1", "9", "1", "after"},
                       {"P1", "4", "2", "other kind"},
                       {"two", "2", "1", "x"},
                       {"two", "2", "1", "y"},
                       {"two", "1", "1", "older"},
                       {"M\xe4rz", std::nullopt, "1", "no moment"},
                       {"M\xe4rz", "1", "1", "m"},
                       {"blank", "7", "1", "late"}});
    }

    // The read's result for the key and the value it took, from the block or on its own.
    std::string read(const KeyedRead& keyed, const BlockAnswers* block, std::size_t index,
                     const std::string& key) {
        std::string value;
        const int rc =
            read_keyed(ctx.db, "MANDANT1", keyed, block, index, key, [&](const RowRecord& row) {
                for (std::size_t i = 0; i < keyed.columns().size(); ++i) {
                    value.append(i > 0 ? "|" : "").append(row.view(i));
                }
            }).code;
        return std::to_string(rc) + ":" + value;
    }
};

TEST_P(BlockLookupTest, EveryKeyGetsWhatItsOwnLookupGives) {
    const std::vector<std::string> keys{"P1",      "a\"b", "back\\slash", "M\xe4rz",
                                        "blank  ", "P1",   "none",        "two"};
    struct Case {
        const char* name;
        const KeyedBlock& block;
    };
    const Case cases[] = {{"one read", kNameBlock},
                          {"two reads", kNameAndCodeBlock},
                          {"a latest row", kLatestBlock},
                          {"three reads", kThreeReadsBlock}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedAnswers answers(c.block);
        ASSERT_TRUE(answers.run(ctx.db, "MANDANT1", keys));
        for (const KeyedRead* keyed : c.block.reads()) {
            const BlockAnswers* block = answers.of(*keyed);
            ASSERT_NE(block, nullptr);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                SCOPED_TRACE(keys[i]);
                const bool two_rows = keyed != &kCodeRead && keys[i] == "two";
                EXPECT_EQ(block->answers(i), !two_rows);
                EXPECT_EQ(read(*keyed, block, i, keys[i]), read(*keyed, nullptr, i, keys[i]));
            }
        }
        EXPECT_EQ(answers.of(kCodeRead) != nullptr, c.block.reads().size() > 1);
    }
    EXPECT_EQ(read(kNameRead, nullptr, 0, "M\xe4rz"), "0:latin");
    EXPECT_EQ(read(kCodeRead, nullptr, 0, "none"), "100:");
    EXPECT_EQ(read(kLatestRead, nullptr, 0, "P1"), "0:clock|latest");
    EXPECT_EQ(read(kLatestRead, nullptr, 0, "M\xe4rz"), "0:clock|m");
    EXPECT_EQ(read(kLatestRead, nullptr, 0, "blank"), "100:");
    EXPECT_EQ(left_open(), 0u);
}

ZEKLOR_ON_EVERY_BACKEND(BlockLookupTest);

}  // namespace
}  // namespace zeklor
