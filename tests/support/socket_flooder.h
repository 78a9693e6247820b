// A loopback peer that sends the same byte as fast as the connection takes
// it and notices when the other side ends the connection. It never blocks,
// so a test can stop it whatever the other side does.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <string>
#include <thread>

#include "linux/platform/pf_socket.h"

namespace ZorvikTest {

class SocketFlooder {
 public:
  // Connects to the loopback port; the connection completes in the
  // listener's backlog, so the test accepts it afterwards.
  explicit SocketFlooder(int port) {
    m_socket = ZPlatform::CreateSocket(false);
    m_connected = m_socket >= 0 &&
                  ZPlatform::ConnectSocket(m_socket, htonl(INADDR_LOOPBACK), static_cast<uint16_t>(port));
  }
  ~SocketFlooder() {
    Stop();
    ZPlatform::CloseSocket(m_socket);
  }
  SocketFlooder(const SocketFlooder&) = delete;
  SocketFlooder& operator=(const SocketFlooder&) = delete;

  bool IsConnected() const { return m_connected; }

  void Start(char byte) {
    m_thread = std::thread([this, byte] { Run(byte); });
  }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) {
      m_thread.join();
    }
  }
  // The other side ended the connection (its end arrived or a send failed).
  bool HasSeenEnd() const { return m_ended; }
  size_t BytesSent() const { return m_sent; }

 private:
  void Run(char byte) {
    const std::string chunk(65536, byte);
    while (!m_stop) {
      const unsigned events =
          ZPlatform::WaitSocket(m_socket, true, true, ZPlatform::kClosedSocket, 10);
      if ((events & ZPlatform::SOCKET_READABLE) != 0) {
        char ignored;
        const int received = ZPlatform::ReceiveSocket(m_socket, &ignored, 1, true);
        if (received == 0 || received == ZPlatform::kSocketError) {
          break;
        }
      }
      if ((events & ZPlatform::SOCKET_WRITABLE) != 0) {
        const int sent =
            ZPlatform::SendSocket(m_socket, chunk.data(), static_cast<unsigned>(chunk.size()), true);
        if (sent == ZPlatform::kSocketError) {
          break;
        }
        m_sent += sent > 0 ? static_cast<size_t>(sent) : 0;
      }
      if ((events & ZPlatform::SOCKET_WAIT_FAILED) != 0) {
        break;
      }
    }
    m_ended = !m_stop;
  }

  int m_socket = ZPlatform::kClosedSocket;
  bool m_connected = false;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_ended{false};
  std::atomic<size_t> m_sent{0};
};

}  // namespace ZorvikTest
