// The command table against a real server: every command and argument case
// with its exact reply, or with none (the next command's reply comes next);
// what each command changed in the client; the raw bytes of an intra-block
// request and the coefficient line that follow a command; the line forms
// the reader takes; and Close while a client waits for either.
//
// Nothing here moves the pointer, types or selects a window: video is off
// whenever an input command is sent, and only display areas are selected.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <tuple>
#include <vector>

#include "linux/platform/pf_display.h"
#include "streaming_session.h"
#include "support/scoped_env.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using BrimsolTest::StreamingSession;

class StreamingCommands : public StreamingSession {
 protected:
  // Waits until the client's command thread has taken everything sent.
  void WaitUntilRead() {
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_pClient->m_socket.GetReceiveQueueLength() == 0; }));
  }
  int Scale() {
    return UnderVideoLock([](Instance& c) { return c.m_nVideoScale; });
  }
};

TEST_F(StreamingCommands, RepliesOfTheTable) {
  const struct {
    const char* line;
    const char* reply;  // null: none
  } rows[] = {
      {"mouse_move x=5 y=5\n", nullptr},
      {"mouse_pos x=5 y=5\n", nullptr},
      {"key_press code=65\n", nullptr},
      {"key_release code=65\n", nullptr},
      {"mouse_event code=0\n", nullptr},
      {"mouse_event code=6 delta=256\n", nullptr},
      {"frame_rate bytes=1000 duration=500\n", nullptr},
      {"update_video_param\n", "100 successed to update video param."},
      {"update_video_dct\n", "900 failed to update DCT param."},
      {"update_video_dct index=-1\n", "900 failed to update DCT param."},
      {"update_video_dct index=4\n", "900 failed to update DCT param."},
      {"video_scale\n", "100 successed to update video scale."},
      {"end_sound\n", "100 successed to end sound."},
      {"begin_sound freq=0\n", "900 failed to begin sound."},
      {"end_video\n", "100 successed to end video."},
      {"select_window\n", "900 failed."},
      {"select_window index=-1\n", "900 failed."},
      {"select_window index=x\n", "900 failed."},
      {"Begin_video\n", nullptr},
      {"no_such_command a=1\n", nullptr},
      {"\n", nullptr},
      {" \t \n", nullptr},
      {"= = =\n", nullptr},
      {"video_scale\r\n", "100 successed to update video scale."},
      {"   video_scale   \n", "100 successed to update video scale."},
      {"\xEF\xBB\xBFvideo_scale\n", "100 successed to update video scale."},
      {"\xC2\xA0video_scale\xC2\xA0\n", "100 successed to update video scale."},
      {"\xEF\xBB\xBF\xEF\xBB\xBFvideo_scale\n", "100 successed to update video scale."},
      {"video_scale\rscale=1\n", "100 successed to update video scale."},
  };
  for (const auto& row : rows) {
    if (row.reply == nullptr) {
      ExpectSilent(row.line);
    } else {
      EXPECT_EQ(Command(row.line), row.reply) << row.line;
    }
  }
  EXPECT_FALSE(m_pClient->IsVideoOn());
  // The index that fails a DCT update leaves the next line a command.
  EXPECT_EQ(Command("update_video_dct index=4\nvideo_scale\n"), "900 failed to update DCT param.");
  EXPECT_EQ(Command(""), "100 successed to update video scale.");
}

TEST_F(StreamingCommands, VideoScale) {
  const struct {
    const char* line;
    int scale;
  } rows[] = {
      {"video_scale scale = 1", 1}, {"video_scale scale=0", 0},  {"video_scale scale=7", 1},
      {"video_scale", 1},           {"video_scale scale=-3", -3}, {"video_scale scale=", -3},
      {"video_scale scale=x", 0},   {"video_scale scale=4294967297", 1},
  };
  EXPECT_EQ(Scale(), 0);
  for (const auto& row : rows) {
    EXPECT_EQ(CommandLine(row.line), "100 successed to update video scale.") << row.line;
    EXPECT_EQ(Scale(), row.scale) << row.line;
  }
}

TEST_F(StreamingCommands, VideoParametersAndReports) {
  auto params = [&] {
    return UnderVideoLock([](Instance& c) {
      return std::vector<uint32_t>{c.m_nLimIBlock, c.m_nThresholdIBlock, c.m_nLimDiffBlock, c.m_nFrameInterval,
                                   c.m_nRefreshInterval};
    });
  };
  EXPECT_EQ(params(), (std::vector<uint32_t>{65536, 0xFFFFFFFF, 576, 33, 3000}));
  EXPECT_EQ(CommandLine("update_video_param lim_i_block=5 frame_interval=40 other=1"),
            "100 successed to update video param.");
  EXPECT_EQ(params(), (std::vector<uint32_t>{5, 0xFFFFFFFF, 576, 40, 3000}));
  EXPECT_EQ(CommandLine("update_video_param threshold_i_block=-1 lim_diff_block=7 refresh_interval=500 "
                        "lim_i_block=6 frame_interval=0"),
            "100 successed to update video param.");
  EXPECT_EQ(params(), (std::vector<uint32_t>{6, 0xFFFFFFFF, 7, 0, 500}));

  auto reported = [&] {
    return UnderVideoLock([](Instance& c) { return std::make_pair(c.m_nReportedBytes, c.m_nReportedDuration); });
  };
  ExpectSilent("frame_rate bytes=100000 duration=500\n");
  EXPECT_EQ(reported(), std::make_pair(100000u, 500u));
  // Both values or none.
  ExpectSilent("frame_rate bytes=7\n");
  ExpectSilent("frame_rate duration=7\n");
  EXPECT_EQ(reported(), std::make_pair(100000u, 500u));
  ExpectSilent("frame_rate bytes=-1 duration=0\n");
  EXPECT_EQ(reported(), std::make_pair(0xFFFFFFFFu, 0u));
}

