/*
 * Finds the application's data folder, makes a folder private to its user, and reads and replaces
 * whole files. Failures come back as error values naming the path and usually the system's reason.
 */
#include "core/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>

namespace quor {
namespace fs = std::filesystem;

Result<fs::path> app_data_dir() {
  // Only an absolute path counts; an unset, empty or relative value falls through to HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    return fs::path(xdg) / kIdentifier;
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    return fs::path(home) / ".local" / "share" / kIdentifier;
  }
  return fail("the application data folder cannot be resolved: neither XDG_DATA_HOME nor HOME is set");
}

Status create_private_dir(const fs::path& dir) {
  std::error_code ec;
  // A folder that already exists is no error here; its owner and mode are checked below.
  fs::create_directories(dir, ec);
  if (ec) return fail(fmt::format("cannot create the folder {}: {}", dir.string(), ec.message()));
  // Checked and changed through one descriptor, so a folder swapped for
  // another between the two steps is never the one changed.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(fmt::format("cannot open the folder {}: {}", dir.string(), std::strerror(errno)));
  struct stat st {};
  Status result;
  if (::fstat(fd, &st) != 0) {
    result = fail(fmt::format("cannot read the folder {}: {}", dir.string(), std::strerror(errno)));
  } else if (st.st_uid != ::geteuid()) {
    result = fail(
        fmt::format("the folder {} belongs to another user (uid {}); it is left as it is", dir.string(), st.st_uid));
  } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    result = fail(fmt::format("cannot make the folder {} private: {}", dir.string(), std::strerror(errno)));
  }
  ::close(fd);
  return result;
}

// Writes a temporary file beside the target and renames it over, so readers see the old content or
// the new, never a mix. It must be in the same folder because a rename cannot cross file systems.
// `mode` is still reduced by the process umask.
Status write_file_atomic(const fs::path& path, std::string_view content, unsigned mode) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  fs::path tmp = path;
  tmp += fmt::format(".{:016x}.tmp", rng());
  // O_EXCL makes an existing file of that name an error instead of overwriting it.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail(fmt::format("cannot create {}: {}", tmp.string(), std::strerror(errno)));
  auto cleanup = [&](std::string what) {
    // Saved first because close and unlink may change errno.
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(fmt::format("cannot write {}: {}: {}", path.string(), what, std::strerror(err)));
  };
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return cleanup("write");
    }
    // A write may take only part of the data: with 10 bytes left and 4 written, the next round
    // sends the remaining 6.
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Must come before the rename, or a crash could leave the final name pointing at data that never
  // reached the disk.
  if (::fsync(fd) != 0) return cleanup("fsync");
  // Does not go through cleanup, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return fail(fmt::format("cannot write {}: close: {}", path.string(), std::strerror(errno)));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail(fmt::format("cannot replace {}: {}", path.string(), std::strerror(err)));
  }
  // Make the rename itself durable.
  if (int dfd =
          ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  // Failing to open or sync the folder is not reported, as the file has already been replaced.
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
  std::ostringstream ss;
  ss << in.rdbuf();
  // Checks the input stream only: an empty file sets the fail bit on `ss`, yet correctly reads as
  // an empty string.
  if (in.bad()) return fail(fmt::format("cannot read {}", path.string()));
  return ss.str();
}

}  // namespace quor
