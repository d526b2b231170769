// bench/micro_bench.cc: microbenchmarks of the inner loops, so that a slow
// change shows up: the line reader, TextToInt, the real-text reading and
// RealText.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/line_input.h"
#include "run/number_text.h"
#include "run/real.h"
#include "run/real_text.h"
#include "run/short_text.h"

namespace {

// A winners file of `records` records in a temporary file.
std::string WinnersFile(int records) {
  char name[] = "/tmp/korvel-bench-XXXXXX";
  int fd = mkstemp(name);
  std::string text;
  for (int i = 0; i < records; ++i)
    text += std::to_string(i % 3000) + "\r\nWinner number " +
            std::to_string(i) + "\r\n";
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    std::abort();
  close(fd);
  return name;
}

// The reader of the winners loop, which fills one ShortText per line.
void BM_ReadWholeLineInto(benchmark::State& state) {
  std::string file = WinnersFile(10000);
  int64_t lines = 0;
  ShortText line;
  for (auto _ : state) {
    TextInput in = OpenTextInput(file, FileKind::Winners, AtWinnersOpen);
    while (!AtFileEnd(in)) {
      benchmark::DoNotOptimize(ReadWholeLineInto(in, 255, &line));
      ++lines;
    }
    CloseTextInput(in, AtWinnersClose);
  }
  state.SetItemsProcessed(lines);
  unlink(file.c_str());
}
BENCHMARK(BM_ReadWholeLineInto);

void BM_TextToInt(benchmark::State& state) {
  const std::string texts[] = {"2500", "  -12", "$ff", "abc", "70000"};
  int64_t n = 0;
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(TextToInt(t));
    n += 5;
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_TextToInt);

void BM_ParseRealText(benchmark::State& state) {
  const std::string texts[] = {"3.0205833333E+03", "15327.75", ".5",
                               "14600.4166666667", "1234567890123456789012"};
  int64_t n = 0;
  for (auto _ : state) {
    for (const std::string& t : texts) {
      Real v;
      benchmark::DoNotOptimize(ParseRealText(t, &v));
    }
    n += 5;
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_ParseRealText);

void BM_RealText(benchmark::State& state) {
  const Real values[] = {52.5, 0.0625, 100.0, 7.142857142857, 64.5};
  int64_t n = 0;
  for (auto _ : state) {
    for (Real v : values) benchmark::DoNotOptimize(RealText(v, 0));
    n += 5;
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_RealText);

}  // namespace

BENCHMARK_MAIN();
