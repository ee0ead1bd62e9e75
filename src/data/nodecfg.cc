/*
 * Maps node records between memory and fixed 170-byte slots in the configuration file. Decode and
 * Encode share one field table, and RecordOffset turns a node number into a file position. Reads
 * and writes go through Guarded under one file code, and writers also take the check-and-write
 * lock. ReadNode additionally leaves the node's number and path in the context.
 */
#include "data/nodecfg.h"

#include "support/text.h"

namespace cronella {

namespace {

// Field offsets and widths of the 170-byte record.
constexpr size_t kOffNodeCount = 0;
constexpr size_t kOffNodeNumber = 2;
struct TextField {
  size_t offset;
  size_t width;
  std::string NodeRecord::*member;
};
// The fields follow each other without gap or overlap, from 4 up to 167 + 3 = 170. A changed width
// shifts every later offset and makes existing files unreadable.
constexpr TextField kTextFields[] = {
    {4, 50, &NodeRecord::node_path},        {54, 5, &NodeRecord::event_time},
    {59, 1, &NodeRecord::slide_flag},       {60, 2, &NodeRecord::suspend_minutes},
    {62, 1, &NodeRecord::no_upload_flag},   {63, 2, &NodeRecord::no_upload_minutes},
    {65, 50, &NodeRecord::batch_file},      {115, 7, &NodeRecord::run_days},
    {122, 3, &NodeRecord::event_scheduled}, {125, 42, &NodeRecord::reserved},
    {167, 3, &NodeRecord::board_tag},
};

// Record 1 is at byte 0, record 3 at 340. Callers evaluate this inside Guarded, so a bad number
// takes the same route as a file error.
int64_t RecordOffset(int n) {
  // BASIC refuses record 0 and below with "bad record number".
  if (n < 1) throw Failure{kBadRecordNumber};
  return static_cast<int64_t>(n - 1) * static_cast<int64_t>(kNodeRecordSize);
}

}  // namespace

NodeRecord NodeRecord::Decode(const std::string& bytes) {
  std::string b = bytes.substr(0, kNodeRecordSize);
  b.resize(kNodeRecordSize, '\0');
  NodeRecord r;
  r.node_count = GetLE16(b, kOffNodeCount);
  r.node_number = GetLE16(b, kOffNodeNumber);
  for (const TextField& f : kTextFields) r.*f.member = b.substr(f.offset, f.width);
  return r;
}

std::string NodeRecord::Encode() const {
  std::string b(kNodeRecordSize, '\0');
  PutLE16(b, kOffNodeCount, node_count);
  PutLE16(b, kOffNodeNumber, node_number);
  // Fixed gives exactly f.width bytes, so the replacement never changes the record's length or
  // moves later fields.
  for (const TextField& f : kTextFields) b.replace(f.offset, f.width, Fixed(this->*f.member, f.width));
  return b;
}

std::string NodeRecord::Path() const {
  std::string p;
  // Zero bytes go first, so a path never written comes out empty.
  for (char c : node_path)
    if (c != '\0') p += c;
  return RTrim(p);
}

std::string NodeConfigPath(const Context& ctx) { return ctx.home + "Cronella.cfg"; }

int NodeCount(Context& ctx) {
  const std::string path = NodeConfigPath(ctx);
  return Guarded(ctx, kFileNodeConfig, [&]() -> int {
    // Only a look: a missing file is no node, and it is not created here.
    if (!ctx.files.IsFile(path)) return 0;
    // A partial last record is not counted: 500 bytes make 2 nodes.
    return static_cast<int>(ctx.files.Length(path) / static_cast<int64_t>(kNodeRecordSize));
  });
}

NodeRecord ReadNode(Context& ctx, int n) {
  const std::string path = NodeConfigPath(ctx);
  NodeRecord r = Guarded(ctx, kFileNodeConfig, [&] {
    return NodeRecord::Decode(ctx.files.ReadAt(path, RecordOffset(n), kNodeRecordSize));
  });
  // Set only once the read has succeeded; a failure that leaves Guarded keeps the previous node in
  // the context.
  ctx.node_path = r.Path();
  ctx.node = n;
  return r;
}

namespace {

// Bytes of record n from offset `from` on, under the check-and-write lock.
void WriteRecordBytes(Context& ctx, int n, size_t from, const std::string& bytes) {
  const std::string path = NodeConfigPath(ctx);
  Guarded(ctx, kFileNodeConfig, [&] {
    ctx.files.CheckAndWrite(
        path, [&] { ctx.files.WriteAt(path, RecordOffset(n) + static_cast<int64_t>(from), bytes); });
  });
}

}  // namespace

void WriteNode(Context& ctx, int n, const NodeRecord& record) {
  WriteRecordBytes(ctx, n, 0, record.Encode());
}

void WriteNodeEvent(Context& ctx, int n, const NodeRecord& record) {
  // kTo is exclusive, so 71 bytes are written and the reserved field at 125 is untouched.
  constexpr size_t kFrom = 54, kTo = 125;  // EventTime .. EventScheduled
  WriteRecordBytes(ctx, n, kFrom, record.Encode().substr(kFrom, kTo - kFrom));
}

void UpdateNodeCount(Context& ctx) {
  int count = NodeCount(ctx);
  if (count < 1) return;
  const std::string path = NodeConfigPath(ctx);
  // Only the two count bytes of record 1 change; the record in memory stays as it is.
  Guarded(ctx, kFileNodeConfig, [&] {
    ctx.files.CheckAndWrite(path, [&] {
      // Read again under the lock, so the other fields written back are those on disk at that
      // moment.
      std::string b = ctx.files.ReadAt(path, 0, kNodeRecordSize);
      b.resize(kNodeRecordSize, '\0');
      PutLE16(b, kOffNodeCount, ToInt16(count));
      ctx.files.WriteAt(path, 0, b);
    });
  });
}

}  // namespace cronella
