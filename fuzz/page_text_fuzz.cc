// fuzz/page_text_fuzz.cc: korvel-publish's page filter (AddPageText) on
// arbitrary bytes of an ANSI bulletin.
//
// Input: the bulletin's bytes; the first byte also tells where the bulletin
// is cut in two. The filter's output must be the same for the bulletin in
// one piece, in those two pieces (an empty one between them) and a byte at
// a time. Whatever the bytes, the output is valid UTF-8 whose only control
// bytes are the line ends and the ESC of an SGR that sets nothing but 0, 1,
// 30 to 37 and 40 to 47; it has one line end for each CR LF of the input,
// and without an ESC in the input one character for each other byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "publish/page_text.h"

namespace {

std::string Filtered(std::string_view bulletin, size_t piece) {
  PageText state;
  std::string out;
  for (size_t at = 0; at < bulletin.size(); at += piece)
    AddPageText(state, bulletin.substr(at, piece), &out);
  EndPageText(state, &out);
  return out;
}

// The length of the UTF-8 sequence of one scalar value at `at`, 0 when
// there is none: ranges of the second byte as the Unicode standard's
// table of well-formed sequences gives them.
size_t ScalarLength(std::string_view text, size_t at) {
  const unsigned char b0 = static_cast<unsigned char>(text[at]);
  struct Form {
    unsigned char leadFrom, leadTo, secondFrom, secondTo;
    size_t length;
  };
  static const Form forms[] = {
      {0x00, 0x7F, 0, 0, 1},       {0xC2, 0xDF, 0x80, 0xBF, 2},
      {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
      {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4},
      {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  for (const Form& form : forms) {
    if (b0 < form.leadFrom || b0 > form.leadTo) continue;
    if (form.length == 1) return 1;
    if (text.size() - at < form.length) return 0;
    const unsigned char b1 = static_cast<unsigned char>(text[at + 1]);
    if (b1 < form.secondFrom || b1 > form.secondTo) return 0;
    for (size_t i = 2; i < form.length; ++i)
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    return form.length;
  }
  return 0;
}

// The SGR at `at` ("ESC [ ... m"): gives its length when every parameter
// is 0 (or empty), 1, 30 to 37 or 40 to 47, else 0.
size_t ShownSgrLength(std::string_view text, size_t at) {
  if (text.compare(at, 2, "\x1b[") != 0) return 0;
  size_t i = at + 2;
  for (;;) {
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    std::string_view number = text.substr(start, i - start);
    while (!number.empty() && number.front() == '0') number.remove_prefix(1);
    const bool shown =
        number.empty() || number == "1" ||
        (number.size() == 2 && (number[0] == '3' || number[0] == '4') &&
         number[1] <= '7');
    if (!shown || i == text.size()) return 0;
    if (text[i] == 'm') return i + 1 - at;
    if (text[i] != ';') return 0;
    ++i;
  }
}

void CheckPage(std::string_view bulletin, const std::string& page) {
  size_t characters = 0;
  size_t lineEnds = 0;
  for (size_t at = 0; at < page.size();) {
    const unsigned char c = static_cast<unsigned char>(page[at]);
    if (c == 0x1b) {
      const size_t sgr = ShownSgrLength(page, at);
      Require(sgr > 0, "an ESC only as an SGR of 0, 1, 30-37 and 40-47");
      at += sgr;
      continue;
    }
    Require(c >= 0x20 || c == '\n', "no control byte but LF and SGR");
    Require(c != 0x7f, "no DEL");
    const size_t length = ScalarLength(page, at);
    Require(length > 0, "valid UTF-8");
    if (c == '\n') ++lineEnds;
    ++characters;
    at += length;
  }
  size_t crLf = 0;
  for (size_t i = 0; i + 1 < bulletin.size(); ++i)
    if (bulletin[i] == '\r' && bulletin[i + 1] == '\n') ++crLf;
  Require(lineEnds == crLf, "one LF for each CR LF");
  if (bulletin.find('\x1b') == std::string_view::npos)
    Require(characters == bulletin.size() - crLf,
            "without ESC, a character for each byte but the LF of CR LF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bulletin(reinterpret_cast<const char*>(data), size);
  const std::string whole = Filtered(bulletin, bulletin.size() + 1);
  CheckPage(bulletin, whole);
  Require(Filtered(bulletin, 1) == whole, "a byte at a time, the same output");
  const size_t cut = size == 0 ? 0 : data[0] * size / 256;
  PageText state;
  std::string pieces;
  AddPageText(state, bulletin.substr(0, cut), &pieces);
  AddPageText(state, std::string_view(), &pieces);
  AddPageText(state, bulletin.substr(cut), &pieces);
  EndPageText(state, &pieces);
  Require(pieces == whole, "in two pieces, the same output");
  return 0;
}
