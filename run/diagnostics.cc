// run/diagnostics.cc
#include "run/diagnostics.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "run/number_text.h"

namespace {

// The wording carries its own article so that callers can set it straight after a verb, as in
// "cannot open the game file". The last return is for a value outside the enumerators.
const char* KindText(FileKind kind) {
  switch (kind) {
    case FileKind::Config:
      return "the configuration file";
    case FileKind::Winners:
      return "the winners file";
    case FileKind::Game:
      return "the game file";
    case FileKind::Bulletin:
      return "the bulletin";
  }
  return "the file";
}

// Gives the word after "cannot". Test shares "close" with Close because StepTail tells the two
// apart after the name: "cannot close the game file BVX09.DAT after testing it".
const char* StepVerb(FileStep step) {
  switch (step) {
    case FileStep::Open:
      return "open";
    case FileStep::Create:
      return "create";
    case FileStep::Reopen:
      return "reopen";
    case FileStep::Read:
      return "read";
    case FileStep::Write:
      return "write";
    case FileStep::Cut:
      return "cut";
    case FileStep::Test:
    case FileStep::Close:
      return "close";
  }
  return "use";
}

// Goes straight after the file name, so a tail starts with its own space and the empty one leaves
// no gap before the colon.
const char* StepTail(FileStep step) {
  if (step == FileStep::Test) return " after testing it";
  if (step == FileStep::Cut) return " at its byte 26";
  return "";
}

// Chosen by the failure number rather than the error code, since OpenFailureNumber has already
// folded several codes into one number. An empty result means no hint, and FileProblem then leaves
// out the parentheses.
std::string Hint(FileStep step, FileKind kind, std::string_view name,
                 int number) {
  bool input = kind != FileKind::Bulletin;
  switch (number) {
    case 2:
      // Number 2 is a missing file whose directory exists. The tests run from the most particular
      // cause to the most general, so their order decides which hint wins.
      if (kind == FileKind::Winners)
        return "korvel runs in the game's directory, where WINNERS.BVX is";
      // Must stand before the plain Config test below, which would otherwise take "-q" as well.
      // The empty check guards name[0], which has no defined value on an empty view.
      if (kind == FileKind::Config && !name.empty() && name[0] == '-')
        return "korvel takes no other options than -h, --help, -V and "
               "--version; a configuration file of that name is given as ./" +
               std::string(name);
      if (kind == FileKind::Config)
        return "a name without a directory is looked for in the directory "
               "korvel runs in";
      // A create that finds its directory but may not make the file there
      // is a file system of the kernel's own, such as /proc.
      if (step == FileStep::Create)
        return "the file system there lets korvel create no such file; "
               "choose another bulletin name";
      // Left for a game file, and for a bulletin at a step other than Create: the run had met the
      // file earlier, so its absence now means it went away meanwhile.
      return "it was removed while korvel ran";
    case 3:
      return "a directory in the name does not exist";
    case 4:
      return "too many files are open: raise the limit (ulimit -n)";
    case 5:
      return input ? "korvel must be allowed to read it"
                   : "choose another bulletin name, or a directory korvel "
                     "may write in";
    case 101:
      return "the disk is full, or the file is at its size limit";
  }
  // Covers 160, 161 and 162, which the mapping functions in run/fail_run.cc give. A full disk has
  // been answered above as 101, and other numbers get no hint.
  if (number >= 150 && number <= 162) return "a device failure";
  return "";
}

// A real's value as the operator wrote it, near enough: whole numbers
// whole, anything else in 12 significant digits.
std::string DaysText(Real days) {
  // Either format fits with room to spare: a sign and 15 digits in the first, a sign, 12 digits, a
  // point and an exponent in the second.
  char text[40];
  // Below 1e15 a double holds whole numbers exactly, so 1234567890123 prints in full, where 12
  // digits would give 1.23456789012e+12. The size test also sends infinities and NaN to the other
  // format.
  if (std::fabs(days) < 1e15 && days == std::trunc(days)) {
    std::snprintf(text, sizeof text, "%.0f", days);
  } else {
    std::snprintf(text, sizeof text, "%.12g", days);
  }
  return text;
}

// Why a link in a directory that another user may change is refused, and
// what to do instead.
constexpr char UntrustedLinkText[] =
    "its name leads through a symbolic link in a directory that another "
    "user may write, so the link cannot be trusted (run the job through "
    "korvel-publish, which acts as the directory's owner, or keep the link "
    "out of such directories)";

// A configuration file of `lines` lines, fewer than 29.
std::string ShortConfigText(std::string_view name, int lines) {
  std::string line =
      std::string(name) +
      (lines == 0 ? " is empty" : " ends after line " + IntText(lines)) + ": ";
  if (lines < 6)
    return line +
           "line 6 (minimum hours between turns) and line 29 (points per "
           "rank) are missing and read as 0";
  return line + "line 29 (points per rank) is missing and reads as 0";
}

}  // namespace

