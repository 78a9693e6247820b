// The brimsol-server program as a user starts it, without a display: the
// command line's checks, the first start's generated password, clients
// logging in, one copy per user, the profile, the exit on SIGTERM and the
// ports it cannot bind.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "brimsol_program.h"
#include "brimsol_test_client.h"
#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_app_profile.h"

namespace {

using BrimsolTest::ProgramHome;
using BrimsolTest::ProgramRun;
using BrimsolTest::RunProgram;
using BrimsolTest::TestClient;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Reads the profile as the program keeps it, through the engine.
class ProfileReader {
 public:
  explicit ProfileReader(const std::string& path) {
    SSystem::Initialize();
    SSystem::SString key;
    ZorvikGL::ZGLAppProfile::GetKeyText(key, u"BrimsolServer");
    m_loaded = m_profile.Load(SSystem::SString(path.c_str()), key) == 0;
  }
  ~ProfileReader() { SSystem::Finalize(); }
  bool IsLoaded() const { return m_loaded; }
  std::string Text(const char16_t* element, const char16_t* attribute) {
    return m_profile.GetElement(element)->GetAttrString(attribute).GetMultiByte();
  }

  ZorvikGL::ZGLAppProfile m_profile;

 private:
  bool m_loaded = false;
};

struct RefusedSetting {
  const char* assignment;
  const char* message;
};

TEST(BrimsolServerProgram, RefusedSettingsExitWithTheDialogsMessage) {
  const RefusedSetting cases[] = {
      {"password=abcde", "パスワードは6文字以上必要です"},
      {"tcp_port=65536", "Enter an integer between 0 and 65535."},
      {"server/udp_port=-1", "Enter a positive integer."},
      {"max_connection=0", "Enter an integer between 1 and 256."},
      {"max_connection=257", "Enter an integer between 1 and 256."},
      {"no_inquire=2", "Enter an integer between 0 and 1."},
      {"port=80", "Unknown setting: port."},
      {"password", "NAME=VALUE"},
  };
  ProgramHome home;
  for (const RefusedSetting& test : cases) {
    SCOPED_TRACE(test.assignment);
    std::string errors;
    EXPECT_EQ(RunProgram(home, {"--set", test.assignment, "--headless"}, nullptr, &errors), 2);
    EXPECT_NE(errors.find(test.message), std::string::npos) << errors;
  }
  std::string errors;
  EXPECT_EQ(RunProgram(home, {"--unknown"}, nullptr, &errors), 2);
  EXPECT_EQ(RunProgram(home, {"--register-account"}, nullptr, &errors), 2);
  std::string output;
  EXPECT_EQ(RunProgram(home, {"--help"}, &output), 0);
  EXPECT_NE(output.find("--set NAME=VALUE"), std::string::npos);
  // Nothing refused was written.
  EXPECT_FALSE(std::ifstream(home.ProfilePath()).good());
}

TEST(BrimsolServerProgram, FirstStartGeneratesThePasswordThatClientsLogInWith) {
  ProgramHome home;
  const uint16_t port = BrimsolTest::FindFreePortPair();
  const uint16_t udpPort = BrimsolTest::FindFreePortPair();
  ProgramRun server;
  ASSERT_TRUE(server.Start({"--set", "tcp_port=" + std::to_string(port), "--set",
                            "udp_port=" + std::to_string(udpPort)},
                           home.Environment(false)));
  std::string line;
  ASSERT_TRUE(server.WaitForOutputLine("Generated password: ", line)) << server.Errors();
  char password[13] = {};
  int shownPort = 0;
  int shownUdpPort = 0;
  char end = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "Generated password: %12[A-Za-z0-9] (TCP port %d, UDP port %d%c",
                        password, &shownPort, &shownUdpPort, &end),
            4)
      << line;
  EXPECT_EQ(std::strlen(password), 12u);
  EXPECT_EQ(end, ')');
  EXPECT_EQ(shownPort, port);
  EXPECT_EQ(shownUdpPort, udpPort);
  ASSERT_TRUE(server.WaitForOutputLine("brimsol-server: serving on", line));

  struct stat state;
  ASSERT_EQ(stat(home.ProfilePath().c_str(), &state), 0);
  EXPECT_EQ(state.st_mode & 0777, 0600u);

  TestClient client;
  ASSERT_TRUE(client.Connect(port));
  EXPECT_EQ(client.LogIn(password), "100 connected TCP.");
  BrimsolTest::TestDatagramSocket udp;
  ASSERT_TRUE(udp.Bind());
  ASSERT_TRUE(udp.Send(udpPort, BrimsolTest::LoginDatagram(client.GetToken())));
  std::string reply;
  ASSERT_TRUE(udp.Receive(reply));
  EXPECT_EQ(reply, std::string(24, '\0'));

  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  EXPECT_TRUE(client.WaitForClose());
  // A second start keeps the password.
  ProfileReader profile(home.ProfilePath());
  ASSERT_TRUE(profile.IsLoaded());
  EXPECT_EQ(profile.Text(u"server", u"password"), password);
}

class RunningProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_port = BrimsolTest::FindFreePortPair();
    ASSERT_TRUE(m_server.Start({"--headless", "--set", "password=sesame!", "--set",
                                "tcp_port=" + std::to_string(m_port), "--set",
                                "udp_port=" + std::to_string(m_port), "--set",
                                "max_connection=2"},
                               m_home.Environment(false)));
    std::string line;
    ASSERT_TRUE(m_server.WaitForOutputLine("brimsol-server: serving on", line))
        << m_server.Errors();
  }
  void TearDown() override {
    m_server.Signal(SIGTERM);
    EXPECT_EQ(m_server.Wait(), 0) << m_server.Errors();
  }

  ProgramHome m_home;
  ProgramRun m_server;
  uint16_t m_port = 0;
};

TEST_F(RunningProgramTest, ClientsLogInUpToTheConnectionLimit) {
  TestClient first;
  TestClient second;
  ASSERT_TRUE(first.Connect(m_port));
  ASSERT_TRUE(first.ReadGreeting());
  EXPECT_EQ(first.GetToken().size(), 16u);
  ASSERT_TRUE(first.SendLine("pass " + BrimsolTest::LoginResponse("sesame!", first.GetToken())));
  std::string reply;
  ASSERT_TRUE(first.ReadLine(reply));
  EXPECT_EQ(reply, "100 connected TCP.");
  ASSERT_TRUE(second.Connect(m_port));
  EXPECT_EQ(second.LogIn("wrong password"), "900 error");
  ASSERT_TRUE(second.Connect(m_port));
  EXPECT_EQ(second.LogIn("sesame!"), "100 connected TCP.");
  TestClient third;
  ASSERT_TRUE(third.Connect(m_port));
  ASSERT_TRUE(third.ReadLine(reply));
  EXPECT_EQ(reply, "999 bye");
}

TEST_F(RunningProgramTest, SecondStartEndsAtOnceAndChangesNothing) {
  const std::string before = ReadFile(m_home.ProfilePath());
  ASSERT_FALSE(before.empty());
  std::string errors;
  EXPECT_EQ(RunProgram(m_home, {"--headless"}, nullptr, &errors), 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(RunProgram(m_home, {"--set", "password=another password"}, nullptr, &errors), 0);
  EXPECT_NE(errors.find("nothing was changed"), std::string::npos) << errors;
  EXPECT_NE(RunProgram(m_home, {"--remove-host"}, nullptr, &errors), 0);
  EXPECT_EQ(ReadFile(m_home.ProfilePath()), before);
  TestClient client;
  ASSERT_TRUE(client.Connect(m_port));
  EXPECT_EQ(client.LogIn("sesame!"), "100 connected TCP.");
}

TEST(BrimsolServerProgram, SettingsRoundTripThroughTheProfile) {
  ProgramHome home;
  const uint16_t port = BrimsolTest::FindFreePortPair();
  ProgramRun server;
  ASSERT_TRUE(server.Start({"--headless", "--set", "password=パスワード六文字", "--set",
                            "server/tcp_port=" + std::to_string(port), "--set",
                            "udp_port=" + std::to_string(port), "--set", "max_connection=256",
                            "--set", "rec_device=Monitor of Null Output", "--set",
                            "account/no_inquire=1"},
                           home.Environment(false)));
  std::string line;
  ASSERT_TRUE(server.WaitForOutputLine("brimsol-server: serving on", line)) << server.Errors();
  EXPECT_EQ(server.Output().find("Generated password"), std::string::npos);
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0);

  ProfileReader profile(home.ProfilePath());
  ASSERT_TRUE(profile.IsLoaded());
  EXPECT_EQ(profile.Text(u"server", u"password"), "パスワード六文字");
  EXPECT_EQ(profile.Text(u"server", u"tcp_port"), std::to_string(port));
  EXPECT_EQ(profile.Text(u"server", u"udp_port"), std::to_string(port));
  EXPECT_EQ(profile.Text(u"server", u"max_connection"), "256");
  EXPECT_EQ(profile.Text(u"server", u"rec_device"), "Monitor of Null Output");
  EXPECT_EQ(profile.Text(u"account", u"no_inquire"), "1");
  EXPECT_EQ(profile.Text(u"account", u"user_id"), "");
}

