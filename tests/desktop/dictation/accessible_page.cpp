/*
 * Reads another process's accessibility tree over one shared bus connection and turns it into
 * plain PageElement values. A search starts at the registry's root, keeps the applications whose
 * bus connection belongs to the wanted process, then the windows with the exact title, and walks
 * down from there. Failed calls become null, empty or default values on the way up, so a tree that
 * changes during a read gives a partial result instead of an error. Nothing but the connection is
 * cached: each public query walks the tree again.
 */
#include "accessible_page.h"

// The calls are plain D-Bus calls (GDBus); of the client library only the
// names of the roles are used. Its own calls are not: its cache handles the
// applications' change signals by calling into the bus from inside a
// pending call, and locks itself up while the page changes under it.
#include <atspi/atspi.h>
#include <gio/gio.h>

#include <functional>
#include <sstream>

#include "core/unique_handle.h"

namespace quor::test {

namespace {

constexpr int kCallTimeoutMs = 5000;
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

using Variant = UniqueCPtr<GVariant, g_variant_unref>;

// An object of the accessibility bus.
struct Ref {
  // A child can live on another connection than its parent, so each reference carries its own bus
  // name next to the path.
  std::string bus;
  std::string path;
};

// The session's accessibility bus, connected once; null when there is none.
GDBusConnection* a11y_bus() {
  // The static keeps the first outcome for the life of the process, null included: a bus that
  // appears after a failed first try is not picked up.
  static GDBusConnection* bus = []() -> GDBusConnection* {
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!session) {
      g_clear_error(&error);
      return nullptr;
    }
    Variant reply(g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                              nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                              nullptr, &error));
    g_object_unref(session);
    if (!reply) {
      g_clear_error(&error);
      return nullptr;
    }
    const gchar* address = nullptr;
    // The & borrows the string from the reply, so the address is valid only while the reply lives
    // and is not freed here.
    g_variant_get(reply.get(), "(&s)", &address);
    // The message bus flag makes GDBus say Hello and get a unique name; without it, calls
    // addressed to other bus names would not work.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    return connection;
  }();
  return bus;
}

// One call; null when it fails (the object went away, the process is busy).
Variant call(const Ref& object, const char* interface, const char* method, GVariant* args, const char* reply_type) {
  GDBusConnection* bus = a11y_bus();
  if (!bus) {
    // A fresh argument tuple has a floating reference that the call below would consume. On this
    // path no call happens, so it is sunk and released here.
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return nullptr;
  }
  GError* error = nullptr;
  // A reply of another type than reply_type also counts as a failure, so callers can unpack a
  // non-null reply without checking its type.
  Variant reply(g_dbus_connection_call_sync(bus, object.bus.c_str(), object.path.c_str(), interface, method, args,
                                            G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                                            &error));
  g_clear_error(&error);
  return reply;
}

// The value is unpacked from its variant wrapper with a reference of its own, so it outlives the
// reply. Its type is up to the remote side, and callers must check it before reading.
Variant property(const Ref& object, const char* interface, const char* name) {
  Variant reply = call(object, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), "(v)");
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  return Variant(value);
}

std::string string_property(const Ref& object, const char* interface, const char* name) {
  Variant value = property(object, interface, name);
  // A failed call, a value of another type and an empty string all come out as "".
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return "";
  return g_variant_get_string(value.get(), nullptr);
}

// The role's name as the client library gives it ("push button"), from the
// role's number: the web view answers GetRoleName with nothing.
std::string role_name(const Ref& object) {
  Variant reply = call(object, kAccessible, "GetRole", nullptr, "(u)");
  if (!reply) return "";
  guint32 role = 0;
  g_variant_get(reply.get(), "(u)", &role);
  UniqueCPtr<gchar, g_free> name(atspi_role_get_name(static_cast<AtspiRole>(role)));
  return name ? name.get() : "";
}

// By index rather than GetChildren: only GetChildAtIndex crosses into an
// embedded plug (the page of a web view lives in the web process).
std::vector<Ref> children(const Ref& object) {
  std::vector<Ref> out;
  Variant count = property(object, kAccessible, "ChildCount");
  // A missing or oddly typed count reads as no children, and a count of zero or less skips the
  // loop.
  if (!count || !g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32)) return out;
  const int n = g_variant_get_int32(count.get());
  for (int i = 0; i < n; ++i) {
    Variant reply = call(object, kAccessible, "GetChildAtIndex", g_variant_new("(i)", i), "((so))");
    // A child that went away since the count was read is skipped, so the result can be shorter
    // than the count and its positions need not match the remote indexes.
    if (!reply) continue;
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    g_variant_get(reply.get(), "((&s&o))", &bus, &path);
    out.push_back({bus, path});
  }
  return out;
}

// States arrive as a bit set in 32-bit words, lowest first: state 40 is bit 8 of words[1]. A word
// that did not arrive reads as not set, so a failed GetState leaves each flag false.
bool has_state(const std::vector<guint32>& words, AtspiStateType state) {
  const auto bit = static_cast<unsigned>(state);
  return bit / 32 < words.size() && (words[bit / 32] >> (bit % 32)) & 1u;
}

// The text of an element with the Text interface; none for others.
std::optional<std::string> text_of(const Ref& object) {
  // The end offset -1 asks for the text up to its end. An element with empty text gives an empty
  // string, which stays distinct from none.
  Variant text = call(object, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)");
  if (!text) return std::nullopt;
  const gchar* value = nullptr;
  g_variant_get(text.get(), "(&s)", &value);
  return std::string(value);
}

