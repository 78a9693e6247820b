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
#include <cmath>
#include <atomic>
#include <shared_mutex>
#include <string>
#include <thread>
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

  // Logs another client in, sends it command (which has a reply), then
  // begins its video.
  void StartAnotherViewer(BrimsolTest::TestClient& tcp, BrimsolTest::TestDatagramSocket& udp,
                          const std::string& command) {
    ASSERT_NO_FATAL_FAILURE(LogInAnotherClient(tcp, udp));
    std::string reply;
    ASSERT_TRUE(tcp.SendLine(command) && tcp.ReadLine(reply));
    ASSERT_TRUE(tcp.SendLine("begin_video") && tcp.ReadLine(reply));
    EXPECT_EQ(reply, "100 successed to begin video.");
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
  // it, then follow its changes from one capture a round, and the capture
  // goes with the last client.
  const uint64_t window = ShowWindow(45);
  const std::vector<uint32_t> screen = Screen();
  BrimsolTest::TestClient tcp;
  BrimsolTest::TestDatagramSocket udp;
  ASSERT_NO_FATAL_FAILURE(StartAnotherViewer(tcp, udp, "video_scale scale=1"));
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  BrimsolTest::TestVideoReceiver half(udp);
  VideoFrame frame;
  ASSERT_TRUE(half.NextFrame(frame, BrimsolTest::kReplyWait));
  ASSERT_TRUE(NextFrame().IsFull());
  EXPECT_EQ(ZorvikGL::ZGLSharedCapture::GetSourceCount(), 1u);
  EXPECT_GE(BrimsolTest::LumaPSNR(m_receiver.Decoder().Picture(), screen), kScreenPSNR);
  EXPECT_GE(BrimsolTest::LumaPSNR(half.Decoder().Picture(), HalveScreen(screen, kScreenWidth, kScreenHeight)),
            kScreenPSNR);

  // A square recoloured after each round: over 20 rounds of either client,
  // one capture serves both clients' rounds, which the same notice of a
  // change starts.
  Instance* other = m_server->GetClientAt(1);
  ASSERT_NE(other, nullptr);
  ZorvikGL::ZGLSharedCapture* shared = UnderVideoLock([](Instance& c) { return c.m_capture.GetShared(); });
  const uint64_t captures = shared->GetCaptureCount(), rounds = m_pClient->GetCapturedFrameCount(),
                 otherRounds = other->GetCapturedFrameCount();
  const auto most = [&] {
    return std::max(m_pClient->GetCapturedFrameCount() - rounds, other->GetCapturedFrameCount() - otherRounds);
  };
  uint64_t changedAt = ~uint64_t{0};
  uint32_t colour = 0x102030;
  EXPECT_TRUE(ZorvikTest::WaitUntil(
      [&] {
        if (most() != changedAt) {
          changedAt = most();
          m_fixture.FillRect(window, 20, 20, 24, 24, colour += 0x050301);
        }
        return most() >= 20;
      },
      std::chrono::seconds(30)));
  const uint64_t taken = shared->GetCaptureCount() - captures;
  EXPECT_LE(static_cast<double>(taken), 1.5 * static_cast<double>(most()));
  other->Release();

  tcp.Close();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_server->GetClientCount() == 1; }));
  EXPECT_EQ(ZorvikGL::ZGLSharedCapture::GetSourceCount(), 1u);
  m_tcp.Close();
  m_pClient->Release();
  m_pClient = nullptr;
  // The server's list lets go of a client just before the client goes.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return ZorvikGL::ZGLSharedCapture::GetSourceCount() == 0; }));
}

TEST_F(OwnDesktopVideo, ClientsAtOneScaleShareTheIntraCodingOfEachBlock) {
  // Two clients watch the whole screen at full size: the first full frame
  // one codes is the other's too (the intra coding of each block is kept
  // for both while the block does not change), so both rebuild the same
  // picture of the screen; a change reaches both; what is kept goes when
  // one of them leaves.
  const uint64_t window = ShowWindow(48);
  const std::vector<uint32_t> screen = Screen();
  BrimsolTest::TestClient tcp;
  BrimsolTest::TestDatagramSocket udp;
  ASSERT_NO_FATAL_FAILURE(StartAnotherViewer(tcp, udp, "update_video_param refresh_interval=600000"));
  EXPECT_EQ(CommandLine("update_video_param refresh_interval=600000"), "100 successed to update video param.");
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  BrimsolTest::TestVideoReceiver other(udp);
  VideoFrame first, second;
  ASSERT_TRUE(other.NextFrame(second, BrimsolTest::kReplyWait));
  first = NextFrame();
  ASSERT_TRUE(first.IsFull());
  ASSERT_TRUE(second.IsFull());
  EXPECT_EQ(m_receiver.Decoder().Picture(), other.Decoder().Picture());
  EXPECT_GE(BrimsolTest::LumaPSNR(m_receiver.Decoder().Picture(), screen), kScreenPSNR);
  ZorvikGL::ZGLSharedCapture* shared = UnderVideoLock([](Instance& c) { return c.m_capture.GetShared(); });
  const auto keptBytes = [shared] {
    std::shared_lock<std::shared_mutex> lock(shared->GetLock());
    return shared->GetLayer().GetSharedIntraBytes();
  };
  // A word at least for every block, and the word a reader may touch after.
  EXPECT_GE(keptBytes(), 120u * 68 * 8);

  m_fixture.FillRect(window, 60, 40, 40, 24, 0xC02040);
  const VideoFrame change = NextChange();
  VideoFrame otherChange;
  do {
    ASSERT_TRUE(other.NextFrame(otherChange, BrimsolTest::kReplyWait));
  } while (std::all_of(otherChange.modes.begin(), otherChange.modes.end(),
                       [](BrimsolTest::VideoBlockMode m) { return m == BrimsolTest::videoSkip; }));
  EXPECT_EQ(change.modes, otherChange.modes);
  EXPECT_EQ(m_receiver.Decoder().Picture(), other.Decoder().Picture());

  tcp.Close();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_server->GetClientCount() == 1; }));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return keptBytes() == 0; }));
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

