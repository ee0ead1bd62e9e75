// The one owner of a host file descriptor: closed when its owner goes, moved (never copied)
// to a new owner. Nothing closes a descriptor by hand, so none is closed twice or left open on
// a path out.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace cronella {

class UniqueFd {
 public:
  UniqueFd() = default;
  /// Takes `fd` (-1 for none, as a failed open returns).
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  /// Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  /// Closes the one held (if any) and takes `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  /// Closes now, for a caller that must know whether the close failed (a written file's
  /// last error can come only here): 0, or the errno.
  int Close() {
    if (fd_ < 0) return 0;
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

}  // namespace cronella
