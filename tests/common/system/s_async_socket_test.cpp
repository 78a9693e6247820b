// The asynchronous socket over real loopback connections: the background
// thread's receiving and sending, events and listener, the receive limit,
// the bounds on lines and on the send queue, and closing.
#include "common/system/s_async_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>

#include "common/system/s_initialize.h"
#include "common/system/s_thread.h"
#include "support/socket_flooder.h"
#include "support/wait_until.h"

namespace {

using SSystem::SAsyncSocket;
using SSystem::SSocket;
using SSystem::SSyncSocket;
using SSystem::WAIT_ACQUIRED;

constexpr int64_t kGenerousWait = 20000;

class AsyncSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    ASSERT_EQ(m_listener.Create(0, SSocket::KIND_STREAM, u"127.0.0.1"), 0);
    ASSERT_EQ(m_listener.Listen(5), 0);
  }
  // Finalize ends the idle stock threads that served the sockets.
  void TearDown() override { SSystem::Finalize(); }

  void Connect(SSocket& client, SSocket& server) {
    ASSERT_EQ(client.Create(0, SSocket::KIND_STREAM, nullptr), 0);
    ASSERT_EQ(client.Connect(u"127.0.0.1", m_listener.GetLocalPort()), 0);
    ASSERT_EQ(m_listener.Accept(server), 0);
  }

  static void SendAll(SSocket& socket, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const int sent = socket.Send(bytes.data() + done, static_cast<int>(bytes.size() - done));
      ASSERT_GT(sent, 0);
      done += static_cast<size_t>(sent);
    }
  }

  // Waits for the next bytes; false when the connection ended with none queued.
  static bool WaitForBytes(SAsyncSocket& socket) {
    return socket.GetReceivedEvent().Wait(kGenerousWait) == WAIT_ACQUIRED &&
           socket.GetReceiveQueueLength() != 0;
  }

  SSocket m_listener;
};

std::string Pattern(size_t size) {
  std::string text(size, 0);
  for (size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>(i * 131 + (i >> 11));
  }
  return text;
}

class RecordingListener : public SSystem::SAsyncSocketListener {
 public:
  void OnReceive(SAsyncSocket*) override { Note(receives); }
  void OnSendEmpty(SAsyncSocket*) override { Note(sendEmpties); }
  void OnClose(SAsyncSocket*) override { Note(closes); }

  std::atomic<int> receives{0}, sendEmpties{0}, closes{0};
  std::atomic<bool> onOwnerThread{false};
  std::thread::id owner = std::this_thread::get_id();

 private:
  void Note(std::atomic<int>& counter) {
    onOwnerThread = onOwnerThread || std::this_thread::get_id() == owner;
    ++counter;
  }
};

TEST_F(AsyncSocketTest, AcceptStartsTheThreadAndLinesArriveInPieces) {
  SSocket client;
  SAsyncSocket server;
  EXPECT_FALSE(server.IsRunning());
  Connect(client, server);
  EXPECT_TRUE(server.IsRunning());
  EXPECT_TRUE(server.GetSentEvent().IsSignaled());
  EXPECT_FALSE(server.GetReceivedEvent().IsSignaled());

  SendAll(client, "hel");
  ASSERT_TRUE(WaitForBytes(server));
  char buffer[64];
  EXPECT_EQ(server.ReadLine(buffer, sizeof(buffer)), 3u);
  EXPECT_EQ(std::string(buffer, 3), "hel");
  EXPECT_FALSE(server.GetReceivedEvent().IsSignaled());  // the queue is empty again
  EXPECT_EQ(server.ReadLine(buffer, sizeof(buffer)), 0u);

  SendAll(client, "lo\nnext\n");
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return server.GetReceiveQueueLength() == 8; }));
  EXPECT_EQ(server.ReadLine(buffer, sizeof(buffer)), 3u);
  EXPECT_EQ(std::string(buffer, 3), "lo\n");
  EXPECT_EQ(server.ReadLine(buffer, 2), 2u);  // at most size
  EXPECT_EQ(server.Read(buffer, sizeof(buffer)), 3u);
  EXPECT_EQ(std::string(buffer, 3), "xt\n");
}

