/*
 * Tests both halves of the flexible fields: ReadFlexSald, which turns the lines of a map file into
 * entries, and Fill_FlexSald, which adds up the values an entry's keys name and writes label and
 * sum into the record. GetFlexValue, which finds the value for a key, is tested on its own between
 * them. The reading cases go through read_map with a new file and map each time; the filling cases
 * build their maps by hand and so do not depend on the parser.
 */
#include "balance/flex_map.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zeklor {
namespace {

// An entry as "code|label|key,key,...".
std::string describe(const FlexEntry& entry) {
    std::string text = entry.code + "|" + entry.label + "|";
    // Ends at the first empty key or at the end of the list. The size has to be checked first, or
    // a list with every place in use would be read past its end.
    for (std::size_t i = 0; i < entry.keys.size() && !entry.keys[i].empty(); ++i) {
        text += (i > 0 ? "," : "") + entry.keys[i];
    }
    return text;
}

// Folder and map live for one call, so no entry of one case can reach the next. The result of
// ReadFlexSald goes to `any`, apart from the entries, so that the two can be compared.
std::vector<std::string> read_map(const std::string& content, bool& any) {
    test::TempDir dir;
    test::write_file(dir / "SaldoVKT.ini", content);
    FlexMap map;
    any = ReadFlexSald(map, real_file_system(), dir / "SaldoVKT.ini");
    std::vector<std::string> entries;
    for (const FlexEntry& entry : map.entries) entries.push_back(describe(entry));
    return entries;
}

std::string nine_field_lines() {
    std::string text;
    // The fixed "0" limits this to nine lines; a tenth would be named F010.
    for (int i = 1; i <= 9; ++i) text += "F0" + std::to_string(i) + "=SA1\n";
    return text;
}

// A label line looks for an entry that is already there, so it has to follow its field line, and
// it goes to the first entry of that name. A field line becomes an entry only if a usable key is
// left: keys are cut to three characters and shorter ones dropped, so SA12 counts as SA1 and SA is
// lost.
TEST(FlexMapTest, ReadsFieldAndLabelLines) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> entries;
    };
    // In the first split case "F01=SA1," and 90 blanks make 98 characters, so the S of SA2 is the
    // 99th and is lost as the line end; the rest, "A2,UVJ", is no field line. In the second, 7 +
    // 92 = 99 characters end just before F02, which then starts a line of its own.
    const Case cases[] = {
        {"field and label", "F01=SA1,SA2\nT01=Gleitzeit\n", {"F01|Gleitzeit|SA1,SA2"}},
        {"spaces and tabs around keys", "F05 = SA1 ,\tSA2 \n", {"F05||SA1,SA2"}},
        {"four letters cut, two dropped", "F01=SA12,SA,UVJ\n", {"F01||SA1,UVJ"}},
        {"an unknown key is kept", "F01=XYZ\n", {"F01||XYZ"}},
        {"label before its field line", "T01=Gleitzeit\nF01=SA1\n", {"F01||SA1"}},
        {"label of a field without entry", "F01=SA1\nT02=Urlaub\n", {"F01||SA1"}},
        {"label cut to 12, spaces kept",
         "F01=SA1\nT01= Gleitzeitkonto\n",
         {"F01| Gleitzeitko|SA1"}},
        {"an empty label changes nothing",
         "F01=SA1\nT01=Alt\nT01=\nT01=Neu\nT01=\n",
         {"F01|Neu|SA1"}},
        {"any separator after the field name", "F01=SA1\nT01:Konto\n", {"F01|Konto|SA1"}},
        {"a field line without keys", "F01=\nF02=SA\nF03\n", {}},
        {"other lines are passed over", "[Saldo]\n; F01=SA1\nf01=SA1\n\n F01=SA1\n", {}},
        {"two lines for one field: the label goes to the first",
         "F07=SA1\nF07=SA2\nT07=Summe\n",
         {"F07|Summe|SA1", "F07||SA2"}},
        {"fields 00 and 11 are entries", "F00=SA1\nF11=UVJ\n", {"F00||SA1", "F11||UVJ"}},
        {"eight keys",
         "F01=SA1,SA2,SA3,SA4,SA5,SA6,SA7,UVJ\n",
         {"F01||SA1,SA2,SA3,SA4,SA5,SA6,SA7,UVJ"}},
        {"a ninth key makes the line malformed",
         "F01=SA1,SA2,SA3,SA4,SA5,SA6,SA7,UVJ,ULJ\nT01=Zu viel\nF02=SA1\n",
         {"F02||SA1"}},
        {"nothing after the ninth field line is read",
         nine_field_lines() + "T01=Eins\nF10=SA2\n",
         {"F01||SA1", "F02||SA1", "F03||SA1", "F04||SA1", "F05||SA1", "F06||SA1", "F07||SA1",
          "F08||SA1", "F09||SA1"}},
        {"CR LF line ends", "F01=SA1,SA2\r\nT01=Gleitzeit\r\n", {"F01|Gleitzeit|SA1,SA2"}},
        // The end of the file ends the last line as a line feed would: nothing of it is lost.
        {"last field line without line feed", "F06=SA1,SA2", {"F06||SA1,SA2"}},
        {"last label line without line feed", "F01=SA1\nT01=Gleitzeit", {"F01|Gleitzeit|SA1"}},
        {"last line with CR but no line feed", "F01=SA1\r\nT01=Gleitzeit\r", {"F01|Gleitzeit|SA1"}},
        // A read takes 99 characters: the rest of a longer line is a line of its own, and the
        // 99th character is taken for the line end.
        {"a long line is split",
         "F01=SA1," + std::string(90, ' ') + "SA2,UVJ\nT01=Lang\n",
         {"F01|Lang|SA1"}},
        {"the rest of a split line can be a line",
         "F01=SA1" + std::string(92, ' ') + "F02=SA2\n",
         {"F01||SA1", "F02||SA2"}},
    };
    for (const Case& c : cases) {
        bool any = false;
        EXPECT_EQ(read_map(c.content, any), c.entries) << c.what;
        // The result tells whether at least one entry was read, so a file with only foreign or
        // malformed lines gives false just as a missing one does.
        EXPECT_EQ(any, !c.entries.empty()) << c.what;
    }
}

