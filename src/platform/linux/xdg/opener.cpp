#include "platform/linux/xdg/opener.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/linux/gtk/gobject_ptr.h"

namespace quor::platform::xdg {

namespace {

// Runs in the started program's process between fork and exec; umask() is
// safe there.
void set_child_umask(gpointer mask) {
  ::umask(static_cast<mode_t>(GPOINTER_TO_UINT(mask)));
}

using LaunchContextPtr = std::unique_ptr<GAppLaunchContext, decltype(&g_object_unref)>;

// The environment of the started program: this process's, without the
// variables it set for itself only.
LaunchContextPtr launch_context(const LaunchEnvironment& launch) {
  LaunchContextPtr context(g_app_launch_context_new(), &g_object_unref);
  for (const auto& name : launch.unset) g_app_launch_context_unsetenv(context.get(), name.c_str());
  return context;
}

// Starts the default handler of `uri` with `child_umask` when it is a
// program we spawn ourselves; nullopt when there is none such (the caller
// then leaves the start to GIO).
std::optional<Status> launch_with_umask(const char* uri, unsigned child_umask, GAppLaunchContext* context) {
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_uri(uri), &g_object_unref);
  std::unique_ptr<GAppInfo, decltype(&g_object_unref)> handler(
      g_file_query_default_handler(file.get(), nullptr, nullptr), &g_object_unref);
  if (!handler || !G_IS_DESKTOP_APP_INFO(handler.get())) return std::nullopt;
  GList uris{const_cast<char*>(uri), nullptr, nullptr};
  GError* raw = nullptr;
  const bool launched = g_desktop_app_info_launch_uris_as_manager(
      G_DESKTOP_APP_INFO(handler.get()), &uris, context, G_SPAWN_SEARCH_PATH, &set_child_umask,
      GUINT_TO_POINTER(child_umask), nullptr, nullptr, &raw);
  gtk::GErrorPtr error(raw);
  if (launched) return Status{};
  return Status(fail(error ? error->message : "the handler could not be started"));
}

Status launch(const char* uri, const LaunchEnvironment& launch) {
  LaunchContextPtr context = launch_context(launch);
  // This process keeps its files private; a browser or file manager started
  // from it gets the user's own mask, as if started from the desktop.
  if (launch.umask) {
    if (auto started = launch_with_umask(uri, *launch.umask, context.get())) return *started;
  }
  GError* raw = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(uri, context.get(), &raw);
  gtk::GErrorPtr error(raw);
  if (launched) return {};
  return fail(error ? error->message : "no handler");
}

}  // namespace

bool is_openable_url(std::string_view url) {
  if (url.empty() || url.size() > 8192) return false;
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
  std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  std::string scheme = g_uri_get_scheme(uri);
  bool has_host = g_uri_get_host(uri) && *g_uri_get_host(uri);
  g_uri_unref(uri);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme == "http" || scheme == "https") return has_host;
  return scheme == "mailto" || scheme == "tel";
}

Status XdgOpener::open_url(std::string_view url) {
  if (!is_openable_url(url)) return fail("only http, https, mailto and tel links can be opened");
  return launch(std::string(url).c_str(), launch_);
}

Status XdgOpener::open_path(std::string_view path) {
  std::string p(path);
  if (p.empty() || p.front() != '/') return fail("not an absolute path: " + p);
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(p.c_str()), &g_object_unref);
  std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), &g_free);
  return launch(uri.get(), launch_);
}

}  // namespace quor::platform::xdg
