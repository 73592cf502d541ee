#pragma once
// Opens links and folders with the desktop's default handler (GIO, which
// follows the user's MIME associations).
//
// Thread safety: any thread.

#include <optional>
#include <string_view>

#include "runtime/desktop_services.h"

namespace quor::platform::xdg {

// Whether `url` is a link the program may hand to the desktop: an absolute
// http, https, mailto or tel URI without control characters.
bool is_openable_url(std::string_view url);

class XdgOpener final : public Opener {
 public:
  // `launch_umask`: the file-mode mask that programs started to open a link
  // or folder get (the user's own, which this process narrowed for itself);
  // none: they inherit this process's mask.
  explicit XdgOpener(std::optional<unsigned> launch_umask = std::nullopt) : launch_umask_(launch_umask) {}
  [[nodiscard]] Status open_url(std::string_view url) override;
  [[nodiscard]] Status open_path(std::string_view path) override;

 private:
  std::optional<unsigned> launch_umask_;
};

}  // namespace quor::platform::xdg
