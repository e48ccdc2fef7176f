// Text files read the way a line reader with a fixed buffer sees them: each read takes at
// most a given number of characters and stops after a line feed, so a longer line comes
// in several pieces. Files are read as text: CR LF counts as one line feed, and a CR that
// ends the file belongs to its end.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace zeklor {

enum class PieceEnd {
    LineFeed,   // the piece ended with a line feed (not part of `text`)
    EndOfFile,  // the file ended without a line feed: the end of the file ends the line
    Cut,        // the read was full; the line goes on in the next piece
};

struct TextPiece {
    std::string text;
    PieceEnd end;
};

enum class TextReadStatus { Read, NotOpened, ReadFailed };

// The pieces of the file at `path`, read through `fs`, each of at most `max_chars` characters
// counting its line feed.
TextReadStatus read_text_pieces(FileSystem& fs, const std::filesystem::path& path,
                                std::size_t max_chars, std::vector<TextPiece>& pieces);

// The pieces of `content`, as read_text_pieces cuts a file's.
std::vector<TextPiece> split_text_pieces(std::string content, std::size_t max_chars);

}  // namespace zeklor
