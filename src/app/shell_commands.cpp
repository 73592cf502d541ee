/*
 * Answers the page's "plugin:" commands and passes other names on to the command dispatcher. A
 * "plugin:" command is looked up by name in a fixed table, and its entry checks the page's
 * arguments before it acts on a window, the event sink, the opener, the settings file or the
 * shell. The outcome goes back through the invocation's responder, as a JSON value or an error
 * text. Table entries run to their end inside the call, and the windows and the shell they use are
 * main-thread only, so routing has to happen on the main thread.
 */
#include "app/shell_commands.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace quor::app {

namespace {
using commands::Invocation;
using commands::Json;

// A page key of the expected JSON type, or the invalid-argument error text.
template <class T>
Result<T> read_arg(const Invocation& inv, std::string_view key) {
  // Arguments that are not an object at all get the same error as an absent key.
  auto missing = [&] {
    return fail(
        commands::invalid_argument_error(inv.name, key, fmt::format("command is missing required key {}", key)));
  };
  if (!inv.args.is_object()) return missing();
  auto it = inv.args.find(std::string(key));
  if (it == inv.args.end()) return missing();
  const Json& v = *it;
  auto wrong = [&](std::string_view expected) {
    return fail(commands::invalid_argument_error(inv.name, key, fmt::format("invalid type, expected {}", expected)));
  };
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return wrong("a string");
    return v.get<std::string>();
  } else if constexpr (std::is_same_v<T, double>) {
    // Integers count as numbers here, so both 80 and 80.5 are accepted for a double.
    if (!v.is_number() || !std::isfinite(v.get<double>())) return wrong("a finite number");
    return v.get<double>();
  } else if constexpr (std::is_same_v<T, int>) {
    // The range is checked in 64 bits before the cast, so 2147483648 is refused instead of
    // wrapping to a negative int. A number written as 3.0 is a float to the JSON library and is
    // refused too.
    if (!v.is_number_integer() || v.get<std::int64_t>() < INT32_MIN || v.get<std::int64_t>() > INT32_MAX)
      return wrong("a 32-bit integer");
    return static_cast<int>(v.get<std::int64_t>());
  } else {
    // For T = Json any value passes, null included; only an absent key fails. The slot and shape
    // readers rely on this to tell an explicit null from a forgotten key.
    return *it;
  }
}

// An optional page key: absent or null gives nullopt.
Result<std::optional<std::string>> read_optional_label(const Invocation& inv) {
  if (!inv.args.is_object()) return std::nullopt;
  auto it = inv.args.find("label");
  if (it == inv.args.end() || it->is_null()) return std::nullopt;
  // The key is known to be present here, so this can fail only on a value that is not a string.
  auto label = read_arg<std::string>(inv, "label");
  if (!label) return fail(label.error());
  return *label;
}

// Picks the window named by "label", or else the one the invocation names itself. The lookup is
// made anew for each command because a closed window is gone for good; do not keep the pointer
// past the command.
Result<Window*> target_window(AppState& app, const Invocation& inv) {
  auto label = read_optional_label(inv);
  if (!label) return fail(label.error());
  std::string name = label->value_or(inv.window);
  Window* w = app.shell ? app.shell->window(name) : nullptr;
  if (!w) return fail(fmt::format("window not found: {}", name));
  return w;
}

// Turns a bare status into a command result: success has no value of its own, so the page receives
// null.
Result<Json> done(Status s) {
  if (!s) return fail(s.error());
  return Json(nullptr);
}

// The member `name` of `object` when it is a finite number within [lo, hi].
std::optional<double> finite_in(const Json& object, const char* name, double lo, double hi) {
  // Absent, non-numeric and out-of-range members all come back as nullopt, so callers can give
  // only one general message. Both bounds are inclusive.
  auto it = object.find(name);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v) || v < lo || v > hi) return std::nullopt;
  return v;
}

