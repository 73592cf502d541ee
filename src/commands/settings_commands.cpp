#include "commands/settings_commands.h"

#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/hotkey_switch.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/unicode.h"
#include "pipeline/hotkey.h"

namespace quor::commands {

namespace {
constexpr std::string_view kTarget = "quor_varnu::commands";

// After a failed save: ConfigManager keeps the record it was asked to save in
// its cache, and a failing credential store may have let the file through.
// Saving the previous record puts both back, so the running program and the
// settings agree again; this second save may fail the same way (nothing more
// can be done then).
void restore_saved(const CommandContext& ctx, const ZodConfig& previous) {
  if (auto back = ctx.config.save(previous); !back) {
    log::warn(kTarget, "the previous settings could not be restored either: {}", back.error().chain());
  }
}

DeferredBody answer_when_done(void (RecordingControl::*op)(std::function<void()>), const CommandContext& ctx) {
  return [op, &ctx](const Invocation& inv) -> Status {
    // The responder waits with the pipeline; no thread of ours waits for it.
    (ctx.recording.*op)([responder = inv.responder] {
      if (responder) responder->resolve(nullptr);
    });
    return {};
  };
}

Result<Json> get_config(const CommandContext& ctx) {
  auto config = ctx.config.load();
  if (!config) return fail(config.error());
  return config->to_value();
}

Result<Json> update_config(const CommandContext& ctx, const Invocation& inv) {
  // The page's record over the stored one, so fields it leaves out (the
  // migration flag, the supporter flag) keep their stored values.
  auto stored = ctx.config.load();
  const ZodConfig base = stored ? *stored : ZodConfig::default_config();
  auto config = read_config_arg(inv, "config", base);
  if (!config) return fail(config.error());

  if (auto saved = ctx.config.save(*config); !saved) {
    if (stored) restore_saved(ctx, *stored);
    return fail(saved.error());
  }

  ctx.hotkey_mode.set(config->hotkey_mode);
  ctx.close_to_tray.set(config->close_to_tray);
  const bool language_changed = ctx.ui_language.get() != config->ui_language;
  ctx.ui_language.set(config->ui_language);
  if (language_changed && ctx.tray) ctx.tray->refresh_menu();
  ctx.events.emit(kCapsuleWindow, kConfigUpdatedEvent, config_for_capsule(*config));
  return nullptr;
}

Result<Json> update_hotkey(const CommandContext& ctx, const Invocation& inv) {
  auto hotkey = read_arg<std::string>(inv, "hotkey");
  if (!hotkey) return fail(hotkey.error());

  const auto previous = ctx.hotkeys.in_effect();
  const auto conflict = ctx.hotkey_conflict.get();
  if (auto registered = ctx.hotkeys.register_hotkey(*hotkey); !registered) {
    // A refused combination took the working one down with it; unless the
    // page paused the hotkey (it resumes it itself), put that one back.
    if (previous && !ctx.hotkeys.active() && !ctx.hotkeys.paused_registration()) {
      (void)ctx.hotkeys.restore(previous);
    }
    return fail(registered.error());
  }
  ctx.hotkey_conflict.clear();

  // The new hotkey is live but not stored: put the old registration and the
  // conflict back, so the program runs with what the settings hold.
  auto undo = [&](const Error& why) -> Result<Json> {
    if (auto back = ctx.hotkeys.restore(previous); !back) {
      log::warn(kTarget, "the previous hotkey could not be registered again: {}", back.error().what());
    }
    if (conflict) ctx.hotkey_conflict.set(*conflict);
    return fail(why);
  };
  auto loaded = ctx.config.load();
  if (!loaded) return undo(loaded.error());
  ZodConfig updated = *loaded;
  updated.hotkey = *hotkey;
  if (auto saved = ctx.config.save(updated); !saved) {
    restore_saved(ctx, *loaded);
    return undo(saved.error());
  }
  return nullptr;
}

Result<Json> resume_hotkey(const CommandContext& ctx) {
  // The registration that pause_hotkey took down comes back as it was: after
  // a start-up conflict that is the fallback, which works, not the stored
  // hotkey, which would fail again and leave none.
  if (auto paused = ctx.hotkeys.paused_registration()) {
    if (auto registered = ctx.hotkeys.register_hotkey(*paused); !registered) return fail(registered.error());
    return nullptr;
  }
  if (ctx.hotkeys.active()) return nullptr;
  auto loaded = ctx.config.load();
  if (!loaded) return fail(loaded.error());
  if (auto registered = ctx.hotkeys.register_hotkey(loaded->hotkey); !registered) return fail(registered.error());
  return nullptr;
}

Status switch_auto_start(AutoStart& auto_start, bool enabled) {
  return enabled ? auto_start.enable() : auto_start.disable();
}

Result<Json> set_auto_start(const CommandContext& ctx, const Invocation& inv) {
  auto enabled = read_arg<bool>(inv, "enabled");
  if (!enabled) return fail(enabled.error());
  if (!ctx.auto_start) return fail("start at login is not available on this desktop");

  const auto before = ctx.auto_start->is_enabled();
  if (auto switched = switch_auto_start(*ctx.auto_start, *enabled); !switched) return fail(switched.error());

  // The entry changed but the setting did not: switch the entry back.
  auto undo = [&](const Error& why) -> Result<Json> {
    if (!before) {
      log::warn(kTarget, "start at login left {}: its earlier state is unknown", *enabled ? "on" : "off");
    } else if (*before != *enabled) {
      if (auto back = switch_auto_start(*ctx.auto_start, *before); !back) {
        log::warn(kTarget, "start at login could not be switched back: {}", back.error().what());
      }
    }
    return fail(why);
  };
  auto loaded = ctx.config.load();
  if (!loaded) return undo(loaded.error());
  ZodConfig updated = *loaded;
  updated.auto_start = *enabled;
  if (auto saved = ctx.config.save(updated); !saved) {
    restore_saved(ctx, *loaded);
    return undo(saved.error());
  }
  return nullptr;
}

// Puts settings that were just read from a repaired file into effect, as
// start-up does with the settings it loads: the caches, the tray's language,
// the hotkey (a refused one is the start-up conflict, and the one in effect
// stays), start at login, and the capsule.
void apply_reopened_settings(const CommandContext& ctx) {
  auto config = ctx.config.reload();
  if (!config) {
    log::warn(kTarget, "the settings could not be loaded again: {}", config.error().chain());
    return;
  }
  log::info(kTarget, "settings.json can be read again; its settings are in effect");
  ctx.hotkey_mode.set(config->hotkey_mode);
  ctx.close_to_tray.set(config->close_to_tray);
  const bool language_changed = ctx.ui_language.get() != config->ui_language;
  ctx.ui_language.set(config->ui_language);
  if (language_changed && ctx.tray) ctx.tray->refresh_menu();

  const auto previous = ctx.hotkeys.in_effect();
  if (previous != config->hotkey) {
    if (auto registered = ctx.hotkeys.register_hotkey(config->hotkey); registered) {
      ctx.hotkey_conflict.clear();
    } else {
      log::warn(kTarget, "Failed to enable hotkey '{}' (may be occupied): {}", config->hotkey,
                registered.error().what());
      ctx.hotkey_conflict.set(config->hotkey);
      if (previous && !ctx.hotkeys.active()) (void)ctx.hotkeys.restore(previous);
    }
  }

  if (ctx.auto_start) {
    auto enabled = ctx.auto_start->is_enabled();
    if (!enabled || *enabled != config->auto_start) {
      (void)switch_auto_start(*ctx.auto_start, config->auto_start);
    }
  }
  ctx.events.emit(kCapsuleWindow, kConfigUpdatedEvent, config_for_capsule(*config));
}

// Null while "settings.json" can be used (reading it again first when it
// could not be until now), else why not: {path, line, column, reason}, the
// line and column null when the cause is not in the file's text.
Result<Json> reopen_settings_file(const CommandContext& ctx) {
  if (!ctx.settings_file) return fail("the settings file is not available");
  auto reopened = ctx.settings_file->reopen();
  if (reopened) {
    if (*reopened) apply_reopened_settings(ctx);
    return nullptr;
  }
  const auto failure = ctx.settings_file->failure();
  Json problem = {{"path", unicode::to_valid_utf8(ctx.settings_file->path().string())},
                  {"line", nullptr},
                  {"column", nullptr},
                  {"reason", failure ? failure->reason : reopened.error().what()}};
  if (failure && failure->at) {
    problem["line"] = failure->at->line;
    problem["column"] = failure->at->column;
  }
  return problem;
}

Result<Json> open_data_folder(const CommandContext& ctx, std::string_view folder) {
  auto data_dir = ctx.app_data_dir ? ctx.app_data_dir() : fail("no application data folder");
  if (!data_dir) return fail(data_dir.error());
  const auto dir = folder.empty() ? *data_dir : *data_dir / folder;
  if (auto created = create_private_dir(dir); !created) return fail(created.error());
  // The path's own bytes: the opener turns them into a file URI, so a folder
  // name that is not valid UTF-8 still opens the right folder.
  if (auto opened = ctx.opener.open_path(dir.native()); !opened) return fail(opened.error());
  return nullptr;
}

}  // namespace

Json config_for_capsule(const ZodConfig& config) {
  Json payload = config.to_value();
  payload["stt_api_key"] = "";
  payload["llm_api_key"] = "";
  return payload;
}

void add_settings_commands(Dispatcher& d, const CommandContext& ctx) {
  using Inv = const Invocation&;
  add_table_command(d, "start_recording", answer_when_done(&RecordingControl::start, ctx));
  add_table_command(d, "stop_recording", answer_when_done(&RecordingControl::stop_and_process, ctx));
  add_table_command(d, "abort_recording", CommandBody([&ctx](Inv) -> Result<Json> {
                      ctx.recording.abort();
                      return nullptr;
                    }));
  add_table_command(d, "get_config", CommandBody([&ctx](Inv) { return get_config(ctx); }));
  add_table_command(d, "update_config", CommandBody([&ctx](Inv inv) { return update_config(ctx, inv); }));
  add_table_command(d, "open_recordings_dir", CommandBody([&ctx](Inv) { return open_data_folder(ctx, "recordings"); }));
  add_table_command(d, "open_log_dir", CommandBody([&ctx](Inv) { return open_data_folder(ctx, "logs"); }));
  add_table_command(d, "open_data_dir", CommandBody([&ctx](Inv) { return open_data_folder(ctx, ""); }));
  add_table_command(d, "reopen_settings_file", CommandBody([&ctx](Inv) { return reopen_settings_file(ctx); }));
  add_table_command(d, "update_hotkey", CommandBody([&ctx](Inv inv) { return update_hotkey(ctx, inv); }));
  add_table_command(d, "resume_hotkey", CommandBody([&ctx](Inv) { return resume_hotkey(ctx); }));
  add_table_command(d, "set_auto_start", CommandBody([&ctx](Inv inv) { return set_auto_start(ctx, inv); }));
  add_table_command(d, "pause_hotkey", CommandBody([&ctx](Inv) -> Result<Json> {
                      ctx.hotkeys.pause();
                      return nullptr;
                    }));
  add_table_command(d, "get_hotkey_conflict", CommandBody([&ctx](Inv) -> Result<Json> {
                      return pipeline::get_hotkey_conflict(ctx.hotkey_conflict);
                    }));
}

}  // namespace quor::commands
