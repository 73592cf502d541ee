/*
 * Writes a failed dictation's audio to disk in a fixed order: folder, WAV image in memory, atomic
 * write, pruning. A failed step before the pruning ends the save with nullopt, so a failed write
 * leaves the older recordings untouched. The pruning runs last and reports nothing, so a file that
 * cannot be deleted does not turn a finished save into a failure.
 */
#include "audio/recordings.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "audio/wav.h"
#include "core/paths.h"
#include "core/time.h"
#include "core/unicode.h"

namespace quor::audio {
namespace fs = std::filesystem;
namespace {

// Keeps the `keep` newest regular files with the extension exactly "wav"
// (case-sensitive); equal times keep the listing's order. Files that cannot be
// read or deleted are left alone.
void prune_recordings(const fs::path& dir, std::size_t keep) {
  std::error_code ec;
  std::vector<RecordingEntry> entries;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::path& p = it->path();
    if (p.extension() != ".wav") continue;
    // Separate from `ec`, so one unreadable entry is skipped without ending the listing.
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || entry_ec) continue;
    auto modified = it->last_write_time(entry_ec);
    if (entry_ec) continue;
    entries.push_back({modified, p});
  }
  if (entries.size() <= keep) return;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const RecordingEntry& a, const RecordingEntry& b) { return a.modified > b.modified; });
  // The newest come first, so with `keep` 20 and 23 entries, indices 20 to 22, the three oldest,
  // go.
  for (std::size_t i = keep; i < entries.size(); ++i) {
    std::error_code rm_ec;
    fs::remove(entries[i].path, rm_ec);
  }
}

}  // namespace

std::optional<std::string> save_failed_recording(const Result<fs::path>& app_data, std::span<const std::uint8_t> pcm,
                                                 std::chrono::system_clock::time_point now) {
  if (!app_data) return std::nullopt;
  const fs::path dir = *app_data / "recordings";
  if (!create_private_dir(dir)) return std::nullopt;
  const fs::path file = dir / fmt::format("rec_{}.wav", std::max(0LL, unix_millis(now)));
  const std::vector<std::uint8_t> image = encode_wav(pcm, kRecordingSampleRate);
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
  if (!write_file_atomic(file, bytes, 0600)) return std::nullopt;
  prune_recordings(dir, kKeptRecordings);
  // Where bytes had to be replaced, this text differs from the name on disk.
  return unicode::to_valid_utf8(file.string());
}

}  // namespace quor::audio
