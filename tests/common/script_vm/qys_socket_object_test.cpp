// Sockets from scripts on loopback: a TCP echo through Accept, Read and
// Write, a UDP datagram with its sender's address, readiness, and the
// address records that must lie in script memory.
#include "common/script_vm/qys_socket_object.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "common/system/s_socket.h"
#include "qys_host_fixture.h"

namespace {

// These are values for the third argument of Socket::Create. The tests pass 0 as the second one
// and read the port back with Port.
constexpr uint64_t kTcp = 0;
constexpr uint64_t kUdp = 1;

class SocketObjects : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Sockets have no Read and Write of their own in this list: scripts use those of SSystem::File
    // on them. The names must be spelled as registered, including GetAcceptedCleintIP.
    for (const auto& [name, count] : std::initializer_list<std::pair<const char*, uint32_t>>{
             {"SSystem::Socket::Create", 4},
             {"SSystem::Socket::Close", 1},
             {"SSystem::Socket::Connect", 3},
             {"SSystem::Socket::Listen", 2},
             {"SSystem::Socket::Accept", 2},
             {"SSystem::Socket::Poll", 3},
             {"SSystem::Socket::ReceiveFrom", 5},
             {"SSystem::Socket::SendTo", 5},
             {"SSystem::Socket::GetAcceptedCleintIP", 2},
             {"SSystem::Socket::GetLocalMachineIP", 1},
             {"SSystem::File::Read", 3},
             {"SSystem::File::Write", 3},
             {"object_new", 1}}) {
      Forward(name, count);
    }
    Load();
  }

  uint64_t NewSocket() {
    return Call("object_new", {machine->AddConstructorName(u"SSystem::Socket")});
  }
  // Widens byte by byte, which is right for ASCII only; the addresses used here need no more.
  uint64_t Text(const std::string& text) {
    return ScriptText(std::u16string(text.begin(), text.end()));
  }
  // Reads the port from the host object itself. It has a meaning only after a successful Create.
  int Port(uint64_t socket) { return ObjectAt<SSystem::SSocket>(socket)->GetLocalPort(); }
  // The block is exactly as long as the text, with no ending zero, so the count passed to a native
  // must not exceed the text's size.
  uint64_t Bytes(const std::string& text) {
    const uint64_t block = Block(static_cast<uint32_t>(text.size()));
    std::memcpy(Host(block, static_cast<uint32_t>(text.size())), text.data(), text.size());
    return block;
  }
  // The 16-byte IPv4 address record of 127.0.0.1:port.
  uint64_t LoopbackRecord(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address are stored in network byte order, as the socket calls expect; the tests
    // turn them back with ntohs and ntohl.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The record ends where memory ends, so a native that read more than its 16 bytes would leave
    // script memory.
    const uint64_t record = BlockAtEnd(sizeof address);
    std::memcpy(Host(record, sizeof address), &address, sizeof address);
    return record;
  }
  std::string LastRaised() {
    return raised.texts.empty() ? std::string() : Utf8(raised.texts.back().c_str());
  }
};

