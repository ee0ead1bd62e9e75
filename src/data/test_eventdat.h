// EVENT.DAT files for the tests, built from PCBoard's layout byte by byte (not by the code
// under test): a count, the active flags, 33-byte records, then the last-date cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cronella {
namespace eventdat_test {

struct Rec {
  int slot;  // 0-based
  bool active;
  char mode;
  uint8_t days;  // bit 0 Sunday
  std::string begin, end, date, batch;
  uint8_t os2 = 0;
  uint16_t node = 0;
};

/// Every cell holds 1000 + its number unless `cells` is false (all 0, never run).
inline std::string Build(int records, int nodes, const std::vector<Rec>& recs, bool cells = true) {
  std::string b;
  b += static_cast<char>(records & 0xFF);
  b += static_cast<char>(records >> 8);
  std::string flags((records + 7) / 8, '\0');
  std::string body(static_cast<size_t>(records) * 33, '\0');
  for (const Rec& r : recs) {
    if (r.active) flags[r.slot / 8] = static_cast<char>(flags[r.slot / 8] | (1 << (r.slot % 8)));
    std::string rec;
    rec += r.mode;
    rec += static_cast<char>(r.os2);
    rec += static_cast<char>(r.node & 0xFF);
    rec += static_cast<char>(r.node >> 8);
    rec += static_cast<char>(r.days);
    rec += (r.begin + std::string(5, '\0')).substr(0, 5);
    rec += (r.end + std::string(5, '\0')).substr(0, 5);
    rec += (r.date + std::string(8, ' ')).substr(0, 8);
    rec += (r.batch + std::string(10, '\0')).substr(0, 10);
    body.replace(static_cast<size_t>(r.slot) * 33, 33, rec);
  }
  b += flags + body;
  for (int i = 0; i < records * nodes; ++i) {
    const int v = cells ? 1000 + i : 0;
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
  }
  return b;
}

/// Where the parts of a 64-record file lie.
inline size_t FlagsAt(int slot) { return 2 + slot / 8; }
inline size_t RecordAt(int records, int slot) {
  return 2 + (records + 7) / 8 + static_cast<size_t>(slot) * 33;
}
inline size_t CellAt(int records, int nodes, int slot, int node) {
  return 2 + (records + 7) / 8 + static_cast<size_t>(records) * 33 +
         (static_cast<size_t>(slot) * nodes + node - 1) * 2;
}

/// `bytes` with node n's record `ours` in `slot`, its active bit set and node n's cell of it
/// cleared: what an arming must leave, every other byte as it was.
inline std::string WithOurs(std::string bytes, int records, int nodes, int node, int slot,
                            Rec ours) {
  ours.slot = slot;
  ours.node = static_cast<uint16_t>(node);
  const std::string one = Build(records, nodes, {ours});
  const size_t at = RecordAt(records, slot);
  bytes.replace(at, 33, one.substr(at, 33));
  bytes[FlagsAt(slot)] = static_cast<char>(bytes[FlagsAt(slot)] | (1 << (slot % 8)));
  bytes.replace(CellAt(records, nodes, slot, node), 2, std::string(2, '\0'));
  return bytes;
}

/// PCBoard.dat of a 15.x node: 348 lines naming C:\PCB\EVENT.DAT and C:\PCB\EVENTS (lines
/// 230, 231), line 112 on, the rest as `base` (1-based text lines, "LINE n" where shorter).
inline std::vector<std::string> Pcb15Board(std::vector<std::string> base) {
  for (size_t n = base.size() + 1; n <= 348; ++n) base.push_back("LINE " + std::to_string(n));
  base[111] = "-1";
  base[229] = "C:\\PCB\\EVENT.DAT";
  base[230] = "C:\\PCB\\EVENTS";
  return base;
}

/// The sysop's own: three active events and an inactive one with a name, in slots 0-3.
inline std::vector<Rec> SysopRecords() {
  return {{0, true, 'E', 0x7F, "01:00", "02:00", "00-00-00", "NIGHTLY"},
          {1, true, 'S', 0x41, "05:30", "07:00", "        ", "WEEKEND"},
          {2, true, 'N', 0x7F, "00:00", "23:59", "00-00-00", "NETMAIL"},
          {3, false, 'E', 0x7F, "12:00", "13:00", "00-00-00", "LUNCH"}};
}

}  // namespace eventdat_test
}  // namespace cronella
