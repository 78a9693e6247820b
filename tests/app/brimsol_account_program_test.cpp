// The program's account commands and host refresh as a user meets them,
// against the scripted account service: --register-account, --remove-host
// and --delete-account with their texts, exit statuses and saved profiles;
// a headless run that registers the host and removes it when it ends (twice
// for the end of a session); and a run without an account that sends
// nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "brimsol_account_service.h"
#include "brimsol_program.h"
#include "brimsol_test_client.h"
#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_app_profile.h"
#include "support/wait_until.h"

namespace {

using BrimsolTest::AccountReply;
using BrimsolTest::ProgramHome;
using BrimsolTest::ProgramRun;
using BrimsolTest::RunProgram;

constexpr char kProgramMailSent[] = "メールが送信されました。";
constexpr char kDeleteMailSent[] = "登録アドレスにメールが送信されました。";

class AccountProgramTest : public BrimsolTest::AccountServiceTest {
 protected:
  // Runs the program with the service set and the account (empty: none).
  int RunWithService(const std::vector<std::string>& arguments, const std::string& userId,
                     std::string* output = nullptr, std::string* errors = nullptr) {
    std::vector<std::string> all = {"--set", "service_url=" + s_service->Address(), "--set",
                                    "user_id=" + userId};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(m_home, all, output, errors);
  }

  // The profile's account/user_id as the program saved it.
  std::string SavedUserId() {
    SSystem::Initialize();
    std::string userId = "(unreadable)";
    {
      ZorvikGL::ZGLAppProfile profile;
      SSystem::SString key;
      ZorvikGL::ZGLAppProfile::GetKeyText(key, u"BrimsolServer");
      if (profile.Load(SSystem::SString(m_home.ProfilePath().c_str()), key) == 0) {
        userId = profile.GetElement(u"account")->GetAttrString(u"user_id").GetMultiByte();
      }
    }
    SSystem::Finalize();
    return userId;
  }

  std::vector<std::string> Commands() { return s_service->Commands(); }
  size_t CountOf(const std::string& command) { return s_service->RequestsOf(command).size(); }

