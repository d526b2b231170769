// publish/page_text.cc
#include "publish/page_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
constexpr char Esc = '\x1b';

// What each CP437 byte shows as, in UTF-8: 0 to 31 and 127 as the glyphs a
// PC's screen gives them, 255 as a no-break space.
constexpr std::string_view Glyphs[256] = {
    // clang-format off
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•",  // 0
    "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 8
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",  // 16
    "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 24
    " ", "!", "\"", "#", "$", "%", "&", "'",  // 32
    "(", ")", "*", "+", ",", "-", ".", "/",  // 40
    "0", "1", "2", "3", "4", "5", "6", "7",  // 48
    "8", "9", ":", ";", "<", "=", ">", "?",  // 56
    "@", "A", "B", "C", "D", "E", "F", "G",  // 64
    "H", "I", "J", "K", "L", "M", "N", "O",  // 72
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 80
    "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 88
    "`", "a", "b", "c", "d", "e", "f", "g",  // 96
    "h", "i", "j", "k", "l", "m", "n", "o",  // 104
    "p", "q", "r", "s", "t", "u", "v", "w",  // 112
    "x", "y", "z", "{", "|", "}", "~", "⌂",  // 120
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç",  // 128
    "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 136
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù",  // 144
    "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 152
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",  // 160
    "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // 168
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖",  // 176
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // 184
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟",  // 192
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // 200
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",  // 208
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // 216
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ",  // 224
    "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // 232
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈",  // 240
    "°", "∙", "·", "√", "ⁿ", "²", "■", "\xC2\xA0",  // 248
    // clang-format on
};

// A sequence held longer than this is taken as broken at its next byte, so
// the state stays small whatever the bulletin holds. Every bulletin line
// ends with a CR, which breaks any sequence, so only a line of nothing but
// parameter bytes comes near it.
constexpr size_t LongestHeld = 255;

bool IsParameterByte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// Whether "ESC [ parameters" plus a final 'm' sets only what the page
// shows: reset, bold, a foreground and a background colour. Parameters are
// decimal numbers between semicolons; an empty one is 0.
bool IsShownColour(std::string_view held) {
  int32_t value = 0;
  for (size_t i = 2; i <= held.size(); ++i) {
    unsigned char b = i < held.size() ? static_cast<unsigned char>(held[i])
                                      : static_cast<unsigned char>(';');
    if (b == ';') {
      if (!(value <= 1 || (value >= 30 && value <= 37) ||
            (value >= 40 && value <= 47)))
        return false;
      value = 0;
    } else if (b >= '0' && b <= '9') {
      // Leading zeros count for nothing; past 99 the number is out anyway.
      if (value < 100) value = value * 10 + (b - '0');
    } else {
      return false;  // ':' '<' '=' '>' '?' or an intermediate byte
    }
  }
  return true;
}

void AddGlyphs(std::string_view bytes, std::string* out) {
  for (char c : bytes) out->append(Glyphs[static_cast<unsigned char>(c)]);
}

// The ESC of a broken sequence shows as ←; what followed it ('[' and
// parameter or intermediate bytes) holds no CR or ESC, so counting it afresh
// is showing it as text.
void AddBroken(const std::string& held, std::string* out) {
  out->append(Glyphs[27]);
  AddGlyphs(std::string_view(held).substr(1), out);
}

// Takes byte b after the held bytes. Returns false when b does not belong
// to them: what was held is then out and b counts afresh.
bool AddAfterHeld(PageText& state, unsigned char b, std::string* out) {
  std::string& held = state.held;
  if (held[0] == Cr) {
    held.clear();
    if (b == Lf) {
      out->push_back(Lf);
      return true;
    }
    out->append(Glyphs[13]);
    return false;
  }
  if (held.size() == 1) {  // a lone ESC so far
    if (b == '[') {
      held.push_back('[');
      return true;
    }
    held.clear();
    out->append(Glyphs[27]);
    return false;
  }
  // Parameter bytes, then intermediate bytes, then the final byte.
  bool inIntermediates =
      IsIntermediateByte(static_cast<unsigned char>(held.back()));
  bool fits =
      held.size() < LongestHeld &&
      (IsIntermediateByte(b) || (IsParameterByte(b) && !inIntermediates));
  if (fits) {
    held.push_back(static_cast<char>(b));
    return true;
  }
  if (IsFinalByte(b)) {
    if (b == 'm' && IsShownColour(held)) {
      out->append(held);
      out->push_back('m');
    }
    held.clear();
    return true;
  }
  AddBroken(held, out);
  held.clear();
  return false;
}

}  // namespace

void AddPageText(PageText& state, std::string_view bytes, std::string* out) {
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (!state.held.empty()) {
      if (AddAfterHeld(state, b, out)) ++i;
      continue;
    }
    if (b == Cr || b == Esc) {
      state.held.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Most of a bulletin is printable ASCII, which stays as it is.
    size_t end = i;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x7F) ++end;
    if (end > i) {
      out->append(bytes.substr(i, end - i));
      i = end;
    } else {
      out->append(Glyphs[b]);
      ++i;
    }
  }
}

void EndPageText(PageText& state, std::string* out) {
  if (state.held.empty()) return;
  if (state.held[0] == Cr)
    out->append(Glyphs[13]);
  else
    AddBroken(state.held, out);
  state.held.clear();
}
