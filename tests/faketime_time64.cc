// tests/faketime_time64.cc: a library that the tests of a 32-bit build
// preload before faketime's. With 64-bit time a program asks the clock by
// the names __time64 and __clock_gettime64, which faketime's library
// (0.9.10) does not fake; these answer from the 32-bit calls it does
// fake, which hold any date the tests give (all before 2038).
#include <dlfcn.h>

#include <cstdint>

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

}  // namespace

extern "C" {

int64_t __time64(int64_t* result) {
  static const auto time32 = Next<int32_t (*)(int32_t*)>("time");
  int64_t now = time32(nullptr);
  if (result != nullptr) *result = now;
  return now;
}

int __clock_gettime64(int clock, Timespec64* result) {
  static const auto gettime32 =
      Next<int (*)(int, Timespec32*)>("clock_gettime");
  Timespec32 now{};
  int status = gettime32(clock, &now);
  if (status == 0) *result = {now.seconds, now.nanoseconds, 0};
  return status;
}
}
