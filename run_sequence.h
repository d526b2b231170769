// run_sequence.h: the frame of every run.
#pragma once

// Counts the arguments: with none, writes the usage text; otherwise
// resolves the run's names and runs the rankings phase, then the games
// phase. Gives the exit status; a failure ends the process on its own.
int RunSequence(int argc, const char* const* argv);
