// The video stream end to end on a desktop of the test's own: what the test
// client rebuilds from the datagrams (decoded from the protocol alone)
// against the X screen, the blocks a change on the screen makes the server
// send, full refreshes, the half-size picture, and a picture too small to
// halve.
//
// OwnDesktop* tests draw on the screen and read it back: they run in a
// desktop session of their own (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/zgl_shared_capture.h"
#include "linux/platform/pf_display_capture.h"
#include "brimsol_test_video.h"
#include "streaming_session.h"
#include "support/wait_until.h"

namespace {

using BrimsolTest::VideoFrame;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// Luma PSNR of a picture rebuilt at level 0, with a margin: measured on the
// test desktop, 53 dB for the screen with a fixture window (much of it
// plain), 51 dB at half size, 45 dB for a plain green rectangle on it.
constexpr double kScreenPSNR = 35;

class OwnDesktopVideo : public BrimsolTest::OwnDesktopSession {
 protected:
  // A fixture window; returns once the screen holds still around it.
  uint64_t ShowWindow(uint32_t seed, int width = 400, int height = 300) {
    const uint64_t window = m_fixture.CreateWindow("video " + std::to_string(seed), 300, 200, width, height, seed);
    EXPECT_NE(window, 0u);
    EXPECT_TRUE(WaitForStillScreen());
    return window;
  }
  bool WaitForStillScreen() {
    std::vector<uint32_t> last;
    return ZorvikTest::WaitUntil([&] {
      std::vector<uint32_t> now = Screen();
      const bool still = now == last;
      last = std::move(now);
      return still;
    });
  }
  std::vector<uint32_t> Screen() { return m_fixture.ScreenPixels(0, 0, kScreenWidth, kScreenHeight); }
  VideoFrame NextFrame() {
    VideoFrame frame;
    EXPECT_TRUE(m_receiver.NextFrame(frame, BrimsolTest::kReplyWait));
    return frame;
  }
  // The next frame that changes any block (full frames count).
  VideoFrame NextChange() {
    for (;;) {
      VideoFrame frame;
      if (!m_receiver.NextFrame(frame, BrimsolTest::kReplyWait)) {
        ADD_FAILURE() << "no change came";
        return frame;
      }
      for (BrimsolTest::VideoBlockMode mode : frame.modes) {
        if (mode != BrimsolTest::videoSkip) {
          return frame;
        }
      }
    }
  }

  // A rectangle recoloured in a window on the screen reaches the client as
  // the blocks it touches alone.
  void RecolourRectangle() {
    const uint64_t window = ShowWindow(42);
    int area[4];
    ASSERT_TRUE(m_fixture.WindowArea(window, area));
    EXPECT_EQ(CommandLine("update_video_param refresh_interval=600000"), "100 successed to update video param.");
    EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
    ASSERT_TRUE(NextFrame().IsFull());

    m_fixture.FillRect(window, 100, 80, 40, 40, 0x20C040);
    const VideoFrame frame = NextChange();
    EXPECT_FALSE(frame.IsFull());
    // Blocks that hold a pixel of the rectangle.
    const int left = area[0] + 100, top = area[1] + 80;
    for (size_t block = 0; block < frame.modes.size(); ++block) {
      const int x = 16 * static_cast<int>(block % 120), y = 16 * static_cast<int>(block / 120);
      const bool touches = x + 16 > left && x < left + 40 && y + 16 > top && y < top + 40;
      if (!touches) {
        EXPECT_EQ(frame.modes[block], BrimsolTest::videoSkip) << "block " << block << " at " << x << ", " << y;
      }
    }
    std::vector<uint32_t> rebuilt, shown;
    const std::vector<uint32_t> picture = m_receiver.Decoder().Picture(), screen = Screen();
    for (int y = top; y < top + 40; ++y) {
      for (int x = left; x < left + 40; ++x) {
        rebuilt.push_back(picture[static_cast<size_t>(y) * kScreenWidth + x]);
        shown.push_back(screen[static_cast<size_t>(y) * kScreenWidth + x]);
        ASSERT_EQ(shown.back(), 0x20C040u);
      }
    }
    EXPECT_GE(BrimsolTest::LumaPSNR(rebuilt, shown), kScreenPSNR);
  }

