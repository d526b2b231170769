// publish/page_proof_test.cc
#include "publish/page_proof.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Feeds the proof literal pairs of handed text and aha output and compares its verdict; aha itself
// is not run. One table serves both whole and split input, with a fresh PageProof each time
// because a proof keeps its state and stays broken once broken. The last test instead drives one
// proof through many rows by turns.
bool Proven(std::string_view handed, std::string_view output) {
  PageProof proof;
  AddHandedText(proof, handed);
  AddAhaOutput(proof, output);
  return PageProven(proof);
}

TEST(PageProof, TheTextWholeInTextAndSpans) {
  struct Case {
    std::string_view handed, output;
    bool proven;
  } cases[] = {
      {"", "", true},
      {"plain <b> & \"text\"\n", "plain &lt;b&gt; &amp; &quot;text&quot;\n",
       true},
      {"\x1b[1;36m  2145\x1b[0m\n",
       "<span class=\"bold cyan \">  2145</span>\n", true},
      {"a\x1b[36mb\x1b[m\x1b[1mc",
       "a<span class=\"cyan \">b</span><span "
       "class=\"bold \">c</span>",
       true},
      {"\x1b[31m\x1b[41mx",
       "<span class=\"red \"><span class=\"bg-red \">x"
       "</span></span>",
       true},
      // Rows lost, as from a non-blocking standard output.
      {"row 1\nrow 2\nrow 3\n", "row 1\nrow 3\n", false},
      {"row 1\nrow 2\n", "row 1\n", false},
      {"row 1\n", "row 1\nrow 2\n", false},
      // aha's own document, as without --no-header.
      {"x", "<html><body><pre>\nx", false},
      {"x", "<span class=\"red \">x", false},
      {"x", "x</span>", false},
      {"y", "<span class=\"red\" onclick=\"x\">y</span>", false},
      {"y", "<span class=\"Red\">y</span>", false},
      {"y", "<span>y</span>", false},
      {"y", "<span class=\"red \"", false},
      {"x", "<script>x</script>", false},
      {"&#39;", "&#39;", false},
      {"&", "&amp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output));
    EXPECT_EQ(c.proven, Proven(c.handed, c.output));
    // In pieces, cut anywhere on either side, the same.
    for (size_t cut = 0; cut <= c.output.size(); ++cut) {
      // All the handed text goes in before any output, since an output byte with no text ahead of
      // it breaks the proof at once. The cuts fall inside tags, entities and ESC sequences too, so
      // the state carried between calls is what is tested.
      for (size_t hcut : {size_t{0}, c.handed.size() / 2, c.handed.size()}) {
        PageProof proof;
        AddHandedText(proof, c.handed.substr(0, hcut));
        AddHandedText(proof, c.handed.substr(hcut));
        AddAhaOutput(proof, c.output.substr(0, cut));
        AddAhaOutput(proof, c.output.substr(cut));
        EXPECT_EQ(c.proven, PageProven(proof)) << "cut at " << cut;
      }
    }
  }
  // The class name holds only allowed letters, so it is the length that fails: the markup passes
  // 200 bytes before its closing bracket comes.
  EXPECT_FALSE(
      Proven("x", "<span class=\"" + std::string(300, 'a') + "\">x</span>"));
}

// The two sides interleave as the pipes let them: only what aha has not
// yet written is held, and a long page goes through in small memory.
TEST(PageProof, StreamsAndHoldsOnlyWhatIsAhead) {
  PageProof proof;
  const std::string row = "\x1b[1;33m 1234 \x1b[0m <name> & co\n";
  const std::string out =
      "<span class=\"bold yellow \"> 1234 </span> &lt;name&gt; &amp; co\n";
  for (int i = 0; i < 100000; ++i) {
    AddHandedText(proof, row);
    AddAhaOutput(proof, out);
    // Matched text is erased only once it passes 65536 bytes and is over half of the string, so
    // the string grows to a little above that and then starts again.
    ASSERT_LT(proof.ahead.size(), 200000u);
  }
  EXPECT_TRUE(PageProven(proof));
  // A row is 19 bytes without its colour codes: 6 for the number with its blanks and 13 for the
  // rest with the line end.
  EXPECT_EQ(100000u * 19, proof.matched);
}

}  // namespace
