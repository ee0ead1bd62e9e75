// The clock: the date and time texts as DOS delivers them, seconds since midnight, and sleeps.
// No wait ever spins; tests pass a fake clock, end-to-end tests fix the time with faketime.
#pragma once

#include <cstdint>
#include <string>

namespace cronella {

class Clock {
 public:
  virtual ~Clock() = default;
  /// "MM-DD-YYYY", local time.
  virtual std::string DateText() = 0;
  /// "HH:MM:SS", local time.
  virtual std::string TimeText() = 0;
  /// Seconds since local midnight, with fractions.
  virtual double SecondsSinceMidnight() = 0;
  /// Monotonic seconds, for deadlines.
  virtual double Monotonic() = 0;
  /// Sleeps (never spins).
  virtual void Sleep(double seconds) = 0;
  /// Seconds since the epoch: what tells the two passes of a repeated hour apart. By default
  /// from the date and time texts (the first pass of a repeated hour).
  virtual int64_t EpochSeconds();
};

/// The host's clock (localtime, nanosleep).
class RealClock : public Clock {
 public:
  std::string DateText() override;
  std::string TimeText() override;
  double SecondsSinceMidnight() override;
  double Monotonic() override;
  void Sleep(double seconds) override;
  int64_t EpochSeconds() override;
};

/// A clock for tests: starts at a given local date and time and moves only when slept on or
/// advanced.
class FakeClock : public Clock {
 public:
  /// date "MM-DD-YYYY", time "HH:MM:SS".
  FakeClock(const std::string& date = "01-01-2000", const std::string& time = "00:00:00");
  void Set(const std::string& date, const std::string& time);
  void Advance(double seconds);
  std::string DateText() override;
  std::string TimeText() override;
  double SecondsSinceMidnight() override;
  double Monotonic() override;
  void Sleep(double seconds) override;
  /// As the texts give it, taken from the date and time held without writing them out.
  int64_t EpochSeconds() override;
  double slept() const { return slept_; }

 private:
  int64_t day_ = 0;        // days since 1970-01-01
  double seconds_ = 0;     // seconds into the day
  double monotonic_ = 0;
  double slept_ = 0;
};

/// Has the C library read the time zone once for the run: without TZ it looks at
/// /etc/localtime again for each local time it makes (several times per node of a reset).
/// The zone is the system's all the same.
void ReadTimeZoneOnce();

}  // namespace cronella
