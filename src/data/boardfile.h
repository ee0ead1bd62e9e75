// PCBoard.dat access, and the small file operations every backup in the system uses.
//
// PCBoard.dat is a DOS text file in the node directory in which every setting has a fixed
// line number (1-based). Lines used here:
//   30  caller log file name            90  "-1": append line 91 to the caller log name
//   41  USERNET node-status file name   91  caller log name suffix
//   112 event active "-1"/"0"           113 event time "HH:MM"
//   114 suspend minutes                 115 no-uploads flag "-1"/"0"
//   116 slide flag "-1"/"0"             172 no-upload minutes
// A rewrite writes lines 1-198; lines beyond are dropped, lines never read are empty.
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

namespace cronella {

constexpr int kBoardRewriteLines = 198;
constexpr int kBoardMaxLines = 200;

/// 1-based lines: element 0 is unused.
using BoardLines = std::vector<std::string>;

/// RTrim(node_path) + "\PCBoard.dat" and + "\PCBoard.da$".
std::string BoardPath(const std::string& node_path);
std::string BoardBackupPath(const std::string& node_path);

/// Reads exactly `limit` lines (a missing line is failure 62). Size limit + 1. File code 3.
BoardLines ReadBoardLines(Context& ctx, const std::string& path, int limit);
/// Reads to the end of the file into 200 lines (more is failure 9, nothing read is kept).
/// Size 201; lines not in the file are empty. File code 3.
BoardLines ReadBoardToEnd(Context& ctx, const std::string& path);
/// The only way PCBoard.dat is changed: CopyFile to PCBoard.da$ (a failed copy does not stop
/// it), then lines 1-198 written as the new file, atomically. File code 3.
void RewriteBoardFile(Context& ctx, const std::string& path, const BoardLines& lines);

/// Byte-for-byte copy; the destination is replaced whole. Returns 0, or -1 on any file error
/// (reported through the flag only).
int CopyFile(Context& ctx, const std::string& from, const std::string& to);
/// As CopyFile, telling why a copy failed: 0, or the failure number.
int CopyFileFailure(Context& ctx, const std::string& from, const std::string& to);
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
