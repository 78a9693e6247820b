// HTTP requests from scripts against the project's local HTTP server: the
// request flow, send data that must lie in script memory, headers, status,
// content queries and the body read through the File calls.
#include "common/script_vm/qys_http_file_object.h"

#include <memory>

#include "qys_host_fixture.h"
#include "support/http_fixture.h"

namespace {

// Script-side HTTP requests are driven from creation to the last body byte, with one local server
// shared by the suite. A test creates the object and sets its URL and verb with NewRequest, may
// add send data and headers, then connects and sends with Send, and afterwards queries headers or
// reads the body; calls out of that order are refused. Strings, cells and buffers lie in script
// memory and are reached from the test through Host. Failures arrive by two routes, a return value
// of 1 or a raised text, so tests check both.
constexpr uint64_t kStatusOk = 200;

class HttpFileObjects : public ZorvikTest::HostTest {
 protected:
  static void SetUpTestSuite() { s_server = new ZorvikTest::HttpFixture; }
  static void TearDownTestSuite() {
    delete s_server;
    // Clearing the pointer keeps the static member from holding the address of a deleted server.
    s_server = nullptr;
  }

  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(s_server->IsRunning());
    // Each number is the argument count of the script call, the object itself included: SetRequest
    // takes request, URL and verb, hence 3. It must agree with the argument lists the tests pass
    // to Call.
    for (const auto& [name, count] : std::initializer_list<std::pair<const char*, uint32_t>>{
             {"SSystem::HttpFile::SetRequest", 3},
             {"SSystem::HttpFile::SetSendData", 3},
             {"SSystem::HttpFile::AddHeader", 2},
             {"SSystem::HttpFile::Connect", 2},
             {"SSystem::HttpFile::SendRequest", 1},
             {"SSystem::HttpFile::QueryStatusCode", 2},
             {"SSystem::HttpFile::QueryContentLength", 2},
             {"SSystem::HttpFile::QueryContentType", 2},
             {"SSystem::HttpFile::QueryContentTransferEncoding", 2},
             {"SSystem::HttpFile::QueryContentDate", 2},
             {"SSystem::HttpFile::QueryContentLastModified", 2},
             {"SSystem::File::Read", 3},
             {"SSystem::File::GetLength", 1},
             {"object_new", 1}}) {
      Forward(name, count);
    }
    Load();
  }

  // Widens byte by byte, one char16_t for each char, so only ASCII text comes out right; a UTF-8
  // sequence would be split into separate units.
  uint64_t Text(const std::string& text) {
    return ScriptText(std::u16string(text.begin(), text.end()));
  }
  uint64_t NewRequest(const std::string& url, const std::string& verb) {
    const uint64_t request =
        Call("object_new", {machine->AddConstructorName(u"SSystem::HttpFile")});
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one. A failure here is recorded and the test goes on.
    EXPECT_NE(request, 0u);
    EXPECT_EQ(Call("SSystem::HttpFile::SetRequest", {request, Text(url), Text(verb)}), 0u);
    return request;
  }
  // A failed Connect is only recorded, while the result of SendRequest goes back to the caller,
  // which can then stop the test on it.
  uint64_t Send(uint64_t request) {
    EXPECT_EQ(Call("SSystem::HttpFile::Connect", {request, 1}), 0u);
    return Call("SSystem::HttpFile::SendRequest", {request});
  }
  // Reads until a call returns 0, appending only the bytes each call reports, so short reads are
  // handled. The body is used up by this: a test calls it once for each request.
  std::string Body(uint64_t request) {
    std::string body;
    const uint64_t buffer = Block(4096);
    while (const uint64_t got = Call("SSystem::File::Read", {request, buffer, 4096})) {
      body.append(reinterpret_cast<const char*>(Host(buffer, 4096)), got);
    }
    return body;
  }
  uint64_t Status(uint64_t request) {
    const uint64_t cell = Block(4);
    EXPECT_EQ(Call("SSystem::HttpFile::QueryStatusCode", {request, cell}), 0u);
    uint32_t status;
    // The status is a 32-bit value in a 4-byte cell; returning it widened to 64 bits lets it
    // compare with kStatusOk without mixing signs.
    std::memcpy(&status, Host(cell, 4), 4);
    return status;
  }
  // Gives an empty string when nothing was raised, so that a comparison fails plainly instead of
  // calling back() on an empty list.
  std::string LastRaised() {
    return raised.texts.empty() ? std::string() : Utf8(raised.texts.back().c_str());
  }

  static ZorvikTest::HttpFixture* s_server;
};

