// The account service's client against a scripted local service: the forms
// as they arrive (fields, order, encoding), the reply's codes and texts, no
// connection, slow and cut replies, HTTPS with a certificate made for the
// run, the machine and host hashes; and the host-refresh thread: at once,
// then once a period, removal at the stop, nothing without an account, and
// the engine lock left free while it talks to the service.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/brimsol_account.h"
#include "app/brimsol_server_app.h"
#include "brimsol_account_service.h"
#include "common/system/s_initialize.h"
#include "common/system/s_machine_identifier.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_socket.h"
#include "common/system/s_xml_document.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using BrimsolTest::AccountReply;
using BrimsolTest::AccountRequest;
using SSystem::SString;

constexpr char kNoConnection[] = "サーバに接続できませんでした";
constexpr char kServerError[] = "サーバエラーが発生しました";
constexpr char kNoSessionId[] = "セッションIDを取得できません";
constexpr char kAccountPath[] = "/soft/brimsol/account/app.cgi";

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    const unsigned char byte = digest[i];
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string MachineIdentifier() {
  SString machine;
  SSystem::GetMachineIdentifier(machine);
  return machine.GetMultiByte();
}

// The value of field in a form body ("" when missing).
std::string FieldOf(const std::string& body, const std::string& field) {
  const std::regex pattern("(^|&)" + field + "=([^&]*)");
  std::smatch match;
  return std::regex_search(body, match, pattern) ? match[2].str() : "";
}

// A loopback port with nothing listening on it.
int ClosedPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  close(socket);
  return ntohs(address.sin_port);
}

int64_t MonotonicMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class AccountClientTest : public BrimsolTest::AccountServiceTest {
 protected:
  void SetUp() override {
    AccountServiceTest::SetUp();
    SSystem::Initialize();
    m_app = std::make_unique<SBrimsolServerApp>();
    m_app->m_profile.Reset(u"");
    SetAccount("a@b.example", s_service->Address());
  }
  void TearDown() override {
    m_app.reset();
    SSystem::Finalize();
  }

  // The profile's account values, taken up by the application.
  void SetAccount(const std::string& userId, const std::string& serviceUrl) {
    SSystem::SXMLDocument* account = m_app->m_profile.GetElement(u"account");
    account->SetAttrString(u"user_id", SString(userId.c_str()));
    account->SetAttrString(u"service_url", SString(serviceUrl.c_str()));
    m_app->ReadAccountValues();
  }

  std::vector<std::string> Bodies() { return s_service->Bodies(); }
  std::vector<AccountRequest> RequestsOf(const std::string& command) {
    return s_service->RequestsOf(command);
  }

  std::unique_ptr<SBrimsolServerApp> m_app;
};

TEST_F(AccountClientTest, RegisterHostLogsInThenSendsTheHostForm) {
  SString error(u"old");
  ASSERT_EQ(m_app->RegisterHost(error), 0) << error.GetMultiByte();
  EXPECT_STREQ(error.GetMultiByte(), "");
  const std::vector<AccountRequest> requests = s_service->Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const AccountRequest& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kAccountPath);
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(request.Header("Content-Length"), std::to_string(request.body.size()));
  }
  EXPECT_EQ(requests[0].body, "cmd=login&uid=a%40b.example");

  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
  std::string name(host);
  name = name.substr(0, name.find('.'));
  SString address;
  std::string ipField;
  if (SSystem::SSocket::GetLocalMachineIP(address) == 0) {
    ipField = std::string("&ip=") + address.GetMultiByte();
  }
  const std::string mid = Md5Hex("a@b.example" + MachineIdentifier());
  const std::string hmid = Md5Hex("S1" + mid);
  EXPECT_EQ(requests[1].body, "cmd=reg_host&sid=S1&hmid=" + hmid + "&name=" + name + ipField);
  EXPECT_TRUE(std::regex_match(FieldOf(requests[1].body, "hmid"), std::regex("[0-9A-F]{32}")));
  EXPECT_STREQ(m_app->GetHMID(u"S1").GetMultiByte(), hmid.c_str());
  EXPECT_STREQ(m_app->GetMID().GetMultiByte(), mid.c_str());
}

TEST_F(AccountClientTest, UnregisterHostLogsInThenRemovesTheHost) {
  SString error;
  EXPECT_EQ(m_app->UnregisterHost(error), 0);
  const std::vector<std::string> bodies = Bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], "cmd=login&uid=a%40b.example");
  EXPECT_EQ(bodies[1], std::string("cmd=del_host&sid=S1&hmid=") + m_app->GetHMID(u"S1").GetMultiByte());
}

