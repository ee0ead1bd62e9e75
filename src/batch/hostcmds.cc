// The host commands' options and their runs: the words after --next or --check, the time limit
// of a monitoring check, and what a bad command line gives (an UNKNOWN for --check, an error
// for --next, as JSON when --json was asked for).
#include "batch/hostcmds.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "engine/preview.h"
#include "support/text.h"

namespace cronella {

namespace {

constexpr int kCheckHours = 24;

// ---------------------------------------------------------------------------------------------
// Options

// A whole number within [lo, hi], or nullopt.
std::optional<int> Number(const std::string& text, int lo, int hi) {
  // Six digits at most keep atoi well inside int. The limit counts leading zeros too, so "0000012"
  // is refused although its value is small. Signs and blanks fail the digit test below.
  if (text.empty() || text.size() > 6) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const int n = std::atoi(text.c_str());
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

// "HH:MM" as a minute of the day, or "none" as -1.
std::optional<int> ClockOrNone(const std::string& text) {
  if (text == "none") return -1;
  return ClockMinute(text);
}

struct OptionSpec {
  const char* name;
  const char* short_name;  // nullptr: none
  bool next_only;
  int lo, hi;              // lo > hi: the value is a time of day or "none"
  int HostCommandOptions::*field;
  const char* range;       // named in the error text
};

const OptionSpec kOptionSpecs[] = {
    {"--node", nullptr, false, 1, 32767, &HostCommandOptions::node, "a node number"},
    {"--hours", nullptr, true, 1, 168, &HostCommandOptions::hours, "1-168"},
    {"--event-minutes", nullptr, false, 0, 1440, &HostCommandOptions::event_minutes, "0-1440"},
    {"--timeout", "-t", false, 1, 3600, &HostCommandOptions::timeout, "1-3600 seconds"},
    {"--rearm-minutes", nullptr, false, 0, 1440, &HostCommandOptions::rearm_minutes,
     "0-1440 (0: no re-arming run)"},
    {"--nightly", nullptr, false, 1, 0, &HostCommandOptions::nightly, "HH:MM or none"},
};

constexpr char kJson[] = "--json";

bool AsksForJson(const std::vector<std::string>& words) {
  for (const std::string& w : words)
    if (w == kJson) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// The time limit: a drive that does not answer (a hung network mount) must not hold the
// monitor's check until the monitor kills it without a word. The text is made beforehand, as
// the signal handler may only write it out.

char g_timeout_text[512];
size_t g_timeout_length = 0;
int g_timeout_fd = 1;
int g_timeout_code = 3;

extern "C" void OnTimeout(int) {
  ssize_t ignored = write(g_timeout_fd, g_timeout_text, g_timeout_length);
  (void)ignored;
  _exit(g_timeout_code);
}

void ArmTimeout(int seconds, const std::string& text, int fd, int code) {
  g_timeout_length = std::min(text.size(), sizeof g_timeout_text);
  std::memcpy(g_timeout_text, text.data(), g_timeout_length);
  g_timeout_fd = fd;
  g_timeout_code = code;
  struct sigaction action {};
  action.sa_handler = OnTimeout;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  alarm(static_cast<unsigned>(seconds));
}

// ---------------------------------------------------------------------------------------------
// What a run that cannot look at the installation says

int Refused(bool next, bool json, const std::string& why, std::FILE* out) {
  if (next) {
    if (json)
      std::fputs(NextErrorJson(why).c_str(), out);
    else
      std::fprintf(stderr, "cronella --next: %s\n", why.c_str());
    return 1;
  }
  std::fputs((json ? CheckUnknownJson(why) : CheckUnknownText(why)).c_str(), out);
  return 3;
}

// One Host for the run, without a screen: the commands print their own text.
int RunSurvey(const std::vector<std::string>& words, bool next, std::FILE* out) {
  HostCommandOptions o;
  const std::string error = ParseHostCommandOptions(words, next, o);
  if (!error.empty()) return Refused(next, o.json, error + " (see cronella --help)", out);

  const std::string late = "no answer within " + std::to_string(o.timeout) +
                           (o.timeout == 1 ? " second" : " seconds") +
                           " (a drive that does not answer?)";
  if (next)
    ArmTimeout(o.timeout, o.json ? NextErrorJson(late) : "cronella --next: " + late + "\n",
               o.json ? 1 : 2, 1);
  else
    ArmTimeout(o.timeout, o.json ? CheckUnknownJson(late) : CheckUnknownText(late), 1, 3);

  Host host(HostScreen::kNone);
  if (!host.drives.error().empty()) {
    alarm(0);
    return Refused(next, o.json, "CRONELLA_DRIVES refused: " + host.drives.error(), out);
  }
  const Survey s = SurveyInstallation(host.ctx, o, next ? o.hours : kCheckHours);
  alarm(0);
  if (next) {
    if (!s.missing.empty()) return Refused(true, o.json, s.missing, out);
    std::fputs((o.json ? NextJson(s) : NextText(s)).c_str(), out);
    return 0;
  }
  std::fputs((o.json ? CheckJson(s) : CheckText(s)).c_str(), out);
  return CheckStatus(s);
}

}  // namespace

std::string ParseHostCommandOptions(const std::vector<std::string>& words, bool next,
                                    HostCommandOptions& o) {
  o.json = AsksForJson(words);
  for (size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i], value;
    bool has_value = false;
    if (word == kJson) continue;
    const size_t eq = word.find('=');
    if (eq != std::string::npos) {
      value = word.substr(eq + 1);
      word = word.substr(0, eq);
      has_value = true;
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : kOptionSpecs)
      if ((word == s.name || (s.short_name && word == s.short_name)) && (next || !s.next_only))
        spec = &s;
    if (!spec) return "unknown option \"" + words[i] + "\"";
    if (!has_value) {
      if (i + 1 == words.size()) return word + " needs " + spec->range;
      value = words[++i];
    }
    const std::optional<int> n =
        spec->lo > spec->hi ? ClockOrNone(value) : Number(value, spec->lo, spec->hi);
    if (!n) return word + " takes " + spec->range + ", not \"" + value + "\"";
    o.*(spec->field) = *n;
  }
  return "";
}

std::optional<int> CheckNearMiss(const std::vector<std::string>& words, std::FILE* out) {
  if (words.empty() || words[0].empty() || words[0][0] != '-') return std::nullopt;
  if (Upper(words[0]).find("CHECK") == std::string::npos) return std::nullopt;
  const std::string why =
      "unknown command \"" + words[0] + "\": the check is cronella --check (see cronella --help)";
  std::fputs((AsksForJson(words) ? CheckUnknownJson(why) : CheckUnknownText(why)).c_str(), out);
  std::fflush(out);
  return 3;
}

// Returns 0 whenever a survey is printed, even one with critical findings.
int NextCommand(const ProgramInfo&, const std::vector<std::string>& options, std::FILE* out) {
  return RunSurvey(options, true, out);
}

// Here the findings count: once a survey is made, the exit code comes from CheckStatus.
int CheckCommand(const ProgramInfo&, const std::vector<std::string>& options, std::FILE* out) {
  return RunSurvey(options, false, out);
}

}  // namespace cronella
