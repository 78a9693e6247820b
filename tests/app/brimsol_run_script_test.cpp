// scripts/run.sh as a user starts it without a display: the server on a
// display of its own, stopped with Ctrl-C at the terminal while a client
// streams, ends with status 0 and no X error, and the display goes after it;
// --help starts no display; as a user other than root, the first start on
// the default ports serves on them or ends at once saying what to do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "brimsol_program.h"
#include "brimsol_test_client.h"
#include "brimsol_test_video.h"
#include "support/source_path.h"
#include "support/temp_directory.h"

namespace {

using BrimsolTest::ProgramHome;
using BrimsolTest::ProgramRun;

constexpr char kScriptPassword[] = "run script";

std::vector<std::string> ScriptEnvironment(const ProgramHome& home) {
  std::vector<std::string> environment = home.Environment(false);
  environment.push_back(std::string("BRIMSOL_SERVER=") + BRIMSOL_SERVER_PATH);
  return environment;
}

// Whether text holds any of Xlib's complaints about a lost or failing display.
bool HasXError(const std::string& text) {
  for (const char* sign : {"XIO", "X Error", "X display", "fatal IO error"}) {
    if (text.find(sign) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Logs a client in on port (TCP and UDP), turns video on and takes its first
// frame.
void BeginStreaming(uint16_t port, BrimsolTest::TestClient& tcp, BrimsolTest::TestDatagramSocket& udp,
                    BrimsolTest::VideoFrame& frame) {
  ASSERT_TRUE(tcp.Connect(port));
  ASSERT_EQ(tcp.LogIn(kScriptPassword), "100 connected TCP.");
  ASSERT_TRUE(udp.Bind());
  ASSERT_TRUE(udp.Send(port, BrimsolTest::LoginDatagram(tcp.GetToken())));
  std::string reply;
  ASSERT_TRUE(udp.Receive(reply));
  ASSERT_TRUE(tcp.SendLine("begin_video"));
  ASSERT_TRUE(tcp.ReadLine(reply));
  BrimsolTest::TestVideoReceiver receiver(udp);
  ASSERT_TRUE(receiver.NextFrame(frame, 20000));
}

TEST(BrimsolRunScript, CtrlCWhileAClientStreamsEndsWithStatusZero) {
  ProgramHome home;
  const uint16_t port = BrimsolTest::FindFreePortPair();
  ProgramRun script;
  ASSERT_TRUE(script.StartProgram(ZorvikTest::SourcePath("scripts/run.sh"),
                                  {"--set", std::string("password=") + kScriptPassword, "--set",
                                   "tcp_port=" + std::to_string(port), "--set", "udp_port=" + std::to_string(port)},
                                  ScriptEnvironment(home), true));
  std::string line;
  if (!script.WaitForOutputLine("brimsol-server: serving on", line)) {
    // The script stops its display on SIGTERM.
    script.Signal(SIGTERM);
    script.Wait();
    FAIL() << script.Output() << script.Errors();
  }
  BrimsolTest::TestClient tcp;
  BrimsolTest::TestDatagramSocket udp;
  BrimsolTest::VideoFrame frame;
  ASSERT_NO_FATAL_FAILURE(BeginStreaming(port, tcp, udp, frame));
  EXPECT_EQ(frame.pieces[0].width, 1920u);

  // The terminal's Ctrl-C reaches the foreground process group: the script
  // and the server.
  script.SignalGroup(SIGINT);
  EXPECT_EQ(script.Wait(), 0) << script.Output() << script.Errors();
  EXPECT_FALSE(HasXError(script.Output() + script.Errors())) << script.Output() << script.Errors();
  EXPECT_TRUE(tcp.WaitForClose());
}

TEST(BrimsolServerDisplay, ALostDisplayEndsTheServerWithOneLine) {
  ProgramRun display;
  ASSERT_TRUE(display.StartProgram("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                                   {}, true));
  std::string number;
  ASSERT_TRUE(display.WaitForOutputLine("", number, 15000)) << display.Errors();
  ProgramHome home;
  std::vector<std::string> environment = home.Environment(false);
  environment.push_back("DISPLAY=:" + number);
  const uint16_t port = BrimsolTest::FindFreePortPair();
  ProgramRun server;
  ASSERT_TRUE(server.Start({"--headless", "--set", std::string("password=") + kScriptPassword, "--set",
                            "tcp_port=" + std::to_string(port), "--set", "udp_port=" + std::to_string(port)},
                           environment));
  std::string line;
  ASSERT_TRUE(server.WaitForOutputLine("brimsol-server: serving on", line)) << server.Errors();
  BrimsolTest::TestClient tcp;
  BrimsolTest::TestDatagramSocket udp;
  BrimsolTest::VideoFrame frame;
  ASSERT_NO_FATAL_FAILURE(BeginStreaming(port, tcp, udp, frame));

  display.Signal(SIGTERM);
  EXPECT_EQ(display.Wait(), 0);
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  const std::string errors = server.Errors();
  EXPECT_EQ(errors, "brimsol-server: the X display :" + number + " closed the connection; stopping\n");
}

// Whether process pid is gone or only waits to be reaped.
bool HasEnded(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string field;
  for (int i = 0; i < 3 && stat >> field; i++) {
  }
  return !stat || field == "Z";
}

// A script that outlives its deadline is killed with what it started: a child
// left behind would hold the output pipes and keep the test waiting for ever.
TEST(BrimsolProgramRun, AScriptKilledAtItsDeadlineTakesItsChildrenWithIt) {
  ProgramRun script;
  ASSERT_TRUE(script.StartProgram("/bin/bash", {"-c", "sleep 600 & echo $!; wait"}, {}, true));
  std::string child;
  ASSERT_TRUE(script.WaitForOutputLine("", child, 10000));
  EXPECT_EQ(script.Wait(200), -1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!HasEnded(child) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(HasEnded(child)) << "the script's child " << child << " still runs";
}

TEST(BrimsolRunScript, HelpStartsNoDisplay) {
  ProgramHome home;
  ProgramRun script;
  ASSERT_TRUE(script.StartProgram(ZorvikTest::SourcePath("scripts/run.sh"), {"--help"}, ScriptEnvironment(home), true));
  EXPECT_EQ(script.Wait(), 0) << script.Errors();
  EXPECT_EQ(script.Output().rfind("Usage: brimsol-server", 0), 0u) << script.Output();
  EXPECT_EQ(script.Output().find("Xvfb"), std::string::npos) << script.Output();
}

// A user other than root, as the README's reader is: the test's own user
// when that is not root, else nobody. It gets a home and folders of its own
// and a fresh folder holding a copy of the built program, which, like a
// fresh build, carries no capability.
class UnprivilegedUser {
 public:
  static constexpr uid_t kNobody = 65534;

  UnprivilegedUser() {
    m_uid = geteuid() == 0 ? kNobody : geteuid();
    m_gid = geteuid() == 0 ? kNobody : getegid();
    chmod(m_directory.Path().c_str(), 0755);
    for (const std::string& folder : {m_directory / "home", m_directory / "runtime", m_directory / "build"}) {
      mkdir(folder.c_str(), 0700);
      EXPECT_EQ(chown(folder.c_str(), m_uid, m_gid), 0) << folder;
    }
    std::error_code error;
    std::filesystem::copy_file(BRIMSOL_SERVER_PATH, Program(), error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(chown(Program().c_str(), m_uid, m_gid), 0);
  }
  std::string Program() const { return m_directory / "build/brimsol-server"; }
  bool IsTestUser() const { return m_uid == geteuid(); }
  // Starts scripts/run.sh with arguments as the user.
  bool StartScript(ProgramRun& run, const std::vector<std::string>& arguments, bool leakCheck) const {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      static const char* const kReplaced[] = {"HOME=", "XDG_", "DISPLAY=", "WAYLAND_DISPLAY=", "LSAN_OPTIONS=",
                                              "ASAN_OPTIONS=", "DBUS_SESSION_BUS_ADDRESS=", "PULSE_SERVER="};
      if (std::none_of(std::begin(kReplaced), std::end(kReplaced),
                       [entry](const char* name) { return std::strncmp(*entry, name, std::strlen(name)) == 0; })) {
        environment.emplace_back(*entry);
      }
    }
    environment.push_back("HOME=" + m_directory / "home");
    environment.push_back("XDG_CONFIG_HOME=" + m_directory / "home/.config");
    environment.push_back("XDG_RUNTIME_DIR=" + m_directory / "runtime");
    environment.push_back("BRIMSOL_SERVER=" + Program());
    environment.push_back(std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + BRIMSOL_LSAN_SUPPRESSIONS);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // A program with a file capability cannot be traced, not even by the
    // leak checker's own tracer.
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                          (leakCheck ? "" : ":detect_leaks=0"));
    const std::string script = ZorvikTest::SourcePath("scripts/run.sh");
    if (IsTestUser()) {
      return run.StartProgram(script, arguments, environment, true);
    }
    std::vector<std::string> command = {"--reuid=" + std::to_string(m_uid), "--regid=" + std::to_string(m_gid),
                                        "--clear-groups", "--inh-caps=-all", "--", script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run.StartProgram("/usr/bin/setpriv", command, environment, true);
  }

 private:
  ZorvikTest::TempDirectory m_directory;
  uid_t m_uid;
  gid_t m_gid;
};

// What a first start on the default ports serves: the display it printed,
// the generated password and the ports, all checked by a client; then a
// Ctrl-C ends it.
void ExpectServingOnTheDefaultPorts(ProgramRun& script) {
  std::string line;
  ASSERT_TRUE(script.WaitForOutputLine("The desktop served is DISPLAY=:", line)) << script.Output() << script.Errors();
  int number = -1;
  ASSERT_EQ(std::sscanf(line.c_str(), "The desktop served is DISPLAY=:%d:", &number), 1) << line;
  const std::string display = ":" + std::to_string(number);
  EXPECT_NE(line.find("DISPLAY=" + display + " PROGRAM &"), std::string::npos) << line;
  ASSERT_TRUE(script.WaitForOutputLine("Generated password: ", line)) << script.Output() << script.Errors();
  char password[13] = {};
  ASSERT_EQ(std::sscanf(line.c_str(), "Generated password: %12[A-Za-z0-9] (TCP port 186, UDP port 187)", password), 1)
      << line;
  ASSERT_TRUE(script.WaitForOutputLine("brimsol-server: serving on TCP port 186 and UDP port 187", line))
      << script.Output() << script.Errors();
  // The display printed is the one served: a program started on it answers
  // with its size, which is the picture the client gets.
  ProgramRun query;
  ASSERT_TRUE(query.StartProgram("/usr/bin/xdpyinfo", {"-display", display}, {}, false));
  EXPECT_EQ(query.Wait(), 0) << query.Errors();
  EXPECT_NE(query.Output().find("1920x1080 pixels"), std::string::npos) << query.Output();
  BrimsolTest::TestClient tcp;
  ASSERT_TRUE(tcp.Connect(186));
  EXPECT_EQ(tcp.LogIn(password), "100 connected TCP.");
  script.SignalGroup(SIGINT);
  EXPECT_EQ(script.Wait(), 0) << script.Output() << script.Errors();
}

TEST(BrimsolRunScript, FirstStartAsAnotherUserServesOnTheDefaultPortsOrSaysHowFirst) {
  UnprivilegedUser user;
  ProgramRun script;
  ASSERT_TRUE(user.StartScript(script, {}, true));
  std::string line;
  if (script.WaitForOutputLine("The desktop served is", line)) {
    // A sudo that needs no password gave the program its right.
    ExpectServingOnTheDefaultPorts(script);
    return;
  }
  const int status = script.Wait();
  // Before anything started and before a password was made: nothing on
  // the output, one message naming the fix, no profile.
  EXPECT_EQ(status, 1) << script.Errors();
  EXPECT_EQ(script.Output(), "");
  const std::string errors = script.Errors();
  EXPECT_NE(errors.find("cannot bind TCP port 186: Permission denied; UDP port 187: Permission denied."),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("setcap cap_net_bind_service=+ep " + user.Program()), std::string::npos) << errors;
  EXPECT_NE(errors.find("--set tcp_port=NUMBER --set udp_port=NUMBER"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("Generated password"), std::string::npos) << errors;
}

TEST(BrimsolRunScript, FirstStartAsAnotherUserWithTheRightServesOnTheDefaultPorts) {
  UnprivilegedUser user;
  if (user.IsTestUser()) {
    GTEST_SKIP() << "only root can give the program's copy the capability";
  }
  if (BrimsolTest::TestClient probe; probe.Connect(186)) {
    GTEST_SKIP() << "another program serves on TCP port 186";
  }
  ProgramRun grant;
  ASSERT_TRUE(grant.StartProgram("/usr/sbin/setcap", {"cap_net_bind_service=+ep", user.Program()}, {}, false));
  ASSERT_EQ(grant.Wait(), 0) << grant.Errors();
  ProgramRun script;
  ASSERT_TRUE(user.StartScript(script, {}, false));
  ExpectServingOnTheDefaultPorts(script);
}

}  // namespace