struct ReplyCase {
  const char* name;
  AccountReply reply;
  int result;
  const char* error;
};

// Every reply to login, and what Login and RegisterHost make of it: a
// failed login never leads to a host request.
TEST_F(AccountClientTest, RepliesGiveTheirCodesAndTexts) {
  const ReplyCase cases[] = {
      {"service error", {"<brimsol code=\"3\" err=\"x\"/>"}, 3, "x"},
      {"no attributes", {"<brimsol/>"}, -2, ""},
      {"code without text", {"<brimsol code=\"7\"/>"}, 7, ""},
      {"negative code", {"<brimsol code=\"-5\" err=\"minus\"/>"}, -5, "minus"},
      {"not XML", {"Internal error"}, -2, kServerError},
      {"empty body", {""}, -2, kServerError},
      {"another root", {"<reply><brimsol code=\"0\" sid=\"S1\"/></reply>"}, -2, kServerError},
      {"unclosed", {"<brimsol code=\"0\" sid=\"S1\""}, -2, kServerError},
      {"code past 32 bits", {"<brimsol code=\"4294967296\" err=\"wrap\"/>"}, -2, "wrap"},
      {"code not a number", {"<brimsol code=\"zero\" err=\"e\"/>"}, -2, "e"},
      {"no session id", {"<brimsol code=\"0\"/>"}, -2, kNoSessionId},
      {"empty session id", {"<brimsol code=\"0\" sid=\"\"/>"}, -2, kNoSessionId},
      {"status is not looked at", {"<brimsol code=\"5\" err=\"five\"/>", "-", 500}, 5, "five"},
      {"reply past the cap", {"<brimsol code=\"1\" err=\"" + std::string(70000, 'x') + "\"/>"}, -2,
       kServerError},
      {"cut short", {"<brimsol code=\"0\" sid=\"S1\"/>", "cut"}, -1, kNoConnection},
      {"connection dropped", {"", "drop"}, -1, kNoConnection},
      {"Japanese text", {"<brimsol code=\"9\" err=\"登録できません\"/>"}, 9, "登録できません"},
  };
  for (const ReplyCase& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(s_service->Reset());
    ASSERT_TRUE(s_service->SetReplies("login", {test.reply}));
    SString sessionId;
    SString error(u"old");
    EXPECT_EQ(m_app->Login(sessionId, error), test.result);
    EXPECT_STREQ(error.GetMultiByte(), test.error);
    error = u"old";
    EXPECT_EQ(m_app->RegisterHost(error), test.result);
    EXPECT_STREQ(error.GetMultiByte(), test.error);
    EXPECT_EQ(RequestsOf("reg_host").size(), 0u);
    EXPECT_EQ(RequestsOf("login").size(), 2u);
  }
}

TEST_F(AccountClientTest, HostFormsCarryTheReplysErrorText) {
  ASSERT_TRUE(s_service->SetReplies("reg_host", {{"<brimsol code=\"3\" err=\"x\"/>"}}));
  ASSERT_TRUE(s_service->SetReplies("del_host", {{"<brimsol code=\"0\" err=\"kept\"/>"}}));
  SString error;
  EXPECT_EQ(m_app->RegisterHost(error), 3);
  EXPECT_STREQ(error.GetMultiByte(), "x");
  EXPECT_EQ(m_app->UnregisterHost(error), 0);
  EXPECT_STREQ(error.GetMultiByte(), "kept");
}

TEST_F(AccountClientTest, ValuesAreEncodedSoThatNoneAddsAField) {
  SetAccount("a+b@x", s_service->Address());
  ASSERT_TRUE(s_service->SetReplies("login", {{"<brimsol code=\"0\" sid=\"S&amp;x=1%\"/>"}}));
  SString error;
  EXPECT_EQ(m_app->RegisterHost(error), 0);
  const std::vector<std::string> bodies = Bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], "cmd=login&uid=a%2Bb%40x");
  EXPECT_EQ(FieldOf(bodies[1], "sid"), "S%26x%3D1%25");
  EXPECT_EQ(FieldOf(bodies[1], "hmid"), m_app->GetHMID(u"S&x=1%").GetMultiByte());
  EXPECT_EQ(FieldOf(bodies[1], "x"), "");
}

