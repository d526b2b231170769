// publish/published_names.h: the names the job publishes, where each
// leads and who makes its file, and the checks that keep them apart from
// the run's inputs and from one another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "publish/temp_files.h"
#include "run/open_name.h"

// Who makes a published file and puts it in place.
enum class Side : uint8_t {
  Acting,  // root acting for itself, or the child acting as the user
  Root,    // the root parent beside that child, in a directory of its own
};

// A published file.
struct Output {
  std::string name;              // as the operator gave it
  std::string shown;             // as the job's lines name it (NameInLines)
  int dir = -1;                  // the directory that holds it, O_PATH
  std::string last;              // its name there
  bool othersMayChange = false;  // a directory on its way is not root's own
  Side side = Side::Acting;
  bool unnamed = false;  // temp has no name (O_TMPFILE)
  TempFile temp;         // what korvel or aha wrote
  TempFile copy;  // the root parent's copy of what korvel wrote as the user
};

// The published files in publishing order: the plain bulletin, the ANSI
// one and, with --html, the page. The notes between the two sides name an
// output by its place here.
using Outputs = std::vector<Output>;
constexpr size_t PlainAt = 0;
constexpr size_t AnsiAt = 1;
constexpr size_t PageAt = 2;

// The page, or null without --html.
Output* PageOf(Outputs& outputs);
const Output* PageOf(const Outputs& outputs);

// How the job's lines name the published file `name`: behind DIR
// (`dirName`), as "DIR: NAME", when it is relative to DIR, so that an
// operator with several game sets can tell which one; else as it is.
std::string NameInLines(const std::string& dirName, const std::string& name);

// Ends the job with 77 for a name the link rule refused.
[[noreturn]] void RefusedLink(const std::string& name, LinkRefusal why);

// Opens the directory of each name (`page` may be empty) below `dir`,
// DIR (`dirName`), the name taken as korvel takes it (without its final
// dot). Ends the job with 77 for a refused link, 64 for a directory, 73
// for a directory that cannot be opened.
Outputs ResolvePublishedNames(int dir, const std::string& dirName,
                              const std::string& plain, const std::string& ansi,
                              const std::string& page);

// No published name may be an input of the run (`config`, WINNERS.BVX,
// a game file, behind the links that the rule follows), a game file's
// name in DIR in any case, WINNERS.BVX in any case or the lock, or the
// same file as another published name: the job ends with 64.
void CheckPublishedNames(int dir, const std::string& config,
                         const Outputs& outputs);

// The first output whose directory another user may change; null when
// none.
const Output* FirstOpenOutput(const Outputs& outputs);

// With a child acting in DIR: root makes the outputs in directories of its
// own.
void GiveSides(Outputs& outputs);

// The outputs that the side makes, in publishing order.
std::vector<Output*> OutputsOf(Outputs& outputs, Side side);

// The published names that are there now, ", " between them.
std::string ExistingNames(const Outputs& outputs);

// The directory that a published name's temporary file goes to, for
// messages: the name's own (below DIR when the name is relative to it),
// else DIR (`dirName`).
std::string DirectoryText(const std::string& dirName, const Output& out);
