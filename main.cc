// main.cc: hands the command line to the run sequence.
#include "run_sequence.h"

int main(int argc, char** argv) { return RunSequence(argc, argv); }
