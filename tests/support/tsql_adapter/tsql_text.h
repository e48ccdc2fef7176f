// How the T-SQL adapter of the tests rewrites a text before the engine sees it (see
// tsql_adapter.cpp). Header only: the adapter is a library of its own, and the tests of the
// rewrite include it too.
#pragma once

#include <strings.h>

#include <cctype>
#include <string>

namespace zeklor::test {

namespace tsql_text_detail {

inline bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '@' || c == '#' ||
           c == '$' || c == '.';
}

// The end of the quoted text, name or comment that starts at `i`, or `i` when none does.
inline std::size_t skip_quoted(const std::string& sql, std::size_t i) {
    auto until = [&](std::size_t from, const char* end, std::size_t end_length) {
        std::size_t found = sql.find(end, from);
        return found == std::string::npos ? sql.size() : found + end_length;
    };
    char c = sql[i];
    char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    if (c == '-' && next == '-') return until(i + 2, "\n", 1);
    if (c == '/' && next == '*') return until(i + 2, "*/", 2);
    if (c == '[') return until(i + 1, "]", 1);
    if (c == '\'' || c == '"') {
        // A doubled quote inside stands for the quote itself.
        for (std::size_t j = i + 1; j < sql.size(); ++j) {
            if (sql[j] != c) continue;
            if (j + 1 < sql.size() && sql[j + 1] == c) {
                ++j;
                continue;
            }
            return j + 1;
        }
        return sql.size();
    }
    return i;
}

// The position after the parenthesis that closes the one at `open`, or npos.
inline std::size_t closing(const std::string& sql, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < sql.size();) {
        std::size_t past = skip_quoted(sql, i);
        if (past != i) {
            i = past;
            continue;
        }
        if (sql[i] == '(') ++depth;
        if (sql[i] == ')' && --depth == 0) return i + 1;
        ++i;
    }
    return std::string::npos;
}

}  // namespace tsql_text_detail

// `sql` with every call str(...) sent as nullif(concat(str(...), ''), ''): the T-SQL engine of
// the tests appends a NUL to what str() gives, which concat() drops (see tsql_adapter.cpp).
inline std::string without_str_nul(const std::string& sql) {
    std::string out;
    for (std::size_t i = 0; i < sql.size();) {
        std::size_t past = tsql_text_detail::skip_quoted(sql, i);
        if (past != i) {
            out.append(sql, i, past - i);
            i = past;
            continue;
        }
        bool call = (i == 0 || !tsql_text_detail::name_char(sql[i - 1])) && i + 3 <= sql.size() &&
                    strncasecmp(sql.c_str() + i, "str", 3) == 0;
        std::size_t open = i + 3;
        while (call && open < sql.size() && std::isspace(static_cast<unsigned char>(sql[open])))
            ++open;
        call = call && open < sql.size() && sql[open] == '(';
        std::size_t end = call ? tsql_text_detail::closing(sql, open) : std::string::npos;
        if (end == std::string::npos) {
            out.push_back(sql[i++]);
            continue;
        }
        // The arguments may hold str() calls of their own.
        out += "nullif(concat(" + sql.substr(i, open + 1 - i) +
               without_str_nul(sql.substr(open + 1, end - open - 2)) + "), ''), '')";
        i = end;
    }
    return out;
}

}  // namespace zeklor::test
