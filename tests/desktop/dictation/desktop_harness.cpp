/*
 * Drives a desktop program end to end: synthesized speech goes into a PulseAudio pipe source, X
 * input clicks and types, and the outcome is read from a focused GTK entry, the history store, the
 * program's log and the transcription server. ProgramTest ties the helpers together. SetUp starts
 * the microphone and the server, a test then stores the key, writes settings and launches the
 * program, and TearDown stops the program before the services it uses. Waits on the test thread
 * keep pumping GTK events, so the target window stays responsive while a separate thread writes
 * the audio.
 */
#include "desktop_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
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
#include <regex>
#include <sstream>

#include "core/paths.h"
#include "platform/linux/secret/secret_credential_store.h"
#include "speech_recognizer.h"
#include "storage/service_keys.h"
#include "support/http_test_server.h"

extern char** environ;

namespace quor::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Returns what the command printed, without trailing newlines and spaces, so that a printed id can
// go straight into the next command. Stderr is included only if the command redirects it. The
// status is the raw one from pclose: 0 is success, an exit code of 1 shows as 256, and -1 means
// the shell could not be started.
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

// The voice is synthesized at espeak-ng's own rate and then converted by sox to the requested rate
// and channel count. The sentence stands between single quotes in a shell command, so it must not
// contain one.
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
  // A rate or channel mismatch would play at the wrong speed or mix up the channels, so it is
  // caught here rather than showing up later as a bad transcript.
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
  // On success pactl prints the module's index, which is needed to unload it again. On failure the
  // same string holds the error text, because stderr is merged in.
  if (status != 0 || module.empty()) return fail("pactl load-module failed: " + module);
  run_command("pactl set-default-source quor_e2e_mic", &status);
  if (status != 0) {
    run_command("pactl unload-module " + module);
    return fail("pactl set-default-source failed");
  }
  // The source holds the FIFO open for reading, so a writer opens at once.
  int fd = -1;
  // Opening a FIFO for writing with O_NONBLOCK fails at once while it has no reader, so the open
  // is retried: 500 tries 10 ms apart, about five seconds.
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
  // From here the object owns both the descriptor and the module, and its destructor releases
  // them. The failure paths above have to unload the module themselves.
  return std::unique_ptr<MicFeeder>(new MicFeeder(std::move(module), fd));
}

// The thread starts in the body, when the members are initialised, because loop() uses them right
// away.
MicFeeder::MicFeeder(std::string module, int fd) : module_(std::move(module)), fd_(fd) {
  thread_ = std::thread([this] { loop(); });
}

MicFeeder::~MicFeeder() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  // The join comes before the close, so the thread cannot write to a closed descriptor, or to
  // another file that has been given the same number.
  thread_.join();
  ::close(fd_);
  run_command("pactl unload-module " + module_);
}

// Returns at once; the samples are interleaved and join the end of the queue, so several calls
// play one after another.
void MicFeeder::play(const std::vector<std::int16_t>& samples) {
  std::lock_guard lock(mu_);
  queued_.insert(queued_.end(), samples.begin(), samples.end());
}

// The queue is empty as soon as the last block has been taken out, slightly before that block is
// written, so callers that need the tail heard should wait a little longer. A stop also ends the
// wait with true, and a limit of zero makes this a plain poll.
bool MicFeeder::wait_until_played(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [this] { return queued_.empty() || stop_; });
}

