// What a sanitizer build needs to know about code outside the project.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZEKLOR_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEKLOR_LEAK_CHECKS 1
#endif
#endif

#ifdef ZEKLOR_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
// The SQLite ODBC driver keeps what it reads of the data source while connecting, in a
// library the driver manager unloads before exit; the leak checker is not to count it.
#define ZEKLOR_IGNORE_DRIVER_ALLOCATIONS __lsan::ScopedDisabler ignore_driver_allocations
#else
#define ZEKLOR_IGNORE_DRIVER_ALLOCATIONS
#endif