TEST_F(OwnDesktopVideo, FramesLeaveAnIntervalApartFromTheFirstOn) {
  // The whole screen, where a square changes every few milliseconds from a
  // thread of its own, so that every round finds a change: from
  // "begin_video" on, frames leave at least one frame interval apart, also
  // a cheap frame after a costly one (the first, full, frame; the full
  // refreshes that come every 250 ms here). A frame leaves with its first
  // datagram, so the gaps are its first pieces' arrivals at the socket:
  // the last pieces' would shrink by the time a frame's datagrams take to
  // go out, which a loaded machine stretches. The margin is the wake's own
  // leeway (a held frame leaves at its time when woken within 2 ms).
  ZorvikTest::XFixture painter;
  ASSERT_TRUE(painter.Open());
  const uint64_t window = painter.CreateWindow("video pacing", 300, 200, 64, 48, 47);
  ASSERT_TRUE(painter.WaitViewable(window));
  constexpr int kInterval = 100;
  constexpr int kSendingMargin = 5;
  EXPECT_EQ(CommandLine("update_video_param refresh_interval=250 frame_interval=" + std::to_string(kInterval)),
            "100 successed to update video param.");
  std::atomic<bool> stop{false};
  std::thread paint([&] {
    for (uint32_t colour = 0x102030; !stop; colour += 0x010203) {
      painter.FillRect(window, 8, 8, 16, 16, colour);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
    std::vector<int64_t> arrivals;
    std::vector<bool> full;
    while (arrivals.size() < 8) {
      VideoFrame frame;
      ASSERT_TRUE(m_receiver.NextFrame(frame, BrimsolTest::kReplyWait));
      arrivals.push_back(frame.firstArrival);
      full.push_back(frame.IsFull());
    }
    EXPECT_EQ(CommandLine("end_video"), "100 successed to end video.");
    // A round's frame can leave while the command is on its way: it belongs
    // to this start, not to the next one's first frames.
    VideoFrame late;
    while (m_receiver.NextFrame(late, 2 * kInterval)) {
    }
    for (size_t i = 1; i < arrivals.size(); ++i) {
      EXPECT_GE(arrivals[i] - arrivals[i - 1], kInterval - kSendingMargin)
          << "frames " << i << (full[i - 1] ? " (full)" : "") << " and " << i + 1;
    }
  }
  stop = true;
  paint.join();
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

TEST(VideoFramePacer, AGridRoundAfterAChangeRoundComesAWholeIntervalLater) {
  // A change round off the grid (the display told of a change at 1010.5),
  // then rounds where the display cannot tell changes, which keep to the
  // grid: the first of those is due an interval after the change round, the
  // next at the first grid point an interval after that (not at the grid
  // point that follows at once), and the grid holds from there.
  for (double change : {1010.5, 1022.0, 1030.9}) {
    SCOPED_TRACE(change);
    ZGLVideoFramePacer pacer;
    pacer.NoteChange(change);
    ASSERT_EQ(pacer.GetPause(change, 33, 40), 0u);
    pacer.BeginChangeRound(33);
    std::vector<double> rounds{pacer.GetRoundTime()};
    for (double now = change; rounds.size() < 5; now += 0.5) {
      if (pacer.GetPause(now, 33, 40) == 0) {
        pacer.BeginRound(now, 33);
        rounds.push_back(pacer.GetRoundTime());
      }
    }
    for (size_t i = 1; i < rounds.size(); ++i) {
      EXPECT_GE(rounds[i] - rounds[i - 1], 33) << i;
    }
    EXPECT_EQ(rounds[1], rounds[0] + 33);
    EXPECT_EQ(std::fmod(rounds[2], 33), 0);
    EXPECT_LT(rounds[2] - rounds[1], 66);
    EXPECT_EQ(rounds[4] - rounds[3], 33);
  }
}

}  // namespace

namespace {

using ZorvikGL::ZGLVideoFramePacer;

// The video thread's rounds over a clock the test drives, where the display
// reports changes at the times given (sorted) and each round takes work ms:
// a change wakes a thread that waits for one and is noted when the thread
// looks (at once when it waits, after the round when it works); a thread
// with a change noted sleeps what the pacer asks. When each round began and
// the time it took.
struct ChangeRounds {
  std::vector<double> starts;
  std::vector<double> times;
};

ChangeRounds RunChangeRounds(const std::vector<double>& changes, uint32_t interval, double work, double end) {
  ZGLVideoFramePacer pacer;
  ChangeRounds rounds;
  size_t next = 0;
  for (double now = 0; now < end;) {
    if (next < changes.size() && changes[next] <= now) {
      pacer.NoteChange(now);
      while (next < changes.size() && changes[next] <= now) {
        ++next;
      }
    }
    if (!pacer.IsChangeNoted()) {
      now = next < changes.size() ? changes[next] : end;
      continue;
    }
    if (const unsigned pause = pacer.GetPause(now, interval, 40)) {
      now += pause;
      continue;
    }
    pacer.BeginChangeRound(interval);
    rounds.starts.push_back(now);
    rounds.times.push_back(pacer.GetRoundTime());
    now += work;
  }
  return rounds;
}

// The wait of each change until the first round that began at or after it
// (up to the last change a round served).
std::vector<double> ChangeWaits(const std::vector<double>& changes, const ChangeRounds& rounds) {
  std::vector<double> waits;
  for (double change : changes) {
    const auto round = std::lower_bound(rounds.starts.begin(), rounds.starts.end(), change);
    if (round == rounds.starts.end()) {
      break;
    }
    waits.push_back(*round - change);
  }
  return waits;
}

TEST(VideoFramePacer, ChangesAfterAQuietSpellStartARoundAtOnce) {
  // Typing: a key every 100 ms, each coded 3 ms; nothing between.
  std::vector<double> keys;
  for (int i = 0; i < 10; ++i) {
    keys.push_back(1000.5 + 100 * i);
  }
  const ChangeRounds rounds = RunChangeRounds(keys, 33, 3, 3000);
  EXPECT_EQ(rounds.starts, keys);
  EXPECT_EQ(ChangeWaits(keys, rounds), std::vector<double>(keys.size(), 0));
  // Without changes, no round.
  EXPECT_TRUE(RunChangeRounds({}, 33, 3, 3000).starts.empty());
}

TEST(VideoFramePacer, ChangesThatKeepComingGiveARoundEveryIntervalNeverCloser) {
  // A change every 16 ms for two seconds, rounds of 5 ms: after the first,
  // a round every 33 ms on the deadline, 30 a second.
  std::vector<double> changes;
  for (double t = 500.3; t < 2500; t += 16) {
    changes.push_back(t);
  }
  const ChangeRounds rounds = RunChangeRounds(changes, 33, 5, 2500);
  ASSERT_GE(rounds.times.size(), 2u);
  EXPECT_EQ(rounds.times[0], 500.3);
  for (size_t i = 1; i < rounds.times.size(); ++i) {
    EXPECT_DOUBLE_EQ(rounds.times[i], rounds.times[i - 1] + 33) << i;
  }
  EXPECT_EQ(rounds.times.size(), 61u);
  for (double wait : ChangeWaits(changes, rounds)) {
    EXPECT_GE(wait, 0);
    EXPECT_LE(wait, 33);
  }
}

TEST(VideoFramePacer, AChangeSoonAfterARoundWaitsForTheIntervalToEnd) {
  // A change 10 ms after the round of the one before waits the 23 ms left;
  // one that comes while that round is coded, too.
  const ChangeRounds rounds = RunChangeRounds({100, 110, 200, 201, 300}, 33, 4, 400);
  EXPECT_EQ(rounds.times, (std::vector<double>{100, 133, 200, 233, 300}));
  // Changes at random moments: rounds never closer than an interval, and
  // none waits longer than one.
  std::vector<double> changes;
  uint32_t seed = 7;
  for (double t = 0; t < 5000;) {
    seed = seed * 1103515245 + 12345;
    t += (seed >> 16) % 90 + 0.25;
    changes.push_back(t);
  }
  const ChangeRounds random = RunChangeRounds(changes, 33, 6, 6000);
  for (size_t i = 1; i < random.times.size(); ++i) {
    EXPECT_GE(random.times[i] - random.times[i - 1], 33) << i;
  }
  for (double wait : ChangeWaits(changes, random)) {
    EXPECT_GE(wait, 0);
    EXPECT_LE(wait, 33 + 6);
  }
}

}  // namespace
