// SSystem::SAsyncSocket: queues served by a stock thread that waits for
// readiness of the socket or for a wake-up from the owner.
#include "common/system/s_async_socket.h"

#include <algorithm>
#include <climits>

#include "common/system/s_thread.h"
#include "linux/platform/pf_socket.h"

namespace SSystem {

// Moves data between two byte queues and a connected socket on a background thread, so that owner
// calls touch only the queues. Connect or OnConnected starts the thread; RunThread then loops over
// wait, ReceiveStep and SendStep until a stop request, a failure or the peer's end. The queues and
// the stop flag are shared under m_lock, and the wake handle interrupts the wait when an owner
// call changes what the thread should wait for. Close joins the thread before it releases the
// queues and the socket.
VKL_IMPLEMENT_INTERFACE_CLASS(SAsyncSocketListener, "SSystem::SAsyncSocketListener")
VKL_IMPLEMENT_RUNTIME_CLASS(SAsyncSocket, "SSystem::SAsyncSocket", SSocket)

void SAsyncSocketListener::OnReceive(SAsyncSocket* socket) {}

void SAsyncSocketListener::OnSendEmpty(SAsyncSocket* socket) {}

void SAsyncSocketListener::OnClose(SAsyncSocket* socket) {}

// The thread works on this object, so it has to be joined before the members are destroyed.
SAsyncSocket::~SAsyncSocket() { SAsyncSocket::Close(); }

// The new object starts unconnected, with empty queues and no listener; nothing of this socket is
// carried over.
SFileInterface* SAsyncSocket::Duplicate() { return new SAsyncSocket; }

void SAsyncSocket::Close() {
  // The thread waits on the socket's handle, so it must have ended before SSocket::Close below.
  StopThread();
  {
    SCriticalSection::Scope scope(m_lock);
    EmptyQueues();
    ResetLineCount();
  }
  SSocket::Close();
}

int SAsyncSocket::Connect(const char16_t* host, int port) {
  const int result = SSocket::Connect(host, port);
  if (result == 0) {
    StartThread();
  }
  return result;
}

void SAsyncSocket::OnConnected() { StartThread(); }

// The caller holds m_lock, since the thread and the owners use the same queues.
void SAsyncSocket::EmptyQueues() {
  m_queueReceive.RemoveBlocks(0, m_queueReceive.GetBlockCount());
  m_queueSend.RemoveBlocks(0, m_queueSend.GetBlockCount());
}

void SAsyncSocket::Wake() {
  if (m_hWake >= 0) {
    ZPlatform::SignalWakeHandle(m_hWake);
  }
}

// Does not wait for the thread: the callers hold m_lock, which the thread needs in order to see
// the request. Bytes already received stay queued.
void SAsyncSocket::EndConnection() {
  AbortConnection();
  // The thread ends as on a stop request, so the owner sees the closed
  // event and closes the socket, which resets the connection.
  m_bStopRequest = true;
  Wake();
}

void SAsyncSocket::StartThread() {
  // Still true after the thread ended by itself, so a new thread needs a Close first.
  if (IsRunning()) {
    return;
  }
  m_evClosed.Create(false);
  m_evReceived.Create(false);
  // Starts signalled, unlike the other two, because an empty send queue counts as sent.
  m_evSent.Create(true);
  {
    SCriticalSection::Scope scope(m_lock);
    EmptyQueues();
    ResetLineCount();
    m_bStopRequest = false;
    ZPlatform::CloseWakeHandle(m_hWake);
    m_hWake = ZPlatform::CreateWakeHandle();
  }
  if (m_hWake >= 0 && SThread::BeginStockThread(&ThreadEntry, this) != nullptr) {
    __atomic_store_n(&m_bRunning, true, __ATOMIC_RELEASE);
    return;
  }
  // Nobody will serve the connection: tell the owner that it ended, as the
  // thread would have.
  m_evSent.SetSignal();
  m_evReceived.SetSignal();
  m_evClosed.SetSignal();
}

void SAsyncSocket::StopThread() {
  // Also covers a failed start, where no thread exists that could set the closed event.
  if (!IsRunning()) {
    return;
  }
  {
    SCriticalSection::Scope scope(m_lock);
    m_bStopRequest = true;
    Wake();
  }
  // Waits with the lock released, because RunThread takes it to read the stop flag. If the thread
  // has already ended, the manual-reset event is still set and the wait returns at once.
  m_evClosed.Wait(WAIT_INFINITE);
  SCriticalSection::Scope scope(m_lock);
  m_evClosed.Close();
  m_evReceived.Close();
  m_evSent.Close();
  ZPlatform::CloseWakeHandle(m_hWake);
  m_hWake = -1;
  __atomic_store_n(&m_bRunning, false, __ATOMIC_RELEASE);
}

void SAsyncSocket::ThreadEntry(void* socket) { static_cast<SAsyncSocket*>(socket)->RunThread(); }

void SAsyncSocket::RunThread() {
  unsigned char buffer[RECEIVE_STEP];
  for (;;) {
    // Cleared before the state is read, so a wake-up for any later change
    // ends the next wait.
    ZPlatform::ClearWakeHandle(m_hWake);
    bool wantRead;
    bool wantWrite;
    {
      SCriticalSection::Scope scope(m_lock);
      if (m_bStopRequest) {
        break;
      }
      // With both flags false the wait still ends on a wake-up or a hang-up. The limit is tested
      // before a receive, not after: a queue of 1048575 bytes still takes a full step of 4096 and
      // then holds 1052671.
      wantRead = m_queueReceive.GetQueuedLength() < m_nReceiveLimit;
      wantWrite = m_queueSend.GetQueuedLength() != 0;
    }
    const unsigned events = ZPlatform::WaitSocket(GetHandle(), wantRead, wantWrite, m_hWake, -1);
    if ((events & ZPlatform::SOCKET_WAIT_FAILED) != 0) {
      break;
    }
    if ((events & ZPlatform::SOCKET_READABLE) != 0 && !ReceiveStep(buffer)) {
      break;
    }
    if ((events & ZPlatform::SOCKET_WRITABLE) != 0 && !SendStep()) {
      break;
    }
    // A hang-up in a direction nobody waits for (full receive queue, nothing
    // to send) would end every wait at once: the connection is over.
    if ((events & ZPlatform::SOCKET_HUNG_UP) != 0 &&
        (events & (ZPlatform::SOCKET_READABLE | ZPlatform::SOCKET_WRITABLE)) == 0) {
      break;
    }
  }
  if (m_pListener != nullptr) {
    m_pListener->OnClose(this);
  }
  // Releases waiters on both events even if nothing was sent or received, so after the end a set
  // event does not prove its queue's state.
  m_evSent.SetSignal();
  m_evReceived.SetSignal();
  // The owner may destroy the socket as soon as this is set.
  m_evClosed.SetSignal();
}

bool SAsyncSocket::ReceiveStep(unsigned char* buffer) {
  const int received = ReceiveOnce(buffer, RECEIVE_STEP, true);
  // Tested before the sign check, so that readiness without data does not end the connection.
  if (received == ZPlatform::kSocketWouldBlock) {
    return true;
  }
  if (received <= 0) {
    return false;
  }
  {
    SCriticalSection::Scope scope(m_lock);
    m_queueReceive.Write(buffer, static_cast<unsigned>(received));
    // Set under the same lock as the write; otherwise a Receive that drains the queue in between
    // would reset the event first and leave it set over an empty queue.
    m_evReceived.SetSignal();
  }
  if (m_pListener != nullptr) {
    m_pListener->OnReceive(this);
  }
  return true;
}

bool SAsyncSocket::SendStep() {
  bool emptied = false;
  bool usable = true;
  {
    // The head stays taken until the sent bytes are removed, so the send
    // runs under the lock; it never waits.
    SCriticalSection::Scope scope(m_lock);
    unsigned size = SEND_STEP;
    const unsigned char* head = m_queueSend.LockReadBuffer(size);
    if (head != nullptr) {
      const int sent = SendOnce(head, static_cast<int>(size), true);
      // A send that would block removes nothing, and the same bytes are offered again on the next
      // pass. A partial send removes just what was taken: 300 of 1024 leaves 724 at the head.
      m_queueSend.UnlockReadBuffer(std::max(sent, 0));
      usable = sent != ZPlatform::kSocketError;
      if (sent > 0 && m_queueSend.GetQueuedLength() == 0) {
        m_evSent.SetSignal();
        emptied = true;
      }
    }
  }
  // Called after the lock is released, so another owner thread may have queued new bytes by now.
  if (emptied && m_pListener != nullptr) {
    m_pListener->OnSendEmpty(this);
  }
  return usable;
}

int SAsyncSocket::Receive(void* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return 0;
  }
  SCriticalSection::Scope scope(m_lock);
  const bool paused = m_queueReceive.GetQueuedLength() >= m_nReceiveLimit;
  const unsigned moved = m_queueReceive.Read(buffer, static_cast<unsigned>(size));
  if (m_queueReceive.GetQueuedLength() == 0) {
    m_evReceived.ResetSignal();
  }
  // Only a read that crosses back below the limit wakes the thread; above it the thread would
  // still not read, and below it it is already waiting for data.
  if (paused && m_queueReceive.GetQueuedLength() < m_nReceiveLimit) {
    Wake();
  }
  return static_cast<int>(moved);
}

