/*
 * Copies the data source named by ZEKLOR_TEST_MSSQL_DSN into a new section of the process's
 * odbc.ini that differs only in its name and its ClientCharset. The source is read through the
 * ODBC installer API, first the list of keys and then value by value. A set of the names already
 * written lets a later call with the same charset return the name without writing again.
 */
#include "support/sql_server_dsn.h"

#include <gtest/gtest.h>
#include <odbcinst.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string_view>
#include <vector>

#include "support/suite_db.h"

namespace zeklor::test {

namespace {

constexpr const char* kDataSourceFile = "odbc.ini";

std::string entry(const std::string& dsn, const std::string& key) {
    char value[1024] = {};
    SQLGetPrivateProfileString(dsn.c_str(), key.c_str(), "", value, sizeof value, kDataSourceFile);
    return value;
}

// The keys of the data source's section, as the driver manager reads them (user and
// system data-source files).
std::vector<std::string> keys(const std::string& dsn) {
    // With a null key the call returns the key names, each ended by a NUL and the list by one
    // more: "Driver\0Server\0\0" is read at 0 and 7, and the NUL at 14 ends the loop.
    std::vector<char> list(8192, '\0');
    int length = SQLGetPrivateProfileString(dsn.c_str(), nullptr, "", list.data(),
                                            static_cast<int>(list.size()), kDataSourceFile);
    std::vector<std::string> result;
    for (std::size_t at = 0; length > 0 && at < list.size() && list[at] != '\0';) {
        std::string key(list.data() + at);
        at += key.size() + 1;
        result.push_back(key);
    }
    return result;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string sql_server_dsn_with_charset(const std::string& charset) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr &&
        std::string_view(test->test_suite_name()).rfind(kSqlServerSuitePrefix, 0) != 0) {
        ADD_FAILURE() << test->test_suite_name()
                      << " needs a SQL Server, so its name must begin with "
                      << kSqlServerSuitePrefix << " for the SQL Server tier to run it";
        return "";
    }
    const char* named = std::getenv("ZEKLOR_TEST_MSSQL_DSN");
    if (named == nullptr || *named == '\0') return "";
    const std::string source = named;
    // Comes before the first entry(), because its first use may set the ODBCINI that the lookups
    // go by.
    const std::filesystem::path& file = process_data_sources();
    if (lower(entry(source, "Driver")).find("tds") == std::string::npos) return "";

    // The charset ISO-8859-1 gives zeklor_mssql_ISO_8859_1.
    std::string name = charset.empty() ? "zeklor_mssql_locale" : "zeklor_mssql_";
    for (char c : charset) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    static std::set<std::string> added;
    if (added.insert(name).second) {
        std::string section = "\n[" + name + "]\n";
        for (const std::string& key : keys(source)) {
            // The source's own ClientCharset is dropped in whatever case it is written, so that it
            // cannot compete with the one appended below.
            if (lower(key) == "clientcharset") continue;
            section += key + "=" + entry(source, key) + "\n";
        }
        if (!charset.empty()) section += "ClientCharset=" + charset + "\n";
        // The temporary stream is flushed and closed at the end of this statement, before a caller
        // can connect by the name.
        std::ofstream(file, std::ios::app) << section;
    }
    return name;
}

}  // namespace zeklor::test
