// Reads answered for a block of keys by one statement give each key what its own lookup
// gives, from a block of one read (its rows themselves) and of two (a row per key): keys of
// any bytes (a quote, a backslash, a Latin-1 letter, trailing blanks), a key named twice in
// the block, keys without rows, and a key with two rows of one read, which that read's own
// lookup answers while the other read's block still does.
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

const KeyedBlock kNameBlock{&kNameRead};
const KeyedBlock kNameAndCodeBlock{&kNameRead, &kCodeRead};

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
    }

    // The read's result for the key and the value it took, from the block or on its own.
    std::string read(const KeyedRead& keyed, const BlockAnswers* block, std::size_t index,
                     const std::string& key) {
        std::string value;
        const int rc =
            read_keyed(ctx.db, "MANDANT1", keyed, block, index, key, [&](const RowRecord& row) {
                value = row.view(0);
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
    const Case cases[] = {{"one read", kNameBlock}, {"two reads", kNameAndCodeBlock}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedAnswers answers(c.block);
        ASSERT_TRUE(answers.run(ctx.db, "MANDANT1", keys));
        for (const KeyedRead* keyed : c.block.reads()) {
            const BlockAnswers* block = answers.of(*keyed);
            ASSERT_NE(block, nullptr);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                SCOPED_TRACE(keys[i]);
                const bool two_rows = keyed == &kNameRead && keys[i] == "two";
                EXPECT_EQ(block->answers(i), !two_rows);
                EXPECT_EQ(read(*keyed, block, i, keys[i]), read(*keyed, nullptr, i, keys[i]));
            }
        }
        EXPECT_EQ(answers.of(c.block.reads().size() == 1 ? kCodeRead : kNameRead) != nullptr,
                  c.block.reads().size() == 2);
    }
    EXPECT_EQ(read(kNameRead, nullptr, 0, "M\xe4rz"), "0:latin");
    EXPECT_EQ(read(kCodeRead, nullptr, 0, "none"), "100:");
    EXPECT_EQ(left_open(), 0u);
}

ZEKLOR_ON_EVERY_BACKEND(BlockLookupTest);

}  // namespace
}  // namespace zeklor
