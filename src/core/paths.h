#pragma once
// Where the program keeps its files.

#include <filesystem>

#include "core/error.h"

namespace quor {

inline constexpr const char* kIdentifier = "red.ororodav.odurode";

// $XDG_DATA_HOME/red.ororodav.odurode, or ~/.local/share/red.ororodav.odurode.
// Fails when neither XDG_DATA_HOME nor HOME gives an absolute folder.
[[nodiscard]] Result<std::filesystem::path> app_data_dir();

// Creates `dir` with its missing parents and makes the last folder private
// (mode 0700: it holds transcripts, recordings or sockets), also when it
// existed with another mode. Fails, naming the folder, when it cannot be
// created, is not a folder, or belongs to another user (whose folder the
// program must neither use nor change).
[[nodiscard]] Status create_private_dir(const std::filesystem::path& dir);

// Writes `content` to `path` through a temporary file in the same folder,
// flushed to disk and renamed over the target, so a crash leaves either the
// old or the new file. The new file gets `mode`.
[[nodiscard]] Status write_file_atomic(const std::filesystem::path& path, std::string_view content,
                                       unsigned mode = 0600);

// Reads a whole file.
[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace quor