TEST_F(AccountClientTest, WithoutAServiceOrAServerNothingArrives) {
  SString error;
  SString sessionId;
  SetAccount("a@b.example", "");
  EXPECT_FALSE(m_app->HasAccountService());
  EXPECT_EQ(m_app->RegisterHost(error), -1);
  EXPECT_STREQ(error.GetMultiByte(), kNoConnection);
  SetAccount("a@b.example", "http://127.0.0.1:" + std::to_string(ClosedPort()));
  EXPECT_EQ(m_app->Login(sessionId, error), -1);
  EXPECT_STREQ(error.GetMultiByte(), kNoConnection);
  EXPECT_EQ(m_app->UnregisterHost(error), -1);
  EXPECT_TRUE(Bodies().empty());
}

// A server slower than the request limit, before its reply or while it
// sends it a byte at a time, fails within the limit.
TEST_F(AccountClientTest, SlowServerFailsWithinTheRequestLimit) {
  SBrimsolServerApp::AccountTiming timing;
  timing.connectTimeout = 5000;
  timing.requestTimeout = 1000;
  m_app->SetAccountTiming(timing);
  const AccountReply slowReplies[] = {{"<brimsol code=\"0\" sid=\"S1\"/>", "delay=30"},
                                      {"<brimsol code=\"0\" sid=\"S1\"/>", "trickle=0.5"}};
  for (const AccountReply& reply : slowReplies) {
    SCOPED_TRACE(reply.options);
    ASSERT_TRUE(s_service->Reset());
    ASSERT_TRUE(s_service->SetReplies("login", {reply}));
    SString sessionId;
    SString error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_app->Login(sessionId, error), -1);
    EXPECT_STREQ(error.GetMultiByte(), kNoConnection);
    // The server would take 30 s (or 14 s) more; generous for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
  }
}

TEST_F(AccountClientTest, HttpsNeedsATrustedCertificate) {
  SetAccount("a@b.example", s_service->SecureAddress());
  SString error;
  EXPECT_EQ(m_app->RegisterHost(error), -1);
  EXPECT_STREQ(error.GetMultiByte(), kNoConnection);
  EXPECT_TRUE(Bodies().empty()) << "nothing passes an untrusted connection";
  m_app->GetAccountSession().SetCertificateFile(SString(s_service->CertificateFile().c_str()));
  EXPECT_EQ(m_app->RegisterHost(error), 0) << error.GetMultiByte();
  EXPECT_EQ(Bodies().size(), 2u);
}

TEST_F(AccountClientTest, MachineHashIsStableAndHostHashFollowsTheSession) {
  const std::string mid = Md5Hex("a@b.example" + MachineIdentifier());
  EXPECT_STREQ(m_app->GetMID().GetMultiByte(), mid.c_str());
  {
    SBrimsolServerApp another;
    another.m_profile.Reset(u"");
    another.m_profile.GetElement(u"account")->SetAttrString(u"user_id", u"a@b.example");
    another.ReadAccountValues();
    EXPECT_STREQ(another.GetMID().GetMultiByte(), mid.c_str());
  }
  ASSERT_TRUE(s_service->SetReplies("login", {{"<brimsol code=\"0\" sid=\"S1\"/>"},
                                              {"<brimsol code=\"0\" sid=\"S2\"/>"}}));
  SString error;
  EXPECT_EQ(m_app->RegisterHost(error), 0);
  EXPECT_EQ(m_app->RegisterHost(error), 0);
  const std::vector<AccountRequest> hosts = RequestsOf("reg_host");
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(FieldOf(hosts[0].body, "hmid"), Md5Hex("S1" + mid));
  EXPECT_EQ(FieldOf(hosts[1].body, "hmid"), Md5Hex("S2" + mid));
}

TEST(BrimsolAccountReply, ReadsTheElementUnderTheDocumentOnly) {
  SSystem::Initialize();
  {
    SSystem::SXMLDocument reply;
    SString error;
    const std::string text = "<?xml version=\"1.0\"?>\n<brimsol code=\"12\" err=\"&lt;x&gt;\"/>";
    EXPECT_EQ(ReadBrimsolAccountReply(reply, text.data(), text.size(), error), 12);
    EXPECT_STREQ(error.GetMultiByte(), "<x>");
    ASSERT_NE(FindBrimsolAccountReply(reply), nullptr);
    const std::string big(SSystem::kMaxAccountReplyBytes + 1, ' ');
    EXPECT_EQ(ReadBrimsolAccountReply(reply, big.data(), big.size(), error), -2);
    EXPECT_STREQ(error.GetMultiByte(), kServerError);
  }
  SSystem::Finalize();
}

