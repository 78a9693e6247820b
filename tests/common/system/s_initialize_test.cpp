// The engine's counted start-up and shut-down: the start-up report line by
// line, the URL schemes it registers, and shut-down after stock threads.
#include "common/system/s_initialize.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_file_interface.h"
#include "common/system/s_http_file.h"
#include "common/system/s_internet_session.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_string.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_thread.h"
#include "common/system/s_url_opener.h"
#include "support/http_fixture.h"
#include "support/scoped_env.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using ZorvikTest::ScopedEnv;
using ZorvikTest::TraceCapture;

// The language comes from LC_ALL, then LC_MESSAGES, then LANG.
struct ScopedLocale {
  ScopedLocale(const char* tz, const char* lang)
      : tz("TZ", tz), all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", lang) {}
  ScopedEnv tz, all, messages, lang;
};

// line against a shape in which '#' stands for one or more decimal digits and
// '~' for one lower-case hexadecimal digit; every other character for itself.
bool HasShape(const std::string& line, const std::string& shape) {
  size_t i = 0;
  for (char c : shape) {
    if (c == '#') {
      const size_t start = i;
      while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        ++i;
      }
      if (i == start) {
        return false;
      }
    } else if (c == '~') {
      if (i >= line.size() || std::string("0123456789abcdef").find(line[i]) == std::string::npos) {
        return false;
      }
      ++i;
    } else if (i >= line.size() || line[i++] != c) {
      return false;
    }
  }
  return i == line.size();
}

std::vector<std::string> StartAndStop() {
  TraceCapture trace;
  SSystem::Initialize();
  SSystem::Finalize();
  return trace.Texts();
}

TEST(StartUpReportTest, JapaneseTokyoReportLineByLine) {
  ScopedLocale locale("Asia/Tokyo", "ja_JP.UTF-8");
  const std::vector<std::string> lines = StartAndStop();
  const char* const expected[] = {
      "SSystem::Initialize (KeltoZKT 4.07)\n",
      "current time: #/#/# #:#:# JST +09:00\n",
      "Language ID: 0411\n",
      " Japanese mode\n",
      "CPU family: 0\n",
      "CPU features: 0x~~~~~~~~\n",
      "logical processors: #\n",
      "system memory info;\n",
      "  total physical: # [MB]\n",
      "  avail physical: # [MB]\n",
      "  total virtual: # [MB]\n",
      "  avail virtual: # [MB]\n",
      "SSystem::Finalize\n",
  };
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(HasShape(lines[i], expected[i])) << "line " << i << ": " << lines[i];
  }
  EXPECT_EQ(lines[1].size(), std::string("current time: 2024/05/17 13:45:30 JST +09:00\n").size());
  EXPECT_EQ(SSystem::g_languageTarget, SSystem::LANGUAGE_JAPANESE);
}

TEST(StartUpReportTest, ZonesAndLanguages) {
  const struct {
    const char* tz;
    const char* lang;
    const char* zoneEnd;
    const char* language;
  } cases[] = {
      {"Asia/Tokyo", "ja_JP.UTF-8", " JST +09:00\n", "Language ID: 0411\n Japanese mode\n"},
      {"EST5", "en_US.UTF-8", " EST -05:00\n", "Language ID: 0409\n English mode\n"},
      {"IST-5:30", "C", " IST +05:30\n", "Language ID: 0409\n English mode\n"},
      {"NST3:30", "ja", " NST -03:30\n", "Language ID: 0411\n Japanese mode\n"},
      {"UTC0", "de_DE.UTF-8", " UTC +00:00\n", "Language ID: 0409\n English mode\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    ScopedLocale locale(c.tz, c.lang);
    const std::vector<std::string> lines = StartAndStop();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[1].ends_with(c.zoneEnd)) << lines[1];
    EXPECT_EQ(lines[2] + lines[3], c.language);
  }
}

TEST(StartUpTest, OnlyTheOutermostPairDoesWork) {
  TraceCapture trace;
  SSystem::Initialize();
  const size_t started = trace.Texts().size();
  SSystem::Initialize();
  EXPECT_EQ(trace.Texts().size(), started) << "a second Initialize prints nothing";
  EXPECT_EQ(SSystem::g_defURLOpener.GetSchemeCount(), 5u) << "and registers nothing again";
  SSystem::Finalize();
  EXPECT_EQ(trace.Texts().size(), started) << "the inner Finalize does nothing";
  EXPECT_NE(SSystem::g_defURLOpener.GetSchemeCount(), 0u);
  SSystem::Finalize();
  ASSERT_EQ(trace.Texts().size(), started + 1);
  EXPECT_EQ(trace.Texts().back(), "SSystem::Finalize\n");
}

