// HTTP request files against a real local server (tests/support/
// http_fixture.py): the request as it arrives, reply status and headers,
// reading as the body arrives, HTTPS certificates, redirections, time-outs,
// refused line breaks; and the URL and form text functions.
#include "common/system/s_http_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "common/system/s_internet_file.h"
#include "common/system/s_internet_session.h"
#include "support/http_fixture.h"
#include "support/scoped_env.h"
#include "support/string_conversions.h"

namespace {

using SSystem::DATE_TIME;
using SSystem::SHttpFile;
using SSystem::SHttpFileInterface;
using SSystem::SInternetFile;
using SSystem::SInternetSession;
using SSystem::SString;

using ZorvikTest::ReadAll;
using ZorvikTest::Utf16;
using ZorvikTest::Utf8;

class HttpFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Requests to the local server never go through a proxy of the machine.
    s_noProxy = new ZorvikTest::ScopedEnv("no_proxy", "127.0.0.1,localhost");
    s_fixture = new ZorvikTest::HttpFixture;
    ASSERT_EQ(SInternetSession::CreateDefault(), 0);
    s_trusted = new SInternetSession;
    ASSERT_EQ(s_trusted->Open(), 0);
    s_trusted->SetCertificateFile(Utf16(s_fixture->CertificateFile()));
  }
  static void TearDownTestSuite() {
    delete s_trusted;
    SInternetSession::DeleteDefault();
    delete s_fixture;
    delete s_noProxy;
  }
  void SetUp() override { ASSERT_TRUE(s_fixture->IsRunning()) << "the local HTTP server did not start"; }

  static const ZorvikTest::HttpFixture& Server() { return *s_fixture; }

  // A GET of url through a new request file; the file, or null on failure.
  static std::unique_ptr<SHttpFile> Get(const std::string& url, SInternetSession* session = nullptr) {
    auto file = std::make_unique<SHttpFile>();
    file->GetTransport()->SetSession(session);
    if (file->OpenRequest(Utf16(url), nullptr, nullptr, 0, nullptr, 0) != 0) {
      return nullptr;
    }
    return file;
  }

  static std::string Body(const std::string& url, SInternetSession* session = nullptr) {
    auto file = Get(url, session);
    return file ? ReadAll(*file) : "<failed>";
  }

  static ZorvikTest::ScopedEnv* s_noProxy;
  static ZorvikTest::HttpFixture* s_fixture;
  static SInternetSession* s_trusted;
};

ZorvikTest::ScopedEnv* HttpFileTest::s_noProxy = nullptr;
ZorvikTest::HttpFixture* HttpFileTest::s_fixture = nullptr;
SInternetSession* HttpFileTest::s_trusted = nullptr;

// Position of line (a whole header line) in the echoed request; npos if absent.
size_t LineAt(const std::string& request, const std::string& line) {
  return request.find("\r\n" + line + "\r\n");
}

