// The tray program on the test desktop: its status-notifier item registers
// with a watcher, its menu reads back with its labels and enabled states, the
// exit item and the exit signals take the exit path (also with a dialog open),
// the start-up dialog, and the classic icon where no watcher runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "brimsol_account_service.h"
#include "brimsol_program.h"
#include "brimsol_test_client.h"
#include "status_notifier_watcher.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"

namespace {

using BrimsolTest::MenuEntry;
using BrimsolTest::ProgramHome;
using BrimsolTest::ProgramRun;
using BrimsolTest::StatusNotifierWatcher;

constexpr int kRegistrationWait = 60000;

// Whether a top-level window with exactly this title is on the display.
bool HasWindowTitled(const std::string& title) {
  FILE* list = popen("xwininfo -root -tree 2>/dev/null", "r");
  if (list == nullptr) {
    return false;
  }
  const std::string quoted = "\"" + title + "\"";
  bool found = false;
  char line[4096];
  while (std::fgets(line, sizeof(line), list) != nullptr) {
    found = found || std::string(line).find(quoted) != std::string::npos;
  }
  pclose(list);
  return found;
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    m_port = BrimsolTest::FindFreePortPair();
  }

  std::vector<std::string> ServerArguments(const std::string& userId = {}) const {
    std::vector<std::string> arguments = {"--set", "password=sesame!", "--set",
                                          "tcp_port=" + std::to_string(m_port), "--set",
                                          "udp_port=" + std::to_string(m_port)};
    if (!userId.empty()) {
      arguments.insert(arguments.end(), {"--set", "user_id=" + userId});
    }
    return arguments;
  }

  // Starts the program in the tray and waits for its item.
  void StartWithItem(StatusNotifierWatcher& watcher, ProgramRun& server,
                     const std::string& userId = {}) {
    ASSERT_TRUE(watcher.IsServing());
    ASSERT_TRUE(server.Start(ServerArguments(userId), m_home.Environment(true)));
    ASSERT_TRUE(watcher.WaitForItem(m_busName, m_path, kRegistrationWait)) << server.Errors();
    // The title says the server serves once it has started.
    EXPECT_TRUE(ZorvikTest::WaitUntil(
        [&] { return watcher.GetItemText(m_busName, m_path, "Title") == "Brimsol"; }))
        << watcher.GetItemText(m_busName, m_path, "Title");
  }

  // The item's menu, once its three top-level entries are exported.
  bool ReadMenu(StatusNotifierWatcher& watcher, MenuEntry& root) {
    return ZorvikTest::WaitUntil([&] {
      return watcher.GetMenu(m_busName, m_path, root) && root.children.size() == 3;
    });
  }

  ProgramHome m_home;
  uint16_t m_port = 0;
  std::string m_busName;
  std::string m_path;
};

struct MenuCase {
  const char* userId;
  bool registerEnabled;
};

TEST_F(TrayTest, ItemMenuHasTheLabelsAndTheAccountRule) {
  const MenuCase cases[] = {{"", true}, {"someone@example.com", false}};
  for (const MenuCase& test : cases) {
    SCOPED_TRACE(test.userId);
    StatusNotifierWatcher watcher;
    ProgramRun server;
    ASSERT_NO_FATAL_FAILURE(StartWithItem(watcher, server, test.userId));
    MenuEntry root;
    ASSERT_TRUE(ReadMenu(watcher, root));
    const MenuEntry& account = root.children[0];
    EXPECT_EQ(account.label, "アカウント");
    ASSERT_EQ(account.children.size(), 3u);
    EXPECT_EQ(account.children[0].label, "アカウント登録");
    EXPECT_EQ(account.children[1].label, "アカウント解除");
    EXPECT_EQ(account.children[2].label, "アカウント削除");
    EXPECT_EQ(account.children[0].enabled, test.registerEnabled);
    EXPECT_EQ(account.children[1].enabled, !test.registerEnabled);
    EXPECT_EQ(account.children[2].enabled, !test.registerEnabled);
    EXPECT_EQ(root.children[1].label, "設定");
    EXPECT_EQ(root.children[2].label, "終了(_X)");
    EXPECT_TRUE(root.children[1].enabled);
    EXPECT_TRUE(root.children[2].enabled);
    // The server behind the icon takes clients.
    BrimsolTest::TestClient client;
    ASSERT_TRUE(client.Connect(m_port));
    EXPECT_EQ(client.LogIn("sesame!"), "100 connected TCP.");
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Errors();
  }
}

// The attempt an item's path names: 1 for the first item, n for the n-th
// made in its place, 0 for a path of another form.
int ItemAttempt(const std::string& path) {
  const std::string first = "/brimsol_server";
  const size_t at = path.rfind(first);
  if (at == std::string::npos) {
    return 0;
  }
  const std::string rest = path.substr(at + first.size());
  if (rest.empty()) {
    return 1;
  }
  return rest.size() > 1 && rest[0] == '_' ? std::atoi(rest.c_str() + 1) : 0;
}

// An item that has not registered after a while is replaced by a fresh one
// under a path of its own (here the watcher refuses the first). On a loaded
// machine the indicator library can lose an attempt by itself, or take
// longer than the wait to register, so the item that registers may be a
// later replacement than the second.
TEST_F(TrayTest, ItemThatDidNotRegisterIsReplaced) {
  StatusNotifierWatcher watcher;
  watcher.RefuseRegistrations(1);
  ProgramRun server;
  ASSERT_NO_FATAL_FAILURE(StartWithItem(watcher, server));
  EXPECT_GE(ItemAttempt(m_path), 2) << m_path;
  MenuEntry root;
  EXPECT_TRUE(ReadMenu(watcher, root));
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
}

