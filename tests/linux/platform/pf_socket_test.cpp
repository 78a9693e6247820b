// The socket stand-in: descriptor flags, address texts, waits with wake
// handles and hang-ups, sends without SIGPIPE, calls resumed after signals.
#include "linux/platform/pf_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace ZPlatform;

// Exercises the socket functions on real loopback connections inside one process. Most tests build
// a Pair, whose constructor leaves a connected client and server plus their listener, then drive
// one end and check what the other end or WaitSocket reports. Results are bit sets or byte counts,
// with separate values for errors and for calls that would block. A test that closes one end
// itself must mark that member closed, because the Pair's destructor closes all three descriptors.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

bool IsCloseOnExec(int descriptor) { return (fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0; }

bool HasReuseAddress(int socket) {
  int value = 0;
  // getsockopt reads this as the room available and writes back the size it stored, so it must be
  // set before the call.
  socklen_t length = sizeof(value);
  return getsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &value, &length) == 0 && value != 0;
}

// A connected loopback pair made on one thread: the connection waits in the listener's backlog, so
// connecting before accepting does not block.
struct Pair {
  Pair() {
    listener = CreateSocket(false);
    // Port 0 lets the kernel pick a free port, so parallel runs do not collide; the chosen port is
    // read back below for the client.
    EXPECT_TRUE(BindSocket(listener, kLoopback, 0));
    EXPECT_TRUE(ListenSocket(listener, 4));
    uint32_t address;
    EXPECT_TRUE(GetSocketAddress(listener, address, port));
    client = CreateSocket(false);
    EXPECT_TRUE(ConnectSocket(client, kLoopback, port));
    uint32_t peer = 0;
    server = AcceptSocket(listener, peer);
    EXPECT_EQ(peer, kLoopback);
  }
  ~Pair() {
    CloseSocket(client);
    CloseSocket(server);
    CloseSocket(listener);
  }
  int listener = kClosedSocket, client = kClosedSocket, server = kClosedSocket;
  uint16_t port = 0;
};

TEST(PfSocketTest, DescriptorsAreCloseOnExecAndListenersReuseTheirAddress) {
  Pair pair;
  for (int descriptor : {pair.listener, pair.client, pair.server}) {
    EXPECT_TRUE(IsCloseOnExec(descriptor));
  }
  EXPECT_TRUE(HasReuseAddress(pair.listener));
  const int datagram = CreateSocket(true);
  ASSERT_NE(datagram, kClosedSocket);
  EXPECT_TRUE(BindSocket(datagram, kLoopback, 0));
  EXPECT_TRUE(IsCloseOnExec(datagram));
  EXPECT_FALSE(HasReuseAddress(datagram));  // UDP ports are never shared
  CloseSocket(datagram);
  const int wake = CreateWakeHandle();
  EXPECT_TRUE(IsCloseOnExec(wake));
  CloseWakeHandle(wake);
}

TEST(PfSocketTest, AddressTexts) {
  struct Case {
    const char* text;
    bool parses;
    const char* dotted;
  };
  const Case cases[] = {
      {"127.0.0.1", true, "127.0.0.1"},   {"10.1", true, "10.0.0.1"},
      {"1.2.3", true, "1.2.0.3"},         {"0x7f.1", true, "127.0.0.1"},
      {"255.255.255.255", false, ""},     {"256.1.1.1", false, ""},
      {"host", false, ""},                {"", false, ""},
  };
  for (const Case& c : cases) {
    uint32_t address = 0;
    EXPECT_EQ(ParseIPv4Address(c.text, address), c.parses) << c.text;
    if (c.parses) {
      // The longest dotted text has 15 characters, which with the terminator fills these 16 bytes.
      char text[16];
      FormatIPv4Address(address, text);
      EXPECT_STREQ(text, c.dotted);
    }
  }
  uint32_t address = 0;
  EXPECT_TRUE(ResolveIPv4Address("localhost", address));
  EXPECT_EQ(address, kLoopback);
  EXPECT_FALSE(ResolveIPv4Address("", address));
}

