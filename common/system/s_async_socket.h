// SSystem::SAsyncSocket: a socket whose receiving and sending run on a
// background stock thread, so that its owner never waits for the network.
#pragma once

#include "common/system/s_signal_event.h"
#include "common/system/s_socket.h"

namespace SSystem {

class SAsyncSocket;

// Notifications of a socket's background thread, called on that thread
// outside the socket's lock. They must not Close or destroy the socket.
class ZORVIK_API SAsyncSocketListener {
  VKL_DECLARE_INTERFACE_CLASS(SAsyncSocketListener)

 public:
  virtual ~SAsyncSocketListener() = default;
  // Bytes were added to the receive queue.
  virtual void OnReceive(SAsyncSocket* socket);
  // A send emptied the send queue.
  virtual void OnSendEmpty(SAsyncSocket* socket);
  // The thread is ending.
  virtual void OnClose(SAsyncSocket* socket);
};

// The thread starts when the socket is accepted into or connects. It
// receives everything the peer sends into the receive queue (pausing while
// the queue holds the receive limit) and sends what the owner queued. It
// sleeps until the socket is ready or an owner operation wakes it, so an idle
// connection costs no wake-ups and data moves as soon as it can.
//
// Events (manual reset), valid from the first start until Close:
// - closed: the thread has ended (peer's end, a failure, or Close);
// - received: the receive queue holds bytes;
// - sent: the send queue is empty.
// Bytes still queued when the thread ends stay readable until Close.
//
// Owner operations only touch the queues, under one lock; any number of
// owner threads may use them at once. Close must not run on the background
// thread (a listener).
class ZORVIK_API SAsyncSocket : public SSocket {
  VKL_DECLARE_RUNTIME_CLASS(SAsyncSocket, SSocket)

 public:
  // While the receive queue holds this much the thread reads nothing more.
  static constexpr unsigned DEFAULT_RECEIVE_LIMIT = 0x100000;
  // A Send that would queue more than this ends the connection: a peer that
  // reads nothing cannot make the owner's memory grow without bound.
  static constexpr unsigned MAX_SEND_QUEUE = kMaxSocketSendQueueBytes;
  // Bytes per receive and the most per send of the background thread.
  static constexpr unsigned RECEIVE_STEP = 4096;
  static constexpr unsigned SEND_STEP = 1024;

  SAsyncSocket() = default;
  ~SAsyncSocket() override;

  SFileInterface* Duplicate() override;
  // Stops the thread, empties both queues and closes the socket.
  void Close() override;
  // Starts the thread when the connection is made.
  int Connect(const char16_t* host, int port) override;
  // Moves up to size queued bytes; 0 when nothing is queued. Never waits.
  int Receive(void* buffer, int size) override;
  // Queues the bytes and returns size. Never waits. A send that would pass
  // MAX_SEND_QUEUE ends the connection and returns 0.
  int Send(const void* data, int size) override;
  void OnConnected() override;
  // Copies queued bytes up to and including the first line feed, at most
  // size, from the contiguous head of the queue; 0 when nothing is queued. A
  // result without line feed is part of a line: keep it and ask again. A line
  // longer than MAX_LINE_BYTES ends the connection; ReadLine then returns 0.
  virtual unsigned ReadLine(void* buffer, unsigned size);

  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;

  // Set before the connection starts; the socket borrows it.
  void SetListener(SAsyncSocketListener* listener) { m_pListener = listener; }
  SAsyncSocketListener* GetListener() const { return m_pListener; }
  // True from the start of the thread until Close (also after the thread
  // ended by itself).
  bool IsRunning() const { return __atomic_load_n(&m_bRunning, __ATOMIC_ACQUIRE); }
  SSignalEvent& GetClosedEvent() { return m_evClosed; }
  SSignalEvent& GetReceivedEvent() { return m_evReceived; }
  SSignalEvent& GetSentEvent() { return m_evSent; }
  unsigned GetReceiveLimit() const { return m_nReceiveLimit; }
  // Queued byte counts, for the owner's bookkeeping and tests.
  unsigned GetReceiveQueueLength();
  unsigned GetSendQueueLength();

 private:
  static void ThreadEntry(void* socket);
  void StartThread();
  void StopThread();
  void RunThread();
  // One receive into the queue; false when the connection ended.
  bool ReceiveStep(unsigned char* buffer);
  // One send from the head of the queue; false when the connection failed.
  bool SendStep();
  void EmptyQueues();
  // Wakes the thread (under the lock).
  void Wake();
  // Gives the connection up (under the lock): the thread ends, and Close
  // resets the connection.
  void EndConnection();

  SAsyncSocketListener* m_pListener = nullptr;
  bool m_bRunning = false;
  bool m_bStopRequest = false;  // under the lock
  unsigned m_nReceiveLimit = DEFAULT_RECEIVE_LIMIT;
  SCriticalSection m_lock;
  SQueueBuffer m_queueReceive;
  SQueueBuffer m_queueSend;
  SSignalEvent m_evClosed;
  SSignalEvent m_evReceived;
  SSignalEvent m_evSent;
  // Signalled by owner operations that give the thread new work; the thread
  // waits on it beside the socket. Exists while the thread may run.
  int m_hWake = -1;
};

}  // namespace SSystem
