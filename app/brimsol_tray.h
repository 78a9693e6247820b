// CMainWindow: the program's presence in the notification area: a
// status-notifier item (where a watcher runs on the session bus) or a
// classic tray icon, with menu 129:
//   アカウント ▸ アカウント登録 / アカウント解除 / アカウント削除, 設定, 終了(X)
// "アカウント登録" is enabled only without an account, the other two only with
// one. The tooltip (the item's title) says whether the server serves.
#pragma once

class SBrimsolEventLoop;
class SBrimsolServerApp;
class CBrimsolModalDialog;

// The commands of menu 129.
enum BrimsolMenuCommand : int {
  ID_SETTINGS = 32774,
  ID_ACCOUNT_REGISTER = 32779,
  ID_ACCOUNT_REMOVE_HOST = 32780,
  ID_ACCOUNT_DELETE = 32781,
  ID_APP_EXIT = 57665,
};

class CMainWindow {
 public:
  CMainWindow(SBrimsolServerApp& app, SBrimsolEventLoop& loop);
  // Removes the icon.
  ~CMainWindow();
  CMainWindow(const CMainWindow&) = delete;
  CMainWindow& operator=(const CMainWindow&) = delete;

  // Adds the icon with its menu.
  void Create();
  void OnCommand(int id);
  // The enable rule of the account items, from the account's user id.
  void UpdateMenu();
  // The tooltip from the server's state.
  void UpdateStatus();
  // The exit path: ends an open dialog and the event loop.
  void Close();
  // Whether the icon is a status-notifier item (else a classic icon).
  bool IsStatusNotifierItem() const;
  // A classic notification-area icon whose clicks open the window's menu
  // (a GtkStatusIcon the caller owns).
  static void* MakeClassicIcon(void* window);

 private:
  struct Icon;
  // The classic icon's clicks: the open dialog comes forward, else the menu.
  static void OnIconClicked(void* window);
  // Replaces an item that never registered (a timer of the event loop).
  static int CheckItemRegistered(void* window);
  void OpenSettings();
  void OpenAccountDialog();

  SBrimsolServerApp& m_app;
  SBrimsolEventLoop& m_loop;
  Icon* m_pIcon = nullptr;
  // The dialog open from the menu, null when none.
  CBrimsolModalDialog* m_pDialog = nullptr;
};
