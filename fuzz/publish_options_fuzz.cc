// fuzz/publish_options_fuzz.cc: korvel-publish's command line
// (ParsePublishOptions) against a model of its usage.
//
// Input: the words after the program's name, each ended by a byte 0 (a
// last word needs none). The model reads the usage line as a grammar, word
// by word: options first, each at most once in effect (the last one
// counts), "--" or the first word that is not an option (one that does
// not begin with "-", or "-" alone) ending them; -h and -V answer at once;
// a value is the next word or follows "=" in the same word; then DIR,
// CONFIG and up to two names, none empty. The action, every field and the
// reason of a refusal (for an empty name, that there is one) must be the
// model's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "publish/publish_options.h"

namespace {

// A number of digits alone, leading zeros free, from 1 to `most` (given in
// digits): compared as text, so the model shares no arithmetic with the
// parser.
bool CountFromOne(std::string_view text, std::string_view most) {
  if (text.empty() || text.find_first_not_of("0123456789") != text.npos)
    return false;
  const size_t first = text.find_first_not_of('0');
  if (first == text.npos) return false;  // 0
  text.remove_prefix(first);
  return text.size() < most.size() ||
         (text.size() == most.size() && text <= most);
}

struct Model {
  OptionsAction action = OptionsAction::Run;
  PublishOptions options;
  std::string why;  // empty: any reason, so long as there is one
};

// What the usage makes of `words`.
Model ReadUsage(const std::vector<std::string>& words) {
  Model m;
  PublishOptions& o = m.options;
  auto refuse = [&m](std::string why) {
    m.action = OptionsAction::Bad;
    m.why = std::move(why);
    return m;
  };
  struct Valued {
    std::string_view name;
    std::string_view refusal;
  };
  const Valued valued[] = {
      {"--timeout", "--timeout needs a number of seconds from 1 to 86400"},
      {"--max-size", "--max-size needs a number of bytes above 0"},
      {"--user", "--user needs a user name or number"},
      {"--html", "--html needs the name of the page"},
  };
  size_t w = 0;
  for (; w < words.size(); ++w) {
    const std::string& word = words[w];
    if (word == "--") {
      ++w;
      break;
    }
    if (word.size() < 2 || word[0] != '-') break;
    if (word == "-h" || word == "--help") {
      m.action = OptionsAction::Help;
      return m;
    }
    if (word == "-V" || word == "--version") {
      m.action = OptionsAction::Version;
      return m;
    }
    if (word == "--no-wait" || word == "--strict" || word == "--check") {
      (word == "--no-wait"  ? o.noWait
       : word == "--strict" ? o.strict
                            : o.check) = true;
      continue;
    }
    const Valued* option = nullptr;
    std::string value;
    bool given = false;
    for (const Valued& v : valued) {
      if (word == v.name) {
        option = &v;
        given = w + 1 < words.size();
        if (given) value = words[++w];
      } else if (word.rfind(std::string(v.name) + "=", 0) == 0) {
        option = &v;
        given = true;
        value = word.substr(v.name.size() + 1);
      }
    }
    if (option == nullptr) return refuse("unknown option " + word);
    bool good = given;
    if (option->name == "--timeout") {
      good = good && CountFromOne(value, "86400");
      if (good) o.timeoutSeconds = std::stoll(value);
    } else if (option->name == "--max-size") {
      good = good && CountFromOne(value, "9223372036854775807");
      if (good) o.maxSize = std::stoull(value);
    } else {
      good = good && !value.empty();
      if (good) (option->name == "--user" ? o.user : o.page) = value;
    }
    if (!good) return refuse(std::string(option->refusal));
  }
  const size_t names = words.size() - w;
  if (names < 2) return refuse("DIR and CONFIG are needed");
  if (names > 4) return refuse("too many arguments");
  std::string* fields[] = {&o.dir, &o.config, &o.plain, &o.ansi};
  for (size_t i = 0; i < names; ++i) {
    // The words of this refusal name the argument as the operator set it
    // (a variable of a service's set file, say): the parser's to choose.
    if (words[w + i].empty()) return refuse("");
    *fields[i] = words[w + i];
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at < input.size();) {
    size_t end = input.find('\0', at);
    if (end == input.npos) end = input.size();
    words.emplace_back(input.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> line = {"korvel-publish"};
  line.insert(line.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : line) argv.push_back(word.data());
  argv.push_back(nullptr);

  PublishOptions got;
  std::string why;
  const OptionsAction action = ParsePublishOptions(
      static_cast<int>(line.size()), argv.data(), &got, &why);
  const Model want = ReadUsage(words);
  Require(action == want.action, "the action is the usage's");
  if (action == OptionsAction::Bad) {
    Require(want.why.empty() ? !why.empty() : why == want.why,
            "the reason is the usage's");
    return 0;
  }
  if (action != OptionsAction::Run) return 0;
  const PublishOptions& o = want.options;
  Require(
      got.noWait == o.noWait && got.strict == o.strict && got.check == o.check,
      "the flags");
  Require(got.timeoutSeconds == o.timeoutSeconds, "--timeout");
  Require(got.maxSize == o.maxSize, "--max-size");
  Require(got.user == o.user && got.page == o.page, "--user and --html");
  Require(got.dir == o.dir && got.config == o.config && got.plain == o.plain &&
              got.ansi == o.ansi,
          "the names");
  return 0;
}
