// The real program under the private desktop of scripts/desktop-env: start,
// windows, second launch, close to tray with the geometry kept, start
// minimised. Each test gives the program a fresh HOME and XDG folders.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <map>
#include <optional>

#include "core/json_record.h"
#include "core/paths.h"
#include "support/temp_dir.h"
#include "x11_probe.h"

// Launches the built binary as a child process and judges it from outside: by the windows on the X
// display, the log text and settings.json under a temporary HOME, and its exit code. The fixture
// prepares the environment map, a Program lays it over the inherited variables and owns one
// process, and X11Probe does the polling and the window requests. Launches that share the
// fixture's map share its folders, so a second launch can meet a running copy and a later start
// finds the stored settings.
extern char** environ;

namespace quor::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kMainTitle = "Quor Dive";

class Program {
 public:
  // Merging goes through a map so that a name in `env` replaces the inherited value instead of
  // appearing twice. A failed spawn leaves pid_ at -1, which started() reports.
  Program(const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      // Only the first '=' splits, so a value may hold more of them: A=b=c gives the name A and
      // the value b=c.
      auto eq = kv.find('=');
      if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> storage;
    for (auto& [k, v] : merged) storage.push_back(k + "=" + v);
    // envp points into the strings of `storage`, so `storage` must be full before this loop and
    // stay alive until the spawn returns.
    std::vector<char*> envp;
    for (auto& s : storage) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(QUOR_BINARY), nullptr};
    if (posix_spawn(&pid_, QUOR_BINARY, nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ~Program() { stop(); }

  // The exit code once the process has ended within `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        // The child is reaped and its pid may be given to another process, so forgetting it keeps
        // stop() from signalling a stranger.
        pid_ = -1;
        // Death by a signal is reported as a shell does it: SIGTERM (15) gives 143 and can't pass
        // for exit code 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  // SIGTERM lets the program shut down by itself; SIGKILL follows if it is still there after 5 s,
  // and the second wait reaps it.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!wait_exit(5s)) {
      kill(pid_, SIGKILL);
      wait_exit(5s);
    }
  }
  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    env_ = {{"HOME", (tmp_ / "home").string()},
            {"XDG_DATA_HOME", (tmp_ / "home/.local/share").string()},
            {"XDG_CONFIG_HOME", (tmp_ / "home/.config").string()},
            {"XDG_CACHE_HOME", (tmp_ / "home/.cache").string()},
            {"XDG_RUNTIME_DIR", (tmp_ / "run").string()}};
    fs::create_directories(tmp_ / "home");
    fs::create_directories(tmp_ / "run");
    // The XDG rules ask for a runtime directory that only its owner can access.
    fs::permissions(tmp_ / "run", fs::perms::owner_all);
  }
  fs::path data_dir() const { return tmp_ / "home/.local/share/red.ororodav.odurode"; }

  std::string log_text() const {
    std::string all;
    std::error_code ec;
    // With `ec` a missing logs folder gives an empty range instead of an exception, so polling can
    // begin before the program has created it.
    for (auto& e : fs::directory_iterator(data_dir() / "logs", ec)) all += read_file(e.path()).value_or("");
    return all;
  }
  bool logged(const std::string& needle) const { return log_text().find(needle) != std::string::npos; }

  // A missing file, text that doesn't parse and an absent key all give nullopt, so a caller can
  // simply poll until the value is there.
  std::optional<json::Value> stored(const std::string& key) const {
    auto text = read_file(data_dir() / "settings.json");
    if (!text) return std::nullopt;
    auto doc = json::parse(*text);
    if (!doc || !doc->value.contains(key)) return std::nullopt;
    return doc->value[key];
  }

  std::optional<XWindowInfo> wait_main_mapped(std::chrono::milliseconds timeout = 20s) {
    std::optional<XWindowInfo> found;
    X11Probe::wait_for([&] { return (found = x_.find_viewable(kMainTitle)).has_value(); }, timeout);
    return found;
  }

  TempDir tmp_;
  std::map<std::string, std::string> env_;
  X11Probe x_;
};

