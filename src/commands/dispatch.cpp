#include "commands/dispatch.h"

#include <fmt/format.h>

#include <exception>

#include "core/log.h"

namespace quor::commands {

namespace {
constexpr std::string_view kTarget = "quor_varnu::commands";
}

Responder::~Responder() {
  if (!answered_.load()) answer(false, "command ended without an answer");
}

void Responder::resolve(Json value) { answer(true, std::move(value)); }

void Responder::reject(std::string error_text) { answer(false, Json(std::move(error_text))); }

void Responder::answer(bool ok, Json value) {
  if (answered_.exchange(true)) return;
  if (deliver_) deliver_(ok, std::move(value));
}

std::string not_found_error(std::string_view command) { return fmt::format("command {} not found", command); }

std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

void Dispatcher::add(std::string name, RunMode mode, CommandBody body) {
  table_.insert_or_assign(std::move(name), Entry{mode, std::move(body)});
}

bool Dispatcher::has(std::string_view name) const { return table_.find(name) != table_.end(); }

void Dispatcher::run(const Entry& entry, const Invocation& inv) {
  Result<Json> result;
  // Command bodies report failures as values; an exception here is a bug, but
  // the page must still get its answer.
  try {
    result = entry.body(inv);
  } catch (const std::exception& e) {
    log::error(kTarget, "command {} threw: {}", inv.name, e.what());
    result = fail(e.what());
  } catch (...) {
    log::error(kTarget, "command {} threw an exception of unknown type", inv.name);
    result = fail("unexpected failure");
  }
  if (!inv.responder) return;
  if (result) {
    inv.responder->resolve(std::move(*result));
  } else {
    inv.responder->reject(result.error().what());
  }
}

bool Dispatcher::dispatch(Invocation inv) {
  auto it = table_.find(inv.name);
  if (it == table_.end()) return false;
  const Entry& entry = it->second;  // the table is fixed after set-up
  if (entry.mode == RunMode::at_once) {
    run(entry, inv);
    return true;
  }
  auto shared = std::make_shared<Invocation>(std::move(inv));
  if (!spawn_ || !spawn_([&entry, shared] { run(entry, *shared); })) {
    if (shared->responder) shared->responder->reject("the program is shutting down");
  }
  return true;
}

}  // namespace quor::commands
