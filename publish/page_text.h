// publish/page_text.h: what a player's terminal would show of the ANSI
// bulletin, as UTF-8 text for the page maker (aha).
#pragma once

#include <string>
#include <string_view>

// The filter's state between pieces of the ANSI bulletin: the bytes held
// back until the next piece tells what they are, a CR that an LF may follow
// or an ESC sequence not yet ended. A piece may end anywhere; the output is
// the same as for the bulletin in one piece.
struct PageText {
  std::string held;
};

// Adds what a player's terminal would show of `bytes` to *out as UTF-8:
// - CP437 mapped to Unicode; bytes 0 to 31 and 127 as their CP437 glyphs
//   (0 as a blank, 1 as ☺, ... 127 as ⌂), so no control byte reaches the
//   page;
// - a CR LF as one LF, the line end; a lone CR or LF as its glyph (♪, ◙),
//   so a name cannot make a row of its own;
// - ESC [ parameters final: an SGR (final 'm') whose parameters are all
//   0, 1, 30 to 37 or 40 to 47 is passed as it is, an empty parameter
//   being 0; any other such sequence is dropped whole;
// - any other ESC, or one whose sequence is broken by a byte that does not
//   belong to it, shows as ← and the bytes after it count afresh.
void AddPageText(PageText& state, std::string_view bytes, std::string* out);

// At the end of the bulletin: what an unfinished sequence leaves (← and
// its bytes as text; a last lone CR as ♪).
void EndPageText(PageText& state, std::string* out);
