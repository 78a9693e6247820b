// The streaming server over loopback, driven by the test client: greeting and
// login, failed logins and bans, the connection limit, waiting logins, the
// login and idle limits, UDP login and datagram checks, Close and Open.
#include "app/zgl_media_streaming_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/zgl_media_streaming_instance.h"
#include "brimsol_test_client.h"
#include "common/system/s_initialize.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_heap_memory.h"
#include "common/system/s_limits.h"
#include "common/system/s_thread.h"
#include "support/thread_count.h"
#include "support/wait_until.h"

namespace {

using BrimsolTest::TestClient;
using BrimsolTest::TestDatagramSocket;
using ZorvikGL::ZGLMediaStreamingServer;

// StartServer gives this password to the server, and LogIn derives its answer from it and the
// token of the greeting, so the password itself never appears in a login line these tests build.
constexpr char kPassword[] = "open sesame";
constexpr char kConnected[] = "100 connected TCP.";

// Every test starts with an open server on loopback. The helpers check with ASSERT_ macros, which
// leave only the helper: after a failed LogIn or FailLogin the test body itself goes on, so read
// the first failure reported, not the last.
class StreamingServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    // Default time limits and room for three logged-in clients. A test that needs other values
    // calls StartServer again, which replaces this server.
    StartServer(ZGLMediaStreamingServer::Timing(), 3);
  }
  void TearDown() override {
    // The order matters: the server is closed, then destroyed, and only then is the system layer
    // it was built on taken down. Clients are locals of the test bodies and are gone by now.
    m_server->Close();
    m_server.reset();
    SSystem::Finalize();
  }

  void StartServer(const ZGLMediaStreamingServer::Timing& timing, int maxConnection) {
    // On a second call the old server is closed here but destroyed only by the assignment below,
    // after the new one has been constructed.
    if (m_server) {
      m_server->Close();
    }
    m_server = std::make_unique<ZGLMediaStreamingServer>(timing);
    // Password and limit are set before Open, so the first connection to arrive already meets
    // them.
    m_server->m_strPassword = kPassword;
    m_server->m_nMaxConnection = maxConnection;
    // Port 0 lets the system pick free ports, so no fixed port has to be available. Open returns 0
    // even when a port could not be bound, hence the two separate checks of the bind errors.
    ASSERT_EQ(m_server->Open(0, 0), 0);
    ASSERT_EQ(m_server->GetTCPBindError(), 0);
    ASSERT_EQ(m_server->GetUDPBindError(), 0);
  }

  // Asked of the server at each call, because a restart on port 0 may bring another port.
  uint16_t TCPPort() const { return static_cast<uint16_t>(m_server->GetTCPPort()); }
  uint16_t UDPPort() const { return static_cast<uint16_t>(m_server->GetUDPPort()); }

  // A connected, logged-in client.
  void LogIn(TestClient& client) {
    ASSERT_TRUE(client.Connect(TCPPort()));
    ASSERT_EQ(client.LogIn(kPassword), kConnected);
  }

  // Connects a client that fails to log in with a wrong response.
  void FailLogin() {
    TestClient client;
    ASSERT_TRUE(client.Connect(TCPPort()));
    // A greeting is expected here, so at most five calls can follow each other without a
    // successful login between them: with five failures counted, a new connection gets "999 bye"
    // in place of the greeting.
    ASSERT_TRUE(client.ReadGreeting());
    ASSERT_TRUE(client.SendLine("pass 00000000000000000000000000000000"));
    std::string reply;
    ASSERT_TRUE(client.ReadLine(reply));
    ASSERT_EQ(reply, "900 error");
    ASSERT_TRUE(client.WaitForClose());
    WaitForNoClients();
  }

  // Until the server has seen every client go: on a loaded machine the ends
  // of earlier clients could otherwise count against the next one.
  void WaitForNoClients() {
    // The count includes connections that were greeted but have not logged in, so a test must
    // close those too or this wait fails.
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_server->GetClientCount() == 0; }));
  }

  // All test clients arrive from this one address and so share one count: a failure of any of them
  // moves the others closer to the ban.
  uint32_t LocalFailures() { return m_server->GetLoginFailures(u"127.0.0.1"); }

  std::unique_ptr<ZGLMediaStreamingServer> m_server;
};

