// The application update check: a version list from the local HTTP server
// (or a file) selects packages, the user confirms them, and the update
// command starts with an argument vector, each value one argument whatever
// it holds; programs that are not to be trusted never start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_environment.h"
#include "common/system/s_initialize.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/zgl_version_downloader.h"
#include "support/http_fixture.h"
#include "support/scoped_env.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"
#include "transfer_user.h"

namespace {

using SSystem::SEnvironment;
using ZorvikTest::TransferUser;
using ZorvikTest::Utf8;

const char kUpdateVersions[] =
    "<versions>"
    "<package condition='version &lt; 120' display_name='Patch A'><file size='1000'/><file size='2048'/></package>"
    "<package condition='version &gt;= 200' display_name='Later'><file size='1'/></package>"
    "<package condition='system(\"x\")' display_name='Script'/>"
    "<package condition='true' display_name='Always'><file size='4096'/></package>"
    "</versions>";

class EnvironmentUpdateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_noProxy = new ZorvikTest::ScopedEnv("no_proxy", "127.0.0.1,localhost");
    s_server = new ZorvikTest::HttpFixture;
    SSystem::Initialize();
  }
  static void TearDownTestSuite() {
    SSystem::Finalize();
    delete s_server;
    delete s_noProxy;
  }
  void SetUp() override {
    ASSERT_TRUE(s_server->IsRunning());
    m_folder = std::filesystem::canonical(m_temp.Path()).string();
    m_savedLanguage = SSystem::g_languageTarget;
    SSystem::g_languageTarget = SSystem::LANGUAGE_ENGLISH;
    std::ofstream(s_server->FilesDirectory() + "/versions.xml") << kUpdateVersions;
    m_program = WriteRecorder(m_folder + "/bin/recorder");
  }
  void TearDown() override { SSystem::g_languageTarget = m_savedLanguage; }

  // A program that writes each of its arguments on a line of "<itself>.args".
  static std::string WriteRecorder(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                           "mv \"$0.tmp\" \"$0.args\"\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  // The arguments the recorder at program received (waits for them).
  static std::vector<std::string> RecordedArguments(const std::string& program) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(program + ".args") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    std::ifstream in(program + ".args");
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  std::unique_ptr<SEnvironment> Environment(const std::string& update, const std::string& more = "") {
    auto environment = std::make_unique<SEnvironment>();
    environment->InitializePathVariables();
    environment->SetApplicationName(u"update test");
    std::string xml = "<script><save_dir path='" + m_folder + "/save'/>" + update + more + "</script>";
    SSystem::SMemoryReferenceFile file(xml.data(), static_cast<unsigned>(xml.size()));
    EXPECT_EQ(environment->LoadEnvironment(file, nullptr), 0) << xml;
    return environment;
  }

  static ZorvikTest::ScopedEnv* s_noProxy;
  static ZorvikTest::HttpFixture* s_server;
  ZorvikTest::TempDirectory m_temp;
  std::string m_folder;
  std::string m_program;
  SSystem::LanguageType m_savedLanguage = SSystem::LANGUAGE_JAPANESE;
};

ZorvikTest::ScopedEnv* EnvironmentUpdateTest::s_noProxy = nullptr;
ZorvikTest::HttpFixture* EnvironmentUpdateTest::s_server = nullptr;

