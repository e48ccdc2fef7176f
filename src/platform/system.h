// Calls of the C library whose names or forms differ between the platforms.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace zeklor {

// The local time of `moment`; all fields zero when it cannot be converted.
std::tm local_time(std::time_t moment);

// Overwrites `size` bytes at `data` with zeros in a way the compiler does not leave out,
// for secrets that are no longer needed.
void secure_wipe(void* data, std::size_t size);

// A file in which the ODBC driver manager looks up data sources, and the environment
// variable that names it (empty for a fixed place).
struct DataSourceFile {
    std::string path;
    std::string variable;
};
// The files the driver manager reads data sources from: on Linux (unixODBC) the user's
// (ODBCINI, else ~/.odbc.ini) and the system's (ODBCSYSINI/odbc.ini, else /etc/odbc.ini);
// none on Windows, which keeps them in the registry.
std::vector<DataSourceFile> data_source_files();

// The number the operating system gives this process.
unsigned long process_id();

// Standard input, output and error carry the bytes the program reads and writes as they
// are, on Windows too (no CR added before a LF, no CR LF read as LF, no Ctrl-Z as the end).
// Each program calls it first thing in main.
void use_binary_standard_streams();

}  // namespace zeklor
