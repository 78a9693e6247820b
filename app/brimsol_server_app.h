// SBrimsolServerApp: the state the program's parts share: the profile with
// the account values read from it, and the streaming server started from it.
#pragma once

#include <string>

#include "app/zgl_media_streaming_server.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_app_profile.h"

class SBrimsolServerApp {
 public:
  // Results of StartServer.
  enum { serverRunning = 0, serverNotOpened = 1, serverSettingsInvalid = 2 };

  SBrimsolServerApp();
  // With a running server closed.
  explicit SBrimsolServerApp(const ZorvikGL::ZGLMediaStreamingServer::Timing& timing);
  ~SBrimsolServerApp();
  SBrimsolServerApp(const SBrimsolServerApp&) = delete;
  SBrimsolServerApp& operator=(const SBrimsolServerApp&) = delete;

  // $XDG_CONFIG_HOME/Kelto soft/BrimsolServer/brimsol.profile.
  static SSystem::SString GetDefaultProfilePath();
  // Reads the profile at path under the configured key, or, when it cannot
  // be read, starts an empty one bound to path; then takes the account values
  // from it. 0 when the file was read, 1 for a new profile.
  int LoadProfile(const char16_t* path);
  // Takes the account values (no_inquire, user_id) from the profile.
  void ReadAccountValues();
  // Writes the account values into the profile and saves it (mode 0600): 0,
  // or 1 when it could not be saved.
  int SaveProfile();

  // (Re)starts the server from the profile's "server" element: closes a
  // running server, checks every value (serverSettingsInvalid with the
  // message in GetStartError, nothing opened), opens the server on the ports
  // (serverNotOpened when a thread could not start). A port that cannot be
  // bound leaves the server running without it: see GetBindFailure.
  int StartServer();
  void StopServer();
  bool IsServerRunning() const { return m_bServerRunning; }
  const SSystem::SString& GetStartError() const { return m_strStartError; }
  // What keeps the running server from one of its ports ("TCP port 186:
  // Permission denied"), empty when both are bound; with the fix appended
  // when withFix is set.
  std::string GetBindFailure(bool withFix) const;
  // One line for the tray's tooltip: "Brimsol", or what is wrong.
  std::string GetStatusText() const;

  // Account operations, carried out by the account service. Each returns 0,
  // or 1 with a message for the user.
  int RunAccountCommand(int command, const std::string& mail, std::string& message);
  // Whether the start offers the account dialog (no account and not declined).
  bool ShouldOfferAccount() const { return !m_bNoInquire && m_strUserId.IsEmpty(); }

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
  SSystem::SString m_strStartError;
};
