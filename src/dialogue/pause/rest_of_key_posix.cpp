#include "dialogue/pause/rest_of_key_posix.h"

// POSIX declares clock_gettime in <time.h>, which <ctime> need not take in.
#include <time.h>  // NOLINT(modernize-deprecated-headers)

#include <ctime>

namespace {

// A terminal sends the bytes of one key together; a slow link may part them, for so long.
constexpr long kNsPerSecond = 1'000'000'000;
constexpr long kRestOfKeyNs = kNsPerSecond / 10;

timespec now() {
  timespec t{};
  // The monotonic clock is there on every system that builds this file.
  static_cast<void>(clock_gettime(CLOCK_MONOTONIC, &t));
  return t;
}

}  // namespace

timespec rest_of_key_due() {
  timespec t = now();
  t.tv_nsec += kRestOfKeyNs;
  t.tv_sec += t.tv_nsec / kNsPerSecond;
  t.tv_nsec %= kNsPerSecond;
  return t;
}

timespec left_until(const timespec& deadline) {
  const timespec t = now();
  long long ns = (static_cast<long long>(deadline.tv_sec) - t.tv_sec) * kNsPerSecond +
                 (deadline.tv_nsec - t.tv_nsec);
  ns = ns < 0 ? 0 : ns;
  return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}
