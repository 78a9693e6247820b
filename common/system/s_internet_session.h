// SSystem::SInternetSession: the HTTP session that request files use.
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/s_object.h"
#include "common/system/s_string.h"

namespace ZPlatform {
struct HttpSession;
}

namespace SSystem {

// Requests on one session share cookies, name look-ups and TLS sessions and
// send the agent name "Zorvik2VM" unless they name their own. Proxies come
// from the environment (http_proxy, https_proxy, no_proxy). Settings apply to
// requests that connect after they change; any thread may use the session.
class ZORVIK_API SInternetSession : public SObject {
  VKL_DECLARE_RUNTIME_CLASS(SInternetSession, SObject)

 public:
  // A request fails when this long passes without any byte moving.
  static constexpr int64_t DEFAULT_TIMEOUT = 60000;

  SInternetSession() = default;
  SInternetSession(const SInternetSession&) = delete;
  SInternetSession& operator=(const SInternetSession&) = delete;
  // Closes the session and takes it out of the list.
  ~SInternetSession() override;

  // Closes an open session first. 0 when a session was obtained, else 1.
  int Open();
  bool IsOpen() const { return m_hSession != nullptr; }
  ZPlatform::HttpSession* GetHandle() const { return m_hSession; }

  // A PEM file of certificate authorities trusted instead of the system's
  // (empty: the system's). Certificates and host names are always checked.
  void SetCertificateFile(const char16_t* path);
  SString GetCertificateFile() const;
  // Milliseconds without progress after which a request fails; 0 or less:
  // no limit.
  void SetTimeout(int64_t milliseconds);
  int64_t GetTimeout() const;
  // Milliseconds after which a request fails however slowly its bytes keep
  // coming, from its sending to the end of its reply; 0 or less (the
  // default): no limit.
  void SetRequestLimit(int64_t milliseconds);
  int64_t GetRequestLimit() const;

  // The engine's start-up and shut-down: the default session with every
  // setting at its default. CreateDefault returns Open's result.
  static int CreateDefault();
  static void DeleteDefault();

  // The engine's list of sessions (nothing in the engine adds to it; closing
  // a session always takes it out), and the default session.
  static SInternetSession* m_pisFirst;
  static SInternetSession* m_pisDefault;

 private:
  void Close();
  // Joins the neighbours under the engine-wide mutex.
  void Unlink();

  ZPlatform::HttpSession* m_hSession = nullptr;
  SInternetSession* m_pPrevious = nullptr;
  SInternetSession* m_pNext = nullptr;
  mutable SCriticalSection m_lockSettings;
  SString m_strCertificateFile;
  int64_t m_nTimeout = DEFAULT_TIMEOUT;
  int64_t m_nRequestLimit = 0;
};

}  // namespace SSystem
