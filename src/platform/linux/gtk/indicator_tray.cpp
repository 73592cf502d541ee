#include "platform/linux/gtk/indicator_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "platform/linux/gtk/gobject_ptr.h"

namespace quor::platform::gtk {

namespace {

class IndicatorTray final : public app::TrayIcon {
 public:
  IndicatorTray(GObjectPtr<AppIndicator> indicator, app::TrayHandlers handlers)
      : indicator_(std::move(indicator)), handlers_(std::move(handlers)) {}

  ~IndicatorTray() override {
    // Disconnect first: the items must not call into a dead object.
    if (menu_) gtk_widget_destroy(GTK_WIDGET(menu_.get()));
  }

  Status set_menu(const std::vector<app::MenuEntry>& entries) override {
    auto menu = GObjectPtr<GtkWidget>::ref_sink(gtk_menu_new());
    GtkWidget* secondary_target = nullptr;
    for (const auto& e : entries) {
      GtkWidget* item;
      if (e.separator()) {
        item = gtk_separator_menu_item_new();
        // A separator can never be chosen from the menu, so its activation
        // can only come from the indicator's secondary activation.
        if (!secondary_target) {
          secondary_target = item;
          g_signal_connect(
              item, "activate",
              G_CALLBACK(+[](GtkMenuItem*, gpointer self) { static_cast<IndicatorTray*>(self)->activated(); }), this);
        }
      } else {
        item = gtk_menu_item_new_with_label(e.label.c_str());
        g_signal_connect_data(item, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer self) {
                                const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "quor-id"));
                                static_cast<IndicatorTray*>(self)->chosen(id ? id : "");
                              }),
                              this, nullptr, GConnectFlags(0));
        g_object_set_data_full(G_OBJECT(item), "quor-id", g_strdup(e.id.c_str()), g_free);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), item);
    }
    gtk_widget_show_all(menu.get());
    // Let go of the old menu's secondary target before its menu goes.
    app_indicator_set_secondary_activate_target(indicator_.get(), nullptr);
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu.get()));
    if (secondary_target) app_indicator_set_secondary_activate_target(indicator_.get(), secondary_target);
    // The old menu may be the one whose item is being activated right now:
    // destroy it once the main loop is back.
    if (menu_) {
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer w) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(w));
            return G_SOURCE_REMOVE;
          },
          g_object_ref(menu_.get()), g_object_unref);
    }
    menu_ = std::move(menu);
    return {};
  }

  Status set_tooltip(const std::string& text) override {
    app_indicator_set_title(indicator_.get(), text.c_str());
    return {};
  }

 private:
  void chosen(const std::string& id) {
    if (handlers_.on_menu) handlers_.on_menu(id);
  }
  void activated() {
    if (handlers_.on_activate) handlers_.on_activate();
  }

  GObjectPtr<AppIndicator> indicator_;
  GObjectPtr<GtkWidget> menu_;
  app::TrayHandlers handlers_;
};

}  // namespace

Result<std::unique_ptr<app::TrayIcon>> create_indicator_tray(const std::string& id,
                                                             const std::filesystem::path& icon_dir,
                                                             const std::string& icon_name,
                                                             const std::vector<app::MenuEntry>& menu,
                                                             const std::string& tooltip, app::TrayHandlers handlers) {
  // The icon goes by its absolute file name, never through an icon theme
  // path: with a theme path, the library's fallback for desktops without a
  // StatusNotifier tray walks the icon theme's search path past its end and
  // crashes the program shortly after start. Trays take an absolute file as
  // the icon's name, and the fallback loads it as a file.
  const std::string icon = icon_dir.empty() ? icon_name : (icon_dir / (icon_name + ".png")).string();
  AppIndicator* raw = app_indicator_new(id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!raw) return fail("cannot create the tray indicator");
  auto tray = std::make_unique<IndicatorTray>(GObjectPtr<AppIndicator>::adopt(raw), std::move(handlers));
  app_indicator_set_status(raw, APP_INDICATOR_STATUS_ACTIVE);
  if (auto s = tray->set_menu(menu); !s) return fail(s.error());
  (void)tray->set_tooltip(tooltip);
  return std::unique_ptr<app::TrayIcon>(std::move(tray));
}

}  // namespace quor::platform::gtk
