// PCBoard.dat access, and the small file operations every backup in the system uses.
//
// PCBoard.dat is a DOS text file in the node directory in which every setting has a fixed
// line number (1-based). Lines used here:
//   30  caller log file name            90  "-1": append line 91 to the caller log name
//   41  USERNET node-status file name   91  caller log name suffix
//   112 event active "-1"/"0"           113 event time "HH:MM"
//   114 suspend minutes                 115 no-uploads flag "-1"/"0"
//   116 slide flag "-1"/"0"             172 no-upload minutes
// Later PCBoard versions add lines at the bottom (348 in 15.x): a rewrite reads the file to its
// end and gives back every line it does not change, byte for byte. A shorter file is padded
// with empty lines to 198, since line 172 lies beyond the oldest layouts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

/// A rewrite writes at least this many lines.
constexpr int kBoardRewriteLines = 198;
/// Far beyond any PCBoard version: a longer file is no PCBoard.dat.
constexpr int kBoardMaxLines = 4096;

/// 1-based lines: element 0 is unused.
using BoardLines = std::vector<std::string>;

/// RTrim(node_path) + "\PCBoard.dat" and + "\PCBoard.da$".
std::string BoardPath(const std::string& node_path);
std::string BoardBackupPath(const std::string& node_path);

/// Reads exactly `limit` lines (a missing line is failure 62). Size limit + 1. File code 3.
BoardLines ReadBoardLines(Context& ctx, const std::string& path, int limit);
/// PCBoard.dat as read for a rewrite: every line, and what ended each one, so that the lines a
/// rewrite does not change go back exactly as they were read.
struct BoardFile {
  BoardLines lines;               // 1-based, as many as the file holds
  std::vector<std::string> ends;  // 1-based: "\r\n", "\n", or "\r" / "" for a last line
  std::string tail;               // the Ctrl-Z bytes that end the file
  /// The bytes as read: what a backup made in the same step holds, without a second read.
  std::optional<std::string> raw;
};

/// Reads every line to the end of the file. More than kBoardMaxLines lines, or a NUL byte, is
/// no PCBoard.dat: failure 9 (the line array's bound), before anything is written. File code 3.
BoardFile ReadBoardFile(Context& ctx, const std::string& path);
/// The same of bytes read already.
BoardFile BoardFileOf(Context& ctx, std::string raw);
/// The bytes as BoardFileOf checks them (the same failure), without taking them apart.
std::string CheckedBoardBytes(Context& ctx, std::string raw);
/// The only way PCBoard.dat is changed: a copy to PCBoard.da$ of what was read (a failed copy
/// does not stop it), then every line written back as the new file, atomically: at least lines 1-198 (lines
/// never read are empty), each line with the end it was read with (CR LF for a new one), and
/// the Ctrl-Z tail. File code 3.
void RewriteBoardFile(Context& ctx, const std::string& path, const BoardFile& file);

/// Byte-for-byte copy; the destination is replaced whole. Returns 0, or -1 on any file error
/// (reported through the flag only).
int CopyFile(Context& ctx, const std::string& from, const std::string& to);
/// As CopyFile, telling why a copy failed: failure 0, or the failure itself (its file and, for
/// a permission denied, whether the refusal is lasting).
Failure CopyFileFailure(Context& ctx, const std::string& from, const std::string& to);
/// The same copy of bytes already read from the source.
Failure CopyDataFailure(Context& ctx, const std::string& data, const std::string& to);
/// Deletes a file. 0, or -1 when the name cannot be a file name (a control character, a
/// wildcard, `"<>|`) or the delete fails (a missing file included).
int DeleteFile(Context& ctx, const std::string& path);
/// -1 when a file of that name is present, else 0. The name is tested exactly as the opens take
/// it (a long name or one with "+,;=[]" is not cut down to 8.3 first), so that the test and the
/// open always see the same file. Never reports an error.
int FileExists(Context& ctx, const std::string& path);

/// Line 30 without trailing blanks, plus line 91 trimmed when line 90's value is below 0.
std::string CallerLogName(const BoardLines& lines);
/// Line 41 trimmed, cut before its first ".", plus ".XXX".
std::string UserNetName(const BoardLines& lines);
/// The minutes lines (114, 172): the text when its numeric value is above 0, else "00".
std::string MinutesLine(const std::string& minutes);
/// The flag lines (115, 116): "-1" for "Y" in any case, else "0".
std::string FlagLine(const std::string& flag);

}  // namespace cronella
