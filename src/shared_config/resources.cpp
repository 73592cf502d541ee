/*
 * Builds an ordered list of candidate folders and answers the first that is a directory at the
 * moment of the call. Nothing is cached, so each lookup probes the disk again.
 */
#include "shared_config/resources.h"

#include <system_error>

namespace quor {
namespace fs = std::filesystem;

ResourceLocator::ResourceLocator(std::vector<fs::path> roots) : roots_(std::move(roots)) {}

ResourceLocator ResourceLocator::for_this_program() {
  std::vector<fs::path> roots;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) {
    fs::path dir = exe.parent_path();
    roots.push_back(dir / "resources" / "shared");
    // With the executable in /opt/app/bin this gives /opt/app/share/quor-dive/resources/shared;
    // the ".." is removed as text.
    roots.push_back((dir / ".." / "share" / "quor-dive" / "resources" / "shared").lexically_normal());
  }
  roots.push_back(fs::path(QUOR_SOURCE_DIR) / "resources" / "shared");
  roots.push_back(fs::path(QUOR_INSTALL_DATADIR) / "resources" / "shared");
  return ResourceLocator(std::move(roots));
}

std::optional<fs::path> ResourceLocator::shared_root() const {
  for (const fs::path& root : roots_) {
    std::error_code ec;
    // With an error_code, a candidate that cannot be examined is skipped instead of throwing.
    if (fs::is_directory(root, ec)) return root;
  }
  return std::nullopt;
}

std::optional<fs::path> resolve_shared_resource(const ResourceLocator& locator, std::string_view name) {
  auto root = locator.shared_root();
  if (!root) return std::nullopt;
  std::string path = root->string();
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return fs::path(std::move(path));
}

}  // namespace quor