  BrimsolTest::TestVideoReceiver m_receiver{m_udp};
};

// The 2 x 2 means of a picture (rounded as the pixel operations do).
std::vector<uint32_t> HalveScreen(const std::vector<uint32_t>& pixels, int width, int height) {
  std::vector<uint32_t> half;
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (int i = 0; i < 4; ++i) {
          sum += (pixels[static_cast<size_t>(2 * y + i / 2) * width + 2 * x + i % 2] >> (8 * c)) & 0xFF;
        }
        rgb |= ((sum + 2) / 4) << (8 * c);
      }
      half.push_back(rgb);
    }
  }
  return half;
}

TEST_F(OwnDesktopVideo, FirstFrameIsFullAndRebuildsTheScreen) {
  ShowWindow(41);
  const std::vector<uint32_t> screen = Screen();
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  const VideoFrame frame = NextFrame();
  // 1 at the start, 2 after "begin_video".
  EXPECT_EQ(frame.number, 2u);
  ASSERT_TRUE(frame.IsFull());
  EXPECT_EQ(frame.pieces[0].width, static_cast<uint32_t>(kScreenWidth));
  EXPECT_EQ(frame.pieces[0].height, static_cast<uint32_t>(kScreenHeight));
  EXPECT_EQ(frame.pieces[0].shift, 0u);
  EXPECT_EQ(frame.modes.size(), 120u * 68);
  EXPECT_GE(BrimsolTest::LumaPSNR(m_receiver.Decoder().Picture(), screen), kScreenPSNR);
  // The frames after it carry the next numbers.
  EXPECT_EQ(NextFrame().number, 3u);
}

TEST_F(OwnDesktopVideo, RecolouredRectangleIsAllThatIsSent) { RecolourRectangle(); }

TEST_F(OwnDesktopVideo, WithoutDamageEveryBlockIsComparedAndTheSameIsSent) {
  // A display without the Damage extension: each round reads the whole
  // screen and compares every block, and the client sees the same.
  ZPlatform::SetCaptureDamageLibrary("libXdamage-absent.so");
  RecolourRectangle();
  ZPlatform::SetCaptureDamageLibrary(nullptr);
}

TEST_F(OwnDesktopVideo, FullRefreshesComeAtTheRefreshInterval) {
  // The window alone, so that a full frame is quickly coded and decoded.
  Select(ShowWindow(43));
  EXPECT_EQ(CommandLine("update_video_param refresh_interval=500"), "100 successed to update video param.");
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  std::vector<int64_t> fulls;
  while (fulls.size() < 6) {
    VideoFrame frame;
    ASSERT_TRUE(m_receiver.NextFrame(frame, BrimsolTest::kReplyWait));
    if (frame.IsFull()) {
      fulls.push_back(frame.arrival);
    }
  }
  // A refresh is due 500 ms after the one before, but leaves only once it
  // is coded, which a loaded machine may hold back for a while; a late one
  // shortens the gap to the next, never the span of all: five intervals
  // take at least four whole ones.
  EXPECT_GE(fulls.back() - fulls.front(), 4 * 500);
  std::vector<int64_t> intervals;
  for (size_t i = 1; i < fulls.size(); ++i) {
    intervals.push_back(fulls[i] - fulls[i - 1]);
  }
  std::sort(intervals.begin(), intervals.end());
  EXPECT_LE(intervals[intervals.size() / 2], 1000);
}

TEST_F(OwnDesktopVideo, HalfScaleSendsAFullFrameOfHalfTheSize) {
  ShowWindow(44);
  const std::vector<uint32_t> screen = Screen();
  EXPECT_EQ(CommandLine("update_video_param refresh_interval=600000"), "100 successed to update video param.");
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  ASSERT_TRUE(NextFrame().IsFull());
  EXPECT_EQ(CommandLine("video_scale scale=1"), "100 successed to update video scale.");
  VideoFrame frame;
  do {
    ASSERT_TRUE(m_receiver.NextFrame(frame, BrimsolTest::kReplyWait));
  } while (frame.pieces[0].width == static_cast<uint32_t>(kScreenWidth));
  EXPECT_TRUE(frame.IsFull());
  EXPECT_EQ(frame.pieces[0].width, static_cast<uint32_t>(kScreenWidth / 2));
  EXPECT_EQ(frame.pieces[0].height, static_cast<uint32_t>(kScreenHeight / 2));
  EXPECT_GE(BrimsolTest::LumaPSNR(m_receiver.Decoder().Picture(), HalveScreen(screen, kScreenWidth, kScreenHeight)),
            kScreenPSNR);
}