TEST(FlexMapTest, MissingFileGivesAnEmptyMap) {
    test::TempDir dir;
    FlexMap map;
    // An old entry shows that the map is emptied even when the file cannot be opened.
    map.entries.push_back({"F01", "Alt", {"SA1"}});
    EXPECT_FALSE(ReadFlexSald(map, real_file_system(), dir / "SaldoVKT.ini"));
    EXPECT_TRUE(map.entries.empty());
}

TEST(FlexMapTest, EveryKeyNamesItsValue) {
    SaldValues values;
    // Every value gets a number of its own and none is 0, so a key that reads the wrong member
    // cannot pass, and 0 is left to mean an unknown key.
    for (std::size_t i = 0; i < values.sa.size(); ++i) values.sa[i] = static_cast<int>(i + 1);
    values.uvj = 11, values.ulj = 12, values.uan = 13, values.uge = 14, values.uvp = 15;
    values.urs = 16, values.svj = 17, values.san = 18, values.sge = 19, values.svp = 20;
    values.srs = 21, values.sat = 22;
    struct Case {
        std::string_view key;
        double value;
    };
    // Keys are matched exactly: account numbers outside 1 to 7, lower case and the empty key give
    // 0 and so add nothing to a sum.
    const Case cases[] = {{"SA1", 1},  {"SA2", 2},  {"SA3", 3},  {"SA4", 4},  {"SA5", 5},
                          {"SA6", 6},  {"SA7", 7},  {"UVJ", 11}, {"ULJ", 12}, {"UAN", 13},
                          {"UGE", 14}, {"UVP", 15}, {"URS", 16}, {"SVJ", 17}, {"SAN", 18},
                          {"SGE", 19}, {"SVP", 20}, {"SRS", 21}, {"SAT", 22}, {"SA8", 0},
                          {"SA0", 0},  {"uvj", 0},  {"", 0}};
    for (Case c : cases) EXPECT_EQ(GetFlexValue(c.key, values), c.value) << c.key;
}

