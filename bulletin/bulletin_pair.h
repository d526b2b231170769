// bulletin/bulletin_pair.h: the two bulletins, written in step.
#pragma once

#include <string_view>

#include "run/output_file.h"
#include "run/run_config.h"

// The plain bulletin (CP437 text and box characters) and the ANSI bulletin
// (the same lines with colour codes). Every line ends with CR LF; nothing
// else is added: no byte 26, no byte-order mark, no closing reset.
struct BulletinPair {
  OutputFile plain;
  OutputFile ansi;
};

// Creates both bulletins afresh, plain first. A bulletin never destroys an
// input: one that names the configuration file, WINNERS.BVX, a game data
// file or (the ANSI one) the plain bulletin ends the run with 5 before it
// is touched.
void Create(BulletinPair& pair, const RunNames& names);

// Reopens both bulletins for appending at their end, plain first.
void Reopen(BulletinPair& pair, const RunNames& names);

// Writes out and closes plain, then ansi.
void Close(BulletinPair& pair);

// One line in each bulletin: the plain form, then the ANSI form.
void WriteLine(BulletinPair& pair, std::string_view plainText,
               std::string_view ansiText);
void WriteBlank(BulletinPair& pair);

// Adds to the line under construction of one member.
void WritePiece(OutputFile& member, std::string_view text);
// Adds the text, then CR LF.
void EndLine(OutputFile& member, std::string_view text);
