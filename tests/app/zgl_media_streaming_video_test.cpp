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
  uint64_t ShowWindow(uint32_t seed) {
    const uint64_t window = m_fixture.CreateWindow("video " + std::to_string(seed), 300, 200, 400, 300, seed);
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

TEST_F(OwnDesktopVideo, RecolouredRectangleIsAllThatIsSent) {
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
  std::vector<int64_t> intervals;
  for (size_t i = 1; i < fulls.size(); ++i) {
    intervals.push_back(fulls[i] - fulls[i - 1]);
    // Never before the interval, give or take the coding of a frame (a
    // frame leaves once it is coded).
    EXPECT_GE(intervals.back(), 350) << i;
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