TEST_F(AsyncSocketTest, WritesGoOutAndTheListenerHearsEverything) {
  SSyncSocket client;
  SAsyncSocket server;
  RecordingListener listener;
  server.SetListener(&listener);
  Connect(client, server);

  const std::string reply = "100 hello token\n";
  EXPECT_EQ(server.Write(reply.data(), static_cast<unsigned>(reply.size())), reply.size());
  SSystem::SArray<unsigned char> line;
  EXPECT_EQ(client.ReadLine(line), reply.size());
  EXPECT_EQ(std::string(line.begin(), line.end()), reply);
  EXPECT_EQ(server.GetSentEvent().Wait(kGenerousWait), WAIT_ACQUIRED);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return listener.sendEmpties >= 1; }));

  EXPECT_EQ(client.Write("pass x\n", 7), 7u);
  ASSERT_TRUE(WaitForBytes(server));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return listener.receives >= 1; }));

  client.Close();
  EXPECT_EQ(server.GetClosedEvent().Wait(kGenerousWait), WAIT_ACQUIRED);
  EXPECT_EQ(listener.closes, 1);
  EXPECT_FALSE(listener.onOwnerThread);
}

// The peer's end is seen without any owner call; bytes already queued stay
// readable until Close.
TEST_F(AsyncSocketTest, PeerEndSetsTheClosedEvent) {
  SSocket client;
  SAsyncSocket server;
  Connect(client, server);
  SendAll(client, "last words\n");
  client.Close();
  ASSERT_EQ(server.GetClosedEvent().Wait(kGenerousWait), WAIT_ACQUIRED);
  EXPECT_TRUE(server.IsRunning());  // until Close
  char buffer[32];
  EXPECT_EQ(server.ReadLine(buffer, sizeof(buffer)), 11u);
  EXPECT_EQ(server.ReadLine(buffer, sizeof(buffer)), 0u);

  server.Close();  // the thread has ended: returns at once
  EXPECT_FALSE(server.IsRunning());
  EXPECT_FALSE(server.IsOpen());
  EXPECT_EQ(server.GetReceiveQueueLength(), 0u);
  EXPECT_EQ(server.GetSendQueueLength(), 0u);
}

TEST_F(AsyncSocketTest, CloseStopsAnIdleThread) {
  SSocket client;
  SAsyncSocket server;
  Connect(client, server);
  server.Write("queued", 6);
  server.Close();
  EXPECT_FALSE(server.IsRunning());
  EXPECT_FALSE(server.IsOpen());
  char byte;
  // The peer sees the end once the socket is closed.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return client.Receive(&byte, 1) == 0; }));
}

TEST_F(AsyncSocketTest, ConnectStartsTheThread) {
  SAsyncSocket client;
  SSyncSocket server;
  ASSERT_EQ(client.Create(0, SSocket::KIND_STREAM, nullptr), 0);
  ASSERT_EQ(client.Connect(u"127.0.0.1", m_listener.GetLocalPort()), 0);
  EXPECT_TRUE(client.IsRunning());
  ASSERT_EQ(m_listener.Accept(server), 0);
  client.Write("a\nb\n", 4);
  char buffer[8];
  EXPECT_EQ(server.ReadLine(buffer, sizeof(buffer)), 2u);
  EXPECT_EQ(server.ReadLine(buffer, sizeof(buffer)), 2u);
  EXPECT_EQ(std::string(buffer, 2), "b\n");
}

TEST_F(AsyncSocketTest, WithoutConnectionOnlyTheQueuesMove) {
  SAsyncSocket socket;
  char buffer[8];
  EXPECT_EQ(socket.Send("abc", 3), 3);
  EXPECT_EQ(socket.GetSendQueueLength(), 3u);
  EXPECT_EQ(socket.Receive(buffer, sizeof(buffer)), 0);
  EXPECT_EQ(socket.ReadLine(buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(socket.Send(nullptr, 3), 0);
  socket.Close();
  EXPECT_EQ(socket.GetSendQueueLength(), 0u);
}

// A peer that sends 3 MiB nobody reads fills the queue to its limit and no
// further; reading resumes the transfer and every byte arrives in order.
TEST_F(AsyncSocketTest, ReceiveQueueStopsAtItsLimitAndResumes) {
  SSocket client;
  SAsyncSocket server;
  Connect(client, server);
  const std::string data = Pattern(3 << 20);
  std::thread sender([&] { SendAll(client, data); });
  const unsigned limit = server.GetReceiveLimit();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return server.GetReceiveQueueLength() >= limit; }));
  // Give a thread that ignored the limit the chance to show it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LT(server.GetReceiveQueueLength(), limit + SAsyncSocket::RECEIVE_STEP);

  std::string received;
  std::string buffer(65536, 0);
  while (received.size() < data.size() && WaitForBytes(server)) {
    const int count = server.Receive(buffer.data(), static_cast<int>(buffer.size()));
    received.append(buffer.data(), static_cast<size_t>(count));
  }
  sender.join();
  EXPECT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data);
}

