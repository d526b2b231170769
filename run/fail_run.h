// run/fail_run.h: the failure path that ends a run with a number.
#pragma once

#include <cstdint>
#include <string_view>

// Where a failure was found, shown as "UUUU:PPPP" in the failure message:
// the unit of the program, then the place within it. Each call site has
// its own code, so a maintainer can find the failing place from a message.
struct FailSite {
  uint16_t unit = 0;
  uint16_t place = 0;
};

// Unit 0101: run control and configuration.
inline constexpr FailSite AtConfigOpen{0x0101, 0x0001};
inline constexpr FailSite AtConfigClose{0x0101, 0x0002};
inline constexpr FailSite AtFileExistsClose{0x0101, 0x0003};
inline constexpr FailSite AtOutOfMemory{0x0101, 0x0004};
// Unit 0102: text input.
inline constexpr FailSite AtInputRead{0x0102, 0x0001};
inline constexpr FailSite AtIntegerField{0x0102, 0x0002};
inline constexpr FailSite AtRealField{0x0102, 0x0003};
// Unit 0201: bulletin files.
inline constexpr FailSite AtBulletinCreate{0x0201, 0x0001};
inline constexpr FailSite AtBulletinSameAsInput{0x0201, 0x0002};
inline constexpr FailSite AtBulletinReopen{0x0201, 0x0003};
inline constexpr FailSite AtBulletinCut{0x0201, 0x0004};
inline constexpr FailSite AtBulletinWrite{0x0201, 0x0005};
inline constexpr FailSite AtBulletinClose{0x0201, 0x0006};
inline constexpr FailSite AtOutputRegistryFull{0x0201, 0x0007};
inline constexpr FailSite AtInputIdentity{0x0201, 0x0008};
inline constexpr FailSite AtBulletinLink{0x0201, 0x0009};
inline constexpr FailSite AtBulletinLocked{0x0201, 0x000A};
inline constexpr FailSite AtBulletinSwapped{0x0201, 0x000B};
// Unit 0202: rankings.
inline constexpr FailSite AtWinnersOpen{0x0202, 0x0001};
inline constexpr FailSite AtWinnersClose{0x0202, 0x0002};
inline constexpr FailSite AtRankDivision{0x0202, 0x0003};
// Unit 0302: turn timestamps.
inline constexpr FailSite AtTurnTruncate{0x0302, 0x0001};
inline constexpr FailSite AtTurnRound{0x0302, 0x0002};
// Unit 0402: game statistics.
inline constexpr FailSite AtGameOpen{0x0402, 0x0001};
inline constexpr FailSite AtGameClose{0x0402, 0x0002};

#ifdef KORVEL_FUZZING
// In the fuzz build only, FailRun throws this to the harness instead of
// ending the process; files are closed by their owners' destructors.
struct RunFailure {
  int number;
};
#endif

// FailRun and run/output_file.cc call each other on purpose: the failure
// path writes out the open bulletins, and a failed write ends in FailRun.
// Writes out what the bulletins' buffers hold, then "Runtime error NNN at
// UUUU:PPPP." with CR LF on standard output, and ends the process with the
// number as exit status. Nothing more reaches the console after it.
[[noreturn]] void FailRun(int number, FailSite site);
// The same, after a line on standard error that says what went wrong
// (DiagnosticLine of `why`).
[[noreturn]] void FailRun(int number, FailSite site, std::string_view why);

// The failure number of a failed open, create or test of a file: the
// platform's error code mapped onto korvel's numbers. `name` is the
// name as opened, used to tell a missing file (2) from a missing
// directory (3).
int OpenFailureNumber(int error, const char* name);

// The failure number of a failed read, write or close.
int ReadFailureNumber(int error);
int WriteFailureNumber(int error);
