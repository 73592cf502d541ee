#include "desktop_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef Status

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "speech_recognizer.h"

extern char** environ;

namespace quor::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string run_command(const std::string& command, int* exit_status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (exit_status) *exit_status = -1;
    return out;
  }
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  int status = pclose(p);
  if (exit_status) *exit_status = status;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

Result<std::vector<std::int16_t>> speak(const std::string& sentence, unsigned rate, unsigned channels,
                                        const fs::path& work_dir) {
  const auto voice = work_dir / "espeak.wav";
  const auto converted = work_dir / "speech.wav";
  int status = 0;
  run_command("espeak-ng -v en -w '" + voice.string() + "' '" + sentence + "' 2>&1", &status);
  if (status != 0) return fail("espeak-ng failed");
  run_command("sox '" + voice.string() + "' -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                  " -b 16 -e signed-integer '" + converted.string() + "' 2>&1",
              &status);
  if (status != 0) return fail("sox failed");
  std::ifstream in(converted, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto wav = parse_wav(bytes);
  if (!wav) return fail(wav.error());
  if (wav->sample_rate != rate || wav->channels != channels) return fail("sox wrote another format");
  return std::move(wav->samples);
}

// --- MicFeeder ---

Result<std::unique_ptr<MicFeeder>> MicFeeder::start(const fs::path& dir) {
  // PulseAudio creates the FIFO itself.
  const auto fifo = dir / "mic.fifo";
  int status = 0;
  std::string module = run_command("pactl load-module module-pipe-source source_name=quor_e2e_mic file='" +
                                       fifo.string() + "' format=s16le rate=48000 channels=2 2>&1",
                                   &status);
  if (status != 0 || module.empty()) return fail("pactl load-module failed: " + module);
  run_command("pactl set-default-source quor_e2e_mic", &status);
  if (status != 0) {
    run_command("pactl unload-module " + module);
    return fail("pactl set-default-source failed");
  }
  // The source holds the FIFO open for reading, so a writer opens at once.
  int fd = -1;
  for (int i = 0; i < 500 && fd < 0; ++i) {
    fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) std::this_thread::sleep_for(10ms);
  }
  if (fd < 0) {
    run_command("pactl unload-module " + module);
    return fail("cannot open the pipe source's FIFO");
  }
  // A source that is unloaded while a block is being written must not end
  // the test process.
  ::signal(SIGPIPE, SIG_IGN);
  return std::unique_ptr<MicFeeder>(new MicFeeder(std::move(module), fd));
}

MicFeeder::MicFeeder(std::string module, int fd) : module_(std::move(module)), fd_(fd) {
  thread_ = std::thread([this] { loop(); });
}

MicFeeder::~MicFeeder() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
  ::close(fd_);
  run_command("pactl unload-module " + module_);
}

void MicFeeder::play(const std::vector<std::int16_t>& samples) {
  std::lock_guard lock(mu_);
  queued_.insert(queued_.end(), samples.begin(), samples.end());
}

bool MicFeeder::wait_until_played(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [this] { return queued_.empty() || stop_; });
}

void MicFeeder::loop() {
  constexpr std::size_t kBlock = kRate / 50 * kChannels;  // 20 ms
  std::vector<std::int16_t> block(kBlock);
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(mu_);
      if (cv_.wait_until(lock, next, [this] { return stop_; })) return;
      const std::size_t n = std::min(kBlock, queued_.size());
      std::copy_n(queued_.begin(), n, block.begin());
      std::fill(block.begin() + static_cast<std::ptrdiff_t>(n), block.end(), std::int16_t{0});
      queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(n));
      if (n > 0 && queued_.empty()) cv_.notify_all();
    }
    // The whole block goes out, even when the FIFO takes it in parts: a
    // dropped remainder would shift every later sample by a byte or a
    // channel. While the source does not read, the feeder waits, but never
    // past a stop.
    const char* p = reinterpret_cast<const char*>(block.data());
    std::size_t left = block.size() * sizeof(std::int16_t);
    while (left > 0) {
      ssize_t w = ::write(fd_, p, left);
      if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd pfd{fd_, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
        std::lock_guard lock(mu_);
        if (stop_) return;
        continue;
      }
      if (w < 0) return;
      p += w;
      left -= static_cast<std::size_t>(w);
    }
    next += 20ms;
    // After a stall, go on in real time from now rather than catching up.
    if (auto now = std::chrono::steady_clock::now(); next < now - 100ms) next = now;
  }
}