TEST_F(ProgramTest, StartsWithMainSecondLaunchShowsItCloseKeepsGeometry) {
  // The probe uses its display pointer unchecked when it searches, so a null one has to end the
  // test here.
  ASSERT_TRUE(x_) << "no X display";
  auto program = std::make_unique<Program>(env_);
  ASSERT_TRUE(program->started());

  auto main = wait_main_mapped();
  ASSERT_TRUE(main) << "main was never mapped";
  EXPECT_EQ(main->width, 900);
  EXPECT_EQ(main->height, 700);
  ASSERT_TRUE(X11Probe::wait_for([&] { return logged("Quor-Varnu started"); }, 10s));
  EXPECT_TRUE(fs::exists(data_dir() / "quor_varnu.db"));
  EXPECT_FALSE(x_.find_viewable("Quor Dive Capsule"));  // created hidden

  // Resize and move, then close: the window hides and its geometry is kept.
  x_.move_resize(main->id, 100, 80, 1000, 750);
  // The resize is only a request to the server; closing before it took effect could store the old
  // size.
  ASSERT_TRUE(X11Probe::wait_for(
      [&] {
        auto w = x_.find_viewable(kMainTitle);
        return w && w->width == 1000 && w->height == 750;
      },
      5s));
  x_.request_close(main->id);
  ASSERT_TRUE(X11Probe::wait_for([&] { return !x_.find_viewable(kMainTitle); }, 5s)) << "close did not hide main";
  // The geometry is written off the main thread, just after the hide.
  std::optional<json::Value> state;
  ASSERT_TRUE(X11Probe::wait_for([&] { return (state = stored("window_state")).has_value(); }, 5s))
      << "no window_state in settings.json";
  EXPECT_EQ((*state)["width"], 1000);
  EXPECT_EQ((*state)["height"], 750);

  // A second launch exits 0 and makes the running copy show main again.
  Program second(env_);
  EXPECT_EQ(second.wait_exit(15s), 0);
  ASSERT_TRUE(wait_main_mapped(5s)) << "the second launch did not show main";

  // The next start restores the stored geometry.
  program.reset();
  Program again(env_);
  auto restored = wait_main_mapped();
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->width, 1000);
  EXPECT_EQ(restored->height, 750);
}

TEST_F(ProgramTest, StartMinimizedLeavesMainUnmappedUntilASecondLaunch) {
  ASSERT_TRUE(x_) << "no X display";
  fs::create_directories(data_dir());
  // Written before the launch, so that the program finds the setting when it starts.
  ASSERT_TRUE(write_file_atomic(data_dir() / "settings.json",
                                R"({"zod_config": {"start_minimized": true, "auto_start": false}})"));
  Program program(env_);
  ASSERT_TRUE(X11Probe::wait_for([&] { return logged("Quor-Varnu started"); }, 20s));
  // A window that should stay away can't be polled for, so this pause gives a wrongly shown one
  // time to appear.
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(x_.find_viewable(kMainTitle)) << "main was shown despite start_minimized";
  EXPECT_FALSE(fs::exists(tmp_ / "home/.config/autostart/quor-dive.desktop"));

  Program second(env_);
  EXPECT_EQ(second.wait_exit(15s), 0);
  EXPECT_TRUE(wait_main_mapped(5s));
}

TEST_F(ProgramTest, AutoStartEntryFollowsTheSetting) {
  ASSERT_TRUE(x_) << "no X display";
  {
    Program program(env_);  // the default settings ask for start at login
    ASSERT_TRUE(X11Probe::wait_for([&] { return logged("Quor-Varnu started"); }, 20s));
  }
  // The program has ended with the block above, so the entry has to outlast it.
  auto entry = read_file(tmp_ / "home/.config/autostart/quor-dive.desktop");
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->find(std::string("Exec=\"") + QUOR_BINARY + "\"\n"), std::string::npos) << *entry;
}

// Figures for scripts/measure-shell (run on request, never by the test suite):
// launch to `main` mapped, then, after 10 idle seconds with `main` closed to
// the tray, the CPU time used while idle and the proportional set size of
// the program and each of its web processes.
struct ProcFigures {
  std::string name;
  double cpu_seconds = 0;
  long pss_kb = 0;
};

