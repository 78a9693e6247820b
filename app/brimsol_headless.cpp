// The headless server: no display, no dialogs; the console says what the
// user needs to know.
#include <cstdio>

#include "app/brimsol_application.h"
#include "app/brimsol_event_loop.h"
#include "app/brimsol_server_app.h"
#include "app/brimsol_settings.h"

using SSystem::SString;

namespace {

// A first start without a usable password cannot ask for one: it makes one,
// saves it and says it once.
bool ProvidePassword(SBrimsolServerApp& app) {
  SBrimsolServerSettings settings;
  settings.Read(app.m_profile);
  SString message;
  if (CheckBrimsolSetting(settingPassword, settings.password, message) == 0) {
    return true;
  }
  if (!GenerateBrimsolPassword(settings.password)) {
    std::fprintf(stderr, "brimsol-server: no random bytes for a password\n");
    return false;
  }
  WriteBrimsolSetting(app.m_profile, settingPassword, settings.password);
  if (app.SaveProfile() != 0) {
    std::fprintf(stderr, "brimsol-server: cannot save the profile %s\n",
                 app.m_profile.GetFilePath().GetMultiByte());
    return false;
  }
  std::printf("Generated password: %s (TCP port %lld, UDP port %lld)\n",
              settings.password.GetMultiByte(), static_cast<long long>(settings.tcpPort),
              static_cast<long long>(settings.udpPort));
  std::fflush(stdout);
  return true;
}

}  // namespace

int RunBrimsolHeadless(SBrimsolServerApp& app, SBrimsolEventLoop& loop) {
  // Ports it cannot bind end the start before a password is made and shown:
  // one shown by a start that then failed would never be shown again.
  std::string failure;
  if (app.ProbePorts(failure) != SBrimsolServerApp::portsFree) {
    std::fprintf(stderr, "brimsol-server: cannot bind %s\n", failure.c_str());
    return 1;
  }
  if (!ProvidePassword(app)) {
    return 1;
  }
  switch (app.OpenServer()) {
    case SBrimsolServerApp::serverSettingsInvalid:
      std::fprintf(stderr, "brimsol-server: the profile's %s Change it with --set NAME=VALUE.\n",
                   app.GetStartError().GetMultiByte());
      return 2;
    case SBrimsolServerApp::serverNotOpened:
      std::fprintf(stderr, "brimsol-server: %s\n", app.GetStartError().GetMultiByte());
      return 1;
    default:
      break;
  }
  failure = app.GetBindFailure(true);
  if (!failure.empty()) {
    std::fprintf(stderr, "brimsol-server: cannot bind %s\n", failure.c_str());
    app.StopServer();
    return 1;
  }
  app.StartRefresh();
  std::printf("brimsol-server: serving on TCP port %d and UDP port %d\n",
              app.m_server.GetTCPPort(), app.m_server.GetUDPPort());
  std::fflush(stdout);
  EndBrimsolAccountSession(app, loop.Run());
  app.StopServer();
  if (app.SaveProfile() != 0) {
    std::fprintf(stderr, "brimsol-server: cannot save the profile %s\n",
                 app.m_profile.GetFilePath().GetMultiByte());
  }
  return 0;
}
