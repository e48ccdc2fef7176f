#include "balance/flex_map.h"

#include <cstdlib>

#include "balance/number_forms.h"
#include "balance/text_pieces.h"

namespace zeklor {

namespace {

// What the rules of a line read: its last character is its line end and never content. A
// piece cut by a full read loses its last character as if it were one; the end of the file
// ends a line as a line feed does, so a last line without one loses nothing.
std::string_view line_content(const TextPiece& piece) {
    std::string_view text = piece.text;
    if (piece.end == PieceEnd::Cut && !text.empty()) text.remove_suffix(1);
    return text;
}

bool is_account_key(std::string_view key) {
    return key.size() == 3 && key[0] == 'S' && key[1] == 'A' && key[2] >= '1' && key[2] <= '7';
}

// The number at the start of the two characters after the code's first, read as atoi
// reads it: "01" gives 1, "10" gives 10.
int field_number(std::string_view code) {
    std::string digits(code.substr(1, 2));
    return static_cast<int>(std::strtol(digits.c_str(), nullptr, 10));
}

// "Tnn=label": the label goes to the first entry of field nn read so far.
void read_label_line(std::string_view line, FlexMap& map) {
    if (line.size() <= 4) return;  // no label
    std::string_view name = line.substr(1, 2);
    std::string_view label = line.substr(4, kFlexLabelWidth);
    for (FlexEntry& entry : map.entries) {
        if (std::string_view(entry.code).substr(1, 2) == name) {
            entry.label = label;
            return;
        }
    }
}

struct NamedValue {
    std::string_view key;
    double SaldValues::*value;
};

constexpr NamedValue kNamedValues[] = {
    {"UVJ", &SaldValues::uvj}, {"ULJ", &SaldValues::ulj}, {"UAN", &SaldValues::uan},
    {"UGE", &SaldValues::uge}, {"UVP", &SaldValues::uvp}, {"URS", &SaldValues::urs},
    {"SVJ", &SaldValues::svj}, {"SAN", &SaldValues::san}, {"SGE", &SaldValues::sge},
    {"SVP", &SaldValues::svp}, {"SRS", &SaldValues::srs}, {"SAT", &SaldValues::sat},
};

}  // namespace

std::filesystem::path flex_map_path() {
    return "SaldoVKT.ini";
}

bool ParseFlexKeys(std::string_view line, FlexEntry& entry) {
    std::size_t stored = 0;
    bool too_many = false;
    std::string key;
    auto end_key = [&] {
        if (key.size() == 3) {
            if (stored < kFlexKeySlots) {
                entry.keys[stored++] = key;
            } else {
                too_many = true;
            }
        }
        key.clear();
    };
    for (std::size_t i = 3; i < line.size(); ++i) {
        char c = line[i];
        if (c == ',' || c == '=') {
            end_key();
        } else if (c != ' ' && c != '\t' && key.size() < 3) {
            key.push_back(c);
        }
    }
    end_key();
    if (too_many) {
        // A sum of only the first eight would show a wrong total under the field's label;
        // the field stays blank instead, as for any other malformed line.
        entry.keys = {};
        return false;
    }
    return stored > 0;
}

bool ReadFlexSald(FlexMap& map, FileSystem& fs, const std::filesystem::path& path) {
    map.entries.clear();
    std::vector<TextPiece> pieces;
    if (read_text_pieces(fs, path, kFlexLineLimit, pieces) != TextReadStatus::Read) return false;
    for (const TextPiece& piece : pieces) {
        if (map.entries.size() >= kFlexEntryLimit) break;
        std::string_view line = line_content(piece);
        if (line.empty()) continue;
        if (line[0] == 'F') {
            FlexEntry entry;
            if (ParseFlexKeys(line, entry)) {
                entry.code = line.substr(0, 3);
                map.entries.push_back(std::move(entry));
            }
        } else if (line[0] == 'T') {
            read_label_line(line, map);
        }
    }
    return !map.entries.empty();
}

double GetFlexValue(std::string_view key, const SaldValues& values) {
    if (is_account_key(key)) return values.sa[static_cast<std::size_t>(key[2] - '1')];
    for (const NamedValue& named : kNamedValues) {
        if (named.key == key) return values.*named.value;
    }
    return 0;
}

void Fill_FlexSald(const FlexMap& map, SaldRecord& record, SaldValues& values) {
    for (const FlexEntry& entry : map.entries) {
        int n = field_number(entry.code);
        if (n < 1 || n > kFlexFieldCount) continue;
        // The unit follows the first key alone.
        bool in_minutes = is_account_key(entry.keys[0]);
        double& sum = values.field_sums[static_cast<std::size_t>(n - 1)];
        for (const std::string& key : entry.keys) sum += GetFlexValue(key, values);
        std::string value = trailing_sign_text(sum, in_minutes);
        std::string field = entry.label;
        field.resize(kFlexLabelWidth, ' ');
        field.append(kTrailingSignTextLimit - value.size(), ' ');
        field += value;
        record[flex_field(n)] = std::move(field);
    }
}

}  // namespace zeklor
