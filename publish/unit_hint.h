// publish/unit_hint.h: what a failure to write says of the systemd unit
// the job runs under, whose sandbox may be the cause.
#pragma once

#include <string>

// For a read-only file system while the job runs under systemd
// (INVOCATION_ID is set), the words that follow the cause: the unit's
// ProtectSystem= and the override that lets the unit write `dir`;
// otherwise nothing.
std::string ReadOnlyHint(int error, const std::string& dir);