TEST(PfSocketTest, WaitEndsOnDataWakeTimeOrHangUp) {
  Pair pair;
  EXPECT_EQ(WaitSocket(pair.server, true, false, kClosedSocket, 0), 0u);
  EXPECT_EQ(WaitSocket(kClosedSocket, true, false, kClosedSocket, 0), SOCKET_WAIT_FAILED);

  const int wake = CreateWakeHandle();
  // The signal may come before or during the wait below; as the handle stays signalled until
  // cleared, both orders end the same way.
  std::thread waker([&] { SignalWakeHandle(wake); });
  EXPECT_EQ(WaitSocket(pair.server, true, false, wake, -1), SOCKET_WOKEN);
  waker.join();
  EXPECT_EQ(WaitSocket(pair.server, true, false, wake, 0), SOCKET_WOKEN);  // stays signalled
  ClearWakeHandle(wake);
  EXPECT_EQ(WaitSocket(pair.server, true, false, wake, 0), 0u);

  ASSERT_EQ(SendSocket(pair.client, "x", 1, false), 1);
  // The unread byte makes the socket readable and the empty send buffer makes it writable, so both
  // bits come back from one wait.
  EXPECT_EQ(WaitSocket(pair.server, true, true, wake, -1), SOCKET_READABLE | SOCKET_WRITABLE);
  char byte;
  EXPECT_EQ(ReceiveSocket(pair.server, &byte, 1, false), 1);
  // The only byte was taken by the receive above; asked not to wait, the call answers at once
  // instead of blocking.
  EXPECT_EQ(ReceiveSocket(pair.server, &byte, 1, true), kSocketWouldBlock);

  // Both directions shut: a hang-up, reported even when nothing was asked.
  shutdown(pair.server, SHUT_RDWR);
  EXPECT_NE(WaitSocket(pair.server, false, false, wake, -1) & SOCKET_HUNG_UP, 0u);
  EXPECT_EQ(ReceiveSocket(pair.client, &byte, 1, false), 0);  // the peer sees the end
  CloseWakeHandle(wake);
}

// A socket set to reset on close ends the connection with a reset, not an
// orderly end, even with nothing unread: the peer's receive fails.
TEST(PfSocketTest, ResetOnCloseResetsTheConnection) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset);
    Pair pair;
    if (reset) {
      ResetSocketOnClose(pair.server);
    }
    CloseSocket(pair.server);
    // The Pair's destructor would otherwise close this descriptor number a second time, when it
    // may already belong to something else.
    pair.server = kClosedSocket;
    char byte;
    EXPECT_EQ(ReceiveSocket(pair.client, &byte, 1, false), reset ? kSocketError : 0);
  }
}

TEST(PfSocketTest, SendToAClosedPeerFailsWithoutSignal) {
  Pair pair;
  CloseSocket(pair.client);
  pair.client = kClosedSocket;
  int result = 0;
  // The first send after the close can still succeed, because the kernel only queues the data; the
  // peer's reset makes a later one fail. SIGPIPE's default action would end the test process here.
  for (int attempt = 0; attempt < 1000 && result >= 0; ++attempt) {
    result = SendSocket(pair.server, "data", 4, false);
    if (result >= 0) {
      WaitSocket(pair.server, true, false, kClosedSocket, 10);  // let the reset arrive
    }
  }
  EXPECT_EQ(result, kSocketError);
}

// A real handler is needed: a signal set to SIG_IGN is discarded and interrupts nothing.
void IgnoreSignal(int) {}

// Calls that a signal interrupts (handlers without SA_RESTART) go on.
TEST(PfSocketTest, InterruptedCallsAreResumed) {
  struct sigaction action = {}, previous = {};
  action.sa_handler = &IgnoreSignal;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART the kernel does not restart the blocked call itself, so resuming is left to
  // the socket functions.
  action.sa_flags = 0;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  Pair pair;
  std::atomic<bool> done{false};
  int received = 0;
  unsigned waited = 0;
  char byte = 0;
  std::thread receiver([&] {
    waited = WaitSocket(pair.server, true, false, kClosedSocket, -1);
    received = ReceiveSocket(pair.server, &byte, 1, false);
    done = true;
  });
  const pthread_t target = receiver.native_handle();
  // Signals go out for about 40 ms (20 times 2 ms) while no data exists, so a receiver that is
  // done by then gave up on an interruption.
  for (int i = 0; i < 20; ++i) {
    pthread_kill(target, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(done);
  ASSERT_EQ(SendSocket(pair.client, "k", 1, false), 1);
  receiver.join();
  EXPECT_EQ(waited, SOCKET_READABLE);
  EXPECT_EQ(received, 1);
  EXPECT_EQ(byte, 'k');
  sigaction(SIGUSR1, &previous, nullptr);
}

TEST(PfSocketTest, DatagramsKeepTheirSender) {
  const int a = CreateSocket(true), b = CreateSocket(true);
  ASSERT_TRUE(BindSocket(a, kLoopback, 0));
  ASSERT_TRUE(BindSocket(b, kLoopback, 0));
  uint32_t address;
  uint16_t portA, portB;
  ASSERT_TRUE(GetSocketAddress(a, address, portA));
  ASSERT_TRUE(GetSocketAddress(b, address, portB));
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  // The port was handed out in host order and needs htons; kLoopback is in network order already.
  to.sin_port = htons(portB);
  to.sin_addr.s_addr = kLoopback;
  ASSERT_EQ(SendToSocket(a, "dgram", 5, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 5);
  char buffer[16];
  sockaddr_in from = {};
  unsigned length = sizeof(from);
  ASSERT_EQ(ReceiveFromSocket(b, buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &length), 5);
  EXPECT_EQ(std::string(buffer, 5), "dgram");
  EXPECT_EQ(length, sizeof(sockaddr_in));
  // The sender's port, turned back to host order, must be the one the kernel gave the first
  // socket.
  EXPECT_EQ(ntohs(from.sin_port), portA);
  CloseSocket(a);
  CloseSocket(b);
}

}  // namespace
