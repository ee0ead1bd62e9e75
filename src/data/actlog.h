// The activity log of a node: home directory + "Cronella." + the node number in three digits,
// DOS text lines appended at the end. Once it reaches the size limit of the options record it
// is deleted and started again.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/context.h"

namespace cronella {

/// Home directory + "Cronella.007" for node 7 (a number of three or more digits unchanged).
std::string ActivityLogPath(const Context& ctx, int node);

/// The log of one node, open for appending during a reset run.
class ActivityLog {
 public:
  /// OpenActivityLog: applies the purge rule (size in KB = length / 1024; purged when
  /// LogMaxKBytes is not greater), calling `status` with "Purged Log File" when it purges.
  ActivityLog(Context& ctx, int node, const std::function<void(const std::string&)>& status = {});
  /// Appends one line (CR LF).
  void Line(const std::string& text);
  /// 63 asterisks.
  void Separator();
  const std::string& path() const { return path_; }

 private:
  Context& ctx_;
  std::string path_;
  std::unique_ptr<AppendHandle> out_;  // open for the whole run, as the log channel was
};

/// "HH:MM" and "MM-DD-YY" of now, as log lines show them.
std::string LogTime(Context& ctx);
std::string LogDate(Context& ctx);
/// "MM-DD-YY (HH:MM) ": how the caller log, the error log and the date trap date their lines.
std::string LogStamp(Context& ctx);

}  // namespace cronella
