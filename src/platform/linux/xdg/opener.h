#pragma once
// Opens links and folders with the desktop's default handler (GIO, which
// follows the user's MIME associations).
//
// Thread safety: any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/desktop_services.h"

namespace quor::platform::xdg {

// Whether `url` is a link the program may hand to the desktop: an absolute
// http, https, mailto or tel URI without control characters.
bool is_openable_url(std::string_view url);

// How programs started to open a link or folder differ from this process.
struct LaunchEnvironment {
  // Their file-mode mask: the user's own, which this process narrowed for
  // itself; none: they inherit this process's mask.
  std::optional<unsigned> umask;
  // Variables this process set for itself only; removed from theirs.
  std::vector<std::string> unset;
};

class XdgOpener final : public Opener {
 public:
  explicit XdgOpener(LaunchEnvironment launch = {}) : launch_(std::move(launch)) {}
  [[nodiscard]] Status open_url(std::string_view url) override;
  [[nodiscard]] Status open_path(std::string_view path) override;

 private:
  LaunchEnvironment launch_;
};

}  // namespace quor::platform::xdg
