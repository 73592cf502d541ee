#pragma once
// Saved recordings: the audio of a dictation whose recognition failed is kept
// as "recordings/rec_<unix ms>.wav" in the application data folder, and only
// the newest files are kept there.
//
// Thread safety: any thread; does file I/O on the calling thread. Two saves
// in the same millisecond write the same name, the later one replacing it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/error.h"

namespace quor::audio {

inline constexpr std::size_t kKeptRecordings = 20;
inline constexpr std::uint32_t kRecordingSampleRate = 16000;

// One file found in the recordings folder when pruning it.
struct RecordingEntry {
  std::filesystem::file_time_type modified;
  std::filesystem::path path;
};

// Writes `pcm` (16 kHz mono 16-bit) as a WAV file "rec_<ms>.wav" into the
// folder "recordings" of `app_data` (created when missing, private to the
// user), named after `now` in Unix milliseconds (0 before 1970). The file
// appears complete or not at all: it is written under a temporary name and
// renamed. Afterwards only the kKeptRecordings newest ".wav" files of the
// folder remain. Answers the file's path (invalid UTF-8 replaced), or none
// when the folder or the file could not be written; nothing is logged.
[[nodiscard]] std::optional<std::string> save_failed_recording(
    const Result<std::filesystem::path>& app_data, std::span<const std::uint8_t> pcm,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace quor::audio
