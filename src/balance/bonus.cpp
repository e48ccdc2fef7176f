#include "balance/bonus.h"

#include <new>

#include "balance/text_pieces.h"

namespace zeklor {

namespace {

// The last five characters of a percentage, right-aligned in five.
std::string shown_value(const std::string& value) {
    if (value.size() >= kBonusValueWidth) return value.substr(value.size() - kBonusValueWidth);
    return std::string(kBonusValueWidth - value.size(), ' ') + value;
}

}  // namespace

std::filesystem::path bonus_file_path() {
    return std::filesystem::path("..") / ".." / "transfer" / "ZUNB" / "PraemienZUNB.txt";
}

BonusEntry parse_bonus_line(std::string_view line, bool cut) {
    std::size_t carriage_return = line.find('\r');
    if (carriage_return != std::string_view::npos) {
        line = line.substr(0, carriage_return);
        cut = false;
    }
    // Columns are not held to their capacities: a longer personnel number stays whole and
    // so matches no badge holder, whose numbers have at most 8 characters; of a longer
    // percentage, as of any, the last five characters are shown.
    std::string columns[3];
    std::size_t column = 1;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ' ') continue;
        // A new column begins at each character after a space, but not within the first
        // two positions: a line may begin with one space.
        if (i >= 2 && line[i - 1] == ' ') ++column;
        if (column > 3) break;
        std::string& value = columns[column - 1];
        if (column > 1) {
            if (c == '0' && value.empty()) {
                bool last_read = cut && i + 1 == line.size();
                bool point_follows = i + 1 < line.size() && line[i + 1] == '.';
                if (!last_read && !point_follows) continue;  // leading zero dropped
            }
            if (c == '.') c = ',';
        }
        value.push_back(c);
    }
    return {columns[0], "ZG " + shown_value(columns[1]) + "%  ZK " + shown_value(columns[2]) + "%"};
}

bool ReadPraemien(BonusTable& table, RunLog& log, FileSystem& fs,
                  const std::filesystem::path& path) {
    std::vector<TextPiece> pieces;
    TextReadStatus status = read_text_pieces(fs, path, kBonusLineLimit, pieces);
    table.release();
    if (status == TextReadStatus::NotOpened) {
        log.LogMessage("Oeffnen der Praemiensystemdatei ist fehlgeschlagen");
        return false;
    }
    if (status == TextReadStatus::ReadFailed) return false;
    try {
        table.entries.reserve(1);
    } catch (const std::bad_alloc&) {
        log.LogMessage("Speicherallokierungsfehler beim Einlesen der Praemiendaten");
        return false;
    }
    try {
        for (const TextPiece& piece : pieces) {
            table.entries.push_back(parse_bonus_line(piece.text, piece.end == PieceEnd::Cut));
        }
    } catch (const std::bad_alloc&) {
        log.LogMessage("Speicherreallokierungsfehler beim Einlesen der Praemiendaten\n");
        table.release();
        return false;
    }
    return true;
}

void FindPraemie(const BonusTable& table, std::string_view personnel_number, SaldRecord& record) {
    for (const BonusEntry& entry : table.entries) {
        if (entry.personnel_number == personnel_number) {
            record[kSaldF10] = entry.text;
            return;
        }
    }
}

}  // namespace zeklor
