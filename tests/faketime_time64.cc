// tests/faketime_time64.cc: a library that the tests of a 32-bit build
// preload before faketime's. With 64-bit time a program asks the clock by
// the names __time64 and __clock_gettime64, which faketime's library
// (0.9.10) does not fake, and whose 32-bit calls end in 2038. These fake
// the wall clock for the form the tests give, FAKETIME="@YYYY-MM-DD
// HH:MM:SS" (local time): it starts there when the program starts and
// runs on, as faketime's does, past 2038 too. Any other FAKETIME is left
// to faketime's 32-bit calls.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

struct Timespec32 {
  int32_t seconds;
  int32_t nanoseconds;
};

// glibc's struct __timespec64 on a 32-bit target.
struct Timespec64 {
  int64_t seconds;
  int32_t nanoseconds;
  int32_t padding;
};

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The C library's own 64-bit clock, which faketime's library leaves.
int RealClock(int clock, Timespec64* now) {
  static const auto real = Next<int (*)(int, Timespec64*)>("__clock_gettime64");
  return real(clock, now);
}

// How far the faked wall clock runs ahead of the real one; false when
// FAKETIME is not of the "@" form.
bool FakedOffset(int64_t* offset) {
  static bool faked = false;
  static int64_t ahead = 0;
  static const bool once = [] {
    const char* text = std::getenv("FAKETIME");
    std::tm start{};
    if (text == nullptr ||
        std::sscanf(text, "@%d-%d-%d %d:%d:%d", &start.tm_year, &start.tm_mon,
                    &start.tm_mday, &start.tm_hour, &start.tm_min,
                    &start.tm_sec) != 6)
      return true;
    start.tm_year -= 1900;
    start.tm_mon -= 1;
    start.tm_isdst = -1;
    Timespec64 now{};
    if (RealClock(CLOCK_REALTIME, &now) != 0) return true;
    ahead = static_cast<int64_t>(std::mktime(&start)) - now.seconds;
    faked = true;
    return true;
  }();
  (void)once;
  *offset = ahead;
  return faked;
}

}  // namespace

extern "C" {

int __clock_gettime64(int clock, Timespec64* result) {
  int64_t offset;
  if (FakedOffset(&offset)) {
    int status = RealClock(clock, result);
    if (status == 0 &&
        (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
      result->seconds += offset;
    return status;
  }
  static const auto gettime32 =
      Next<int (*)(int, Timespec32*)>("clock_gettime");
  Timespec32 now{};
  int status = gettime32(clock, &now);
  if (status == 0) *result = {now.seconds, now.nanoseconds, 0};
  return status;
}

int64_t __time64(int64_t* result) {
  Timespec64 now{};
  int64_t seconds =
      __clock_gettime64(CLOCK_REALTIME, &now) == 0 ? now.seconds : -1;
  if (result != nullptr) *result = seconds;
  return seconds;
}
}
