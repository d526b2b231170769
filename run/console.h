// run/console.h: the console channel, standard output.
#pragma once

#include <string>
#include <string_view>

// Writes the text and a line feed at once, so console lines and the
// failure message keep their order also through a pipe. A console write
// cannot fail: errors are ignored.
void ConsoleLine(std::string_view text);

// Writes bytes as they are, ignoring errors; used by the failure path.
void ConsoleWrite(std::string_view bytes);

// Writes all of `bytes` to `fd`, again after EINTR. False when an error
// (errno set) or a write of nothing (errno 0) ended it: the console and
// the operator's channel go on without it, a file's writer fails. The one
// write loop of both programs.
bool WriteAllTo(int fd, std::string_view bytes);

// Writes "korvel: " + text + LF to standard error, the operator's channel
// beside the console: bytes below 32, byte 127 and bytes above 127 are
// written as \xNN, so a name or an input text shows what it holds. Errors
// are ignored. The fuzz build writes it only when KORVEL_FUZZ_TRACE is set.
void DiagnosticLine(std::string_view text);

// The same line with another program's name in front ("korvel-publish"),
// for the programs that share korvel's channel and its escaping.
void DiagnosticLineOf(std::string_view program, std::string_view text);

// A program started with standard input, output or error closed would hand
// those numbers to the first files it opens, and console text would land
// in a bulletin: they are held by /dev/null instead. Called first thing.
void HoldStandardDescriptors();

// After this, ConsoleLine writes nothing.
void CloseConsole();

#ifdef KORVEL_FUZZING
// The fuzz harness opens the console again for its next input, since a
// failed run closes it.
void ReopenConsole();
#endif
