// The account service's client: form posts and their replies, the machine
// and host hashes, and the state changes of the account commands.
//
// Every form value is percent-encoded (only letters, digits and - . _ ~
// stay), so no user id, session id or computer name can add a field; hex
// digests and plain ids come out unchanged.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "app/brimsol_account.h"
#include "app/brimsol_server_app.h"
#include "common/system/s_array.h"
#include "common/system/s_http_file.h"
#include "common/system/s_internet_file.h"
#include "common/system/s_limits.h"
#include "common/system/s_machine_identifier.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_socket.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_app_profile.h"
#include "common/system/zcl_md5.h"

using SSystem::SString;
using SSystem::SXMLDocument;

namespace {

// The engine lock around the account values.
class AccountValuesLock {
 public:
  AccountValuesLock() : m_bLocked(SSystem::LockSystem(SSystem::WAIT_INFINITE) == 0) {}
  ~AccountValuesLock() {
    if (m_bLocked) {
      SSystem::g_mutexGlobal->Release();
    }
  }
  AccountValuesLock(const AccountValuesLock&) = delete;
  AccountValuesLock& operator=(const AccountValuesLock&) = delete;

 private:
  bool m_bLocked;
};

SString AccountFormValue(const SString& text) {
  SString out;
  SSystem::EncodeFormString(out, text);
  return out;
}

// MD5 of the UTF-8 of text, 32 upper-case hexadecimal digits.
SString AccountDigest(const SString& text) {
  SSystem::SArray<unsigned char> bytes;
  const unsigned count = SString::EncodeText(bytes, SString::CHARSET_UTF8, text);
  ZorvikCL::MD5Context md5;
  md5.Update(bytes.GetData(), count);
  md5.Final();
  SString out;
  md5.GetDigestString(out);
  return out;
}

SString AccountMachineHash(const SString& userId) {
  SString machine;
  SSystem::GetMachineIdentifier(machine);
  return AccountDigest(userId + machine);
}

// The host name up to its first dot; "WindowsMachine" when it cannot be
// read, the name the service has always been given then.
SString AccountComputerName() {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') {
    return SString(u"WindowsMachine");
  }
  if (char* dot = std::strchr(name, '.')) {
    *dot = '\0';
  }
  return name[0] != '\0' ? SString(name) : SString(u"WindowsMachine");
}

// The reply body, at most one byte past the cap; false when the reply ended
// before its announced length (the connection was cut or timed out).
bool ReadAccountReplyBody(SSystem::SHttpFile& file, std::string& body) {
  char buffer[4096];
  while (body.size() <= SSystem::kMaxAccountReplyBytes) {
    const unsigned count = file.Read(buffer, sizeof(buffer));
    if (count == 0) {
      break;
    }
    body.append(buffer, count);
  }
  uint64_t length = 0;
  return body.size() > SSystem::kMaxAccountReplyBytes || file.QueryContentLength(&length) != 0 ||
         body.size() >= length;
}

}  // namespace

SXMLDocument* FindBrimsolAccountReply(SXMLDocument& reply) {
  const int index = reply.FindChild(SXMLDocument::nodeElement, u"brimsol");
  return index >= 0 ? reply.m_arrayChildren[static_cast<unsigned>(index)] : nullptr;
}

int ReadBrimsolAccountReply(SXMLDocument& reply, const void* bytes, size_t size, SString& error) {
  SXMLDocument* element = nullptr;
  if (size <= SSystem::kMaxAccountReplyBytes && reply.ReadDocument(bytes, size, nullptr) == 0) {
    element = FindBrimsolAccountReply(reply);
  }
  if (element == nullptr) {
    error = kBrimsolTextServerError;
    return accountBadReply;
  }
  error = element->GetAttrString(u"err", u"");
  const int64_t code = element->GetAttrInteger(u"code", accountBadReply);
  // A code beyond 32 bits must not wrap into another one (or into 0).
  return code >= INT32_MIN && code <= INT32_MAX ? static_cast<int>(code) : accountBadReply;
}

bool IsBrimsolMailAddress(const SString& mail) { return mail.Find(u'@') >= 0; }

void SBrimsolServerApp::ReadAccountValues() {
  SXMLDocument* account = m_profile.GetElement(u"account");
  m_bNoInquire = account->GetAttrInteger(u"no_inquire", 0) != 0;
  const SString userId = account->GetAttrString(u"user_id", u"");
  const SString serviceUrl = account->GetAttrString(u"service_url", u"");
  AccountValuesLock lock;
  m_strUserId = userId;
  m_bRegistered = !userId.IsEmpty();
  m_strServiceUrl = serviceUrl;
}

SBrimsolServerApp::AccountState SBrimsolServerApp::GetAccountState() {
  AccountValuesLock lock;
  return {m_strUserId, m_strServiceUrl, m_bRegistered};
}

void SBrimsolServerApp::SetAccount(const SString& userId, bool registered) {
  AccountValuesLock lock;
  m_strUserId = userId;
  m_bRegistered = registered;
}

bool SBrimsolServerApp::HasAccountService() { return !GetAccountState().serviceUrl.IsEmpty(); }

void SBrimsolServerApp::SetAccountTiming(const AccountTiming& timing) {
  m_timingAccount = timing;
  m_sessionAccount.SetTimeout(timing.connectTimeout);
  m_sessionAccount.SetRequestLimit(timing.requestTimeout);
}