void MicFeeder::loop() {
  // At 48000 Hz with two channels this is 960 frames, or 1920 samples and 3840 bytes.
  constexpr std::size_t kBlock = kRate / 50 * kChannels;  // 20 ms
  std::vector<std::int16_t> block(kBlock);
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(mu_);
      // This wait sets the pace: it sleeps until the block is due, yet ends at once on a stop.
      // play() does not wake it, so new speech begins with the next block.
      if (cv_.wait_until(lock, next, [this] { return stop_; })) return;
      const std::size_t n = std::min(kBlock, queued_.size());
      std::copy_n(queued_.begin(), n, block.begin());
      // The rest of the block is silence, so the source gets a steady stream even with nothing to
      // say. With 500 samples queued, 500 are speech and 1420 are zeros.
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
      // EAGAIN means the FIFO is full. The poll waits at most 50 ms for room, so a stop is noticed
      // soon even if nobody reads. The lock is not held during the write or the poll, which leaves
      // play() free to run.
      if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd pfd{fd_, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
        std::lock_guard lock(mu_);
        if (stop_) return;
        continue;
      }
      // Any other error, such as EPIPE once the source is gone, ends the feeding thread.
      if (w < 0) return;
      p += w;
      left -= static_cast<std::size_t>(w);
    }
    // The next time is counted from the previous due time, not from now, so small delays do not
    // add up.
    next += 20ms;
    // After a stall, go on in real time from now rather than catching up.
    if (auto now = std::chrono::steady_clock::now(); next < now - 100ms) next = now;
  }
}

// --- GTK ---

void pump_gtk(std::chrono::milliseconds duration) {
  // The loop body runs before the time is checked, so even a zero duration handles the pending
  // events once.
  const auto until = std::chrono::steady_clock::now() + duration;
  do {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(2ms);
  } while (std::chrono::steady_clock::now() < until);
}

// The condition is checked before the time, so it is tested at least once even with a limit of
// zero. It runs on the calling thread about every 10 ms and may have side effects, as several
// callers here rely on.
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
  // Lets GTK and the X server finish taking the window down before the caller goes on.
  pump_gtk(50ms);
}

std::string TargetWindow::text() const {
  return gtk_entry_get_text(GTK_ENTRY(entry_));
}

bool TargetWindow::focused() const {
  return gtk_window_is_active(GTK_WINDOW(window_)) && gtk_widget_has_focus(entry_);
}

void TargetWindow::refocus() {
  // The request is repeated on each check, because a window manager may ignore or delay one made
  // before the window is mapped. The result is not reported here; callers that depend on the focus
  // check focused() themselves.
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
  // Going through a map leaves one entry for each name, with the changes replacing inherited
  // values. A duplicate HOME, for example, could otherwise leave the program reading the old one.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string_view::npos) env[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
  }
  for (const auto& [name, value] : changes) env[name] = value;
  std::vector<std::string> strings;
  for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
  // These pointers lead into `strings`, which must stay unchanged until the spawn is done.
  std::vector<char*> envp;
  for (auto& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = binary;
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The order matters: stdout is opened on the log first, and stderr is then duplicated from it,
  // so both end up in the same file.
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and is not specified to set errno.
  if (rc != 0) return fail(std::string("posix_spawn failed: ") + std::strerror(rc));
  return std::unique_ptr<ProgramProcess>(new ProgramProcess(pid, std::move(output_file)));
}

ProgramProcess::~ProgramProcess() {
  stop();
}

// Reads the log afresh on each call, so it can be used while the program is still writing.
std::string ProgramProcess::output() const {
  std::ifstream in(output_file_, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ProgramProcess::running() {
  if (pid_ <= 0) return false;
  // A child that has exited is reaped here and its status kept. Clearing pid_ stops a later kill
  // or wait from reaching an unrelated process that has been given the same id.
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
    pid_ = 0;
    return false;
  }
  return true;
}

// Asks with SIGTERM, waits up to 1000 times 10 ms, about ten seconds, and then forces the end with
// SIGKILL. Calling it again is harmless and returns the stored status, which is in waitpid's raw
// form and not a plain exit code.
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

// Sends only the key-down half; the key stays down for the X server until release() is called with
// the same keysym. XSync makes sure the server has handled the event before this returns. Without
// a display it does nothing.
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
// An Xlib error handler is a plain function without a context argument, so it reports through a
// global.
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
  // X errors arrive asynchronously. The sync brings in a refused grab while the handler above is
  // still installed; after the handler is restored, the default one would end the process.
  XSync(display_, False);
  XSetErrorHandler(previous);
  held_ = !g_grab_refused;
}

