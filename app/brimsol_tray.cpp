// The tray application: the icon and its menu, the settings dialog at start
// and from the menu, and the exit path.
#include "app/brimsol_tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "app/brimsol_account_dialog.h"
#include "app/brimsol_application.h"
#include "app/brimsol_event_loop.h"
#include "app/brimsol_gtk.h"
#include "app/brimsol_server_app.h"
#include "app/brimsol_settings.h"
#include "app/brimsol_settings_dialog.h"
#include "common/system/s_platform_services.h"

namespace {

constexpr char kCommandKey[] = "brimsol-command";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";

// Whether a status-notifier watcher owns its name on the bus. The call has
// the bus's default time-out: on a loaded machine a short one would show the
// classic icon although a watcher runs.
bool HasStatusNotifierWatcher(GDBusConnection* bus) {
  if (bus == nullptr) {
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned != FALSE;
}

}  // namespace

// The indicator library fetches its bus connection and watches the
// watcher's name at the same time; when it sees the name first, as a loaded
// machine can make it, its item never registers (the library then reports a
// proxy asked for without a connection). An item still unregistered after a
// while, with a watcher running, is replaced by a fresh one under a path of
// its own.
constexpr guint kItemRegistrationSeconds = 10;
constexpr int kItemAttempts = 4;

struct CMainWindow::Icon {
  // The session bus, held while the icon lives: were its last reference
  // dropped, the item's own asynchronous look-up could meet the connection
  // while it closes.
  GDBusConnection* bus = nullptr;
  GtkWidget* menu = nullptr;
  GtkWidget* items[3] = {};  // the account items: register, remove host, delete
  AppIndicator* indicator = nullptr;
  GtkStatusIcon* statusIcon = nullptr;
  std::string iconFolder;
  int attempt = 0;
  bool registered = false;
  guint registrationCheck = 0;
  CMainWindow* window = nullptr;

  // The item: it registers with the watcher as soon as its bus look-up and
  // its call reach it, however long a loaded machine takes, and again
  // whenever a watcher takes the name. A second item made while the first
  // lives must have a path of its own: it would find the first's exported.
  void MakeItem();
  void DropItem();
};

constexpr char kWindowKey[] = "brimsol-window";

// The indicator library's own stand-in icon, shown while its watcher is gone
// or refused the item, reads past the end of the icon theme's search path
// when the item has an icon folder (and so ends the program): the item falls
// back to the program's own classic icon instead, which the library hides
// and releases when a watcher takes the item again.
GtkStatusIcon* FallBackToClassicIcon(AppIndicator* indicator) {
  return static_cast<GtkStatusIcon*>(CMainWindow::MakeClassicIcon(g_object_get_data(G_OBJECT(indicator), kWindowKey)));
}

void CMainWindow::Icon::MakeItem() {
  static AppIndicatorClass* const s_indicatorClass = [] {
    auto* indicatorClass = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));
    indicatorClass->fallback = FallBackToClassicIcon;
    return indicatorClass;
  }();
  static_cast<void>(s_indicatorClass);
  const std::string id = attempt == 0 ? "brimsol-server" : "brimsol-server-" + std::to_string(attempt + 1);
  registered = false;
  indicator = iconFolder.empty()
                  ? app_indicator_new(id.c_str(), "network-server", APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
                  : app_indicator_new_with_path(id.c_str(), "brimsol-server",
                                                APP_INDICATOR_CATEGORY_APPLICATION_STATUS, iconFolder.c_str());
  g_object_set_data(G_OBJECT(indicator), kWindowKey, window);
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                   G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer icon) {
                     static_cast<Icon*>(icon)->registered = connected != FALSE;
                   }),
                   this);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
}

void CMainWindow::Icon::DropItem() {
  g_signal_handlers_disconnect_by_data(indicator, this);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator);
  indicator = nullptr;
}

