// The real program's life outside its windows, under the private desktop of
// scripts/desktop-env: the data folder made private, a hand-broken
// settings.json left alone, SIGTERM and a close without the tray as the
// normal quit, a refused data folder of another user, and quitting at
// awkward moments (right after launch, while the keyring does not answer).
// Run under the asan preset these also check that no quit touches a
// destroyed object: a sanitizer report ends the process with another code.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "core/paths.h"
#include "support/temp_dir.h"
#include "x11_probe.h"

extern char** environ;

namespace quor::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The program as a child process with its output in a file.
class Child {
 public:
  Child(const std::map<std::string, std::string>& env, const fs::path& output) {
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>(QUOR_BINARY), nullptr};
    if (posix_spawn(&pid_, QUOR_BINARY, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code (128 + signal when killed) once ended within `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    std::optional<int> code;
    X11Probe::wait_for(
        [&] {
          if (pid_ <= 0) return true;
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
          pid_ = -1;
          code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        },
        timeout, 20ms);
    return code;
  }
  void signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  // Whether the program has taken over SIGTERM (its handler is installed),
  // from the caught-signals mask in /proc.
  [[nodiscard]] bool catches_sigterm() const {
    auto status = read_file(fmt::format("/proc/{}/status", pid_));
    if (!status) return false;
    auto at = status->find("SigCgt:");
    if (at == std::string::npos) return false;
    unsigned long long mask = std::stoull(status->substr(at + 7), nullptr, 16);
    return (mask >> (SIGTERM - 1)) & 1;
  }
  [[nodiscard]] bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class LifecycleTest : public ::testing::Test {
 protected:
  LifecycleTest() {
    env_ = {{"HOME", (tmp_ / "home").string()},
            {"XDG_DATA_HOME", (tmp_ / "home/.local/share").string()},
            {"XDG_CONFIG_HOME", (tmp_ / "home/.config").string()},
            {"XDG_CACHE_HOME", (tmp_ / "home/.cache").string()},
            {"XDG_RUNTIME_DIR", (tmp_ / "run").string()}};
    fs::create_directories(tmp_ / "home");
    fs::create_directories(tmp_ / "run");
    fs::permissions(tmp_ / "run", fs::perms::owner_all);
  }
  void SetUp() override {
    if (!x_) GTEST_SKIP() << "needs scripts/desktop-env (an X display)";
  }
  void TearDown() override {
    if (HasFailure()) std::fprintf(stderr, "--- program output ---\n%s\n", output().c_str());
  }

  fs::path data_dir() const { return tmp_ / "home/.local/share/red.ororodav.odurode"; }
  fs::path socket_path() const { return tmp_ / "run/red.ororodav.odurode/instance.sock"; }
  std::string output() const { return read_file(tmp_ / "output.txt").value_or(""); }
  bool printed(const std::string& needle) const { return output().find(needle) != std::string::npos; }

  // Each launch starts a fresh output file.
  std::unique_ptr<Child> launch() {
    fs::remove(tmp_ / "output.txt");
    auto child = std::make_unique<Child>(env_, tmp_ / "output.txt");
    EXPECT_TRUE(child->started());
    return child;
  }
  // Launches and waits for the end of set-up.
  std::unique_ptr<Child> launch_started() {
    auto child = launch();
    EXPECT_TRUE(X11Probe::wait_for([&] { return printed("Quor-Varnu started"); }, 60s)) << "never started";
    return child;
  }
  void write_settings(const std::string& text) {
    fs::create_directories(data_dir());
    ASSERT_TRUE(write_file_atomic(data_dir() / "settings.json", text));
  }
  // Settings that keep the program off the user's login and hidden.
  static constexpr const char* kQuietSettings =
      R"({"zod_config": {"auto_start": false, "start_minimized": true, "output_mode_migrated": true}})";

  TempDir tmp_;
  std::map<std::string, std::string> env_;
  X11Probe x_;
};

TEST_F(LifecycleTest, AnExistingOpenDataFolderBecomesPrivateAndNewFilesAreTheUsersAlone) {
  write_settings(kQuietSettings);
  fs::create_directories(data_dir() / "logs");
  fs::create_directories(data_dir() / "recordings");
  for (const fs::path& d : {data_dir(), data_dir() / "logs", data_dir() / "recordings"})
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);

  auto program = launch_started();
  for (const fs::path& d : {data_dir(), data_dir() / "logs", data_dir() / "recordings", data_dir() / "webview"}) {
    EXPECT_EQ(mode_of(d), 0700u) << d;
  }
  // The database with its write-ahead log, and the log file.
  ASSERT_TRUE(X11Probe::wait_for([&] { return fs::exists(data_dir() / "quor_varnu.db-wal"); }, 10s));
  for (const char* name : {"quor_varnu.db", "quor_varnu.db-wal", "quor_varnu.db-shm"}) {
    EXPECT_EQ(mode_of(data_dir() / name), 0600u) << name;
  }
  int logs = 0;
  for (const auto& e : fs::directory_iterator(data_dir() / "logs")) {
    ++logs;
    EXPECT_EQ(mode_of(e.path()), 0600u) << e.path();
  }
  EXPECT_EQ(logs, 1);
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait_exit(30s), 0);
}

TEST_F(LifecycleTest, SigtermAndSigintQuitInOrder) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    write_settings(kQuietSettings);
    auto program = launch_started();
    ASSERT_TRUE(fs::exists(socket_path()));
    program->signal(sig);
    EXPECT_EQ(program->wait_exit(30s), 0);
    EXPECT_TRUE(printed("Quor Dive exits with code 0"));
    EXPECT_FALSE(fs::exists(socket_path()));
  }
}

TEST_F(LifecycleTest, ClosingMainWithoutCloseToTrayQuits) {
  write_settings(R"({"zod_config": {"auto_start": false, "close_to_tray": false, "output_mode_migrated": true}})");
  auto program = launch_started();
  std::optional<XWindowInfo> main;
  ASSERT_TRUE(X11Probe::wait_for([&] { return (main = x_.find_viewable("Quor Dive")).has_value(); }, 20s));
  x_.request_close(main->id);
  EXPECT_EQ(program->wait_exit(30s), 0);
  EXPECT_FALSE(fs::exists(socket_path()));
  // No geometry is saved without close to tray.
  EXPECT_EQ(read_file(data_dir() / "settings.json").value().find("window_state"), std::string::npos);
}

TEST_F(LifecycleTest, AHandBrokenSettingsFileIsNeverOverwritten) {
  const std::string broken =
      "{\n  \"zod_config\": {\"auto_start\": false, \"theme\": \"dark\",},\n  \"onboarding_completed\": true\n}\n";
  write_settings(broken);
  auto program = launch_started();
  std::optional<XWindowInfo> main;
  ASSERT_TRUE(X11Probe::wait_for([&] { return (main = x_.find_viewable("Quor Dive")).has_value(); }, 20s));
  x_.request_close(main->id);  // close to tray (the default): would save the geometry
  ASSERT_TRUE(X11Probe::wait_for([&] { return !x_.find_viewable("Quor Dive"); }, 10s));
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait_exit(30s), 0);
  EXPECT_EQ(read_file(data_dir() / "settings.json").value(), broken);
}

TEST_F(LifecycleTest, ADataFolderOfAnotherUserIsAFatalErrorNamingIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
  fs::create_directories(data_dir());
  ASSERT_EQ(::chmod(data_dir().c_str(), 0755), 0);
  ASSERT_EQ(::chown(data_dir().c_str(), 65534, 65534), 0);
  auto program = launch();
  EXPECT_EQ(program->wait_exit(60s), 101);
  EXPECT_TRUE(printed("fatal error: the folder " + data_dir().string() + " belongs to another user"));
  EXPECT_EQ(mode_of(data_dir()), 0755u);
}

TEST_F(LifecycleTest, QuitRightAfterLaunch) {
  write_settings(kQuietSettings);
  // From the moment the program takes over SIGTERM: at once (logging and the
  // shell not yet up), during the windows' and stores' set-up, and about
  // when set-up ends.
  for (auto delay : {0ms, 300ms, 1000ms}) {
    SCOPED_TRACE(delay.count());
    auto program = launch();
    ASSERT_TRUE(X11Probe::wait_for([&] { return program->catches_sigterm(); }, 30s));
    std::this_thread::sleep_for(delay);
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait_exit(60s), 0);
    EXPECT_FALSE(fs::exists(socket_path()));
  }
}

// The process of the session's keyring (gnome-keyring-daemon of
// scripts/desktop-env), found through the bus that names it.
std::optional<pid_t> keyring_pid() {
  FILE* p = popen(
      "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
      "--method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets 2>/dev/null",
      "r");
  if (!p) return std::nullopt;
  char buf[128] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  std::string out(buf, n);  // "(uint32 1234,)"
  auto at = out.find("uint32 ");
  if (at == std::string::npos) return std::nullopt;
  return static_cast<pid_t>(std::stol(out.substr(at + 7)));
}

TEST_F(LifecycleTest, QuitWhileTheKeyringDoesNotAnswer) {
  auto keyring = keyring_pid();
  if (!keyring) GTEST_SKIP() << "no Secret Service on the session bus";
  write_settings(kQuietSettings);
  // A stopped keyring takes every call and answers none.
  ASSERT_EQ(kill(*keyring, SIGSTOP), 0);
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{*keyring};

  auto program = launch();
  std::this_thread::sleep_for(3s);  // set-up waits for the keyring now
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait_exit(90s), 0);
  EXPECT_TRUE(printed("keychain read failed for stt_api_key"));
  EXPECT_FALSE(fs::exists(socket_path()));
}

}  // namespace
}  // namespace quor::test
