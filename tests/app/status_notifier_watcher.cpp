// The test watcher over GIO's D-Bus, serving on a thread of its own.
#include "status_notifier_watcher.h"

#include <gio/gio.h>

#include <chrono>

namespace BrimsolTest {

namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr int kCallTimeout = 20000;

constexpr char kWatcherInterface[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

GVariant* GetWatcherProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* property, GError**, gpointer) {
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) {
    return g_variant_new_boolean(TRUE);
  }
  if (g_strcmp0(property, "ProtocolVersion") == 0) {
    return g_variant_new_int32(0);
  }
  return g_variant_new_strv(nullptr, 0);
}

void ReadMenuEntry(GVariant* layout, MenuEntry& entry) {
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  gint32 id = 0;
  g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
  entry.id = id;
  const gchar* label = nullptr;
  if (g_variant_lookup(properties, "label", "&s", &label)) {
    entry.label = label;
  }
  gboolean enabled = TRUE;
  if (g_variant_lookup(properties, "enabled", "b", &enabled)) {
    entry.enabled = enabled != FALSE;
  }
  GVariantIter iter;
  g_variant_iter_init(&iter, children);
  for (GVariant* child; (child = g_variant_iter_next_value(&iter)) != nullptr;) {
    GVariant* inner = g_variant_get_variant(child);
    entry.children.emplace_back();
    ReadMenuEntry(inner, entry.children.back());
    g_variant_unref(inner);
    g_variant_unref(child);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
}

}  // namespace

struct StatusNotifierWatcher::Bus {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* connection = nullptr;
};

StatusNotifierWatcher::StatusNotifierWatcher() : m_pBus(new Bus) {
  m_thread = std::thread(&StatusNotifierWatcher::Serve, this);
  std::unique_lock<std::mutex> scope(m_lock);
  m_changed.wait(scope, [this] { return m_bReady; });
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
  if (m_pBus->loop != nullptr) {
    g_main_context_invoke(
        m_pBus->context,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        m_pBus->loop);
  }
  m_thread.join();
  delete m_pBus;
}

void StatusNotifierWatcher::RefuseRegistrations(int count) {
  std::lock_guard<std::mutex> scope(m_lock);
  m_refusals = count;
}

bool StatusNotifierWatcher::RecordItem(const char* sender, const char* service) {
  std::lock_guard<std::mutex> scope(m_lock);
  if (m_refusals > 0) {
    --m_refusals;
    return false;
  }
  // An item names either its object path (on the sender's connection) or
  // its own bus name.
  if (service[0] == '/') {
    m_items.emplace_back(sender, service);
  } else {
    m_items.emplace_back(service, "/StatusNotifierItem");
  }
  m_changed.notify_all();
  return true;
}

struct WatcherCalls {
  static void OnMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer watcher) {
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      if (!static_cast<StatusNotifierWatcher*>(watcher)->RecordItem(sender, service)) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                   "not taking items yet");
        return;
      }
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
};

void StatusNotifierWatcher::Serve() {
  m_pBus->context = g_main_context_new();
  g_main_context_push_thread_default(m_pBus->context);
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address != nullptr) {
    m_pBus->connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
  }
  guint registration = 0;
  bool serving = false;
  if (m_pBus->connection != nullptr) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &WatcherCalls::OnMethodCall, &GetWatcherProperty, nullptr, {}};
    registration = g_dbus_connection_register_object(m_pBus->connection, kWatcherPath,
                                                     node->interfaces[0], &vtable, this, nullptr,
                                                     nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        m_pBus->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kWatcherName, 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeout, nullptr, nullptr);
    guint32 result = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    serving = registration != 0 && result == 1;
  }
  if (serving) {
    m_pBus->loop = g_main_loop_new(m_pBus->context, FALSE);
  }
  {
    std::lock_guard<std::mutex> scope(m_lock);
    m_bServing = serving;
    m_bReady = true;
    m_changed.notify_all();
  }
  if (serving) {
    g_main_loop_run(m_pBus->loop);
    g_main_loop_unref(m_pBus->loop);
  }
  if (registration != 0) {
    g_dbus_connection_unregister_object(m_pBus->connection, registration);
  }
  if (m_pBus->connection != nullptr) {
    g_dbus_connection_close_sync(m_pBus->connection, nullptr, nullptr);
    g_object_unref(m_pBus->connection);
  }
  g_main_context_pop_thread_default(m_pBus->context);
  g_main_context_unref(m_pBus->context);
}

bool StatusNotifierWatcher::WaitForItem(std::string& busName, std::string& path, int timeoutMs) {
  std::unique_lock<std::mutex> scope(m_lock);
  if (!m_changed.wait_for(scope, std::chrono::milliseconds(timeoutMs),
                          [this] { return !m_items.empty(); })) {
    return false;
  }
  busName = m_items.front().first;
  path = m_items.front().second;
  m_items.erase(m_items.begin());
  return true;
}

std::string StatusNotifierWatcher::GetItemText(const std::string& busName, const std::string& path,
                                               const char* property) {
  GVariant* reply = g_dbus_connection_call_sync(
      m_pBus->connection, busName.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", property), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeout, nullptr, nullptr);
  if (reply == nullptr) {
    return {};
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string text;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
    text = g_variant_get_string(value, nullptr);
  }
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

bool StatusNotifierWatcher::GetMenu(const std::string& busName, const std::string& path,
                                    MenuEntry& root) {
  const std::string menu = GetItemText(busName, path, "Menu");
  if (menu.empty()) {
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      m_pBus->connection, busName.c_str(), menu.c_str(), "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
      G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, kCallTimeout, nullptr, nullptr);
  if (reply == nullptr) {
    return false;
  }
  GVariant* layout = g_variant_get_child_value(reply, 1);
  root = MenuEntry();
  ReadMenuEntry(layout, root);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return true;
}

bool StatusNotifierWatcher::ClickMenuEntry(const std::string& busName, const std::string& path,
                                           int id) {
  const std::string menu = GetItemText(busName, path, "Menu");
  if (menu.empty()) {
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      m_pBus->connection, busName.c_str(), menu.c_str(), "com.canonical.dbusmenu", "Event",
      g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeout, nullptr, nullptr);
  if (reply == nullptr) {
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace BrimsolTest
