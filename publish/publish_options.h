// publish/publish_options.h: korvel-publish's command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the operator asked for. PLAIN, ANSI, PAGE and CONFIG are relative to
// DIR unless they are absolute.
struct PublishOptions {
  bool noWait = false;
  bool strict = false;  // any warning publishes nothing: 65
  bool check = false;   // the whole run, publishing nothing
  int64_t timeoutSeconds = 600;
  uint64_t maxSize = uint64_t{4} << 30;  // korvel reports more as 101
  std::string user;                      // empty: DIR's owner when needed
  std::string page;                      // empty: no page
  std::string dir;
  std::string config;
  std::string plain = "KORVEL";
  std::string ansi = "KORVELG";
};

enum class OptionsAction : uint8_t { Run, Help, Version, Bad };

// Reads argv into *options. Bad gives the reason in *why.
OptionsAction ParsePublishOptions(int argc, char** argv,
                                  PublishOptions* options, std::string* why);

// The one line of usage, without a line end.
extern const char PublishUsage[];

// The usage and what each option does, for --help.
extern const char PublishHelp[];

// Digits only, at least one (20 at most), no overflow past `limit`.
bool ParseCount(std::string_view text, uint64_t limit, uint64_t* value);
