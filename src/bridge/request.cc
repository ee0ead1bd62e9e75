/*
 * Turns the raw bytes of a spool file into a checked request, and a request's DOS directory into
 * an open host directory. ParseRequest ends in one of three ways: still incomplete, refused, or a
 * Request whose fields have passed their checks. MapDirectory then resolves the directory text
 * through the drive map and checks where the opened descriptor really stands, and ArgumentVector
 * builds the argv from the tail. Failures travel as Refusal values carrying a status and a reason,
 * not as exceptions. Nothing is shared between calls.
 */
#include "bridge/request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/drives.h"

namespace cronella {
namespace bridge {
namespace {

Refusal Malformed(std::string reason) { return {kMalformed, std::move(reason)}; }

// Upper case only: 0012abcd fails here, leaves the nonce empty, and is later refused as a bad
// nonce.
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Characters DOS allows in a file or directory name (besides letters and digits).
bool NameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  for (char ok : std::string_view("!#$%&'()-@^_`{}~"))
    if (c == ok) return true;
  return false;
}

// One 8.3 component: "NODE1", "PCB.OLD". "." and ".." are climbs, refused apart.
bool DosName(std::string_view s) {
  size_t dot = s.find('.');
  std::string_view base = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  // The split is at the first dot, so a second one lands in the extension: A.B.C gives the
  // extension "B.C", short enough here but refused below because a dot is no NameChar.
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base)
    if (!NameChar(c)) return false;
  for (char c : ext)
    if (!NameChar(c)) return false;
  return true;
}

std::optional<Refusal> CheckDir(const std::string& dir) {
  if (dir.size() < 3 || dir.size() > 67 || dir[1] != ':' || dir[2] != '\\' ||
      !((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z')))
    return Malformed("directory is not a DOS drive and path");
  std::string_view rest = std::string_view(dir).substr(3);
  while (!rest.empty()) {
    size_t cut = rest.find('\\');
    std::string_view part = rest.substr(0, cut);
    // Must come before DosName, which would refuse both as malformed instead of as outside the
    // map.
    if (part == "." || part == "..") return Refusal{kOutsideMap, "directory climbs out of its drive"};
    if (!DosName(part)) return Malformed("directory holds a name DOS does not allow");
    if (cut == std::string_view::npos) break;
    rest = rest.substr(cut + 1);
    if (rest.empty()) return Malformed("directory ends in a backslash");
  }
  return std::nullopt;
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Both paths must already be free of links and dot components. The slash after the root is what
// keeps /srv/c2 out of /srv/c; the root "/" has no such second slash, hence its own case.
bool Within(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

}  // namespace

const char* ProgramName(Program p) { return p == Program::kCronella ? "CRONELLA" : "PORTCULL"; }

Parsed ParseRequest(std::string_view bytes, long long size) {
  Parsed out;
  // The nonce first, from wherever it stands, so that even a refusal reaches its DOS side.
  size_t at = bytes.find("\nNONCE=");
  // 15 is the 7 bytes of the key with its line feed plus 8 digits, so a nonce cut off by a partial
  // write is not read.
  if (at != std::string_view::npos && at + 15 <= bytes.size()) {
    std::string_view n = bytes.substr(at + 7, 8);
    bool hex = true;
    for (char c : n) hex = hex && IsHex(c);
    if (hex) out.nonce = std::string(n);
  }
  // Returns a copy of the result so far, so a nonce found above goes out with the refusal, and the
  // request stays unset.
  auto refuse = [&](Refusal r) {
    out.complete = true;
    out.refusal = std::move(r);
    return out;
  };
  // Judged by the file's whole length, since the bytes passed in are capped, and before the search
  // for END, so that an oversized file without one is refused rather than waited for.
  if (size > static_cast<long long>(kMaxRequestBytes))
    return refuse(Malformed("request of " + std::to_string(size) + " bytes is over the limit of " +
                            std::to_string(kMaxRequestBytes)));
  // Written whole once its END line is there (CR LF or, wrongly, a bare LF): whatever is
  // wrong with it then is told to its DOS side, which waits for that.
  size_t end = std::string_view::npos;
  // The earlier of the two marks wins, so whatever follows the first END line counts as trailing
  // bytes.
  for (std::string_view mark : {"\nEND\r\n", "\nEND\n"}) {
    size_t found = bytes.find(mark);
    if (found != std::string_view::npos && (end == std::string_view::npos || found < end))
      end = found + mark.size();
  }
  if (end == std::string_view::npos) {
    // Still being written, unless what is there already cannot become a request.
    std::string_view head = bytes.substr(0, 4);
    // Compares as many bytes as have arrived, up to four: an empty file or "CR" may still grow
    // into a request, "CX" cannot.
    if (head != std::string_view("CRB ").substr(0, head.size()))
      return refuse(Malformed("not a bridge request"));
    return out;
  }
  out.complete = true;
  // The second test catches a file longer than the bytes handed in. Past this point the last byte
  // is the line feed of END, so the loop below finds one for every line.
  if (end < bytes.size() || static_cast<long long>(end) < size)
    return refuse(Malformed("bytes after END"));
  std::vector<std::string> lines;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    size_t cut = rest.find('\n');
    // The test for 0 guards the index before it. An END with a bare LF, accepted above as a
    // finished file, is refused here.
    if (cut == 0 || rest[cut - 1] != '\r') return refuse(Malformed("line without CR LF"));
    lines.emplace_back(rest.substr(0, cut - 1));
    rest = rest.substr(cut + 1);
  }
  for (std::string& line : lines) {
    bool tail = line.compare(0, 5, "TAIL=") == 0;
    for (char& c : line) {
      if (c == '\t' && tail) c = ' ';  // PORTCULL<TAB>1:5 in a batch file
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
        return refuse(Malformed("bad byte in request"));
    }
  }
  if (lines.empty() || lines[0].substr(0, 4) != "CRB ") return refuse(Malformed("not a bridge request"));
  if (lines[0] != "CRB 1") return refuse(Malformed("unsupported request version"));
  const char* keys[] = {"PROG=", "DIR=", "NONCE=", "TAIL="};
  if (lines.size() != 6 || lines[5] != "END") return refuse(Malformed("wrong number of lines"));
  // Views into lines, which must not change from here on.
  std::string_view value[4];
  for (int i = 0; i < 4; ++i) {
    std::string_view key = keys[i];
    if (std::string_view(lines[i + 1]).substr(0, key.size()) != key)
      return refuse(Malformed("expected " + std::string(key.substr(0, key.size() - 1))));
    value[i] = std::string_view(lines[i + 1]).substr(key.size());
  }
  Request r;
  if (value[0] == "CRONELLA")
    r.program = Program::kCronella;
  else if (value[0] == "PORTCULL")
    r.program = Program::kPortcull;
  else
    return refuse(Malformed("program " + Printable(value[0]) + " cannot be asked for"));
  r.dir = UpperAscii(std::string(value[1]));
  if (std::optional<Refusal> bad = CheckDir(r.dir)) return refuse(*bad);
  // The nonce found by the early search must be this line's whole value: with ten digits the
  // search kept the first eight, and the length test refuses it.
  if (value[2].size() != 8 || out.nonce != value[2]) return refuse(Malformed("bad nonce"));
  r.nonce = out.nonce;
  if (value[3].size() > kMaxTail) return refuse(Malformed("command tail too long"));
  r.tail = std::string(value[3]);
  out.request = std::move(r);
  return out;
}

HostDir MapDirectory(const Drives& drives, const std::string& dos_dir) {
  HostDir out;
  // An empty path becomes drive '?', which fails the letter test and is refused like an unmapped
  // drive.
  char drive = dos_dir.empty() ? '?' : dos_dir[0];
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  if (!(drive >= 'A' && drive <= 'Z') || !drives.Mapped(drive)) {
    out.refusal = Refusal{kOutsideMap, std::string("drive ") + drive + ": is not in CRONELLA_DRIVES"};
    return out;
  }
  // The directory is opened first and what was opened is checked: a link swapped in after the
  // check cannot move the program elsewhere.
  std::optional<HostLocation> loc = drives.Resolve(dos_dir);
  char real[PATH_MAX], root[PATH_MAX];
  struct stat st {};
  UniqueFd fd(loc && loc->parent_exists ? open(loc->host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
  ssize_t n = -1;
  // readlink writes no terminator; the byte held back here is filled in below. If the open or
  // fstat failed, n stays -1, so a single refusal covers a path that did not resolve, is missing
  // or is no directory.
  if (fd && fstat(fd.get(), &st) == 0)
    n = readlink(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), real, sizeof real - 1);
  if (n <= 0) {
    out.refusal = Refusal{kOutsideMap, "directory " + dos_dir + " does not exist on the host"};
    return out;
  }
  real[n] = 0;
  // The result owns the descriptor from here on, even if the next check refuses: callers must go
  // by refusal, not by whether fd is open.
  out.fd = std::move(fd);
  // The drive's root is resolved too, as it may itself be reached through a link while the path
  // read from /proc has none left.
  if (!realpath(drives.Root(drive).c_str(), root) || !Within(real, root)) {
    out.refusal = Refusal{kOutsideMap, "directory " + dos_dir + " leads out of drive " + drive + ":"};
    return out;
  }
  out.path = real;
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  return out;
}

std::vector<std::string> ArgumentVector(const std::string& program_path, const Request& r) {
  std::vector<std::string> argv{program_path};
  // A tail of " /N1 /X" gives the one argument "/N1 /X", inner blanks kept; an empty or all-blank
  // tail adds no argument.
  size_t first = r.tail.find_first_not_of(' ');
  if (first != std::string::npos) argv.push_back(r.tail.substr(first));
  return argv;
}

std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Plain char may be signed, and a negative value shifted below would index outside kHex. Byte
    // 0x1B comes out as \x1B, while those four characters typed as text come out as \\x1B, so the
    // two stay distinct.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += ch;
    } else if (c >= 32 && c < 127) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace bridge
}  // namespace cronella
