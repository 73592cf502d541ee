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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "core/paths.h"
#include "platform/linux/secret/secret_credential_store.h"
#include "storage/history_store.h"
#include "storage/service_keys.h"
#include "support/http_test_server.h"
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
  // The reason is shown in a window; closing it ends the program.
  std::optional<XWindowInfo> window;
  ASSERT_TRUE(X11Probe::wait_for([&] { return (window = x_.find_viewable("Quor Dive")).has_value(); }, 60s));
  EXPECT_TRUE(printed("fatal error: the folder " + data_dir().string() + " belongs to another user"));
  x_.request_close(window->id);
  EXPECT_EQ(program->wait_exit(30s), 101);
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

// A PulseAudio pipe source made the default source and fed 20 ms of silence
// every 20 ms (an unfed pipe source gives no data at all): a microphone in a
// quiet room. Dropping it stops the feeding and unloads the source.
class QuietMicrophone {
 public:
  explicit QuietMicrophone(const fs::path& dir) {
    const fs::path fifo = dir / "mic.fifo";
    module_ = run("pactl load-module module-pipe-source source_name=quietmic file=" + fifo.string() +
                  " format=s16le rate=48000 channels=2");
    run("pactl set-default-source quietmic");
    // Non-blocking: while nobody records, the source may not read, and a
    // full pipe must not hold the feeder.
    fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) feeder_ = std::thread([this] { feed(); });
  }
  ~QuietMicrophone() {
    stop_ = true;
    if (feeder_.joinable()) feeder_.join();
    if (fd_ >= 0) ::close(fd_);
    if (!module_.empty()) run("pactl unload-module " + module_);
  }
  [[nodiscard]] bool ready() const { return fd_ >= 0 && !module_.empty(); }

 private:
  static std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
      char buf[256];
      while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
      pclose(p);
    }
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
    return out;
  }
  void feed() {
    const std::string silence(48000 / 50 * 2 * 2, '\0');
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      (void)!::write(fd_, silence.data(), silence.size());
      next += 20ms;
      std::this_thread::sleep_until(next);
    }
  }
  std::string module_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread feeder_;
};

// The hotkey through XTest, as the person at the keyboard.
void hotkey(bool down) {
  std::system(down ? "xdotool keydown ctrl+space" : "xdotool keyup space ctrl");
}

class DictationQuitTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    if (IsSkipped()) return;
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs scripts/desktop-env (PulseAudio)";
    auto stored = platform::SecretCredentialStore().set(kKeychainService, "stt_api_key", "gsk_quit_test");
    ASSERT_TRUE(stored) << stored.error().what();
    mic_ = std::make_unique<QuietMicrophone>(tmp_.path());
    ASSERT_TRUE(mic_->ready());
    // The first upload is answered; later ones are held until the test ends,
    // so the program is quit while it waits for a transcript.
    server_.route("POST", "/openai/v1/audio/transcriptions", [this](const ReceivedRequest&, httplib::Response& res) {
      if (++uploads_ > 1) {
        std::unique_lock lock(gate_mu_);
        gate_cv_.wait_for(lock, 120s, [&] { return released_; });
      }
      res.set_content(R"({"text":"the finished dictation"})", "application/json");
    });
    env_["QUOR_VARNU_STT_BASE_URL"] = server_.url();
    write_settings(R"({"zod_config": {"auto_start": false, "start_minimized": true, "output_mode_migrated": true,
                       "stt_provider": "groq-whisper", "polish_enabled": false, "output_mode": "keyboard",
                       "hotkey": "Ctrl+Space", "hotkey_mode": "hold"}})");
  }
  void TearDown() override {
    {
      std::lock_guard lock(gate_mu_);
      released_ = true;
    }
    gate_cv_.notify_all();
    if (!IsSkipped()) (void)platform::SecretCredentialStore().remove(kKeychainService, "stt_api_key");
    LifecycleTest::TearDown();
  }

  std::size_t count(const std::string& needle) const {
    const std::string out = output();
    std::size_t n = 0;
    for (auto at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) ++n;
    return n;
  }
  // Holds the hotkey until the microphone has opened for the n-th time.
  bool start_recording(std::size_t nth) {
    hotkey(true);
    return X11Probe::wait_for([&] { return count("[Pipeline Timing] audio device open") >= nth; }, 30s);
  }
  std::vector<HistoryEntry> history() const {
    auto store = HistoryStore::open(data_dir() / "quor_varnu.db");
    if (!store) return {};
    return (*store)->list(10, 0).value_or(std::vector<HistoryEntry>{});
  }

  HttpTestServer server_;
  std::atomic<int> uploads_{0};
  std::mutex gate_mu_;
  std::condition_variable gate_cv_;
  bool released_ = false;
  std::unique_ptr<QuietMicrophone> mic_;
};

TEST_F(DictationQuitTest, SigtermWhileRecording) {
  auto program = launch_started();
  ASSERT_TRUE(start_recording(1)) << "the hotkey did not start a recording";
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait_exit(60s), 0);
  hotkey(false);
  EXPECT_FALSE(fs::exists(socket_path()));
  EXPECT_TRUE(history().empty());  // an aborted dictation stores nothing
}

TEST_F(DictationQuitTest, SigtermWhileTranscribingKeepsTheFinishedDictation) {
  auto program = launch_started();
  ASSERT_TRUE(start_recording(1)) << "the hotkey did not start a recording";
  std::this_thread::sleep_for(600ms);
  hotkey(false);
  ASSERT_TRUE(X11Probe::wait_for([&] { return history().size() == 1; }, 60s)) << "the first dictation was not kept";

  ASSERT_TRUE(start_recording(2));
  std::this_thread::sleep_for(600ms);
  hotkey(false);
  ASSERT_TRUE(X11Probe::wait_for([&] { return uploads_.load() == 2; }, 60s)) << "the second upload never came";
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait_exit(60s), 0);
  EXPECT_FALSE(fs::exists(socket_path()));
  auto rows = history();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].raw_text, "the finished dictation");
}

}  // namespace
}  // namespace quor::test
