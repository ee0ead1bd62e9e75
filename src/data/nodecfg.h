// Cronella.cfg: the node configuration file, in the home directory.
//
// A plain sequence of 170-byte records, no header, no separators. Record n (1-based, at byte
// offset (n - 1) * 170) describes node n; the node count is the file length / 170, rounded
// down. Text fields are fixed width, blank-padded on the right; integers are 16-bit signed,
// little-endian.
//
//   offset width field
//        0     2 NodeCount        (record 1: number of records; elsewhere meaningless)
//        2     2 NodeNumber
//        4    50 NodePath         e.g. C:\PCB\NODE1, no trailing backslash
//       54     5 EventTime        next event "HH:MM"; "00:00" when none
//       59     1 SlideFlag        "Y"/"N"
//       60     2 SuspendMinutes   "00"-"59"
//       62     1 NoUploadFlag     "Y"/"N"
//       63     2 NoUploadMinutes  "00"-"59"
//       65    50 BatchFile        upper case; "None" when none
//      115     7 RunDays          weekday mask, Monday first
//      122     3 EventScheduled   "YES"/"NO"; zero bytes before the first reset
//      125    42 reserved         carried through unchanged
//      167     3 BoardTag         "PCB"
//
// Every open is shared; the file is written record by record and never truncated.
#pragma once

#include <cstdint>
#include <string>

#include "platform/context.h"

namespace cronella {

constexpr size_t kNodeRecordSize = 170;

/// One record. Text fields hold exactly their field width, as stored (blank padding, or the
/// zero bytes of a record never written); Encode cuts or pads values set shorter or longer.
struct NodeRecord {
  int16_t node_count = 0;
  int16_t node_number = 0;
  std::string node_path = std::string(50, '\0');
  std::string event_time = std::string(5, '\0');
  std::string slide_flag = std::string(1, '\0');
  std::string suspend_minutes = std::string(2, '\0');
  std::string no_upload_flag = std::string(1, '\0');
  std::string no_upload_minutes = std::string(2, '\0');
  std::string batch_file = std::string(50, '\0');
  std::string run_days = std::string(7, '\0');
  std::string event_scheduled = std::string(3, '\0');
  std::string reserved = std::string(42, '\0');
  std::string board_tag = std::string(3, '\0');

  /// From 170 bytes (a shorter text is padded with zero bytes).
  static NodeRecord Decode(const std::string& bytes);
  /// 170 bytes; every text field cut or blank-padded to its width.
  std::string Encode() const;
  /// NodePath without trailing blanks (and without zero bytes).
  std::string Path() const;
};

/// Home directory + "Cronella.cfg".
std::string NodeConfigPath(const Context& ctx);
/// Records in the file (length / 170); 0 when the file is missing. File code 5.
int NodeCount(Context& ctx);
/// Record n; a record beyond the end reads as zero bytes. Makes it the record in memory
/// (ctx.node_path). File code 5.
NodeRecord ReadNode(Context& ctx, int n);
/// Writes the whole 170 bytes at record n. File code 5.
void WriteNode(Context& ctx, int n, const NodeRecord& record);
/// Writes only record n's next-event block (offsets 54-124: EventTime to EventScheduled): what
/// a reset changes. NodeCount, NodeNumber, NodePath and the rest stay as they are on disk, so
/// a node setup saved while the reset ran is not undone. File code 5.
void WriteNodeEvent(Context& ctx, int n, const NodeRecord& record);
/// Record 1's NodeCount = the number of records; written back.
void UpdateNodeCount(Context& ctx);

}  // namespace cronella