TEST_F(OwnDesktopVideo, ClientsOfOneScreenShareOneCaptureTheLastOneFrees) {
  // A second client, at half scale, watches the same screen: both rebuild
  // it from one capture a round, and the capture goes with the last client.
  ShowWindow(45);
  const std::vector<uint32_t> screen = Screen();
  BrimsolTest::TestClient tcp;
  BrimsolTest::TestDatagramSocket udp;
  ASSERT_NO_FATAL_FAILURE(LogInAnotherClient(tcp, udp));
  std::string reply;
  ASSERT_TRUE(tcp.SendLine("video_scale scale=1") && tcp.ReadLine(reply));
  ASSERT_TRUE(tcp.SendLine("begin_video") && tcp.ReadLine(reply));
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  BrimsolTest::TestVideoReceiver half(udp);
  VideoFrame frame;
  ASSERT_TRUE(half.NextFrame(frame, BrimsolTest::kReplyWait));
  ASSERT_TRUE(NextFrame().IsFull());
  EXPECT_EQ(ZorvikGL::ZGLSharedCapture::GetSourceCount(), 1u);

  // Over 20 rounds of either client, one capture serves both clients'
  // rounds (a round late by a whole interval takes a capture of its own).
  Instance* other = m_server->GetClientAt(1);
  ASSERT_NE(other, nullptr);
  ZorvikGL::ZGLSharedCapture* shared = UnderVideoLock([](Instance& c) { return c.m_capture.GetShared(); });
  const uint64_t captures = shared->GetCaptureCount(), rounds = m_pClient->GetCapturedFrameCount(),
                 otherRounds = other->GetCapturedFrameCount();
  const auto most = [&] {
    return std::max(m_pClient->GetCapturedFrameCount() - rounds, other->GetCapturedFrameCount() - otherRounds);
  };
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return most() >= 20; }, std::chrono::seconds(30)));
  const uint64_t taken = shared->GetCaptureCount() - captures;
  EXPECT_LE(static_cast<double>(taken), 1.5 * static_cast<double>(most()));
  other->Release();
  EXPECT_GE(BrimsolTest::LumaPSNR(m_receiver.Decoder().Picture(), screen), kScreenPSNR);
  EXPECT_GE(BrimsolTest::LumaPSNR(half.Decoder().Picture(), HalveScreen(screen, kScreenWidth, kScreenHeight)),
            kScreenPSNR);

  tcp.Close();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_server->GetClientCount() == 1; }));
  EXPECT_EQ(ZorvikGL::ZGLSharedCapture::GetSourceCount(), 1u);
  m_tcp.Close();
  m_pClient->Release();
  m_pClient = nullptr;
  // The server's list lets go of a client just before the client goes.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return ZorvikGL::ZGLSharedCapture::GetSourceCount() == 0; }));
}

// A square cursor of side pixels: premultiplied, no colour byte above alpha.
std::vector<uint32_t> CursorPixels(int side) {
  std::vector<uint32_t> pixels;
  for (int i = 0; i < side * side; ++i) {
    const uint32_t alpha = (i * 7) % 256, c = (i * 13) % 256;
    pixels.push_back(alpha << 24 | std::min(c, alpha) << 16 | std::min(c ^ 0x55, alpha) << 8 | std::min(c / 2, alpha));
  }
  return pixels;
}

class OwnDesktopCursor : public OwnDesktopVideo {
 protected:
  // A window selected as what the client sees, with the pointer at (50, 60)
  // of it.
  void SetUp() override {
    OwnDesktopVideo::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    m_window = ShowWindow(46, 200, 150);
    Select(m_window);
    ASSERT_TRUE(m_fixture.WindowArea(m_window, m_area));
    m_fixture.WarpPointer(m_area[0] + 50, m_area[1] + 60);
  }
  // The next cursor record with a shape of width × height.
  bool NextShape(BrimsolTest::CursorRecord& record, uint32_t width, uint32_t height) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BrimsolTest::kReplyWait);
    while (std::chrono::steady_clock::now() < deadline) {
      if (m_receiver.NextCursor(record, BrimsolTest::kReplyWait) && (record.flags & 2) != 0 &&
          record.width == width && record.height == height) {
        return true;
      }
    }
    return false;
  }

  uint64_t m_window = 0;
  int m_area[4] = {};
};

