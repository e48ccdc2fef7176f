/*
 * Loads a whole file, drops the carriage returns of its line ends and cuts the rest into pieces,
 * so a dropped carriage return takes no room in a piece.
 */
#include "balance/text_pieces.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"

namespace zeklor {

std::vector<TextPiece> split_text_pieces(std::string content, std::size_t max_chars) {
    // Text mode: a carriage return before a line feed, or before the end of the file,
    // belongs to the line end.
    std::string text;
    text.reserve(content.size());
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' && (i + 1 == content.size() || content[i + 1] == '\n')) continue;
        text.push_back(content[i]);
    }
    std::vector<TextPiece> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t limit = std::min(text.size() - start, max_chars);
        std::size_t feed = text.find('\n', start);
        // The feed must fit too: with max_chars 10, nine characters and a feed make one piece,
        // while ten give a Cut piece and then an empty LineFeed piece.
        if (feed != std::string::npos && feed - start < limit) {
            pieces.push_back({text.substr(start, feed - start), PieceEnd::LineFeed});
            start = feed + 1;
        } else if (start + limit == text.size()) {
            // Tested before the cut, so a last piece that exactly fills the limit is EndOfFile,
            // not Cut.
            pieces.push_back({text.substr(start), PieceEnd::EndOfFile});
            start = text.size();
        } else {
            pieces.push_back({text.substr(start, limit), PieceEnd::Cut});
            start += limit;
        }
    }
    return pieces;
}

TextReadStatus read_text_pieces(FileSystem& fs, const std::filesystem::path& path,
                                std::size_t max_chars, std::vector<TextPiece>& pieces) {
    pieces.clear();
    OwnedFile file(fs, fs.open_read(path));
    if (file.get() == kNoFile) return TextReadStatus::NotOpened;
    std::string content;
    char buffer[4096];
    long long n;
    while ((n = fs.read(file.get(), buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(n));
    }
    // Bytes read before the failure are dropped; pieces stays empty from the clear above.
    if (n < 0) return TextReadStatus::ReadFailed;
    pieces = split_text_pieces(std::move(content), max_chars);
    return TextReadStatus::Read;
}

}  // namespace zeklor