TEST_F(StreamingServerTest, GreetingCarriesAFreshTokenOfTwelveRandomBytes) {
  TestClient first;
  TestClient second;
  ASSERT_TRUE(first.Connect(TCPPort()));
  ASSERT_TRUE(second.Connect(TCPPort()));
  ASSERT_TRUE(first.ReadGreeting());
  ASSERT_TRUE(second.ReadGreeting());
  for (const std::string& token : {first.GetToken(), second.GetToken()}) {
    // Twelve bytes are 96 bits, and base64 carries 6 bits a character: 96 / 6 = 16 characters. As
    // 12 is a multiple of 3, there is no "=" padding, and the alphabet checked next leaves it out.
    EXPECT_EQ(token.size(), 16u);
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                      "0123456789+/"),
              std::string::npos);
    EXPECT_FALSE(BrimsolTest::LoginResponse(kPassword, token).empty());
  }
  EXPECT_NE(first.GetToken(), second.GetToken());
}

// One answer to the greeting and its expected outcome. The answer is a function because the right
// response depends on the token, which is new for each connection.
struct LoginCase {
  const char* name;
  // Builds the bytes sent after the greeting from the right response.
  std::string (*answer)(const std::string& response);
  // True expects the connected reply and a cleared failure count; false expects "900 error", a
  // closed connection and one more failure counted.
  bool connects;
};

