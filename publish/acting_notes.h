// publish/acting_notes.h: the notes between the acting child and the root
// parent over their socketpair (SOCK_SEQPACKET), one packet each: 'T' a
// temporary file made (the output's number, and its name), 'R' ready
// (with whether korvel warned, and the ANSI bulletin's descriptor when
// the parent makes the page), 'G' go, 'D' done.
#pragma once

#include <cstdint>
#include <string>

#include "publish/job_signals.h"

struct Note {
  char kind = 0;
  char value = 0;
  std::string text;
};

// Sends a note, with the descriptor `fd` when it is not -1. False when it
// did not go whole.
bool SendNote(int sock, char kind, char value, int fd,
              const std::string& text = "");

enum class NoteResult : uint8_t { Got, Ended, TimedOut };

// Waits for a note within `bounds`: Ended at the other side's end,
// TimedOut when the bounds passed; a signal ends the job. A descriptor
// that came with it is put in *fd (-1 when none; closed when fd is null).
NoteResult ReceiveNote(int sock, Note* note, int* fd, const WaitBounds& bounds);
