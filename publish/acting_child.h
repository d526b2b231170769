// publish/acting_child.h: the root parent's hold on the child that acts
// as the user in DIR. The child runs as that user, who may stop or kill
// it: the parent never waits for it past a bound, and says why the job
// ended when the child ended first.
#pragma once

#include <sys/types.h>

#include <string>

#include "publish/child_process.h"

// The acting child's grace. On a signal it gives its korvel 5 s before
// SIGKILL and then removes its files; past the deadline it ends 124 by
// itself after the same 5 s. This covers that, and the job still ends
// within 10 s; a child that takes longer is killed.
constexpr int ActingGraceMs = 7000;

// Watches the forked child `pid` as the job's children are watched, with
// the acting child's grace; ends the job with 70 when it cannot.
void WatchActingChild(pid_t pid, ChildProcess* acting);

// The child ends by itself once the parent lets go of it; one that does
// not end within 5 seconds is killed. Reaped either way.
void LetActingChildGo(ChildProcess& acting);

// The child ended early, or the notes between them did: its status as
// the job's. One that ended with its own line has said why; one killed
// by a signal could not: 70 with a line, unless the job itself was
// signalled, which then ends as on any signal. `dirName` is for messages.
[[noreturn]] void EndAsActingChild(const std::string& dirName,
                                   ChildProcess& acting);

// The deadline passed and the child did not end with it: it is killed,
// the job ends 124, and what it made is removed by name.
[[noreturn]] void ActingChildTimedOut(const std::string& dirName,
                                      ChildProcess& acting);
