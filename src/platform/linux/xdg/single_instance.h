#pragma once
// One running copy of the program per user, without a session bus: an
// exclusive lock on a file in a private folder (normally
// $XDG_RUNTIME_DIR/red.ororodav.odurode) plus a Unix socket beside it. The
// first launch holds the lock and listens; a later launch finds the lock
// taken, asks the first over the socket to show itself, and exits.
//
// Thread safety: acquire() and the destructor on one thread. The callback
// runs on the guard's own listener thread; it must hand its work to the main
// thread itself.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/error.h"
#include "core/unique_handle.h"

namespace quor::platform::xdg {

class SingleInstance {
 public:
  struct Outcome {
    // Set when this process is the first: keep it alive for the whole run.
    std::unique_ptr<SingleInstance> guard;
    // Set when another live copy holds the lock; it was asked to show itself.
    bool other_running = false;
    // With other_running: why that copy could not be reached or did not
    // answer (it may be frozen). It still holds the lock, so this process
    // must not start a second copy all the same.
    std::optional<Error> not_answering;
  };

  // `dir` is created (mode 0700) when missing. `on_second_launch` runs for
  // every later launch of the program, on the listener thread. Fails only
  // when the lock itself cannot be taken or tried.
  [[nodiscard]] static Result<Outcome> acquire(const std::filesystem::path& dir,
                                               std::function<void()> on_second_launch);

  // The default folder: $XDG_RUNTIME_DIR/red.ororodav.odurode, or the
  // application data folder when XDG_RUNTIME_DIR is not set.
  [[nodiscard]] static Result<std::filesystem::path> default_dir();

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(UniqueFd lock_fd, UniqueFd listen_fd, UniqueFd wake_fd, std::filesystem::path socket_path,
                 std::function<void()> on_second_launch);
  void listen_loop();
  void serve(int fd);

  UniqueFd lock_fd_;  // holds the instance lock while open
  UniqueFd listen_fd_;
  UniqueFd wake_fd_;  // eventfd that ends the listener thread
  std::filesystem::path socket_path_;
  std::function<void()> on_second_launch_;
  std::thread thread_;
};

}  // namespace quor::platform::xdg