// A peer that never ends its line gets at most MAX_LINE_BYTES of it handed
// out; the thread then ends, and the peer loses the connection when the
// owner closes the socket.
TEST_F(AsyncSocketTest, OverlongLineEndsTheConnection) {
  ZorvikTest::SocketFlooder flooder(m_listener.GetLocalPort());
  ASSERT_TRUE(flooder.IsConnected());
  SAsyncSocket server;
  ASSERT_EQ(m_listener.Accept(server), 0);
  flooder.Start('z');
  size_t handedOut = 0;
  char buffer[256];
  auto drain = [&] {
    unsigned count;
    while ((count = server.ReadLine(buffer, sizeof(buffer))) != 0) {
      handedOut += count;
    }
  };
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    drain();
    return server.GetClosedEvent().IsSignaled();
  }));
  drain();
  EXPECT_EQ(handedOut, SSocket::MAX_LINE_BYTES);
  server.Close();
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return flooder.HasSeenEnd(); }));
}

// A peer that sends a 50 MB line blocks in its send once the line is cut
// off. Closing the socket resets the connection, so that send fails at once
// instead of probing a closed window for a minute.
TEST_F(AsyncSocketTest, ClosingAfterAnOverlongLineResetsThePeer) {
  const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(peer, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(m_listener.GetLocalPort()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SAsyncSocket server;
  ASSERT_EQ(m_listener.Accept(server), 0);

  std::atomic<bool> finished{false};
  std::atomic<int> sendError{0};
  std::thread sender([&] {
    const std::string line(50 << 20, 'z');
    size_t done = 0;
    while (done < line.size()) {
      const ssize_t sent = send(peer, line.data() + done, line.size() - done, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) {
        continue;
      }
      if (sent <= 0) {
        sendError = errno;
        break;
      }
      done += static_cast<size_t>(sent);
    }
    finished = true;
  });

  // The owner reads lines until the connection ends, then closes it.
  char buffer[4096];
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    while (server.ReadLine(buffer, sizeof(buffer)) != 0) {
    }
    return server.GetClosedEvent().IsSignaled();
  }));
  server.Close();
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return finished.load(); }))
      << "the peer's send still waits";
  if (!finished) {
    shutdown(peer, SHUT_RDWR);  // lets the sender go
  }
  sender.join();
  EXPECT_TRUE(sendError == ECONNRESET || sendError == EPIPE) << strerror(sendError);
  close(peer);
}

// A peer that reads nothing cannot make the send queue grow without bound.
TEST_F(AsyncSocketTest, SendQueueCapEndsTheConnection) {
  SSocket client;
  SAsyncSocket server;
  Connect(client, server);
  const std::string chunk(65536, 's');
  size_t queued = 0;
  int accepted;
  while ((accepted = server.Send(chunk.data(), static_cast<int>(chunk.size()))) > 0) {
    queued += static_cast<size_t>(accepted);
    ASSERT_LT(queued, size_t{64} << 20);
  }
  EXPECT_LE(server.GetSendQueueLength(), SAsyncSocket::MAX_SEND_QUEUE);
  EXPECT_EQ(server.GetClosedEvent().Wait(kGenerousWait), WAIT_ACQUIRED);
}

// Writes to a peer that has gone end the thread, never the process.
TEST_F(AsyncSocketTest, WritesAfterThePeerLeftEndTheThread) {
  SSocket client;
  SAsyncSocket server;
  Connect(client, server);
  client.Close();
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    server.Write("still there?\n", 13);
    return server.GetClosedEvent().IsSignaled();
  }));
}

TEST_F(AsyncSocketTest, ClassRecords) {
  SAsyncSocket socket;
  EXPECT_STREQ(socket.GetClassName(), "SSystem::SAsyncSocket");
  EXPECT_TRUE(socket.IsKindOf(&SSocket::m_RuntimeClass));
  EXPECT_FALSE(socket.IsKindOf(&SSyncSocket::m_RuntimeClass));
  SSystem::SFileInterface* copy = socket.Duplicate();
  EXPECT_TRUE(copy->IsKindOf(&SAsyncSocket::m_RuntimeClass));
  delete copy;
}

}  // namespace
