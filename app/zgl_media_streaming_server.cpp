// The streaming server: ports, threads, admission, failed logins and the
// dispatch of UDP command datagrams.
#include "app/zgl_media_streaming_server.h"

#include <malloc.h>
#include <netinet/in.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_streaming_datagram.h"
#include "common/system/s_heap_memory_hooks.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_xml_document.h"
#include "linux/platform/pf_socket.h"

namespace ZorvikGL {

using SSystem::SCriticalSection;
using SSystem::SString;
using SSystem::SXMLDocument;

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMediaStreamingServer, "ZorvikGL::ZGLMediaStreamingServer",
                            VKLObject)

// The UDP thread's procedure: the server's UDP loop.
class ZGLMediaStreamingServer::UDPProcedure : public VKLObject, public SSystem::SProcedure {
  VKL_DECLARE_RUNTIME_CLASS(UDPProcedure, VKLObject, SSystem::SProcedure)

 public:
  explicit UDPProcedure(ZGLMediaStreamingServer* server) : m_pServer(server) {}
  void Run() override { m_pServer->RunUDP(); }

  ZGLMediaStreamingServer* m_pServer;
};

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMediaStreamingServer::UDPProcedure,
                            "ZorvikGL::ZGLMediaStreamingServer::UDPProcedure", VKLObject)

namespace {

constexpr int kListenBacklog = 5;
// After a failed accept (out of descriptors), the accept loop rests this long
// instead of spinning on the still-readable socket.
constexpr int64_t kAcceptFailurePause = 10;
// Close looks this often whether every client has ended.
constexpr int kCloseStep = 10;

// Whether the clients waiting to log in leave room for one more from the
// newcomer's address.
bool HasRoomForWaitingLogin(const SSystem::SPointerArray<ZGLMediaStreamingServer::Instance>& list,
                            const ZGLMediaStreamingServer::Instance* newcomer) {
  unsigned waiting = 0;
  unsigned fromAddress = 0;
  for (ZGLMediaStreamingServer::Instance* client : list) {
    if (client->m_bLoggedIn) {
      continue;
    }
    ++waiting;
    if (client->m_nPeerAddress == newcomer->m_nPeerAddress) {
      ++fromAddress;
    }
  }
  return waiting < SSystem::kMaxWaitingLogins &&
         fromAddress < SSystem::kMaxWaitingLoginsPerAddress;
}

}  // namespace

ZGLMediaStreamingServer::ZGLMediaStreamingServer() : ZGLMediaStreamingServer(Timing()) {}

ZGLMediaStreamingServer::ZGLMediaStreamingServer(const Timing& timing) : m_timing(timing) {}

ZGLMediaStreamingServer::~ZGLMediaStreamingServer() {
  m_threadAccept.Close();
  m_threadUDP.Close();
  delete m_pUDPProcedure;
}

void ZGLMediaStreamingServer::BindPorts() {
  m_nTCPBindError = 0;
  m_nUDPBindError = 0;
  if (m_socketListen.Create(m_nTCPPort, SSystem::SSocket::KIND_STREAM, nullptr) != 0 ||
      m_socketListen.Listen(kListenBacklog) != 0 || !m_socketListen.SetNonBlocking()) {
    m_nTCPBindError = errno != 0 ? errno : EINVAL;
    m_socketListen.Close();
    SSystem::Trace("ZGLMediaStreamingServer: cannot bind TCP port %d: %s.\n", m_nTCPPort,
                   std::strerror(m_nTCPBindError));
  } else {
    m_nTCPPort = m_socketListen.GetLocalPort();
  }
  if (m_socketUDP.Create(m_nUDPPort, SSystem::SSocket::KIND_DATAGRAM, nullptr) != 0) {
    m_nUDPBindError = errno != 0 ? errno : EINVAL;
    m_socketUDP.Close();
    SSystem::Trace("ZGLMediaStreamingServer: cannot bind UDP port %d: %s.\n", m_nUDPPort,
                   std::strerror(m_nUDPBindError));
  } else {
    m_nUDPPort = m_socketUDP.GetLocalPort();
  }
}