ZorvikTest::HttpFixture* HttpFileObjects::s_server = nullptr;

TEST_F(HttpFileObjects, GetWithContentQueries) {
  const uint64_t request = NewRequest(s_server->Http("/typed"), "GET");
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(Status(request), kStatusOk);
  const uint64_t type = StringRecord();
  EXPECT_EQ(Call("SSystem::HttpFile::QueryContentType", {request, type}), 0u);
  EXPECT_EQ(StringAt(type), u"text/html; charset=Shift_JIS");
  const uint64_t modified = Block(16);
  ASSERT_EQ(Call("SSystem::HttpFile::QueryContentLastModified", {request, modified}), 0u);
  uint16_t fields[8];
  std::memcpy(fields, Host(modified, 16), 16);
  // Fields 0 to 2 are the date, 6 November 1994, and fields 4 to 6 the time, 08:49:37. All eight
  // 16-bit fields are compared, filling the 16 bytes.
  const uint16_t expected[8] = {1994, 11, 6, 0, 8, 49, 37, 0};
  EXPECT_TRUE(std::equal(fields, fields + 8, expected))
      << fields[0] << "-" << fields[1] << "-" << fields[2];
  const uint64_t date = Block(16);
  ASSERT_EQ(Call("SSystem::HttpFile::QueryContentDate", {request, date}), 0u);
  std::memcpy(fields, Host(date, 16), 16);
  // The Date header tells when the answer was made, so it differs from run to run and only a lower
  // bound on the year can be checked.
  EXPECT_GE(fields[0], 2024);
  const uint64_t length = Block(8);
  ASSERT_EQ(Call("SSystem::HttpFile::QueryContentLength", {request, length}), 0u);
  uint64_t declared;
  std::memcpy(&declared, Host(length, 8), 8);
  const std::string body = Body(request);
  EXPECT_EQ(declared, body.size());
  // Asked after the body has been read to its end, so the length is that of the whole content and
  // not of what remains.
  EXPECT_EQ(Call("SSystem::File::GetLength", {request}), declared);
  const uint64_t encoding = StringRecord();
  // The answer carries no such header: the query returns 1 and raises nothing, unlike a bad
  // pointer.
  EXPECT_EQ(Call("SSystem::HttpFile::QueryContentTransferEncoding", {request, encoding}), 1u);
  EXPECT_EQ(RecordAt(encoding).buffer, 0u) << "a failed query leaves the record";
  EXPECT_TRUE(raised.texts.empty());
}

