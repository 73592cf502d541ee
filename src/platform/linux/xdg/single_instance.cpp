/*
 * Lets one process per folder hold an flock on "instance.lock" and turns a later launch into a
 * short exchange over a Unix socket. acquire() tries the lock without waiting: the winner binds
 * the socket and gets a guard whose thread polls for clients, the loser connects, sends "show\n"
 * and waits for "ok\n". Both ends ask the kernel whether the peer runs as the same user before
 * they exchange anything. The socket file is created and removed only while the lock is held, and
 * start-up and the destructor both depend on that order.
 */
#include "platform/linux/xdg/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "core/log.h"
#include "core/paths.h"
#include "core/unique_handle.h"

namespace quor::platform::xdg {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTarget = "quor_varnu::single_instance";
constexpr std::string_view kShowRequest = "show\n";
constexpr std::string_view kShowAnswer = "ok\n";
constexpr auto kConnectPatience = std::chrono::seconds(5);
constexpr int kReplyTimeoutMs = 3000;

// Takes the reason from errno, so it has to follow the failed call before another call overwrites
// it.
std::string errno_text(std::string_view what) {
  return fmt::format("{}: {}", what, std::strerror(errno));
}

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  // sun_path must also hold the closing zero, which the memcpy below copies along: with Linux's
  // 108 bytes, a path of 107 bytes fits and one of 108 is refused.
  if (p.size() >= sizeof(addr.sun_path)) return fail("the socket path is too long: " + p);
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

// Whether the process at the other end of `fd` belongs to this user.
bool same_user(int fd) {
  // The kernel fills in these credentials, so the peer cannot state a uid of its choice. A failed
  // query counts as another user.
  ucred cred{};
  socklen_t len = sizeof(cred);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// Reads until `n` bytes, end of stream or the time-out.
std::string read_some(int fd, size_t n, int timeout_ms) {
  std::string out;
  // One deadline covers all reads, so a peer sending a byte at a time cannot stretch the wait. A
  // time-out or read error returns what has arrived so far; callers detect it by comparing with
  // the full text they expect.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.size() < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[64];
    ssize_t got = ::read(fd, buf, std::min(sizeof(buf), n - out.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a closed peer an error return; otherwise SIGPIPE would by default end the
    // process. After a partial send the loop goes on with the rest.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Asks the running copy to show itself. The running copy may still be
// starting (lock taken, socket not yet listening): retry for a while.
Status ask_running_copy(const fs::path& socket_path) {
  auto addr = socket_address(socket_path);
  if (!addr) return fail(addr.error());
  auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  for (;;) {
    // Each attempt gets a new socket, because the state of a socket after a failed connect() is
    // unspecified.
    UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s) return fail(errno_text("socket"));
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) == 0) {
      if (!same_user(s.get())) return fail("the running copy belongs to another user");
      if (!write_all(s.get(), kShowRequest)) return fail(errno_text("send"));
      std::string answer = read_some(s.get(), kShowAnswer.size(), kReplyTimeoutMs);
      if (answer != kShowAnswer) return fail("the running copy did not answer");
      return {};
    }
    if (std::chrono::steady_clock::now() >= deadline) return fail(errno_text("connect"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
}  // namespace

// An empty or relative XDG_RUNTIME_DIR is treated like an unset one, so the lock never depends on
// the working directory through it.
Result<fs::path> SingleInstance::default_dir() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') return fs::path(run) / kIdentifier;
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  return *data;
}

Result<SingleInstance::Outcome> SingleInstance::acquire(const fs::path& dir, std::function<void()> on_second_launch) {
  if (auto made = create_private_dir(dir); !made) return fail(made.error().context("cannot create " + dir.string()));
  const fs::path lock_path = dir / "instance.lock";
  const fs::path socket_path = dir / "instance.sock";

  // O_CLOEXEC keeps the descriptor out of programs started from here; an inherited copy would keep
  // the lock held after this process ended.
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return fail(errno_text("cannot open " + lock_path.string()));
  // The kernel drops an flock with its last descriptor, so a lock file left by a crash blocks
  // nobody. Only EWOULDBLOCK means that another copy holds it.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return fail(errno_text("cannot lock " + lock_path.string()));
    // A copy that does not answer is still a successful result with other_running set, so the
    // caller can tell it from a lock that could not be tried.
    if (auto asked = ask_running_copy(socket_path); !asked) return Outcome{nullptr, true, std::move(asked.error())};
    return Outcome{nullptr, true, std::nullopt};
  }

  // We hold the lock: any socket file left is from a copy that ended.
  ::unlink(socket_path.c_str());
  auto addr = socket_address(socket_path);
  if (!addr) return fail(addr.error());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return fail(errno_text("socket"));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0)
    return fail(errno_text("cannot bind " + socket_path.string()));
  ::chmod(socket_path.c_str(), 0600);
  if (::listen(listener.get(), 8) != 0) return fail(errno_text("listen"));
  // Nothing reads this counter back: once the destructor adds 1 it stays readable, so the wake-up
  // is not lost while the thread is busy in serve().
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return fail(errno_text("eventfd"));

  auto guard = std::unique_ptr<SingleInstance>(new SingleInstance(std::move(lock), std::move(listener), std::move(wake),
                                                                  socket_path, std::move(on_second_launch)));
  return Outcome{std::move(guard), false, std::nullopt};
}

SingleInstance::SingleInstance(UniqueFd lock_fd, UniqueFd listen_fd, UniqueFd wake_fd, fs::path socket_path,
                               std::function<void()> on_second_launch)
    : lock_fd_(std::move(lock_fd)),
      listen_fd_(std::move(listen_fd)),
      wake_fd_(std::move(wake_fd)),
      socket_path_(std::move(socket_path)),
      on_second_launch_(std::move(on_second_launch)) {
  // Started in the body, when the descriptors and the callback that listen_loop() uses are already
  // in place.
  thread_ = std::thread([this] { listen_loop(); });
}

// The thread must end before its descriptors close, and join() also waits for a callback in
// progress, so that callback must not wait for the destroying thread. Unlinking comes before the
// unlock: in the other order a new first copy could bind its socket and lose it here.
SingleInstance::~SingleInstance() {
  uint64_t one = 1;
  (void)!::write(wake_fd_.get(), &one, sizeof(one));
  if (thread_.joinable()) thread_.join();
  ::unlink(socket_path_.c_str());
  listen_fd_.reset();
  wake_fd_.reset();
  lock_fd_.reset();  // releases the lock last, after the socket is gone
}

void SingleInstance::listen_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_.get(), POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      log::error(kTarget, "{}", errno_text("poll"));
      return;
    }
    // Checked before the listener, so shutdown wins over a waiting client.
    if (fds[1].revents) return;
    if (fds[0].revents & POLLIN) {
      UniqueFd client(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (client) serve(client.get());
    }
  }
}

// Clients are served one at a time on the listener thread, so a silent one delays the next by up
// to 3 seconds. The answer goes out after the callback returns; a callback that takes longer than
// the client's own 3 seconds makes that launch report no answer.
void SingleInstance::serve(int fd) {
  if (!same_user(fd)) {
    log::warn(kTarget, "ignored a request from another user");
    return;
  }
  if (read_some(fd, kShowRequest.size(), kReplyTimeoutMs) != kShowRequest) return;
  if (on_second_launch_) on_second_launch_();
  (void)write_all(fd, kShowAnswer);
}

}  // namespace quor::platform::xdg
