// Sockets over real loopback connections: binding and address texts, accept,
// polling, line and byte-count reading, writes after the peer's end, UDP.
#include "common/system/s_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "support/socket_flooder.h"
#include "support/string_conversions.h"
#include "support/wait_until.h"

namespace {

using SSystem::SSocket;
using SSystem::SString;
using SSystem::SSyncSocket;

using ZorvikTest::Utf8;

// A listener on an ephemeral loopback port.
class LoopbackListener {
 public:
  LoopbackListener() {
    EXPECT_EQ(m_socket.Create(0, SSocket::KIND_STREAM, u"127.0.0.1"), 0);
    EXPECT_EQ(m_socket.Listen(5), 0);
    m_port = m_socket.GetLocalPort();
    EXPECT_NE(m_port, 0);
  }
  SSocket& Socket() { return m_socket; }
  int Port() const { return m_port; }

  // Connects client (created first) and accepts the connection into server.
  void Connect(SSocket& client, SSocket& server) {
    ASSERT_EQ(client.Create(0, SSocket::KIND_STREAM, nullptr), 0);
    ASSERT_EQ(client.Connect(u"127.0.0.1", m_port), 0);  // completes in the backlog
    ASSERT_EQ(m_socket.Accept(server), 0);
  }

 private:
  SSocket m_socket;
  int m_port = 0;
};

void SendAll(SSocket& socket, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const int sent = socket.Send(bytes.data() + done, static_cast<int>(bytes.size() - done));
    ASSERT_GT(sent, 0);
    done += static_cast<size_t>(sent);
  }
}

TEST(SSocketTest, FileFacetsOfASocket) {
  SSocket socket;
  EXPECT_FALSE(socket.IsSeekable());
  EXPECT_EQ(socket.GetLength(), ~uint64_t{0});
  EXPECT_EQ(socket.Seek(0, 0), ~uint64_t{0});
  EXPECT_EQ(socket.GetPosition(), ~uint64_t{0});
  EXPECT_EQ(socket.SetEndOfFile(), 1);
  EXPECT_STREQ(socket.GetClassName(), "SSystem::SSocket");
  EXPECT_TRUE(socket.IsKindOf(&SSystem::SFileInterface::m_RuntimeClass));
  SSyncSocket sync;
  EXPECT_STREQ(sync.GetClassName(), "SSystem::SSyncSocket");
  EXPECT_TRUE(sync.IsKindOf(&SSocket::m_RuntimeClass));

  ASSERT_EQ(socket.Create(0, SSocket::KIND_STREAM, u"127.0.0.1"), 0);
  SSystem::SFileInterface* copy = sync.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsKindOf(&SSyncSocket::m_RuntimeClass));
  EXPECT_FALSE(static_cast<SSocket*>(copy)->IsOpen());
  delete copy;
}

// Every operation on an object without socket fails without touching the network.
TEST(SSocketTest, WithoutSocket) {
  SSocket socket;
  char byte = 0;
  EXPECT_EQ(socket.Poll(0, 0), SSocket::POLL_NO_SOCKET);
  EXPECT_EQ(socket.Connect(u"127.0.0.1", 9), 1);
  EXPECT_EQ(socket.Listen(1), 1);
  SSocket other;
  EXPECT_EQ(socket.Accept(other), 1);
  EXPECT_EQ(socket.Receive(&byte, 1), 0);
  EXPECT_EQ(socket.Send(&byte, 1), 0);
  EXPECT_EQ(socket.ReceiveFrom(&byte, 1, nullptr, nullptr), 0);
  EXPECT_EQ(socket.SendTo(&byte, 1, nullptr, 0), 0);
  EXPECT_EQ(socket.Write(&byte, 1), 0u);
  SSyncSocket sync;
  EXPECT_EQ(sync.Write(&byte, 1), 0u);
  EXPECT_EQ(sync.Read(&byte, 1), 0u);
  EXPECT_TRUE(sync.IsClosed());
}