TEST(BrimsolServerProgram, InvalidProfileValueEndsAHeadlessStart) {
  ProgramHome home;
  {
    ProfileReader profile(home.ProfilePath());
    profile.m_profile.Reset(SSystem::SString(home.ProfilePath().c_str()));
    SSystem::SXMLDocument* server = profile.m_profile.GetElement(u"server");
    server->SetAttrString(u"password", u"long enough");
    server->SetAttrInteger(u"tcp_port", 70000);
    SSystem::SString key;
    ZorvikGL::ZGLAppProfile::GetKeyText(key, u"BrimsolServer");
    ASSERT_EQ(profile.m_profile.Save(SSystem::SString(home.ProfilePath().c_str()), key), 0);
  }
  std::string errors;
  EXPECT_EQ(RunProgram(home, {"--headless"}, nullptr, &errors), 2);
  EXPECT_NE(errors.find("tcp_port: Enter an integer between 0 and 65535."), std::string::npos)
      << errors;
}

TEST(BrimsolServerProgram, PortThatCannotBeBoundEndsAHeadlessStart) {
  const BrimsolTest::TakenPort taken;
  ASSERT_NE(taken.GetPort(), 0);
  const std::string port = std::to_string(taken.GetPort());

  ProgramHome home;
  std::string errors;
  EXPECT_EQ(RunProgram(home,
                       {"--headless", "--set", "password=sesame!", "--set", "tcp_port=" + port,
                        "--set",
                        "udp_port=" + std::to_string(BrimsolTest::FindFreePortPair())},
                       nullptr, &errors),
            1);
  EXPECT_NE(errors.find("TCP port " + port + ": Address already in use"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("--set tcp_port="), std::string::npos) << errors;
}

TEST(BrimsolServerProgram, PortsThatCannotBeBoundAreNamedBeforeAPasswordIsMade) {
  const BrimsolTest::TakenPort taken;
  ASSERT_NE(taken.GetPort(), 0);
  const std::string port = std::to_string(taken.GetPort());
  const std::string free = std::to_string(BrimsolTest::FindFreePortPair());
  ProgramHome home;
  // --check-ports: what the start would find, with the --set values, which
  // it does not keep.
  std::string output, errors;
  EXPECT_EQ(RunProgram(home, {"--check-ports", "--set", "tcp_port=" + free, "--set", "udp_port=" + free}, &output,
                       &errors),
            0)
      << errors;
  EXPECT_EQ(output + errors, "");
  EXPECT_EQ(RunProgram(home, {"--check-ports", "--set", "tcp_port=" + port, "--set", "udp_port=" + free}, &output,
                       &errors),
            1);
  EXPECT_EQ(output, "");
  EXPECT_NE(errors.find("cannot bind TCP port " + port + ": Address already in use. Choose free ports with --set "
                        "tcp_port=NUMBER"),
            std::string::npos)
      << errors;
  EXPECT_FALSE(std::ifstream(home.ProfilePath()).good());
  // A first headless start on it ends before it makes a password, which it
  // would otherwise show once and never again.
  EXPECT_EQ(RunProgram(home, {"--headless", "--set", "tcp_port=" + port, "--set", "udp_port=" + free}, &output,
                       &errors),
            1);
  EXPECT_EQ(output, "");
  EXPECT_NE(errors.find("cannot bind TCP port " + port), std::string::npos) << errors;
  ProfileReader profile(home.ProfilePath());
  ASSERT_TRUE(profile.IsLoaded());
  EXPECT_EQ(profile.Text(u"server", u"password"), "");
}

}  // namespace