unsigned SAsyncSocket::ReadLine(void* buffer, unsigned size) {
  if (buffer == nullptr || size == 0) {
    return 0;
  }
  SCriticalSection::Scope scope(m_lock);
  // Once a line is too long nothing more is handed out, although bytes may still be queued.
  if (IsLineTooLong()) {
    return 0;
  }
  const bool paused = m_queueReceive.GetQueuedLength() >= m_nReceiveLimit;
  unsigned taken = size;
  const unsigned char* head = m_queueReceive.LockReadBuffer(taken);
  if (head == nullptr) {
    return 0;
  }
  const unsigned copied = CopyLineBytes(buffer, head, taken);
  m_queueReceive.UnlockReadBuffer(static_cast<int>(copied));
  if (m_queueReceive.GetQueuedLength() == 0) {
    m_evReceived.ResetSignal();
  }
  // EndConnection wakes the thread itself, so the second branch is needed only for a line within
  // bounds.
  if (IsLineTooLong()) {
    EndConnection();
  } else if (paused && m_queueReceive.GetQueuedLength() < m_nReceiveLimit) {
    Wake();
  }
  return copied;
}

int SAsyncSocket::Send(const void* data, int size) {
  if (data == nullptr || size <= 0) {
    return 0;
  }
  SCriticalSection::Scope scope(m_lock);
  const unsigned queued = m_queueSend.GetQueuedLength();
  // Compares with the room left instead of adding, which could wrap. With a limit of 1000 and 900
  // queued, 100 bytes pass and 101 end the connection.
  if (static_cast<unsigned>(size) > MAX_SEND_QUEUE - std::min(queued, MAX_SEND_QUEUE)) {
    EndConnection();
    return 0;
  }
  m_queueSend.Write(data, static_cast<unsigned>(size));
  m_evSent.ResetSignal();
  // With bytes already queued the thread is waiting for writability anyway.
  if (queued == 0) {
    Wake();
  }
  return size;
}

unsigned SAsyncSocket::Read(void* buffer, unsigned size) {
  // A size above INT_MAX would turn negative in the cast and move nothing, so it is cut to a
  // shorter transfer.
  return static_cast<unsigned>(Receive(buffer, static_cast<int>(std::min<unsigned>(size, INT_MAX))));
}

unsigned SAsyncSocket::Write(const void* data, unsigned size) {
  return static_cast<unsigned>(Send(data, static_cast<int>(std::min<unsigned>(size, INT_MAX))));
}

unsigned SAsyncSocket::GetReceiveQueueLength() {
  SCriticalSection::Scope scope(m_lock);
  return m_queueReceive.GetQueuedLength();
}

unsigned SAsyncSocket::GetSendQueueLength() {
  SCriticalSection::Scope scope(m_lock);
  return m_queueSend.GetQueuedLength();
}

}  // namespace SSystem
