/*
 * Finds the active window through a chain of xcb round trips: a root window property gives a
 * window id, fetching that window's attributes shows it still exists, and then its title and
 * process id are read. The chain ends with no value as soon as the connection, the screen or the
 * window is missing, while a missing title or process id only leaves its field empty. Owning
 * pointers hold the connection and the replies, so an early return releases them.
 */
#include "platform/linux/x11_window/x11_window_system.h"

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/unicode.h"

namespace quor::platform {
namespace {

struct ConnectionDeleter {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

// xcb allocates replies with malloc, so they must go back through free, not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Titles longer than this are cut by the window system query; the target keeps
// 511 UTF-16 units at most anyway.
constexpr std::uint32_t kMaxTitleWords = 1024;  // 4 KiB

// The 1 is only_if_exists: an unknown name gives XCB_ATOM_NONE instead of creating an atom on the
// server, and get_property turns that into nullopt without a request.
xcb_atom_t existing_atom(xcb_connection_t* c, std::string_view name) {
  auto cookie = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data());
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A property's value and type; none when it is missing or the window is gone.
struct Property {
  xcb_atom_t type = XCB_ATOM_NONE;
  std::uint8_t format = 0;
  std::string bytes;
};

// max_words counts 4-byte units, so 1 fetches at most 4 bytes and kMaxTitleWords at most 4096; a
// longer value comes back cut.
std::optional<Property> get_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                                     std::uint32_t max_words) {
  if (property == XCB_ATOM_NONE) return std::nullopt;
  auto cookie = xcb_get_property(c, 0, w, property, type, 0, max_words);
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &error));
  // The caller owns the error; it stays null on success, which free accepts.
  std::free(error);
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  if (type != XCB_GET_PROPERTY_TYPE_ANY && reply->type != type) return std::nullopt;
  const int len = xcb_get_property_value_length(reply.get());
  Property p;
  p.type = reply->type;
  p.format = reply->format;
  if (len > 0)
    p.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(len));
  return p;
}

// Reads one 32-bit value, a window id as well as a number, depending on `type`. The format check
// matters because only 32-bit items arrive in this machine's byte order.
std::optional<std::uint32_t> get_cardinal(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  auto p = get_property(c, w, property, type, 1);
  if (!p || p->format != 32 || p->bytes.size() < 4) return std::nullopt;
  std::uint32_t v;
  std::memcpy(&v, p->bytes.data(), 4);
  return v;
}

// A Latin-1 byte equals its code point, so 0xE9 becomes the two bytes C3 A9. The loop variable is
// unsigned to keep bytes from 0x80 up from turning negative.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) unicode::append_utf8(out, b);
  return out;
}

std::string window_title(xcb_connection_t* c, xcb_window_t w, xcb_atom_t utf8_string, xcb_atom_t net_wm_name) {
  // XCB_ATOM_NONE has the same value as XCB_GET_PROPERTY_TYPE_ANY, so without this test a missing
  // UTF8_STRING atom would let a property of any type through as UTF-8.
  if (utf8_string != XCB_ATOM_NONE) {
    if (auto p = get_property(c, w, net_wm_name, utf8_string, kMaxTitleWords); p && !p->bytes.empty()) return p->bytes;
  }
  auto p = get_property(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kMaxTitleWords);
  if (!p || p->format != 8) return {};
  // STRING is ISO Latin-1; UTF8_STRING (and the ASCII part of other
  // encodings) is taken as UTF-8.
  return p->type == XCB_ATOM_STRING ? latin1_to_utf8(p->bytes) : p->bytes;
}

}  // namespace

std::string process_executable_path(unsigned pid) {
  if (pid == 0) return {};
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  // readlink neither terminates nor reports a cut path, so a result that fills all 4096 bytes
  // counts as unreadable.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (buf.ends_with(kDeleted)) buf.resize(buf.size() - kDeleted.size());
  return buf;
}

std::optional<ActiveWindowInfo> X11WindowSystem::active_window() {
  int screen_number = 0;
  Connection conn(xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screen_number));
  // xcb_connect returns an object even when connecting fails; the error check is what detects
  // that.
  if (!conn || xcb_connection_has_error(conn.get())) return std::nullopt;
  xcb_connection_t* c = conn.get();

  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Steps to the screen the display string names: ":0.1" gives screen_number 1, hence one step.
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem <= 0) return std::nullopt;
  const xcb_window_t root = it.data->root;

  const xcb_atom_t net_active = existing_atom(c, "_NET_ACTIVE_WINDOW");
  auto active = get_cardinal(c, root, net_active, XCB_ATOM_WINDOW);
  if (!active || *active == XCB_WINDOW_NONE) return std::nullopt;
  const xcb_window_t window = *active;

  // A window that no longer exists has no attributes: treat it as no window.
  {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error));
    std::free(error);
    if (!attrs) return std::nullopt;
  }

  ActiveWindowInfo info;
  info.title = window_title(c, window, existing_atom(c, "UTF8_STRING"), existing_atom(c, "_NET_WM_NAME"));
  if (auto pid = get_cardinal(c, window, existing_atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL)) {
    info.executable_path = process_executable_path(*pid);
  }
  return info;
}

}  // namespace quor::platform
