// run/file_name.h: how a name given to korvel names a file.
#pragma once

#include <string>

// A file is opened, created or tested by the first 79 characters of its
// name; a name that then ends in a dot has an empty extension and names
// the file without that one final dot ("KORVEL." is the file KORVEL).
std::string FileNameOf(const std::string& name);

// True when `name` names an existing file that may be opened for reading
// and writing. Nothing is created, truncated, read or changed. A
// directory, a read-only file or medium and a file whose mode lets nobody
// write count as absent (root may open such a file for writing).
bool FileExists(const std::string& name);