TEST(SSocketTest, CreateParsesNumericAddressesOnly) {
  struct Case {
    const char16_t* address;
    int expected;
  };
  const Case cases[] = {
      {u"127.0.0.1", 0},
      {u"127.1", 0},          // the short form: 127.0.0.1
      {u"0x7f.0.0.1", 0},     // hexadecimal part
      {u"localhost", 1},      // names are not bind addresses
      {u"255.255.255.255", 1},
      {u"127.0.0.1.5", 1},
      {u"", 1},
  };
  for (const Case& c : cases) {
    SSocket socket;
    EXPECT_EQ(socket.Create(0, SSocket::KIND_STREAM, c.address), c.expected)
        << Utf8(SString(c.address));
    EXPECT_TRUE(socket.IsOpen());  // created even when the bind address is refused
  }
  SSocket socket;
  EXPECT_EQ(socket.Create(70000, SSocket::KIND_STREAM, nullptr), 1);
}

TEST(SSocketTest, BindingATakenPortFails) {
  LoopbackListener listener;
  SSocket second;
  EXPECT_EQ(second.Create(listener.Port(), SSocket::KIND_STREAM, u"127.0.0.1"), 1);
  // A UDP socket on the same port number is another protocol: allowed.
  SSocket datagram;
  EXPECT_EQ(datagram.Create(listener.Port(), SSocket::KIND_DATAGRAM, u"127.0.0.1"), 0);
  SSocket sharing;
  EXPECT_EQ(sharing.Create(listener.Port(), SSocket::KIND_DATAGRAM, u"127.0.0.1"), 1);
}

TEST(SSocketTest, ConnectFailures) {
  int closedPort;
  {
    LoopbackListener gone;
    closedPort = gone.Port();
  }
  SSocket client;
  ASSERT_EQ(client.Create(0, SSocket::KIND_STREAM, nullptr), 0);
  EXPECT_EQ(client.Connect(u"127.0.0.1", closedPort), SSocket::SOCKET_CALL_FAILED);
  SSocket named;
  ASSERT_EQ(named.Create(0, SSocket::KIND_STREAM, nullptr), 0);
  EXPECT_EQ(named.Connect(u"nosuchhost.invalid", 80), 1);
  EXPECT_EQ(named.Connect(nullptr, 80), 1);
}

TEST(SSocketTest, AcceptKeepsThePeerAddressOnTheListener) {
  LoopbackListener listener;
  SString address;
  EXPECT_EQ(listener.Socket().GetAcceptedCleintIP(address), 1);
  EXPECT_TRUE(address.IsEmpty());

  SSocket client, server;
  listener.Connect(client, server);
  EXPECT_EQ(listener.Socket().GetAcceptedCleintIP(address), 0);
  EXPECT_EQ(Utf8(address), "127.0.0.1");
  EXPECT_EQ(server.GetAcceptedCleintIP(address), 1);
  EXPECT_TRUE(address.IsEmpty());

  SendAll(client, "ping");
  char buffer[8] = {};
  EXPECT_EQ(server.Read(buffer, sizeof(buffer)), 4u);
  EXPECT_EQ(std::string(buffer, 4), "ping");
}

TEST(SSocketTest, ConnectResolvesHostNames) {
  LoopbackListener listener;
  SSocket client, server;
  ASSERT_EQ(client.Create(0, SSocket::KIND_STREAM, nullptr), 0);
  ASSERT_EQ(client.Connect(u"localhost", listener.Port()), 0);
  ASSERT_EQ(listener.Socket().Accept(server), 0);
}

TEST(SSocketTest, PollReportsReadinessAndWaits) {
  LoopbackListener listener;
  SSocket client, server;
  listener.Connect(client, server);
  EXPECT_EQ(server.Poll(0, 0), SSocket::POLL_WRITE);  // both asked, only writable
  EXPECT_EQ(server.Poll(SSocket::POLL_READ, 0), 0u);
  std::thread writer([&] { SendAll(client, "x"); });
  EXPECT_EQ(server.Poll(SSocket::POLL_READ, SSocket::POLL_INFINITE), SSocket::POLL_READ);
  writer.join();
  EXPECT_EQ(server.Poll(0, 0), SSocket::POLL_READ | SSocket::POLL_WRITE);
}

