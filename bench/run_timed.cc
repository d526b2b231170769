// bench/run_timed.cc: runs one command in a directory and prints its wall
// time in nanoseconds and its peak resident memory in KiB, on one line.
// The clock starts before the fork and stops after the wait, so the
// figures hold no shell start-up; built statically, this program's own
// few pages stay below any child's peak.
//
//   run_timed DIR LOG COMMAND [ARG...]
//
// The command's standard output and error go to LOG. Exit status 0 when
// the command exited with 0; otherwise 1, with a message.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: run_timed DIR LOG COMMAND [ARG...]\n");
    return 1;
  }
  int log = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (log < 0 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "run_timed: %s\n", std::strerror(errno));
    return 1;
  }
  timespec start, stop;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "run_timed: fork: %s\n", std::strerror(errno));
    return 1;
  }
  if (child == 0) {
    dup2(log, 1);
    dup2(log, 2);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  clock_gettime(CLOCK_MONOTONIC, &stop);
  long long ns = (stop.tv_sec - start.tv_sec) * 1000000000LL +
                 (stop.tv_nsec - start.tv_nsec);
  std::printf("%lld %ld\n", ns, usage.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(
        stderr, "run_timed: %s ended with status %d\n", argv[3],
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 1;
  }
  return 0;
}
