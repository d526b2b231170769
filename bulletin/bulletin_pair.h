// bulletin/bulletin_pair.h: the two bulletins, written in step.
#pragma once

#include <string_view>

#include "run/file_name.h"
#include "run/output_file.h"
#include "run/run_config.h"

// The plain bulletin (CP437 text and box characters) and the ANSI bulletin
// (the same lines with colour codes). Every line ends with CR LF; nothing
// else is added: no byte 26, no byte-order mark, no closing reset.
struct BulletinPair {
  OutputFile plain;
  OutputFile ansi;
  // The game files' names in the current directory, listed by Create for
  // the games phase.
  GameListing games;
};

// Creates both bulletins afresh, plain first, and keeps them open and
// locked for the whole run. A bulletin never destroys an input, and no
// two runs mix their lines; each of these ends the run with 5 before
// either file is emptied:
// - a name that leads through a link that the link rule refuses (another
//   user's, or one in a directory another user may change:
//   run/open_name.h);
// - a name that leads to the configuration file, WINNERS.BVX or an
//   existing game data file, or that is a game data file's name in the
//   current directory, whether or not that file exists;
// - two names of one file;
// - an existing bulletin, regular or FIFO, in a sticky directory that
//   group or others may write, that belongs neither to the effective user
//   nor to the directory's owner (run/open_name.h), with the line of a
//   refused create;
// - a bulletin that another run holds locked.
// Every other failure of the checks or opens leaves both files as they
// were, save that a missing one may now exist, empty. Once both are open,
// and before either is emptied, it lists the current directory into
// `pair.games` (ListGameFiles), for the check against the game files and
// for the games phase.
void Create(BulletinPair& pair, const RunNames& names);

// Writes out both bulletins, plain first, and keeps them open and locked
// for Reopen: the end of the rankings phase.
void WriteOut(BulletinPair& pair);

// Goes on at the end of both bulletins for appending, plain first, once
// both names are seen to lead still to the files that Create made: a name
// that has gone ends the run with 2 (or 3), one that now leads elsewhere
// with 5, and then nothing more is written to either file.
void Reopen(BulletinPair& pair, const RunNames& names);

// Writes out and closes plain, then ansi: the end of the games phase.
void Close(BulletinPair& pair);

// One line in each bulletin: the plain form, then the ANSI form.
void WriteLine(BulletinPair& pair, std::string_view plainText,
               std::string_view ansiText);
void WriteBlank(BulletinPair& pair);

// Adds to the line under construction of one member.
void WritePiece(OutputFile& member, std::string_view text);
// Adds the text, then CR LF.
void EndLine(OutputFile& member, std::string_view text);
