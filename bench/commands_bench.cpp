// The page's commands through the dispatcher, as the bridge runs them: the
// statistics and the history page over a history table at its cap of 5000
// rows, and the round trip of a command whose body does nothing (dispatch,
// the hand-over to the pool, the answer back to the waiting thread).

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "commands/command_table.h"
#include "commands/hotkey_switch.h"
#include "commands/statistics.h"
#include "core/time.h"
#include "runtime/task_pool.h"
#include "storage/database.h"
#include "storage/sqlite.h"
#include "support/fake_credential_store.h"
#include "support/fake_desktop_services.h"
#include "support/temp_dir.h"

namespace {

using namespace quor;
using commands::Json;

constexpr int kRows = 5000;

// Waits for the answer of one call.
class Waiter {
 public:
  std::shared_ptr<commands::Responder> responder() {
    return std::make_shared<commands::Responder>([this](bool ok, Json v) {
      std::lock_guard lock(mu_);
      ok_ = ok;
      value_ = std::move(v);
      done_ = true;
      cv_.notify_one();
    });
  }
  bool wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return done_; });
    done_ = false;
    return ok_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  bool ok_ = false;
  Json value_;
};

class NoRecording final : public commands::RecordingControl {
 public:
  void start(std::function<void()> done) override { done(); }
  void stop_and_process(std::function<void()> done) override { done(); }
  void abort() override {}
};

// The program's commands over a database of kRows typical dictations, one
// to four a day over the last months, and the command pool of the program.
struct Program {
  Program() {
    fill(dir / "quor_varnu.db");
    commands::add_page_commands(dispatcher, context, network);
  }
  ~Program() { dispatcher.shutdown(); }

  void fill(const std::filesystem::path& path) {
    std::string polished;
    while (polished.size() < 300) polished += "this is a fairly ordinary sentence of dictated text ";
    auto raw = sqlite::Connection::open(path).value();
    (void)raw.execute("BEGIN");
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < kRows; ++i) {
      auto insert = raw.prepare(db::kInsertHistory).value();
      const auto at = now - std::chrono::hours(6) * (kRows - i);  // four a day, newest last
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

  bool call(Waiter& waiter, const char* name, Json args = Json::object()) {
    dispatcher.dispatch(commands::Invocation{name, std::move(args), "main", waiter.responder()});
    return waiter.wait();
  }

  test::TempDir dir;
  test::CallLog log;
  runtime::TaskPool pool{2};
  test::FakeCredentialStore credentials;
  ServiceKeys keys{credentials, [](const std::string&) -> std::optional<std::string> { return std::nullopt; }};
  SettingsFile settings{dir.path()};
  DefaultModelsOnce models{std::optional<DefaultModels>()};
  ConfigManager config{settings, keys, models};
  std::unique_ptr<HistoryStore> history = HistoryStore::open(dir / "quor_varnu.db").value();
  std::unique_ptr<DictionaryStore> dictionary = DictionaryStore::open(dir / "quor_varnu.db").value();
  std::unique_ptr<SnippetStore> snippets = SnippetStore::open(dir / "quor_varnu.db").value();
  HotkeyModeCache hotkey_mode;
  CloseToTrayCache close_to_tray;
  UiLanguageCache ui_language;
  HotkeyConflict hotkey_conflict;
  NullEventSink events;
  NoRecording recording;
  commands::HotkeySwitch hotkeys{{}};
  test::FakeOpener opener{log};
  commands::CommandContext context{
      .config = config,
      .history = *history,
      .dictionary = *dictionary,
      .snippets = *snippets,
      .hotkey_mode = hotkey_mode,
      .close_to_tray = close_to_tray,
      .ui_language = ui_language,
      .hotkey_conflict = hotkey_conflict,
      .events = events,
      .recording = recording,
      .hotkeys = hotkeys,
      .opener = opener,
  };
  commands::NetworkCommandDeps network{.config = config};
  commands::Dispatcher dispatcher{[this](std::function<void()> task) {
    (void)pool.spawn_blocking(std::move(task));
    return true;
  }};
};

// get_stats + get_time_stats + get_history(200, 0), one after another, as the
// home and history pages ask for them.
void BM_StatsAndHistoryPage(benchmark::State& state) {
  Program p;
  Waiter w;
  for (auto _ : state) {
    if (!p.call(w, "get_stats") || !p.call(w, "get_time_stats") ||
        !p.call(w, "get_history", {{"limit", 200}, {"offset", 0}})) {
      state.SkipWithError("a command failed");
      return;
    }
  }
}
BENCHMARK(BM_StatsAndHistoryPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Command(benchmark::State& state, const char* name, Json args) {
  Program p;
  Waiter w;
  for (auto _ : state) {
    if (!p.call(w, name, args)) {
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

// The parts of get_time_stats: reading the rows (the store), and the
// computation over rows already in memory.
void BM_TimeStatsParts(benchmark::State& state) {
  Program p;
  const bool read_only = state.range(0) == 0;
  auto rows = p.history->time_stats_rows().value();
  for (auto _ : state) {
    if (read_only) {
      benchmark::DoNotOptimize(p.history->time_stats_rows());
    } else {
      benchmark::DoNotOptimize(commands::time_stats(rows));
    }
  }
  state.SetLabel(read_only ? "read rows" : "compute");
}
BENCHMARK(BM_TimeStatsParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A task command whose body does nothing: dispatch, pool hand-over, answer,
// and the waiting thread woken.
void BM_RoundTripEmptyTask(benchmark::State& state) {
  runtime::TaskPool pool(2);
  commands::Dispatcher d([&pool](std::function<void()> task) {
    (void)pool.spawn_blocking(std::move(task));
    return true;
  });
  d.add("noop", commands::RunMode::task,
        commands::CommandBody([](const commands::Invocation&) -> Result<Json> { return nullptr; }));
  Waiter w;
  for (auto _ : state) {
    d.dispatch(commands::Invocation{"noop", Json::object(), "main", w.responder()});
    w.wait();
  }
  d.shutdown();
}
BENCHMARK(BM_RoundTripEmptyTask)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// The same for a command that runs at once (no thread hand-over).
void BM_RoundTripEmptyAtOnce(benchmark::State& state) {
  commands::Dispatcher d([](std::function<void()>) { return false; });
  d.add("noop", commands::RunMode::at_once,
        commands::CommandBody([](const commands::Invocation&) -> Result<Json> { return nullptr; }));
  Waiter w;
  for (auto _ : state) {
    d.dispatch(commands::Invocation{"noop", Json::object(), "main", w.responder()});
    w.wait();
  }
}
BENCHMARK(BM_RoundTripEmptyAtOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