gboolean CMainWindow::CheckItemRegistered(gpointer data) {
  auto* window = static_cast<CMainWindow*>(data);
  Icon& icon = *window->m_pIcon;
  if (icon.registered || !HasStatusNotifierWatcher(icon.bus)) {
    icon.registrationCheck = 0;
    return G_SOURCE_REMOVE;
  }
  icon.DropItem();
  ++icon.attempt;
  icon.MakeItem();
  window->UpdateStatus();
  if (icon.attempt + 1 >= kItemAttempts) {
    icon.registrationCheck = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

CMainWindow::CMainWindow(SBrimsolServerApp& app, SBrimsolEventLoop& loop)
    : m_app(app), m_loop(loop) {}

CMainWindow::~CMainWindow() {
  if (m_pIcon == nullptr) {
    return;
  }
  if (m_pIcon->registrationCheck != 0) {
    g_source_remove(m_pIcon->registrationCheck);
  }
  if (m_pIcon->indicator != nullptr) {
    m_pIcon->DropItem();
  }
  if (m_pIcon->statusIcon != nullptr) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(m_pIcon->statusIcon, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(m_pIcon->statusIcon);
  }
  gtk_widget_destroy(m_pIcon->menu);
  g_object_unref(m_pIcon->menu);
  if (m_pIcon->bus != nullptr) {
    g_object_unref(m_pIcon->bus);
  }
  delete m_pIcon;
}

void CMainWindow::Create() {
  m_pIcon = new Icon;
  auto addItem = [this](GtkWidget* menu, const char* label, int id) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
    g_object_set_data(G_OBJECT(item), kCommandKey, GINT_TO_POINTER(id));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer window) {
                       static_cast<CMainWindow*>(window)->OnCommand(GPOINTER_TO_INT(
                           g_object_get_data(G_OBJECT(activated), kCommandKey)));
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
  };
  m_pIcon->menu = gtk_menu_new();
  g_object_ref_sink(m_pIcon->menu);
  GtkWidget* account = gtk_menu_item_new_with_label("アカウント");
  GtkWidget* accountMenu = gtk_menu_new();
  m_pIcon->items[0] = addItem(accountMenu, "アカウント登録", ID_ACCOUNT_REGISTER);
  m_pIcon->items[1] = addItem(accountMenu, "アカウント解除", ID_ACCOUNT_REMOVE_HOST);
  m_pIcon->items[2] = addItem(accountMenu, "アカウント削除", ID_ACCOUNT_DELETE);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(account), accountMenu);
  gtk_menu_shell_append(GTK_MENU_SHELL(m_pIcon->menu), account);
  addItem(m_pIcon->menu, "設定", ID_SETTINGS);
  addItem(m_pIcon->menu, "終了(_X)", ID_APP_EXIT);
  gtk_widget_show_all(m_pIcon->menu);
  UpdateMenu();

  m_pIcon->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (HasStatusNotifierWatcher(m_pIcon->bus)) {
    m_pIcon->iconFolder = ProvideBrimsolIconFolder();
    m_pIcon->window = this;
    m_pIcon->MakeItem();
    m_pIcon->registrationCheck = g_timeout_add_seconds(kItemRegistrationSeconds, CheckItemRegistered, this);
  } else {
    m_pIcon->statusIcon = static_cast<GtkStatusIcon*>(MakeClassicIcon(this));
  }
  UpdateStatus();
}

// The classic icon is deprecated in GTK 3, yet it is what a tray without a
// status-notifier watcher shows.
void* CMainWindow::MakeClassicIcon(void* window) {
  GdkPixbuf* pixbuf = CreateBrimsolIcon(48);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(pixbuf);
  gtk_status_icon_set_title(icon, "Brimsol");
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(pixbuf);
  auto clicked = +[](GtkStatusIcon*, gpointer data) { OnIconClicked(data); };
  g_signal_connect(icon, "activate", G_CALLBACK(clicked), window);
  g_signal_connect(icon, "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) { OnIconClicked(data); }),
                   window);
  return icon;
}

bool CMainWindow::IsStatusNotifierItem() const {
  return m_pIcon != nullptr && m_pIcon->indicator != nullptr;
}

void CMainWindow::OnIconClicked(void* data) {
  auto* window = static_cast<CMainWindow*>(data);
  if (window->m_pDialog != nullptr) {
    window->m_pDialog->Present();
    return;
  }
  window->UpdateMenu();
  gtk_menu_popup_at_pointer(GTK_MENU(window->m_pIcon->menu), nullptr);
}

void CMainWindow::UpdateMenu() {
  const bool hasAccount = !m_app.m_strUserId.IsEmpty();
  gtk_widget_set_sensitive(m_pIcon->items[0], !hasAccount);
  gtk_widget_set_sensitive(m_pIcon->items[1], hasAccount);
  gtk_widget_set_sensitive(m_pIcon->items[2], hasAccount);
}

