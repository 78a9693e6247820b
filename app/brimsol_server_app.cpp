// The program's shared state: profile, account values, server.
#include "app/brimsol_server_app.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "app/brimsol_settings.h"
#include "common/system/s_file.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_socket.h"
#include "common/system/s_stopwatch.h"

using SSystem::SString;

namespace {

constexpr char16_t kApplicationName[] = u"BrimsolServer";

// The program's own file, for the fix that names it.
std::string ProgramPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : "brimsol-server";
}

// One port's bind failure, with the fix when asked for.
std::string DescribeBindFailure(const char* protocol, const char* setting, int port, int error,
                                bool withFix) {
  std::string text = std::string(protocol) + " port " + std::to_string(port) + ": " +
                     std::strerror(error);
  if (withFix && error == EACCES) {
    text += " (ports below 1024 need root or the capability cap_net_bind_service: as root, setcap "
            "cap_net_bind_service=+ep " +
            ProgramPath() + " (again after each build); or choose another port with --set " +
            setting + "=NUMBER above 1023)";
  } else if (withFix) {
    text += std::string(" (choose another port with --set ") + setting + "=NUMBER)";
  }
  return text;
}

// What binding port of kind (as the server binds it) comes to: 0, or the
// error.
int ProbeBind(int port, uint64_t kind) {
  SSystem::SSocket socket;
  errno = 0;
  if (socket.Create(port, kind, nullptr) != 0 ||
      (kind == SSystem::SSocket::KIND_STREAM && socket.Listen(1) != 0)) {
    return errno != 0 ? errno : EINVAL;
  }
  return 0;
}

}  // namespace

SBrimsolServerApp::SBrimsolServerApp() : SBrimsolServerApp(ZorvikGL::ZGLMediaStreamingServer::Timing()) {}

SBrimsolServerApp::SBrimsolServerApp(const ZorvikGL::ZGLMediaStreamingServer::Timing& timing)
    : m_server(timing) {
  ZorvikGL::ZGLAppProfile::GetKeyText(m_strProfileKey, kApplicationName);
  m_sessionAccount.Open();
  SetAccountTiming(AccountTiming());
}

SBrimsolServerApp::~SBrimsolServerApp() {
  StopRefresh();
  StopServer();
}

SString SBrimsolServerApp::GetDefaultProfilePath() {
  SString folder;
  SSystem::GetDefaultDirectory(folder, u"AppData", nullptr);
  return folder.CombinePath(u"Kelto soft/BrimsolServer/brimsol.profile");
}

int SBrimsolServerApp::LoadProfile(const char16_t* path) {
  int result = 0;
  if (m_profile.Load(path, m_strProfileKey) != 0) {
    m_profile.Reset(path);
    result = 1;
  }
  ReadAccountValues();
  return result;
}

int SBrimsolServerApp::SaveProfile() {
  SSystem::SXMLDocument* account = m_profile.GetElement(u"account");
  account->SetAttrInteger(u"no_inquire", m_bNoInquire ? 1 : 0);
  account->SetAttrString(u"user_id", m_strUserId);
  if (m_profile.GetFilePath().IsEmpty()) {
    return 1;
  }
  const int result = m_profile.Save(m_profile.GetFilePath(), m_strProfileKey);
  // The profile's compressor takes a few megabytes for the one save, which
  // the engine heap would otherwise keep for a reuse that does not come.
  ZorvikGL::ZGLMediaStreamingServer::GiveBackFreedMemory();
  return result;
}

void SBrimsolServerApp::StopServer() {
  if (m_bServerRunning) {
    m_server.Close();
    m_bServerRunning = false;
  }
}

int SBrimsolServerApp::StartServer() {
  const int result = OpenServer();
  StartRefresh();
  return result;
}

int SBrimsolServerApp::OpenServer() {
  StopServer();
  SBrimsolServerSettings settings;
  settings.Read(m_profile);
  const int invalid = settings.FindInvalid(m_strStartError);
  if (invalid >= 0) {
    const SString name(GetBrimsolSettingInfo(invalid).attribute);
    m_strStartError = name + u": " + m_strStartError;
    return serverSettingsInvalid;
  }
  m_strStartError.Empty();
  m_server.m_nMaxConnection = static_cast<int>(settings.maxConnection);
  m_server.m_strPassword = settings.password;
  m_server.m_strRecDevice = settings.recDevice;
  if (m_server.Open(static_cast<int>(settings.tcpPort), static_cast<int>(settings.udpPort)) != 0) {
    m_strStartError = u"the server's threads could not be started";
    return serverNotOpened;
  }
  m_bServerRunning = true;
  return serverRunning;
}