TEST(SSocketTest, ReceiveAfterThePeerEndedAndWritesAfterwards) {
  LoopbackListener listener;
  SSocket client, server;
  listener.Connect(client, server);
  client.Close();
  char byte;
  EXPECT_EQ(server.Receive(&byte, 1), 0);
  // The first send may still be taken by the kernel; the peer's reset makes
  // a later one fail. SIGPIPE must not end the process on the way.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return server.Send("data", 4) == 0; }));
  EXPECT_EQ(server.Write("data", 4), 0u);
}

TEST(SSyncSocketTest, ReadLineLeavesTheRestQueued) {
  LoopbackListener listener;
  SSocket client;
  SSyncSocket server;
  listener.Connect(client, server);
  SendAll(client, "ab\ncd\n");
  char buffer[256];
  EXPECT_EQ(server.ReadLine(buffer, sizeof(buffer)), 3u);
  EXPECT_EQ(std::string(buffer, 3), "ab\n");
  // Readable from the queue; with no flag left the socket answers for both directions.
  EXPECT_EQ(server.Poll(SSocket::POLL_READ, SSocket::POLL_INFINITE),
            SSocket::POLL_READ | SSocket::POLL_WRITE);
  EXPECT_EQ(server.ReadLine(buffer, sizeof(buffer)), 3u);
  EXPECT_EQ(std::string(buffer, 3), "cd\n");

  // A line longer than the buffer comes in pieces.
  SendAll(client, "0123456789\n");
  EXPECT_EQ(server.ReadLine(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(server.ReadLine(buffer, sizeof(buffer)), 7u);
  EXPECT_EQ(std::string(buffer, 7), "456789\n");
  EXPECT_EQ(server.ReadLine(buffer, 0), 0u);
}

TEST(SSyncSocketTest, ReadLineIntoAnArrayAcrossReceives) {
  LoopbackListener listener;
  SSocket client;
  SSyncSocket server;
  listener.Connect(client, server);
  const std::string longLine = std::string(700, 'q') + "\n";
  std::thread writer([&] {
    SendAll(client, longLine.substr(0, 300));
    SendAll(client, longLine.substr(300) + "tail");
    client.Close();
  });
  SSystem::SArray<unsigned char> line;
  EXPECT_EQ(server.ReadLine(line), longLine.size());
  EXPECT_EQ(std::string(line.begin(), line.end()), longLine);
  writer.join();
  // The peer ended inside the next line: what came is handed out, then nothing.
  EXPECT_EQ(server.ReadLine(line), 4u);
  EXPECT_EQ(std::string(line.begin(), line.end()), "tail");
  EXPECT_TRUE(server.IsClosed());
  EXPECT_EQ(server.ReadLine(line), 0u);
  EXPECT_EQ(server.Write("x", 1), 0u);
}

// A peer that never ends its line cannot make the reader's memory grow
// without bound: the line stops at the cap, nothing more is handed out, and
// closing the socket resets the connection.
TEST(SSyncSocketTest, OverlongLineEndsTheConnection) {
  LoopbackListener listener;
  ZorvikTest::SocketFlooder flooder(listener.Port());
  ASSERT_TRUE(flooder.IsConnected());
  SSyncSocket server;
  ASSERT_EQ(listener.Socket().Accept(server), 0);
  flooder.Start('z');
  SSystem::SArray<unsigned char> line;
  EXPECT_EQ(server.ReadLine(line), SSocket::MAX_LINE_BYTES);
  EXPECT_TRUE(server.IsClosed());
  EXPECT_EQ(server.ReadLine(line), 0u);
  server.Close();
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return flooder.HasSeenEnd(); }));
}

TEST(SSyncSocketTest, ReadWaitsForTheWholeCount) {
  LoopbackListener listener;
  SSocket client;
  SSyncSocket server;
  listener.Connect(client, server);
  SendAll(client, "ab\n");
  char buffer[16];
  ASSERT_EQ(server.ReadLine(buffer, 2), 2u);  // "ab" taken, the line feed stays queued
  std::thread writer([&] {
    SendAll(client, "0123");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SendAll(client, "45678");
  });
  EXPECT_EQ(server.Read(buffer, 10), 10u);
  EXPECT_EQ(std::string(buffer, 10), "\n012345678");
  writer.join();

  SendAll(client, "xyz");
  client.Close();
  EXPECT_EQ(server.Read(buffer, 10), 3u);  // the peer ended first
  EXPECT_EQ(std::string(buffer, 3), "xyz");
  EXPECT_TRUE(server.IsClosed());
  EXPECT_EQ(server.Write("late", 4), 0u);
}

