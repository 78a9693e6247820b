// The account service a test talks to: tests/support/http_fixture.py's
// scripted service on loopback (HTTP and HTTPS), with its replies set and
// its log of requests read back by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/http_fixture.h"
#include "support/scoped_env.h"

namespace BrimsolTest {

// One request as the service received it.
struct AccountRequest {
  int64_t milliseconds = 0;  // a monotonic clock of the service
  std::string method;
  std::string path;
  std::string body;
  std::vector<std::string> headers;  // whole lines

  // The value of the first header of that name (any case), "" without one.
  std::string Header(const std::string& name) const;
  // The form's cmd.
  std::string Command() const;
};

// One reply of the service. options: "-", or a comma list of delay=SECONDS,
// trickle=SECONDS, cut, drop (see http_fixture.py).
struct AccountReply {
  std::string body;
  std::string options = "-";
  int status = 200;
};

class AccountService {
 public:
  AccountService() = default;
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  bool IsRunning() const { return m_http.IsRunning(); }
  // "http://127.0.0.1:PORT" and "https://127.0.0.1:PORT": service addresses.
  std::string Address() const;
  std::string SecureAddress() const;
  // The certificate (PEM) the HTTPS service presents, its own authority.
  std::string CertificateFile() const { return m_http.CertificateFile(); }

  // The replies to command, in order; the last one repeats.
  bool SetReplies(const std::string& command, const std::vector<AccountReply>& replies);
  // Forgets the replies set and the requests logged.
  bool Reset();
  std::vector<AccountRequest> Requests();
  // The requests' bodies, and their commands (cmd), in order.
  std::vector<std::string> Bodies();
  std::vector<std::string> Commands();
  // The requests of one command, in order.
  std::vector<AccountRequest> RequestsOf(const std::string& command);
  // Waits (generously) until at least count requests were logged.
  bool WaitForRequests(size_t count);

 private:
  // One request to the fixture's control paths: the reply body, or
  // "<failed>".
  std::string Exchange(const std::string& method, const std::string& path,
                       const std::string& body);

  ZorvikTest::HttpFixture m_http;
};

// A suite whose tests share one service (reset before each test), reached
// without a proxy, by the test and by the programs it starts.
class AccountServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_noProxy = new ZorvikTest::ScopedEnv("no_proxy", "127.0.0.1,localhost");
    s_service = new AccountService;
  }
  static void TearDownTestSuite() {
    delete s_service;
    delete s_noProxy;
  }
  void SetUp() override {
    ASSERT_TRUE(s_service->IsRunning());
    ASSERT_TRUE(s_service->Reset());
  }

  static inline ZorvikTest::ScopedEnv* s_noProxy = nullptr;
  static inline AccountService* s_service = nullptr;
};

}  // namespace BrimsolTest
