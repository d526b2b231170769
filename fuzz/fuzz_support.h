// fuzz/fuzz_support.h: what the fuzz targets share.
//
// Every target is a libFuzzer entry point over the product code built with
// KORVEL_FUZZING, where FailRun throws RunFailure instead of ending the
// process. A target aborts (and so reports the input) when an invariant of
// the run does not hold.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// With KORVEL_FUZZ_TRACE set, the targets tell on stderr how each input
// ended, to see what a seed reaches.
inline bool Tracing() {
  static const bool tracing = std::getenv("KORVEL_FUZZ_TRACE") != nullptr;
  return tracing;
}

// Reports a broken invariant with the input that broke it.
inline void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "korvel fuzz: invariant broken: %s\n", what);
  std::abort();
}

// The number of open descriptors of this process. Each input must leave
// it as it found it: a failed run closes its files through their owners.
inline int OpenDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  Require(dir != nullptr, "/proc/self/fd readable");
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// Checks on leaving a scope that the descriptors are as they were.
struct DescriptorCheck {
  int before = OpenDescriptorCount();
  ~DescriptorCheck() {
    Require(OpenDescriptorCount() == before, "no descriptor left open");
  }
};

// Removes every entry of the current directory (files, and directories
// made to stand where a file is expected).
inline void EmptyCurrentDir() {
  DIR* dir = opendir(".");
  Require(dir != nullptr, "work directory readable");
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (unlink(name) != 0) rmdir(name);
  }
  closedir(dir);
}

namespace fuzz_support_detail {
inline std::string& WorkDir() {
  static std::string dir;
  return dir;
}
inline void RemoveWorkDir() {
  if (WorkDir().empty() || chdir(WorkDir().c_str()) != 0) return;
  EmptyCurrentDir();
  if (chdir("/") == 0) rmdir(WorkDir().c_str());
}
}  // namespace fuzz_support_detail

// The targets that write files leave the directory they were started in,
// so the paths on their command line (corpus directories, inputs,
// -artifact_prefix=, -exact_artifact_path=, -dict=) are made absolute
// first; libFuzzer reads its arguments after the initialisation.
inline void MakePathsAbsolute(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  char cwd[4096];
  Require(getcwd(cwd, sizeof cwd) != nullptr, "current directory known");
  const char* const pathFlags[] = {
      "-artifact_prefix=", "-exact_artifact_path=", "-dict="};
  for (int i = 0; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    size_t valueAt = std::string::npos;
    if (i > 0 && !arg.empty() && arg[0] != '-') valueAt = 0;
    for (const char* flag : pathFlags)
      if (arg.rfind(flag, 0) == 0) valueAt = std::strlen(flag);
    if (valueAt != std::string::npos && valueAt < arg.size() &&
        arg[valueAt] != '/')
      arg.insert(valueAt, std::string(cwd) + "/");
    args.push_back(arg);
  }
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  *argv = pointers.data();
}

// Makes a fresh directory under $TMPDIR (else /tmp) the current directory
// for the whole process; it is removed again at exit.
inline void EnterWorkDir(const char* tag) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
                        "/korvel-" + tag + "-XXXXXX";
  Require(mkdtemp(pattern.data()) != nullptr, "work directory made");
  Require(chdir(pattern.c_str()) == 0, "work directory entered");
  fuzz_support_detail::WorkDir() = pattern;
  std::atexit(fuzz_support_detail::RemoveWorkDir);
}

// Sends standard output, the console, to /dev/null: the run writes its
// progress lines and failure messages there for every input.
inline void SilenceStdout() {
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Require(null >= 0, "/dev/null opened");
  Require(dup2(null, STDOUT_FILENO) == STDOUT_FILENO, "stdout silenced");
  close(null);
}

inline void WriteBytes(const std::string& name, std::string_view bytes) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Require(fd >= 0, "input file created");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    Require(n > 0, "input file written");
    done += static_cast<size_t>(n);
  }
  Require(close(fd) == 0, "input file closed");
}

// The file's bytes; `exists` tells whether it could be read at all.
inline std::string ReadBytes(const std::string& name, bool* exists = nullptr) {
  std::string bytes;
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (exists != nullptr) *exists = fd >= 0;
  if (fd < 0) return bytes;
  char chunk[65536];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0)
    bytes.append(chunk, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

// What a finished bulletin looks like whatever the input: lines ended by
// CR LF (no text holds a CR), no byte 26, and the same number of lines in
// both bulletins. Gives the number of lines.
inline size_t CheckFinishedBulletins(const std::string& plain,
                                     const std::string& ansi) {
  size_t lines = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] != '\r') continue;
    Require(i + 1 < plain.size() && plain[i + 1] == '\n',
            "plain bulletin: every CR is followed by LF");
    ++lines;
  }
  size_t ansiLines = 0;
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] != '\r') continue;
    Require(i + 1 < ansi.size() && ansi[i + 1] == '\n',
            "ANSI bulletin: every CR is followed by LF");
    ++ansiLines;
  }
  Require(lines == ansiLines, "both bulletins have the same number of lines");
  auto endsInCrLf = [](const std::string& s) {
    return s.empty() ||
           (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0);
  };
  Require(endsInCrLf(plain), "plain bulletin ends in CR LF");
  Require(endsInCrLf(ansi), "ANSI bulletin ends in CR LF");
  Require(plain.find('\x1a') == std::string::npos, "no byte 26 in plain");
  Require(ansi.find('\x1a') == std::string::npos, "no byte 26 in ANSI");
  return lines;
}
