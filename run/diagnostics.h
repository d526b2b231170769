// run/diagnostics.h: the words of the lines korvel writes on standard
// error: why a run failed, and the warnings of a run that goes on. Each
// function composes one line's text; DiagnosticLine (run/console.h) writes
// it. Nothing here is formed on the path of a clean run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/open_name.h"
#include "run/real.h"

// What a file is to the run.
enum class FileKind : uint8_t { Config, Winners, Game, Bulletin };

// What the run was doing with it when the operation failed.
enum class FileStep : uint8_t {
  Open,
  Create,
  Reopen,
  Test,
  Read,
  Write,
  Cut,
  Close
};

// A numeric field of an input, named only when its read fails:
// "armies of territory 12" is {"armies of territory", 12}; an index of 0
// adds no number.
struct FieldName {
  const char* what = "number";
  int16_t index = 0;
};

// "cannot open the configuration file NOPE.CFG: No such file or
// directory", with a hint where one helps. `name` is the file as the run
// was given it, `error` the platform's error code (0: none), `number` the
// failure number it ends with.
std::string FileProblem(FileStep step, FileKind kind, std::string_view name,
                        int error, int number);

// A bulletin that would overwrite an input of the run or the other
// bulletin (failure 5).
std::string BulletinClashProblem(std::string_view name);

// A bulletin named as a game data file of the current directory, which a
// later run would read back as a game (failure 5).
std::string BulletinGameNameProblem(std::string_view name);

// A file of the run whose name leads through a symlink that the link rule
// does not follow, for the reason `why` (failure 5).
std::string RefusedLinkProblem(FileKind kind, std::string_view name,
                               LinkRefusal why);

// "a FIFO": what a file of the mode `mode` (st_mode) is.
const char* FileTypeText(unsigned mode);

// The configuration file or WINNERS.BVX that is no regular file, of the
// mode `mode` (failure 5).
std::string NotRegularProblem(FileKind kind, std::string_view name,
                              unsigned mode);

// A bulletin that another run holds locked (failure 5).
std::string BulletinLockedProblem(std::string_view name);

// A bulletin whose name leads to another file at the games phase than the
// one the rankings phase created (failure 5).
std::string BulletinSwappedProblem(std::string_view name);

// "BVX03.DAT line 2 (start time)": where a field stands; a line of 0
// (not known, as for a pipe) is left out.
std::string FieldPlace(std::string_view file, int32_t line, FieldName field);

// A field whose token is not a number (failure 106).
std::string NotANumberProblem(std::string_view file, int32_t line,
                              FieldName field, std::string_view token);

// Points per rank that read as 0 (failure 200). `lines` is the number of
// lines the configuration file has of its first 32; `text` is the value
// text of line 29.
std::string ZeroPointsPerRankProblem(std::string_view configName, int lines,
                                     std::string_view text);

// A winner's points of -32768 divided by points per rank of -1: the rank
// does not fit 16 bits (failure 200).
std::string RankTooLargeProblem(std::string_view configName, int32_t line,
                                std::string_view points);

// A timestamp of 2^31 days or more (failure 207). `file` is empty when the
// value's source is not known; `dayAfter` when the failing date is the one
// after the field's value (a next turn).
std::string TurnRangeProblem(std::string_view file, int32_t line,
                             FieldName field, Real days, bool dayAfter);

// The text in double quotes, cut to its first 40 bytes ("..." follows a
// cut one).
std::string Quoted(std::string_view text);

// Why a game data file that is there was passed over.
enum class PassedOver : uint8_t {
  NotWritable,    // it may not be opened for reading and writing
  NotRegular,     // a directory, device or FIFO
  TestFailed,     // the test failed otherwise
  PlantedLink,    // its name leads through a link of another user
  UntrustedLink,  // through a link in a directory another user may change
};

// What every PassedOverWarning holds after the file's name; korvel-publish
// finds the lines by it.
inline constexpr char PassedOverMark[] = " is passed over: ";

// Warning: a game file that the games phase does not read. `error` is the
// error code of its FileCheck (run/file_name.h).
std::string PassedOverWarning(std::string_view name, PassedOver why, int error);

// How a name stands to the game files' names (ParseGameName,
// run/file_name.h).
enum class GameNameKind : uint8_t {
  None,    // no game file's name
  Exact,   // BVX01.DAT: a game's name as the games phase spells it
  Case,    // bvx01.dat: one in other capitals
  Digits,  // BVX5.DAT, BVX005.DAT
  Number,  // BVX0.DAT, BVX256.DAT
};

// Warning: a directory entry of the kind Case, Digits or Number, which
// looks like a game file but is never read. `gameName` is the file name
// of its game number (BVX05.DAT), empty for Number.
std::string LookAlikeWarning(std::string_view entry, GameNameKind kind,
                             std::string_view gameName);

// Warning: an input whose first block holds an LF and no CR.
std::string LfOnlyWarning(std::string_view name);

// Warning: a game in progress whose file ends after `lines` lines, before
// its last territory record.
std::string ShortGameWarning(std::string_view name, int32_t lines);

// Warning: no game file read.
std::string NoGameWarning();

// The line a keyboard break writes, LF included; written by the signal
// handler as it stands.
inline constexpr char BreakLine[] =
    "korvel: interrupted: the bulletins hold only what was written before "
    "the break\n";