TEST(StartUpTest, SchemesAreRegisteredInOrderAndRemovedAtShutDown) {
  SSystem::Initialize();
  using SSystem::SVirtualURLOpener;
  const struct {
    const char16_t* scheme;
    uint32_t flags;
    const char* opener;
  } expected[] = {
      {u"file://", SVirtualURLOpener::SCHEME_KEEPS_ROOT | SVirtualURLOpener::SCHEME_DISK,
       "SSystem::SStandardFileOpener"},
      {u"http://", SVirtualURLOpener::SCHEME_NETWORK, "SSystem::SOffsetFileOpener"},
      {u"https://", SVirtualURLOpener::SCHEME_NETWORK, "SSystem::SOffsetFileOpener"},
      {u"assets://", 0, "SSystem::SWin32PEBinResourceOpener"},
      {u"fragments://", SVirtualURLOpener::SCHEME_KEEPS_ROOT | SVirtualURLOpener::SCHEME_DISK,
       "SSystem::SFragmentFileOpener"},
  };
  const SVirtualURLOpener& table = SSystem::g_defURLOpener;
  ASSERT_EQ(table.GetSchemeCount(), std::size(expected));
  for (unsigned i = 0; i < table.GetSchemeCount(); ++i) {
    EXPECT_EQ(std::u16string(table.GetScheme(i).scheme), expected[i].scheme);
    EXPECT_EQ(table.GetScheme(i).flags, expected[i].flags);
    EXPECT_STREQ(table.GetScheme(i).opener->GetClassName(), expected[i].opener);
  }
  for (unsigned i : {1u, 2u}) {
    const auto* web = vkl_cast<SSystem::SOffsetFileOpener>(table.GetScheme(i).opener);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(std::u16string(web->GetBase()), expected[i].scheme);
    EXPECT_NE(vkl_cast<SSystem::SHttpFileOpener>(web->GetInnerOpener()), nullptr);
  }
  EXPECT_EQ(SSystem::g_fileResolver.pURLOpener, &SSystem::g_defURLOpener);
  EXPECT_NE(SSystem::SInternetSession::m_pisDefault, nullptr);

  // Opening by name reaches the library's own files.
  SSystem::SFileInterface* about =
      SSystem::SFileInterface::OpenDefaultFile(u"assets://brimsol/about.txt", SSystem::modeRead);
  ASSERT_NE(about, nullptr);
  EXPECT_GT(about->GetLength(), 0u);
  delete about;
  SSystem::Finalize();

  EXPECT_EQ(table.GetSchemeCount(), 0u);
  EXPECT_EQ(SSystem::g_fileResolver.pURLOpener, nullptr);
  EXPECT_EQ(SSystem::SInternetSession::m_pisDefault, nullptr);
  EXPECT_EQ(SSystem::SFileInterface::OpenDefaultFile(u"assets://brimsol/about.txt",
                                                     SSystem::modeRead),
            nullptr);
}

// Web paths go through the default session to the request opener, which gets
// the whole URL back with its scheme in lower case.
TEST(StartUpTest, WebSchemesUseTheDefaultSession) {
  ZorvikTest::HttpFixture server;
  ASSERT_TRUE(server.IsRunning());
  SSystem::Initialize();
  std::string url = server.Http("/echo/start-up");
  url.replace(0, 4, "HTTP");
  SSystem::SFileInterface* reply = SSystem::SFileInterface::OpenDefaultFile(
      SSystem::SString(url.c_str()), SSystem::modeRead);
  ASSERT_NE(reply, nullptr);
  std::string body(4096, '\0');
  body.resize(reply->Read(body.data(), static_cast<unsigned>(body.size())));
  delete reply;
  EXPECT_EQ(body.rfind("GET /echo/start-up HTTP/1.1\r\n", 0), 0u) << body;

  // The default session trusts the system's authorities only; told to trust
  // the test server's certificate, it fetches over HTTPS too.
  const SSystem::SString secure(server.Https("/echo/secure").c_str());
  EXPECT_EQ(SSystem::SFileInterface::OpenDefaultFile(secure, SSystem::modeRead), nullptr);
  SSystem::SInternetSession::m_pisDefault->SetCertificateFile(
      SSystem::SString(server.CertificateFile().c_str()));
  reply = SSystem::SFileInterface::OpenDefaultFile(secure, SSystem::modeRead);
  ASSERT_NE(reply, nullptr);
  delete reply;
  // Paths that would leave the web base never reach the request opener.
  EXPECT_EQ(SSystem::SFileInterface::OpenDefaultFile(
                SSystem::SString(server.Http("/a/../echo").c_str()), SSystem::modeRead),
            nullptr);
  SSystem::Finalize();
}

// A stock thread that opens files while shut-down begins still finds the
// openers: they go only after every stock thread has ended.
TEST(StartUpTest, ShutDownWaitsForStockThreadsBeforeRemovingOpeners) {
  struct Job {
    SSystem::SSignalEvent go;
    std::atomic<int> started{0};
    std::atomic<int> opened{-1};
    static void Run(void* data) {
      auto* job = static_cast<Job*>(data);
      job->started = 1;
      job->go.Wait(20000);
      SSystem::SFileInterface* file =
          SSystem::SFileInterface::OpenDefaultFile(u"assets://brimsol/about.txt", SSystem::modeRead);
      job->opened = file != nullptr;
      delete file;
    }
  };
  SSystem::Initialize();
  Job job;
  job.go.Create(false);
  TraceCapture trace;
  ASSERT_NE(SSystem::SThread::BeginStockThread(&Job::Run, &job), nullptr);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return job.started == 1; }));
  std::thread releaser([&] {
    ZorvikTest::WaitUntil([&] { return trace.Contains("SSystem::Finalize\n"); });
    job.go.SetSignal();
  });
  SSystem::Finalize();
  releaser.join();
  EXPECT_EQ(job.opened.load(), 1);
}

}  // namespace
