// scripts/run.sh as a user starts it without a display: the server on a
// display of its own, stopped with Ctrl-C at the terminal while a client
// streams, ends with status 0 and no X error, and the display goes after it;
// --help starts no display.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "brimsol_program.h"
#include "brimsol_test_client.h"
#include "brimsol_test_video.h"
#include "support/source_path.h"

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

}  // namespace
