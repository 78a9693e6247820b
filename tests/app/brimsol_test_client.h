// A client of the remote desktop server for tests only, written from the
// protocol alone: it shares no code with the server (plain sockets, OpenSSL's
// MD5 and Base64, zlib's CRC-32). It logs in over TCP, sends command lines or
// raw bytes, and sends and receives UDP datagrams.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace BrimsolTest {

// Milliseconds a test waits for anything from the server: generous, so that
// a loaded machine never fails a test.
constexpr int kReplyWait = 20000;

// The answer to a greeting's token: the upper-case hexadecimal MD5 of the
// UTF-8 password followed by the 12 bytes that the Base64 token carries.
// Empty when the token is not Base64 of 12 bytes.
std::string LoginResponse(const std::string& password, const std::string& token);

// A client datagram: [u32 length][u32 CRC-32][text], little-endian.
std::string ClientDatagram(const std::string& text);
// A "commands" document with one UDP "login" element.
std::string LoginDatagram(const std::string& token);
// A "commands" document with one "sent_sound" whose id is the text given.
std::string SoundAcknowledgement(const std::string& id);

// A server datagram: [u32 kind][u32 payload length][u32 CRC-32 of the
// payload][u32 0][u64 sequence][payload], little-endian.
struct ServerDatagram {
  uint32_t kind = 0;
  uint64_t sequence = 0;
  std::string payload;
};
// False when the bytes are not a whole, intact server datagram (size,
// length field, CRC-32 or the zero word).
bool ParseServerDatagram(const std::string& bytes, ServerDatagram& out);
// The little-endian 32-bit value at offset of bytes.
uint32_t LittleEndian32(const std::string& bytes, size_t offset);

class TestClient {
 public:
  TestClient() = default;
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool Connect(uint16_t port);
  void Close();
  bool IsConnected() const { return m_socket >= 0; }
  // Sends bytes as they are (no line end is added).
  bool SendRaw(const std::string& bytes);
  bool SendLine(const std::string& line) { return SendRaw(line + "\n"); }
  // The next line without its line feed (a carriage return is kept). False
  // when the connection ends or timeoutMs passes first.
  bool ReadLine(std::string& line, int timeoutMs = kReplyWait);
  // Waits for the server to end the connection: true once the end is read
  // (anything still arriving before it is discarded).
  bool WaitForClose(int timeoutMs = kReplyWait);
  // Whether nothing arrives and the connection stays open for timeoutMs.
  bool StaysSilent(int timeoutMs);

  // Reads the greeting "100 hello <token>"; the token is kept.
  bool ReadGreeting();
  const std::string& GetToken() const { return m_token; }
  // Answers the greeting read before with password; returns the reply line.
  std::string Answer(const std::string& password);
  // Reads the greeting, answers it and returns the reply line.
  std::string LogIn(const std::string& password) {
    return ReadGreeting() ? Answer(password) : std::string();
  }

 private:
  // Waits until the socket is readable; false on time-out.
  bool WaitReadable(int timeoutMs);
  // Appends what arrives before deadline to the pending bytes: their count,
  // 0 at the end of the connection, -1 when the time ran out.
  int ReceiveBefore(std::chrono::steady_clock::time_point deadline);

  int m_socket = -1;
  std::string m_pending;  // bytes received after the last line handed out
  std::string m_token;
};

class TestDatagramSocket {
 public:
  TestDatagramSocket() = default;
  ~TestDatagramSocket();
  TestDatagramSocket(const TestDatagramSocket&) = delete;
  TestDatagramSocket& operator=(const TestDatagramSocket&) = delete;

  // Binds to a free port of a loopback address (another one than 127.0.0.1
  // stands for a foreign host).
  bool Bind(const char* localAddress = "127.0.0.1");
  bool Send(uint16_t port, const std::string& bytes);
  // The next datagram; false when none arrives within timeoutMs.
  bool Receive(std::string& datagram, int timeoutMs = kReplyWait);
  uint16_t GetPort() const { return m_port; }
  // When the last datagram received reached the socket (the system's
  // stamp, wall-clock milliseconds): apart from when it was read.
  int64_t GetLastArrival() const { return m_nLastArrival; }

 private:
  int m_socket = -1;
  uint16_t m_port = 0;
  int64_t m_nLastArrival = 0;
};

// A TCP and a UDP port with the same number, both free when asked.
uint16_t FindFreePortPair();

// A TCP port that another program holds for as long as the object lives.
class TakenPort {
 public:
  TakenPort();
  ~TakenPort();
  TakenPort(const TakenPort&) = delete;
  TakenPort& operator=(const TakenPort&) = delete;
  // 0 when no port could be taken.
  uint16_t GetPort() const { return m_port; }

 private:
  int m_socket = -1;
  uint16_t m_port = 0;
};

}  // namespace BrimsolTest
