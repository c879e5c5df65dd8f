#pragma once
#include "machine/host.h"

namespace platform {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Carries a day past the end of its month (or year) into the next.
void NormalizeDate(LocalTime& t);
// 0 = Sunday.
int DayOfWeek(int year, int month, int day);

}  // namespace platform