int ZGLMediaStreamingServer::Open(int tcpPort, int udpPort) {
  if (m_bOpen) {
    return 1;
  }
  m_nTCPPort = tcpPort;
  m_nUDPPort = udpPort;
  m_evStop.Create(false);
  m_hWake = ZPlatform::CreateWakeHandle();
  if (m_hWake < 0) {
    return 1;
  }
  errno = 0;
  BindPorts();

  delete m_pUDPProcedure;
  m_pUDPProcedure = new UDPProcedure(this);
  m_threadUDP.Close();
  m_threadUDP.SetName(u"stream udp");
  if (m_threadUDP.Begin(m_pUDPProcedure) != 0) {
    StopThreads();
    return 1;
  }
  m_threadAccept.Close();
  m_threadAccept.SetName(u"stream accept");
  if (m_threadAccept.Begin(this) != 0) {
    StopThreads();
    return 1;
  }
  m_bOpen = true;
  return 0;
}

void ZGLMediaStreamingServer::StopThreads() {
  m_evStop.SetSignal();
  ZPlatform::SignalWakeHandle(m_hWake);
  for (SSystem::SThread* thread : {&m_threadAccept, &m_threadUDP}) {
    if (thread->GetProcedure() != nullptr) {
      thread->Wait(SSystem::WAIT_INFINITE);
    }
    thread->Close();
  }
  ZPlatform::CloseWakeHandle(m_hWake);
  m_hWake = -1;
  delete m_pUDPProcedure;
  m_pUDPProcedure = nullptr;
}

int ZGLMediaStreamingServer::Close() {
  if (!m_bOpen) {
    return 1;
  }
  StopThreads();
  m_bOpen = false;
  {
    SCriticalSection::Scope scope(m_lock);
    for (Instance* client : m_arrayClients) {
      client->SetClosing();
    }
  }
  while (__atomic_load_n(&m_nLiveClients, __ATOMIC_ACQUIRE) != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kCloseStep));
  }
  return 0;
}

void ZGLMediaStreamingServer::Run() {
  if (!m_socketListen.IsOpen()) {
    return;
  }
  for (;;) {
    const unsigned events = m_socketListen.WaitReadable(m_hWake, -1);
    if ((events & (ZPlatform::SOCKET_WOKEN | ZPlatform::SOCKET_WAIT_FAILED)) != 0) {
      return;
    }
    if ((events & ZPlatform::SOCKET_READABLE) == 0) {
      continue;
    }
    auto* client = new Instance(this);
    if (client->AcceptClient(m_socketListen) == 0) {
      continue;
    }
    // No peer address: the accept itself failed.
    const bool failed = client->m_strPeerAddress.IsEmpty();
    client->Release();
    if (failed && m_evStop.Wait(kAcceptFailurePause) == SSystem::WAIT_ACQUIRED) {
      return;
    }
  }
}

void ZGLMediaStreamingServer::Refuse(Instance* client, const char* trace) {
  SSystem::Trace(trace, client->m_strPeerAddress.GetMultiByte());
  static const char kBye[] = "999 bye\n";
  client->m_socket.Write(kBye, sizeof(kBye) - 1);
  client->m_socket.GetSentEvent().Wait(m_timing.refusalWait);
  client->m_socket.Close();
}

int ZGLMediaStreamingServer::AdmitClient(Instance* client) {
  const char* refusal = nullptr;
  {
    SCriticalSection::Scope scope(m_lock);
    const int entry = m_tableFailures.Find(client->m_strPeerAddress);
    if (entry >= 0 && m_tableFailures.GetValueAt(static_cast<unsigned>(entry)).count >= kBanFailures) {
      refusal = "ZGLMediaStreamingServer: deny connect %s.\n";
    } else if (GetLoggedInCount() >= static_cast<unsigned>(m_nMaxConnection > 0 ? m_nMaxConnection : 0)) {
      refusal = "ZGLMediaStreamingServer: too many connection %s.\n";
    } else if (!HasRoomForWaitingLogin(m_arrayClients, client)) {
      refusal = "ZGLMediaStreamingServer: too many waiting logins %s.\n";
    } else {
      m_arrayClients.Add(client);
      __atomic_add_fetch(&m_nLiveClients, 1, __ATOMIC_RELAXED);
      SSystem::Trace("ZGLMediaStreamingServer: connect client %s.\n",
                     client->m_strPeerAddress.GetMultiByte());
      client->m_thread.SetName(u"stream client");
      if (client->m_thread.Begin(client) == 0) {
        return 0;
      }
      // The accept loop's release stays the only one.
      m_arrayClients.RemoveBetween(m_arrayClients.GetLength() - 1, 1);
      __atomic_sub_fetch(&m_nLiveClients, 1, __ATOMIC_RELEASE);
      return 1;
    }
  }
  Refuse(client, refusal);
  return 1;
}