// The page key `key` (`meter`, `mark`): null (hide what the program draws
// there) or the slot {x, y, width, height, opacity, still} in the page's CSS
// pixels.
Result<std::optional<PageSlot>> read_slot(const Invocation& inv, std::string_view key) {
  // Two levels of result: an error for a missing or malformed key, and a successful nullopt for
  // null, which means hide.
  auto slot = read_arg<Json>(inv, key);
  if (!slot) return fail(slot.error());
  if (slot->is_null()) return std::nullopt;
  auto invalid = [&](std::string_view why) {
    return fail(commands::invalid_argument_error(inv.name, key, std::string(why)));
  };
  if (!slot->is_object()) return invalid("invalid type, expected an object or null");
  auto number = [&](const char* name, double lo, double hi) { return finite_in(*slot, name, lo, hi); };
  // A slot far outside any window, or an empty or huge one, is a fault of
  // the page's layout; a slot is a small box inside the window.
  auto x = number("x", -1e4, 1e4), y = number("y", -1e4, 1e4);
  auto width = number("width", 0, 512), height = number("height", 0, 512);
  auto opacity = number("opacity", 0, 1);
  // The lower bound of 0 is inclusive, so zero sizes need their own test: a width of 0 is refused
  // here, 0.5 and 512 pass, and 513 has already become nullopt. The tests for missing values must
  // stay ahead of the dereferences.
  if (!x || !y || !width || !height || *width <= 0 || *height <= 0 || !opacity)
    return invalid("expected x, y, width, height and opacity as numbers within range");
  auto still = slot->find("still");
  if (still == slot->end() || !still->is_boolean()) return invalid("expected still as a boolean");
  return PageSlot{*x, *y, *width, *height, *opacity, still->get<bool>()};
}

// The page key `shape`: null (the whole window) or the rounded box
// {x, y, width, height, radius} in the page's CSS pixels.
Result<std::optional<RoundedBox>> read_shape(const Invocation& inv) {
  auto shape = read_arg<Json>(inv, "shape");
  if (!shape) return fail(shape.error());
  if (shape->is_null()) return std::nullopt;
  auto invalid = [&] {
    return fail(commands::invalid_argument_error(
        inv.name, "shape", "expected null or x, y, width, height and radius as numbers within range"));
  };
  if (!shape->is_object()) return invalid();
  auto number = [&](const char* key, double lo, double hi) { return finite_in(*shape, key, lo, hi); };
  auto x = number("x", -1e4, 1e4), y = number("y", -1e4, 1e4);
  // Looser than a slot: a shape may span a whole window, so sizes go up to 10000, and zero is
  // accepted for width, height and radius.
  auto width = number("width", 0, 1e4), height = number("height", 0, 1e4), radius = number("radius", 0, 1e4);
  if (!x || !y || !width || !height || !radius) return invalid();
  return RoundedBox{*x, *y, *width, *height, *radius};
}

using Op = std::function<Result<Json>(AppState&, const Invocation&)>;

// `op` is called before this returns, so the table's lambdas may capture their local arguments by
// reference. Entries with arguments parse them first, so a bad argument is reported ahead of an
// unknown window.
Result<Json> window_op(AppState& app, const Invocation& inv, const std::function<Result<Json>(Window&)>& op) {
  auto w = target_window(app, inv);
  if (!w) return fail(w.error());
  return op(**w);
}