TEST_F(SocketObjects, TcpEchoThroughAccept) {
  const uint64_t listener = NewSocket();
  const uint64_t client = NewSocket();
  // Created as an object only, without a Socket::Create: Accept gives it its connection.
  const uint64_t served = NewSocket();
  ASSERT_EQ(Call("SSystem::Socket::Create", {listener, 0, kTcp, Text("127.0.0.1")}), 0u);
  ASSERT_EQ(Call("SSystem::Socket::Listen", {listener, 4}), 0u);
  ASSERT_EQ(Call("SSystem::Socket::Create", {client, 0, kTcp, 0}), 0u);
  // Connect succeeds before Accept is called, because the system completes the connection from the
  // listener's queue. That lets one thread play both sides, but Listen has to come first.
  ASSERT_EQ(Call("SSystem::Socket::Connect",
                 {client, Text("127.0.0.1"), static_cast<uint64_t>(Port(listener))}),
            0u);
  ASSERT_EQ(Call("SSystem::Socket::Accept", {listener, served}), 0u);

  EXPECT_EQ(Call("SSystem::File::Write", {client, Bytes("ping"), 4}), 4u);
  const uint64_t buffer = Block(16);
  // Waits until the data has arrived, for loopback delivery need not be finished when Write
  // returns. The Read below asks for 16 bytes and gets the 4 that are there.
  EXPECT_EQ(Call("SSystem::Socket::Poll", {served, 1, 5000}), 1u) << "readable";
  EXPECT_EQ(Call("SSystem::File::Read", {served, buffer, 16}), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Host(buffer, 4)), 4), "ping");
  EXPECT_EQ(Call("SSystem::File::Write", {served, buffer, 4}), 4u);
  // Readable counts 1 and writable 2, so a client that can do both answers 3.
  EXPECT_EQ(Call("SSystem::Socket::Poll", {client, 0, static_cast<uint64_t>(-1)}), 3u)
      << "mask 0 asks for both";
  EXPECT_EQ(Call("SSystem::File::Read", {client, Block(16), 16}), 4u);

  const uint64_t address = StringRecord();
  EXPECT_EQ(Call("SSystem::Socket::GetAcceptedCleintIP", {listener, address}), 0u);
  EXPECT_EQ(StringAt(address), u"127.0.0.1");
  EXPECT_EQ(Call("SSystem::Socket::GetAcceptedCleintIP", {served, address}), 1u)
      << "asked of the listener";
  Call("SSystem::Socket::Close", {served});
  // 0 is the end of the stream. It comes only after everything sent has been read, so the echo had
  // to be fetched above first.
  EXPECT_EQ(Call("SSystem::File::Read", {client, Block(16), 16}), 0u) << "the peer closed";
  EXPECT_TRUE(raised.texts.empty());
}

// The sender's address arrives in the record; a size cell asking for more
// than an IPv4 record is held to 16 bytes; without a size cell the datagram
// arrives without an address.
TEST_F(SocketObjects, UdpDatagramsWithTheSendersAddress) {
  const uint64_t sender = NewSocket();
  const uint64_t receiver = NewSocket();
  ASSERT_EQ(Call("SSystem::Socket::Create", {sender, 0, kUdp, 0}), 0u);
  ASSERT_EQ(Call("SSystem::Socket::Create", {receiver, 0, 257, Text("127.0.0.1")}), 0u)
      << "257 is UDP too";
  const uint64_t to = LoopbackRecord(Port(receiver));
  // The cell carries the record size in both directions: the script's wish goes in, the size
  // written comes out. 16 fits exactly, and the other two ask for more than the record has.
  for (int32_t asked : {16, 100, 0x7FFFFFFF}) {
    EXPECT_EQ(Call("SSystem::Socket::SendTo", {sender, Bytes("datagram"), 8, to, 16}), 8u);
    // Exactly 16 bytes at the end of memory: taking the 100 from the cell at its word would run
    // past it.
    const uint64_t from = BlockAtEnd(16);
    const uint64_t cell = Block(4);
    std::memcpy(Host(cell, 4), &asked, 4);
    const uint64_t buffer = Block(64);
    ASSERT_EQ(Call("SSystem::Socket::ReceiveFrom", {receiver, buffer, 64, from, cell}), 8u)
        << asked;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Host(buffer, 8)), 8), "datagram");
    sockaddr_in address;
    std::memcpy(&address, Host(from, 16), 16);
    EXPECT_EQ(address.sin_family, AF_INET);
    // The sender never had a port chosen for it by the test; its own socket is asked which one it
    // got.
    EXPECT_EQ(ntohs(address.sin_port), Port(sender));
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    int32_t written;
    std::memcpy(&written, Host(cell, 4), 4);
    EXPECT_EQ(written, 16) << "never more than was translated";
  }
  EXPECT_EQ(Call("SSystem::Socket::SendTo", {sender, Bytes("bare"), 4, to, 16}), 4u);
  EXPECT_EQ(Call("SSystem::Socket::ReceiveFrom", {receiver, Block(8), 8, 0, 0}), 4u);
  EXPECT_TRUE(raised.texts.empty());
}