std::string LowerCase(std::string text) {
  for (char& c : text) {
    // std::tolower is defined only for values of unsigned char and EOF; a negative char passed
    // straight in would be undefined behaviour.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Each entry supplies its own line ending, as that is part of what is tested. The order decides
// when the failure count is cleared in LoginAnswers, but any order works, since that test keeps
// its own count.
const LoginCase kLoginCases[] = {
    {"upper-case digest", [](const std::string& r) { return "pass " + r + "\n"; }, true},
    {"carriage return", [](const std::string& r) { return "pass " + r + "\r\n"; }, true},
    {"byte-order mark", [](const std::string& r) { return "\xEF\xBB\xBFpass " + r + "\n"; }, true},
    {"lower-case digest", [](const std::string& r) { return "pass " + LowerCase(r) + "\n"; }, false},
    {"missing token", [](const std::string&) { return std::string("pass\n"); }, false},
    {"trailing word", [](const std::string& r) { return "pass " + r + " again\n"; }, false},
    {"other keyword", [](const std::string& r) { return "login " + r + "\n"; }, false},
    {"digest cut short", [](const std::string& r) { return "pass " + r.substr(1) + "\n"; }, false},
    {"longer than a login line",
     [](const std::string& r) { return "pass " + r + std::string(300, ' ') + "\n"; }, false},
};

TEST_F(StreamingServerTest, LoginAnswers) {
  // Mirrors the count the server should hold for the loopback address; the two are compared after
  // each case.
  uint32_t failures = 0;
  for (const LoginCase& test : kLoginCases) {
    SCOPED_TRACE(test.name);
    TestClient client;
    ASSERT_TRUE(client.Connect(TCPPort()));
    ASSERT_TRUE(client.ReadGreeting());
    // SendRaw adds nothing to the bytes, so the byte-order mark and the line endings reach the
    // server exactly as the table has them.
    ASSERT_TRUE(client.SendRaw(test.answer(BrimsolTest::LoginResponse(kPassword, client.GetToken()))));
    std::string reply;
    ASSERT_TRUE(client.ReadLine(reply));
    if (test.connects) {
      EXPECT_EQ(reply, kConnected);
      failures = 0;
    } else {
      EXPECT_EQ(reply, "900 error");
      EXPECT_TRUE(client.WaitForClose());
      ++failures;
      // Below the ban, so the next case is greeted.
      if (failures == 4) {
        // With the table as it stands, "lower-case digest" to "other keyword" are failures 1 to 4;
        // this login clears them, and the last two cases bring the count to 2. Without it the next
        // failure would be the fifth, and any case after that would be refused ungreeted.
        TestClient good;
        LogIn(good);
        failures = 0;
      }
    }
    EXPECT_EQ(LocalFailures(), failures);
    // The client is still in scope here, so without this explicit close a connected case would
    // keep the client count above 0 and the wait below would fail.
    client.Close();
    WaitForNoClients();
  }
}

TEST_F(StreamingServerTest, AnswerSplitOverTwoSegmentsIsOneLine) {
  TestClient client;
  ASSERT_TRUE(client.Connect(TCPPort()));
  ASSERT_TRUE(client.ReadGreeting());
  const std::string answer = "pass " + BrimsolTest::LoginResponse(kPassword, client.GetToken());
  // Nine bytes are "pass " and the first four characters of the digest, with no line ending yet.
  ASSERT_TRUE(client.SendRaw(answer.substr(0, 9)));
  // The pause keeps the two parts from travelling as one segment, and the silence shows that the
  // server neither answers nor refuses half a line.
  ASSERT_TRUE(client.StaysSilent(200));
  ASSERT_TRUE(client.SendRaw(answer.substr(9) + "\n"));
  std::string reply;
  ASSERT_TRUE(client.ReadLine(reply));
  EXPECT_EQ(reply, kConnected);
}

TEST_F(StreamingServerTest, FiveFailuresBanTheAddressUntilASuccess) {
  // A success at four failures clears the count.
  for (int i = 0; i < 4; ++i) {
    FailLogin();
  }
  EXPECT_EQ(LocalFailures(), 4u);
  {
    TestClient client;
    LogIn(client);
  }
  EXPECT_EQ(LocalFailures(), 0u);

  // All five attempts are still greeted, the fifth with four failures counted; the ban shows only
  // on the connection after them.
  for (int i = 0; i < 5; ++i) {
    FailLogin();
  }
  EXPECT_EQ(LocalFailures(), 5u);
  TestClient refused;
  ASSERT_TRUE(refused.Connect(TCPPort()));
  std::string reply;
  // The refusal is the first line the server sends: a banned address gets no token to answer.
  ASSERT_TRUE(refused.ReadLine(reply));
  EXPECT_EQ(reply, "999 bye");
  EXPECT_TRUE(refused.WaitForClose());
  // The ban outlives Close and Open.
  ASSERT_EQ(m_server->Close(), 0);
  ASSERT_EQ(m_server->Open(0, 0), 0);
  // Still 5, not 6: the connection refused under the ban did not count as another failure.
  EXPECT_EQ(LocalFailures(), 5u);
}

TEST_F(StreamingServerTest, ConnectionLimitCountsLoggedInClients) {
  TestClient clients[3];
  for (TestClient& client : clients) {
    LogIn(client);
  }
  TestClient fourth;
  // The three clients above fill the limit set in SetUp, so this one is turned away on connecting,
  // before any greeting.
  ASSERT_TRUE(fourth.Connect(TCPPort()));
  std::string reply;
  ASSERT_TRUE(fourth.ReadLine(reply));
  EXPECT_EQ(reply, "999 bye");
  EXPECT_TRUE(fourth.WaitForClose());

  clients[1].Close();
  // The server notices the closed socket a little later. Connecting before the count has dropped
  // to 2 could get the next client refused.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_server->GetLoggedInCount() == 2; }));
  TestClient next;
  LogIn(next);
  EXPECT_EQ(LocalFailures(), 0u);
}

TEST_F(StreamingServerTest, SilentConnectionsDoNotKeepAClientOut) {
  // With room for a single client, even one silent connection would block the login below if
  // waiting connections counted towards the limit.
  StartServer(ZGLMediaStreamingServer::Timing(), 1);
  TestClient silent[3];
  for (TestClient& client : silent) {
    ASSERT_TRUE(client.Connect(TCPPort()));
    ASSERT_TRUE(client.ReadGreeting());
  }
  TestClient client;
  LogIn(client);
  client.Close();
  // Only the logged-in client has to go; the three silent ones stay connected and count towards
  // the cap tested next.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_server->GetClientCount() == 3; }));
  // Waiting logins from one address have a cap of their own.
  TestClient waiting[SSystem::kMaxWaitingLoginsPerAddress];
  // The three silent connections already use three places. With a cap of 8, for example, i runs
  // from 0 to 4, and 5 + 3 fills it. Adding on the left avoids the unsigned wrap that "cap - 3"
  // would have for a cap below 3.
  for (unsigned i = 0; i + 3 < SSystem::kMaxWaitingLoginsPerAddress; ++i) {
    ASSERT_TRUE(waiting[i].Connect(TCPPort()));
    ASSERT_TRUE(waiting[i].ReadGreeting());
  }
  TestClient beyond;
  ASSERT_TRUE(beyond.Connect(TCPPort()));
  std::string reply;
  ASSERT_TRUE(beyond.ReadLine(reply));
  EXPECT_EQ(reply, "999 bye");
}

TEST_F(StreamingServerTest, LoginThatFindsTheLimitReachedIsRefusedWithoutAFailure) {
  StartServer(ZGLMediaStreamingServer::Timing(), 1);
  TestClient first;
  TestClient second;
  ASSERT_TRUE(first.Connect(TCPPort()));
  ASSERT_TRUE(second.Connect(TCPPort()));
  ASSERT_TRUE(first.ReadGreeting());
  ASSERT_TRUE(second.ReadGreeting());
  // Both clients were greeted while the place was free, so the limit is met only when the second
  // answers. Its answer is right, which is why the refusal must not count as a failed login.
  ASSERT_EQ(first.Answer(kPassword), kConnected);
  EXPECT_EQ(second.Answer(kPassword), "999 bye");
  EXPECT_TRUE(second.WaitForClose());
  EXPECT_EQ(LocalFailures(), 0u);
}

TEST_F(StreamingServerTest, SilentClientIsDroppedAfterTheLoginWaitWithoutAFailure) {
  ZGLMediaStreamingServer::Timing timing;
  // Shortened so that the test need not sit out the default wait. The client never answers the
  // greeting, and running out of time is not a wrong password.
  timing.loginWait = 300;
  StartServer(timing, 3);
  TestClient client;
  ASSERT_TRUE(client.Connect(TCPPort()));
  ASSERT_TRUE(client.ReadGreeting());
  EXPECT_TRUE(client.WaitForClose());
  EXPECT_EQ(LocalFailures(), 0u);
}

TEST_F(StreamingServerTest, IdleClientIsDroppedUnlessItAcknowledgesSound) {
  ZGLMediaStreamingServer::Timing timing;
  // Long enough that a loaded machine does not hold one acknowledgement
  // back past it.
  timing.idleLimit = 3000;
  StartServer(timing, 3);
  TestClient client;
  LogIn(client);
  TestDatagramSocket udp;
  ASSERT_TRUE(udp.Bind());
  // This login ties the socket's address to the client. The acknowledgements sent below carry no
  // token, so the address is all that links them to the session.
  ASSERT_TRUE(udp.Send(UDPPort(), BrimsolTest::LoginDatagram(client.GetToken())));
  std::string reply;
  ASSERT_TRUE(udp.Receive(reply));
  // Acknowledgements keep the session for three idle limits.
  const std::string ack =
      BrimsolTest::ClientDatagram("<commands><sent_sound id=\"1F\"/></commands>");
  // 30 rounds of 300 ms make 9 seconds, three times the limit of 3000. StaysSilent does the
  // waiting and checks that nothing arrives over TCP meanwhile.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(udp.Send(UDPPort(), ack));
    ASSERT_TRUE(client.StaysSilent(300));
  }
  // The acknowledgements have stopped, so the idle limit now runs out and the server ends the
  // session.
  EXPECT_TRUE(client.WaitForClose());
}

TEST_F(StreamingServerTest, OverlongCommandLineEndsTheSession) {
  TestClient client;
  LogIn(client);
  // With its line feed this line is exactly kMaxCommandLineBytes long. It is no known command and
  // gets no reply, but the session survives it.
  ASSERT_TRUE(client.SendRaw(std::string(SSystem::kMaxCommandLineBytes - 1, 'x') + "\n"));
  ASSERT_TRUE(client.StaysSilent(200));
  // No line feed follows: the server has to give up on the length alone, without waiting for the
  // line to end.
  ASSERT_TRUE(client.SendRaw(std::string(SSystem::kMaxCommandLineBytes + 1, 'x')));
  EXPECT_TRUE(client.WaitForClose());
}

TEST_F(StreamingServerTest, UdpLoginIsAnsweredWithTwentyFourZeroBytes) {
  TestClient client;
  LogIn(client);
  TestDatagramSocket udp;
  ASSERT_TRUE(udp.Bind());
  ASSERT_TRUE(udp.Send(UDPPort(), BrimsolTest::LoginDatagram(client.GetToken())));
  std::string reply;
  ASSERT_TRUE(udp.Receive(reply));
  // The count has to be given: a string built from a literal would stop at the first zero byte.
  EXPECT_EQ(reply, std::string(24, '\0'));
  // Once bound, the address reaches its client whatever token it names.
  ASSERT_TRUE(udp.Send(UDPPort(), BrimsolTest::LoginDatagram("AAAAAAAAAAAAAAAA")));
  ASSERT_TRUE(udp.Receive(reply));
  EXPECT_EQ(reply, std::string(24, '\0'));
}

TEST_F(StreamingServerTest, EarlyUdpLoginFromThePeerIsAnsweredAndKept) {
  TestClient client;
  ASSERT_TRUE(client.Connect(TCPPort()));
  ASSERT_TRUE(client.ReadGreeting());
  TestDatagramSocket udp;
  ASSERT_TRUE(udp.Bind());
  // Sent before the password answer: the token and the same host as the TCP connection are enough
  // for a reply at this stage.
  ASSERT_TRUE(udp.Send(UDPPort(), BrimsolTest::LoginDatagram(client.GetToken())));
  std::string reply;
  ASSERT_TRUE(udp.Receive(reply));
  EXPECT_EQ(reply, std::string(24, '\0'));
  ASSERT_TRUE(client.SendLine("pass " + BrimsolTest::LoginResponse(kPassword, client.GetToken())));
  std::string line;
  ASSERT_TRUE(client.ReadLine(line));
  ASSERT_EQ(line, kConnected);
  // The same socket repeats its login after the TCP login, which must not have cost it its answer.
  ASSERT_TRUE(udp.Send(UDPPort(), BrimsolTest::LoginDatagram(client.GetToken())));
  ASSERT_TRUE(udp.Receive(reply));
  EXPECT_EQ(reply, std::string(24, '\0'));
}

TEST_F(StreamingServerTest, MalformedOrForeignDatagramsAreDropped) {
  TestClient client;
  LogIn(client);
  const std::string good = BrimsolTest::LoginDatagram(client.GetToken());
  // This copy and the next change only the first byte, one up and one down, so the length the
  // datagram states no longer fits the bytes actually sent.
  std::string longer = good;
  longer[0] = static_cast<char>(longer[0] + 1);
  std::string shorter = good;
  shorter[0] = static_cast<char>(shorter[0] - 1);
  std::string badCRC = good;
  badCRC[4] = static_cast<char>(badCRC[4] ^ 1);
  // The text changes but the checksum in front of it does not, the reverse of the case before.
  std::string changedText = good;
  changedText.back() = ' ';
  // The entity case names the right token only through "&t;", so a reply would show that the
  // server expands entities. The last case has the right login under the wrong root element.
  const std::string cases[] = {
      longer,
      shorter,
      badCRC,
      changedText,
      good.substr(0, good.size() - 1),
      std::string(7, '\0'),
      BrimsolTest::LoginDatagram("AAAAAAAAAAAAAAAA"),
      BrimsolTest::ClientDatagram("<?xml version=\"1.0\"?><!DOCTYPE commands [<!ENTITY t \"" +
                                  client.GetToken() +
                                  "\">]><commands><login token=\"&t;\"/></commands>"),
      BrimsolTest::ClientDatagram("<other><login token=\"" + client.GetToken() + "\"/></other>"),
  };
  // The bad datagrams must go out before the good one: once an address is bound it is answered
  // whatever token it names, which would hide a wrong acceptance.
  TestDatagramSocket udp;
  ASSERT_TRUE(udp.Bind());
  for (const std::string& datagram : cases) {
    ASSERT_TRUE(udp.Send(UDPPort(), datagram));
  }
  // A foreign host that knows the token.
  TestDatagramSocket foreign;
  // Another loopback address, so for the server this is a different host from the one the TCP
  // connection came from.
  ASSERT_TRUE(foreign.Bind("127.0.0.2"));
  ASSERT_TRUE(foreign.Send(UDPPort(), good));
  // Datagrams are handled in order: the first reply is the good one's.
  ASSERT_TRUE(udp.Send(UDPPort(), good));
  std::string reply;
  ASSERT_TRUE(udp.Receive(reply));
  EXPECT_EQ(reply, std::string(24, '\0'));
  // One reply for the whole batch: a second would mean that one of the bad datagrams was answered
  // as well.
  EXPECT_FALSE(udp.Receive(reply, 200));
  EXPECT_FALSE(foreign.Receive(reply, 200));
  EXPECT_EQ(LocalFailures(), 0u);
}

TEST_F(StreamingServerTest, DisconnectingClientsLeaveNoThread) {
  // Taken with the server already running, so its own threads are part of the baseline and only
  // those of clients can exceed it.
  const int baseline = ZorvikTest::CountWorkingThreads();
  for (int i = 0; i < 10; ++i) {
    {
      TestClient client;
      LogIn(client);
      TestClient waiting;
      ASSERT_TRUE(waiting.Connect(TCPPort()));
      ASSERT_TRUE(waiting.ReadGreeting());
    }
    WaitForNoClients();
  }
  // Polled, because a thread may end a moment after its client has left the count.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return ZorvikTest::CountWorkingThreads() <= baseline; }))
      << ZorvikTest::CountWorkingThreads() << " working threads, " << baseline << " before";
}

TEST_F(StreamingServerTest, LastClientLeavingGivesTheHeapsCachedPagesBack) {
  // The engine heap keeps freed large blocks (a client's pictures) for
  // reuse; once the last client has gone they go back to the system. Only
  // the engine heap tells what it caches.
  SSystem::SHeapMemory* heap = SSystem::SHeapMemory::GetEngineHeap();
  if (heap == nullptr) {
    GTEST_SKIP() << "the standard allocator keeps no cache of its own to look at";
  }
  // Validate fills in the statistics as it walks the heap, so each call gives the current figure.
  const auto cachedLargeBytes = [heap] {
    SSystem::SHeapMemory::Statistics stats;
    heap->Validate(&stats);
    return stats.nCachedLargeBytes;
  };
  TestClient first, second;
  LogIn(first);
  LogIn(second);
  // Allocating 8 MiB and freeing it at once puts a large block into the cache, so the test does
  // not depend on what the clients themselves have allocated.
  ASSERT_EQ(heap->Free(heap->Allocate(size_t{8} << 20)), 0);
  ASSERT_GT(cachedLargeBytes(), 0u);
  first.Close();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_server->GetClientCount() == 1; }));
  // One client is still there.
  EXPECT_GT(cachedLargeBytes(), 0u);
  second.Close();
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return cachedLargeBytes() == 0; })) << cachedLargeBytes() << " " << m_server->GetClientCount();
}

