// SSystem::SInternetSession over the platform's HTTP sessions.
#include "common/system/s_internet_session.h"

#include "common/system/s_sharable_mutex.h"
#include "linux/platform/pf_http.h"

namespace SSystem {
namespace {

// Wraps one platform HTTP session handle, with settings that live beside it under their own lock.
// Open and the destructor both go through Close, which frees the handle and then unlinks the
// object from the session list. The settings survive a reopen, since Close leaves them alone.
constexpr const char* kAgentName = "Zorvik2VM";

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS(SInternetSession, "SSystem::SInternetSession", SObject)

SInternetSession* SInternetSession::m_pisFirst = nullptr;
SInternetSession* SInternetSession::m_pisDefault = nullptr;

SInternetSession::~SInternetSession() { Close(); }

int SInternetSession::Open() {
  // Without this, a second Open would overwrite the old handle and leak it.
  Close();
  m_hSession = ZPlatform::OpenHttpSession(kAgentName);
  return m_hSession != nullptr ? 0 : 1;
}

void SInternetSession::Close() {
  // Makes repeated closing harmless, as when the destructor follows an earlier Close.
  if (m_hSession == nullptr) {
    return;
  }
  ZPlatform::CloseHttpSession(m_hSession);
  m_hSession = nullptr;
  Unlink();
}

void SInternetSession::Unlink() {
  // Before the engine starts there is no engine-wide mutex; the list is
  // then touched by one thread only.
  const bool locked = LockSystem(WAIT_INFINITE) == 0;
  // With list A, B, C, removing B sets A's next to C and C's previous to A. A session that was
  // never linked changes nothing here.
  if (m_pPrevious != nullptr) {
    m_pPrevious->m_pNext = m_pNext;
  } else if (m_pisFirst == this) {
    m_pisFirst = m_pNext;
  }
  if (m_pNext != nullptr) {
    m_pNext->m_pPrevious = m_pPrevious;
  }
  m_pPrevious = nullptr;
  m_pNext = nullptr;
  if (locked) {
    g_mutexGlobal->Release();
  }
}

void SInternetSession::SetCertificateFile(const char16_t* path) {
  SCriticalSection::Scope scope(m_lockSettings);
  m_strCertificateFile = path;
}

SString SInternetSession::GetCertificateFile() const {
  SCriticalSection::Scope scope(m_lockSettings);
  // The returned copy is made before the scope releases the lock.
  return m_strCertificateFile;
}

void SInternetSession::SetTimeout(int64_t milliseconds) {
  SCriticalSection::Scope scope(m_lockSettings);
  m_nTimeout = milliseconds;
}

int64_t SInternetSession::GetTimeout() const {
  SCriticalSection::Scope scope(m_lockSettings);
  return m_nTimeout;
}

void SInternetSession::SetRequestLimit(int64_t milliseconds) {
  SCriticalSection::Scope scope(m_lockSettings);
  m_nRequestLimit = milliseconds;
}

int64_t SInternetSession::GetRequestLimit() const {
  SCriticalSection::Scope scope(m_lockSettings);
  return m_nRequestLimit;
}

int SInternetSession::CreateDefault() {
  DeleteDefault();
  m_pisDefault = new SInternetSession;
  // If Open fails, m_pisDefault still points to the new, closed session.
  return m_pisDefault->Open();
}

void SInternetSession::DeleteDefault() {
  delete m_pisDefault;
  m_pisDefault = nullptr;
}

}  // namespace SSystem
