// ZorvikGL::ZGLMediaStreamingServer: the network front of the remote desktop
// server. It listens on a TCP port for clients and receives their UDP command
// datagrams on a second port, keeps the list of connected clients
// (ZGLMediaStreamingServer::Instance) and the addresses whose logins failed,
// and sends every datagram of every client from its UDP socket.
//
// Admission: an address with kBanFailures failed logins, or one that arrives
// when max connections clients are logged in, gets "999 bye". Connections that
// have not logged in yet count apart, at most kMaxWaitingLogins in all and
// kMaxWaitingLoginsPerAddress from one address, so silent connections never
// keep a client out.
#pragma once

#include <cstdint>

#include "app/zgl_streaming_socket.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"

struct sockaddr;

namespace ZorvikGL {

class ZGLMediaStreamingServer : public VKLObject, public SSystem::SProcedure {
  VKL_DECLARE_RUNTIME_CLASS(ZGLMediaStreamingServer, VKLObject, SSystem::SProcedure)

 public:
  class Instance;
  class UDPProcedure;
  class SoundProcedure;
  class VideoProcedure;

  // Failed logins after which an address is refused until one succeeds.
  static constexpr uint32_t kBanFailures = 5;
  // How often the reply to a UDP "login" is sent while sends fail.
  static constexpr int kLoginReplyTries = 5;

  // How long a client may take to log in, how long a logged-in client may
  // stay silent, and how long a refused or failed client's last line may take
  // to leave (milliseconds). Tests shorten them.
  struct Timing {
    int64_t loginWait = 60000;
    int64_t idleLimit = 1800000;
    int64_t refusalWait = 1000;
  };

  // One address with failed logins: how many since its last success, and
  // when it was first counted (a serial that orders the entries by age).
  struct LoginFailure {
    uint32_t count;
    uint64_t serial;
  };

  ZGLMediaStreamingServer();
  explicit ZGLMediaStreamingServer(const Timing& timing);
  ~ZGLMediaStreamingServer() override;
  ZGLMediaStreamingServer(const ZGLMediaStreamingServer&) = delete;
  ZGLMediaStreamingServer& operator=(const ZGLMediaStreamingServer&) = delete;

  // Binds the TCP and UDP ports and starts the accept and UDP threads. 0 on
  // success, also when a port could not be bound (GetTCPBindError and
  // GetUDPBindError tell); 1 when the server is already open or a thread
  // cannot be started (nothing is then left running).
  int Open(int tcpPort, int udpPort);
  // Stops both threads, tells every client to end and returns once the list
  // is empty: 0, or 1 when the server is not open.
  int Close();
  bool IsOpen() const { return m_bOpen; }

  // The errno of the last Open's bind of each port, 0 when it was bound.
  int GetTCPBindError() const { return m_nTCPBindError; }
  int GetUDPBindError() const { return m_nUDPBindError; }
  // The ports bound by the last Open (their numbers, also when 0 was asked).
  int GetTCPPort() const { return m_nTCPPort; }
  int GetUDPPort() const { return m_nUDPPort; }
  const Timing& GetTiming() const { return m_timing; }

  // Removes the client from the list and releases the list's reference.
  void RemoveInstance(Instance* client);
  // Adds a failed login of address, or (clear) forgets its failures.
  void CountLoginFailure(const char16_t* address, bool clear);
  // The failures counted for address.
  uint32_t GetLoginFailures(const char16_t* address);
  // Sends one datagram from the UDP socket under the server lock: the bytes
  // sent, 0 when the send failed, 1 when the UDP socket is not open.
  int SendDatagram(const void* data, int length, const sockaddr* address, int addressLength);
  // Checks one received datagram and hands its commands to their client.
  void OnReceiveDatagram(const void* datagram, int size, const sockaddr* sender,
                         int senderLength);
  // The accept loop.
  void Run() override;

  // Admission of an accepted client (the accept thread): appended and its
  // thread started, 0; refused, 1 (the caller releases it).
  int AdmitClient(Instance* client);
  // A client whose answer was right asks to count as logged in: false when
  // max connections clients are logged in already.
  bool AdmitLogin(Instance* client);
  // Clients in the list, and those of them logged in.
  unsigned GetClientCount();
  // The client at index of the list with a reference that the caller
  // releases; null past the end.
  Instance* GetClientAt(unsigned index);
  unsigned GetLoggedInCount();
  // Gives the memory that freed blocks still hold back to the system (the
  // engine heap's cached pages and what the low-memory callbacks release,
  // and what the standard allocator can trim): when the last client has
  // left, and after the profile was saved.
  static void GiveBackFreedMemory();
  // Set by Close: reply retries and waits end early.
  bool IsStopping() { return m_evStop.IsSignaled(); }
  SSystem::SSignalEvent& GetStopEvent() { return m_evStop; }

  // Written by the application while the server is closed; read by the
  // clients.
  int m_nMaxConnection = 1;
  SSystem::SString m_strRecDevice;
  SSystem::SString m_strPassword;

 private:
  friend class UDPProcedure;

  // The UDP loop.
  void RunUDP();
  // Binds both ports; records the errors.
  void BindPorts();
  // Ends a refused connection after "999 bye".
  void Refuse(Instance* client, const char* trace);
  // Under the lock: the client bound to this UDP sender, or the client named
  // by token whose TCP peer has the sender's address; with a reference.
  Instance* FindBoundClient(const sockaddr* sender, int senderLength);
  Instance* FindClientByToken(const char16_t* token, const sockaddr* sender, int senderLength);
  // Under the lock: makes room for one more address in the failure table.
  void ForgetOldestFailure();
  void StopThreads();

  Timing m_timing;
  int m_nTCPPort = 0;
  int m_nUDPPort = 0;
  int m_nTCPBindError = 0;
  int m_nUDPBindError = 0;
  bool m_bOpen = false;
  SSystem::SSignalEvent m_evStop;
  // Ends the threads' socket waits (a wake handle), created by Open.
  int m_hWake = -1;
  SSystem::SThread m_threadAccept;
  ZGLStreamingSocket m_socketListen;
  SSystem::SThread m_threadUDP;
  UDPProcedure* m_pUDPProcedure = nullptr;
  ZGLStreamingSocket m_socketUDP;
  SSystem::SCriticalSection m_lock;
  SSystem::SPointerArray<Instance> m_arrayClients;
  // Admitted clients whose thread has not yet left RemoveInstance. Close
  // returns only once it is 0: the last thing a client thread does to the
  // server is to lower it (atomically), so the server may go right after.
  int m_nLiveClients = 0;
  SSystem::SStrSortArray<LoginFailure> m_tableFailures;
  uint64_t m_nFailureSerial = 0;
};

}  // namespace ZorvikGL