std::optional<ProcFigures> proc_figures(int pid) {
  auto stat = read_file(fmt::format("/proc/{}/stat", pid));
  auto rollup = read_file(fmt::format("/proc/{}/smaps_rollup", pid));
  auto comm = read_file(fmt::format("/proc/{}/comm", pid));
  if (!stat || !rollup || !comm) return std::nullopt;
  ProcFigures f;
  f.name = comm->substr(0, comm->find('\n'));
  // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
  std::istringstream in(stat->substr(stat->rfind(')') + 2));
  std::vector<std::string> fields{std::istream_iterator<std::string>(in), {}};
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  // fields[0] is field 3 of the file, so field n sits at n - 3: utime at 11, stime at 12. At 100
  // ticks a second, 250 + 50 ticks make 3.0 s.
  f.cpu_seconds = (std::stod(fields[11]) + std::stod(fields[12])) / tick;
  // The colon keeps out longer names such as Pss_Anon; stol then skips the blanks and stops before
  // the unit.
  auto at = rollup->find("Pss:");
  if (at != std::string::npos) f.pss_kb = std::stol(rollup->substr(at + 4));
  return f;
}

std::vector<int> children_of(int pid) {
  std::vector<int> out;
  for (auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    auto stat = read_file(e.path() / "stat");
    if (!stat) continue;
    // The process name may itself contain spaces and parentheses, so the fields are counted from
    // the last ')'.
    std::istringstream in(stat->substr(stat->rfind(')') + 2));
    std::string state;
    int ppid = 0;
    in >> state >> ppid;
    if (ppid == pid) out.push_back(std::stoi(name));
  }
  return out;
}

TEST_F(ProgramTest, DISABLED_MeasureShell) {
  ASSERT_TRUE(x_) << "no X display";
  std::vector<double> launch_ms;
  for (int run = 0; run < 6; ++run) {
    // A new home for each run keeps stored settings from carrying over. It is declared before the
    // Program, so the process is stopped before its folder goes.
    TempDir home;
    auto env = env_;
    env["HOME"] = (home / "home").string();
    env["XDG_DATA_HOME"] = (home / "home/.local/share").string();
    env["XDG_CONFIG_HOME"] = (home / "home/.config").string();
    env["XDG_CACHE_HOME"] = (home / "home/.cache").string();
    auto t0 = std::chrono::steady_clock::now();
    Program p(env);
    // The 2 ms step, finer than the default 10 ms, keeps the polling error in the measured time
    // small.
    ASSERT_TRUE(X11Probe::wait_for([&] { return x_.find_viewable(kMainTitle).has_value(); }, 20s, 2ms));
    launch_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  // The cold run stays at index 0 and the other five are sorted behind it: 340, 300, 320, 310, 330
  // become 300 to 340, with the minimum at 1, the median 320 at 3 and the maximum at 5.
  std::sort(launch_ms.begin() + 1, launch_ms.end());
  std::printf("launch to main mapped: first (cold) %.0f ms, median of the next five %.0f ms (min %.0f, max %.0f)\n",
              launch_ms[0], launch_ms[3], launch_ms[1], launch_ms[5]);

  Program program(env_);
  auto main = wait_main_mapped();
  ASSERT_TRUE(main);
  std::this_thread::sleep_for(2s);  // let the page settle
  x_.request_close(main->id);
  ASSERT_TRUE(X11Probe::wait_for([&] { return !x_.find_viewable(kMainTitle); }, 5s));
  int pid = program.pid();
  // The set of processes is fixed before the idle period; one that starts later is not counted.
  auto before_ids = children_of(pid);
  before_ids.insert(before_ids.begin(), pid);
  std::map<int, ProcFigures> before;
  for (int id : before_ids)
    if (auto f = proc_figures(id)) before[id] = *f;
  std::this_thread::sleep_for(10s);
  long total_pss = 0;
  double total_idle_cpu = 0;
  std::printf("%-26s %12s %14s %10s\n", "process", "CPU total s", "CPU idle 10 s", "PSS MB");
  for (int id : before_ids) {
    auto f = proc_figures(id);
    if (!f) continue;
    double idle = f->cpu_seconds - before[id].cpu_seconds;
    // PSS divides each shared page among its users, so adding it up over processes doesn't count
    // shared memory twice.
    total_pss += f->pss_kb;
    total_idle_cpu += idle;
    std::printf("%-26s %12.2f %14.3f %10.1f\n", f->name.c_str(), f->cpu_seconds, idle, f->pss_kb / 1024.0);
  }
  std::printf("%-26s %12s %14.3f %10.1f\n", "total", "", total_idle_cpu, total_pss / 1024.0);
}

}  // namespace
}  // namespace quor::test