TEST(FlexMapTest, FillsTheConfiguredFields) {
    struct Case {
        const char* what;
        std::vector<FlexEntry> entries;
        std::int32_t sa1;
        int field;
        std::string text;
    };
    // An empty label still takes its twelve places, so the number starts at the same column in
    // each field.
    const std::string no_label(12, ' ');
    // The sum takes eight places behind the label, its sign last. Accounts are minutes: 600 + 150
    // = 750 gives 12,30. Where the first key is UVJ the sum is shown as days, so 5 - 75 = -70
    // gives 70,00-.
    const Case cases[] = {
        {"two accounts as hours",
         {{"F01", "Gleitzeit", {"SA1", "SA2"}}},
         600,
         1,
         "Gleitzeit   "
         "  12,30 "},
        {"days without label", {{"F02", "", {"UVJ", "ULJ"}}}, 600, 2, no_label + "  30,00 "},
        {"a negative account", {{"F03", "", {"SA1"}}}, -75, 3, no_label + "   1,15-"},
        // The first key is no account: the minutes of account 1 are added to UVJ as they are.
        {"the unit follows the first key",
         {{"F04", "", {"UVJ", "SA1"}}},
         -75,
         4,
         no_label + "  70,00-"},
        // Both add into the seventh sum; the second writes the total, without the label.
        {"two entries for one field",
         {{"F07", "Summe", {"SA2"}}, {"F07", "", {"SA3"}}},
         600,
         7,
         no_label + "   3,00 "},
        {"field 10",
         {{"F10", "Rest", {"URS"}}},
         600,
         10,
         "Rest        "
         "   2,50 "},
    };
    for (const Case& c : cases) {
        SaldValues values;
        // Only account 1 changes from case to case; accounts 2 and 3 stay at 150 and 30 minutes,
        // which together make the 3,00 hours of the F07 case.
        values.sa = {c.sa1, 150, 30, 0, 0, 0, 0};
        values.uvj = 5, values.ulj = 25, values.urs = 2.5;
        SaldRecord record;
        Fill_FlexSald(FlexMap{c.entries}, record, values);
        EXPECT_EQ(record[flex_field(c.field)], c.text) << c.what;
        // An entry may write its own field only; the others have to stay as a new record has them.
        for (int n = 1; n <= kFlexFieldCount; ++n) {
            if (n != c.field) {
                EXPECT_EQ(record[flex_field(n)], "") << c.what << " F" << n;
            }
        }
    }
}

TEST(FlexMapTest, SumsAddUpAndZeroShowsTheLabel) {
    FlexMap map{{{"F01", "Gleitzeit", {"SA1", "SA2"}},
                 {"F00", "Null", {"SA1"}},
                 {"F11", "Elf", {"SA1"}},
                 {"F05", "Urlaub", {"UGE"}}}};
    SaldValues values;
    values.sa[0] = 600, values.sa[1] = 150;
    SaldRecord record;
    Fill_FlexSald(map, record, values);
    // The sums are kept in the values, with field n at index n - 1, so F01 is index 0 and F00
    // would lie before the first one.
    EXPECT_EQ(values.field_sums[0], 750);
    // UGE was never set and is 0. A configured field with a zero sum is still written, with its
    // label and a blank in place of the sign.
    EXPECT_EQ(record[flex_field(5)],
              "Urlaub      "
              "   0,00 ");
    // F00 and F11 fill no field and change no sum.
    for (int n : {2, 3, 4, 6, 7, 8, 9, 10}) EXPECT_EQ(record[flex_field(n)], "") << n;
    for (std::size_t i = 1; i < values.field_sums.size(); ++i) EXPECT_EQ(values.field_sums[i], 0);
}

}  // namespace
}  // namespace zeklor