bool ZGLMediaStreamingServer::AdmitLogin(Instance* client) {
  SCriticalSection::Scope scope(m_lock);
  if (GetLoggedInCount() >= static_cast<unsigned>(m_nMaxConnection > 0 ? m_nMaxConnection : 0)) {
    return false;
  }
  client->m_bLoggedIn = true;
  CountLoginFailure(client->m_strPeerAddress, true);
  return true;
}

unsigned ZGLMediaStreamingServer::GetClientCount() {
  SCriticalSection::Scope scope(m_lock);
  return m_arrayClients.GetLength();
}

ZGLMediaStreamingServer::Instance* ZGLMediaStreamingServer::GetClientAt(unsigned index) {
  SCriticalSection::Scope scope(m_lock);
  if (index >= m_arrayClients.GetLength()) {
    return nullptr;
  }
  m_arrayClients[index]->AddRef();
  return m_arrayClients[index];
}

unsigned ZGLMediaStreamingServer::GetLoggedInCount() {
  SCriticalSection::Scope scope(m_lock);
  unsigned count = 0;
  for (Instance* client : m_arrayClients) {
    count += client->m_bLoggedIn ? 1 : 0;
  }
  return count;
}

void ZGLMediaStreamingServer::RemoveInstance(Instance* client) {
  bool removed = false;
  {
    SCriticalSection::Scope scope(m_lock);
    for (unsigned i = 0; i < m_arrayClients.GetLength(); ++i) {
      if (m_arrayClients[i] == client) {
        m_arrayClients.RemoveBetween(i, 1);
        removed = true;
        break;
      }
    }
  }
  if (removed) {
    client->Release();
    if (__atomic_sub_fetch(&m_nLiveClients, 1, __ATOMIC_RELEASE) == 0) {
      // Touches nothing of the server, which may go from here on.
      GiveBackFreedMemory();
    }
  }
}

void ZGLMediaStreamingServer::GiveBackFreedMemory() {
  // The pictures of the clients just gone were large blocks, which the
  // engine heap keeps for reuse, as caches elsewhere keep theirs; with no
  // client left nothing reuses them soon.
  SSystem::CallLowMemoryCallbacks();
  malloc_trim(0);
}

void ZGLMediaStreamingServer::ForgetOldestFailure() {
  int oldest = -1;
  for (bool banned : {false, true}) {
    for (unsigned i = 0; i < m_tableFailures.GetLength(); ++i) {
      const LoginFailure& failure = m_tableFailures.GetValueAt(i);
      if ((failure.count >= kBanFailures) == banned &&
          (oldest < 0 || failure.serial < m_tableFailures.GetValueAt(static_cast<unsigned>(oldest)).serial)) {
        oldest = static_cast<int>(i);
      }
    }
    if (oldest >= 0) {
      m_tableFailures.RemoveAt(static_cast<unsigned>(oldest));
      return;
    }
  }
}

void ZGLMediaStreamingServer::CountLoginFailure(const char16_t* address, bool clear) {
  SCriticalSection::Scope scope(m_lock);
  unsigned position;
  int entry = m_tableFailures.Search(address, position);
  if (clear) {
    if (entry >= 0) {
      m_tableFailures.RemoveAt(static_cast<unsigned>(entry));
    }
    return;
  }
  if (entry < 0) {
    if (m_tableFailures.GetLength() >= SSystem::kMaxLoginFailureAddresses) {
      ForgetOldestFailure();
    }
    entry = static_cast<int>(m_tableFailures.Insert(address, LoginFailure{0, m_nFailureSerial++}));
  }
  ++m_tableFailures.GetValueAt(static_cast<unsigned>(entry)).count;
}

uint32_t ZGLMediaStreamingServer::GetLoginFailures(const char16_t* address) {
  SCriticalSection::Scope scope(m_lock);
  return m_tableFailures.GetAs(address).count;
}

int ZGLMediaStreamingServer::SendDatagram(const void* data, int length, const sockaddr* address,
                                          int addressLength) {
  SCriticalSection::Scope scope(m_lock);
  if (!m_socketUDP.IsOpen()) {
    return 1;
  }
  return m_socketUDP.SendTo(data, length, address, addressLength);
}