TEST_F(StreamingServerTest, CloseEndsConnectedClientsAndOpenRebindsTheSamePorts) {
  TestClient loggedIn;
  LogIn(loggedIn);
  TestClient waiting;
  ASSERT_TRUE(waiting.Connect(TCPPort()));
  ASSERT_TRUE(waiting.ReadGreeting());
  // Both ports are noted while the server is open, for the second Open to ask for the very same
  // ones.
  const uint16_t tcpPort = TCPPort();
  const uint16_t udpPort = UDPPort();

  // Close runs on a thread of its own so that taking longer than 20 seconds, for instance waiting
  // on a client's thread, is reported as a failure.
  auto closing = std::async(std::launch::async, [&] { return m_server->Close(); });
  ASSERT_EQ(closing.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(closing.get(), 0);
  EXPECT_EQ(m_server->GetClientCount(), 0u);
  EXPECT_TRUE(loggedIn.WaitForClose());
  EXPECT_TRUE(waiting.WaitForClose());
  // Closing a closed server returns 1 and does no harm; TearDown does the same after tests that
  // leave the server closed. Open on an open server answers 1 likewise.
  EXPECT_EQ(m_server->Close(), 1);

  ASSERT_EQ(m_server->Open(tcpPort, udpPort), 0);
  EXPECT_EQ(m_server->Open(tcpPort, udpPort), 1);
  EXPECT_EQ(m_server->GetTCPBindError(), 0);
  EXPECT_EQ(m_server->GetUDPBindError(), 0);
  TestClient again;
  LogIn(again);
  EXPECT_EQ(LocalFailures(), 0u);
}

TEST_F(StreamingServerTest, PortTakenByAnotherProgramIsReported) {
  const BrimsolTest::TakenPort taken;
  ASSERT_NE(taken.GetPort(), 0);
  const int port = taken.GetPort();

  ASSERT_EQ(m_server->Close(), 0);
  // A port that cannot be bound does not make Open fail: the error is kept for GetTCPBindError,
  // and the UDP port is bound all the same.
  EXPECT_EQ(m_server->Open(port, 0), 0);
  EXPECT_EQ(m_server->GetTCPBindError(), EADDRINUSE);
  EXPECT_EQ(m_server->GetUDPBindError(), 0);
  ASSERT_EQ(m_server->Close(), 0);
}

TEST(StreamingServerFailureTable, KeepsBansAndForgetsTheOldestOtherAddressFirst) {
  SSystem::Initialize();
  {
    // The server is never opened: the failure table works without ports. The inner block destroys
    // the server before Finalize.
    ZGLMediaStreamingServer server;
    for (int i = 0; i < 5; ++i) {
      server.CountLoginFailure(u"10.0.0.1", false);
    }
    for (unsigned i = 0; i < SSystem::kMaxLoginFailureAddresses + 10; ++i) {
      SSystem::SString address;
      address.Format(u"10.1.%d.%d", static_cast<int>(i / 256), static_cast<int>(i % 256));
      server.CountLoginFailure(address, false);
    }
    EXPECT_EQ(server.GetLoginFailures(u"10.0.0.1"), 5u);
    EXPECT_EQ(server.GetLoginFailures(u"10.1.0.0"), 0u);
    EXPECT_EQ(server.GetLoginFailures(u"10.1.0.10"), 0u);
    EXPECT_EQ(server.GetLoginFailures(u"10.1.0.11"), 1u);
    // True reports a successful login, which removes even a count that has reached the ban.
    server.CountLoginFailure(u"10.0.0.1", true);
    EXPECT_EQ(server.GetLoginFailures(u"10.0.0.1"), 0u);
  }
  SSystem::Finalize();
}

}  // namespace
