// publish/job_signals.h: the signals as the programs that the job runs
// get them. A leaf: the children's start needs it, and the job's end needs
// the children.
#pragma once

// In a child about to run another program: the signals as a fresh
// process has them.
void ResetSignalsForExec();