// --- GTK ---

void pump_gtk(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  do {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(2ms);
  } while (std::chrono::steady_clock::now() < until);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    pump_gtk(10ms);
  }
  return true;
}

TargetWindow::TargetWindow() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), "Dictation target");
  gtk_window_set_default_size(GTK_WINDOW(window_), 600, 80);
  entry_ = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(window_), entry_);
  gtk_widget_show_all(window_);
  refocus();
}

TargetWindow::~TargetWindow() {
  gtk_widget_destroy(window_);
  pump_gtk(50ms);
}

std::string TargetWindow::text() const {
  return gtk_entry_get_text(GTK_ENTRY(entry_));
}

bool TargetWindow::focused() const {
  return gtk_window_is_active(GTK_WINDOW(window_)) && gtk_widget_has_focus(entry_);
}

void TargetWindow::refocus() {
  pump_until(
      [this] {
        gtk_window_present(GTK_WINDOW(window_));
        gtk_widget_grab_focus(entry_);
        return focused();
      },
      5s);
  pump_gtk(100ms);
}

// --- ProgramProcess ---

Result<std::unique_ptr<ProgramProcess>> ProgramProcess::launch(const std::string& binary, const Environment& changes,
                                                               fs::path output_file) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string_view::npos) env[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
  }
  for (const auto& [name, value] : changes) env[name] = value;
  std::vector<std::string> strings;
  for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = binary;
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(std::string("posix_spawn failed: ") + std::strerror(rc));
  return std::unique_ptr<ProgramProcess>(new ProgramProcess(pid, std::move(output_file)));
}

ProgramProcess::~ProgramProcess() {
  stop();
}

std::string ProgramProcess::output() const {
  std::ifstream in(output_file_, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ProgramProcess::running() {
  if (pid_ <= 0) return false;
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
    pid_ = 0;
    return false;
  }
  return true;
}

int ProgramProcess::stop() {
  if (!running()) return status_;
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 1000; ++i) {
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
      pid_ = 0;
      return status_;
    }
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status_, 0);
  pid_ = 0;
  return status_;
}

// --- X11 ---

XTestKeys::XTestKeys() : display_(XOpenDisplay(nullptr)) {}
XTestKeys::~XTestKeys() {
  if (display_) XCloseDisplay(display_);
}

void XTestKeys::press(unsigned long keysym) {
  if (!display_) return;
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
  XSync(display_, False);
}

void XTestKeys::release(unsigned long keysym) {
  if (!display_) return;
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
  XSync(display_, False);
}

namespace {
bool g_grab_refused = false;
int note_grab_error(Display*, XErrorEvent*) {
  g_grab_refused = true;
  return 0;
}
}  // namespace

HeldKeyGrab::HeldKeyGrab(unsigned long keysym, unsigned modifiers) : display_(XOpenDisplay(nullptr)) {
  if (!display_) return;
  g_grab_refused = false;
  auto previous = XSetErrorHandler(note_grab_error);
  XGrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers, DefaultRootWindow(display_), True, GrabModeAsync,
           GrabModeAsync);
  XSync(display_, False);
  XSetErrorHandler(previous);
  held_ = !g_grab_refused;
}

HeldKeyGrab::~HeldKeyGrab() {
  if (display_) XCloseDisplay(display_);
}

}  // namespace quor::test
