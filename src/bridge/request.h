// A request from a node's CRONELLA.COM or PORTCULL.COM, and the refusals.
//
// On-disk layout (CR LF lines, ASCII, at most kMaxRequestBytes in all, nothing after "END"; a
// TAB in the tail counts as a blank, as it does on a DOS command line):
//   CRB 1                  format name and version
//   PROG=CRONELLA          or PORTCULL: the only two programs that can be asked for
//   DIR=C:\PCB\NODE1       the DOS current drive and directory
//   NONCE=0012ABCD         eight hex digits; the answer repeats them, so that a DOS side never
//                          takes an answer left behind by an earlier run of the same name
//   TAIL= /N1              the DOS command tail, printable ASCII, at most 127 characters
//   END
#pragma once

#include "platform/fd.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cronella {
class Drives;

namespace bridge {

constexpr size_t kMaxRequestBytes = 512;
constexpr size_t kMaxTail = 127;

/// Errorlevels of the bridge itself, above every status the two programs end with.
enum BridgeStatus : int {
  kBusy = 248,          // the service's queue is full: try again
  kNotRun = 249,        // the program could not be started, or was killed by a signal
  kNoService = 250,     // (DOS side) nothing picked the request up in time
  kMalformed = 251,     // not a request this service understands: nothing ran
  kOutsideMap = 252,    // the directory is not on a drive of CRONELLA_DRIVES, or climbs out
  kLostService = 253,   // (DOS side) the receipt stopped changing while the program ran
  kNoSpool = 254,       // (DOS side) no request could be written in the spool directory
};

enum class Program { kCronella, kPortcull };
const char* ProgramName(Program p);

struct Request {
  Program program = Program::kCronella;
  std::string dir;    // DOS text, upper case, "X:\" or "X:\A\B"
  std::string nonce;  // eight hex digits
  std::string tail;   // as DOS passed it
};

/// A request refused: the errorlevel, a reason for the log and the DOS screen.
struct Refusal {
  int status = kMalformed;
  std::string reason;
};

struct Parsed {
  bool complete = false;        // false: still being written (no END line yet, within the bound)
  std::optional<Request> request;
  std::optional<Refusal> refusal;
  std::string nonce;            // found even in a refused request, when it is there
};

/// Reads `bytes` (the file's first kMaxRequestBytes + 1 bytes; `size` its whole length).
Parsed ParseRequest(std::string_view bytes, long long size);

/// Where the request's directory is on the host: an existing directory inside its drive's
/// root (symbolic links followed), held open (O_PATH) so that the program starts in the very
/// directory that was checked, or the refusal.
struct HostDir {
  std::string path;
  UniqueFd fd;
  dev_t dev = 0;
  ino_t ino = 0;
  std::optional<Refusal> refusal;
};
HostDir MapDirectory(const Drives& drives, const std::string& dos_dir);

/// The argument vector for `program_path`: the tail, leading blanks dropped, as one argument,
/// since both programs read one command tail. Never a shell.
std::vector<std::string> ArgumentVector(const std::string& program_path, const Request& r);

/// `text` with every byte outside printable ASCII written as \xNN, quotes and backslashes
/// escaped: for log lines about hostile input.
std::string Printable(std::string_view text);

}  // namespace bridge
}  // namespace cronella