HeldKeyGrab::~HeldKeyGrab() {
  // Closing the connection also releases the grab, so no explicit ungrab is needed.
  if (display_) XCloseDisplay(display_);
}

// --- Windows ---

std::ostream& operator<<(std::ostream& out, const WindowGeometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y << (g.viewable ? " shown" : " hidden");
}

// A value that xwininfo does not print becomes -1, so a window that is gone compares unequal to a
// real geometry instead of failing the call.
WindowGeometry window_geometry(const std::string& id) {
  const std::string info = run_command("xwininfo -id " + id + " 2>/dev/null");
  WindowGeometry g;
  auto number = [&](const char* label) {
    std::smatch m;
    // The search is case-sensitive, so "Width" finds "Width: 224" and not "Border width: 0".
    std::regex re(std::string(label) + R"(:\s+(-?\d+))");
    return std::regex_search(info, m, re) ? std::stoi(m[1]) : -1;
  };
  g.x = number("Absolute upper-left X");
  g.y = number("Absolute upper-left Y");
  g.width = number("Width");
  g.height = number("Height");
  g.viewable = info.find("IsViewable") != std::string::npos;
  return g;
}

// Gives one value from 0 to 255 for each pixel, the mean of red, green and blue: "5,0:
// (90,120,150)" sets entry 5 to 120. If any pixel is missing the result is empty, so callers must
// check the size before indexing.
std::vector<int> window_row_brightness(const std::string& id, int x, int y, int width) {
  // ImageMagick's text format: one "col,row: (r,g,b[,a]) ..." line per pixel.
  const std::string text = run_command(
      fmt::format("import -window {} -crop {}x1+{}+{} +repage -depth 8 txt:- 2>/dev/null", id, width, x, y));
  std::vector<int> row(static_cast<std::size_t>(width), -1);
  // The crop is one pixel high and +repage resets its origin, so the row number is 0 whatever y
  // was.
  static const std::regex pixel(R"((\d+),0: \((\d+),(\d+),(\d+))");
  for (std::sregex_iterator it(text.begin(), text.end(), pixel), end; it != end; ++it) {
    const int col = std::stoi((*it)[1]);
    if (col < width)
      row[static_cast<std::size_t>(col)] = (std::stoi((*it)[2]) + std::stoi((*it)[3]) + std::stoi((*it)[4])) / 3;
  }
  for (int v : row)
    if (v < 0) return {};
  return row;
}

// --- ProgramTest ---

const std::vector<std::string> kTestSentences = {
    "hello world this is a dictation test",
    "good morning open the door",
    "please send the report tomorrow",
    "the quick brown fox jumps over the lazy dog",
};

bool ProgramTest::has_desktop() {
  return std::getenv("DISPLAY") && std::getenv("PULSE_SERVER");
}

// One recognizer is shared by the tests of a suite. It is reset in TearDownTestSuite() rather than
// left to static destruction at exit.
std::shared_ptr<SpeechRecognizer>& ProgramTest::recognizer() {
  static std::shared_ptr<SpeechRecognizer> r;
  return r;
}

void ProgramTest::SetUpTestSuite() {
  if (!has_desktop()) return;
  // GTK has to be initialised before a TargetWindow can be made.
  gtk_init(nullptr, nullptr);
  auto made = SpeechRecognizer::create(kTestSentences);
  ASSERT_TRUE(made) << made.error().what();
  recognizer() = std::move(*made);
}

void ProgramTest::TearDownTestSuite() {
  recognizer().reset();
}

namespace {
// Called before and after each test, so a key stored by one test is not found by the next. The
// result is dropped because an entry may well not exist.
void remove_service_keys() {
  for (const char* entry : {"stt_api_key", "llm_api_key"})
    (void)platform::SecretCredentialStore().remove(kKeychainService, entry);
}
}  // namespace