TEST_F(HttpFileTest, FormPostArrivesAsSent) {
  SString mail, note, form;
  SSystem::EncodeFormString(mail, u"a+b@x");
  SSystem::EncodeFormString(note, u"x&y=z 日本");
  form = SString(u"mail=") + mail + u"&note=" + note;
  const std::string body = Utf8(form);

  SHttpFile file;
  ASSERT_EQ(file.AddHeader(u"X-Zeta: last"), 0);
  ASSERT_EQ(file.OpenRequest(Utf16(Server().Http("/echo/form?q=1")), u"Agent/1.0", body.data(),
                             static_cast<int>(body.size()), nullptr, 0),
            0);
  int status = 0;
  EXPECT_EQ(file.QueryStatusCode(&status), 0);
  EXPECT_EQ(status, 200);
  const std::string request = ReadAll(file);

  EXPECT_EQ(request.rfind("POST /echo/form?q=1 HTTP/1.1\r\n", 0), 0u) << request;
  const size_t length = LineAt(request, "Content-Length: " + std::to_string(body.size()));
  const size_t type = LineAt(request, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
  const size_t agent = LineAt(request, "User-Agent: Agent/1.0");
  const size_t zeta = LineAt(request, "X-Zeta: last");
  ASSERT_NE(length, std::string::npos) << request;
  ASSERT_NE(type, std::string::npos) << request;
  ASSERT_NE(agent, std::string::npos) << request;
  ASSERT_NE(zeta, std::string::npos) << request;
  EXPECT_TRUE(length < type && type < agent && agent < zeta) << "caller's lines in name order";
  EXPECT_NE(LineAt(request, "Accept: */*"), std::string::npos);
  EXPECT_EQ(request.find("Expect:"), std::string::npos);
  EXPECT_EQ(request.substr(request.size() - body.size()), body);
  EXPECT_EQ(request.substr(request.size() - body.size() - 4, 4), "\r\n\r\n");

  // The server's form decoder gets every value back unchanged.
  SHttpFile decoded;
  ASSERT_EQ(decoded.OpenRequest(Utf16(Server().Http("/form")), nullptr, body.data(),
                                static_cast<int>(body.size()), nullptr, 0),
            0);
  EXPECT_EQ(ReadAll(decoded), "mail\ta+b@x\nnote\tx&y=z 日本\n");
}

// With data but size 0 the request is a GET without body and content type;
// an explicit content type replaces the default.
TEST_F(HttpFileTest, OpenRequestChoosesTheMethod) {
  SHttpFile get;
  ASSERT_EQ(get.OpenRequest(Utf16(Server().Http("/echo")), nullptr, "data", 0, nullptr, 0), 0);
  const std::string plain = ReadAll(get);
  EXPECT_EQ(plain.rfind("GET /echo HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(plain.find("Content-Type"), std::string::npos);
  EXPECT_EQ(plain.find("Content-Length"), std::string::npos);
  EXPECT_NE(LineAt(plain, "User-Agent: Zorvik2VM"), std::string::npos);  // the session's name

  SHttpFile typed;
  ASSERT_EQ(typed.OpenRequest(Utf16(Server().Http("/echo")), nullptr, "hello", 5, u"text/plain", 0), 0);
  const std::string sent = ReadAll(typed);
  EXPECT_NE(LineAt(sent, "Content-Length: 5"), std::string::npos);
  EXPECT_NE(LineAt(sent, "Content-Type: text/plain"), std::string::npos);
  EXPECT_EQ(sent.substr(sent.size() - 5), "hello");
}

TEST_F(HttpFileTest, RequestStepsByHand) {
  SHttpFile file;
  int status;
  EXPECT_EQ(file.QueryStatusCode(&status), 1);  // nothing sent yet
  ASSERT_EQ(file.SetRequest(Utf16(Server().Http("/echo/steps")), u"GET"), 0);
  EXPECT_EQ(file.SetSendData("x", 1), 1);  // data only with POST
  ASSERT_EQ(file.SetRequest(Utf16(Server().Http("/echo/steps")), u"post"), 0);
  EXPECT_EQ(file.SetSendData("zero-terminated", -1), 0);
  EXPECT_EQ(file.AddHeader(u"X-B: 1"), 0);
  EXPECT_EQ(file.AddHeader(u"X-B: 2\r\n"), 0);  // same name: replaces; a final line end is allowed
  EXPECT_EQ(file.AddHeader(u"Accept: text/x"), 0);
  EXPECT_EQ(file.AddHeader(u"NoColon"), 1);
  EXPECT_EQ(file.Connect(0), 0);
  EXPECT_EQ(file.Connect(0), 1);
  ASSERT_EQ(file.SendRequest(), 0);
  EXPECT_EQ(file.SendRequest(), 1);  // once per file
  const std::string request = ReadAll(file);
  EXPECT_EQ(request.rfind("post /echo/steps HTTP/1.1\r\n", 0), 0u) << "the method as given";
  EXPECT_NE(LineAt(request, "Content-Length: 15"), std::string::npos);
  EXPECT_EQ(request.find("X-B: 1"), std::string::npos);
  EXPECT_LT(LineAt(request, "Accept: text/x"), LineAt(request, "X-B: 2"));
  EXPECT_EQ(request.find("Accept: */*"), std::string::npos);
  EXPECT_EQ(request.substr(request.size() - 15), "zero-terminated");
}

// Line breaks inside a header or the method would let text add request lines.
TEST_F(HttpFileTest, LineBreaksAreRefused) {
  SHttpFile file;
  ASSERT_EQ(file.SetRequest(Utf16(Server().Http("/echo")), u"GET"), 0);
  const char16_t* refused[] = {u"X-A: 1\r\nX-Injected: 2", u"X-A: 1\nX-Injected: 2", u"X-A: 1\r",
                               u"X-A\r\n: 1", u"X-A: 1\r\n\r\n"};
  for (const char16_t* line : refused) {
    EXPECT_EQ(file.AddHeader(line), 1) << Utf8(SString(line));
  }
  SHttpFile method;
  EXPECT_EQ(method.SetRequest(Utf16(Server().Http("/echo")), u"GET /x HTTP/1.1\r\nX-Injected: 1\r\n"), 1);
  EXPECT_EQ(method.SetRequest(Utf16(Server().Http("/echo")), u"GET\n"), 1);
  ASSERT_EQ(file.Connect(0), 0);
  ASSERT_EQ(file.SendRequest(), 0);
  EXPECT_EQ(ReadAll(file).find("Injected"), std::string::npos);
}

TEST_F(HttpFileTest, StatusCodes) {
  for (int code : {200, 404, 500, 302}) {
    SHttpFile file;
    const std::string path = "/status/" + std::to_string(code);
    ASSERT_EQ(file.OpenRequest(Utf16(Server().Http(path)), nullptr, nullptr, 0, nullptr, 0), 0) << code;
    int status = 0;
    EXPECT_EQ(file.QueryStatusCode(&status), 0);
    EXPECT_EQ(status, code);
    SString text;
    EXPECT_EQ(file.GetTransport()->QueryInfo(text, SInternetFile::QUERY_STATUS_CODE), 0);
    EXPECT_EQ(Utf8(text), std::to_string(code));
    EXPECT_EQ(file.GetTransport()->QueryInfo(text, SInternetFile::QUERY_VERSION), 0);
    EXPECT_EQ(Utf8(text), "HTTP/1.1");
  }
}

TEST_F(HttpFileTest, ReplyTypeCharsetLengthAndDates) {
  auto file = Get(Server().Http("/typed"));
  ASSERT_NE(file, nullptr);
  SString type, charset;
  EXPECT_EQ(file->QueryContentType(type), 0);
  EXPECT_EQ(Utf8(type), "text/html; charset=Shift_JIS");
  EXPECT_EQ(file->QueryContentCharset(charset), 0);
  EXPECT_EQ(Utf8(charset), "Shift_JIS");
  uint64_t length = 0;
  EXPECT_EQ(file->QueryContentLength(&length), 0);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(file->GetLength(), 5u);
  EXPECT_EQ(file->Seek(0, 0), ~uint64_t{0});
  EXPECT_FALSE(file->IsSeekable());

  DATE_TIME modified = {};
  ASSERT_EQ(file->QueryContentLastModified(&modified), 0);
  EXPECT_EQ(modified.year, 1994);
  EXPECT_EQ(modified.month, 11);
  EXPECT_EQ(modified.day, 6);
  EXPECT_EQ(modified.dayOfWeek, 0);
  EXPECT_EQ(modified.hour, 8);
  EXPECT_EQ(modified.minute, 49);
  EXPECT_EQ(modified.second, 37);

  DATE_TIME date = {};
  ASSERT_EQ(file->QueryContentDate(&date), 0);
  const time_t now = time(nullptr);
  tm utc;
  gmtime_r(&now, &utc);
  const int64_t today = DATE_TIME::GetDayNumber(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  const int64_t replied = DATE_TIME::GetDayNumber(date.year, date.month, date.day);
  EXPECT_LE(std::abs(today - replied), 1);
  SString encoding;
  EXPECT_EQ(file->QueryContentTransferEncoding(encoding), 1);  // none in this reply
  EXPECT_EQ(ReadAll(*file), "typed");

  auto undated = Get(Server().Http("/nodate"));
  ASSERT_NE(undated, nullptr);
  EXPECT_EQ(undated->QueryContentDate(&date), 1);
  EXPECT_EQ(undated->QueryContentCharset(charset), 1);  // "text/plain" has no parameter
}

TEST_F(HttpFileTest, ChunkedReplyHasNoLength) {
  auto file = Get(Server().Http("/chunked"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetLength(), ~uint64_t{0});
  EXPECT_EQ(ReadAll(*file), "part0part1part2part3part4");
}

// Read hands out what has arrived without waiting for the rest of the body.
TEST_F(HttpFileTest, ReadPullsTheBodyAsItArrives) {
  auto file = Get(Server().Http("/gate/pull"));
  ASSERT_NE(file, nullptr);
  char buffer[64];
  std::string first;
  while (first.size() < 5) {
    const unsigned count = file->Read(buffer, sizeof(buffer));
    ASSERT_NE(count, 0u);
    first.append(buffer, count);
  }
  EXPECT_EQ(first, "first");
  EXPECT_EQ(Body(Server().Http("/open/pull")), "opened");
  EXPECT_EQ(ReadAll(*file), "second");
}

TEST_F(HttpFileTest, OpenerGetsPathsAndLargeBodies) {
  SSystem::SHttpFileOpener opener;
  EXPECT_STREQ(opener.GetClassName(), "SHttpFileOpener");
  // Without a scheme the path is an http URL.
  const std::string path = "127.0.0.1:" + std::to_string(Server().HttpPort()) + "/big?n=300000";
  std::unique_ptr<SSystem::SFileInterface> file(opener.OpenFile(Utf16(path), 0));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetLength(), 300000u);
  const std::string body = ReadAll(*file);
  ASSERT_EQ(body.size(), 300000u);
  bool same = true;
  for (size_t i = 0; i < body.size(); ++i) {
    same = same && static_cast<unsigned char>(body[i]) == (i * 7) % 251;
  }
  EXPECT_TRUE(same);
  std::unique_ptr<SSystem::SFileInterface> echo(opener.OpenFile(Utf16(Server().Http("/echo/o")), 0));
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(ReadAll(*echo).rfind("GET /echo/o HTTP/1.1\r\n", 0), 0u);

  EXPECT_EQ(opener.OpenFile(u"127.0.0.1:1/refused", 0), nullptr);
  EXPECT_FALSE(opener.IsExistingFile(Utf16(path)));
  SSystem::FILE_STATE state;
  EXPECT_EQ(opener.QueryFileState(Utf16(path), &state), 1);
  SString full;
  EXPECT_EQ(opener.GetFullPath(full, Utf16(path)), 1);
}

TEST_F(HttpFileTest, CertificatesAreCheckedUnlessTrusted) {
  EXPECT_EQ(Get(Server().Https("/echo/tls")), nullptr) << "a certificate nobody vouches for";
  const std::string request = Body(Server().Https("/echo/tls"), s_trusted);
  EXPECT_EQ(request.rfind("GET /echo/tls HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_EQ(Body(Server().Https("/echo/name", "localhost"), s_trusted).rfind("GET /echo/name", 0), 0u);
}

TEST_F(HttpFileTest, RedirectionsStayAsSafeAsTheRequest) {
  // Plain to plain and plain to secured are followed.
  EXPECT_EQ(Body(Server().Http("/redirect?to=" + Server().Http("/target/plain"))), "target");
  EXPECT_EQ(Body(Server().Http("/redirect?to=" + Server().Https("/target/upgrade")), s_trusted), "target");
  EXPECT_EQ(Body(Server().Http("/hits/upgrade")), "1");
  // Secured to plain is refused: nothing reaches the plain server.
  EXPECT_EQ(Get(Server().Https("/redirect?to=" + Server().Http("/target/downgrade")), s_trusted), nullptr);
  EXPECT_EQ(Body(Server().Http("/hits/downgrade")), "0");
}

TEST_F(HttpFileTest, CredentialsFromTheURL) {
  const std::string url =
      "http://u%40x:p%3Aw@127.0.0.1:" + std::to_string(Server().HttpPort()) + "/auth";
  const std::string request = Body(url);
  // Basic "u@x:p:w" once the server asked for it.
  EXPECT_NE(LineAt(request, "Authorization: Basic dUB4OnA6dw=="), std::string::npos) << request;
}

TEST_F(HttpFileTest, SilentServerFailsWithinTheTimeOut) {
  SInternetSession impatient;
  ASSERT_EQ(impatient.Open(), 0);
  impatient.SetTimeout(500);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(Server().Http("/silent"), &impatient), nullptr);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(450));
  EXPECT_LT(elapsed, std::chrono::seconds(30));
}

// A server that keeps sending a byte now and then never trips the time-out
// without progress; the session's request limit ends it all the same.
TEST_F(HttpFileTest, RequestLimitEndsARequestThatKeepsTrickling) {
  SInternetSession limited;
  ASSERT_EQ(limited.Open(), 0);
  limited.SetTimeout(0);
  limited.SetRequestLimit(500);
  EXPECT_EQ(limited.GetRequestLimit(), 500);
  EXPECT_EQ(Get(Server().Http("/silent"), &limited), nullptr);
  // 100 bytes, one every 100 ms: the limit ends the body early.
  EXPECT_LT(Body(Server().Http("/trickle?n=100&gap=100"), &limited).size(), 100u);
  // Without a limit the slow body arrives whole.
  SInternetSession patient;
  ASSERT_EQ(patient.Open(), 0);
  EXPECT_EQ(patient.GetRequestLimit(), 0);
  EXPECT_EQ(Body(Server().Http("/trickle?n=5&gap=50"), &patient), "ttttt");
}

// A server cannot make the reader hold replies of unbounded header size.
TEST_F(HttpFileTest, ReplyHeadersAreBounded) {
  EXPECT_EQ(Body(Server().Http("/headers?n=50")), "headers");
  EXPECT_EQ(Get(Server().Http("/headers?n=2000")), nullptr);
}

TEST_F(HttpFileTest, RequestsThatCannotConnect) {
  SHttpFile ftp;
  EXPECT_EQ(ftp.OpenRequest(u"ftp://127.0.0.1/file", nullptr, nullptr, 0, nullptr, 0), 1);
  SHttpFile noScheme;
  EXPECT_EQ(noScheme.OpenRequest(u"h/x", nullptr, nullptr, 0, nullptr, 0), 1);
  SHttpFile badPort;
  EXPECT_EQ(badPort.OpenRequest(u"http://127.0.0.1:70000/", nullptr, nullptr, 0, nullptr, 0), 1);

  SInternetSession closed;  // never opened
  SHttpFile file;
  file.GetTransport()->SetSession(&closed);
  ASSERT_EQ(file.SetRequest(Utf16(Server().Http("/echo")), u"GET"), 0);
  EXPECT_EQ(file.Connect(0), 1);

  SHttpFile refused;
  EXPECT_EQ(refused.OpenRequest(u"http://127.0.0.1:1/", nullptr, nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(refused.SendRequest(), 1);
  char byte;
  EXPECT_EQ(refused.Read(&byte, 1), 0u);
}

TEST_F(HttpFileTest, RequestFileForwardsToItsTransport) {
  SHttpFile file;
  EXPECT_STREQ(file.GetClassName(), "SSystem::SHttpFile");
  EXPECT_TRUE(file.IsKindOf(&SHttpFileInterface::m_RuntimeClass));
  EXPECT_TRUE(file.IsKindOf(&SInternetFile::m_RuntimeClass));
  EXPECT_EQ(vkl_cast<SInternetFile>(static_cast<SSystem::SFileOpener*>(&file)), file.GetTransport());
  EXPECT_EQ(file.Write("x", 1), 0u);
  std::unique_ptr<SSystem::SFileInterface> copy(file.Duplicate());
  EXPECT_TRUE(copy->IsKindOf(&SHttpFile::m_RuntimeClass));
  EXPECT_NE(static_cast<SHttpFile*>(copy.get())->GetTransport(), file.GetTransport());
  EXPECT_EQ(SSystem::SHttpSimpleClient::m_RuntimeClass.m_pBaseClass, &SHttpFileInterface::m_RuntimeClass);
}

TEST(InternetSessionTest, DefaultSessionAndList) {
  EXPECT_EQ(SInternetSession::CreateDefault(), 0);
  ASSERT_NE(SInternetSession::m_pisDefault, nullptr);
  EXPECT_TRUE(SInternetSession::m_pisDefault->IsOpen());
  EXPECT_EQ(SInternetSession::m_pisDefault->GetTimeout(), SInternetSession::DEFAULT_TIMEOUT);
  EXPECT_TRUE(Utf8(SInternetSession::m_pisDefault->GetCertificateFile()).empty());
  SInternetSession::DeleteDefault();
  EXPECT_EQ(SInternetSession::m_pisDefault, nullptr);
  EXPECT_EQ(SInternetSession::m_pisFirst, nullptr);
}

TEST(HttpTextTest, EncodeURLString) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"a b&c", "a%20b&c"},
      {u"~", "%7E"},
      {u"é", "%C3%A9"},
      {u";:/?=&$-_.+!*'(),\"", ";:/?=&$-_.+!*'(),\""},
      {u"#%<>@[\\]^`{|}", "%23%25%3C%3E%40%5B%5C%5D%5E%60%7B%7C%7D"},
      {u"\x01\x7F", "%01%7F"},
      {u"", ""},
  };
  for (const auto& [text, expected] : cases) {
    SString out(u"stale");
    SSystem::EncodeURLString(out, text);
    EXPECT_EQ(Utf8(out), expected);
  }
  SString out(u"stale");
  SSystem::EncodeURLString(out, nullptr);
  EXPECT_TRUE(out.IsEmpty());
}

// Form values keep their meaning whatever they contain.
TEST(HttpTextTest, EncodeFormString) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"a+b@x", "a%2Bb%40x"},
      {u"x&y=z", "x%26y%3Dz"},
      {u"a b", "a%20b"},
      {u"Az09-._~", "Az09-._~"},
      {u"日", "%E6%97%A5"},
      {u"%", "%25"},
  };
  for (const auto& [text, expected] : cases) {
    SString out;
    SSystem::EncodeFormString(out, text);
    EXPECT_EQ(Utf8(out), expected);
    SString back;
    SSystem::DecodeURLString(back, out);
    EXPECT_EQ(SString::Compare(back, text), 0) << expected;
  }
}

