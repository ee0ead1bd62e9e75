#include "platform/failure.h"
#include "platform/files.h"

namespace cronella {

LineReader::LineReader(std::string data) : data_(std::move(data)) {
  end_ = data_.size();
  while (end_ > 0 && data_[end_ - 1] == '\x1a') --end_;
}

std::string LineReader::Next(std::string* ending) {
  if (pos_ >= end_) throw Failure{kInputPastEnd};
  size_t nl = data_.find('\n', pos_);
  size_t stop = nl == std::string::npos || nl > end_ ? end_ : nl;
  std::string line = data_.substr(pos_, stop - pos_);
  const bool cr = !line.empty() && line.back() == '\r';
  if (cr) line.pop_back();
  if (ending) *ending = std::string(cr ? "\r" : "") + (stop == end_ ? "" : "\n");
  pos_ = stop == end_ ? end_ : stop + 1;
  return line;
}

std::vector<std::string> SplitLines(const std::string& data) {
  LineReader r(data);
  std::vector<std::string> lines;
  while (!r.AtEnd()) lines.push_back(r.Next());
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

}  // namespace cronella
