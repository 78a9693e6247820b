// SBrimsolServerApp: the state the program's parts share: the profile with
// the account values read from it, the streaming server started from it, the
// account service's client and the host-refresh thread.
//
// The user id and the registered flag change only under the engine lock
// (SSystem::LockSystem), and other threads read them under it; the main
// thread, their only writer, may read them without it. Exchanges with the
// account service run outside the engine lock, one at a time (the refresh
// thread's and the main thread's alike), each bounded by the request limits.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "app/zgl_media_streaming_server.h"
#include "common/system/s_internet_session.h"
#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/zgl_app_profile.h"

namespace SSystem {
class SXMLDocument;
}

class SBrimsolServerApp : public SSystem::SProcedure {
 public:
  // The account service's timing, in milliseconds: the host's registration
  // period, how often the refresh thread looks for the stop, and the limits
  // of one request (connecting, and the whole exchange).
  struct AccountTiming {
    int64_t refreshPeriod = 1800000;
    int64_t stopCheckInterval = 1000;
    int64_t connectTimeout = 10000;
    int64_t requestTimeout = 30000;
  };

  // Results of StartServer.
  enum { serverRunning = 0, serverNotOpened = 1, serverSettingsInvalid = 2 };

  SBrimsolServerApp();
  // With a running server closed.
  explicit SBrimsolServerApp(const ZorvikGL::ZGLMediaStreamingServer::Timing& timing);
  // Stops the refresh thread (which removes the host) and the server.
  ~SBrimsolServerApp() override;
  SBrimsolServerApp(const SBrimsolServerApp&) = delete;
  SBrimsolServerApp& operator=(const SBrimsolServerApp&) = delete;

  // $XDG_CONFIG_HOME/Kelto soft/BrimsolServer/brimsol.profile.
  static SSystem::SString GetDefaultProfilePath();
  // Reads the profile at path under the configured key, or, when it cannot
  // be read, starts an empty one bound to path; then takes the account values
  // from it. 0 when the file was read, 1 for a new profile.
  int LoadProfile(const char16_t* path);
  // Takes the account values (no_inquire, user_id, service_url) from the
  // profile; the registered flag follows the user id.
  void ReadAccountValues();
  // Writes the account values into the profile and saves it (mode 0600): 0,
  // or 1 when it could not be saved.
  int SaveProfile();

  // (Re)starts the server from the profile's "server" element: closes a
  // running server, checks every value (serverSettingsInvalid with the
  // message in GetStartError, nothing opened), opens the server on the ports
  // (serverNotOpened when a thread could not start). A port that cannot be
  // bound leaves the server running without it: see GetBindFailure.
  int OpenServer();
  // OpenServer; whatever its result, the refresh thread runs afterwards
  // (StartRefresh).
  int StartServer();
  void StopServer();
  bool IsServerRunning() const { return m_bServerRunning; }
  const SSystem::SString& GetStartError() const { return m_strStartError; }
  // What keeps the running server from one of its ports ("TCP port 186:
  // Permission denied"), empty when both are bound; with the fix appended
  // when withFix is set.
  std::string GetBindFailure(bool withFix) const;
  // Results of ProbePorts.
  enum { portsFree = 0, portsTaken = 1, portsNeedRight = 3 };
  // Whether the ports of the profile's settings can be bound now, as the
  // server binds them (each bound and let go at once): portsFree;
  // portsNeedRight when a port is refused for want of the right to bind it
  // (below 1024 for a user other than root), portsTaken for any other
  // failure, with what failed and the fix in failure. A port out of range is
  // left to the settings check.
  int ProbePorts(std::string& failure);
  // One line for the tray's tooltip: "Brimsol", or what is wrong.
  std::string GetStatusText() const;