TEST(HttpTextTest, DecodeURLString) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"%41%4a%4A", "AJJ"}, {u"100%", "100%"},      {u"%zz", "%zz"},     {u"%00", "%"},
      {u"%4", "\x04"},       {u"%C3%A9", "é"},       {u"a+b", "a+b"},     {u"%%41", "%A"},
      {u"%E6%97", "\xEF\xBF\xBD"},  // a cut UTF-8 sequence
      // An encoded U+FEFF is a character of the text, wherever it stands.
      {u"%EF%BB%BF", "\xEF\xBB\xBF"},
      {u"%EF%BB%BFx", "\xEF\xBB\xBFx"},
      {u"%EF%BB%BF%EF%BB%BF", "\xEF\xBB\xBF\xEF\xBB\xBF"},
      {u"\uFEFFa", "\xEF\xBB\xBF" "a"},
  };
  for (const auto& [text, expected] : cases) {
    SString out;
    SSystem::DecodeURLString(out, text);
    EXPECT_EQ(Utf8(out), expected) << Utf8(SString(text));
  }
}

// Whatever a caller encodes comes back, a leading byte-order mark and
// characters outside the basic plane included; so do a URL's user and
// password.
TEST(HttpTextTest, EncodedTextsDecodeBack) {
  const char16_t* texts[] = {u"\uFEFF", u"\uFEFF\uFEFF", u"\uFEFFname", u"a\uFEFF", u"日本 語%",
                             u"\U0001F600x", u"", u"a b+c"};
  for (const char16_t* text : texts) {
    SString encoded;
    SSystem::EncodeURLString(encoded, text);
    SString back;
    SSystem::DecodeURLString(back, encoded);
    EXPECT_EQ(SString::Compare(back, text), 0) << Utf8(encoded);
  }
  SString scheme, host, port, user, password, path;
  ASSERT_EQ(SSystem::SplitURL(u"http://%EF%BB%BFu:%EF%BB%BF@h/", scheme, host, port, user, password, path), 0);
  EXPECT_EQ(Utf8(user), "\xEF\xBB\xBFu");
  EXPECT_EQ(Utf8(password), "\xEF\xBB\xBF");
}

