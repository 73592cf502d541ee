// The database stores on a table kept at its cap of 5000 rows: one history
// row written with its prune (the end of every dictation), and the newest
// 200 rows read (the history page).

#include <benchmark/benchmark.h>

#include <string>

#include "storage/history_store.h"
#include "support/temp_dir.h"

namespace {

using quor::HistoryStore;
using quor::NewHistoryRow;

constexpr int kRows = 5000;

// The filler is 52 characters long, so the loop stops after six copies with a 312-character raw
// text; the polished text is that plus a suffix.
NewHistoryRow typical_row() {
  std::string raw;
  while (raw.size() < 300) raw += "this is a fairly ordinary sentence of dictated text ";
  return NewHistoryRow{"firefox", "Document", raw, raw + " (polished)", std::nullopt, 4200};
}

// A store over a fresh file holding kRows rows.
std::unique_ptr<HistoryStore> full_store(const quor::test::TempDir& dir) {
  auto path = dir / "quor_varnu.db";
  // The store is opened first because the raw connection below creates no table and its insert
  // needs one in the fresh file.
  auto store = HistoryStore::open(path);
  if (!store) return nullptr;
  auto raw = quor::sqlite::Connection::open(path);
  // One transaction around all the inserts; without it SQLite would commit every row on its own
  // and the set-up would take far longer.
  if (!raw || !raw->execute("BEGIN")) return nullptr;
  auto row = typical_row();
  for (int i = 0; i < kRows; ++i) {
    auto insert = raw->prepare(quor::db::kInsertHistory);
    // Parameters count from 1. The duration is dereferenced unchecked, which holds because
    // typical_row always sets it.
    if (!insert || !insert->bind(1, "2025-01-01T12:00:00") || !insert->bind(2, row.zod_name) ||
        !insert->bind(3, row.zod_dera) || !insert->bind(4, row.raw_text) || !insert->bind(5, row.polished_text) ||
        !insert->bind(6, std::nullopt) || !insert->bind(7, *row.duration_ms) || !insert->run()) {
      return nullptr;
    }
  }
  if (!raw->execute("COMMIT")) return nullptr;
  return std::move(*store);
}

void BM_InsertHistoryRowWithPrune(benchmark::State& state) {
  quor::test::TempDir dir;
  // Declared after dir, so the store is destroyed before the directory that holds its file.
  auto store = full_store(dir);
  if (!store) {
    state.SkipWithError("set-up failed");
    return;
  }
  const auto row = typical_row();
  for (auto _ : state) {
    // The table starts at kRows, so the first insert already takes it to 5001 and gives the prune
    // a row over the cap.
    if (!store->insert_and_prune(row)) {
      state.SkipWithError("insert failed");
      return;
    }
  }
}
BENCHMARK(BM_InsertHistoryRowWithPrune)->Unit(benchmark::kMicrosecond);

void BM_ListNewest200(benchmark::State& state) {
  quor::test::TempDir dir;
  auto store = full_store(dir);
  if (!store) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    auto rows = store->list(200, 0);
    // With 5000 rows a full page must come back; a shorter one would time less work than the name
    // says.
    if (!rows || rows->size() != 200) {
      state.SkipWithError("list failed");
      return;
    }
    benchmark::DoNotOptimize(rows->data());
  }
}
BENCHMARK(BM_ListNewest200)->Unit(benchmark::kMicrosecond);

}  // namespace
