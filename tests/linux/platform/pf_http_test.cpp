// The HTTP stand-in against the local test server: methods and bodies as
// sent, headers in the caller's order and nothing the caller did not ask
// for, the session living on in its requests, reply lines, time-outs.
#include "linux/platform/pf_http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/http_fixture.h"
#include "support/scoped_env.h"

namespace {

using namespace ZPlatform;

class PfHttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_noProxy = new ZorvikTest::ScopedEnv("no_proxy", "127.0.0.1,localhost");
    s_fixture = new ZorvikTest::HttpFixture;
  }
  static void TearDownTestSuite() {
    delete s_fixture;
    delete s_noProxy;
  }
  void SetUp() override {
    ASSERT_TRUE(s_fixture->IsRunning());
    m_session = OpenHttpSession("pf-test");
    ASSERT_NE(m_session, nullptr);
  }
  void TearDown() override { CloseHttpSession(m_session); }

  static std::string ReadAll(HttpRequest* request) {
    std::string out;
    char buffer[1024];
    unsigned count;
    while ((count = ReadHttpReply(request, buffer, sizeof(buffer))) != 0) {
      out.append(buffer, count);
    }
    return out;
  }

  // The request as the server saw it, or "<failed>".
  std::string Echo(HttpRequestSettings settings) {
    const std::string url = s_fixture->Http("/echo");
    settings.url = url.c_str();
    HttpRequest* request = SendHttpRequest(m_session, settings);
    if (request == nullptr) {
      return "<failed>";
    }
    const std::string text = ReadAll(request);
    CloseHttpRequest(request);
    return text;
  }

  static ZorvikTest::ScopedEnv* s_noProxy;
  static ZorvikTest::HttpFixture* s_fixture;
  HttpSession* m_session = nullptr;
};

ZorvikTest::ScopedEnv* PfHttpTest::s_noProxy = nullptr;
ZorvikTest::HttpFixture* PfHttpTest::s_fixture = nullptr;

TEST_F(PfHttpTest, MethodsAndBodies) {
  HttpRequestSettings settings;
  EXPECT_EQ(Echo(settings).rfind("GET /echo HTTP/1.1\r\n", 0), 0u);
  settings.method = "DELETE";
  EXPECT_EQ(Echo(settings).rfind("DELETE /echo HTTP/1.1\r\n", 0), 0u);

  const char* headers[] = {"Content-Length: 4", "Z-Last: 1", "A-First: 2"};
  settings.method = "POST";
  settings.headers = headers;
  settings.headerCount = 3;
  settings.body = "body";
  settings.bodySize = 4;
  settings.hasBody = true;
  const std::string post = Echo(settings);
  EXPECT_EQ(post.rfind("POST /echo HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(post.find("Content-Type"), std::string::npos) << "none given, none sent";
  EXPECT_EQ(post.find("Expect"), std::string::npos);
  EXPECT_LT(post.find("Z-Last: 1"), post.find("A-First: 2")) << "the caller's order";
  EXPECT_NE(post.find("User-Agent: pf-test\r\n"), std::string::npos);
  EXPECT_EQ(post.substr(post.size() - 8), "\r\n\r\nbody");
}

TEST_F(PfHttpTest, HeadAsksForNoBody) {
  const std::string url = s_fixture->Http("/typed");
  HttpRequestSettings settings;
  settings.url = url.c_str();
  settings.method = "HEAD";
  HttpRequest* request = SendHttpRequest(m_session, settings);
  ASSERT_NE(request, nullptr);
  const std::vector<std::string>& lines = HttpReplyLines(request);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "HTTP/1.1 200 OK");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Type: text/html; charset=Shift_JIS"), lines.end());
  char byte;
  EXPECT_EQ(ReadHttpReply(request, &byte, 1), 0u);
  CloseHttpRequest(request);
}

// A request keeps its session when the owner lets go of it first.
TEST_F(PfHttpTest, RequestsKeepTheirSession) {
  HttpSession* session = OpenHttpSession("short-lived");
  ASSERT_NE(session, nullptr);
  const std::string url = s_fixture->Http("/big?n=100000");
  HttpRequestSettings settings;
  settings.url = url.c_str();
  HttpRequest* request = SendHttpRequest(session, settings);
  CloseHttpSession(session);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(ReadAll(request).size(), 100000u);
  CloseHttpRequest(request);
}

TEST_F(PfHttpTest, FailuresGiveNoRequest) {
  HttpRequestSettings settings;
  EXPECT_EQ(SendHttpRequest(m_session, settings), nullptr);  // no URL
  settings.url = "gopher://127.0.0.1/";
  EXPECT_EQ(SendHttpRequest(m_session, settings), nullptr);
  settings.url = "http://127.0.0.1:1/";
  EXPECT_EQ(SendHttpRequest(m_session, settings), nullptr);
  settings.url = "http://127.0.0.1/a b";
  EXPECT_EQ(SendHttpRequest(m_session, settings), nullptr);
  EXPECT_EQ(SendHttpRequest(nullptr, settings), nullptr);
  const std::string silent = s_fixture->Http("/silent");
  settings.url = silent.c_str();
  settings.timeoutMilliseconds = 300;
  EXPECT_EQ(SendHttpRequest(m_session, settings), nullptr);
}

TEST_F(PfHttpTest, RequestLimitCountsTheWholeExchange) {
  // One byte every 100 ms keeps the idle time-out away; the limit ends the
  // reply body long before its 200 bytes (20 s). It leaves a loaded
  // machine's server seconds to answer with the headers.
  const std::string trickle = s_fixture->Http("/trickle?n=200&gap=100");
  HttpRequestSettings settings;
  settings.url = trickle.c_str();
  settings.timeoutMilliseconds = 5000;
  settings.requestLimitMilliseconds = 4000;
  HttpRequest* request = SendHttpRequest(m_session, settings);
  ASSERT_NE(request, nullptr);
  EXPECT_LT(ReadAll(request).size(), 200u);
  CloseHttpRequest(request);
  // A server that never answers fails within the limit, not the idle time-out.
  const std::string silent = s_fixture->Http("/silent");
  settings.url = silent.c_str();
  settings.timeoutMilliseconds = 0;
  settings.requestLimitMilliseconds = 300;
  EXPECT_EQ(SendHttpRequest(m_session, settings), nullptr);
}

}  // namespace
