// A status-notifier watcher on the session bus for tray tests: it takes the
// watcher's well-known name, records the items that register, and reads an
// item's properties and menu back over D-Bus.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace BrimsolTest {

// One entry of a menu read back over D-Bus.
struct MenuEntry {
  int id = 0;
  std::string label;
  bool enabled = true;
  std::vector<MenuEntry> children;
};

class StatusNotifierWatcher {
 public:
  // Connects to the session bus of the environment and takes the name.
  StatusNotifierWatcher();
  // Gives the name up.
  ~StatusNotifierWatcher();
  StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
  StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

  // Whether the watcher owns its name and serves.
  bool IsServing() const { return m_bServing; }
  // Answers the next count registrations with an error, as a watcher that
  // cannot take them yet.
  void RefuseRegistrations(int count);
  // Waits for the next item to register: its bus name and object path.
  bool WaitForItem(std::string& busName, std::string& path, int timeoutMs);

  // A string property of the item ("Title", "Id", "Status"); empty when the
  // call fails.
  std::string GetItemText(const std::string& busName, const std::string& path,
                          const char* property);
  // The item's menu: the root entry with the whole tree below it.
  bool GetMenu(const std::string& busName, const std::string& path, MenuEntry& root);
  // Sends the item's menu entry a click, as a tray host does.
  bool ClickMenuEntry(const std::string& busName, const std::string& path, int id);

 private:
  struct Bus;
  void Serve();
  // An item registered (on the serving thread); false when it is refused.
  bool RecordItem(const char* sender, const char* service);
  friend struct WatcherCalls;

  Bus* m_pBus;
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_bReady = false;
  bool m_bServing = false;
  std::vector<std::pair<std::string, std::string>> m_items;  // registered, not yet taken
  int m_refusals = 0;
};

}  // namespace BrimsolTest