  ProgramHome m_home;
};

TEST_F(AccountProgramTest, AnAddressWithoutAtSignIsRefusedWithoutSending) {
  std::string errors;
  EXPECT_NE(RunWithService({"--register-account", "someone.example"}, "", nullptr, &errors), 0);
  EXPECT_NE(errors.find("メールアドレスを入力してください"), std::string::npos) << errors;
  EXPECT_TRUE(Commands().empty());
}

TEST_F(AccountProgramTest, RegisteredAccountIsSavedAndRemoveHostForgetsIt) {
  std::string output;
  std::string errors;
  ASSERT_EQ(RunWithService({"--register-account", "a@b.example"}, "", &output, &errors), 0)
      << errors;
  EXPECT_NE(output.find(kProgramMailSent), std::string::npos) << output;
  EXPECT_EQ(Commands(), (std::vector<std::string>{"account", "login", "reg_host"}));
  EXPECT_EQ(s_service->Bodies()[0].rfind("cmd=account&uid=a%40b.example&mid=", 0), 0u);
  EXPECT_EQ(SavedUserId(), "a@b.example");

  ASSERT_TRUE(s_service->Reset());
  ASSERT_EQ(RunProgram(m_home, {"--remove-host"}, nullptr, &errors), 0) << errors;
  EXPECT_EQ(Commands(), (std::vector<std::string>{"login", "del_client"}));
  EXPECT_EQ(s_service->Bodies()[0], "cmd=login&uid=a%40b.example");
  EXPECT_EQ(SavedUserId(), "");
}

TEST_F(AccountProgramTest, FailedRegistrationsShowTheServicesTextAndKeepNoAccount) {
  struct Case {
    const char* command;
    AccountReply reply;
    int status;
    const char* text;
    const char* userId;
  };
  const Case cases[] = {
      {"account", {"<brimsol code=\"4\" err=\"refused\"/>"}, 1, "refused", ""},
      {"reg_host", {"<brimsol code=\"3\" err=\"later\"/>"}, 1, "later", ""},
      // An address that is an account already is kept.
      {"account", {"<brimsol code=\"1\" err=\"already\"/>"}, 0, "already", "a@b.example"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    ASSERT_TRUE(s_service->Reset());
    ASSERT_TRUE(s_service->SetReplies(test.command, {test.reply}));
    std::string errors;
    EXPECT_EQ(RunWithService({"--register-account", "a@b.example"}, "", nullptr, &errors),
              test.status);
    EXPECT_NE(errors.find(test.text), std::string::npos) << errors;
    EXPECT_EQ(SavedUserId(), test.userId);
  }
}

TEST_F(AccountProgramTest, DeleteAccountSendsOnlyTheAccountsDeletion) {
  std::string output;
  ASSERT_EQ(RunWithService({"--delete-account"}, "a@b.example", &output), 0);
  EXPECT_EQ(s_service->Bodies(), (std::vector<std::string>{"cmd=del_account&uid=a%40b.example"}));
  EXPECT_NE(output.find(kDeleteMailSent), std::string::npos) << output;
  EXPECT_EQ(SavedUserId(), "");
}

TEST_F(AccountProgramTest, AnsweredRemovalForgetsTheAccountAnUnansweredOneKeepsIt) {
  struct Case {
    const char* name;
    const char* command;
    AccountReply reply;
    const char* userId;
  };
  const Case cases[] = {
      {"positive code", "del_client", {"<brimsol code=\"5\" err=\"unknown\"/>"}, ""},
      {"no reply", "del_client", {"", "drop"}, "a@b.example"},
      {"bad reply", "del_client", {"<html/>"}, "a@b.example"},
      {"login refused", "login", {"<brimsol code=\"2\" err=\"who\"/>"}, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(s_service->Reset());
    ASSERT_TRUE(s_service->SetReplies(test.command, {test.reply}));
    EXPECT_NE(RunWithService({"--remove-host"}, "a@b.example"), 0);
    EXPECT_EQ(SavedUserId(), test.userId);
  }
  ASSERT_TRUE(s_service->Reset());
  ASSERT_TRUE(s_service->SetReplies("del_account", {{"<brimsol code=\"2\" err=\"no\"/>"}}));
  std::string errors;
  EXPECT_NE(RunWithService({"--delete-account"}, "a@b.example", nullptr, &errors), 0);
  EXPECT_NE(errors.find("no"), std::string::npos);
  EXPECT_EQ(SavedUserId(), "a@b.example");
}

TEST_F(AccountProgramTest, CommandsWithoutAnAccountSendNothing) {
  for (const char* command : {"--remove-host", "--delete-account"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(RunWithService({command}, ""), 0);
  }
  // Nor does any command without a service.
  EXPECT_NE(RunProgram(m_home, {"--set", "service_url=", "--set", "user_id=a@b.example",
                                "--remove-host"}),
            0);
  EXPECT_TRUE(Commands().empty());
}

class HeadlessAccountTest : public AccountProgramTest {
 protected:
  bool StartServer(ProgramRun& server, const std::string& userId) {
    const uint16_t port = BrimsolTest::FindFreePortPair();
    return server.Start({"--headless", "--set", "password=sesame!", "--set",
                           "tcp_port=" + std::to_string(port), "--set",
                           "udp_port=" + std::to_string(port), "--set",
                           "service_url=" + s_service->Address(), "--set", "user_id=" + userId},
                        m_home.Environment(false));
  }
};

struct EndCase {
  int signal;
  size_t removals;  // del_host requests
};

// An end of the session (SIGTERM, SIGHUP) removes the host at once and the
// refresh thread's stop removes it again; an interrupt only the latter.
TEST_F(HeadlessAccountTest, RunningServerRegistersTheHostAndRemovesItAtTheEnd) {
  const EndCase cases[] = {{SIGTERM, 2}, {SIGINT, 1}, {SIGHUP, 2}};
  for (const EndCase& test : cases) {
    SCOPED_TRACE(test.signal);
    ASSERT_TRUE(s_service->Reset());
    ProgramRun server;
    ASSERT_TRUE(StartServer(server, "a@b.example"));
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return CountOf("reg_host") == 1; },
                                      std::chrono::seconds(60)))
        << server.Errors();
    server.Signal(test.signal);
    EXPECT_EQ(server.Wait(), 0) << server.Errors();
    EXPECT_EQ(CountOf("del_host"), test.removals);
    EXPECT_EQ(CountOf("reg_host"), 1u);
  }
}

TEST_F(HeadlessAccountTest, RunWithoutAnAccountSendsNothing) {
  ProgramRun server;
  ASSERT_TRUE(StartServer(server, ""));
  std::string line;
  ASSERT_TRUE(server.WaitForOutputLine("brimsol-server: serving on", line)) << server.Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
