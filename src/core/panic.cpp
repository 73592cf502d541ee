/*
 * Records a fatal error with a backtrace before the process dies. Uncaught exceptions and fatal
 * signals arrive through the installed handlers, which log and then hand over to whatever was
 * installed before; panic() is the direct route and exits by itself. All three go through
 * log_panic().
 */
#include "core/panic.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/log.h"

namespace quor {
namespace {

constexpr std::string_view kTarget = "quor_varnu::panic";
std::terminate_handler g_previous_terminate = nullptr;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Parallel to kSignals: entry i holds the earlier action for signal i.
struct sigaction g_previous_actions[sizeof(kSignals) / sizeof(kSignals[0])];

std::string describe_current_exception() {
  auto ptr = std::current_exception();
  if (!ptr) return "terminate called without an active exception";
  try {
    // Rethrowing is how the handler gets at the exception's type and text.
    std::rethrow_exception(ptr);
  } catch (const std::exception& e) {
    return std::string("uncaught exception: ") + e.what();
  } catch (...) {
    return "uncaught exception of unknown type";
  }
}

void on_terminate() {
  log_panic(describe_current_exception());
  if (g_previous_terminate) g_previous_terminate();
  // Reached when there was no earlier handler or it returned, since a terminate handler must not
  // return.
  std::abort();
}

void on_signal(int sig) {
  // Restore the kept action first, so a fault inside the logging below, or the
  // re-raise, ends in the previous handler.
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] == sig) sigaction(sig, &g_previous_actions[i], nullptr);
  }
  log_panic(std::string("fatal signal ") + strsignal(sig));
  // The signal is blocked while its handler runs, so this one stays pending and reaches the
  // restored action when the handler returns.
  raise(sig);
}

}  // namespace

std::string capture_backtrace() {
  void* frames[128];
  int n = backtrace(frames, 128);
  char** symbols = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += fmt::format("  {:>2}: {}\n", i, symbols ? symbols[i] : "?");
  }
  // The symbols share one allocated block, so a single free releases them all; a null pointer is
  // fine here.
  std::free(symbols);
  return out;
}

void log_panic(std::string_view description) {
  log::error(kTarget, "PANIC: {}\n{}", description, capture_backtrace());
  log::flush();
}

// Call it once: a second call would keep these handlers as the previous ones.
void install_panic_handler() {
  g_previous_terminate = std::set_terminate(on_terminate);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(kSignals[i], &action, &g_previous_actions[i]);
  }
}

void panic(std::string_view description) {
  log_panic(description);
  std::fprintf(stderr, "quor-dive: fatal error: %.*s\n", static_cast<int>(description.size()), description.data());
  std::fflush(stderr);
  // Skips destructors and exit handlers, which could fail or hang in a broken process.
  std::_Exit(101);
}

}  // namespace quor
