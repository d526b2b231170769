// publish/job_status_test.cc
#include "publish/job_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Holds the status numbers in the man page and the README to JobStatus::All, in the same order.
// Each document is read whole from the source tree, cut down to the passage that lists the
// statuses, and turned into integers by Numbers. A file that cannot be opened comes back as an
// empty string, so the search for its passage fails the test.
std::string SourceFile(const std::string& name) {
  std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/" + name);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<int> Listed() {
  return std::vector<int>(std::begin(JobStatus::All), std::end(JobStatus::All));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The numbers that stand alone in `text`, in order: "128+n" gives none.
std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  for (size_t at = 0; at < text.size();) {
    if (!IsDigit(text[at])) {
      ++at;
      continue;
    }
    int value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at)
      value = value * 10 + (text[at] - '0');
    // The digits are already consumed here, so "128+n" drops its 128, while "64, 65" gives both
    // numbers.
    if (at == text.size() || text[at] != '+') numbers.push_back(value);
  }
  return numbers;
}

// The man page's EXIT STATUS: 0, korvel's N, the job's statuses in the
// header's order, 128+n.
TEST(JobStatus, ManPageListsEach) {
  std::string page = SourceFile("korvel-publish.1");
  size_t from = page.find(".SH EXIT STATUS\n");
  ASSERT_NE(std::string::npos, from);
  size_t to = page.find("\n.SH ", from + 1);
  // When no section follows, `to` is npos and the length is so large that substr runs to the
  // page's end.
  std::istringstream section(page.substr(from, to - from));
  std::vector<int> tags;
  bool signalTag = false;
  std::string line, previous;
  while (std::getline(section, line)) {
    // Only the line straight after a .TP counts as a tag, so numbers inside the descriptions are
    // not collected.
    if (previous.compare(0, 3, ".TP") == 0) {
      if (line.compare(0, 3, ".B ") == 0) {
        std::vector<int> number = Numbers(line);
        EXPECT_EQ(1u, number.size()) << line;
        tags.insert(tags.end(), number.begin(), number.end());
      }
      if (line == ".RI 128+ n") signalTag = true;
    }
    previous = line;
  }
  std::vector<int> expected = {0};
  for (int status : Listed()) expected.push_back(status);
  EXPECT_EQ(expected, tags);
  EXPECT_TRUE(signalTag);
}

// The README's sentence of statuses names the same numbers in order.
TEST(JobStatus, ReadmeListsEach) {
  std::string readme = SourceFile("README.md");
  size_t from = readme.find("The statuses are korvel's own, ");
  ASSERT_NE(std::string::npos, from);
  size_t to = readme.find("128+n a signal.", from);
  ASSERT_NE(std::string::npos, to);
  EXPECT_EQ(Listed(), Numbers(readme.substr(from, to - from)));
}

TEST(JobStatus, SignalStatus) {
  // SIGTERM is 15, and 128 + 15 is 143.
  EXPECT_EQ(143, SignalStatus(15));
  EXPECT_EQ(192, SignalStatus(64));
}

}  // namespace
