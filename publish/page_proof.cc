// publish/page_proof.cc
#include "publish/page_proof.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// No tag or entity of aha's is longer; a longer one is not aha's.
constexpr size_t LongestTag = 200;
constexpr size_t LongestEntity = 8;
// Spans nested deeper than this are taken as not aha's.
constexpr uint32_t DeepestSpans = 200;

// A tag of aha's body: <span class="..."> with lower-case class names, or
// </span>, without the angle brackets.
bool OpensSpan(std::string_view tag) {
  constexpr std::string_view Open = "span class=\"";
  if (tag.size() < Open.size() + 1 || tag.substr(0, Open.size()) != Open ||
      tag.back() != '"')
    return false;
  for (char c : tag.substr(Open.size(), tag.size() - Open.size() - 1))
    if (!((c >= 'a' && c <= 'z') || c == '-' || c == ' ')) return false;
  return true;
}

void Compact(PageProof& proof) {
  if (proof.at > 65536 && proof.at * 2 > proof.ahead.size()) {
    proof.ahead.erase(0, proof.at);
    proof.at = 0;
  }
}

// One byte of aha's text, after its markup is taken off.
void Match(PageProof& proof, char c) {
  if (proof.at >= proof.ahead.size() || proof.ahead[proof.at] != c) {
    proof.broken = true;
    return;
  }
  ++proof.at;
  ++proof.matched;
}

void EndTag(PageProof& proof) {
  const std::string& tag = proof.markup;
  if (tag == "/span" && proof.openSpans > 0)
    --proof.openSpans;
  else if (OpensSpan(tag) && proof.openSpans < DeepestSpans)
    ++proof.openSpans;
  else
    proof.broken = true;
}

void EndEntity(PageProof& proof) {
  const std::string& name = proof.markup;
  char c = name == "amp"    ? '&'
           : name == "lt"   ? '<'
           : name == "gt"   ? '>'
           : name == "quot" ? '"'
                            : '\0';
  if (c == '\0')
    proof.broken = true;
  else
    Match(proof, c);
}

}  // namespace

void AddHandedText(PageProof& proof, std::string_view bytes) {
  for (char c : bytes) {
    if (proof.inSequence) {
      // The filter hands on SGR sequences alone: ESC [ digits and ; m.
      if (c == 'm') proof.inSequence = false;
      continue;
    }
    if (c == '\x1b') {
      proof.inSequence = true;
      continue;
    }
    proof.ahead += c;
  }
  if (proof.ahead.size() - proof.at > PageProofAhead) proof.broken = true;
}

void AddAhaOutput(PageProof& proof, std::string_view bytes) {
  for (char c : bytes) {
    if (proof.broken) return;
    if (proof.inTag || proof.inEntity) {
      bool end = proof.inTag ? c == '>' : c == ';';
      if (!end) {
        proof.markup += c;
        if (proof.markup.size() > (proof.inTag ? LongestTag : LongestEntity))
          proof.broken = true;
        continue;
      }
      if (proof.inTag)
        EndTag(proof);
      else
        EndEntity(proof);
      proof.inTag = proof.inEntity = false;
      continue;
    }
    if (c == '<' || c == '&') {
      proof.inTag = c == '<';
      proof.inEntity = c == '&';
      proof.markup.clear();
      continue;
    }
    Match(proof, c);
  }
  Compact(proof);
}

bool PageProven(const PageProof& proof) {
  return !proof.broken && !proof.inTag && !proof.inEntity &&
         proof.openSpans == 0 && !proof.inSequence &&
         proof.at == proof.ahead.size();
}