// Each part comes from a call of its own, so the parts may stem from slightly different moments,
// and one that fails keeps its default while the others are still filled.
PageElement read_element(const Ref& object) {
  PageElement e;
  e.role = role_name(object);
  e.name = string_property(object, kAccessible, "Name");
  if (Variant extents = call(object, "org.a11y.atspi.Component", "GetExtents",
                             g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), "((iiii))")) {
    g_variant_get(extents.get(), "((iiii))", &e.x, &e.y, &e.width, &e.height);
  }
  std::vector<guint32> states;
  if (Variant reply = call(object, kAccessible, "GetState", nullptr, "(au)")) {
    GVariantIter* iter = nullptr;
    // This format allocates the iterator, which is why it is freed after the loop.
    g_variant_get(reply.get(), "(au)", &iter);
    guint32 word = 0;
    while (g_variant_iter_loop(iter, "u", &word)) states.push_back(word);
    g_variant_iter_free(iter);
  }
  e.enabled = has_state(states, ATSPI_STATE_ENABLED);
  e.showing = has_state(states, ATSPI_STATE_SHOWING);
  e.focused = has_state(states, ATSPI_STATE_FOCUSED);
  if (has_state(states, ATSPI_STATE_EDITABLE)) e.text = text_of(object).value_or("");
  return e;
}

// Depth-first, parents before children.
void walk(const Ref& object, int depth, const std::function<bool(const Ref&)>& visit) {
  // A false from visit prunes only the branch below that object; its siblings are still visited.
  // The depth limit bounds the recursion: an object at depth 65 is visited, but its children are
  // not.
  if (!visit(object) || depth > 64) return;
  for (const Ref& child : children(object)) walk(child, depth + 1, visit);
}

// The bus daemon answers this, not the application. A failure gives -1, which matches no real
// process.
int process_of(const std::string& bus_name) {
  GDBusConnection* bus = a11y_bus();
  if (!bus) return -1;
  GError* error = nullptr;
  Variant reply(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                            g_variant_new("(s)", bus_name.c_str()), G_VARIANT_TYPE("(u)"),
                                            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error));
  g_clear_error(&error);
  if (!reply) return -1;
  guint32 pid = 0;
  g_variant_get(reply.get(), "(u)", &pid);
  return static_cast<int>(pid);
}

// The page's document inside the window `title` of the process `pid`.
std::optional<Ref> find_document(int pid, const std::string& title) {
  const Ref root{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
  for (const Ref& app : children(root)) {
    // Only the program is asked anything; the bus tells whose it is.
    if (process_of(app.bus) != pid) continue;
    for (const Ref& frame : children(app)) {
      if (string_property(frame, kAccessible, "Name") != title) continue;
      std::optional<Ref> document;
      walk(frame, 0, [&](const Ref& object) {
        // Pruning cannot stop the walk at once, so after a hit each remaining object is turned
        // away here before it costs another call.
        if (document) return false;
        if (role_name(object) == "document web") {
          document = object;
          return false;
        }
        return true;
      });
      if (document) return document;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<PageElement> native_window_elements(int pid, const std::string& window_title) {
  std::vector<PageElement> out;
  const Ref root{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
  for (const Ref& app : children(root)) {
    if (process_of(app.bus) != pid) continue;
    for (const Ref& window : children(app)) {
      if (string_property(window, kAccessible, "Name") != window_title) continue;
      walk(window, 0, [&](const Ref& object) {
        PageElement e = read_element(object);
        // read_element fills the text only of editable elements, so a label's text is fetched
        // separately.
        if (e.role == "label") e.text = text_of(object).value_or("");
        if (e.role == "label" || e.role == "push button") out.push_back(std::move(e));
        // The walk goes on below elements that were left out, so labels and buttons nested in
        // containers are found.
        return true;
      });
    }
  }
  return out;
}

// No call is made here, so the object can be built before the window exists.
AccessiblePage::AccessiblePage(int pid, std::string window_title) : pid_(pid), window_title_(std::move(window_title)) {}

std::vector<PageElement> AccessiblePage::elements() const {
  std::vector<PageElement> out;
  const auto document = find_document(pid_, window_title_);
  if (!document) return out;
  // Starting at the children leaves the document element itself out of the result.
  for (const Ref& child : children(*document)) {
    walk(child, 0, [&](const Ref& object) {
      out.push_back(read_element(object));
      return true;
    });
  }
  return out;
}

// Reads the whole page before comparing, and returns a copy that does not follow later changes.
std::optional<PageElement> AccessiblePage::find(const std::string& role, const std::string& name) const {
  for (auto& e : elements())
    if (e.role == role && e.name == name) return e;
  return std::nullopt;
}

std::vector<std::string> AccessiblePage::texts() const {
  std::vector<std::string> out;
  const auto document = find_document(pid_, window_title_);
  if (!document) return out;
  for (const Ref& child : children(*document)) {
    walk(child, 0, [&](const Ref& object) {
      // Asks for the text alone, whether or not the element is editable, and skips the other calls
      // of read_element.
      if (auto text = text_of(object); text && !text->empty()) out.push_back(std::move(*text));
      return true;
    });
  }
  return out;
}

std::optional<PageElement> AccessiblePage::focused() const {
  for (auto& e : elements())
    if (e.focused) return e;
  return std::nullopt;
}

// A focused, enabled, visible field gives a line such as [entry] 'Name' text='abc' 200x30+10+20
// focused. Disabled and hidden are written only when the enabled or showing state is missing.
std::string AccessiblePage::describe() const {
  std::ostringstream out;
  for (const auto& e : elements()) {
    out << "[" << e.role << "] '" << e.name << "'";
    if (!e.text.empty()) out << " text='" << e.text << "'";
    out << " " << e.width << "x" << e.height << "+" << e.x << "+" << e.y << (e.enabled ? "" : " disabled")
        << (e.showing ? "" : " hidden") << (e.focused ? " focused" : "") << "\n";
  }
  return out.str();
}

}  // namespace quor::test
