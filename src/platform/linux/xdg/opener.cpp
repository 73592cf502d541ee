#include "platform/linux/xdg/opener.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/linux/gtk/gobject_ptr.h"

namespace quor::platform::xdg {

namespace {
Status launch(const char* uri) {
  GError* raw = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(uri, nullptr, &raw);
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
  return launch(std::string(url).c_str());
}

Status XdgOpener::open_path(std::string_view path) {
  std::string p(path);
  if (p.empty() || p.front() != '/') return fail("not an absolute path: " + p);
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(p.c_str()), &g_object_unref);
  std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), &g_free);
  return launch(uri.get());
}

}  // namespace quor::platform::xdg
