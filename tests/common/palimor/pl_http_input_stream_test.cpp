// "HttpInputStream" against the local HTTP server: GET and POST as openURL
// builds them (the agent line, the form type, data cut to the pointer's
// view), the request members one by one, header lines the server sees, the
// status and content queries and their failures, the body read through the
// inherited members, and the policy that keeps scripts off the network.
#include <gtest/gtest.h>

#include <string>

#include "common/system/s_script_policy.h"
#include "pl_stream_test_support.h"
#include "support/http_fixture.h"

namespace {

class PLHttpInputStreamTest : public PalimorTest::StreamClassTest {
 protected:
  void SetUp() override {
    StreamClassTest::SetUp();
    if (!server.IsRunning()) {
      GTEST_SKIP() << "the local HTTP server did not start";
    }
  }
  // Runs source after the helpers: U(path) is the server's URL of path,
  // body(s) writes what s reads to "body.bin" of the folder. Answers the
  // result; the body is in Body().
  std::string Request(const std::string& source) {
    TearDown();
    SetUp();
    std::remove((folder / "body.bin").c_str());
    const std::string helpers =
        "function U(path) { return '" + server.Http("") + "' + path; }"
        "function body(s) { var o = new OutputStream('$D/body.bin'); var b = new ArrayBuffer(4096); var n;"
        "while ((n = s.read(b, 0, 4096)) > 0) o.write(b, 0, n); o.close(); }";
    return RunIn(helpers + source);
  }
  std::string Body() const { return ReadFile("body.bin"); }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  ZorvikTest::HttpFixture server;
};

TEST_F(PLHttpInputStreamTest, OpenUrlGetsAndPosts) {
  EXPECT_EQ("true,200", Request("var s = new HttpInputStream(); result = s.openURL(U('/echo/a'), null) + ',' +"
                                "s.queryStatusCode(); body(s);"));
  EXPECT_TRUE(Has(Body(), "GET /echo/a HTTP/1.1\r\n")) << Body();
  // Only the session's own agent line: openURL adds none without an agent.
  EXPECT_FALSE(Has(Body(), "agent/1")) << Body();

  EXPECT_EQ("true", Request("var p = new Uint8Pointer(8); for (var i = 0; i < 8; i++) p[i] = 0x61 + i;"
                            "var s = new HttpInputStream(); result = s.openURL(U('/echo'), 'agent/1', p, 5); body(s);"));
  EXPECT_TRUE(Has(Body(), "POST /echo HTTP/1.1\r\n")) << Body();
  EXPECT_TRUE(Has(Body(), "User-Agent: agent/1\r\n")) << Body();
  EXPECT_TRUE(Has(Body(), "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n")) << Body();
  EXPECT_TRUE(Has(Body(), "Content-Length: 5\r\n")) << Body();
  EXPECT_EQ("abcde", Body().substr(Body().size() - 5));

  // A negative length stops at the first zero inside the view.
  EXPECT_EQ("true", Request("var p = new Uint8Pointer(8); for (var i = 0; i < 8; i++) p[i] = 0x61 + i; p[3] = 0;"
                            "var s = new HttpInputStream(); result = s.openURL(U('/echo'), null, p, -1, 'text/plain'); body(s);"));
  EXPECT_TRUE(Has(Body(), "Content-Length: 3\r\n")) << Body();
  EXPECT_TRUE(Has(Body(), "Content-Type: text/plain\r\n")) << Body();
  EXPECT_EQ("abc", Body().substr(Body().size() - 3));
  // ...or at the end of the view without one.
  EXPECT_EQ("true", Request("var p = new Uint8Pointer(4); for (var i = 0; i < 4; i++) p[i] = 0x41;"
                            "var s = new HttpInputStream(); result = s.openURL(U('/echo'), null, p, -1); body(s);"));
  EXPECT_TRUE(Has(Body(), "Content-Length: 4\r\n")) << Body();

  // More than the pointer views is refused before anything is sent.
  EXPECT_EQ("false", Request("var s = new HttpInputStream(); result = s.openURL(U('/echo'), null, new Uint8Pointer(4), 5);"));
  EXPECT_EQ("!HTTP ステータスコードを取得できません",
            Request("var s = new HttpInputStream(); s.openURL(U('/echo'), null, new Uint8Pointer(4), 9); s.queryStatusCode();"));
}

TEST_F(PLHttpInputStreamTest, RequestMembersOneByOne) {
  EXPECT_EQ("false", Request("var s = new HttpInputStream(); result = s.setSendData(new Uint8Pointer(2), 2);"));
  EXPECT_EQ("false", Request("var s = new HttpInputStream(); s.setRequest(U('/echo'));"
                             "result = s.setSendData(new Uint8Pointer(2), 2);"));
  EXPECT_EQ("true,true,true,true,200",
            Request("var s = new HttpInputStream(); result = s.setRequest(U('/echo')) + ',' + s.addHeader('X-Test: 17')"
                    "+ ',' + s.connect() + ',' + s.sendRequest() + ',' + s.queryStatusCode(); body(s);"));
  EXPECT_TRUE(Has(Body(), "GET /echo HTTP/1.1\r\n")) << Body();
  EXPECT_TRUE(Has(Body(), "X-Test: 17\r\n")) << Body();

  EXPECT_EQ("true,true,true,true", Request("var s = new HttpInputStream(); result = s.setRequest(U('/form'), 'POST') + ','"
                                           "+ s.setSendURLFormData('name=caf%C3%A9&n=2') + ',' + s.connect() + ','"
                                           "+ s.sendRequest(); body(s);"));
  EXPECT_EQ("name\tcafé\nn\t2\n", Body());

  // A length past the view is refused and leaves the data set before.
  EXPECT_EQ("true,false", Request("var p = new Uint8Pointer(5); for (var i = 0; i < 5; i++) p[i] = 0x30 + i;"
                                 "var s = new HttpInputStream(); s.setRequest(U('/echo'), 'POST'); result = s.setSendData(p, 5)"
                                 "+ ',' + s.setSendData(p, 6); s.connect(); s.sendRequest(); body(s);"));
  EXPECT_TRUE(Has(Body(), "Content-Length: 5\r\n")) << Body();
  EXPECT_EQ("01234", Body().substr(Body().size() - 5));
  EXPECT_EQ("false", Request("var s = new HttpInputStream(); result = s.addHeader('no colon');"));
}

TEST_F(PLHttpInputStreamTest, Queries) {
  EXPECT_EQ("!HTTP ステータスコードを取得できません", Request("new HttpInputStream().queryStatusCode();"));
  EXPECT_EQ("!HTTP コンテンツ長を取得できません", Request("new HttpInputStream().queryContentLength();"));
  EXPECT_EQ("text/html; charset=Shift_JIS|Shift_JIS|784111777000",
            Request("var s = new HttpInputStream(); s.openURL(U('/typed'), null); result = s.queryContentType() + '|'"
                    "+ s.queryContentTypeCharset() + '|' + s.queryContentLastModified().getTime();"));
  EXPECT_EQ("!HTTP コンテンツの日付を取得できません",
            Request("var s = new HttpInputStream(); s.openURL(U('/nodate'), null); s.queryContentDate();"));
  EXPECT_EQ("true", Request("var s = new HttpInputStream(); s.openURL(U('/echo'), null);"
                            "var d = s.queryContentDate().getTime(); result = d > 1600000000000;"));
  EXPECT_EQ("404", Request("var s = new HttpInputStream(); s.openURL(U('/status/404'), null); result = s.queryStatusCode();"));
  // A body without a Content-Length: the length query fails, reading works.
  EXPECT_EQ("!HTTP コンテンツ長を取得できません",
            Request("var s = new HttpInputStream(); s.openURL(U('/chunked'), null); body(s); s.queryContentLength();"));
  EXPECT_EQ("part0part1part2part3part4", Body());
  EXPECT_EQ("1000", Request("var s = new HttpInputStream(); s.openURL(U('/big?n=1000'), null);"
                            "result = s.queryContentLength(); body(s);"));
  ASSERT_EQ(1000u, Body().size());
  EXPECT_EQ(static_cast<char>((999 * 7) % 251), Body()[999]);
  EXPECT_EQ("2,7,-1", Request("var s = new HttpInputStream(); s.openURL(U('/big?n=2'), null); var a = new byte[4];"
                              "result = s.read(a, 1, 3) + ',' + a[2] + ',' + s.read();"));
  EXPECT_EQ("!readLine の this が InputStream ではありません",
            Request("var s = new HttpInputStream(); s.openURL(U('/echo'), null); s.readLine();"));
  EXPECT_EQ("!this が HttpInputStream ではありません",
            Request("var s = new HttpInputStream(); s.close(); s.queryStatusCode();"));
}

TEST_F(PLHttpInputStreamTest, RefusedWithoutTheNetwork) {
  TearDown();
  SetUp();
  machine->SetPolicy(SSystem::SScriptPolicy::ForDocument(nullptr, nullptr));
  std::string source = "var s = new HttpInputStream(); var t = new HttpInputStream(); t.setRequest('" +
                       server.Http("/target/x") + "'); result = s.openURL('" + server.Http("/target/x") +
                       "', null) + ',' + t.connect() + ',' + t.sendRequest();";
  EXPECT_EQ("false,false,false", Run(source));
  // The server counted no request.
  EXPECT_EQ("true", Request("var s = new HttpInputStream(); result = s.openURL(U('/hits/x'), null); body(s);"));
  EXPECT_EQ("0", Body());
}

}  // namespace
