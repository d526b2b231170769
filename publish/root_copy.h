// publish/root_copy.h: the root parent's copy of a file that korvel wrote
// as the acting user, who may still hold it open and write it: the copy
// is root's own and is never handed on.
#pragma once

#include <cstdint>
#include <string>

// Copies all of `from` (read from its start) into the empty file `to`,
// looking at the signals and the deadline for each piece. Ends the job
// with 74 when a copy fails or the file grows past `maxSize` bytes;
// `name`, the published name as the job's lines name it, is for
// messages.
void CopyForRoot(int from, int to, uint64_t maxSize, const std::string& name);
