/*
 * Cuts text held in memory into lines and joins lines back together. The text stops before any
 * trailing run of 0x1A bytes, and a line stops at its line feed, with one CR before that left out.
 * Reading one by one, splitting in bulk and fetching by number all step through the same span
 * helper, so they agree on where lines end.
 */
#include <cstring>

#include "platform/failure.h"
#include "platform/files.h"

namespace cronella {

namespace {

// The line feeds in the first `end` bytes.
size_t LineFeeds(const std::string& data, size_t end) {
  size_t count = 0;
  for (const char *p = data.data(), *stop = p + end;
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)))); ++p)
    ++count;
  return count;
}

// The line from `pos` of text ending at `end`: where it stops (its line feed, or `end`) and
// its length without the CR before that.
struct LineSpan {
  size_t stop;
  size_t length;
  bool cr;
};

LineSpan SpanAt(const std::string& data, size_t pos, size_t end) {
  const size_t nl = data.find('\n', pos);
  const size_t stop = nl == std::string::npos || nl > end ? end : nl;
  // Without `stop > pos`, an empty line would look at the byte before its own start.
  const bool cr = stop > pos && data[stop - 1] == '\r';
  return {stop, stop - pos - (cr ? 1 : 0), cr};
}

}  // namespace

size_t TextEnd(const std::string& data) {
  size_t end = data.size();
  while (end > 0 && data[end - 1] == '\x1a') --end;
  return end;
}

size_t CountLines(const std::string& data) {
  const size_t end = TextEnd(data);
  // An unfinished last line counts too: "a\nb" gives 1 + 1, "a\n" gives 1, empty text 0.
  return LineFeeds(data, end) + (end > 0 && data[end - 1] != '\n' ? 1 : 0);
}

// Measured on data_, which must be initialized first: the parameter has been moved from.
LineReader::LineReader(std::string data) : data_(std::move(data)), end_(TextEnd(data_)) {}

std::string LineReader::Next(std::string* ending) {
  if (pos_ >= end_) throw Failure{kInputPastEnd};
  const LineSpan span = SpanAt(data_, pos_, end_);
  std::string line(data_, pos_, span.length);
  // Stopping at the end means no line feed was found, so the ending is empty or a lone CR.
  const bool last = span.stop == end_;
  if (ending) *ending = span.cr ? (last ? "\r" : "\r\n") : (last ? "" : "\n");
  pos_ = last ? end_ : span.stop + 1;
  return line;
}

void AppendLines(const std::string& data, std::vector<std::string>& lines,
                 std::vector<std::string>* ends) {
  const size_t end = TextEnd(data);
  // One too many when the text ends in a line feed; it only sizes the reserve.
  const size_t count = LineFeeds(data, end) + 1;
  lines.reserve(lines.size() + count);
  if (ends) ends->reserve(ends->size() + count);
  for (size_t pos = 0; pos < end;) {
    const LineSpan span = SpanAt(data, pos, end);
    lines.emplace_back(data, pos, span.length);
    const bool last = span.stop == end;
    if (ends) ends->emplace_back(span.cr ? (last ? "\r" : "\r\n") : (last ? "" : "\n"));
    pos = last ? end : span.stop + 1;
  }
}

std::vector<std::string> SplitLines(const std::string& data) {
  std::vector<std::string> lines;
  AppendLines(data, lines, nullptr);
  return lines;
}

std::string LineOfText(const std::string& data, size_t n) {
  const size_t end = TextEnd(data);
  size_t pos = 0;
  // Lines count from 1; 0 or a number past the last gives "", just as an empty line does.
  for (size_t i = 1; pos < end; ++i) {
    const LineSpan span = SpanAt(data, pos, end);
    if (i == n) return data.substr(pos, span.length);
    pos = span.stop == end ? end : span.stop + 1;
  }
  return "";
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  size_t size = 0;
  for (const std::string& l : lines) size += l.size() + 2;
  out.reserve(size);
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

}  // namespace cronella