// The refresh thread.

TEST_F(AccountClientTest, RefreshRegistersAtOnceThenOncePerPeriodAndRemovesAtTheStop) {
  SBrimsolServerApp::AccountTiming timing;
  timing.refreshPeriod = 1500;
  m_app->SetAccountTiming(timing);
  m_app->StartRefresh();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return RequestsOf("reg_host").size() >= 3; },
                                    std::chrono::seconds(90)));
  m_app->StopRefresh();
  const std::vector<AccountRequest> hosts = RequestsOf("reg_host");
  for (size_t i = 1; i < hosts.size(); ++i) {
    // The period runs from the end of one exchange to the next check.
    EXPECT_GE(hosts[i].milliseconds - hosts[i - 1].milliseconds, 1500) << i;
  }
  const std::vector<std::string> bodies = Bodies();
  ASSERT_GE(bodies.size(), 2u);
  EXPECT_EQ(RequestsOf("del_host").size(), 1u);
  EXPECT_EQ(bodies[bodies.size() - 2], "cmd=login&uid=a%40b.example");
  EXPECT_EQ(FieldOf(bodies.back(), "cmd"), "del_host");
}

TEST_F(AccountClientTest, RefreshRegistersAtOnceWhenAnAccountBecomesRegistered) {
  SetAccount("", s_service->Address());
  SBrimsolServerApp::AccountTiming timing;
  timing.refreshPeriod = 600000;
  timing.stopCheckInterval = 200;
  m_app->SetAccountTiming(timing);
  m_app->StartRefresh();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(Bodies().empty());
  const int64_t registered = MonotonicMilliseconds();
  SetAccount("a@b.example", s_service->Address());
  // Long before the ten-minute period.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return RequestsOf("reg_host").size() == 1; },
                                    std::chrono::seconds(120)));
  EXPECT_LT(RequestsOf("login")[0].milliseconds - registered, 60000);
  m_app->StopRefresh();
  EXPECT_EQ(RequestsOf("del_host").size(), 1u);
}

TEST_F(AccountClientTest, RefreshWithoutAnAccountSendsNothing) {
  SetAccount("", s_service->Address());
  SBrimsolServerApp::AccountTiming timing;
  timing.refreshPeriod = 100;
  timing.stopCheckInterval = 100;
  m_app->SetAccountTiming(timing);
  m_app->StartRefresh();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  m_app->StopRefresh();
  EXPECT_TRUE(Bodies().empty());
}

TEST_F(AccountClientTest, RefreshFailuresAreTracedAndRetriedAfterAPeriod) {
  ZorvikTest::TraceCapture trace;
  ASSERT_TRUE(s_service->SetReplies("reg_host", {{"<brimsol code=\"3\" err=\"full\"/>"}}));
  ASSERT_TRUE(s_service->SetReplies("del_host", {{"<brimsol code=\"4\" err=\"gone\"/>"}}));
  SBrimsolServerApp::AccountTiming timing;
  timing.refreshPeriod = 300;
  timing.stopCheckInterval = 100;
  m_app->SetAccountTiming(timing);
  m_app->StartRefresh();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return RequestsOf("reg_host").size() >= 2; },
                                    std::chrono::seconds(60)));
  m_app->StopRefresh();
  EXPECT_TRUE(trace.Contains("error to update host: 3, full")) << trace.All();
  EXPECT_TRUE(trace.Contains("error to unload host: 4, gone")) << trace.All();
  EXPECT_FALSE(trace.Contains("S1")) << "session ids are not traced";
}

// While the refresh thread waits for a slow service, the engine lock stays
// free for the rest of the program, and the stop still ends in bounded time.
TEST_F(AccountClientTest, RefreshTalksToTheServiceOutsideTheEngineLock) {
  SBrimsolServerApp::AccountTiming timing;
  timing.requestTimeout = 4000;
  m_app->SetAccountTiming(timing);
  ASSERT_TRUE(s_service->SetReplies("login", {{"<brimsol code=\"0\" sid=\"S1\"/>", "delay=30"}}));
  m_app->StartRefresh();
  ASSERT_TRUE(s_service->WaitForRequests(1));
  ASSERT_EQ(SSystem::LockSystem(500), 0);
  SSystem::g_mutexGlobal->Release();
  m_app->StopRefresh();
  EXPECT_TRUE(RequestsOf("reg_host").empty());
}

}  // namespace
