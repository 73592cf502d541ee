// The real program under the private desktop of scripts/desktop-env: start,
// windows, second launch, close to tray with the geometry kept, start
// minimised. Each test gives the program a fresh HOME and XDG folders.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>

#include "core/json_record.h"
#include "core/paths.h"
#include "support/temp_dir.h"
#include "x11_probe.h"

extern char** environ;

namespace quor::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kMainTitle = "Quor Dive";

class Program {
 public:
  Program(const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      auto eq = kv.find('=');
      if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> storage;
    for (auto& [k, v] : merged) storage.push_back(k + "=" + v);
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
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!wait_exit(5s)) {
      kill(pid_, SIGKILL);
      wait_exit(5s);
    }
  }
  bool started() const { return pid_ > 0; }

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
    fs::permissions(tmp_ / "run", fs::perms::owner_all);
  }
  fs::path data_dir() const { return tmp_ / "home/.local/share/red.ororodav.odurode"; }

  std::string log_text() const {
    std::string all;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(data_dir() / "logs", ec)) all += read_file(e.path()).value_or("");
    return all;
  }
  bool logged(const std::string& needle) const { return log_text().find(needle) != std::string::npos; }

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
  ASSERT_TRUE(X11Probe::wait_for(
      [&] {
        auto w = x_.find_viewable(kMainTitle);
        return w && w->width == 1000 && w->height == 750;
      },
      5s));
  x_.request_close(main->id);
  ASSERT_TRUE(X11Probe::wait_for([&] { return !x_.find_viewable(kMainTitle); }, 5s)) << "close did not hide main";
  auto state = stored("window_state");
  ASSERT_TRUE(state) << "no window_state in settings.json";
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
  ASSERT_TRUE(write_file_atomic(data_dir() / "settings.json",
                                R"({"zod_config": {"start_minimized": true, "auto_start": false}})"));
  Program program(env_);
  ASSERT_TRUE(X11Probe::wait_for([&] { return logged("Quor-Varnu started"); }, 20s));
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
  auto entry = read_file(tmp_ / "home/.config/autostart/quor-dive.desktop");
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->find(std::string("Exec=\"") + QUOR_BINARY + "\"\n"), std::string::npos) << *entry;
}

}  // namespace
}  // namespace quor::test
