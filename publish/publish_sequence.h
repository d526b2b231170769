// publish/publish_sequence.h: korvel-publish's driver, the job step by
// step.
#pragma once

// Runs the job for the command line; gives the exit status (most ways out
// exit at once).
int RunPublish(int argc, char** argv);