TEST_F(StreamingCommands, CoefficientLines) {
  auto table = [&](int index) {
    return UnderVideoLock([index](Instance& c) {
      return std::vector<int>(c.m_quantizer[index], c.m_quantizer[index] + Instance::kQuantizerEntries);
    });
  };
  std::string numbers;
  std::vector<int> expected;
  for (int i = 1; i <= 64; ++i) {
    numbers += " " + std::to_string(i * 3 - 100);
    expected.push_back(i * 3 - 100);
  }
  EXPECT_EQ(Command("update_video_dct index=2\n" + numbers + " 99\n"), "100 successed to update DCT param.");
  EXPECT_EQ(table(2), expected);
  EXPECT_EQ(table(0), std::vector<int>(64, 32));
  // Three numbers keep the other entries; the first thing that is not a
  // number ends the line's values; values are stored as 16 bits.
  EXPECT_EQ(Command("update_video_dct index=3\n7 -8 70000 x 5\n"), "100 successed to update DCT param.");
  std::vector<int> three(64, 32);
  three[0] = 7;
  three[1] = -8;
  three[2] = static_cast<int16_t>(70000);
  EXPECT_EQ(table(3), three);
  // A line without numbers changes nothing and still succeeds; the line may
  // come in pieces.
  ASSERT_TRUE(m_tcp.SendRaw("update_video_dct index=3\n  "));
  EXPECT_TRUE(m_tcp.StaysSilent(200));
  EXPECT_EQ(Command("\r\n"), "100 successed to update DCT param.");
  EXPECT_EQ(table(3), three);
}

TEST_F(StreamingCommands, IntraBlockRequests) {
  auto requests = [&] {
    return UnderVideoLock([](Instance& c) {
      return std::vector<int>(c.m_arrayIntraRequests.GetData(),
                              c.m_arrayIntraRequests.GetData() + c.m_nIntraRequestCount);
    });
  };
  // The bytes follow the line; bit 7 of the first byte is block 0.
  ExpectSilent(std::string("frame_rate req_iblock=2\n") + "\x80\x01");
  std::vector<int> expected(16, 0);
  expected[0] = expected[15] = 1;
  EXPECT_EQ(requests(), expected);
  ExpectSilent("frame_rate req_iblock=0\n");
  EXPECT_EQ(requests(), expected);

  // Bytes past the picture's blocks are read away, not kept.
  const int blockBytes = UnderVideoLock([](Instance& c) {
    return static_cast<int>((((c.m_capture.m_nWidth + 15) / 16) * ((c.m_capture.m_nHeight + 15) / 16) + 7) / 8);
  });
  ASSERT_GT(blockBytes, 0);
  ExpectSilent("frame_rate bytes=1 duration=1 req_iblock=70000\n" + std::string(70000, '\xFF'));
  EXPECT_EQ(requests(), std::vector<int>(static_cast<size_t>(blockBytes) * 8, 1));
  // At scale 1 the picture has a quarter of the blocks.
  EXPECT_EQ(CommandLine("video_scale scale=1"), "100 successed to update video scale.");
  ExpectSilent("frame_rate req_iblock=70000\n" + std::string(70000, '\x40'));
  const std::vector<int> half = requests();
  EXPECT_LT(half.size(), static_cast<size_t>(blockBytes) * 8 / 3);
  ASSERT_GE(half.size(), 8u);
  EXPECT_EQ(std::vector<int>(half.begin(), half.begin() + 8), (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(StreamingCommands, RequestCountsBeyondTheCapEndTheSession) {
  for (const char* count : {"-1", "16777217", "-2147483648"}) {
    ASSERT_TRUE(m_tcp.SendLine(std::string("frame_rate req_iblock=") + count));
    EXPECT_TRUE(m_tcp.WaitForClose()) << count;
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_server->GetClientCount() == 0; }));
    m_tcp.Close();
    ASSERT_TRUE(m_tcp.Connect(static_cast<uint16_t>(m_server->GetTCPPort())));
    ASSERT_EQ(m_tcp.LogIn(kSessionPassword), "100 connected TCP.");
  }
}

