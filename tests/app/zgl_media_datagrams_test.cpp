// Media datagrams of a logged-in client: the kind-2 datagram's size, the
// arithmetic of the rate reports (budget, peak, floor, limit) in wrapping
// unsigned 32-bit values, and the limit holding datagrams back until the
// window allows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brimsol_test_video.h"
#include "streaming_session.h"
#include "support/wait_until.h"

namespace {

using BrimsolTest::StreamingSession;

class MediaDatagrams : public StreamingSession {
 protected:
  // The report's results: budget, peak, floor.
  std::vector<uint32_t> Report(uint32_t bytes, uint32_t duration) {
    m_pClient->UpdateRateReport(bytes, duration);
    return {m_pClient->m_nByteBudget, m_pClient->m_nPeakRate, m_pClient->m_nRateFloor};
  }
  // Sends a piece of length bytes through EmitVideoDatagram (the video
  // thread's part, here on the test's thread with video off).
  void Emit(unsigned length) {
    const std::vector<unsigned char> header(Instance::kVideoHeaderBytes, 0), piece(length, 0x5A);
    UnderVideoLock([&](Instance& c) {
      c.EmitVideoDatagram(header.data(), piece.data(), length);
      return 0;
    });
  }
  // The window: bytes sent over milliseconds already passed.
  void SetWindow(uint32_t bytes, int64_t milliseconds) {
    m_pClient->m_nWindowBytes = bytes;
    m_pClient->m_swWindow.SetMilliSec(milliseconds);
  }
};

TEST_F(MediaDatagrams, VideoDatagramIsHeaderBlockHeaderAndPiece) {
  Emit(16400);
  std::string bytes;
  ASSERT_TRUE(m_udp.Receive(bytes));
  EXPECT_EQ(bytes.size(), 16448u);
  BrimsolTest::ServerDatagram datagram;
  ASSERT_TRUE(BrimsolTest::ParseServerDatagram(bytes, datagram));
  EXPECT_EQ(datagram.kind, 2u);
  EXPECT_EQ(BrimsolTest::LittleEndian32(bytes, 4), 16424u);
  EXPECT_EQ(datagram.sequence, m_pClient->m_nFrameNumber);
  EXPECT_EQ(datagram.payload.substr(24), std::string(16400, '\x5A'));
  EXPECT_EQ(m_pClient->m_nWindowBytes, 16448u);
}

TEST_F(MediaDatagrams, ReportArithmetic) {
  // interval 33: budget 100000 × 33 × 6 / 500; rate 100000 × 1000 / 500;
  // f = 200000 × 33 × 2 / 1000 = 13200 stays below the budget.
  EXPECT_EQ(Report(100000, 500), (std::vector<uint32_t>{39600, 200000, Instance::kRateFloor}));
  EXPECT_DOUBLE_EQ(m_pClient->GetRateLimit(500), 200000);
  // A slower report: the peak stays, and f = 13200 above the budget of
  // 3960 makes it their mean; the limit's rate moves halfway to the peak.
  EXPECT_EQ(Report(20000, 1000), (std::vector<uint32_t>{(3960 + 13200) / 2, 200000, Instance::kRateFloor}));
  EXPECT_DOUBLE_EQ(m_pClient->GetRateLimit(125), (160000 + 200000) / 2.0);
  EXPECT_DOUBLE_EQ(m_pClient->GetRateLimit(1000), Instance::kRateFloor);
  EXPECT_DOUBLE_EQ(m_pClient->GetRateLimit(50), 400000);
  // Durations above a second count as one for the budget (198, then the
  // mean with f); the floor when the rate is low.
  EXPECT_EQ(Report(1000, 5000)[0], (198u + 13200u) / 2);
  EXPECT_DOUBLE_EQ(m_pClient->GetRateLimit(5000), Instance::kRateFloor);
}

TEST_F(MediaDatagrams, ZeroDurationAndWrappingProducts) {
  // No duration: half the frame interval, 16 ms.
  EXPECT_EQ(Report(100000, 0), (std::vector<uint32_t>{100000u * 33 * 6 / 16, 6250000, Instance::kRateFloor}));
  // Products wrap at 32 bits: 30,000,000 × 33 × 6 is 5,940,000,000.
  m_pClient->m_nPeakRate = 0;
  EXPECT_EQ(Report(30000000, 1000)[0], static_cast<uint32_t>(30000000ull * 33 * 6) / 1000);
  // No duration and no interval: only the floor comes back.
  m_pClient->m_nFrameInterval = 0;
  m_pClient->m_nRateFloor = 300000;
  const uint32_t budget = m_pClient->m_nByteBudget, peak = m_pClient->m_nPeakRate;
  EXPECT_EQ(Report(5000, 0), (std::vector<uint32_t>{budget, peak, Instance::kRateFloor}));
}

TEST_F(MediaDatagrams, TheLimitHoldsDatagramsUntilTheWindowAllows) {
  // Before any report: sent at once whatever the window holds.
  SetWindow(100000000, 10);
  Emit(100);
  EXPECT_EQ(m_pClient->GetPendingCount(), 0u);
  std::string bytes;
  ASSERT_TRUE(m_udp.Receive(bytes));

  EXPECT_EQ(CommandLine("update_video_param frame_interval=33"), "100 successed to update video param.");
  // 200,000 bytes a second (the queue takes the report's duration while it
  // is at most 4 frame intervals, as here).
  ASSERT_TRUE(m_tcp.SendLine("frame_rate bytes=20000 duration=100"));
  // The report is stored by the connection's thread.
  ASSERT_TRUE(ZorvikTest::WaitUntil(
      [&] { return __atomic_load_n(&m_pClient->m_nReportedBytes, __ATOMIC_RELAXED) == 20000u; }));
  EXPECT_DOUBLE_EQ(m_pClient->GetRateLimit(100), 200000);
  // 100,000 bytes in 400 ms is 250,000 a second, too many.
  SetWindow(100000, 400);
  Emit(100);
  Emit(100);
  EXPECT_EQ(m_pClient->GetPendingCount(), 2u);
  EXPECT_FALSE(m_pClient->FlushPendingDatagrams());
  EXPECT_EQ(m_pClient->GetPendingCount(), 2u);
  // 600 ms into the window the rate is 166,667 a second: both may go.
  m_pClient->m_swWindow.SetMilliSec(600);
  EXPECT_TRUE(m_pClient->FlushPendingDatagrams());
  EXPECT_EQ(m_pClient->m_nWindowBytes, 100000u + 2 * 148);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(m_udp.Receive(bytes));
    EXPECT_EQ(bytes.size(), 148u);
  }
  // A window a second old starts again.
  SetWindow(1000000, 1000);
  Emit(100);
  EXPECT_EQ(m_pClient->GetPendingCount(), 1u);
  EXPECT_TRUE(m_pClient->FlushPendingDatagrams());
  EXPECT_EQ(m_pClient->m_nWindowBytes, 148u);
}

TEST_F(MediaDatagrams, DatagramNoNetworkCarriesIsDroppedNotQueued) {
  // Queued, it would stay first and hold every later datagram back.
  Emit(65507 - 48 + 1);
  EXPECT_EQ(m_pClient->GetPendingCount(), 0u);
  EXPECT_EQ(m_pClient->m_nWindowBytes, 0u);
  Emit(65507 - 48);
  std::string bytes;
  ASSERT_TRUE(m_udp.Receive(bytes));
  EXPECT_EQ(bytes.size(), 65507u);
}

TEST_F(MediaDatagrams, WindowJustBegunCountsOneMillisecond) {
  SetWindow(0, 0);
  EXPECT_DOUBLE_EQ(m_pClient->GetWindowRate(), 0);
  SetWindow(100, 0);
  EXPECT_DOUBLE_EQ(m_pClient->GetWindowRate(), 100000);
}

}  // namespace
