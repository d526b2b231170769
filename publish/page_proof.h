// publish/page_proof.h: the proof that the page holds the whole bulletin:
// what the job hands to aha, without its colour codes, must be aha's
// output without its spans and with its four entities decoded, byte for
// byte. Both sides are taken as they stream; only what one side is ahead
// of the other is held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct PageProof {
  // The text handed to aha, reduced, that aha's output has not matched
  // yet; `at` is where the unmatched part begins.
  std::string ahead;
  size_t at = 0;
  bool inSequence = false;  // within an ESC [ ... m of the handed text
  // aha's side: a tag or an entity begun and not yet ended.
  std::string markup;
  bool inTag = false, inEntity = false;
  uint32_t openSpans = 0;
  bool broken = false;  // a difference, or markup that is not aha's
  uint64_t matched = 0;
};

// The proof holds at most this much of the handed text ahead of aha's
// output; more is taken as a page that does not follow its input.
inline constexpr size_t PageProofAhead = 64u << 20;

// What the job handed to aha, as it goes.
void AddHandedText(PageProof& proof, std::string_view bytes);

// What aha wrote, as it comes.
void AddAhaOutput(PageProof& proof, std::string_view bytes);

// At the end of both: every handed byte matched, no markup left open and
// every span closed.
bool PageProven(const PageProof& proof);