std::string SBrimsolServerApp::GetBindFailure(bool withFix) const {
  if (!m_bServerRunning) {
    return {};
  }
  std::string text;
  if (m_server.GetTCPBindError() != 0) {
    text = DescribeBindFailure("TCP", "tcp_port", m_server.GetTCPPort(), m_server.GetTCPBindError(),
                               withFix);
  }
  if (m_server.GetUDPBindError() != 0) {
    text += (text.empty() ? "" : "; ") +
            DescribeBindFailure("UDP", "udp_port", m_server.GetUDPPort(),
                                m_server.GetUDPBindError(), withFix);
  }
  return text;
}

int SBrimsolServerApp::ProbePorts(std::string& failure) {
  SBrimsolServerSettings settings;
  settings.Read(m_profile);
  failure.clear();
  int result = portsFree;
  std::string settingsToChange;
  const struct {
    int setting;
    int64_t port;
    uint64_t kind;
    const char* protocol;
    const char* name;
  } ports[] = {{settingTcpPort, settings.tcpPort, SSystem::SSocket::KIND_STREAM, "TCP", "tcp_port"},
               {settingUdpPort, settings.udpPort, SSystem::SSocket::KIND_DATAGRAM, "UDP", "udp_port"}};
  for (const auto& port : ports) {
    SString message;
    // A value out of range is the settings check's to report.
    if (CheckBrimsolSettingValue(port.setting, port.port, message) != 0) {
      continue;
    }
    const int error = ProbeBind(static_cast<int>(port.port), port.kind);
    if (error == 0) {
      continue;
    }
    failure += (failure.empty() ? "" : "; ") +
               DescribeBindFailure(port.protocol, port.name, static_cast<int>(port.port), error, false);
    settingsToChange += std::string(" --set ") + port.name + "=NUMBER";
    result = error == EACCES ? static_cast<int>(portsNeedRight) : std::max(result, static_cast<int>(portsTaken));
  }
  if (result == portsNeedRight) {
    failure += ". Ports below 1024 need root or the capability to bind them: as root, run setcap "
               "cap_net_bind_service=+ep " +
               ProgramPath() + " (again after each build), or choose ports above 1023 with" + settingsToChange;
  } else if (result == portsTaken) {
    failure += ". Choose free ports with" + settingsToChange;
  }
  return result;
}

std::string SBrimsolServerApp::GetStatusText() const {
  if (!m_strStartError.IsEmpty()) {
    return std::string("Brimsol: not serving: ") + m_strStartError.GetMultiByte();
  }
  const std::string failure = GetBindFailure(false);
  return failure.empty() ? "Brimsol" : "Brimsol: cannot bind " + failure;
}

void SBrimsolServerApp::StartRefresh() {
  if (m_bRefreshStarted) {
    return;
  }
  m_eventStop.Create(false);
  m_threadRefresh.SetName(u"brimsol host refresh");
  m_bRefreshStarted = m_threadRefresh.Begin(this) == 0;
}

void SBrimsolServerApp::StopRefresh() {
  if (!m_bRefreshStarted) {
    return;
  }
  m_eventStop.SetSignal();
  m_threadRefresh.Wait(SSystem::WAIT_INFINITE);
  m_threadRefresh.Close();
  m_eventStop.Close();
  m_bRefreshStarted = false;
}

bool SBrimsolServerApp::ExchangeForRegisteredHost(bool registering, int& result, SString& error) {
  std::lock_guard<std::mutex> exchange(m_mutexExchange);
  // Looked at once the exchange is this thread's turn: an account command
  // of the main thread may have changed the account meanwhile.
  const AccountState state = GetAccountState();
  if (!state.registered || state.userId.IsEmpty()) {
    return false;
  }
  result = registering ? RegisterHostAs(state.userId, error)
                       : SendHostForm(state.userId, u"del_host", SString(), error);
  return true;
}

void SBrimsolServerApp::Run() {
  const AccountTiming timing = m_timingAccount;
  // Set as if a whole period had passed, so that the first registration
  // follows at once.
  SSystem::SStopwatch sinceRegistration;
  sinceRegistration.SetMilliSec(timing.refreshPeriod);
  int result = 0;
  SString error;
  do {
    const AccountState state = GetAccountState();
    if (!state.registered || state.userId.IsEmpty()) {
      sinceRegistration.SetMilliSec(timing.refreshPeriod);
    } else if (sinceRegistration.GetMilliSec() >= timing.refreshPeriod) {
      if (ExchangeForRegisteredHost(true, result, error) && result != 0) {
        SSystem::Trace("error to update host: %d, %s\n", result, error.GetMultiByte());
      }
      sinceRegistration.Start();
    }
  } while (m_eventStop.Wait(timing.stopCheckInterval) == SSystem::WAIT_TIMEOUT);
  if (ExchangeForRegisteredHost(false, result, error) && result != 0) {
    SSystem::Trace("error to unload host: %d, %s\n", result, error.GetMultiByte());
  }
}