void ProgramTest::SetUp() {
  if (!has_desktop()) GTEST_SKIP() << "needs scripts/desktop-env (X display and PulseAudio)";
  // If the suite's set-up failed there is no recognizer, and the test ends here instead of handing
  // a null one to the server.
  ASSERT_TRUE(recognizer());
  remove_service_keys();
  auto feeder = MicFeeder::start(dir_.path());
  ASSERT_TRUE(feeder) << feeder.error().what();
  feeder_ = std::move(*feeder);
  server_ = std::make_unique<TranscriptionServer>(recognizer(), kApiKey);
}

void ProgramTest::TearDown() {
  // TearDown also runs after a skipped SetUp, when none of the parts were made.
  if (IsSkipped()) return;
  if (program_) {
    // The program is stopped before its log is printed, so the log is complete, and before the
    // server and microphone it uses go away.
    program_->stop();
    if (HasFailure()) std::fprintf(stderr, "--- program output ---\n%s\n", program_->output().c_str());
  }
  program_.reset();
  window_.reset();
  server_.reset();
  feeder_.reset();
  // Parks the pointer in a corner, so it does not hover over the capsule of the next test.
  run_command("xdotool mousemove 5 5");
  remove_service_keys();
}

void ProgramTest::store_speech_key() {
  auto stored = platform::SecretCredentialStore().set(kKeychainService, "stt_api_key", kApiKey);
  ASSERT_TRUE(stored) << stored.error().what();
}

fs::path ProgramTest::data_dir() const {
  return home() / ".local" / "share" / kIdentifier;
}

void ProgramTest::write_settings(const nlohmann::json& zod_config, std::optional<bool> onboarding_completed) const {
  fs::create_directories(data_dir());
  nlohmann::json settings = {{"zod_config", zod_config}};
  // Without a value the key is left out entirely, which is a different case from writing false.
  if (onboarding_completed) settings["onboarding_completed"] = *onboarding_completed;
  std::ofstream(data_dir() / "settings.json") << settings.dump(2);
}

void ProgramTest::launch_program() {
  ASSERT_NO_FATAL_FAILURE(start_process());
  ASSERT_TRUE(wait_for_output("Quor-Varnu started", std::chrono::seconds(60))) << program_->output();
  // The program's windows are hidden or cannot take the focus, but let the
  // target window have it for sure.
  if (window_) window_->refocus();
}

