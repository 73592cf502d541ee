/*
 * Delivers text to the focused application either as typed characters or as a clipboard write
 * followed by a paste chord. make_output_method picks the class, whose output() runs type_text or
 * paste_text inside guarded, so failures and exceptions both reach the caller as a Status. Both
 * paths create a fresh synthesiser, release held modifiers and pause before the first character or
 * chord. A failing text or chord step ends the delivery, so part of the text may already have been
 * typed.
 */
#include "output/output_method.h"

#include <fmt/format.h>

#include <exception>
#include <vector>

#include "core/unicode.h"

namespace quor::output {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kAfterModifierRelease{30};
constexpr milliseconds kAfterPiece{12};
constexpr milliseconds kBeforePaste{120};
// A line of 45 characters goes out as pieces of 20, 20 and 5, with a pause of kAfterPiece after
// each.
constexpr std::size_t kPieceChars = 20;

Result<std::unique_ptr<KeyboardSynth>> create_synth(KeyboardFactory& factory) {
  auto synth = factory.create();
  if (!synth) return fail(fmt::format("Failed to create keyboard synthesiser: {}", synth.error().what()));
  return synth;
}

// Modifiers the user may still hold from the hotkey would turn typed
// characters into shortcuts; errors here are of no consequence.
void release_modifiers(KeyboardSynth& synth) {
  for (Key k : {Key::control(), Key::shift(), Key::alt(), Key::meta()}) (void)synth.key(k, Direction::Release);
}

// Turns an escaping exception of an implementation into an error value.
template <class F>
Status guarded(F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return fail(fmt::format("output task failed: {}", e.what()));
  } catch (...) {
    return fail("output task failed: unknown exception");
  }
}

Status type_text(OutputDeps& deps, std::string_view text) {
  auto synth = create_synth(deps.keyboard);
  if (!synth) return fail(synth.error());
  // The synthesiser lives until this function returns, so if an error return leaves Shift pressed,
  // its destructor releases it.
  KeyboardSynth& kb = **synth;
  release_modifiers(kb);
  deps.sleeper.sleep_for(kAfterModifierRelease);

  std::size_t line_start = 0;
  for (;;) {
    std::size_t line_end = text.find('\n', line_start);
    bool last = line_end == std::string_view::npos;
    // "a\n\nb" gives the lines "a", "" and "b": the empty one types nothing but still gets its
    // line break, and the last gets none.
    std::string_view line = text.substr(line_start, last ? std::string_view::npos : line_end - line_start);

    auto chars = unicode::decode(line);
    for (std::size_t i = 0; i < chars.size(); i += kPieceChars) {
      std::size_t from = chars[i].offset;
      std::size_t j = std::min(i + kPieceChars, chars.size());
      // Offsets are bytes while i and j count characters, so a piece never splits a multi-byte
      // character; the final piece runs to the end of the line.
      std::size_t to = j < chars.size() ? chars[j].offset : line.size();
      if (auto typed = kb.text(line.substr(from, to - from)); !typed)
        return fail(fmt::format("Failed to type text: {}", typed.error().what()));
      deps.sleeper.sleep_for(kAfterPiece);
    }
    if (last) break;
    // A line break is Shift+Return: chat programs send on a plain Return.
    for (auto [key, dir] : {std::pair{Key::shift(), Direction::Press}, std::pair{Key::enter(), Direction::Click},
                            std::pair{Key::shift(), Direction::Release}}) {
      if (auto r = kb.key(key, dir); !r) return fail(fmt::format("Key error: {}", r.error().what()));
    }
    line_start = line_end + 1;
  }
  return {};
}

// The clipboard is filled before any key is sent, since the chord makes the target read it; the
// text stays there afterwards, as nothing here restores the earlier content.
Status paste_text(OutputDeps& deps, std::string_view text, bool terminal) {
  if (auto set = deps.clipboard.set_text(text); !set)
    return fail(fmt::format("Failed to set clipboard: {}", set.error().what()));
  deps.sleeper.sleep_for(kBeforePaste);
  auto synth = create_synth(deps.keyboard);
  if (!synth) return fail(synth.error());
  KeyboardSynth& kb = **synth;
  release_modifiers(kb);
  deps.sleeper.sleep_for(kAfterModifierRelease);

  // Control is held around the whole chord and, in a terminal, Shift around the click of v, so the
  // target sees both modifiers down when v arrives.
  if (auto r = kb.key(Key::control(), Direction::Press); !r)
    return fail(fmt::format("Key press error: {}", r.error().what()));
  if (terminal) {
    if (auto r = kb.key(Key::shift(), Direction::Press); !r)
      return fail(fmt::format("Key press error: {}", r.error().what()));
  }
  if (auto r = kb.key(Key::character('v'), Direction::Click); !r)
    return fail(fmt::format("Key click error: {}", r.error().what()));
  if (terminal) {
    if (auto r = kb.key(Key::shift(), Direction::Release); !r)
      return fail(fmt::format("Key release error: {}", r.error().what()));
  }
  if (auto r = kb.key(Key::control(), Direction::Release); !r)
    return fail(fmt::format("Key release error: {}", r.error().what()));
  return {};
}

}  // namespace

std::string key_name(Key key) {
  switch (key.kind) {
    case Key::Kind::Control: return "Control";
    case Key::Kind::Shift: return "Shift";
    case Key::Kind::Alt: return "Alt";
    case Key::Kind::Meta: return "Meta";
    case Key::Kind::Return: return "Return";
    case Key::Kind::Character: break;
  }
  std::string out;
  unicode::append_utf8(out, key.ch);
  return out;
}

std::string_view direction_name(Direction direction) {
  switch (direction) {
    case Direction::Press: return "press";
    case Direction::Release: return "release";
    case Direction::Click: return "click";
  }
  // Reached only by a value outside the enumerators.
  return "click";
}

std::string_view output_mode_name(OutputMode mode) {
  return mode == OutputMode::Keyboard ? "Keyboard" : "Clipboard";
}

OutputMode output_mode_from_setting(std::string_view output_mode) {
  return output_mode == "keyboard" ? OutputMode::Keyboard : OutputMode::Clipboard;
}

std::string normalize_output_text(std::string_view text) {
  // Returned here because the check below needs a first character to look at.
  if (text.empty()) return std::string(text);
  if (unicode::is_white_space(unicode::decode_at(text, 0).cp)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 1);
  out += ' ';
  out += text;
  return out;
}

Status KeyboardOutput::output(std::string_view text) {
  return guarded([&] { return type_text(deps_, text); });
}

Status ClipboardOutput::output(std::string_view text) {
  return guarded([&] { return paste_text(deps_, text, terminal_); });
}

std::unique_ptr<OutputMethod> make_output_method(OutputMode mode, OutputDeps deps, bool terminal) {
  // terminal is dropped here because typing sends no paste chord.
  if (mode == OutputMode::Keyboard) return std::make_unique<KeyboardOutput>(deps);
  return std::make_unique<ClipboardOutput>(deps, terminal);
}

}  // namespace quor::output