TEST_F(OwnDesktopCursor, ShapeWithItsHotSpotAndAgainWithin30Datagrams) {
  const std::vector<uint32_t> pixels = CursorPixels(32);
  ASSERT_TRUE(m_fixture.SetCursor(m_window, pixels.data(), 32, 32, 3, 11));
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  BrimsolTest::CursorRecord record;
  ASSERT_TRUE(NextShape(record, 32, 32));
  EXPECT_EQ(record.hotX, 3u);
  EXPECT_EQ(record.hotY, 11u);
  EXPECT_EQ(record.pixels, pixels);
  // In the selected window's client area, showing.
  EXPECT_EQ(record.x, 50);
  EXPECT_EQ(record.y, 60);
  EXPECT_EQ(record.flags, 3u);
  // The same shape again within 30 datagrams, under the same handle; none
  // between. The display reports no change meanwhile, so the image is not
  // read again.
  const uint32_t handle = record.handle;
  const uint64_t reads = __atomic_load_n(&m_pClient->m_nCursorImageReads, __ATOMIC_RELAXED);
  int datagrams = 0;
  do {
    ASSERT_TRUE(m_receiver.NextCursor(record, BrimsolTest::kReplyWait));
    ++datagrams;
    EXPECT_EQ(record.handle, handle);
  } while ((record.flags & 2) == 0);
  EXPECT_LE(datagrams, 30);
  EXPECT_EQ(record.pixels, pixels);
  EXPECT_LE(__atomic_load_n(&m_pClient->m_nCursorImageReads, __ATOMIC_RELAXED), reads + 1);
  // At half size the position is halved.
  EXPECT_EQ(CommandLine("video_scale scale=1"), "100 successed to update video scale.");
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_receiver.NextCursor(record, 1000) && record.x == 25 && record.y == 30; }));
}

TEST_F(OwnDesktopCursor, LargeCursorIsScaledAndVideoGoesOn) {
  const std::vector<uint32_t> pixels = CursorPixels(128);
  ASSERT_TRUE(m_fixture.SetCursor(m_window, pixels.data(), 128, 128, 64, 101));
  EXPECT_EQ(CommandLine("update_video_param refresh_interval=300"), "100 successed to update video param.");
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  BrimsolTest::CursorRecord record;
  ASSERT_TRUE(NextShape(record, 64, 64));
  EXPECT_EQ(record.hotX, 32u);
  EXPECT_EQ(record.hotY, 50u);
  // Each pixel the rounded mean of its 2 x 2 square.
  for (int i = 0; i < 64 * 64; ++i) {
    const int x = 2 * (i % 64), y = 2 * (i / 64);
    uint32_t expected = 0;
    for (int c = 0; c < 4; ++c) {
      unsigned sum = 0;
      for (int k = 0; k < 4; ++k) {
        sum += (pixels[static_cast<size_t>(y + k / 2) * 128 + x + k % 2] >> (8 * c)) & 0xFF;
      }
      expected |= ((sum + 2) / 4) << (8 * c);
    }
    ASSERT_EQ(record.pixels[static_cast<size_t>(i)], expected) << i;
  }
  // Frames keep coming: the cursor holds nothing up.
  VideoFrame frame;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(m_receiver.NextFrame(frame, BrimsolTest::kReplyWait));
  }
  ASSERT_TRUE(NextShape(record, 64, 64));
}