// Built on the first call and constant afterwards. Keys must match the page's command names
// exactly, prefix included.
const std::map<std::string, Op, std::less<>>& operations() {
  static const std::map<std::string, Op, std::less<>> ops = {
      {"plugin:window|show",
       [](AppState& app, const Invocation& inv) {
         return window_op(app, inv, [](Window& w) { return done(w.show()); });
       }},
      {"plugin:window|hide",
       [](AppState& app, const Invocation& inv) {
         return window_op(app, inv, [](Window& w) { return done(w.hide()); });
       }},
      {"plugin:window|set_focus",
       [](AppState& app, const Invocation& inv) {
         return window_op(app, inv, [](Window& w) { return done(w.focus()); });
       }},
      {"plugin:window|set_size",
       [](AppState& app, const Invocation& inv) -> Result<Json> {
         // Arguments are checked one at a time, so when both are missing the page hears about
         // "width" only.
         auto width = read_arg<double>(inv, "width");
         if (!width) return fail(width.error());
         auto height = read_arg<double>(inv, "height");
         if (!height) return fail(height.error());
         return window_op(app, inv, [&](Window& w) { return done(w.set_logical_size(*width, *height)); });
       }},
      {"plugin:window|set_position",
       [](AppState& app, const Invocation& inv) -> Result<Json> {
         auto x = read_arg<double>(inv, "x");
         if (!x) return fail(x.error());
         auto y = read_arg<double>(inv, "y");
         if (!y) return fail(y.error());
         return window_op(app, inv, [&](Window& w) { return done(w.set_logical_position(*x, *y)); });
       }},
      {"plugin:window|outer_position",
       [](AppState& app, const Invocation& inv) {
         return window_op(app, inv, [](Window& w) -> Result<Json> {
           auto p = w.outer_position();
           if (!p) return fail(p.error());
           // These are physical pixels, while set_position takes logical ones. At a scale factor
           // of 1.5, an x of 300 read here has to be sent back as 200 to leave the window in
           // place.
           return Json{{"x", p->x}, {"y", p->y}};
         });
       }},
      {"plugin:window|start_dragging",
       [](AppState& app, const Invocation& inv) {
         return window_op(app, inv, [](Window& w) { return done(w.start_dragging()); });
       }},
      {"plugin:window|current_monitor",
       [](AppState& app, const Invocation& inv) {
         return window_op(app, inv, [](Window& w) -> Result<Json> {
           auto m = w.current_monitor();
           if (!m) return Json(nullptr);  // no monitor known: the page gets null
           // Position and size are physical too, and the scale factor is sent along so that the
           // page can convert: a width of 1920 at 1.5 is 1280 logical pixels.
           return Json{{"position", {{"x", m->position.x}, {"y", m->position.y}}},
                       {"size", {{"width", m->size.width}, {"height", m->size.height}}},
                       {"scaleFactor", m->scale_factor}};
         });
       }},
      {"plugin:window|set_visible_shape",
       [](AppState& app, const Invocation& inv) -> Result<Json> {
         auto shape = read_shape(inv);
         if (!shape) return fail(shape.error());
         return window_op(app, inv, [&](Window& w) { return done(w.set_visible_shape(*shape)); });
       }},
      {"plugin:window|set_popup_grab",
       [](AppState& app, const Invocation& inv) -> Result<Json> {
         // read_arg has no branch for bool, so the value is taken as raw JSON and its type checked
         // here.
         auto grab = read_arg<Json>(inv, "grab");
         if (!grab) return fail(grab.error());
         if (!grab->is_boolean())
           return fail(commands::invalid_argument_error(inv.name, "grab", "invalid type, expected a boolean"));
         return window_op(app, inv, [&](Window& w) { return done(w.set_popup_grab(grab->get<bool>())); });
       }},
      {"plugin:window|set_level_meter",
       [](AppState& app, const Invocation& inv) -> Result<Json> {
         auto slot = read_slot(inv, "meter");
         if (!slot) return fail(slot.error());
         return window_op(app, inv, [&](Window& w) { return done(w.set_level_meter(*slot)); });
       }},
      {"plugin:window|set_idle_mark",
       [](AppState& app, const Invocation& inv) -> Result<Json> {
         auto slot = read_slot(inv, "mark");
         if (!slot) return fail(slot.error());
         return window_op(app, inv, [&](Window& w) { return done(w.set_idle_mark(*slot)); });
       }},
      {"plugin:event|emit_to",
       [](AppState& app, const Invocation& inv) -> Result<Json> {
         auto target = read_arg<std::string>(inv, "target");
         if (!target) return fail(target.error());
         auto event = read_arg<std::string>(inv, "event");
         if (!event) return fail(event.error());
         // A missing payload is sent as null. The contains test has to come first, since the const
         // operator[] must not be used with an absent key.
         Json payload = inv.args.contains("payload") ? inv.args["payload"] : Json(nullptr);
         if (app.events) app.events->emit(*target, *event, std::move(payload));
         // The page gets null even when there is no event sink, so this answer does not confirm
         // delivery.
         return Json(nullptr);
       }},
      {"plugin:app|version", [](AppState&, const Invocation&) -> Result<Json> { return Json(kVersion); }},
      {"plugin:opener|open_url",
       [](AppState& app, const Invocation& inv) -> Result<Json> {
         auto url = read_arg<std::string>(inv, "url");
         if (!url) return fail(url.error());
         if (!app.opener) return fail("no opener available");
         return done(app.opener->open_url(*url));
       }},
      {"plugin:store|get",
       [](AppState& app, const Invocation& inv) -> Result<Json> {
         auto key = read_arg<std::string>(inv, "key");
         if (!key) return fail(key.error());
         // Only these two keys are readable from the page, and the check comes before the file is
         // consulted. Writing is narrower still: "plugin:store|set" accepts the onboarding key
         // alone.
         if (*key != kOnboardingKey && *key != kSettingsRecordKey)
           return fail(fmt::format("the page may not read the key {}", *key));
         if (!app.settings_file) return fail("the settings file is not available");
         auto value = app.settings_file->get(*key);
         if (!value) return fail(value.error());
         // A key that is not in the file reads as null, so the page cannot tell it from a stored
         // null.
         return value->value_or(Json(nullptr));
       }},
      {"plugin:store|set",
       [](AppState& app, const Invocation& inv) -> Result<Json> {
         auto key = read_arg<std::string>(inv, "key");
         if (!key) return fail(key.error());
         auto value = read_arg<Json>(inv, "value");
         if (!value) return fail(value.error());
         if (*key != kOnboardingKey) return fail(fmt::format("the page may not write the key {}", *key));
         if (!app.settings_file) return fail("the settings file is not available");
         // The store saves as part of set, so a failed save also reaches the page as an error.
         return done(app.settings_file->set(*key, std::move(*value)));
       }},
      {"plugin:process|exit",
       [](AppState& app, const Invocation& inv) -> Result<Json> {
         auto code = read_arg<int>(inv, "code");
         if (!code) return fail(code.error());
         // The exit is requested before the reply is resolved, and the page's code becomes the
         // process exit code.
         if (app.shell) app.shell->exit(*code);
         return Json(nullptr);
       }},
  };
  return ops;
}
}  // namespace

