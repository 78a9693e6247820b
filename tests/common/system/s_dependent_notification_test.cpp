// Dependent notification: relays, deletion during a relay, closing.
#include "common/system/s_dependent_notification.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"

namespace {

using SSystem::SDependentNotification;
using SSystem::SDependentNotificationServer;

// Records what it hears into a shared log and runs an optional action.
class Listener : public SDependentNotification {
 public:
  // The log is only borrowed and must outlive the listener; several listeners share one, which
  // makes their order visible.
  Listener(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
  void OnNotify(SDependentNotificationServer* server, int param) override {
    m_log->push_back(m_name + ":" + std::to_string(param));
    lastServer = server;
    // The action runs last and no member is used after it, because it may delete this very
    // listener.
    if (action) {
      action();
    }
  }
  // The form without a number logs the bare name and runs no action.
  void OnNotify(SDependentNotificationServer* server) override {
    m_log->push_back(m_name);
    lastServer = server;
  }
  void OnServerClosing(SDependentNotificationServer* server) override {
    m_log->push_back(m_name + " closing");
    if (action) {
      action();
    }
  }
  std::function<void()> action;
  SDependentNotificationServer* lastServer = nullptr;

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

TEST(SDependentNotificationTest, RelayReachesEveryDependentInOrderAsTheServer) {
  std::vector<std::string> log;
  SDependentNotificationServer server;
  Listener a("a", &log), b("b", &log), c("c", &log);
  server.Add(&a);
  server.Add(&b);
  server.Add(&c);
  // A repeated Add neither duplicates b nor moves it to the end: the order stays a, b, c.
  server.Add(&b);  // already there
  server.OnNotify(nullptr, 7);
  server.OnNotify(nullptr);
  const std::vector<std::string> expected = {"a:7", "b:7", "c:7", "a", "b", "c"};
  EXPECT_EQ(log, expected);
  // The relay was called with a null sender, but the dependents are given the relaying server
  // itself.
  EXPECT_EQ(c.lastServer, &server);
  EXPECT_EQ(b.GetServer(), &server);
}

// A dependent that deletes the next one inside its handler: the dead one is
// skipped and the ones after it still hear the notification.
TEST(SDependentNotificationTest, DependentDeletedDuringARelayIsSkippedAndTheRestStillHear) {
  std::vector<std::string> log;
  SDependentNotificationServer server;
  Listener a("a", &log), c("c", &log), d("d", &log);
  // On the heap, so that a's handler can delete it in the middle of the relay.
  auto* b = new Listener("b", &log);
  server.Add(&a);
  server.Add(b);
  server.Add(&c);
  server.Add(&d);
  a.action = [&] { delete b; };
  // c is the one being notified when it leaves, so the server must already know how to go on to d.
  c.action = [&] { server.Remove(&c); };  // a dependent may also leave
  server.OnNotify(nullptr, 1);
  const std::vector<std::string> expected = {"a:1", "c:1", "d:1"};
  EXPECT_EQ(log, expected);
  log.clear();
  // b is gone, so running the action again would delete it twice.
  a.action = nullptr;
  server.OnNotify(nullptr, 2);
  const std::vector<std::string> after = {"a:2", "d:2"};
  EXPECT_EQ(log, after);
}

TEST(SDependentNotificationTest, DependentThatDeletesItselfInItsHandler) {
  std::vector<std::string> log;
  SDependentNotificationServer server;
  auto* a = new Listener("a", &log);
  Listener b("b", &log);
  server.Add(a);
  server.Add(&b);
  // The pointer is captured by value, since the listener that holds the action is the object being
  // deleted.
  a->action = [a] { delete a; };
  server.OnNotify(nullptr, 3);
  const std::vector<std::string> expected = {"a:3", "b:3"};
  EXPECT_EQ(log, expected);
  // Deleting a dependent also unlinks it from its server, which leaves b first.
  EXPECT_EQ(server.GetFirstDependent(), &b);
}

TEST(SDependentNotificationTest, CloseAllTellsEachDependentOnceAndLeavesNone) {
  std::vector<std::string> log;
  SDependentNotificationServer server;
  Listener a("a", &log), c("c", &log);
  auto* b = new Listener("b", &log);
  server.Add(&a);
  server.Add(b);
  server.Add(&c);
  // a is told of the closing first and deletes b before its turn, so b never logs anything.
  a.action = [&] { delete b; };
  server.CloseAll();
  const std::vector<std::string> expected = {"a closing", "c closing"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(server.GetFirstDependent(), nullptr);
  EXPECT_EQ(a.GetServer(), nullptr);
  EXPECT_EQ(c.GetServer(), nullptr);
  // After closing, a relay reaches nobody, so the log keeps its two entries.
  server.OnNotify(nullptr, 1);
  EXPECT_EQ(log.size(), 2u);
}

TEST(SDependentNotificationTest, ChainedServersRelayAndClose) {
  std::vector<std::string> log;
  SDependentNotificationServer top, middle;
  Listener leaf("leaf", &log);
  // A server is itself a dependent, so servers can be chained.
  top.Add(&middle);
  middle.Add(&leaf);
  top.OnNotify(nullptr, 5);
  EXPECT_EQ(log, std::vector<std::string>{"leaf:5"});
  // Each server in the chain names itself as the sender: the leaf sees middle, not top.
  EXPECT_EQ(leaf.lastServer, &middle);
  top.CloseAll();  // middle's OnServerClosing closes its own dependents
  EXPECT_EQ(log.back(), "leaf closing");
  EXPECT_EQ(middle.GetFirstDependent(), nullptr);
  EXPECT_EQ(top.GetFirstDependent(), nullptr);
}

TEST(SDependentNotificationTest, RemoveIgnoresOtherServersDependentsAndAddMovesThem) {
  std::vector<std::string> log;
  SDependentNotificationServer one, two;
  Listener a("a", &log);
  one.Add(&a);
  // a belongs to the other server, so this must change nothing.
  two.Remove(&a);
  EXPECT_EQ(a.GetServer(), &one);
  // A dependent has one server at a time: adding it here also takes it out of the first server's
  // list.
  two.Add(&a);
  EXPECT_EQ(a.GetServer(), &two);
  EXPECT_EQ(one.GetFirstDependent(), nullptr);
  EXPECT_EQ(two.GetFirstDependent(), &a);
}

TEST(SDependentNotificationTest, DestroyedServerLeavesItsDependentsUnlinked) {
  std::vector<std::string> log;
  Listener a("a", &log), b("b", &log);
  {
    SDependentNotificationServer server;
    server.Add(&a);
    server.Add(&b);
  }
  EXPECT_EQ(a.GetServer(), nullptr);
  EXPECT_EQ(b.GetServer(), nullptr);
  EXPECT_TRUE(log.empty());
}

TEST(SDependentNotificationTest, LastFinalizeClosesTheLibraryServer) {
  std::vector<std::string> log;
  Listener a("a", &log);
  SSystem::Initialize();
  SSystem::g_dnsLibServ.Add(&a);
  // Initialize calls are counted: after two of them, the first Finalize leaves the library server
  // open and only the second closes it. The test therefore relies on no other Initialize being
  // outstanding.
  SSystem::Initialize();
  SSystem::Finalize();
  EXPECT_TRUE(log.empty());
  SSystem::Finalize();
  EXPECT_EQ(log, std::vector<std::string>{"a closing"});
  EXPECT_EQ(SSystem::g_dnsLibServ.GetFirstDependent(), nullptr);
}

}  // namespace
