// publish/page_text_test.cc
#include "publish/page_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace {

// The bulletin in one piece.
std::string Page(std::string_view bytes) {
  PageText state;
  std::string out;
  AddPageText(state, bytes, &out);
  EndPageText(state, &out);
  return out;
}

struct Case {
  std::string_view bytes;
  std::string_view shown;
};

void ExpectShown(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string(c->bytes));
    EXPECT_EQ(std::string(c->shown), Page(c->bytes));
  }
}

TEST(PageText, Cp437Text) {
  static const Case cases[] = {
      {"Name 1", "Name 1"},
      {"\x80\x81\x9B\xA8\xE1\xE3\xEA\xF8", "Çü¢¿ßπΩ°"},
      {"\xB3\xC4\xC9\xCD\xBB\xDA\xD9", "│─╔═╗┌┘"},
      {"\xB0\xB1\xB2\xDB\xFE", "░▒▓█■"},
      {"\xFF", "\xC2\xA0"},  // a no-break space
  };
  ExpectShown(std::begin(cases), std::end(cases));
}

TEST(PageText, ControlGlyphs) {
  static const Case cases[] = {
      {std::string_view("\0", 1), " "},
      {"\x01\x02\x03\x04\x05\x06\x07", "☺☻♥♦♣♠•"},
      {"\x08\x09\x0B\x0C\x0E\x0F", "◘○♂♀♫☼"},
      {"\x10\x11\x12\x13\x14\x15\x16\x17", "►◄↕‼¶§▬↨"},
      {"\x18\x19\x1A\x1C\x1D\x1E\x1F", "↑↓→∟↔▲▼"},
      {"\x7F", "⌂"},
  };
  ExpectShown(std::begin(cases), std::end(cases));
}

// No byte reaches the page as a control byte, and no two bytes look the
// same but 0 and the blank.
TEST(PageText, EveryByteShowsAsItsOwnGlyph) {
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string shown = Page(std::string(1, static_cast<char>(b)));
    ASSERT_FALSE(shown.empty());
    for (char c : shown) {
      unsigned char u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 0x20 && u != 0x7F);
    }
    if (b != 0) {
      EXPECT_TRUE(seen.insert(shown).second);
    }
  }
}

TEST(PageText, LineEnds) {
  static const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb", "a♪b"},
      {"a\nb", "a◙b"},
      {"\r\r\n", "♪\n"},
      {"\n\r\n\r", "◙\n♪"},  // a last lone CR shows
                             // at the end
      {"\r\x1b[1m", "♪\x1b[1m"},
  };
  ExpectShown(std::begin(cases), std::end(cases));
}

TEST(PageText, ColourCodesPass) {
  static const Case cases[] = {
      {"\x1b[0;36;40mA", "\x1b[0;36;40mA"},
      {"\x1b[0;1;30mA", "\x1b[0;1;30mA"},
      {"\x1b[1;37;47m", "\x1b[1;37;47m"},
      {"\x1b[m\x1b[;1m\x1b[31;m", "\x1b[m\x1b[;1m\x1b[31;m"},  // empty is 0
      {"\x1b[01;031m", "\x1b[01;031m"},
  };
  ExpectShown(std::begin(cases), std::end(cases));
}

// Complete sequences the page does not show go whole, whatever they hold.
TEST(PageText, OtherSequencesDrop) {
  static const Case cases[] = {
      {"a\x1b[2Jb", "ab"},
      {"\x1b[H\x1b[10;20H\x1b[K", ""},
      {"\x1b[5m\x1b[7m\x1b[2m\x1b[38m\x1b[48m\x1b[90m\x1b[100m", ""},
      {"\x1b[38;5;196mX", "X"},  // one parameter out drops the lot
      {"\x1b[1;31;4mX", "X"},
      {"\x1b[?25l\x1b[31:1m\x1b[=3h", ""},
      {"\x1b[1 m\x1b[ !q", ""},  // intermediate bytes
      {"\x1b[@\x1b[~", ""},
  };
  ExpectShown(std::begin(cases), std::end(cases));
}

// An ESC that starts no complete sequence shows as ←, and what follows it
// counts afresh.
TEST(PageText, LoneEsc) {
  static const Case cases[] = {
      {"\x1b", "←"},
      {"\x1bX", "←X"},
      {"\x1b\x1b[1m", "←\x1b[1m"},
      {"\x1b[1\r\nb", "←[1\nb"},
      {"\x1b[1\rb", "←[1♪b"},
      {"\x1b[1;\x01m", "←[1;☺m"},
      {"\x1b[ 1m", "←[ 1m"},  // a parameter after an intermediate
      {"\x1b[1;3\x80", "←[1;3Ç"},
      {"\x1b[12", "←[12"},  // the bulletin ends inside it
      {"\x1b[1;3\x1b[2Jx", "←[1;3x"},
  };
  ExpectShown(std::begin(cases), std::end(cases));
}

// ESC [ and 253 parameter bytes is the longest sequence held.
TEST(PageText, LongSequence) {
  std::string longest = "\x1b[" + std::string(253, '0') + "m";
  EXPECT_EQ(longest, Page(longest));
  std::string longer = "\x1b[" + std::string(254, '0') + "m";
  EXPECT_EQ("←" + longer.substr(1), Page(longer));
}

// A sequence or a line end split between pieces shows as in one piece.
TEST(PageText, SplitAnywhere) {
  const std::string bulletin =
      "\x1b[1;37;40m\xB3 \x1b[1;36;40mAlda\x01\x1b[2J\rX\nY\x1b[0;1;30m"
      "\xE1\r\n\x1b[1;3\x1b\x1b[38;5;1m\xC4\xC4\r\n\r\r\x1b[7\r\n\x1b[";
  const std::string whole = Page(bulletin);
  for (size_t at = 0; at <= bulletin.size(); ++at) {
    SCOPED_TRACE(at);
    PageText state;
    std::string out;
    AddPageText(state, std::string_view(bulletin).substr(0, at), &out);
    AddPageText(state, std::string_view(bulletin).substr(at), &out);
    EndPageText(state, &out);
    EXPECT_EQ(whole, out);
  }
  PageText state;
  std::string out;
  for (char c : bulletin) AddPageText(state, std::string_view(&c, 1), &out);
  AddPageText(state, "", &out);
  EndPageText(state, &out);
  EXPECT_EQ(whole, out);
  EXPECT_EQ(
      "\x1b[1;37;40m│ \x1b[1;36;40mAlda☺♪X◙Y\x1b[0;1;30mß\n←[1;3←──\n♪♪←[7\n←[",
      whole);
}

}  // namespace