TEST_F(OwnDesktopVideo, ReportsLimitTheBytesEachSecond) {
  // A window whose whole pattern changes many times a second, far more
  // than the limit lets through.
  const uint64_t window = ShowWindow(47, 320, 240);
  Select(window);
  EXPECT_EQ(CommandLine("update_video_param refresh_interval=600000"), "100 successed to update video param.");
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  ASSERT_TRUE(NextFrame().IsFull());
  ASSERT_TRUE(m_tcp.SendLine("frame_rate bytes=50000 duration=1000"));
  std::atomic<bool> stop{false};
  std::thread painter([&] {
    for (uint32_t seed = 100; !stop; ++seed) {
      m_fixture.SetPattern(window, seed);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  int64_t first = -1, last = -1;
  size_t largest = 0;
  auto scan = [&] {
    for (const auto& arrival : m_receiver.arrivals) {
      if (arrival.kind == 2) {
        largest = std::max(largest, arrival.bytes);
        first = first < 0 ? arrival.milliseconds : first;
        last = arrival.milliseconds;
      }
    }
  };
  // Four seconds of video, or as long as a loaded machine needs to show
  // three seconds of it.
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(4000);
  const auto latest = Clock::now() + std::chrono::seconds(30);
  VideoFrame frame;
  while (Clock::now() < end || (last < first + 3000 && Clock::now() < latest)) {
    m_receiver.NextFrame(frame, 100);
    scan();
  }
  stop = true;
  painter.join();
  // Datagrams wait in the queue, which takes the report's duration only up
  // to 4 frame intervals: 50,000 bytes over 132 ms; sent at once, the floor
  // holds.
  const double limit = m_pClient->GetRateLimit(4 * 33);
  // Two seconds from the second one on (the report came in the first). The
  // limit holds within each second the server counts, up to the datagram
  // that crosses it, and two seconds of arrivals meet at most three of
  // them; a machine that stalled the server may leave them nearly empty.
  size_t bytes = 0, later = 0;
  for (const auto& arrival : m_receiver.arrivals) {
    if (arrival.kind == 2 && arrival.milliseconds >= first + 1000) {
      later += arrival.bytes;
      bytes += arrival.milliseconds < first + 3000 ? arrival.bytes : 0;
    }
  }
  EXPECT_GT(later, 0u);
  EXPECT_LE(static_cast<double>(bytes), 2 * limit + 3 * static_cast<double>(largest));
}

TEST_F(OwnDesktopVideo, PictureTooSmallToHalveIsNeverCoded) {
  // An area of the desktop 1 pixel wide at half size: each round captures
  // and comes back 10 ms later, coding nothing. (Every round is due.)
  EXPECT_EQ(CommandLine("update_video_param frame_interval=0"), "100 successed to update video param.");
  UnderVideoLock([](Instance& c) {
    c.m_capture.Resize(1, 600);
    c.m_nVideoScale = 1;
    return 0;
  });
  const uint64_t number = m_pClient->m_nFrameNumber;
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(m_pClient->ProcessVideoFrame(), 10u);
  }
  EXPECT_EQ(m_pClient->GetCapturedFrameCount(), 3u);
  EXPECT_EQ(m_pClient->m_nFrameNumber, number);
  VideoFrame frame;
  EXPECT_FALSE(m_receiver.NextFrame(frame, 200));
}

}  // namespace

namespace {

using ZorvikGL::ZGLVideoFramePacer;

// Runs rounds from start for span ms of a clock the test drives, each round
// taking work(n) ms and each pause what the pacer asks; the times the rounds
// took.
template <class Work>
std::vector<double> PacedRounds(double start, double span, uint32_t interval, Work work) {
  ZGLVideoFramePacer pacer;
  std::vector<double> rounds;
  for (double now = start; now < start + span;) {
    if (const unsigned pause = pacer.GetPause(now, interval, 10)) {
      EXPECT_GE(pause, 1u);
      EXPECT_LE(pause, 10u);
      now += pause;
      continue;
    }
    pacer.BeginRound(now, interval);
    rounds.push_back(pacer.GetRoundTime());
    now += work(rounds.size());
  }
  return rounds;
}

TEST(VideoFramePacer, RoundsComeEveryIntervalHoweverLongTheyTake) {
  // Captures of 2 and 30 ms in turn: 30 rounds a second, each on the grid
  // 33 ms after the one before, however far into its pause a round began.
  const std::vector<double> rounds =
      PacedRounds(1000.4, 1000, 33, [](size_t n) { return n % 2 == 0 ? 30.0 : 2.0; });
  ASSERT_EQ(rounds.size(), 31u);
  EXPECT_EQ(rounds[0], 990);
  for (size_t i = 1; i < rounds.size(); ++i) {
    EXPECT_EQ(rounds[i], rounds[i - 1] + 33) << i;
  }
  // Two clients with the same interval come due together.
  const std::vector<double> other = PacedRounds(1017.9, 500, 33, [](size_t) { return 5.0; });
  EXPECT_EQ(other[0], 990);
  EXPECT_EQ(other[1], 1023);
}

TEST(VideoFramePacer, ALateRoundWaitsForTheGridInsteadOfHurrying) {
  // The third round takes 100 ms: the next takes the grid point it falls
  // in, and the one after is an interval later, not at once.
  const std::vector<double> rounds = PacedRounds(0, 300, 33, [](size_t n) { return n == 3 ? 100.0 : 1.0; });
  ASSERT_GE(rounds.size(), 6u);
  EXPECT_EQ(std::vector<double>(rounds.begin(), rounds.begin() + 6), (std::vector<double>{0, 33, 66, 165, 198, 231}));
  // An interval of 0: every round is due at once.
  const std::vector<double> eager = PacedRounds(5, 10, 0, [](size_t) { return 2.5; });
  EXPECT_EQ(eager, (std::vector<double>{5, 7.5, 10, 12.5}));
}

}  // namespace