TEST(HttpTextTest, SplitURL) {
  struct Case {
    const char16_t* url;
    const char *scheme, *host, *port, *user, *password, *path;
  };
  const Case cases[] = {
      {u"http://us%40er:pa%3Ass@h:8080/x?y", "http", "h", "8080", "us@er", "pa:ss", "/x?y"},
      {u"http://h", "http", "h", "", "", "", "/"},
      {u"https://h:8443/p", "https", "h", "8443", "", "", "/p"},
      {u"HTTP://name@h/a/b", "HTTP", "h", "", "name", "", "/a/b"},
      {u"http://h:1:2/", "http", "h", "1:2", "", "", "/"},
      {u"ftp://:@/", "ftp", "", "", "", "", "/"},
  };
  for (const Case& c : cases) {
    SString scheme, host, port, user, password, path;
    ASSERT_EQ(SSystem::SplitURL(c.url, scheme, host, port, user, password, path), 0);
    EXPECT_EQ(Utf8(scheme), c.scheme);
    EXPECT_EQ(Utf8(host), c.host);
    EXPECT_EQ(Utf8(port), c.port);
    EXPECT_EQ(Utf8(user), c.user);
    EXPECT_EQ(Utf8(password), c.password);
    EXPECT_EQ(Utf8(path), c.path);
  }
  SString scheme(u"kept"), host, port, user, password, path;
  EXPECT_EQ(SSystem::SplitURL(u"h/x", scheme, host, port, user, password, path), 1);
  EXPECT_EQ(Utf8(scheme), "kept");
}

