#include "storage/database.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace quor::db {

std::optional<TableFault> check_tables(const std::filesystem::path& path, const sqlite::OpenOptions& options) {
  // stat, not open: opening a FIFO blocks until a writer comes, and a device
  // reads without end.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
  } else if (!S_ISREG(st.st_mode)) {
    return TableFault{0, Error("not a regular file")};
  }
  // SQLite keeps the journal, the log and the -shm file beside the file a
  // link names. One that is no regular file is refused like the file: SQLite
  // would wait on a FIFO there for a writer, or fail on it only after the
  // stores switched the file to WAL.
  std::error_code ec;
  std::filesystem::path file = std::filesystem::canonical(path, ec);
  if (ec) file = path;
  bool with_log = false;
  for (std::string_view suffix : {"-journal", "-wal", "-shm"}) {
    const std::string beside = file.native() + std::string(suffix);
    if (::stat(beside.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) return TableFault{0, Error(beside + " is not a regular file")};
    if (suffix == "-wal") with_log = true;
  }
  // Read-write as the stores open it, so that a hot journal is rolled back
  // first. A log is read and left as it is: neither copied into the file nor
  // removed on close.
  sqlite::OpenOptions reading = options;
  reading.access = sqlite::OpenOptions::Access::kExisting;
  reading.checkpoint_on_close = !with_log;
  auto conn = sqlite::Connection::open(path, reading);
  if (!conn) return TableFault{0, std::move(conn.error())};
  // Preparing reads the schema under a shared lock (rolling back a hot
  // journal first) and finds a name held by an index, or a file that is no
  // database; it writes nothing.
  for (std::size_t i = 0; i < std::size(kTables); ++i) {
    if (auto create = conn->prepare(kTables[i].create); !create) return TableFault{i, std::move(create.error())};
  }
  return std::nullopt;
}

Result<std::unique_ptr<GuardedConnection>> GuardedConnection::open(const std::filesystem::path& path,
                                                                   std::string_view create_table,
                                                                   const sqlite::OpenOptions& options) {
  auto conn = sqlite::Connection::open(path, options);
  if (!conn) return fail(std::move(conn.error()));
  // On any failure below `conn` goes out of scope and closes the handle.
  if (auto r = conn->execute_waiting(kJournalModeWal); !r) return fail(std::move(r.error()));
  if (auto r = conn->execute(kCacheSize); !r) return fail(std::move(r.error()));
  if (auto r = conn->execute(create_table); !r) return fail(std::move(r.error()));
  return std::make_unique<GuardedConnection>(std::move(*conn));
}

}  // namespace quor::db
