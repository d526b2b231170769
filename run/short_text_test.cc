// run/short_text_test.cc
#include "run/short_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "run/number_text.h"

namespace {

// Fills a ShortText past its capacity by string, number and character, then runs CopyBytes at each
// length from 0 to 255, checking that the excess is dropped and the bytes beyond the length stay
// unchanged.
TEST(ShortText, KeepsTheFirst255Bytes) {
  ShortText text;
  text += std::string(250, 'a');
  AddIntText(-1234567, &text);  // only "-1234" fits
  text += 'x';
  EXPECT_EQ(std::string(250, 'a') + "-1234", text.view());
  text.clear();
  for (int i = 0; i < 300; ++i) text += static_cast<char>('0' + i % 10);
  EXPECT_EQ(ShortCapacity, text.view().size());
  EXPECT_EQ('4', text.view().back());  // byte 254 holds 254 % 10
}

TEST(CopyBytes, EveryLengthUpTo255) {
  std::string from(ShortCapacity, '\0');
  for (size_t i = 0; i < from.size(); ++i)
    from[i] = static_cast<char>('A' + i % 26);
  for (size_t n = 0; n <= ShortCapacity; ++n) {
    SCOPED_TRACE(n);
    // Eight dots remain behind the text even at n = 255, so a copy that runs over shows.
    std::string to(ShortCapacity + 8, '.');
    CopyBytes(&to[0], from.data(), n);
    EXPECT_EQ(from.substr(0, n) + std::string(to.size() - n, '.'), to);
  }
}

}  // namespace
