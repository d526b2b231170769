// tests/e2e/expected_bulletin.h: what the bulletins and the console of a
// run should hold, written out here on their own rather than taken from
// the program, so that a changed byte in its texts shows as a failure.
#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace korvel_test {

// The colour codes and box bytes as they stand in the bulletins.
inline const std::string Title = "\x1b[0;36;40m";
inline const std::string Label = "\x1b[1;35;40m";
inline const std::string Value = "\x1b[1;33;40m";
inline const std::string Frame = "\x1b[1;37;40m";
inline const std::string Heading = "\x1b[1;31;40m";
inline const std::string RankRow = "\x1b[1;36;40m";
inline const std::string Alive = "\x1b[1;32;40m";
inline const std::string Dead = "\x1b[0;1;30m";
inline const std::string Bar = "\xB3";

inline std::string Rule(size_t count) { return std::string(count, '\xC4'); }

// Fields are right-aligned with blanks and never cut.
inline std::string Pad(const std::string& text, size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

// The console line of the rankings phase, the two of the games phase with
// the bulletins' names as shown, and the console of a whole run that went
// through with the bulletins by their default names.
inline const std::string ScanningWinners = "Scanning WINNERS.BVX.\n";
inline std::string GamesLines(const std::string& plain,
                              const std::string& ansi) {
  return "Scanning BVXxxx.DAT files.\nWriting  " + plain + " & " + ansi +
         ".  Please Wait...\n";
}
inline const std::string Finished =
    "Scanning WINNERS.BVX.\n"
    "Scanning BVXxxx.DAT files.\n"
    "Writing  KORVEL. & KORVELG..  Please Wait...\n";

// The nine lines that open both bulletins, up to the ranking rows.
inline std::vector<std::string> PlainHeader(const std::string& hours) {
  return {std::string(26, ' ') + "Brevaxis Ranker v.1.01",
          std::string(27, ' ') + "Written and Developed by",
          std::string(22, ' ') + "Vantrell of Quorish",
          "",
          "Minimum amount of hours between turns : " + hours,
          "",
          Rule(33) + "[ RANKINGS ]" + Rule(34),
          "Player Name              Points Rank",
          Rule(79)};
}

inline std::vector<std::string> AnsiHeader(const std::string& hours) {
  return {Title + std::string(26, ' ') + "Brevaxis Ranker v.1.01",
          std::string(27, ' ') + "Written and Developed by",
          std::string(22, ' ') + "Vantrell of Quorish",
          "",
          Label + "Minimum amount of hours between turns : " + Value + hours,
          "",
          Frame + Rule(33) + "[ RANKINGS ]" + Rule(34),
          Heading + "Player Name              Points Rank",
          Frame + Rule(79)};
}

// "Runtime error NNN at XXXX:XXXX." with CR LF, the location being two
// groups of four upper-case hex digits.
inline bool IsFailureMessage(const std::string& text, int number) {
  std::string digits = std::to_string(1000 + number).substr(1);
  std::string head = "Runtime error " + digits + " at ";
  if (text.size() != head.size() + 12 || text.compare(0, head.size(), head))
    return false;
  std::string tail = text.substr(head.size());
  for (size_t i = 0; i < 9; ++i) {
    char c = tail[i];
    bool ok = i == 4 ? c == ':'
                     : std::isdigit(static_cast<unsigned char>(c)) ||
                           (c >= 'A' && c <= 'F');
    if (!ok) return false;
  }
  return tail.substr(9) == ".\r\n";
}

}  // namespace korvel_test