void ProgramTest::start_process() {
  fs::create_directories(dir_ / "run");
  // The XDG rules require the runtime directory to be accessible to its owner alone.
  fs::permissions(dir_ / "run", fs::perms::owner_all);
  // Addresses other than 127.0.0.1 (the chat presets, the maker's site) go
  // to a port where nothing listens.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed_port());
  // The XDG paths are set along with HOME because inherited ones would take precedence over it.
  // Both spellings of the proxy variables are given, since programs differ in which they read, and
  // the no_proxy entries keep the local test servers reachable directly. server_ must exist by
  // now, as its address is passed on.
  auto launched = ProgramProcess::launch(QUOR_BINARY,
                                         {{"HOME", home().string()},
                                          {"XDG_DATA_HOME", (home() / ".local" / "share").string()},
                                          {"XDG_CONFIG_HOME", (home() / ".config").string()},
                                          {"XDG_CACHE_HOME", (home() / ".cache").string()},
                                          {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                                          {"QUOR_VARNU_STT_BASE_URL", server_->base_url()},
                                          {"SPDLOG_LEVEL", "quor_varnu=debug"},
                                          {"http_proxy", nowhere},
                                          {"https_proxy", nowhere},
                                          {"HTTPS_PROXY", nowhere},
                                          {"all_proxy", nowhere},
                                          {"ALL_PROXY", nowhere},
                                          {"no_proxy", "127.0.0.1"},
                                          {"NO_PROXY", "127.0.0.1"}},
                                         dir_ / "program.log");
  ASSERT_TRUE(launched) << launched.error().what();
  program_ = std::move(*launched);
}

nlohmann::json ProgramTest::capsule_settings(int max_recording_seconds) {
  return {{"stt_provider", "groq-whisper"},
          {"polish_enabled", false},
          {"output_mode", "keyboard"},
          {"hotkey", "Ctrl+Alt+K"},
          {"start_minimized", true},
          {"auto_start", false},
          {"ui_language", "en"},
          {"capsule_auto_hide", false},
          {"max_recording_seconds", max_recording_seconds},
          {"output_mode_migrated", true}};
}

void ProgramTest::start_program(const nlohmann::json& zod_config, std::optional<bool> onboarding_completed) {
  // A fatal assertion only leaves the function it is in, so the wrapper is what stops this
  // function when the helper fails. The key and the settings are in place before the program
  // starts.
  ASSERT_NO_FATAL_FAILURE(store_speech_key());
  write_settings(zod_config, onboarding_completed);
  ASSERT_NO_FATAL_FAILURE(launch_program());
}

// Succeeds only if the text has appeared often enough and the program is still running. A program
// that exits ends the wait early with false instead of using up the limit. The whole log is
// counted from its start, so to wait for a repeated message the caller passes a higher count.
bool ProgramTest::wait_for_output(const std::string& text, std::chrono::milliseconds limit, std::size_t occurrences) {
  return pump_until(
             [&] {
               const std::string out = program_->output();
               std::size_t n = 0;
               for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
               return n >= occurrences || !program_->running();
             },
             limit) &&
         program_->running();
}

std::vector<HistoryEntry> ProgramTest::history_rows() const {
  auto store = HistoryStore::open(data_dir() / "quor_varnu.db");
  // A store that cannot be opened or listed counts as having no rows, so this can be polled.
  if (!store) return {};
  auto listed = (*store)->list(10, 0);
  return listed ? std::move(*listed) : std::vector<HistoryEntry>{};
}

std::vector<HistoryEntry> ProgramTest::wait_for_history_rows(std::chrono::milliseconds limit) {
  std::vector<HistoryEntry> rows;
  pump_until(
      [&] {
        rows = history_rows();
        return !rows.empty();
      },
      limit);
  return rows;
}

void ProgramTest::open_target_window() {
  window_ = std::make_unique<TargetWindow>();
  ASSERT_TRUE(pump_until([&] { return window_->focused(); }, 5s)) << "the target window did not get the focus";
}

Result<std::vector<std::int16_t>> ProgramTest::speech_of(const std::string& sentence) {
  return speak(sentence, MicFeeder::kRate, MicFeeder::kChannels, dir_.path());
}

void ProgramTest::say(const std::vector<std::int16_t>& speech) {
  feeder_->play(speech);
  // Polling with zero keeps GTK events flowing during playback, which a blocking wait would not.
  // The 30 s include the length of the speech itself.
  EXPECT_TRUE(pump_until([&] { return feeder_->wait_until_played(0ms); }, 30s));
  pump_gtk(400ms);  // a little trailing silence
}

std::string ProgramTest::capsule_window() {
  std::string id;
  pump_until(
      [&] {
        // The ^ and $ anchors keep out windows whose title merely contains the capsule's. The id
        // is empty if none turns up in time.
        id = run_command("xdotool search --name '^" + kCapsuleTitle + "$' 2>/dev/null | head -1");
        return !id.empty();
      },
      20s);
  return id;
}

// Returns the last geometry seen even when it never matched, so the caller's comparison can print
// what was really there.
WindowGeometry ProgramTest::wait_for_geometry(const std::string& id, const WindowGeometry& want,
                                              std::chrono::milliseconds limit) {
  WindowGeometry seen;
  pump_until(
      [&] {
        seen = window_geometry(id);
        return seen == want;
      },
      limit);
  return seen;
}

// Runs one full dictation: idle capsule, click, recording, speech, second click, then the typed
// text, the history row and the return to idle. It needs a running program, an empty target window
// and an empty history, because it expects exactly one row at the end.
void ProgramTest::dictate_through_capsule(const std::string& sentence, const std::string& typed) {
  ASSERT_TRUE(window_) << "open_target_window() first";
  const std::string id = capsule_window();
  ASSERT_FALSE(id.empty()) << "no capsule window";

  // Idle: 36×36 pill + 12 px around it, centred 80 px above the bottom of
  // the 1920×1080 screen.
  const WindowGeometry idle{930, 940, 60, 60, true};
  // The numbers follow from the layout: 36 + 2 × 12 = 60 wide and high, x = (1920 - 60) / 2 = 930,
  // y = 1080 - 80 - 60 = 940.
  ASSERT_EQ(wait_for_geometry(id, idle), idle);

  // The pill's centre: 12 px margin + 18 px.
  const std::string click = "xdotool mousemove 960 970 click 1";
  // Remembers how many transcripts the server already has, so the last check looks only at those
  // from this dictation.
  const std::size_t earlier_transcripts = server_->transcripts().size();
  // The speech is made before the click, so the time synthesis takes does not end up in the
  // recording.
  auto speech = speech_of(sentence);
  ASSERT_TRUE(speech) << speech.error().what();
  run_command(click);
  // Speech played before the device is open would be lost, so playing waits for this line.
  ASSERT_TRUE(wait_for_output("[Pipeline Timing] audio device open", 30s)) << "the click did not start a recording";
  // Recording: 200×36, the left edge and the vertical centre kept.
  const WindowGeometry recording{930, 940, 224, 60, true};
  EXPECT_EQ(wait_for_geometry(id, recording), recording);
  EXPECT_TRUE(window_->focused()) << "the capsule took the focus";
  // The program draws the level meter over the page's empty slot: the pill
  // starts at x 12 and y 12; its row has 12 px of padding, the 8 px dot and
  // an 8 px gap, then the 32×16 slot at (40, 22). On the bars' middle row,
  // each 2 px bar is brighter than the 3 px gap after it.
  std::vector<int> meter;
  EXPECT_TRUE(pump_until(
      [&] {
        meter = window_row_brightness(id, 40, 30, 32);
        // An unreadable row comes back empty and must not be indexed.
        if (meter.size() != 32) return false;
        for (int bar = 0; bar < 6; ++bar)
          for (int px : {0, 1})
            for (int gap : {2, 3, 4})
              if (meter[static_cast<std::size_t>(5 * bar + px)] < meter[static_cast<std::size_t>(5 * bar + gap)] + 20)
                return false;
        // Bars repeat every 5 px, so six full bar-and-gap pairs cover pixels 0 to 29. The seventh
        // bar, at 30 and 31, ends the slot and is compared with the gap pixel on its left.
        return meter[30] >= meter[29] + 20 && meter[31] >= meter[29] + 20;
      },
      5s))
      << "no level meter in its slot; brightness along its middle row: " << ::testing::PrintToString(meter);

  say(*speech);
  // The same spot still hits the pill: it has grown to the right from x 942 to 1142, and its
  // vertical centre has not moved.
  run_command(click);

  // The expected text starts with a space, which is typed in front of the dictated words.
  EXPECT_TRUE(pump_until([&] { return window_->text() == " " + typed; }, 60s))
      << "target window has \"" << window_->text() << "\"";
  const auto rows = wait_for_history_rows(20s);
  // This check is fatal because rows[0] is read next.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].raw_text, sentence);
  EXPECT_EQ(rows[0].polished_text, typed);

  // Back to idle once the pointer leaves the pill (through the window's
  // margin, as a hand on the mouse does).
  run_command("xdotool mousemove 960 996 sleep 0.3 mousemove 5 5");
  EXPECT_EQ(wait_for_geometry(id, idle), idle);
  // Nothing further arrives.
  pump_gtk(500ms);
  // Checked again after the pause, to catch text typed twice or a second history row that arrives
  // late.
  EXPECT_EQ(window_->text(), " " + typed);
  EXPECT_EQ(history_rows().size(), 1u);
  const auto transcripts = server_->transcripts();
  // Exactly one new transcript shows that the recording was sent once, with no repeat.
  EXPECT_EQ(std::vector<std::string>(transcripts.begin() + static_cast<std::ptrdiff_t>(earlier_transcripts),
                                     transcripts.end()),
            std::vector<std::string>{sentence});
}

}  // namespace quor::test
