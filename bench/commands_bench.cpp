// The page's commands through the dispatcher, as the bridge runs them: the
// statistics and the history page over a history table at its cap of 5000
// rows, and the round trip of a command whose body does nothing (dispatch,
// the hand-over to the pool, the answer back to the waiting thread).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "commands/statistics.h"
#include "core/time.h"
#include "runtime/task_pool.h"
#include "storage/database.h"
#include "storage/sqlite.h"
#include "support/command_fixture.h"

namespace {

using namespace quor;
using commands::Json;

constexpr int kRows = 5000;

// The program's commands as the tests wire them (real stores, settings and
// dispatcher on the program's task pool) over a database of kRows typical
// dictations, four a day over the last years, newest last.
struct Program : test::CommandFixture {
  Program() { fill(dir / "quor_varnu.db"); }

  static void fill(const std::filesystem::path& path) {
    std::string polished;
    while (polished.size() < 300) polished += "this is a fairly ordinary sentence of dictated text ";
    auto raw = sqlite::Connection::open(path).value();
    (void)raw.execute("BEGIN");
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < kRows; ++i) {
      auto insert = raw.prepare(db::kInsertHistory).value();
      const auto at = now - std::chrono::hours(6) * (kRows - i);
      (void)insert.bind(1, local_timestamp(at));
      (void)insert.bind(2, "firefox");
      (void)insert.bind(3, "Document");
      (void)insert.bind(4, polished + " raw");
      (void)insert.bind(5, polished);
      (void)insert.bind(6, std::nullopt);
      (void)insert.bind(7, std::int64_t{4200});
      (void)insert.run();
    }
    (void)raw.execute("COMMIT");
  }

  // Dispatches and waits; the answer is left where it arrived (the page's
  // side of the bridge is not measured).
  bool ok(const char* name, Json args = Json::object()) {
    auto pending = send(name, std::move(args));
    return pending->wait() && pending->ok();
  }
};

// get_stats + get_time_stats + get_history(200, 0), one after another, as the
// home and history pages ask for them.
void BM_StatsAndHistoryPage(benchmark::State& state) {
  Program p;
  for (auto _ : state) {
    if (!p.ok("get_stats") || !p.ok("get_time_stats") || !p.ok("get_history", {{"limit", 200}, {"offset", 0}})) {
      state.SkipWithError("a command failed");
      return;
    }
  }
}
BENCHMARK(BM_StatsAndHistoryPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Command(benchmark::State& state, const char* name, Json args) {
  Program p;
  for (auto _ : state) {
    if (!p.ok(name, args)) {
      state.SkipWithError("the command failed");
      return;
    }
  }
}
BENCHMARK_CAPTURE(BM_Command, get_stats, "get_stats", Json::object())
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Command, get_time_stats, "get_time_stats", Json::object())
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Command, get_history_200_of_5000, "get_history", Json{{"limit", 200}, {"offset", 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The parts of get_time_stats: the store's visit of the rows alone, the
// visit with each row counted, and the per-day figures from counted rows
// (no dispatcher, no JSON).
void BM_TimeStatsParts(benchmark::State& state) {
  Program p;
  std::vector<commands::CountedRow> counted;
  (void)p.history->visit_time_stats_rows(
      [&](const HistoryStatsView& row) { counted.push_back(commands::count_row(row)); });
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: {
        std::size_t n = 0;
        (void)p.history->visit_time_stats_rows([&](const HistoryStatsView&) { ++n; });
        benchmark::DoNotOptimize(n);
        break;
      }
      case 1: {
        std::vector<commands::CountedRow> rows;
        rows.reserve(kRows);
        (void)p.history->visit_time_stats_rows(
            [&](const HistoryStatsView& row) { rows.push_back(commands::count_row(row)); });
        benchmark::DoNotOptimize(rows);
        break;
      }
      default: benchmark::DoNotOptimize(commands::time_stats(counted));
    }
  }
  static const char* const labels[] = {"visit rows", "visit and count", "per-day figures"};
  state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_TimeStatsParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A task command whose body does nothing: dispatch, pool hand-over, answer,
// and the waiting thread woken, as the page's (GTK) thread is: its own sleep
// and wake-up are in the figure.
void BM_RoundTripEmptyTask(benchmark::State& state) {
  runtime::TaskPool pool(2);
  commands::Dispatcher d([&pool](std::function<void()> task) {
    (void)pool.spawn_blocking(std::move(task));
    return true;
  });
  d.add("noop", commands::RunMode::task,
        commands::CommandBody([](const commands::Invocation&) -> Result<Json> { return nullptr; }));
  for (auto _ : state) {
    auto call = std::make_shared<test::PageCall>();
    d.dispatch(call->make("noop", Json::object()));
    call->wait();
  }
  d.shutdown();
}
BENCHMARK(BM_RoundTripEmptyTask)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// The same for a command that runs at once (no thread hand-over).
void BM_RoundTripEmptyAtOnce(benchmark::State& state) {
  commands::Dispatcher d([](std::function<void()>) { return false; });
  d.add("noop", commands::RunMode::at_once,
        commands::CommandBody([](const commands::Invocation&) -> Result<Json> { return nullptr; }));
  for (auto _ : state) {
    auto call = std::make_shared<test::PageCall>();
    d.dispatch(call->make("noop", Json::object()));
    call->wait();
  }
}
BENCHMARK(BM_RoundTripEmptyAtOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
