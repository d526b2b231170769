// bulletin/colour_codes.h: the colour codes and box characters of the
// bulletins. Colour codes go to the ANSI bulletin only; each stays in force
// until the next one, and no line is closed with a reset.
#pragma once

inline constexpr char AnsiTitle[] = "\x1b[0;36;40m";    // cyan on black
inline constexpr char AnsiLabel[] = "\x1b[1;35;40m";    // bold magenta
inline constexpr char AnsiValue[] = "\x1b[1;33;40m";    // bold yellow
inline constexpr char AnsiFrame[] = "\x1b[1;37;40m";    // bold white
inline constexpr char AnsiHeading[] = "\x1b[1;31;40m";  // bold red
inline constexpr char AnsiRankRow[] = "\x1b[1;36;40m";  // bold cyan
inline constexpr char AnsiAlive[] = "\x1b[1;32;40m";    // bold green
// Reset, then bold black: the background is left as the reset made it.
inline constexpr char AnsiDead[] = "\x1b[0;1;30m";

// CP437 box-drawing characters.
inline constexpr char BarVertical = '\xB3';    // 179
inline constexpr char BarHorizontal = '\xC4';  // 196
