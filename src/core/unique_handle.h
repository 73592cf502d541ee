#pragma once
// Owners for C handles, so that every handle a C library gives out is owned
// from the moment it is created and released on every path.
//
// UniqueCPtr<T, Free>: a unique_ptr that releases its pointer with the C
// function `Free` (std::free when none is named), e.g.
//   UniqueCPtr<xcb_connection_t, xcb_disconnect>, UniqueCPtr<xdo_t, xdo_free>,
//   UniqueCPtr<xcb_get_property_reply_t> (xcb replies are malloc'ed).
// UniqueFd: a file descriptor closed by its destructor.
//
// Both are move-only. Thread safety: like any value, one owner at a time.

#include <memory>
#include <utility>

namespace quor {

namespace detail {
// std::free behind a function of our own: the standard library's functions
// are not meant to have their address taken.
void free_c_memory(void* p) noexcept;
}  // namespace detail

// Calls `Free` on a non-null pointer.
template <auto Free>
struct CFreeDeleter {
  template <class T>
  void operator()(T* p) const noexcept {
    if (p) Free(p);
  }
};

template <class T, auto Free = &detail::free_c_memory>
using UniqueCPtr = std::unique_ptr<T, CFreeDeleter<Free>>;

class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  // Takes ownership of `fd`; a negative value means none.
  explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
  ~UniqueFd() { reset(); }

  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  // The descriptor, or -1 when none is held.
  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }

  // Gives up ownership without closing.
  [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
  // Closes the held descriptor (if any) and takes `fd` instead.
  void reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

}  // namespace quor
