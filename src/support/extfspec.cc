/*
 * Turns a file specification into a full upper-case path with a result code. Characters are
 * checked first, then the drive is settled, the start directory chosen, each directory component
 * applied and the file part added. The path grows in full, which ends in a backslash until the
 * file part is added. Negative codes stop the work early, while an absent drive carries on without
 * directory tests.
 */
#include "support/extfspec.h"

#include <cstring>

#include "support/text.h"

namespace cronella {
namespace {

constexpr const char* kBadCharacters = "\"+,;<=>[]|";

bool HasDot(const std::string& s) { return s.find('.') != std::string::npos; }

bool Wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The result without its final backslash, tested as a directory; the drive part alone
// ("C:\") is never tested.
bool DirectoryMissing(const DriveServices& dos, const std::string& result) {
  return result.size() > 3 && !dos.DirExists(result.substr(0, result.size() - 1));
}

}  // namespace

void ExpandFileSpec(DriveServices& dos, const std::string& spec_in, const std::string& ext_in,
                    std::string& full, int& code) {
  std::string spec = Upper(spec_in);
  std::string ext = Upper(ext_in);
  full.clear();
  code = kSpecValid;
  if (spec.empty()) code = kSpecInvalid;

  // One leading dot is dropped before the cut, so ".BAT" and "BATCH" both give "BAT".
  ext = !ext.empty() && ext[0] == '.' ? ext.substr(1, 3) : ext.substr(0, 3);

  for (char& c : spec) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || std::strchr(kBadCharacters, c)) code = kSpecInvalid;
    if (c == '/') c = '\\';
  }
  if (code < 0) return;

  // Drive.
  char drive = dos.CurrentDrive();
  size_t colon = spec.find(':');
  // A drive is exactly one character before the colon; "AB:FILE" fails below.
  if (colon == 1) {
    drive = spec[0];
    spec.erase(0, 2);
    char old = dos.CurrentDrive();
    if (drive != old) {
      // Selecting the drive and reading it back shows whether it exists; the old drive is then
      // selected again, so the caller's current drive stays.
      dos.SetDrive(drive);
      if (dos.CurrentDrive() != drive) code = kSpecNoDrive;
      dos.SetDrive(old);
    }
  } else if (colon != std::string::npos) {
    code = kSpecInvalid;
  }
  // Catches a second colon: "C:X:Y" has become "X:Y" by now.
  if (spec.find(':') != std::string::npos) code = kSpecInvalid;
  full = std::string(1, drive) + ":\\";
  if (code < 0) return;

  // Start directory: the root, or the drive's current directory.
  if (!spec.empty() && spec[0] == '\\') {
    spec.erase(0, 1);
  } else if (code == kSpecValid) {
    std::string cwd = dos.DriveDirectory(drive);
    if (!cwd.empty() && cwd[0] == '\\') cwd.erase(0, 1);
    if (!cwd.empty()) full += cwd + "\\";
  }

  // Directory components.
  for (;;) {
    // A bare "." or ".." at the end names a directory, so it gets a backslash to be handled as a
    // component and not as a file.
    if (spec == "." || spec == "..") spec += '\\';
    size_t slash = spec.find('\\');
    if (slash == std::string::npos) break;
    // An empty component comes from a doubled backslash, as in "DATA\\FILE".
    if (slash == 0) {
      code = kSpecInvalid;
      break;
    }
    std::string part = spec.substr(0, slash);
    spec.erase(0, slash + 1);
    if (part == "..") {
      // Three characters are just the drive and root, which have no parent.
      if (full.size() <= 3) {
        code = kSpecInvalid;
      } else {
        // Drops the final backslash and then the last name, so "C:\PCB\DATA\" becomes "C:\PCB\".
        full.pop_back();
        while (!full.empty() && full.back() != '\\') full.pop_back();
      }
    } else if (part != ".") {
      size_t dot = part.find('.');
      if (dot != std::string::npos) {
        std::string name = part.substr(0, dot).substr(0, 8);
        std::string pext = part.substr(dot + 1, 3);
        // "DIR.X.Y" leaves "X.Y" as its extension, and a second dot is not allowed.
        if (HasDot(pext)) code = kSpecInvalid;
        full += name + "." + pext + "\\";
      } else {
        full += part.substr(0, 8) + "\\";
      }
    }
    if (code != kSpecValid) break;
  }
  if (code < 0) return;

  // File part.
  std::string file = spec;
  bool dotted = HasDot(file);
  if (dotted) {
    size_t dot = file.find('.');
    std::string name = file.substr(0, dot).substr(0, 8);
    std::string fext = file.substr(dot + 1, 3);
    if (HasDot(name) || HasDot(fext)) code = kSpecInvalid;
    file = name + "." + fext;
  } else {
    file = file.substr(0, 8);
  }
  // The default extension applies only without a dot of its own; "EVENT." keeps its empty one.
  const std::string with_ext = dotted ? file : file + "." + ext;

  if (!file.empty()) {
    if (code != kSpecValid) {
      full += with_ext;
      return;
    }
    // A wildcard file part names files to search for, never a directory.
    if (!Wildcard(file) && dos.DirExists(full + file)) {
      full += file + "\\*.*";
      return;
    }
    // A missing directory changes the code only; the path is still completed.
    if (DirectoryMissing(dos, full)) code = kSpecNoDirectory;
    full += with_ext;
    return;
  }
  // An absent drive stays code 1: its directories cannot be tested.
  if (code == kSpecValid && DirectoryMissing(dos, full)) code = kSpecNoDirectory;
  full += "*.*";
}

}  // namespace cronella
