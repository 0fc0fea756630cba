#ifndef VARQUIL_BASE_UNIQUE_FD_H_
#define VARQUIL_BASE_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace varquil {

// Sole owner of a file descriptor: closes it when destroyed or reset.
// Move-only; a moved-from or default-made UniqueFd holds -1 and closes
// nothing. Errors of close are ignored.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives up ownership without closing.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

  // Closes the descriptor held, if any, and takes `fd`.
  void reset(int fd = -1) {
    int old = std::exchange(fd_, fd);
    if (old >= 0) ::close(old);
  }

 private:
  int fd_ = -1;
};

}  // namespace varquil

#endif  // VARQUIL_BASE_UNIQUE_FD_H_