// The return value says whether the name is known, not whether the command worked: a failed
// command also returns true, its error having gone to the responder. Without a responder the
// command still runs and its result is dropped.
bool handle_shell_command(AppState& app, const Invocation& inv) {
  const auto& ops = operations();
  auto it = ops.find(inv.name);
  if (it == ops.end()) return false;
  auto result = it->second(app, inv);
  if (inv.responder) {
    if (result) {
      inv.responder->resolve(std::move(*result));
    } else {
      inv.responder->reject(result.error().what());
    }
  }
  return true;
}

void route_invocation(AppState& app, commands::Dispatcher& dispatcher, Invocation inv) {
  if (inv.name.starts_with("plugin:")) {
    if (handle_shell_command(app, inv)) return;
  } else {
    // Copied before the move below, because both are still needed to reject the call when the
    // dispatcher does not take it.
    auto responder = inv.responder;
    std::string name = inv.name;
    // Once dispatch returns true, nothing here may answer any more.
    if (dispatcher.dispatch(std::move(inv))) return;
    if (responder) responder->reject(commands::not_found_error(name));
    return;
  }
  // Reached only by a "plugin:" name that is not in the table; `inv` is still whole, as it was
  // passed by const reference.
  if (inv.responder) inv.responder->reject(commands::not_found_error(inv.name));
}

}  // namespace quor::app
