#pragma once
// The one entry through which the web page reaches the program's commands.
//
// The bridge turns every call of the page's invoke() into an Invocation: the
// command name, the JSON argument object, the label of the calling window,
// and a Responder that settles the page's pending call exactly once. The
// Dispatcher keeps one table of named commands; each runs either as a task
// on the task pool or at once on the thread that delivered the invocation
// (the GTK main thread).
//
// A body either answers with its result (CommandBody) or hands the responder
// to work that answers later (DeferredBody): a command that waits for a
// dictation keeps the page's call pending without keeping a pool thread.

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"

namespace quor::commands {

using Json = nlohmann::json;

// Settles one pending call of the page. The first answer wins; later ones are
// ignored. A responder dropped without an answer rejects the call, so the
// page never waits forever.
//
// Thread safety: resolve/reject from any thread; `deliver` is called once on
// the answering thread and is responsible for reaching the page's thread.
class Responder {
 public:
  // ok: `value` is the command's JSON result; !ok: `value` is the error text
  // as a JSON string.
  using Deliver = std::function<void(bool ok, Json value)>;

  explicit Responder(Deliver deliver) : deliver_(std::move(deliver)) {}
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(Json value);
  void reject(std::string error_text);
  [[nodiscard]] bool answered() const { return answered_.load(); }

 private:
  void answer(bool ok, Json value);

  Deliver deliver_;
  std::atomic<bool> answered_{false};
};

struct Invocation {
  std::string name;
  Json args = Json::object();
  std::string window;  // label of the calling window
  std::shared_ptr<Responder> responder;
};

// The bridge's own error texts: an unknown command, and an argument that is
// missing or cannot be read (`message` says why).
std::string not_found_error(std::string_view command);
std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view message);

// The answer to a command that arrives while the program shuts down.
inline constexpr std::string_view kShuttingDown = "the program is shutting down";

enum class RunMode {
  task,     // on the task pool; the dispatcher returns at once
  at_once,  // on the delivering thread, answered before dispatch() returns
};

// A command's body: its JSON result, or an Error whose outermost text is the
// text the page receives.
using CommandBody = std::function<Result<Json>(const Invocation&)>;

// A body that answers later. On success it has passed inv.responder on to
// work that settles it (exactly once, from any thread); on failure the
// dispatcher rejects the call with the error's outermost text.
using DeferredBody = std::function<Status(const Invocation&)>;

// Thread safety: add() during set-up only, before the first dispatch();
// dispatch() from the main thread (any thread works, but at-once commands then
// run there); shutdown() from the thread that owns the dispatcher.
class Dispatcher {
 public:
  // Hands a task to the pool; returns false when the pool no longer takes
  // tasks (shutting down). A task the pool drops unrun is destroyed, which
  // rejects its call.
  using Spawn = std::function<bool(std::function<void()>)>;

  explicit Dispatcher(Spawn spawn);
  // Shuts down (see shutdown()).
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Adds a command; a second command of the same name replaces the first.
  void add(std::string name, RunMode mode, CommandBody body);
  void add(std::string name, RunMode mode, DeferredBody body);
  [[nodiscard]] bool has(std::string_view name) const;
  // The run mode of a command; none when there is no such command.
  [[nodiscard]] std::optional<RunMode> mode_of(std::string_view name) const;
  // Every command name, in byte order.
  [[nodiscard]] std::vector<std::string> names() const;

  // Runs the command whose name equals inv.name byte for byte. Returns false,
  // without touching the arguments or answering, when there is none. After
  // shutdown() a known command is rejected with kShuttingDown.
  bool dispatch(Invocation inv);

  // Stops running bodies: a call dispatched afterwards, and a task that
  // starts afterwards, is rejected with kShuttingDown. Returns once every
  // body that is running has returned, so the objects the bodies use may go
  // away. (Deferred work answers on its own; its owner settles it when it
  // stops.) Idempotent.
  void shutdown();

 private:
  struct Entry {
    RunMode mode;
    std::variant<CommandBody, DeferredBody> body;
  };
  // Shared with the tasks in the pool, so a task that runs late finds the
  // table and the gate alive.
  struct State {
    std::map<std::string, Entry, std::less<>> table;
    std::mutex mu;
    std::condition_variable idle;
    bool closed = false;
    int running = 0;

    // Admits one body; false once closed.
    bool enter();
    void leave();
  };
  static void run(State& state, const Entry& entry, const Invocation& inv);

  Spawn spawn_;
  std::shared_ptr<State> state_;
};

}  // namespace quor::commands