TEST_F(SocketObjects, WithoutASocketAndWithBadArguments) {
  const uint64_t socket = NewSocket();
  // The object exists but no Create has run. Each call answers with its failure value, 16 for Poll
  // and 1 for the others, and raises no error text.
  EXPECT_EQ(Call("SSystem::Socket::Poll", {socket, 0, 0}), 16u);
  EXPECT_EQ(Call("SSystem::Socket::ReceiveFrom", {socket, Block(8), 8, 0, 0}), 1u);
  EXPECT_EQ(Call("SSystem::Socket::SendTo", {socket, Block(8), 8, 0, 0}), 1u);
  EXPECT_EQ(Call("SSystem::Socket::Connect", {socket, Text("127.0.0.1"), 1}), 1u);
  EXPECT_EQ(Call("SSystem::Socket::Create", {socket, 0, kTcp, Text("localhost")}), 1u)
      << "no name lookup";
  EXPECT_TRUE(raised.texts.empty());

  ASSERT_EQ(Call("SSystem::Socket::Create", {socket, 0, kUdp, 0}), 0u);
  ASSERT_EQ(Call("SSystem::Socket::Create", {socket, 0, kUdp, 0}), 0u)
      << "a second Create replaces the socket";
  EXPECT_NE(Port(socket), 0);
  // No datagram has been sent to this socket, so a real receive would have nothing to return;
  // count 0 answers at once.
  EXPECT_EQ(Call("SSystem::Socket::ReceiveFrom", {socket, Block(8), 0, 0, 0}), 0u)
      << "count 0 receives nothing";
  // 9 bytes from a block of 8 at the end of memory reach one byte too far, enough to be refused
  // before anything is received.
  Call("SSystem::Socket::ReceiveFrom", {socket, BlockAtEnd(8), 9, 0, 0});
  EXPECT_EQ(LastRaised(), "invalid buffer pointer at Socket::ReceiveFrom");
  Call("SSystem::Socket::ReceiveFrom", {socket, BlockAtEnd(8), static_cast<uint64_t>(-1), 0, 0});
  EXPECT_EQ(LastRaised(), "invalid buffer pointer at Socket::ReceiveFrom") << "a negative count";
  // The address record is a valid one, so the error can only concern the buffer.
  Call("SSystem::Socket::SendTo", {socket, BlockAtEnd(8), 9, LoopbackRecord(9), 16});
  EXPECT_EQ(LastRaised(), "invalid buffer pointer at Socket::SendTo");
  // The block is valid memory but not an object, and Accept needs a socket object to fill.
  Call("SSystem::Socket::Accept", {socket, Block(8)});
  EXPECT_EQ(LastRaised(), "invalid object pointer at Socket::Accept");
  // The text would start at the last byte of memory, where not even one two-byte character fits.
  Call("SSystem::Socket::Connect", {socket, BlockAtEnd(2) + 1, 80});
  EXPECT_EQ(LastRaised(), "invalid pointer for pwszHostAddress at Socket::Connect");
  // A file is refused where a socket is needed, although a socket is accepted by the natives of
  // SSystem::File.
  const uint64_t file = Call("object_new", {machine->AddConstructorName(u"SSystem::File")});
  Call("SSystem::Socket::Listen", {file, 1});
  EXPECT_EQ(LastRaised(), "invalid this pointer at Socket::Listen");
  const uint64_t local = StringRecord();
  const uint64_t found = Call("SSystem::Socket::GetLocalMachineIP", {local});
  // Whether an address is found depends on the machine the test runs on, so the text is checked
  // only after success.
  if (found == 0) {
    EXPECT_FALSE(StringAt(local).empty());
  }
}

}  // namespace