// A tray host that goes away and comes back (a panel restarting): the
// program shows its classic icon meanwhile and registers its item again.
TEST_F(TrayTest, WatcherThatGoesAndComesBackGetsTheItemAgain) {
  ProgramRun server;
  {
    StatusNotifierWatcher watcher;
    ASSERT_NO_FATAL_FAILURE(StartWithItem(watcher, server));
  }
  StatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.IsServing());
  ASSERT_TRUE(watcher.WaitForItem(m_busName, m_path, kRegistrationWait)) << server.Errors();
  MenuEntry root;
  EXPECT_TRUE(ReadMenu(watcher, root));
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
}

TEST_F(TrayTest, ExitItemEndsTheProgram) {
  StatusNotifierWatcher watcher;
  ProgramRun server;
  ASSERT_NO_FATAL_FAILURE(StartWithItem(watcher, server));
  MenuEntry root;
  ASSERT_TRUE(ReadMenu(watcher, root));
  // The program may end before its answer to the click leaves it: what
  // counts is that the click ends it, and ends it well.
  const bool answered = watcher.ClickMenuEntry(m_busName, m_path, root.children[2].id);
  EXPECT_EQ(server.Wait(), 0) << (answered ? "" : "(the click got no answer) ") << server.Errors();
}

TEST_F(TrayTest, SignalWithTheSettingsDialogOpenTakesTheExitPath) {
  StatusNotifierWatcher watcher;
  ProgramRun server;
  ASSERT_NO_FATAL_FAILURE(StartWithItem(watcher, server));
  MenuEntry root;
  ASSERT_TRUE(ReadMenu(watcher, root));
  ASSERT_TRUE(watcher.ClickMenuEntry(m_busName, m_path, root.children[1].id));
  ASSERT_TRUE(ZorvikTest::WaitUntil([] { return HasWindowTitled("BrimsolServer"); }));
  server.Signal(SIGHUP);
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
}

TEST_F(TrayTest, StartWithoutPasswordAsksAndEndsUnsavedWhenStopped) {
  ProgramRun server;
  ASSERT_TRUE(server.Start({}, m_home.Environment(true)));
  ASSERT_TRUE(ZorvikTest::WaitUntil([] { return HasWindowTitled("BrimsolServer"); }))
      << server.Errors();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  EXPECT_FALSE(std::ifstream(m_home.ProfilePath()).good());
}

// With a service to register with and no account, the start offers the
// account dialog; an exit signal ends it and the profile is saved.
TEST_F(TrayTest, StartOffersTheAccountDialogWhenAServiceIsSet) {
  ProgramRun server;
  std::vector<std::string> arguments = ServerArguments();
  // Nothing listens there: the dialog is only shown.
  arguments.insert(arguments.end(), {"--set", "service_url=http://127.0.0.1:9"});
  ASSERT_TRUE(server.Start(arguments, m_home.Environment(true)));
  ASSERT_TRUE(ZorvikTest::WaitUntil([] { return HasWindowTitled("アカウント"); }))
      << server.Errors();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  EXPECT_TRUE(std::ifstream(m_home.ProfilePath()).good());
}

// The account items ask first; an exit signal answers the open question as
// cancel, so nothing of the command is sent, while the host, registered at
// the start, is removed at the end.
TEST_F(TrayTest, AccountItemAsksAndAnExitSignalCancelsTheQuestion) {
  ZorvikTest::ScopedEnv noProxy("no_proxy", "127.0.0.1,localhost");
  BrimsolTest::AccountService service;
  ASSERT_TRUE(service.IsRunning());
  StatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.IsServing());
  ProgramRun server;
  std::vector<std::string> arguments = ServerArguments("a@b.example");
  arguments.insert(arguments.end(), {"--set", "service_url=" + service.Address()});
  ASSERT_TRUE(server.Start(arguments, m_home.Environment(true)));
  ASSERT_TRUE(watcher.WaitForItem(m_busName, m_path, kRegistrationWait)) << server.Errors();
  MenuEntry root;
  ASSERT_TRUE(ReadMenu(watcher, root));
  ASSERT_EQ(root.children[0].children.size(), 3u);
  ASSERT_TRUE(watcher.ClickMenuEntry(m_busName, m_path, root.children[0].children[2].id));
  ASSERT_TRUE(ZorvikTest::WaitUntil([] { return HasWindowTitled("brimsol-server"); }))
      << server.Errors();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  const std::vector<std::string> commands = service.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "del_account"), 0) << commands.size();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "reg_host"), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "del_host"), 2);
}

TEST_F(TrayTest, WithoutWatcherTheClassicIconServes) {
  ProgramRun server;
  ASSERT_TRUE(server.Start(ServerArguments(), m_home.Environment(true)));
  BrimsolTest::TestClient client;
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return client.Connect(m_port); })) << server.Errors();
  EXPECT_EQ(client.LogIn("sesame!"), "100 connected TCP.");
  // A tray program, not the headless one, which says where it serves.
  EXPECT_EQ(server.Output().find("serving on"), std::string::npos);
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
}

}  // namespace
