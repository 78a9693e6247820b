// A streaming server over loopback with one client logged in through the
// test client: what the command tests share. The client object is read
// through the server's list, so tests can check what a command changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_media_streaming_server.h"
#include "brimsol_test_client.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "support/x_fixture.h"

namespace BrimsolTest {

class StreamingSession : public ::testing::Test {
 protected:
  static constexpr char kSessionPassword[] = "command password";
  using Instance = ZorvikGL::ZGLMediaStreamingServer::Instance;

  void SetUp() override {
    SSystem::Initialize();
    m_server = std::make_unique<ZorvikGL::ZGLMediaStreamingServer>();
    m_server->m_strPassword = kSessionPassword;
    m_server->m_nMaxConnection = 2;
    ASSERT_EQ(m_server->Open(0, 0), 0);
    ASSERT_TRUE(m_tcp.Connect(static_cast<uint16_t>(m_server->GetTCPPort())));
    ASSERT_EQ(m_tcp.LogIn(kSessionPassword), "100 connected TCP.");
    m_pClient = m_server->GetClientAt(0);
    ASSERT_NE(m_pClient, nullptr);
    // Bound over UDP too: video sends its frames there (and codes no second
    // frame while the first cannot leave).
    ASSERT_TRUE(m_udp.Bind());
    ASSERT_TRUE(m_udp.Send(static_cast<uint16_t>(m_server->GetUDPPort()), LoginDatagram(m_tcp.GetToken())));
    std::string reply;
    ASSERT_TRUE(m_udp.Receive(reply));
    ASSERT_EQ(reply, std::string(24, '\0'));
  }
  void TearDown() override {
    if (m_pClient != nullptr) {
      m_pClient->Release();
      m_pClient = nullptr;
    }
    m_tcp.Close();
    if (m_server) {
      m_server->Close();
      m_server.reset();
    }
    SSystem::Finalize();
  }

  // Logs another client in, its UDP address bound through udp.
  void LogInAnotherClient(TestClient& tcp, TestDatagramSocket& udp) {
    ASSERT_TRUE(tcp.Connect(static_cast<uint16_t>(m_server->GetTCPPort())));
    ASSERT_EQ(tcp.LogIn(kSessionPassword), "100 connected TCP.");
    ASSERT_TRUE(udp.Bind());
    ASSERT_TRUE(udp.Send(static_cast<uint16_t>(m_server->GetUDPPort()), LoginDatagram(tcp.GetToken())));
    std::string reply;
    ASSERT_TRUE(udp.Receive(reply));
  }
  // Sends a line and returns the next line the server sends.
  std::string Command(const std::string& line) {
    std::string reply;
    EXPECT_TRUE(m_tcp.SendRaw(line)) << line;
    EXPECT_TRUE(m_tcp.ReadLine(reply)) << line;
    return reply;
  }
  std::string CommandLine(const std::string& line) { return Command(line + "\n"); }
  // Sends a line that must get no reply: the reply to a command that has
  // one ("video_scale" alone) must come next.
  void ExpectSilent(const std::string& line) {
    ASSERT_TRUE(m_tcp.SendRaw(line)) << line;
    EXPECT_EQ(CommandLine("video_scale"), "100 successed to update video scale.") << "after " << line;
  }
  // The lines of "query_window_list" after its first, up to the empty one.
  std::vector<std::string> QueryWindowList() {
    std::vector<std::string> lines;
    EXPECT_EQ(CommandLine("query_window_list"), "100 return window list.");
    std::string line;
    while (m_tcp.ReadLine(line) && !line.empty()) {
      lines.push_back(line);
    }
    return lines;
  }
  // Runs f on the client under its video lock.
  template <class F>
  auto UnderVideoLock(F f) {
    SSystem::SCriticalSection::Scope scope(m_pClient->m_lockVideo);
    return f(*m_pClient);
  }

  std::unique_ptr<ZorvikGL::ZGLMediaStreamingServer> m_server;
  TestClient m_tcp;
  TestDatagramSocket m_udp;
  Instance* m_pClient = nullptr;
};

// A session on the test desktop, with the tests' own X client.
class OwnDesktopSession : public StreamingSession {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no display: run inside scripts/desktop-session.sh";
    }
    ASSERT_TRUE(m_fixture.Open());
    StreamingSession::SetUp();
  }

  // The index of window in the client's window list.
  int IndexOf(uint64_t window) {
    return UnderVideoLock([window](Instance& c) {
      for (unsigned i = 0; i < c.m_arrayWindowList.GetLength(); ++i) {
        if (c.m_arrayWindowList[i].window == window) {
          return static_cast<int>(i);
        }
      }
      return -1;
    });
  }
  // Lists the windows and selects window.
  void Select(uint64_t window) {
    QueryWindowList();
    const int index = IndexOf(window);
    ASSERT_GE(index, 0);
    EXPECT_EQ(CommandLine("select_window index=" + std::to_string(index)), "100 successed.");
  }

  ZorvikTest::XFixture m_fixture;
};

}  // namespace BrimsolTest