// Receive hands out queued bytes without waiting for more from a peer that
// has nothing more to send.
TEST(SSyncSocketTest, ReceiveReturnsQueuedBytesAtOnce) {
  LoopbackListener listener;
  SSocket client;
  SSyncSocket server;
  listener.Connect(client, server);
  SendAll(client, "ab\ncd");
  char buffer[64];
  ASSERT_EQ(server.ReadLine(buffer, sizeof(buffer)), 3u);
  auto pending = std::async(std::launch::async, [&] { return server.Receive(buffer, sizeof(buffer)); });
  const bool prompt = pending.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!prompt) {
    client.Close();  // unblocks the receive so the test can end
  }
  ASSERT_TRUE(prompt);
  EXPECT_EQ(pending.get(), 2);
  EXPECT_EQ(std::string(buffer, 2), "cd");
}

TEST(SSyncSocketTest, WriteSendsEverything) {
  LoopbackListener listener;
  SSyncSocket client;
  SSocket server;
  listener.Connect(client, server);
  const std::string big(3 << 20, 'w');
  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    int count;
    while (received.size() < big.size() && (count = server.Receive(buffer, sizeof(buffer))) > 0) {
      received.append(buffer, static_cast<size_t>(count));
    }
  });
  EXPECT_EQ(client.Write(big.data(), static_cast<unsigned>(big.size())), big.size());
  reader.join();
  EXPECT_EQ(received.size(), big.size());
}

// A peer that is gone ends the retries of a write instead of looping.
TEST(SSyncSocketTest, WriteToAPeerThatLeftEnds) {
  LoopbackListener listener;
  SSyncSocket client;
  SSocket server;
  listener.Connect(client, server);
  server.Close();
  const std::string big(8 << 20, 'w');
  EXPECT_LT(client.Write(big.data(), static_cast<unsigned>(big.size())), big.size());
  EXPECT_FALSE(client.IsClosed());  // only reads set the closed flag
}

TEST(SSocketTest, DatagramArrivesWholeWithTheSenderAddress) {
  SSocket receiver, sender;
  ASSERT_EQ(receiver.Create(0, SSocket::KIND_DATAGRAM, u"127.0.0.1"), 0);
  ASSERT_EQ(sender.Create(0, SSocket::KIND_DATAGRAM, u"127.0.0.1"), 0);
  std::string payload(1400, 0);
  for (size_t i = 0; i < payload.size(); ++i) {
    payload[i] = static_cast<char>(i * 7 + 3);
  }
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(receiver.GetLocalPort()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(sender.SendTo(payload.data(), 1400, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 1400);

  char buffer[2048];
  sockaddr_in from = {};
  int fromLength = sizeof(from);
  ASSERT_EQ(receiver.Poll(SSocket::POLL_READ, 20000), SSocket::POLL_READ);
  ASSERT_EQ(receiver.ReceiveFrom(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength), 1400);
  EXPECT_EQ(std::string(buffer, 1400), payload);
  EXPECT_EQ(fromLength, static_cast<int>(sizeof(sockaddr_in)));
  EXPECT_EQ(ntohs(from.sin_port), sender.GetLocalPort());
  EXPECT_EQ(ntohl(from.sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST(SSocketTest, LocalMachineAddressIsOneOfOurs) {
  SString address = u"unchanged";
  if (SSocket::GetLocalMachineIP(address) != 0) {
    EXPECT_EQ(Utf8(address), "unchanged");  // no default route here
    return;
  }
  bool found = false;
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof(text));
      found = found || Utf8(address) == text;
    }
  }
  freeifaddrs(list);
  EXPECT_TRUE(found) << Utf8(address);
}

}  // namespace