// Puts the line together in a fixed order: verb, kind, name, tail, the platform's reason, hint.
// `error` feeds the reason and `number` the hint, so the two must come from the same failure.
std::string FileProblem(FileStep step, FileKind kind, std::string_view name,
                        int error, int number) {
  std::string why = "cannot ";
  why += StepVerb(step);
  why += ' ';
  why += KindText(kind);
  why += ' ';
  why += name;
  why += StepTail(step);
  // An error of 0 means the platform gave no reason, as when WriteAllTo ends on a write of
  // nothing; strerror(0) would then print a text that speaks of success.
  if (error != 0) {
    why += ": ";
    // Copied into the string at once, since a later strerror call may overwrite the text it
    // returned.
    why += std::strerror(error);
  }
  std::string hint = Hint(step, kind, name, number);
  if (!hint.empty()) why += " (" + hint + ")";
  return why;
}

std::string BulletinClashProblem(std::string_view name) {
  return "cannot create the bulletin " + std::string(name) +
         ": it is an input of the run or the other bulletin, which it would "
         "empty (choose another bulletin name)";
}

std::string BulletinGameNameProblem(std::string_view name) {
  return "cannot create the bulletin " + std::string(name) +
         ": it is named as a game file of this directory, which a later run "
         "would read as a game (choose another bulletin name)";
}

std::string RefusedLinkProblem(FileKind kind, std::string_view name,
                               LinkRefusal why) {
  // The verb follows the kind: a bulletin is made by the run, the other files are there to be
  // opened. The first literal is wrapped in a std::string because two char pointers cannot be
  // added.
  std::string line = std::string("cannot ") +
                     (kind == FileKind::Bulletin ? "create " : "open ") +
                     KindText(kind) + " " + std::string(name);
  if (why == LinkRefusal::OpenDirectory) return line + ": " + UntrustedLinkText;
  return line +
         ": its name leads through a symbolic link of another user, which "
         "korvel does not follow (remove the link, or make it the operator's)";
}

// The type bits form one code, not separate flags, so they are masked out and compared whole: mode
// 0010644 leaves 0010000, a FIFO. Permission bits do not matter. Meant for a mode already known
// not to be regular.
const char* FileTypeText(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR:
      return "a directory";
    case S_IFIFO:
      return "a FIFO";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFSOCK:
      return "a socket";
    case S_IFLNK:
      return "a symbolic link";
  }
  return "not a regular file";
}

std::string NotRegularProblem(FileKind kind, std::string_view name,
                              unsigned mode) {
  return "cannot open " + std::string(KindText(kind)) + " " +
         std::string(name) + ": it is " + FileTypeText(mode) +
         ", not a regular file (name the game's own file)";
}

std::string BulletinLockedProblem(std::string_view name) {
  return "another korvel run is writing " + std::string(name) +
         " (wait for it, or choose another bulletin name)";
}

std::string BulletinSwappedProblem(std::string_view name) {
  return "cannot reopen the bulletin " + std::string(name) +
         ": its name leads to another file than the one this run created, "
         "so nothing more is written to either";
}

std::string FieldPlace(std::string_view file, int32_t line, FieldName field) {
  std::string place(file);
  if (line > 0) place += " line " + IntText(line);
  place += " (";
  place += field.what;
  if (field.index != 0) place += " " + IntText(field.index);
  place += ")";
  return place;
}

// The token goes through Quoted, so a long one cannot flood the line. Control bytes stay as they
// are here, because DiagnosticLine escapes them when it writes.
std::string NotANumberProblem(std::string_view file, int32_t line,
                              FieldName field, std::string_view token) {
  return FieldPlace(file, line, field) + ": " + Quoted(token) +
         " is not a number";
}

// Works out afterwards why the value came to 0, by reading the text again and taking the first
// cause that fits. It is for a value already found to be 0 and does not check that itself.
std::string ZeroPointsPerRankProblem(std::string_view configName, int lines,
                                     std::string_view text) {
  std::string why = FieldPlace(configName, 29, FieldName{"points per rank", 0});
  int32_t value = 0;
  if (lines < 29) {
    why = ShortConfigText(configName, lines);
  } else if (text.empty()) {
    why += " holds no value in its first column, so it reads as 0";
  } else if (!ParseIntegerText(text, &value)) {
    why += ": " + Quoted(text) + " is not a number, so it reads as 0";
  } else if (value != 0) {
    // The number read is not 0 but its 16-bit value is: 65536 is hexadecimal 10000, whose low four
    // digits are 0000.
    why += ": " + Quoted(text) + " keeps only its low 16 bits, 0";
  } else {
    why += " reads as 0";
  }
  return why + ": a rank needs a number of points other than 0";
}

