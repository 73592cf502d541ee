#include "commands/dispatch.h"

#include <fmt/format.h>

#include <exception>

#include "core/log.h"

namespace quor::commands {

namespace {
constexpr std::string_view kTarget = "quor_varnu::commands";

// Runs a body, turning an escaping exception into an Error: command bodies
// report failures as values, so an exception is a bug, but the page must
// still get its answer.
template <class R, class F>
R run_guarded(const Invocation& inv, F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    log::error(kTarget, "command {} threw: {}", inv.name, e.what());
    return fail(e.what());
  } catch (...) {
    log::error(kTarget, "command {} threw an exception of unknown type", inv.name);
    return fail("unexpected failure");
  }
}
}  // namespace

Responder::~Responder() {
  if (!answered_.load()) answer(false, "command ended without an answer");
}

void Responder::resolve(Json value) {
  answer(true, std::move(value));
}

void Responder::reject(std::string error_text) {
  answer(false, Json(std::move(error_text)));
}

void Responder::answer(bool ok, Json value) {
  if (answered_.exchange(true)) return;
  if (deliver_) deliver_(ok, std::move(value));
}

std::string not_found_error(std::string_view command) {
  return fmt::format("command {} not found", command);
}

std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

bool Dispatcher::State::enter() {
  std::lock_guard lock(mu);
  if (closed) return false;
  ++running;
  return true;
}

void Dispatcher::State::leave() {
  std::lock_guard lock(mu);
  if (--running == 0) idle.notify_all();
}

Dispatcher::Dispatcher(Spawn spawn) : spawn_(std::move(spawn)), state_(std::make_shared<State>()) {}

Dispatcher::~Dispatcher() {
  shutdown();
}

void Dispatcher::add(std::string name, RunMode mode, CommandBody body) {
  state_->table.insert_or_assign(std::move(name), Entry{mode, std::move(body)});
}

void Dispatcher::add(std::string name, RunMode mode, DeferredBody body) {
  state_->table.insert_or_assign(std::move(name), Entry{mode, std::move(body)});
}

bool Dispatcher::has(std::string_view name) const {
  return state_->table.find(name) != state_->table.end();
}

std::optional<RunMode> Dispatcher::mode_of(std::string_view name) const {
  auto it = state_->table.find(name);
  if (it == state_->table.end()) return std::nullopt;
  return it->second.mode;
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  out.reserve(state_->table.size());
  for (const auto& [name, entry] : state_->table) out.push_back(name);
  return out;
}

void Dispatcher::run(State& state, const Entry& entry, const Invocation& inv) {
  if (!state.enter()) {
    if (inv.responder) inv.responder->reject(std::string(kShuttingDown));
    return;
  }
  if (const auto* body = std::get_if<CommandBody>(&entry.body)) {
    Result<Json> result = run_guarded<Result<Json>>(inv, [&] { return (*body)(inv); });
    if (inv.responder) {
      if (result) {
        inv.responder->resolve(std::move(*result));
      } else {
        inv.responder->reject(result.error().what());
      }
    }
  } else {
    const auto& deferred = std::get<DeferredBody>(entry.body);
    Status handed = run_guarded<Status>(inv, [&] { return deferred(inv); });
    if (!handed && inv.responder) inv.responder->reject(handed.error().what());
  }
  state.leave();
}

bool Dispatcher::dispatch(Invocation inv) {
  auto it = state_->table.find(inv.name);
  if (it == state_->table.end()) return false;
  const Entry& entry = it->second;  // the table is fixed after set-up
  if (entry.mode == RunMode::at_once) {
    run(*state_, entry, inv);
    return true;
  }
  // The task holds the state, not the dispatcher: a task the pool runs after
  // the dispatcher has gone is still rejected cleanly. It owns the
  // invocation; a task the pool destroys unrun drops the responder, which
  // rejects the call. The responder is kept here too, for a refused spawn.
  std::shared_ptr<Responder> responder = inv.responder;
  if (!spawn_ || !spawn_([state = state_, &entry, inv = std::move(inv)] { run(*state, entry, inv); })) {
    if (responder) responder->reject(std::string(kShuttingDown));
  }
  return true;
}

void Dispatcher::shutdown() {
  std::unique_lock lock(state_->mu);
  state_->closed = true;
  state_->idle.wait(lock, [&] { return state_->running == 0; });
}

}  // namespace quor::commands
