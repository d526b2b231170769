// run/wide_number_test.cc
#include "run/wide_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

// a x b, shifted right by `shift` (left when negative), in decimal.
template <class Wide>
Wide Shifted(uint64_t a, uint64_t b, int shift) {
  Wide x = Wide::Product(a, b);
  // A negative shift turns into a left shift by its size, so -15 shifts left by 15. Both calls
  // need a count from 0 to 127.
  return shift >= 0 ? x.ShiftedRight(shift) : x.ShiftedLeft(-shift);
}

// DivideBy10 yields the lowest digit first, so each digit goes in at the front. Testing after the
// first division makes zero give "0" rather than an empty text. The division changes x, hence the
// parameter by value.
template <class Wide>
std::string Decimal(Wide x) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + x.DivideBy10()));
  } while (!x.IsZero());
  return text;
}

struct WideCase {
  uint64_t a, b;
  int shift;
  const char* decimal;
  // Judged on the shifted result, not on the product: the largest product fits after a shift of 64
  // but not after 63.
  bool fitsIn64;
};

// The carries of each 32-bit column, the largest product, and shifts
// across the halves.
const WideCase Cases[] = {
    {0x1FFFFFFFFFFFFFu, 0x174876E800u, 0, "900719925474099100000000000", false},
    {0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu, 0,
     "340282366920938463426481119284349108225", false},
    {0x0u, 0x3039u, 0, "0", true},
    {0x1u, 0x1u, 0, "1", true},
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0, "18446744065119617025", true},
    {0x100000000u, 0x100000000u, 0, "18446744073709551616", false},
    {0x1FFFFFFFFFFFFFu, 0x174876E800u, 53, "99999999999", true},
    {0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu, 1,
     "170141183460469231713240559642174554112", false},
    {0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu, 63, "36893488147419103228",
     false},
    {0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu, 64, "18446744073709551614",
     true},
    {0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu, 65, "9223372036854775807", true},
    {0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu, 127, "1", true},
    {0x123456789ABCDEF0u, 0xFEDCBA9876543210u, -1,
     "48180622342504432083918713928539020800", false},
    {0x1FFFFFFFFFFFFFu, 0x174876E800u, -15, "29514790517935279308800000000000",
     false},
    {0x8000000000000001u, 0x3u, -63, "255211775190703847625201071684390486016",
     false},
    {0xDEADBEEFu, 0x1234567u, -64, "1315514429668140022316181638812270592",
     false},
};

template <class Wide>
void ExpectCases() {
  for (const WideCase& c : Cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.a << " * " << c.b
                                      << std::dec << " shifted " << c.shift);
    Wide x = Shifted<Wide>(c.a, c.b, c.shift);
    EXPECT_EQ(c.decimal, Decimal(x));
    EXPECT_EQ(c.fitsIn64, x.FitsIn64());
    // Low64 is the whole number only when the high half is zero; otherwise it would not match the
    // decimal text.
    if (c.fitsIn64) {
      EXPECT_EQ(c.decimal, std::to_string(x.Low64()));
    }
  }
}

// The form of 32-bit builds everywhere; on a compiler with a 128-bit
// integer, that form on the same cases and against the halves at random.
TEST(WideNumber, HalvesGiveTheExactProduct) { ExpectCases<HalvesWide>(); }

#if defined(__SIZEOF_INT128__)
TEST(WideNumber, NativeAndHalvesAgree) {
  ExpectCases<NativeWide>();
  // The fixed seed gives the same numbers in every run, so a failure can be repeated.
  std::mt19937_64 random(5);
  for (int i = 0; i < 20000; ++i) {
    // Shifting by 0 to 63 varies the operands' lengths; unshifted, nearly all would be close to 64
    // bits long.
    uint64_t a = random() >> (random() % 64), b = random() >> (random() % 64);
    // Gives -15 to 127: a remainder of 0 becomes -15, and 142 becomes 127, the largest count
    // allowed.
    int shift = static_cast<int>(random() % 143) - 15;
    SCOPED_TRACE(::testing::Message()
                 << a << " * " << b << " shifted " << shift);
    NativeWide native = Shifted<NativeWide>(a, b, shift);
    HalvesWide halves = Shifted<HalvesWide>(a, b, shift);
    ASSERT_EQ(native.FitsIn64(), halves.FitsIn64());
    ASSERT_EQ(native.Low64(), halves.Low64());
    // Low64 shows nothing of the high half; the decimal text compares all 128 bits.
    ASSERT_EQ(Decimal(native), Decimal(halves));
  }
}
#endif

}  // namespace