// -32768 divided by -1 is 32768, one more than 32767, the largest signed 16-bit value. The message
// names both files because it takes a value from each to cause this.
std::string RankTooLargeProblem(std::string_view configName, int32_t line,
                                std::string_view points) {
  return FieldPlace("WINNERS.BVX", line, FieldName{"points of a winner", 0}) +
         ": " + Quoted(points) + " points at -1 per rank (" +
         std::string(configName) +
         " line 29) give a rank too large for 16 bits";
}

std::string TurnRangeProblem(std::string_view file, int32_t line,
                             FieldName field, Real days, bool dayAfter) {
  std::string why;
  if (!file.empty()) why = FieldPlace(file, line, field) + ": ";
  if (dayAfter) why += "the day after ";
  return why + DaysText(days) + " days is past the last date a turn can have";
}

// Counts bytes, not characters: 40 are shown whole, 41 are cut. A cut inside a multibyte character
// still prints, as DiagnosticLine writes high bytes as \xNN.
std::string Quoted(std::string_view text) {
  if (text.size() <= 40) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text.substr(0, 40)) + "\"...";
}

std::string PassedOverWarning(std::string_view name, PassedOver why,
                              int error) {
  std::string line = std::string(name) + PassedOverMark;
  // A case that breaks gets the platform's reason added at the end; one that returns is complete
  // without it.
  switch (why) {
    case PassedOver::NotWritable:
      // No error code means no call was refused: the mode bits alone ruled the file out, so there
      // is no reason to add.
      if (error == 0)
        return line + "its mode lets nobody write it, as a game file must be";
      line +=
          "it may not be opened for reading and writing, as a game file must";
      break;
    case PassedOver::NotRegular:
      // Here the code just picks the wording. Adding its text too would say "directory" twice.
      line += error == EISDIR ? "it is a directory, not a regular file"
                              : "it is not a regular file";
      return line;
    case PassedOver::TestFailed:
      line += "testing it failed";
      break;
    case PassedOver::PlantedLink:
      return line +
             "its name leads through a symbolic link of another user, which "
             "korvel does not follow";
    case PassedOver::UntrustedLink:
      return line + UntrustedLinkText;
  }
  if (error != 0) {
    line += ": ";
    line += std::strerror(error);
  }
  return line;
}

// The game number is cut from `gameName`: BVX05.DAT has 9 characters, so 2 are taken from position
// 3, "05". The length test keeps an empty name, as Number has, from wrapping the subtraction and
// from a substr past the end, which throws.
std::string LookAlikeWarning(std::string_view entry, GameNameKind kind,
                             std::string_view gameName) {
  std::string line =
      std::string(entry) + " looks like a game file but is never read: ";
  // The number text stands between "BVX" and ".DAT".
  std::string_view game = gameName.size() > 7
                              ? gameName.substr(3, gameName.size() - 7)
                              : std::string_view();
  switch (kind) {
    case GameNameKind::Case:
      return line + "game " + std::string(game) + " is read from " +
             std::string(gameName) + ", in capitals";
    case GameNameKind::Digits:
      return line + "game " + std::string(game) + " is read from " +
             std::string(gameName);
    case GameNameKind::Number:
      return line + "games 1 to 255 are read, from BVX01.DAT to BVX255.DAT";
    // Not kinds to warn about, so callers leave them out; no reason would follow the colon.
    case GameNameKind::None:
    case GameNameKind::Exact:
      break;
  }
  return line;
}

// The doubled backslash puts the two characters \r into the command for sed to read. A real CR
// there would reach the operator as \x0D.
std::string LfOnlyWarning(std::string_view name) {
  std::string n(name);
  return n +
         ": its lines end in LF alone, and only CR ends a line, so it "
         "reads as one line (convert it: sed -i 's/$/\\r/' " +
         n + ")";
}

std::string ShortGameWarning(std::string_view name, int32_t lines) {
  std::string line(name);
  line += lines > 0 ? " ends after line " + IntText(lines) + ", before"
                    : " ends before";
  return line +
         " its last territory record: the rest reads as 0, and its players "
         "may show as dead";
}

std::string NoGameWarning() {
  return "no game file from BVX01.DAT to BVX255.DAT was read: the bulletins "
         "hold the rankings only";
}