// The body comes from script memory (the whole range, or an 8-bit text up
// to its terminator); a later header line of the same name replaces the
// earlier one.
TEST_F(HttpFileObjects, PostWithSendDataAndHeaders) {
  const struct {
    std::string data;
    int64_t count;
    std::string sent;
  } cases[] = {
      {"a=1&b=2", 7, "a=1&b=2"},
      {std::string("hello\0rest", 10), -1, "hello"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    const uint64_t request = NewRequest(s_server->Http("/echo"), "post");
    uint64_t data = 0;
    // The empty case passes address 0 with count 0, which is accepted and sends a body of length
    // 0. Address 0 with a count above 0 is refused, as the next test shows.
    if (!c.data.empty()) {
      data = Block(static_cast<uint32_t>(c.data.size()));
      std::memcpy(Host(data, static_cast<uint32_t>(c.data.size())), c.data.data(), c.data.size());
    }
    EXPECT_EQ(
        Call("SSystem::HttpFile::SetSendData", {request, data, static_cast<uint64_t>(c.count)}),
        0u);
    EXPECT_EQ(Call("SSystem::HttpFile::AddHeader", {request, Text("X-Test: one")}), 0u);
    EXPECT_EQ(Call("SSystem::HttpFile::AddHeader", {request, Text("X-Test: two")}), 0u);
    // A line without a colon is refused with 1 and leaves the header set before it in place.
    EXPECT_EQ(Call("SSystem::HttpFile::AddHeader", {request, Text("no colon")}), 1u);
    ASSERT_EQ(Send(request), 0u);
    EXPECT_EQ(Status(request), kStatusOk);
    const std::string echo = Body(request);
    // The verb reaches the server in the case the script wrote, "post" and not "POST", and still
    // counts as a verb that takes send data.
    EXPECT_NE(echo.find("post /echo HTTP/1.1"), std::string::npos) << echo;
    EXPECT_NE(echo.find("X-Test: two"), std::string::npos);
    EXPECT_EQ(echo.find("X-Test: one"), std::string::npos);
    EXPECT_NE(echo.find("Content-Length: " + std::to_string(c.sent.size())), std::string::npos)
        << echo;
    // The echo ends with the body, so its last bytes must equal the sent data. For the empty body
    // substr starts exactly at the end, which is allowed and gives an empty string.
    EXPECT_EQ(echo.substr(echo.size() - c.sent.size()), c.sent);
  }
  EXPECT_TRUE(raised.texts.empty());
}

// Send data that do not lie wholly in script memory are refused with 1 and
// nothing is copied; GET takes no send data.
TEST_F(HttpFileObjects, SendDataOutsideScriptMemoryIsRefused) {
  const uint64_t post = NewRequest(s_server->Http("/echo"), "POST");
  const uint64_t four = BlockAtEnd(4);
  std::memcpy(Host(four, 4), "abcd", 4);
  // The block ends where script memory does, so a count of 5 reaches one byte past the four that
  // resolve.
  EXPECT_EQ(Call("SSystem::HttpFile::SetSendData", {post, four, 5}), 1u);
  EXPECT_EQ(Call("SSystem::HttpFile::SetSendData", {post, four, static_cast<uint64_t>(-1)}), 1u)
      << "no terminator inside the block";
  EXPECT_EQ(Call("SSystem::HttpFile::SetSendData", {post, 0, 3}), 1u);
  EXPECT_EQ(Call("SSystem::HttpFile::SetSendData", {post, 0xDEAD000000000000ull, 3}), 1u);
  // The refused calls leave the request usable: it is sent without a body, and the missing
  // Content-Length shows that none of the data was kept.
  ASSERT_EQ(Send(post), 0u);
  EXPECT_EQ(Body(post).find("Content-Length"), std::string::npos);

  const uint64_t get = NewRequest(s_server->Http("/echo"), "GET");
  // The range is valid this time, four bytes of four, so the refusal comes from the verb alone.
  EXPECT_EQ(Call("SSystem::HttpFile::SetSendData", {get, four, 4}), 1u);
  ASSERT_EQ(Send(get), 0u);
  EXPECT_EQ(Body(get).find("Content-Length"), std::string::npos);
  EXPECT_TRUE(raised.texts.empty());
}

TEST_F(HttpFileObjects, OrderAndArgumentFailures) {
  const uint64_t request = NewRequest(s_server->Http("/chunked"), "GET");
  // The three calls that come too early or too late return 1 without spoiling the request, which
  // is why Send and the later reads still succeed.
  EXPECT_EQ(Call("SSystem::HttpFile::SendRequest", {request}), 1u) << "not connected";
  EXPECT_EQ(Call("SSystem::HttpFile::QueryStatusCode", {request, 0}), 1u);
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(Call("SSystem::HttpFile::Connect", {request, 0}), 1u) << "connected already";
  EXPECT_EQ(Call("SSystem::HttpFile::SendRequest", {request}), 1u) << "sent already";
  EXPECT_EQ(static_cast<int64_t>(Call("SSystem::File::GetLength", {request})), -1)
      << "no Content-Length";
  // The chunk framing is gone by the time the script reads: the five parts arrive joined.
  EXPECT_EQ(Body(request), "part0part1part2part3part4");
  EXPECT_EQ(Call("SSystem::HttpFile::QueryStatusCode", {request, 0}), 1u)
      << "a zero cell reads nothing";
  EXPECT_TRUE(raised.texts.empty());

  // Return values are ignored from here on, since these errors are raised as texts. A zero cell
  // raises here, whereas QueryStatusCode answered it with 1.
  Call("SSystem::HttpFile::QueryContentLength", {request, 0});
  EXPECT_EQ(LastRaised(), "invalid pointer for numLength at HttpFile::QueryContentLength");
  // One byte short of the 16 a date record needs.
  Call("SSystem::HttpFile::QueryContentDate", {request, BlockAtEnd(15)});
  EXPECT_EQ(LastRaised(), "invalid pointer for dt at HttpFile::QueryContentDate");
  // A plain File object resolves, but it is not an HttpFile, so the call refuses it as its this
  // pointer.
  const uint64_t file = Call("object_new", {machine->AddConstructorName(u"SSystem::File")});
  Call("SSystem::HttpFile::SendRequest", {file});
  EXPECT_EQ(LastRaised(), "invalid this pointer at HttpFile::SendRequest");
  EXPECT_EQ(Call("SSystem::HttpFile::SetRequest", {request, Text("no scheme"), 0}), 1u);
}

}  // namespace
