#pragma once
// Where the files that ship with the program are found. Every resource lies
// below a folder "resources/shared/"; the locator knows the candidate places of
// that folder and picks the first that exists:
//
//  1. "resources/shared" next to the executable (a self-contained copy of
//     the program carries its own files);
//  2. "../share/quor-dive/resources/shared" from the executable's folder (an
//     installed program, also after its prefix was moved);
//  3. the source tree's "resources/shared" (a program run from its build
//     folder, so a development build never picks up an older installed copy);
//  4. the installation folder fixed at build time
//     (QUOR_INSTALL_DATADIR/resources/shared).
//
// Thread safety: immutable after construction; any thread.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quor {

class ResourceLocator {
 public:
  // `roots` are candidate "resources/shared" folders, in order of preference.
  explicit ResourceLocator(std::vector<std::filesystem::path> roots);

  // The candidates above for the running executable.
  static ResourceLocator for_this_program();

  // The first candidate folder that exists, if any.
  [[nodiscard]] std::optional<std::filesystem::path> shared_root() const;

  [[nodiscard]] const std::vector<std::filesystem::path>& roots() const { return roots_; }

 private:
  std::vector<std::filesystem::path> roots_;
};

// The path of "resources/shared/<name>" (the name appended unchanged, forward
// slashes included); none when no candidate folder exists. The file itself is
// not checked.
[[nodiscard]] std::optional<std::filesystem::path> resolve_shared_resource(const ResourceLocator& locator,
                                                                           std::string_view name);

}  // namespace quor