// A request file whose reply carries a given content type.
class TypedReply : public SHttpFileInterface {
 public:
  explicit TypedReply(const char16_t* type) : m_type(type) {}
  int QueryContentType(SString& type) override {
    type = m_type;
    return m_type == nullptr ? 1 : 0;
  }
  SSystem::SFileInterface* Duplicate() override { return nullptr; }
  int SetRequest(const char16_t*, const char16_t*) override { return 1; }
  int SetSendData(const void*, int) override { return 1; }
  int AddHeader(const char16_t*) override { return 1; }
  int Connect(unsigned) override { return 1; }
  int SendRequest() override { return 1; }
  unsigned Read(void*, unsigned) override { return 0; }

 private:
  const char16_t* m_type;
};

TEST(HttpTextTest, ContentCharset) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"text/html; charset=Shift_JIS", "Shift_JIS"},
      {u"text/html;charset=utf-8", "utf-8"},
      {u"text/xml ;  charset =  EUC-JP  ", "EUC-JP"},
      {u"text/html; charset=\"utf-8\"; x=1", "\"utf-8\";"},  // the run up to a space
  };
  for (const auto& [type, expected] : cases) {
    TypedReply reply(type);
    SString charset;
    EXPECT_EQ(reply.QueryContentCharset(charset), 0) << expected;
    EXPECT_EQ(Utf8(charset), expected);
  }
  for (const char16_t* type : {u"text/html; Charset=UTF-8", u"text/html", u"text/html; x=1; charset=a",
                               u"text/html; charset=", static_cast<const char16_t*>(nullptr)}) {
    TypedReply reply(type);
    SString charset;
    EXPECT_EQ(reply.QueryContentCharset(charset), 1);
  }
}

