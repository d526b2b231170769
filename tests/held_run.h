// tests/held_run.h: a run of korvel stopped inside its rankings phase,
// right after it has created and locked both bulletins and before it
// writes a byte to them, however fast the run is. The run is traced with
// ptrace and stopped at the return of its second flock(2); every other
// stop signal it gets is passed on to it.
//
//   pid_t child = fork();
//   if (child == 0) { TraceMe(); execv(...); _exit(121); }
//   ASSERT_TRUE(HoldAtSecondLock(child));
//   ...the run is stopped: look at its bulletins, start a second run...
//   ReleaseHeld(child);  // goes on untraced, as any run
#pragma once

#include <sys/types.h>

namespace korvel_test {

// In the child, before its exec: lets the parent trace it.
void TraceMe();

// In the parent: follows the traced child from its exec to the return of
// its second flock, where it stays stopped. False when it ended or could
// not be traced on the way.
bool HoldAtSecondLock(pid_t pid);

// The same, to the return of the first openat(2) of `name` (the name as
// the run passes it).
bool HoldAtOpenOf(pid_t pid, const char* name);

// Lets the held child go on untraced; a signal sent to it meanwhile is
// delivered as it goes on.
void ReleaseHeld(pid_t pid);

// True when a child can be traced here: not under qemu-user, whose
// ptrace fails with ENOSYS. Asked once, of a child of its own.
bool RunsCanBeHeld();

// True when this program runs under qemu-user (an ARM build's suite on
// another machine): ptrace fails with ENOSYS there, and nowhere else.
bool UnderQemuUser();

}  // namespace korvel_test