  // The account service (brimsol_server_app_account.cpp). Each request
  // returns 0, -1 (not sent, or no whole reply), -2 (no usable reply) or the
  // service's own code, with the error text: a fixed text for -1 and -2, else
  // the reply's `err` (empty when missing). Without a service address every
  // request is -1 and nothing is sent.
  //
  // One form post (UTF-16 form text) to the service; the reply stays in reply.
  int PostRequest(SSystem::SXMLDocument& reply, SSystem::SString& error, const char16_t* form);
  // login: the session id of the account's user id.
  int Login(SSystem::SString& sessionId, SSystem::SString& error);
  // login, then reg_host with this computer's name and IPv4 address.
  int RegisterHost(SSystem::SString& error);
  // login, then del_host.
  int UnregisterHost(SSystem::SString& error);
  // MD5 (upper-case hexadecimal) of the user id and the machine identifier.
  SSystem::SString GetMID();
  // MD5 of the session id and GetMID.
  SSystem::SString GetHMID(const SSystem::SString& sessionId);
  bool HasAccountService();
  // The session that carries the service's requests (its time-outs come
  // from the account timing; tests name the authorities it trusts).
  SSystem::SInternetSession& GetAccountSession() { return m_sessionAccount; }
  void SetAccountTiming(const AccountTiming& timing);

  // The account commands, without their dialogs and boxes.
  //
  // The account form for mail (the account dialog's "登録"): the user id
  // becomes mail, unregistered, and the form is sent. On 1 the account is
  // kept as registered; on any other failure the user id is emptied again.
  int RequestAccount(const SSystem::SString& mail, SSystem::SString& error);
  // RegisterHost; 0 sets the registered flag.
  int ConfirmAccount(SSystem::SString& error);
  // Forgets the account (user id empty, not registered).
  void ForgetAccount();
  // login, then del_client. The account is forgotten when the service
  // answered (0 or positive), kept otherwise (negative).
  int RemoveHost(SSystem::SString& error);
  // del_account of the user id, without a login; 0 forgets the account.
  int DeleteAccount(SSystem::SString& error);
  // The end of the user's session: the host is removed at once (result not
  // shown), when an account is set.
  void EndSession();

  // The host-refresh thread: registers the host at once when an account is
  // registered, then every refresh period, and removes it at the stop.
  void Run() override;
  // Starts the thread unless it runs.
  void StartRefresh();
  // Signals the stop and waits for the thread (bounded: its last exchange
  // is limited by the request limits).
  void StopRefresh();

  // Whether the start offers the account dialog: no account, not declined,
  // and a service to register with.
  bool ShouldOfferAccount() { return !m_bNoInquire && m_strUserId.IsEmpty() && HasAccountService(); }

  ZorvikGL::ZGLAppProfile m_profile;
  SSystem::SString m_strProfileKey;
  // Mirrors the profile's no_inquire.
  bool m_bNoInquire = false;
  // The host is registered with the account service.
  bool m_bRegistered = false;
  // The account's e-mail address, empty without an account.
  SSystem::SString m_strUserId;
  ZorvikGL::ZGLMediaStreamingServer m_server;
  bool m_bServerRunning = false;

 private:
  // The account as one exchange uses it, read under the engine lock.
  struct AccountState {
    SSystem::SString userId;
    SSystem::SString serviceUrl;
    bool registered;
  };
  AccountState GetAccountState();
  // The requests for a given user id.
  int LoginAs(const SSystem::SString& userId, SSystem::SString& sessionId,
              SSystem::SString& error);
  int RegisterHostAs(const SSystem::SString& userId, SSystem::SString& error);
  // login, then the form of command with the session id, the host hash and
  // moreFields ("&name=value...", encoded).
  int SendHostForm(const SSystem::SString& userId, const char16_t* command,
                   const SSystem::SString& moreFields, SSystem::SString& error);
  void SetAccount(const SSystem::SString& userId, bool registered);
  // The refresh thread's exchange, made only when the account is still
  // registered once it is the thread's turn: false when it was not made.
  bool ExchangeForRegisteredHost(bool registering, int& result, SSystem::SString& error);

  SSystem::SString m_strStartError;
  // The service's scheme and host (service_url), empty for none.
  SSystem::SString m_strServiceUrl;
  SSystem::SInternetSession m_sessionAccount;
  // Held by each exchange with the service, never with the engine lock.
  std::mutex m_mutexExchange;
  AccountTiming m_timingAccount;
  SSystem::SSignalEvent m_eventStop;
  SSystem::SThread m_threadRefresh;
  bool m_bRefreshStarted = false;
};