int SBrimsolServerApp::PostRequest(SXMLDocument& reply, SString& error, const char16_t* form) {
  SString url = GetAccountState().serviceUrl;
  if (url.IsEmpty() || !m_sessionAccount.IsOpen()) {
    error = kBrimsolTextNoConnection;
    return accountNoConnection;
  }
  if (url[url.GetLength() - 1] == u'/') {
    url = url.Left(url.GetLength() - 1);
  }
  url += kBrimsolAccountPath;
  SSystem::SArray<unsigned char> body;
  const unsigned size = SString::EncodeText(body, SString::CHARSET_UTF8, form);
  SSystem::SHttpFile file;
  file.GetTransport()->SetSession(&m_sessionAccount);
  std::string text;
  if (file.OpenRequest(url, nullptr, body.GetData(), static_cast<int>(size), nullptr, 0) != 0 ||
      !ReadAccountReplyBody(file, text)) {
    error = kBrimsolTextNoConnection;
    return accountNoConnection;
  }
  return ReadBrimsolAccountReply(reply, text.data(), text.size(), error);
}

int SBrimsolServerApp::LoginAs(const SString& userId, SString& sessionId, SString& error) {
  SXMLDocument reply;
  const int result =
      PostRequest(reply, error, SString(u"cmd=login&uid=") + AccountFormValue(userId));
  if (result != 0) {
    return result;
  }
  sessionId = FindBrimsolAccountReply(reply)->GetAttrString(u"sid", u"");
  if (sessionId.IsEmpty()) {
    error = kBrimsolTextNoSessionId;
    return accountBadReply;
  }
  return 0;
}

int SBrimsolServerApp::SendHostForm(const SString& userId, const char16_t* command,
                                    const SString& moreFields, SString& error) {
  SString sessionId;
  const int result = LoginAs(userId, sessionId, error);
  if (result != 0) {
    return result;
  }
  const SString form = SString(u"cmd=") + command + u"&sid=" + AccountFormValue(sessionId) +
                       u"&hmid=" +
                       AccountFormValue(AccountDigest(sessionId + AccountMachineHash(userId))) +
                       moreFields;
  SXMLDocument reply;
  return PostRequest(reply, error, form);
}

int SBrimsolServerApp::RegisterHostAs(const SString& userId, SString& error) {
  SString fields = SString(u"&name=") + AccountFormValue(AccountComputerName());
  SString address;
  if (SSystem::SSocket::GetLocalMachineIP(address) == 0) {
    fields += SString(u"&ip=") + AccountFormValue(address);
  }
  return SendHostForm(userId, u"reg_host", fields, error);
}

int SBrimsolServerApp::Login(SString& sessionId, SString& error) {
  std::lock_guard<std::mutex> exchange(m_mutexExchange);
  return LoginAs(GetAccountState().userId, sessionId, error);
}

int SBrimsolServerApp::RegisterHost(SString& error) {
  std::lock_guard<std::mutex> exchange(m_mutexExchange);
  return RegisterHostAs(GetAccountState().userId, error);
}

int SBrimsolServerApp::UnregisterHost(SString& error) {
  std::lock_guard<std::mutex> exchange(m_mutexExchange);
  return SendHostForm(GetAccountState().userId, u"del_host", SString(), error);
}

SString SBrimsolServerApp::GetMID() { return AccountMachineHash(GetAccountState().userId); }

SString SBrimsolServerApp::GetHMID(const SString& sessionId) {
  return AccountDigest(sessionId + GetMID());
}

int SBrimsolServerApp::RequestAccount(const SString& mail, SString& error) {
  if (!IsBrimsolMailAddress(mail)) {
    error = kBrimsolTextEnterMail;
    return accountBadReply;
  }
  std::lock_guard<std::mutex> exchange(m_mutexExchange);
  SetAccount(mail, false);
  SXMLDocument reply;
  const int result = PostRequest(
      reply, error,
      SString(u"cmd=account&uid=") + AccountFormValue(mail) + u"&mid=" +
          AccountFormValue(AccountMachineHash(mail)));
  if (result == 1) {
    // The address already belongs to a usable account.
    SetAccount(mail, true);
  } else if (result != 0) {
    SetAccount(SString(), false);
  }
  return result;
}

int SBrimsolServerApp::ConfirmAccount(SString& error) {
  std::lock_guard<std::mutex> exchange(m_mutexExchange);
  const AccountState state = GetAccountState();
  const int result = RegisterHostAs(state.userId, error);
  if (result == 0) {
    SetAccount(state.userId, true);
  }
  return result;
}

void SBrimsolServerApp::ForgetAccount() { SetAccount(SString(), false); }

int SBrimsolServerApp::RemoveHost(SString& error) {
  std::lock_guard<std::mutex> exchange(m_mutexExchange);
  const SString userId = GetAccountState().userId;
  const int result = SendHostForm(userId, u"del_client", SString(), error);
  if (result >= 0) {
    ForgetAccount();
  }
  return result;
}

int SBrimsolServerApp::DeleteAccount(SString& error) {
  std::lock_guard<std::mutex> exchange(m_mutexExchange);
  SXMLDocument reply;
  const int result = PostRequest(
      reply, error, SString(u"cmd=del_account&uid=") + AccountFormValue(GetAccountState().userId));
  if (result == 0) {
    ForgetAccount();
  }
  return result;
}

void SBrimsolServerApp::EndSession() {
  if (GetAccountState().userId.IsEmpty()) {
    return;
  }
  SString error;
  UnregisterHost(error);
}
