// publish/publish_options.cc
#include "publish/publish_options.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "run/number_text.h"

// Turns the command line into a PublishOptions. ParsePublishOptions reads options up to the first
// operand, then takes two to four operands by position, and TakeValue handles both spellings of an
// option with a value. Each Bad result comes with a message in *why, and the options read before
// it are already stored, so the caller should use them only after Run.
const char PublishUsage[] =
    "usage: korvel-publish [--no-wait] [--strict] [--check] [--timeout S] "
    "[--max-size B] [--user USER] [--html PAGE] DIR CONFIG [PLAIN [ANSI]]";

const char PublishHelp[] =
    "Runs korvel CONFIG in the game directory DIR and publishes its bulletins\n"
    "(PLAIN and ANSI, default KORVEL and KORVELG) only when the run succeeds.\n"
    "\n"
    "  --no-wait       give up with 75 when another run holds DIR's lock\n"
    "  --strict        publish nothing when korvel warns (65)\n"
    "  --check         make everything, publish nothing (0 clean, 65 warned)\n"
    "  --timeout S     one deadline in seconds for the lock, korvel and aha"
    " (600)\n"
    "  --max-size B    largest file korvel or the page may write, in bytes"
    " (4 GiB)\n"
    "  --user USER     the user that works in DIR when root may not\n"
    "  --html PAGE     also publish a web page of the ANSI bulletin (aha)\n"
    "  -h, --help      this text\n"
    "  -V, --version   the version\n";

namespace {

// An option that takes a value: "--name VALUE" or "--name=VALUE".
bool TakeValue(std::string_view arg, std::string_view name, int argc,
               char** argv, int* i, std::string* value, bool* missing) {
  // Returns whether arg is this option at all, not whether its value is good. With the value
  // absent it still returns true and sets missing, so that the caller reports the option by name
  // and not as unknown. The next argument is taken whatever it looks like: in "--user --strict"
  // the user is "--strict". Taking it moves *i on, and the caller's loop then steps past it.
  if (arg == name) {
    if (*i + 1 >= argc) {
      *missing = true;
      return true;
    }
    *value = argv[++*i];
    return true;
  }
  // The '=' must follow the name directly, so "--username=x" is not taken for --user.
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
      arg[name.size()] == '=') {
    *value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  return false;
}

}  // namespace

OptionsAction ParsePublishOptions(int argc, char** argv,
                                  PublishOptions* options, std::string* why) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    // A lone "-" counts as an operand. The first operand ends the options, so one written after
    // DIR is counted as an operand too.
    if (arg.size() < 2 || arg[0] != '-') break;
    // Help and version return at once: nothing after them is checked, but a bad option before them
    // is reported first.
    if (arg == "-h" || arg == "--help") return OptionsAction::Help;
    if (arg == "-V" || arg == "--version") return OptionsAction::Version;
    if (arg == "--no-wait") {
      options->noWait = true;
      continue;
    }
    if (arg == "--strict") {
      options->strict = true;
      continue;
    }
    if (arg == "--check") {
      options->check = true;
      continue;
    }
    std::string value;
    bool missing = false;
    if (TakeValue(arg, "--timeout", argc, argv, &i, &value, &missing)) {
      uint64_t seconds = 0;
      // A day at most: a longer night job is a mistake in the crontab.
      if (missing || !ParseDigits(value, 86400, &seconds) || seconds == 0) {
        *why = "--timeout needs a number of seconds from 1 to 86400";
        return OptionsAction::Bad;
      }
      options->timeoutSeconds = static_cast<int64_t>(seconds);
      continue;
    }
    if (TakeValue(arg, "--max-size", argc, argv, &i, &value, &missing)) {
      uint64_t bytes = 0;
      // The limit is the largest value a signed 64-bit number holds, 2^63 - 1.
      if (missing || !ParseDigits(value, UINT64_MAX >> 1, &bytes) ||
          bytes == 0) {
        *why = "--max-size needs a number of bytes above 0";
        return OptionsAction::Bad;
      }
      options->maxSize = bytes;
      continue;
    }
    if (TakeValue(arg, "--user", argc, argv, &i, &value, &missing)) {
      // "--user=" is not missing a value but gives an empty one, so both are tested.
      if (missing || value.empty()) {
        *why = "--user needs a user name or number";
        return OptionsAction::Bad;
      }
      options->user = value;
      continue;
    }
    if (TakeValue(arg, "--html", argc, argv, &i, &value, &missing)) {
      if (missing || value.empty()) {
        *why = "--html needs the name of the page";
        return OptionsAction::Bad;
      }
      options->page = value;
      continue;
    }
    *why = "unknown option " + std::string(arg);
    return OptionsAction::Bad;
  }
  // i stands at the first operand, past a "--" if there was one. With argc 6 and i 3, three are
  // left: DIR, CONFIG and PLAIN.
  int left = argc - i;
  if (left < 2 || left > 4) {
    *why = left < 2 ? "DIR and CONFIG are needed" : "too many arguments";
    return OptionsAction::Bad;
  }
  options->dir = argv[i];
  options->config = argv[i + 1];
  // An operand not given leaves the field as the caller passed it in, so the default names
  // survive.
  if (left >= 3) options->plain = argv[i + 2];
  if (left == 4) options->ansi = argv[i + 3];
  // An empty argument is most often a variable of the set file left
  // empty.
  if (options->dir.empty()) {
    *why = "the game directory is empty: under systemd, the set file's DIR=";
    return OptionsAction::Bad;
  }
  if (options->config.empty()) {
    *why =
        "the configuration file's name is empty: under systemd, the set "
        "file's CONFIG=";
    return OptionsAction::Bad;
  }
  // This also covers a name passed as an empty argument, which counts as given and replaces the
  // default.
  if (options->plain.empty() || options->ansi.empty()) {
    *why = "a bulletin's name is empty";
    return OptionsAction::Bad;
  }
  return OptionsAction::Run;
}