TEST_F(EnvironmentUpdateTest, ServedListIsConfirmedAndTheCommandGetsEachValueAsOneArgument) {
  const std::string url = s_server->Http("/files/versions.xml");
  auto environment = Environment("<update version='100' url='" + url + "' cmd='\"" + m_program +
                                 "\" --from %(url) v%(version) \"two words\"'/>");
  TransferUser user;
  EXPECT_EQ(environment->ConfirmUpdateApp(&user), 2);
  ASSERT_EQ(user.boxes.size(), 1u);
  EXPECT_EQ(user.boxes[0], "Will you download following files;\n\nPatch A (2files, 2KB)\nAlways (1files, 4KB)\n");
  EXPECT_EQ(user.styles[0], SSystem::MB_KIND_OK_CANCEL);
  EXPECT_EQ(user.boxCaption, "update test");
  EXPECT_EQ(RecordedArguments(m_program), (std::vector<std::string>{"--from", url, "v100", "two words"}));

  // A list from a file whose path holds spaces and quotes: still one
  // argument, and nothing of it is read as quoting or a command.
  const std::string odd = m_folder + "/dir with space/it's \"quoted\" $(x) `y`.xml";
  std::filesystem::create_directories(m_folder + "/dir with space");
  std::ofstream(odd) << kUpdateVersions;
  const std::string program = WriteRecorder(m_folder + "/bin2/recorder");
  std::string escaped = odd;
  for (size_t at = escaped.find('\''); at != std::string::npos; at = escaped.find('\'', at + 5)) {
    escaped.replace(at, 1, "&#39;");
  }
  for (size_t at = escaped.find('"'); at != std::string::npos; at = escaped.find('"', at + 6)) {
    escaped.replace(at, 1, "&quot;");
  }
  auto local = Environment("<update version='100' url='" + escaped + "' no_confirm='true' cmd='" + program +
                           " %(url)'/>");
  TransferUser quiet;
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ(local->ConfirmUpdateApp(&quiet), 2) << trace.All();
  EXPECT_TRUE(quiet.boxes.empty());
  EXPECT_EQ(RecordedArguments(program), (std::vector<std::string>{odd}));
}

TEST_F(EnvironmentUpdateTest, AnswersAndListsThatStartNothing) {
  const std::string url = s_server->Http("/files/versions.xml");
  const std::string command = " cmd='" + m_program + " %(url)'";
  struct Case {
    const char* title;
    std::string update;
    int answer;
    int result;
    size_t boxes;
  } cases[] = {
      {"declined", "<update version='100' url='" + url + "'" + command + "/>", SSystem::MB_RESULT_CANCEL, 0, 1},
      {"declined but required", "<update version='100' url='" + url + "' must_update='true'" + command + "/>",
       SSystem::MB_RESULT_CANCEL, 2, 1},
      {"no list", "<update version='100' url='" + s_server->Http("/files/none.xml") + "'" + command + "/>",
       SSystem::MB_RESULT_OK, 0, 0},
      {"no url", "<update version='100'" + command + "/>", SSystem::MB_RESULT_OK, 0, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.title);
    auto environment = Environment(row.update);
    TransferUser user;
    user.answers = {row.answer};
    EXPECT_EQ(environment->ConfirmUpdateApp(&user), row.result);
    EXPECT_EQ(user.boxes.size(), row.boxes);
  }
  // A list without packages asks nothing.
  std::ofstream(s_server->FilesDirectory() + "/empty.xml") << "<versions/>";
  auto none = Environment("<update version='150' url='" + s_server->Http("/files/empty.xml") + "'" + command + "/>");
  TransferUser user;
  EXPECT_EQ(none->ConfirmUpdateApp(&user), 0);
  EXPECT_TRUE(user.boxes.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(m_program + ".args"));
}

TEST_F(EnvironmentUpdateTest, ProgramsThatAreNotToBeTrustedAreNotStarted) {
  const std::string url = s_server->Http("/files/versions.xml");
  const std::string inSave = WriteRecorder(m_folder + "/save/updater");
  const std::string inData = WriteRecorder(m_folder + "/data/updater");
  const std::string writable = WriteRecorder(m_folder + "/bin3/updater");
  chmod(writable.c_str(), 0775);
  const std::string notExecutable = m_folder + "/bin4/updater";
  WriteRecorder(notExecutable);
  chmod(notExecutable.c_str(), 0644);
  std::filesystem::create_directories(m_folder + "/bin5");
  std::filesystem::create_symlink(inSave, m_folder + "/bin5/link");
  const std::string cases[] = {
      inSave, inData, writable, notExecutable, m_folder + "/bin5/link", "relative/updater", m_folder + "/none",
  };
  for (const std::string& program : cases) {
    SCOPED_TRACE(program);
    // The "data" folder receives a transfer.
    auto environment = Environment("<update version='100' url='" + url + "' no_confirm='true' cmd='" + program +
                                       " %(url)'/>",
                                   "<file path='" + m_folder + "/data'><file path='x.bin' size='1'/></file>");
    ZorvikTest::TraceCapture trace;
    TransferUser user;
    EXPECT_EQ(environment->ConfirmUpdateApp(&user), 0);
    EXPECT_TRUE(trace.Contains("update command not started")) << trace.All();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const std::string& program : {inSave, inData, writable, notExecutable}) {
    EXPECT_FALSE(std::filesystem::exists(program + ".args")) << program;
  }
}

}  // namespace
