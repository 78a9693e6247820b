// SSystem::SSocket, an IPv4 TCP or UDP socket used as a file, and
// SSystem::SSyncSocket, a socket that reads whole lines and byte counts.
#pragma once

#include "common/system/s_critical_section.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_queue_buffer.h"
#include "common/system/s_string.h"

struct sockaddr;

namespace SSystem {

// Results: status operations 0 success, 1 no socket or an unusable argument,
// 4 the system call failed (Connect, Listen, Poll); byte-moving operations the
// count moved, 0 when nothing moved (no socket, an error, or for Receive the
// peer's orderly end). The input stream's Read is Receive and the output
// stream's Write is Send. One thread at a time uses an object.
class ZORVIK_API SSocket : public SFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(SSocket, SFileInterface)

 public:
  // Kinds of Create: the low byte selects the protocol.
  static constexpr uint64_t KIND_STREAM = 0;
  static constexpr uint64_t KIND_DATAGRAM = 1;
  // Flags and result bits of Poll. Callers test results with
  // POLL_FAILED | POLL_NO_SOCKET to learn that the socket failed or is gone.
  static constexpr uint64_t POLL_READ = 0x01;
  static constexpr uint64_t POLL_WRITE = 0x02;
  static constexpr uint64_t POLL_FAILED = 0x04;
  static constexpr uint64_t POLL_NO_SOCKET = 0x10;
  // Status results beside 0 and 1.
  static constexpr int SOCKET_CALL_FAILED = 4;
  // Poll time-out without limit.
  static constexpr int64_t POLL_INFINITE = -1;
  // Longest line, line feed included, that the line readers of the derived
  // sockets hand out; a longer line ends the connection.
  static constexpr unsigned MAX_LINE_BYTES = kMaxSocketLineBytes;

  SSocket() = default;
  SSocket(const SSocket&) = delete;
  SSocket& operator=(const SSocket&) = delete;
  ~SSocket() override;

  // A new socket object that holds no socket.
  SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  // -1: a connection has no length or position.
  uint64_t GetLength() override;
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  int SetEndOfFile() override;

  // Closes a held socket, creates a UDP (kind KIND_DATAGRAM) or TCP socket
  // and binds it to port on address (numeric IPv4 text; null: any local
  // address). 1 when creation fails, or (the socket kept, unbound) when the
  // address does not parse or the bind fails.
  virtual int Create(int port, uint64_t kind, const char16_t* address);
  virtual void Close();
  // host: numeric IPv4 text or a host name. 1 without socket or when the name
  // does not resolve, 4 when the connection fails.
  virtual int Connect(const char16_t* host, int port);
  virtual int Listen(int backlog);
  // Closes into, then waits for the next connection and gives it to into.
  // The peer's address text is kept by this listening object; then into's
  // OnConnected runs. 1 on failure (into holds no socket).
  virtual int Accept(SSocket& into);
  // Bits POLL_READ and POLL_WRITE of flags ask for readability and
  // writability (flags 0: both); other bits are ignored. Waits up to timeout
  // milliseconds (POLL_INFINITE: without limit) and returns the bits of what
  // became ready, 0 when the time ran out, POLL_FAILED when the wait failed,
  // POLL_NO_SOCKET without socket.
  virtual uint64_t Poll(uint64_t flags, int64_t timeout);
  virtual int Receive(void* buffer, int size);
  // fromLength gives the capacity of from and becomes the sender's address
  // length.
  virtual int ReceiveFrom(void* buffer, int size, sockaddr* from, int* fromLength);
  // May send fewer bytes than size.
  virtual int Send(const void* data, int size);
  virtual int SendTo(const void* data, int size, const sockaddr* to, int toLength);
  // The dotted address of the last peer this listening socket accepted; 1
  // (and an empty text) before the first.
  virtual int GetAcceptedCleintIP(SString& out);
  // Runs on a socket that has just been accepted.
  virtual void OnConnected();

  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;

  // The dotted IPv4 address through which this machine reaches its default
  // route. 0, or 1 with out unchanged.
  static int GetLocalMachineIP(SString& out);

  bool IsOpen() const { return m_hSocket >= 0; }
  // The port the socket is bound to, 0 without one (tests bind port 0).
  int GetLocalPort() const;

 protected:
  int GetHandle() const { return m_hSocket; }
  // One receive or send: the byte count, 0 for a receive at the peer's end,
  // below 0 (the platform's kSocketError or kSocketWouldBlock) on failure or,
  // with dontWait, when nothing could move at once.
  int ReceiveOnce(void* buffer, int size, bool dontWait);
  int SendOnce(const void* data, int size, bool dontWait);

  // Line reading: how many more bytes of the current line may be handed out
  // before it counts as too long.
  unsigned GetLineAllowance() const { return MAX_LINE_BYTES - m_nLineBytes; }
  // Copies bytes up to and including the first line feed, at most size, and
  // counts them against the current line. Returns the count copied.
  unsigned CopyLineBytes(void* out, const unsigned char* bytes, unsigned size);
  // Whether the current line has reached MAX_LINE_BYTES without line feed.
  bool IsLineTooLong() const { return m_nLineBytes >= MAX_LINE_BYTES; }
  // Starts counting a new line.
  void ResetLineCount() { m_nLineBytes = 0; }
  // Gives up the connection of a peer that sends a line that is too long or
  // floods the send queue: nothing more is read from it, and Close resets
  // the connection. Shutting the sending side down first would leave a peer
  // that is still sending waiting on a closed window until it times out.
  void AbortConnection();

 private:
  int m_hSocket = -1;
  SString m_strAcceptedIP;
  unsigned m_nLineBytes = 0;
};

// A socket with a pushback queue of bytes received but not yet handed out,
// which reads whole lines and whole byte counts. The lock guards only the
// queue; receives, sends and polls run outside it.
class ZORVIK_API SSyncSocket : public SSocket {
  VKL_DECLARE_RUNTIME_CLASS(SSyncSocket, SSocket)

 public:
  SSyncSocket() = default;
  ~SSyncSocket() override;

  SFileInterface* Duplicate() override;
  // Readable at once while the pushback queue holds bytes.
  uint64_t Poll(uint64_t flags, int64_t timeout) override;
  // Queued bytes first; a receive fills the rest, waiting only while nothing
  // was queued.
  int Receive(void* buffer, int size) override;
  // One line into line (emptied first): up to and including its line feed,
  // or what arrived before the connection ended. Returns line's length.
  virtual unsigned ReadLine(SArray<unsigned char>& line);
  // At most size bytes of one line; the rest of a longer line comes with the
  // next call. Bytes after the line feed stay queued.
  virtual unsigned ReadLine(void* buffer, unsigned size);
  // Returns when size bytes arrived, or fewer when the connection ended.
  unsigned Read(void* buffer, unsigned size) override;
  // Sends everything unless the connection fails; 0 once a read met the end
  // of the connection.
  unsigned Write(const void* data, unsigned size) override;

  // A read met the end of the connection or a receive error (never cleared).
  bool IsClosed() const { return __atomic_load_n(&m_bClosed, __ATOMIC_RELAXED); }

 private:
  void SetClosed() { __atomic_store_n(&m_bClosed, true, __ATOMIC_RELAXED); }
  // Moves up to size queued bytes into buffer; the count moved.
  unsigned TakeQueued(void* buffer, unsigned size);
  // Waits for more bytes and appends up to 256 of them to the queue; false
  // when the connection ended (the closed flag is then set).
  bool ReceiveIntoQueue();

  SCriticalSection m_lock;
  SQueueBuffer m_queuePushback;
  bool m_bClosed = false;
};

}  // namespace SSystem