TEST(HttpTextTest, ReplyDates) {
  struct Case {
    const char16_t* text;
    int year, month, day, dayOfWeek, hour, minute, second;
  };
  const Case cases[] = {
      {u"Sun, 06 Nov 1994 08:49:37 GMT", 1994, 11, 6, 0, 8, 49, 37},
      {u"Sunday, 06-Nov-94 08:49:37 GMT", 1994, 11, 6, 0, 8, 49, 37},
      {u"Sun Nov  6 08:49:37 1994", 1994, 11, 6, 0, 8, 49, 37},
      {u"Thu, 29 Feb 2024 23:59:59 GMT", 2024, 2, 29, 4, 23, 59, 59},
      {u"Mon, 01-Jan-07 00:00:00 GMT", 2007, 1, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    DATE_TIME date = {};
    ASSERT_TRUE(SSystem::SHttpReplyHeaders::ParseDate(c.text, date)) << Utf8(SString(c.text));
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
    EXPECT_EQ(date.dayOfWeek, c.dayOfWeek);
    EXPECT_EQ(date.hour, c.hour);
    EXPECT_EQ(date.minute, c.minute);
    EXPECT_EQ(date.second, c.second);
  }
  for (const char16_t* text : {u"", u"Sun, 30 Feb 2023 00:00:00 GMT", u"Sun, 06 Nov 1994 24:00:00 GMT",
                               u"Sun, 06 Foo 1994 08:49:37 GMT", u"Sun, 06 Nov 1994 08:49:37 GMT junk",
                               u"Sun, 06 Nov 1994", u"1994-11-06T08:49:37Z"}) {
    DATE_TIME date = {};
    EXPECT_FALSE(SSystem::SHttpReplyHeaders::ParseDate(text, date)) << Utf8(SString(text));
  }
}

TEST(HttpTextTest, ReplyHeaderLines) {
  SSystem::SHttpReplyHeaders headers;
  headers.Assign({"HTTP/1.1 404 Not Found", "content-type: text/plain", "X-Folded: one", "\ttwo",
                  "Set-Cookie: a=1", "Set-Cookie: b=2", "Empty:"});
  int code = 0;
  EXPECT_EQ(headers.GetStatusCode(&code), 0);
  EXPECT_EQ(code, 404);
  SString text;
  EXPECT_EQ(headers.GetStatusText(text), 0);
  EXPECT_EQ(Utf8(text), "Not Found");
  EXPECT_EQ(headers.Find("Content-Type", text), 0);
  EXPECT_EQ(Utf8(text), "text/plain");
  EXPECT_EQ(headers.Find("X-Folded", text), 0);
  EXPECT_EQ(Utf8(text), "one two");
  EXPECT_EQ(headers.Find("Set-Cookie", text), 0);
  EXPECT_EQ(Utf8(text), "a=1");
  EXPECT_EQ(headers.Find("Empty", text), 0);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(headers.Find("Missing", text), 1);
  for (const char* status : {"HTTP/1.1 20 OK", "HTTP/1.1 2000", "ICY 200 OK", ""}) {
    SSystem::SHttpReplyHeaders bad;
    bad.Assign({status});
    EXPECT_EQ(bad.GetStatusCode(&code), 1) << status;
  }
}

}  // namespace
