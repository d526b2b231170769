// bulletin/text_helpers.h: the texts bulletin lines are built from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "run/short_text.h"

// 0 gives "", 1..80 that many ch, 81..255 a single ch.
std::string RuleLine(uint8_t count, char ch);
// The same run added to `text`.
void AddRuleLine(uint8_t count, char ch, ShortText* text);

// The text filled on the left with ch up to width; never cut.
std::string RightAlign(const std::string& text, uint8_t width, char ch);

// Lays a line's texts one after another into space that fits them all, as
// OutputRoom (run/output_file.h) gives it: a line laid in place needs no
// string of its own.
struct RowCursor {
  char* at;
  void Add(std::string_view piece) {
    CopyBytes(at, piece.data(), piece.size());
    at += piece.size();
  }
  template <size_t N>
  void Add(const char (&code)[N]) {  // a colour code: a fixed-size copy
    std::memcpy(at, code, N - 1);
    at += N - 1;
  }
  void Add(char ch) { *at++ = ch; }
  // A field right-aligned with blanks, never cut.
  template <size_t Width>
  void AddRightAligned(std::string_view text) {
    if (text.size() < Width) {
      std::memset(at, ' ', Width);  // a fixed-size fill, then the text
      CopyBytes(at + Width - text.size(), text.data(), text.size());
      at += Width;
    } else {
      Add(text);
    }
  }
};
