// The database's own clock, for tests of validity windows: its current moment read once,
// and moments and days relative to it in the text form the suite database stores, so that
// the cases hold whatever time the tests run at.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "db/session.h"

namespace zeklor::test {

class DbClock {
  public:
    explicit DbClock(Session& session);

    // "YYYY-MM-DD HH:MM:SS", `offset` from the database's current moment.
    std::string at(std::chrono::seconds offset) const;
    // "YYYY-MM-DD", `offset` days from the database's today.
    std::string day(int offset) const;

  private:
    std::chrono::sys_seconds now_;  // the database's local time, read as if it were UTC
};

// "YYYYMMDD" of a "YYYY-MM-DD[ HH:MM:SS]" text.
std::string yyyymmdd(std::string_view iso);

}  // namespace zeklor::test
