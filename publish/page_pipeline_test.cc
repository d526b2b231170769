// publish/page_pipeline_test.cc
#include "publish/page_pipeline.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace {

TEST(PageHead, DocumentAroundTheBody) {
  std::string head = PageHead("Brevaxis BVX07");
  EXPECT_EQ(0u, head.find("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                          "<meta charset=\"utf-8\">\n"));
  EXPECT_NE(std::string::npos,
            head.find("<meta name=\"viewport\" content=\"width=device-width, "
                      "initial-scale=1\">"));
  EXPECT_NE(std::string::npos, head.find("<title>Brevaxis BVX07</title>"));
  // aha --no-header writes the body's text alone: the <pre> is the page's.
  const std::string bodyStart = "</head>\n<body>\n<pre>\n";
  EXPECT_EQ(head.size() - bodyStart.size(), head.rfind(bodyStart));
  EXPECT_EQ("</pre>\n</body>\n</html>\n", std::string(PageTail));
}

TEST(PageHead, TitleIsText) {
  struct Case {
    std::string_view title, shown;
  } cases[] = {
      {"Brevaxis <b>&amp;", "Brevaxis &lt;b&gt;&amp;amp;"},
      {"Brevaxis s\xC3\xA9t", "Brevaxis s\xC3\xA9t"},  // UTF-8 stays
      {"a\x01\x1b[2J\x7f"
       "b",
       "a\uFFFD\uFFFD[2J\uFFFDb"},
      // A Latin-1 byte, a sequence cut short, a lead byte of an overlong
      // form and one past U+10FFFF.
      {"\xE9t\xE2\x82"
       "x\xC0\xAF\xF5\x80\x80\x80",
       "\uFFFDt\uFFFD\uFFFDx\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x9F\x8E\xB2", "\xF0\x9F\x8E\xB2"},
      // Overlong 3- and 4-byte forms, a surrogate and a value past
      // U+10FFFF: each byte shows as U+FFFD. Next to each, the first and
      // last second byte that the lead allows.
      {"\xE0\x80\xBC", "\uFFFD\uFFFD\uFFFD"},
      {"\xE0\x9F\xBF|\xE0\xA0\x80|\xE0\xBF\xBF",
       "\uFFFD\uFFFD\uFFFD|\u0800|\u0FFF"},
      {"\xF0\x8F\xBF\xBF", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x90\x80\x80|\xF0\xBF\xBF\xBF", "\U00010000|\U0003FFFF"},
      {"\xED\xA0\x80|\xED\xBF\xBF", "\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD"},
      {"\xED\x80\x80|\xED\x9F\xBF", "\uD000|\uD7FF"},
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x80\x80\x80|\xF4\x8F\xBF\xBF", "\U00100000|\U0010FFFF"},
      {"\xE1\x80\x80|\xEF\xBF\xBF|\xF1\x80\x80\x80",
       "\u1000|\uFFFF|\U00040000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title));
    EXPECT_NE(std::string::npos,
              PageHead(c.title).find("<title>" + std::string(c.shown) +
                                     "</title>\n"));
  }
}

// The colour a rule of the page's style gives `selector`, or "".
std::string ColourOf(const std::string& head, const std::string& selector) {
  size_t at = head.find("\n" + selector + "{");
  if (at == std::string::npos) return "";
  size_t colour = head.find("color:", at);
  return head.substr(colour + 6, 7);
}

// The sixteen colours of a PC text screen, as an ANSI art viewer renders
// SGR 30 to 37 without and with 1, and the names aha gives 30 to 37 and
// 40 to 47.
TEST(PageHead, ScreenPalette) {
  const char* names[8] = {"dimgray", "red",    "green", "yellow",
                          "blue",    "purple", "cyan",  "white"};
  const char* dark[8] = {"#000000", "#AA0000", "#00AA00", "#AA5500",
                         "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA"};
  const char* bright[8] = {"#555555", "#FF5555", "#55FF55", "#FFFF55",
                           "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF"};
  std::string head = PageHead("t");
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(names[i]);
    std::string name = names[i];
    EXPECT_EQ(dark[i], ColourOf(head, "." + name));
    EXPECT_EQ(bright[i], ColourOf(head, ".bold." + name));
    // Backgrounds stay dark whatever the text's brightness; 40 is
    // bg-black, not bg-dimgray.
    EXPECT_EQ(dark[i], ColourOf(head, ".bg-" + (i == 0 ? "black" : name)));
  }
  // Text without a colour is the screen's light grey, bright with 1.
  EXPECT_EQ("#AAAAAA", ColourOf(head, "body"));
  EXPECT_EQ("#FFFFFF", ColourOf(head, ".bold"));
}

}  // namespace
