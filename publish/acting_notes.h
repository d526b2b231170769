// publish/acting_notes.h: the notes between the acting child and the root
// parent over their socketpair (SOCK_SEQPACKET), one packet each: 'T' a
// temporary file made (the output's number, and its name), 'R' ready
// (with whether korvel warned, and the ANSI bulletin's descriptor when
// the parent makes the page), 'G' go, 'D' done.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "publish/job_signals.h"
#include "publish/published_names.h"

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

// The acting child's side.

// 'T': the temporary file `name` made for the output at `index`.
bool ReportTempName(int sock, char index, const std::string& name);

// 'R': this side's files are ready; with the new ANSI bulletin's
// descriptor `ansiFd` when the parent makes the page (else -1).
bool SendReady(int sock, bool warned, int ansiFd);

// Waits for 'G' from the parent, a signal ending the job; false when the
// parent ended first (it said why).
bool WaitForGo(int sock);

// 'D': this side's renames are done; then waits for the parent to end,
// which lets go of the lock that the parent may hold.
void SendDoneAndWait(int sock);

// The root parent's side.

struct Ready {
  NoteResult result = NoteResult::Ended;  // Got: the child is ready
  bool warned = false;                    // korvel warned
  int ansiFd = -1;  // the new ANSI bulletin, when the child handed it on
  // The temporary names the child reported, recorded for removal.
  std::vector<std::pair<int, std::string>> reported;
};

// Takes the child's 'T' notes up to its 'R', until the deadline and
// `graceMs` after it: each reported name that is a temporary name of one
// of the child's outputs is recorded for removal by name (unlinkat never
// follows a link) should the child not finish. TimedOut past that, Ended
// when the child ended or sent anything else.
Ready WaitForReady(int sock, const Outputs& outputs, int graceMs);

// 'G': the child may put its files in place.
bool SendGo(int sock);

// Waits up to 10 seconds for the child's 'D'.
bool WaitForDone(int sock);

// The child finished: the names it reported are in place.
void KeepReportedNames(const Ready& ready);
