#include "platform/clock.h"

#include <gtest/gtest.h>

#include "tests/testutil.h"

namespace cronella {
namespace {

// The fake clock's seconds since the epoch are those of its own date and time texts, the
// hours a clock change skips or repeats included (the first pass of a repeated one).
TEST(FakeClock, EpochSecondsAreThoseOfItsTexts) {
  testing::ScopedTimeZone zone("Europe/Berlin");
  const struct {
    const char *date, *time;
    int64_t instant;  // 0: a repeated hour, whichever pass mktime takes
  } cases[] = {
      {"03-15-2026", "03:10:00", testing::InstantAt(2026, 3, 15, 3, 10, 1)},
      {"03-29-2026", "03:01:00", testing::InstantAt(2026, 3, 29, 3, 1, 2)},
      {"12-31-1999", "23:59:00", testing::InstantAt(1999, 12, 31, 23, 59, 1)},
      {"10-25-2026", "02:30:00", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    FakeClock clock(c.date, c.time);
    const int64_t texts = clock.Clock::EpochSeconds();
    EXPECT_EQ(clock.EpochSeconds(), texts);
    if (c.instant) {
      EXPECT_EQ(texts, c.instant);
    }
    clock.Advance(59.75);  // to the last second of the minute: a fraction does not count
    EXPECT_EQ(clock.EpochSeconds(), texts + 59);
    clock.Advance(86400);
    EXPECT_EQ(clock.EpochSeconds(), clock.Clock::EpochSeconds());
  }
  // A skipped hour: whatever mktime makes of it, the same from both.
  FakeClock skipped("03-29-2026", "02:30:00");
  EXPECT_EQ(skipped.EpochSeconds(), skipped.Clock::EpochSeconds());
}

}  // namespace
}  // namespace cronella