void ZGLMediaStreamingServer::RunUDP() {
  if (!m_socketUDP.IsOpen()) {
    return;
  }
  SSystem::SArray<unsigned char> buffer;
  buffer.SetLength(static_cast<unsigned>(kMaxDatagramBytes));
  for (;;) {
    const unsigned events = m_socketUDP.WaitReadable(m_hWake, -1);
    if ((events & (ZPlatform::SOCKET_WOKEN | ZPlatform::SOCKET_WAIT_FAILED)) != 0) {
      return;
    }
    while ((events & ZPlatform::SOCKET_READABLE) != 0) {
      sockaddr_storage sender;
      int senderLength = sizeof(sender);
      int received;
      {
        SCriticalSection::Scope scope(m_lock);
        received = m_socketUDP.ReceiveFrom(buffer.GetData(), static_cast<int>(buffer.GetLength()),
                                           reinterpret_cast<sockaddr*>(&sender), &senderLength);
      }
      if (received > 0) {
        OnReceiveDatagram(buffer.GetData(), received, reinterpret_cast<sockaddr*>(&sender),
                          senderLength);
      }
      const unsigned more = m_socketUDP.WaitReadable(m_hWake, 0);
      if ((more & (ZPlatform::SOCKET_WOKEN | ZPlatform::SOCKET_WAIT_FAILED)) != 0) {
        return;
      }
      if ((more & ZPlatform::SOCKET_READABLE) == 0) {
        break;
      }
    }
  }
}

ZGLMediaStreamingServer::Instance* ZGLMediaStreamingServer::FindBoundClient(
    const sockaddr* sender, int senderLength) {
  SCriticalSection::Scope scope(m_lock);
  for (Instance* client : m_arrayClients) {
    const SSystem::SArray<unsigned char>& bound = client->m_arrayUDPAddress;
    if (bound.GetLength() == static_cast<unsigned>(senderLength) &&
        std::memcmp(bound.GetData(), sender, bound.GetLength()) == 0) {
      client->AddRef();
      return client;
    }
  }
  return nullptr;
}

ZGLMediaStreamingServer::Instance* ZGLMediaStreamingServer::FindClientByToken(
    const char16_t* token, const sockaddr* sender, int senderLength) {
  SCriticalSection::Scope scope(m_lock);
  for (Instance* client : m_arrayClients) {
    if (!client->m_strToken.IsEmpty() && client->m_strToken.Compare(token) == 0) {
      if (!client->IsFromPeer(sender, senderLength)) {
        return nullptr;
      }
      client->AddRef();
      return client;
    }
  }
  return nullptr;
}

void ZGLMediaStreamingServer::OnReceiveDatagram(const void* datagram, int size,
                                                const sockaddr* sender, int senderLength) {
  size_t textLength;
  const char* text = CheckClientDatagram(datagram, size > 0 ? static_cast<size_t>(size) : 0,
                                         textLength);
  if (text == nullptr || sender == nullptr || senderLength < static_cast<int>(sizeof(sockaddr_in)) ||
      senderLength > static_cast<int>(sizeof(sockaddr_storage)) || sender->sa_family != AF_INET) {
    return;
  }
  SXMLDocument document;
  if (document.ReadDocument(text, textLength, nullptr) != 0) {
    return;
  }
  const int index = document.FindChild(SXMLDocument::nodeElement, u"commands");
  if (index < 0) {
    return;
  }
  SXMLDocument* commands = document.m_arrayChildren[static_cast<unsigned>(index)];
  Instance* bound = FindBoundClient(sender, senderLength);
  for (SXMLDocument* element : commands->m_arrayChildren) {
    if (element == nullptr || element->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    if (bound != nullptr) {
      bound->OnUdpCommand(element, sender, senderLength);
      continue;
    }
    if (element->m_strTag.Compare(u"login") != 0) {
      continue;
    }
    const SString token = element->GetAttrString(u"token");
    if (Instance* client = FindClientByToken(token, sender, senderLength)) {
      client->OnUdpCommand(element, sender, senderLength);
      client->Release();
    }
  }
  if (bound != nullptr) {
    bound->Release();
  }
}

}  // namespace ZorvikGL
