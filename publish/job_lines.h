// publish/job_lines.h: the one place that writes a line of the job's on
// standard error, with its severity: the job's own messages and the lines
// of korvel's and aha's that it passes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class Severity : uint8_t {
  Warning,  // the run goes on, or published
  Failure,  // a line of a run that ends without publishing
};

// True when standard error is the journal's stream: JOURNAL_STREAM holds
// "DEV:INO" (st_dev as one decimal number) of the descriptor 2 that
// fstat(2) describes. Read once, at the first line.
bool StandardErrorIsJournal();

// Writes `text` and an LF at once on standard error; in the journal it
// starts with the severity's syslog priority ("<4>" or "<3>").
void WriteJobLine(Severity severity, std::string_view text);

// `text` with each byte below 32 or from 127 up (tab too, unless
// `keepTab`) written as \xNN, as korvel writes names.
std::string EscapedLine(std::string_view text, bool keepTab);

// "korvel-publish: " + text, escaped, as a line of `severity`.
void JobLine(Severity severity, std::string_view text);