void CMainWindow::UpdateStatus() {
  const std::string status = m_app.GetStatusText();
  if (m_pIcon->indicator != nullptr) {
    app_indicator_set_title(m_pIcon->indicator, status.c_str());
  }
  if (m_pIcon->statusIcon != nullptr) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_tooltip_text(m_pIcon->statusIcon, status.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

void CMainWindow::OnCommand(int id) {
  if (m_pDialog != nullptr && id != ID_APP_EXIT) {
    m_pDialog->Present();
    return;
  }
  switch (id) {
    case ID_SETTINGS:
      OpenSettings();
      break;
    case ID_ACCOUNT_REGISTER:
      OpenAccountDialog();
      break;
    case ID_ACCOUNT_REMOVE_HOST:
      RunBrimsolRemoveHostCommand(m_app);
      UpdateMenu();
      break;
    case ID_ACCOUNT_DELETE:
      RunBrimsolDeleteAccountCommand(m_app);
      UpdateMenu();
      break;
    case ID_APP_EXIT:
      Close();
      break;
    default:
      break;
  }
}

void CMainWindow::OpenSettings() {
  CBrimSolServerDlg dialog(m_app.m_profile);
  m_pDialog = &dialog;
  const int result = dialog.DoModal();
  m_pDialog = nullptr;
  if (result != CBrimSolServerDlg::IDOK) {
    return;
  }
  m_app.StartServer();
  UpdateStatus();
  m_app.SaveProfile();
}

void CMainWindow::OpenAccountDialog() {
  if (!m_app.m_strUserId.IsEmpty()) {
    return;
  }
  CRegAccountDialog dialog(m_app);
  m_pDialog = &dialog;
  dialog.DoModal();
  m_pDialog = nullptr;
  UpdateMenu();
}

void CMainWindow::Close() {
  ZPlatform::DeclineOpenDialogs();
  if (m_pDialog != nullptr) {
    m_pDialog->EndDialog();
  }
  m_loop.Quit();
}

namespace {

// Shows a start-up dialog that an exit signal ends: its result.
template <class Dialog>
int RunStartDialog(Dialog& dialog, SBrimsolEventLoop& loop) {
  loop.SetExitHandler(
      [](void* open) {
        ZPlatform::DeclineOpenDialogs();
        static_cast<Dialog*>(open)->EndDialog();
      },
      &dialog);
  const int result = dialog.DoModal();
  loop.SetExitHandler(nullptr, nullptr);
  return result;
}

// Asks for valid settings before the start: false when the user cancels.
bool AskForSettings(SBrimsolServerApp& app, SBrimsolEventLoop& loop) {
  SBrimsolServerSettings settings;
  settings.Read(app.m_profile);
  SSystem::SString message;
  if (settings.FindInvalid(message) < 0) {
    return true;
  }
  CBrimSolServerDlg dialog(app.m_profile);
  if (RunStartDialog(dialog, loop) != CBrimSolServerDlg::IDOK || loop.GetSignal() != 0) {
    return false;
  }
  app.SaveProfile();
  return true;
}

// Offers the account dialog when there is no account and the user has not
// declined it: false when an exit signal ended it.
bool OfferAccount(SBrimsolServerApp& app, SBrimsolEventLoop& loop) {
  if (!app.ShouldOfferAccount()) {
    return true;
  }
  CRegAccountDialog dialog(app);
  RunStartDialog(dialog, loop);
  app.SaveProfile();
  return loop.GetSignal() == 0;
}

int RunTray(SBrimsolServerApp& app, SBrimsolEventLoop& loop) {
  if (!AskForSettings(app, loop) || !OfferAccount(app, loop)) {
    return 0;
  }
  CMainWindow window(app, loop);
  window.Create();
  app.StartServer();
  window.UpdateStatus();
  loop.SetExitHandler([](void* data) { static_cast<CMainWindow*>(data)->Close(); }, &window);
  EndBrimsolAccountSession(app, loop.Run());
  loop.SetExitHandler(nullptr, nullptr);
  app.StopServer();
  app.SaveProfile();
  return 0;
}

}  // namespace

int RunBrimsolTray(SBrimsolServerApp& app, SBrimsolEventLoop& loop, int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    return -1;
  }
  // The engine's message boxes and dialogs show on this thread's loop.
  ZPlatform::AttachUserInterfaceThread();
  const int status = RunTray(app, loop);
  ZPlatform::DetachUserInterfaceThread();
  return status;
}