TEST_F(StreamingCommands, CloseEndsWaitsForRawBytesAndCoefficientLines) {
  bool first = true;
  for (const char* waiting : {"frame_rate req_iblock=100\n\x01\x02", "update_video_dct index=1\n1 2"}) {
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    ASSERT_TRUE(m_tcp.SendRaw(waiting));
    WaitUntilRead();
    // The client stays silent: only the server's closing ends the wait.
    auto closed = std::async(std::launch::async, [&] { return m_server->Close(); });
    ASSERT_EQ(closed.wait_for(std::chrono::milliseconds(BrimsolTest::kReplyWait)), std::future_status::ready)
        << waiting;
    EXPECT_EQ(closed.get(), 0);
  }
}

TEST_F(StreamingCommands, VideoOnAndOff) {
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  EXPECT_TRUE(m_pClient->IsVideoOn());
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  EXPECT_EQ(CommandLine("end_video"), "100 successed to end video.");
  EXPECT_FALSE(m_pClient->IsVideoOn());
  EXPECT_EQ(CommandLine("end_video"), "100 successed to end video.");
  // A session that ends with video on stops it.
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  m_tcp.Close();
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_server->GetClientCount() == 0; }));
}

TEST_F(StreamingCommands, DisplayEntriesOfTheWindowList) {
  const std::vector<std::string> lines = QueryWindowList();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Display #1");
  unsigned entries = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.rfind("Display #", 0) == 0 || line.rfind("Window: ", 0) == 0) << line;
    ++entries;
  }
  EXPECT_EQ(CommandLine("select_window index=" + std::to_string(entries)), "900 failed.");
  EXPECT_EQ(CommandLine("select_window index=0"), "100 successed.");
  const auto selected = UnderVideoLock([](Instance& c) {
    return std::make_tuple(c.m_hSelectedWindow, c.m_capture.m_hWindow, c.m_capture.m_bLayered, c.m_rcSelected.w,
                           c.m_capture.m_nWidth);
  });
  EXPECT_EQ(std::get<0>(selected), 0u);
  EXPECT_EQ(std::get<1>(selected), 0u);
  EXPECT_TRUE(std::get<2>(selected));
  EXPECT_GT(std::get<3>(selected), 0);
  EXPECT_EQ(std::get<4>(selected), std::get<3>(selected));
}

// A session without X (none, or Wayland alone): logins and commands work,
// video skips its frames and input does nothing, each said once in the
// trace.
class StreamingWithoutX : public StreamingSession {
 protected:
  void SetUp() override {
    ZPlatform::CloseDisplay();
    StreamingSession::SetUp();
  }
  void TearDown() override {
    StreamingSession::TearDown();
    ZPlatform::CloseDisplay();
  }

  ZorvikTest::ScopedEnv m_noDisplay{"DISPLAY", nullptr};
  ZorvikTest::ScopedEnv m_wayland{"WAYLAND_DISPLAY", "wayland-0"};
};

size_t CountOf(const std::string& text, const std::string& fragment) {
  size_t count = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(StreamingWithoutX, CommandsStillAnswer) {
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ(QueryWindowList(), std::vector<std::string>{"Display #1"});
  EXPECT_EQ(CommandLine("select_window index=0"), "100 successed.");
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  // Keys alone say it too.
  ExpectSilent("key_press code=65\nkey_release code=65\n");
  EXPECT_TRUE(trace.Contains("no X display to take input"));
  for (int round = 0; round < 2; ++round) {
    ExpectSilent("mouse_pos x=1 y=1\nmouse_event code=1\nmouse_move x=1 y=1\n");
    ExpectSilent("key_press code=65\nkey_release code=65\n");
  }
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return trace.Contains("no X display to capture"); }));
  EXPECT_EQ(CommandLine("end_video"), "100 successed to end video.");
  EXPECT_EQ(m_pClient->GetCapturedFrameCount(), 0u);
  EXPECT_EQ(CountOf(trace.All(), "no X display to capture"), 1u);
  EXPECT_EQ(CountOf(trace.All(), "no X display to take input"), 1u);
}

// Without RandR the list has one display, the whole screen.
TEST_F(StreamingCommands, WithoutMonitorsOneDisplayIsTheScreen) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display: run inside scripts/desktop-session.sh";
  }
  ZPlatform::SetDisplayLibraries(nullptr, nullptr, "libXrandr-hidden.so.2");
  ZPlatform::CloseDisplay();
  const std::vector<std::string> lines = QueryWindowList();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Display #1");
  EXPECT_TRUE(lines.size() == 1 || lines[1].rfind("Window: ", 0) == 0);
  const auto entry = UnderVideoLock([](Instance& c) {
    const Instance::WindowListEntry& e = c.m_arrayWindowList[0];
    return std::vector<int64_t>{static_cast<int64_t>(e.window), e.x, e.y, e.width, e.height};
  });
  int32_t width = 0, height = 0;
  ASSERT_TRUE(ZPlatform::ReadDisplayScreenSize(width, height));
  EXPECT_EQ(entry, (std::vector<int64_t>{0, 0, 0, width, height}));
  ZPlatform::SetDisplayLibraries(nullptr, nullptr, nullptr);
  ZPlatform::CloseDisplay();
}

}  // namespace
