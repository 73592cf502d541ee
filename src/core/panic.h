#pragma once
// The fatal-error handler. install_panic_handler() keeps the handler that was
// installed before (std::terminate's, and the default action of the fatal
// signals) and puts log_panic in front of it: log_panic logs
// "PANIC: {description}\n{backtrace}" at ERROR, flushes the log, then lets the
// kept handler run.

#include <string>
#include <string_view>

namespace quor {

void install_panic_handler();

// The current thread's backtrace, one frame per line.
std::string capture_backtrace();

// Logs the fatal error with a backtrace (without ending the process).
void log_panic(std::string_view description);

// A fatal error: logs it through log_panic, prints it to standard error and
// ends the process with exit code 101.
[[noreturn]] void panic(std::string_view description);

}  // namespace quor
