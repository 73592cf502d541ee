#include "storage/database.h"

namespace quor::db {

Result<std::unique_ptr<GuardedConnection>> GuardedConnection::open(const std::filesystem::path& path,
                                                                   std::string_view create_table,
                                                                   const sqlite::OpenOptions& options) {
  auto conn = sqlite::Connection::open(path, options);
  if (!conn) return fail(std::move(conn.error()));
  // On any failure below `conn` goes out of scope and closes the handle.
  if (auto r = conn->execute(kJournalModeWal); !r) return fail(std::move(r.error()));
  // With a write-ahead log, syncing at checkpoints instead of at every commit
  // keeps the database consistent after a crash or power cut (a power cut may
  // lose the newest commits, never corrupt older ones) and makes the per-
  // dictation history insert several times cheaper.
  if (auto r = conn->execute(kSynchronousNormal); !r) return fail(std::move(r.error()));
  if (auto r = conn->execute(kCacheSize); !r) return fail(std::move(r.error()));
  if (auto r = conn->execute(create_table); !r) return fail(std::move(r.error()));
  return std::make_unique<GuardedConnection>(std::move(*conn));
}

}  // namespace quor::db
