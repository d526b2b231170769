// fuzz/real_text_fuzz.cc: RealText, and the turn-time texts, on arbitrary
// reals.
//
// Input: eight bytes, a 64-bit pattern (little-endian) rounded to 40
// significant bits as every real of korvel is (NaN and infinities are
// kept as they are: no text may crash on them), then one byte of decimals.
// Within the range of the real type the text must read back as the value
// to within the rounding at the last shown digit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/day_number.h"
#include "calendar/turn_time.h"
#include "fuzz/fuzz_support.h"
#include "game/statistics_section.h"
#include "run/console.h"
#include "run/fail_run.h"
#include "run/real.h"
#include "run/real_text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void CheckRealText(Real value, uint8_t decimals) {
  const std::string text = RealText(value, decimals);
  const int d = decimals > 11 ? 11 : decimals;
  // The form: an optional "-", digits, and "." with exactly d digits.
  size_t i = 0;
  Require(!text.empty(), "RealText is never empty");
  bool negative = text[0] == '-';
  if (negative) ++i;
  Require(negative == (value < 0), "a minus sign for a negative value only");
  size_t wholeStart = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  Require(i > wholeStart, "an integer part");
  Require(i - wholeStart == 1 || text[wholeStart] != '0',
          "no leading zeros in the integer part");
  size_t fraction = 0;
  if (i < text.size()) {
    Require(text[i] == '.', "a point after the integer part");
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++fraction;
    Require(i == text.size(), "nothing after the fraction");
  }
  if (decimals == 255) {
    Require(text.back() != '.', "decimals 255: no trailing point");
    Require(fraction == 0 || text.back() != '0',
            "decimals 255: no trailing zero after the point");
    Require(fraction <= 11, "at most 11 decimals");
  } else {
    Require(fraction == static_cast<size_t>(d), "exactly d decimals");
    Require((d > 0) == (text.find('.') != std::string::npos),
            "a point exactly when d > 0");
  }
  // Within the range of the real type, the value to within half a unit
  // of the last decimal and of the eleventh significant digit.
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 0x1p-128 && magnitude < 0x1p127)) return;
  long double shown = std::strtold(text.c_str(), nullptr);
  long double tolerance =
      0.5L * std::pow(10.0L, -d) * (1 + 1e-15L) + magnitude * 7e-11L;
  if (std::fabs(shown - value) > tolerance) {
    std::fprintf(stderr, "RealText(%.17g, %d) = %s\n", value, decimals,
                 text.c_str());
    Require(false, "RealText shows the value");
  }
  // The percentage cell built on it.
  std::string share = ShareText(value);
  Require(share.size() >= 4 && share.front() == '(' &&
              share.compare(share.size() - 2, 2, "%)") == 0,
          "ShareText frame");
}

void CheckTurnTexts(Real t) {
  try {
    std::string date = TurnDateText(t);
    Require(date.size() == 8, "TurnDateText has 8 characters");
    std::string time = TurnTimeText(t);
    if (t >= 0) {
      Require(time.size() == 5 && IsDigit(time[0]) && IsDigit(time[1]) &&
                  time[2] == ':' && IsDigit(time[3]) && IsDigit(time[4]) &&
                  time.compare(0, 2, "24") < 0 && time[3] <= '5',
              "TurnTimeText is HH:MM of a day for t >= 0");
    }
    Require(NextTurnText(t, true).size() == 8, "NextTurnText, alive");
    Require(NextTurnText(t, false) == "**DEAD**", "NextTurnText, dead");
  } catch (const RunFailure& failure) {
    Require(failure.number == 207, "a timestamp fails with 207 only");
    // The next-turn date is that of t + 1.0, so it fails a day earlier.
    Require(!(std::fabs(t) < 2147483647.0),
            "207 only from 2^31 days on, for the next turn a day earlier");
    ReopenConsole();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStdout();
  FixTodayForTesting(CalendarDate{1993, 3, 21});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t bytes[9] = {};
  std::memcpy(bytes, data, size < 9 ? size : 9);
  uint64_t pattern = 0;
  for (int i = 7; i >= 0; --i) pattern = (pattern << 8) | bytes[i];
  double raw;
  std::memcpy(&raw, &pattern, sizeof raw);
  Real value = std::isfinite(raw) ? Round40(raw) : raw;
  CheckRealText(value, bytes[8]);
  CheckTurnTexts(value);
  return 0;
}
