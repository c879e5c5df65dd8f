/*
 * Does Gregorian date arithmetic: carries surplus days into months and years, and finds weekdays.
 */
#include "machine/calendar.h"

namespace platform {
namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

// Needs a month from 1 to 12; January 32 becomes February 1.
void NormalizeDate(LocalTime& t) {
  while (t.day > DaysInMonth(t.year, t.month)) {
    t.day -= DaysInMonth(t.year, t.month);
    if (++t.month > 12) {
      t.month = 1;
      ++t.year;
    }
  }
}

int DayOfWeek(int y, int m, int d) {
  static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts the leap day last. The result 0 is
  // Sunday.
  if (m < 3) --y;
  return (y + y / 4 - y / 100 + y / 400 + kOffsets[m - 1] + d) % 7;
}

}  // namespace platform
