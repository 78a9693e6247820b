// The video frame coder of a logged-in client, fed pictures of the test's
// own: frames reach the test client over UDP and are decoded there, from the
// protocol alone. Block modes (skip at the limit, difference above it, intra
// after ten differences and on request), frame numbers, the cut of the
// frame into datagrams, the quantisation level's walk, a client that has
// not bound its UDP address yet, and random pictures rebuilt by the client
// at every shift.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/zgl_streaming_byte_output.h"
#include "app/zgl_video_bit_writer.h"
#include "app/zgl_video_row_coder.h"
#include "brimsol_test_video.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "streaming_session.h"
#include "support/wait_until.h"

namespace {

using BrimsolTest::StreamingSession;
using BrimsolTest::VideoBlockMode;
using BrimsolTest::VideoFrame;
using BrimsolTest::videoDifference;
using BrimsolTest::videoIntra;
using BrimsolTest::videoSkip;
using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLVideoRowCoder;

// A 32-bit picture of the test's own.
class FramePicture {
 public:
  FramePicture(int width, int height) {
    const ZorvikGL::ZGLImageInfo info = ZorvikGL::ZGLScreenCapture::GetPictureInfo(width, height);
    m_pRecord = zglCreateImageBuffer(&info, 0);
    std::memset(m_pRecord->pPixels, 0, static_cast<size_t>(width) * height * 4);
  }
  ~FramePicture() { zglReleaseImageBuffer(m_pRecord); }
  FramePicture(const FramePicture&) = delete;
  FramePicture& operator=(const FramePicture&) = delete;

  ZGLImageBuffer* Record() { return m_pRecord; }
  int Width() const { return m_pRecord->width; }
  int Height() const { return m_pRecord->height; }
  uint8_t* Pixel(int x, int y) { return m_pRecord->pPixels + y * m_pRecord->pitchLine + x * 4; }
  void Set(int x, int y, uint32_t rgb) {
    const uint32_t value = 0xFF000000u | rgb;
    std::memcpy(Pixel(x, y), &value, 4);
  }
  // Adds delta to blue, green and red of every pixel of the block at (bx, by).
  void AddToBlock(int bx, int by, int delta) {
    for (int y = 16 * by; y < 16 * by + 16 && y < Height(); ++y) {
      for (int x = 16 * bx; x < 16 * bx + 16 && x < Width(); ++x) {
        for (int c = 0; c < 3; ++c) {
          Pixel(x, y)[c] = static_cast<uint8_t>(Pixel(x, y)[c] + delta);
        }
      }
    }
  }
  // 0xRRGGBB, rows from the top.
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < Height(); ++y) {
      for (int x = 0; x < Width(); ++x) {
        uint32_t value;
        std::memcpy(&value, Pixel(x, y), 4);
        pixels.push_back(value & 0xFFFFFF);
      }
    }
    return pixels;
  }
  void Noise(std::mt19937& random) {
    for (int y = 0; y < Height(); ++y) {
      for (int x = 0; x < Width(); ++x) {
        Set(x, y, random() & 0xFFFFFF);
      }
    }
  }
  // Smooth colour ramps with noise and a few sharp rectangles.
  void Paint(std::mt19937& random, int noise) {
    const int base[3] = {static_cast<int>(random() % 120), static_cast<int>(random() % 120),
                         static_cast<int>(random() % 120)};
    for (int y = 0; y < Height(); ++y) {
      for (int x = 0; x < Width(); ++x) {
        uint32_t rgb = 0;
        for (int c = 0; c < 3; ++c) {
          const int value = base[c] + (x * (c + 1) + y * (3 - c)) / 4 + static_cast<int>(random() % (noise + 1));
          rgb |= static_cast<uint32_t>(std::clamp(value, 0, 255)) << (8 * c);
        }
        Set(x, y, rgb);
      }
    }
    for (int r = 0; r < 3; ++r) {
      const int left = static_cast<int>(random() % Width()), top = static_cast<int>(random() % Height());
      const uint32_t rgb = random() & 0xFFFFFF;
      for (int y = top; y < std::min(Height(), top + 20); ++y) {
        for (int x = left; x < std::min(Width(), left + 30); ++x) {
          Set(x, y, rgb);
        }
      }
    }
  }

 private:
  ZGLImageBuffer* m_pRecord;
};

// The kind-2 datagrams of the next frame of picture's size that reach udp,
// in order; none when one is missing or damaged.
std::vector<std::string> FrameDatagrams(BrimsolTest::TestDatagramSocket& udp, FramePicture& picture) {
  const unsigned blocks = static_cast<unsigned>(((picture.Width() + 15) / 16) * ((picture.Height() + 15) / 16));
  std::vector<std::string> frame;
  for (unsigned covered = 0; covered < blocks;) {
    std::string datagram;
    BrimsolTest::ServerDatagram parsed;
    BrimsolTest::VideoPieceHeader header;
    if (!udp.Receive(datagram) || !BrimsolTest::ParseServerDatagram(datagram, parsed)) {
      return {};
    }
    if (parsed.kind != 2) {
      continue;
    }
    if (!BrimsolTest::ParseVideoPieceHeader(parsed.payload, header)) {
      return {};
    }
    covered = header.firstBlock + header.blockCount;
    frame.push_back(datagram);
  }
  return frame;
}

class VideoFrameCoding : public StreamingSession {
 protected:
  // Codes picture as the client's next frame and decodes what arrives.
  VideoFrame Code(FramePicture& picture) {
    UnderVideoLock([&](Instance& c) {
      c.CodeVideoFrame(picture.Record());
      return 0;
    });
    VideoFrame frame;
    EXPECT_TRUE(m_receiver.NextFrame(frame, BrimsolTest::kReplyWait));
    return frame;
  }
  static std::vector<VideoBlockMode> Modes(size_t count, VideoBlockMode mode) {
    return std::vector<VideoBlockMode>(count, mode);
  }

  BrimsolTest::TestVideoReceiver m_receiver{m_udp};
};

TEST_F(VideoFrameCoding, ModesFollowTheDifferenceToThePreviousPicture) {
  std::mt19937 random(1);
  FramePicture picture(64, 48);
  picture.Paint(random, 8);
  const VideoFrame first = Code(picture);
  EXPECT_TRUE(first.IsFull());
  EXPECT_EQ(first.number, 1u);
  EXPECT_EQ(first.modes, Modes(12, videoIntra));
  const VideoFrame still = Code(picture);
  EXPECT_FALSE(still.IsFull());
  EXPECT_EQ(still.number, 2u);
  EXPECT_EQ(still.modes, Modes(12, videoSkip));

  // Every sample of block 0 up by 3: 768 × 9 = 6912 = 12 × 576, still a
  // skip; block 1 the same with one sample 4 up: a difference.
  picture.AddToBlock(0, 0, 3);
  picture.AddToBlock(1, 0, 3);
  picture.Pixel(20, 5)[1] += 1;
  const VideoFrame changed = Code(picture);
  std::vector<VideoBlockMode> expected = Modes(12, videoSkip);
  expected[1] = videoDifference;
  EXPECT_EQ(changed.modes, expected);
  EXPECT_EQ(changed.number, 3u);
  EXPECT_GE(BrimsolTest::LumaPSNR(m_receiver.Decoder().Picture(), picture.Pixels()), 38);
}

TEST_F(VideoFrameCoding, TenDifferencesThenIntraEvenUnchanged) {
  std::mt19937 random(2);
  FramePicture picture(48, 32);
  picture.Paint(random, 4);
  Code(picture);
  for (int round = 0; round < 10; ++round) {
    picture.AddToBlock(2, 1, round % 2 == 0 ? 5 : -5);
    const VideoFrame frame = Code(picture);
    ASSERT_EQ(frame.modes[5], videoDifference) << round;
  }
  std::vector<VideoBlockMode> expected = Modes(6, videoSkip);
  expected[5] = videoIntra;
  EXPECT_EQ(Code(picture).modes, expected);
  picture.AddToBlock(2, 1, 5);
  expected[5] = videoDifference;
  EXPECT_EQ(Code(picture).modes, expected);
}

TEST_F(VideoFrameCoding, TenDifferencesInARowStayWithinTwoLevelsOfOneCoding) {
  // A smooth 32 x 32 square whose colour moves each frame by steps that the
  // quantiser cannot code exactly, red running into its ceiling: each frame
  // codes it as differences. Each difference is taken against what the
  // client rebuilt, so its pixels stay within 2 levels of the error one
  // coding leaves (the intra's, 3 levels with the default tables) at every
  // frame; against the captured picture they drifted 16 levels off.
  FramePicture picture(64, 64);
  const auto paint = [&](int red, int green, int blue) {
    for (int y = 16; y < 48; ++y) {
      for (int x = 16; x < 48; ++x) {
        const int ramp = (x + 2 * y) / 16;
        picture.Set(x, y,
                    static_cast<uint32_t>(std::clamp(red + ramp, 0, 255)) << 16 |
                        static_cast<uint32_t>(std::clamp(green + ramp, 0, 255)) << 8 |
                        static_cast<uint32_t>(std::clamp(blue + ramp, 0, 255)));
      }
    }
  };
  // The largest error of a pixel's colour, in levels.
  const auto worstError = [&] {
    const std::vector<uint32_t> rebuilt = m_receiver.Decoder().Picture(), pixels = picture.Pixels();
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      for (int shift = 0; shift < 24; shift += 8) {
        worst = std::max(worst, std::abs(static_cast<int>((rebuilt[i] >> shift) & 0xFF) -
                                         static_cast<int>((pixels[i] >> shift) & 0xFF)));
      }
    }
    return worst;
  };
  paint(180, 120, 60);
  ASSERT_TRUE(Code(picture).IsFull());
  const int intraError = worstError();
  ASSERT_LE(intraError, 3);
  const int steps[10][3] = {{7, -5, 3},  {6, 5, -7}, {9, -3, 5},  {5, 7, -3}, {7, -6, 6},
                            {9, 5, -5},  {6, -7, 3}, {7, 3, -6},  {5, -5, 7}, {9, 6, -3}};
  int red = 180, green = 120, blue = 60;
  for (int round = 0; round < 10; ++round) {
    red += steps[round][0];
    green += steps[round][1];
    blue += steps[round][2];
    paint(red, green, blue);
    const VideoFrame frame = Code(picture);
    for (unsigned block : {5u, 6u, 9u, 10u}) {
      ASSERT_EQ(frame.modes[block], videoDifference) << round << " block " << block;
    }
    EXPECT_LE(worstError(), intraError + 2) << round;
  }
}

TEST_F(VideoFrameCoding, TheServersCopyIsWhatTheClientRebuilt) {
  // After every frame the server's 4:2:0 copy of the client's picture is
  // the 4:2:0 form (the colour weights and chroma means) of the client's
  // decoded picture: to the level where the client shows an intra coding
  // (a block noted so, whose planes are made from the pixels coded only
  // when needed, or one made from them), and within a level where
  // differences moved it (the copy keeps no more than 4:2:0, so it takes
  // the client's pixels before a difference as that form gives them back).
  // Through intra frames at each shift, differences, blocks that move on
  // below the skip limit, full refreshes of a picture that stood still and
  // a change of the intra tables between two such refreshes.
  std::mt19937 random(21);
  FramePicture picture(64, 48);
  picture.Paint(random, 30);
  const auto checkCopy = [&](const char* step, int tolerance) {
    const std::vector<uint32_t> shown = m_receiver.Decoder().Picture();
    UnderVideoLock([&](Instance& c) {
      for (unsigned block = 0; block < 12; ++block) {
        // The client's block as the server's samples, then in 4:2:0.
        int16_t samples[768];
        for (int y = 0; y < 16; ++y) {
          for (int x = 0; x < 16; ++x) {
            const uint32_t pixel = shown[static_cast<size_t>(16 * (block / 4) + y) * 64 + 16 * (block % 4) + x];
            const int at = 64 * (2 * (y >= 8) + (x >= 8)) + 8 * (y % 8) + x % 8;
            for (int plane = 0; plane < 3; ++plane) {
              samples[256 * plane + at] = static_cast<int16_t>((pixel >> (8 * plane)) & 0xFF);
            }
          }
        }
        uint8_t client[384];
        Instance::SamplesToPlanes(client, samples);
        // A block noted as showing an intra coding: its planes as they
        // would be made now, from the pixels coded, in a copy of its own.
        const uint8_t* copy = c.m_clientPicture.Planes(block);
        const bool noted = c.m_clientPicture.IsNoted(block);
        ZorvikGL::ZGLVideoClientPicture made;
        if (noted) {
          EXPECT_TRUE(made.Reset(12));
          made.NoteIntra(block, c.m_clientPicture.GetNotedShift(block));
          ZGLVideoRowCoder::MakePlanes(made, block, picture.Pixel(16 * (block % 4), 16 * (block / 4)),
                                       picture.Record()->pitchLine, 16, 16, c.m_quantizer);
          copy = made.Planes(block);
        }
        for (int i = 0; i < 384; ++i) {
          const int server = i < 256 ? copy[i] : static_cast<int8_t>(copy[i]);
          const int rebuilt = i < 256 ? client[i] : static_cast<int8_t>(client[i]);
          if (std::abs(server - rebuilt) > (noted ? 0 : tolerance)) {
            ADD_FAILURE() << step << ": block " << block << " value " << i << (noted ? " (noted)" : "") << ": "
                          << server << " for " << rebuilt;
            return 0;
          }
        }
      }
      return 0;
    });
  };
  const auto setRefresh = [&](uint32_t refresh, uint8_t level) {
    UnderVideoLock([&](Instance& c) {
      c.m_nRefreshInterval = refresh;
      return c.m_nQuantLevel = level;
    });
  };
  for (uint8_t level = 0; level < 3; ++level) {
    setRefresh(0, level);
    ASSERT_TRUE(Code(picture).IsFull());
    checkCopy("intra", 0);
    ASSERT_TRUE(Code(picture).IsFull());
    checkCopy("intra again", 0);
  }
  setRefresh(0xFFFFFFFF, 0);
  picture.AddToBlock(1, 0, 9);
  picture.AddToBlock(2, 1, 3);
  picture.AddToBlock(3, 2, -7);
  const VideoFrame changed = Code(picture);
  EXPECT_EQ(changed.modes[1], videoDifference);
  EXPECT_EQ(changed.modes[6], videoSkip);
  checkCopy("differences", 1);
  // Block 6 moved below the skip limit: its planes are made from the
  // pixels the client was sent, not from those it skipped.
  EXPECT_FALSE(UnderVideoLock([](Instance& c) { return c.m_clientPicture.IsNoted(6); }));
  picture.AddToBlock(1, 0, -4);
  EXPECT_EQ(Code(picture).modes[1], videoDifference);
  checkCopy("a second difference", 1);
  setRefresh(0, 0);
  ASSERT_TRUE(Code(picture).IsFull());
  checkCopy("refresh after differences", 0);
  ASSERT_TRUE(Code(picture).IsFull());
  checkCopy("refresh of a still picture", 0);
  int16_t coarse[64];
  for (int k = 0; k < 64; ++k) {
    coarse[k] = static_cast<int16_t>(8 + k % 5);
  }
  // New intra tables after differences with the old ones: the blocks still
  // noted get their planes from the old tables first.
  setRefresh(0xFFFFFFFF, 0);
  picture.AddToBlock(0, 0, 5);
  EXPECT_EQ(Code(picture).modes[0], videoDifference);
  UnderVideoLock([&](Instance& c) {
    std::copy(coarse, coarse + 64, c.m_quantizer[0]);
    return 0;
  });
  m_receiver.Decoder().SetQuantizer(0, coarse);
  picture.AddToBlock(3, 0, 6);
  EXPECT_EQ(Code(picture).modes[3], videoDifference);
  checkCopy("a difference after new intra tables", 1);
  setRefresh(0, 0);
  ASSERT_TRUE(Code(picture).IsFull());
  checkCopy("refresh with other tables", 0);
}

TEST_F(VideoFrameCoding, TheCopyHoldsPlanesOnlyOfBlocksLeftAtADifference) {
  // Blocks coded intra are only noted; planes are made for a block coded as
  // a difference, or skipped though it moved, and a block coded intra again
  // is only noted again.
  std::mt19937 random(23);
  FramePicture picture(64, 48);
  picture.Paint(random, 4);
  const auto made = [&] { return UnderVideoLock([](Instance& c) { return c.m_clientPicture.GetMadeCount(); }); };
  ASSERT_TRUE(Code(picture).IsFull());
  EXPECT_EQ(made(), 0u);
  picture.AddToBlock(1, 0, 9);
  picture.AddToBlock(2, 1, 3);
  const VideoFrame frame = Code(picture);
  EXPECT_EQ(frame.modes[1], videoDifference);
  EXPECT_EQ(frame.modes[6], videoSkip);
  EXPECT_EQ(made(), 2u);
  picture.Noise(random);
  EXPECT_EQ(Code(picture).modes, Modes(12, videoIntra));
  EXPECT_EQ(made(), 0u);
}

TEST_F(VideoFrameCoding, IntraRequestsHoldForOneFrame) {
  std::mt19937 random(3);
  FramePicture picture(64, 64);
  picture.Paint(random, 4);
  Code(picture);
  // Requests are kept for the blocks of the capture target's picture.
  UnderVideoLock([](Instance& c) {
    c.m_capture.Resize(64, 64);
    return 0;
  });
  ASSERT_TRUE(m_tcp.SendRaw(std::string("frame_rate req_iblock=2\n\x80\x01", 26)));
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return UnderVideoLock([](Instance& c) { return c.m_nIntraRequestCount; }) == 16; }));
  std::vector<VideoBlockMode> expected = Modes(16, videoSkip);
  expected[0] = expected[15] = videoIntra;
  EXPECT_EQ(Code(picture).modes, expected);
  EXPECT_EQ(Code(picture).modes, Modes(16, videoSkip));
}

TEST_F(VideoFrameCoding, FullHDIs120By68Blocks) {
  FramePicture picture(1920, 1080);
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1920; ++x) {
      picture.Set(x, y, y < 1072 ? 0x808080 : 0x404040);
    }
  }
  const VideoFrame frame = Code(picture);
  ASSERT_FALSE(frame.pieces.empty());
  EXPECT_EQ(frame.pieces[0].width, 1920u);
  EXPECT_EQ(frame.pieces[0].height, 1080u);
  EXPECT_EQ(frame.modes, Modes(120 * 68, videoIntra));
  EXPECT_EQ(m_receiver.Decoder().Picture(), picture.Pixels());
}

TEST_F(VideoFrameCoding, PiecesEndAfterTheBlockThatFillsTheBitBuffer) {
  std::mt19937 random(4);
  FramePicture picture(640, 480);
  picture.Noise(random);
  const VideoFrame frame = Code(picture);
  ASSERT_GT(frame.pieces.size(), 10u);
  uint32_t next = 0;
  for (size_t i = 0; i < frame.pieces.size(); ++i) {
    const BrimsolTest::VideoPieceBits& bits = frame.pieceBits[i];
    EXPECT_EQ(frame.pieces[i].firstBlock, next);
    next += frame.pieces[i].blockCount;
    EXPECT_EQ(bits.codedBytes, (bits.end + 31) / 32 * 4) << i;
    if (i + 1 < frame.pieces.size()) {
      // 16,384 bytes had not been reached when the last block began; they
      // were by its end.
      EXPECT_LT(bits.lastBlockStart, 16384u * 8) << i;
      EXPECT_GE(bits.end, 16384u * 8) << i;
    }
  }
  EXPECT_EQ(next, 40u * 30);
  EXPECT_GE(BrimsolTest::LumaPSNR(m_receiver.Decoder().Picture(), picture.Pixels()), 36);
}

TEST_F(VideoFrameCoding, QuantisationLevelWalksWithTheBudget) {
  const auto walk = [&](uint32_t total) {
    return UnderVideoLock([total](Instance& c) {
      c.AdaptQuantization(total);
      return std::vector<uint32_t>{c.m_nQuantLevel, c.m_nOverBudget, c.m_nByteBudget, c.m_nLastRefreshBytes};
    });
  };
  // The default budget is never reached here.
  EXPECT_EQ(walk(5000), (std::vector<uint32_t>{0, 0, Instance::kDefaultByteBudget, 5000}));
  UnderVideoLock([](Instance& c) { return c.m_nByteBudget = 1000; });
  EXPECT_EQ(walk(5000), (std::vector<uint32_t>{1, 0, 1000, 5000}));
  EXPECT_EQ(walk(5000), (std::vector<uint32_t>{2, 1, 1000, 5000}));
  for (uint32_t count = 2; count < 10; ++count) {
    EXPECT_EQ(walk(1000), (std::vector<uint32_t>{2, count, 1000, 1000}));
  }
  EXPECT_EQ(walk(1000), (std::vector<uint32_t>{1, 0, 2000, 1000}));
  EXPECT_EQ(walk(1999), (std::vector<uint32_t>{0, 0, 2000, 1999}));

  // Full frames take the level as their shift, difference frames half of it.
  std::mt19937 random(6);
  FramePicture picture(32, 32);
  picture.Paint(random, 16);
  // A budget every frame passes: the level stays 2 after the full frame.
  UnderVideoLock([](Instance& c) {
    c.m_nByteBudget = 1;
    return c.m_nQuantLevel = 2;
  });
  const VideoFrame full = Code(picture);
  EXPECT_TRUE(full.IsFull());
  EXPECT_EQ(full.pieces[0].shift, 2u);
  picture.AddToBlock(0, 0, 20);
  const VideoFrame difference = Code(picture);
  EXPECT_FALSE(difference.IsFull());
  EXPECT_EQ(difference.pieces[0].shift, 1u);
}

TEST_F(VideoFrameCoding, NothingLeavesBeforeTheUDPLoginAndNoSecondFrameIsCoded) {
  BrimsolTest::TestClient tcp;
  ASSERT_TRUE(tcp.Connect(static_cast<uint16_t>(m_server->GetTCPPort())));
  ASSERT_EQ(tcp.LogIn(kSessionPassword), "100 connected TCP.");
  Instance* other = m_server->GetClientAt(1);
  ASSERT_NE(other, nullptr);
  std::mt19937 random(7);
  FramePicture picture(32, 16);
  picture.Paint(random, 8);
  const uint64_t number = [&] {
    SSystem::SCriticalSection::Scope scope(other->m_lockVideo);
    other->CodeVideoFrame(picture.Record());
    return other->m_nFrameNumber;
  }();
  EXPECT_EQ(other->GetPendingCount(), 1u);
  // The round sends nothing and captures nothing.
  EXPECT_EQ(other->ProcessVideoFrame(), 1u);
  EXPECT_EQ(other->GetCapturedFrameCount(), 0u);
  EXPECT_EQ(other->m_nFrameNumber, number);

  BrimsolTest::TestDatagramSocket udp;
  ASSERT_TRUE(udp.Bind());
  ASSERT_TRUE(udp.Send(static_cast<uint16_t>(m_server->GetUDPPort()), BrimsolTest::LoginDatagram(tcp.GetToken())));
  std::string reply;
  ASSERT_TRUE(udp.Receive(reply));
  EXPECT_TRUE(other->FlushPendingDatagrams());
  BrimsolTest::TestVideoReceiver receiver(udp);
  VideoFrame frame;
  ASSERT_TRUE(receiver.NextFrame(frame, BrimsolTest::kReplyWait));
  EXPECT_EQ(frame.number, number - 1);
  EXPECT_EQ(frame.modes, Modes(2, videoIntra));
  other->Release();
}

TEST_F(VideoFrameCoding, RandomPicturesAreRebuiltAtEveryShift) {
  // Pictures of any size (edge blocks cut) and their changes, at the three
  // quantisation levels; difference frames take half the level.
  std::mt19937 random(8);
  // The shift's error, more in pictures a pixel or two wide, whose cut
  // blocks pack few pixels, and slightly more after differences.
  const double fullFloors[3] = {35, 31, 25}, differenceFloors[2] = {32, 24};
  for (int round = 0; round < 24; ++round) {
    const int level = round % 3;
    const int width = 1 + static_cast<int>(random() % 90), height = 1 + static_cast<int>(random() % 70);
    FramePicture picture(width, height);
    picture.Paint(random, static_cast<int>(random() % 64));
    const auto setLevel = [&](uint32_t refresh) {
      UnderVideoLock([&](Instance& c) {
        c.m_nRefreshInterval = refresh;
        return c.m_nQuantLevel = static_cast<uint8_t>(level);
      });
    };
    setLevel(0);
    VideoFrame frame = Code(picture);
    ASSERT_TRUE(frame.IsFull());
    EXPECT_GE(BrimsolTest::LumaPSNR(m_receiver.Decoder().Picture(), picture.Pixels()), fullFloors[level])
        << round << ": " << width << " x " << height;
    for (int change = 0; change < 3; ++change) {
      FramePicture next(width, height);
      next.Paint(random, 8);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if ((x / 16 + y / 16 + change) % 3 != 0) {
            std::memcpy(next.Pixel(x, y), picture.Pixel(x, y), 4);
          }
        }
      }
      std::memcpy(picture.Pixel(0, 0), next.Pixel(0, 0), static_cast<size_t>(width) * height * 4);
      setLevel(0xFFFFFFFF);
      frame = Code(picture);
      ASSERT_FALSE(frame.IsFull());
        EXPECT_GE(BrimsolTest::LumaPSNR(m_receiver.Decoder().Picture(), picture.Pixels()), differenceFloors[level / 2])
          << round << "." << change << ": " << width << " x " << height;
    }
  }
}

TEST_F(VideoFrameCoding, FullRefreshesKeepTheirBytes) {
  // Full refreshes of pictures made here (cut edge blocks, sharp and smooth
  // areas) at the three levels: the CRC-32 of each frame's datagrams, header
  // to last byte, is fixed. Clients decode these bytes: however the coder
  // finds its blocks, a picture coded whole gives the same datagrams.
  const uint32_t expected[] = {3680634861u, 2208924603u, 966732049u, 697876430u, 4202379672u, 3902860239u};
  std::mt19937 random(11);
  for (int round = 0; round < 6; ++round) {
    FramePicture picture(round % 2 == 0 ? 200 : 77, round % 2 == 0 ? 120 : 45);
    picture.Paint(random, 24);
    UnderVideoLock([&](Instance& c) {
      c.m_nRefreshInterval = 0;
      c.m_nByteBudget = Instance::kDefaultByteBudget;
      return c.m_nQuantLevel = static_cast<uint8_t>(round / 2);
    });
    UnderVideoLock([&](Instance& c) {
      c.CodeVideoFrame(picture.Record());
      return 0;
    });
    const std::vector<std::string> datagrams = FrameDatagrams(m_udp, picture);
    ASSERT_FALSE(datagrams.empty()) << round;
    uLong crc = crc32(0, nullptr, 0);
    for (const std::string& datagram : datagrams) {
      crc = crc32(crc, reinterpret_cast<const Bytef*>(datagram.data()), static_cast<uInt>(datagram.size()));
    }
    EXPECT_EQ(crc, expected[round]) << round;
  }
}

TEST_F(VideoFrameCoding, ChangedRectanglesAloneGiveTheDatagramsOfAWholeCompare) {
  // One recorded sequence of pictures, coded for this client as whole
  // captures and for a second client as captures told only the rectangles
  // that changed: both get the same datagrams, byte for byte. The changes
  // cover a skip (every sample 3 off), differences, an intra block, ten
  // differences and the intra after them, and a rectangle over several
  // blocks cut by the picture's edge.
  BrimsolTest::TestClient tcp;
  BrimsolTest::TestDatagramSocket udp;
  ASSERT_NO_FATAL_FAILURE(LogInAnotherClient(tcp, udp));
  Instance* other = m_server->GetClientAt(1);
  ASSERT_NE(other, nullptr);

  std::mt19937 random(12);
  FramePicture picture(150, 90);
  picture.Paint(random, 20);
  // Codes the picture both ways; the modes of the frame's blocks.
  BrimsolTest::TestVideoDecoder decoder;
  const auto code = [&](const std::vector<ZorvikGL::ZGLImageRect>& changes) {
    UnderVideoLock([&](Instance& c) {
      c.CodeVideoFrame(picture.Record());
      return 0;
    });
    {
      SSystem::SCriticalSection::Scope scope(other->m_lockVideo);
      other->CodeVideoFrame(picture.Record(), changes.data(), static_cast<unsigned>(changes.size()));
    }
    const std::vector<std::string> whole = FrameDatagrams(m_udp, picture), told = FrameDatagrams(udp, picture);
    EXPECT_FALSE(whole.empty());
    EXPECT_EQ(whole, told);
    VideoFrame frame;
    for (const std::string& datagram : told) {
      BrimsolTest::ServerDatagram parsed;
      EXPECT_TRUE(BrimsolTest::ParseServerDatagram(datagram, parsed) && decoder.DecodePiece(parsed.payload, frame));
    }
    return frame.modes;
  };
  EXPECT_EQ(code({}), Modes(60, videoIntra));
  std::vector<VideoBlockMode> expected = Modes(60, videoSkip);
  picture.AddToBlock(1, 1, 3);
  EXPECT_EQ(code({{16, 16, 16, 16}}), expected);
  picture.AddToBlock(2, 2, 9);
  picture.Pixel(40, 41)[0] += 30;
  expected[22] = videoDifference;
  EXPECT_EQ(code({{32, 32, 16, 16}}), expected);
  for (int y = 20; y < 28; ++y) {
    for (int x = 50; x < 60; ++x) {
      picture.Set(x, y, random() & 0xFFFFFF);
    }
  }
  expected[22] = videoSkip;
  expected[13] = videoIntra;
  EXPECT_EQ(code({{50, 20, 10, 8}}), expected);
  expected[13] = videoSkip;
  for (int round = 0; round < 11; ++round) {
    picture.AddToBlock(4, 3, round % 2 == 0 ? 6 : -6);
    expected[34] = round < 10 ? videoDifference : videoIntra;
    EXPECT_EQ(code({{64, 48, 16, 16}}), expected) << round;
  }
  expected[34] = videoSkip;
  for (int y = 70; y < 90; ++y) {
    for (int x = 100; x < 150; ++x) {
      picture.Set(x, y, 0x203040u + static_cast<uint32_t>(x * 3 + y));
    }
  }
  const std::vector<VideoBlockMode> edge = code({{100, 70, 50, 20}});
  for (unsigned block : {46u, 47u, 48u, 49u, 56u, 57u, 58u, 59u}) {
    EXPECT_NE(edge[block], videoSkip) << block;
  }
  // Nothing changed: every block a skip, told by no rectangle at all.
  EXPECT_EQ(code({}), Modes(60, videoSkip));
  other->Release();
}

TEST(VideoRowCoder, ThreadsChangeNoBit) {
  ZorvikGL::ZGLMediaStreamingServer::Instance::QuantizerTables tables;
  std::fill(&tables[0][0], &tables[0][0] + 256, ZorvikGL::ZGLMediaStreamingServer::Instance::kDefaultQuantizer);
  std::string coded[2];
  unsigned made[2] = {};
  std::vector<uint8_t> planes[2];
  for (int pass = 0; pass < 2; ++pass) {
    // The same pictures each time.
    std::mt19937 random(9);
    FramePicture previous(333, 250), current(333, 250);
    previous.Paint(random, 40);
    current.Paint(random, 40);
    for (int y = 0; y < 250; ++y) {
      for (int x = 0; x < 333; ++x) {
        if ((x / 16 + y / 16) % 4 == 0) {
          std::memcpy(current.Pixel(x, y), previous.Pixel(x, y), 4);
        }
      }
    }
    std::vector<uint8_t> counters(21 * 16, 0), requests(21 * 16, 0);
    requests[7] = requests[100] = 1;
    counters[50] = 10;
    // Every block compared with the previous picture's, but block 1's
    // pixels, unchanged.
    std::vector<ZorvikGL::ZGLCaptureLayer::BlockPixels> blocks;
    for (unsigned block = 0; block < 21 * 16; ++block) {
      blocks.push_back({previous.Pixel(16 * static_cast<int>(block % 21), 16 * static_cast<int>(block / 21)),
                        previous.Record()->pitchLine, nullptr});
    }
    blocks[1].pixels = nullptr;
    ZGLVideoRowCoder coder;
    // The client shows pixels of its own in a few blocks; elsewhere the
    // intra coding of the previous picture.
    ZorvikGL::ZGLVideoClientPicture client;
    ASSERT_TRUE(client.Reset(21 * 16));
    client.SetIntraTables(tables[0], tables[1]);
    for (unsigned block : {2u, 3u, 40u, 200u}) {
      std::fill(client.Planes(block), client.Planes(block) + 256, uint8_t{77});
      std::fill(client.Planes(block) + 256, client.Planes(block) + 384, uint8_t{3});
      client.MarkMade(block);
    }
    const ZGLVideoRowCoder::Frame frame{current.Record(),
                                        blocks.data(),
                                        nullptr,
                                        false,
                                        false,
                                        1,
                                        &tables,
                                        {576, 65536, 0xFFFFFFFF},
                                        counters.data(),
                                        requests.data(),
                                        static_cast<unsigned>(requests.size()),
                                        &client};
    coder.Code(frame, pass == 0 ? 1 : 4);
    EXPECT_EQ(coder.GetMode(7), ZGLVideoRowCoder::blockIntra);
    EXPECT_EQ(coder.GetMode(50), ZGLVideoRowCoder::blockIntra);
    EXPECT_EQ(coder.GetMode(0), ZGLVideoRowCoder::blockSkip);
    EXPECT_EQ(coder.GetMode(1), ZGLVideoRowCoder::blockSkip);
    EXPECT_NE(coder.GetMode(2), ZGLVideoRowCoder::blockSkip);
    SSystem::SArray<unsigned char> bytes;
    ZorvikGL::ZGLVideoBitWriter bits(bytes);
    for (unsigned block = 0; block < coder.GetBlockCount(); ++block) {
      coder.AppendBlock(bits, block);
    }
    bits.Finish();
    coded[pass].assign(bytes.begin(), bytes.end());
    made[pass] = client.GetMadeCount();
    for (unsigned block = 0; block < 21 * 16; ++block) {
      if (!client.IsNoted(block)) {
        planes[pass].insert(planes[pass].end(), client.Planes(block), client.Planes(block) + 384);
      }
    }
  }
  EXPECT_GT(coded[0].size(), 10000u);
  EXPECT_EQ(coded[0], coded[1]);
  // And the client's copy is the same too, differences made in it.
  EXPECT_GT(made[0], 4u);
  EXPECT_EQ(made[0], made[1]);
  EXPECT_EQ(planes[0], planes[1]);
}

TEST(VideoRowCoder, SkipLimitsAreInclusive) {
  // Samples all 3 apart sum to 6912 = 12 × 576; the peak rule takes a
  // squared difference above the threshold; the sum reaching 12 × the intra
  // limit is intra.
  struct Case {
    int delta;
    int extraAt;  // one sample one further apart, -1 for none
    ZGLVideoRowCoder::Limits limits;
    ZGLVideoRowCoder::BlockMode mode;
  };
  const Case cases[] = {
      {3, -1, {576, 65536, 0xFFFFFFFF}, ZGLVideoRowCoder::blockSkip},
      {3, 100, {576, 65536, 0xFFFFFFFF}, ZGLVideoRowCoder::blockDifference},
      {-3, 700, {576, 65536, 0xFFFFFFFF}, ZGLVideoRowCoder::blockDifference},
      {3, 100, {576, 65536, 15}, ZGLVideoRowCoder::blockIntra},
      {3, 100, {576, 65536, 16}, ZGLVideoRowCoder::blockDifference},
      {4, -1, {576, 1024, 0xFFFFFFFF}, ZGLVideoRowCoder::blockIntra},  // 12288 = 12 × 1024
      {4, -1, {576, 1025, 0xFFFFFFFF}, ZGLVideoRowCoder::blockDifference},
      {0, -1, {0, 0, 0}, ZGLVideoRowCoder::blockSkip},
  };
  for (const Case& c : cases) {
    int16_t cur[768], prev[768], difference[768];
    for (int i = 0; i < 768; ++i) {
      prev[i] = 100;
      cur[i] = static_cast<int16_t>(100 + c.delta + (i == c.extraAt ? (c.delta < 0 ? -1 : 1) : 0));
    }
    EXPECT_EQ(ZGLVideoRowCoder::CompareBlock(difference, cur, prev, c.limits), c.mode)
        << c.delta << " " << c.extraAt << " " << c.limits.peak;
    EXPECT_EQ(difference[c.extraAt < 0 ? 0 : c.extraAt], cur[c.extraAt < 0 ? 0 : c.extraAt] - 100);
  }
}

}  // namespace

namespace {

// Quantiser tables, all at the default.
struct DefaultTables {
  DefaultTables() {
    std::fill(&tables[0][0], &tables[0][0] + 256, ZorvikGL::ZGLMediaStreamingServer::Instance::kDefaultQuantizer);
  }
  ZorvikGL::ZGLMediaStreamingServer::Instance::QuantizerTables tables;
};

// The bits of every block of the last Code, in order.
std::string CodedBits(const ZGLVideoRowCoder& coder) {
  SSystem::SArray<unsigned char> bytes;
  ZorvikGL::ZGLVideoBitWriter bits(bytes);
  for (unsigned block = 0; block < coder.GetBlockCount(); ++block) {
    coder.AppendBlock(bits, block);
  }
  bits.Finish();
  return std::string(bytes.begin(), bytes.end());
}

// Codes every block of picture intra at shift with tables on threads
// threads: a full frame, or a frame that asks for each block (for the
// first asked blocks, the others unchanged). With layer (whose picture is
// picture), from the planes of its changed blocks.
void CodeWhole(ZGLVideoRowCoder& coder, const ZGLImageBuffer* picture, int shift,
               const ZorvikGL::ZGLMediaStreamingServer::Instance::QuantizerTables& tables, unsigned threads,
               bool full = false, ZorvikGL::ZGLCaptureLayer* layer = nullptr, unsigned asked = ~0u) {
  const unsigned blocks = static_cast<unsigned>(((picture->width + 15) / 16) * ((picture->height + 15) / 16));
  std::vector<uint8_t> counters(blocks, 0), requests(blocks, 0);
  std::fill_n(requests.begin(), std::min(asked, blocks), 1);
  std::vector<ZorvikGL::ZGLCaptureLayer::BlockPixels> previous(blocks, {nullptr, 0, nullptr});
  ZorvikGL::ZGLVideoClientPicture client;
  ASSERT_TRUE(client.Reset(blocks));
  client.SetIntraTables(tables[0], tables[1]);
  const ZGLVideoRowCoder::Frame frame{picture, previous.data(), layer, false, full, shift, &tables,
                                      {576, 65536, 0xFFFFFFFF}, counters.data(), requests.data(), blocks, &client};
  coder.Code(frame, threads);
}

void CodeWhole(ZGLVideoRowCoder& coder, FramePicture& picture, int shift,
               const ZorvikGL::ZGLMediaStreamingServer::Instance::QuantizerTables& tables, unsigned threads,
               bool full = false) {
  CodeWhole(coder, picture.Record(), shift, tables, threads, full);
}

}  // namespace

TEST(VideoRowCoder, CodingsTakenFromTheCacheAreTheBitsOfAFreshCoder) {
  // A picture with cut edge blocks, then the same scrolled up by one block
  // row with a new bottom, then by one and a half, twice: a coder that
  // keeps its codings gives the bits of a coder new to each picture, finds
  // the blocks that came back onto the grid, and codes the rest.
  DefaultTables defaults;
  auto& tables = defaults.tables;
  std::mt19937 random(12);
  constexpr int kWidth = 200, kHeight = 150;
  FramePicture tall(kWidth, kHeight + 40);
  tall.Paint(random, 30);
  const auto view = [&](int top) {
    auto picture = std::make_unique<FramePicture>(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      std::memcpy(picture->Pixel(0, y), tall.Pixel(0, top + y), kWidth * 4);
    }
    return picture;
  };
  const auto expectFreshBits = [&](const ZGLVideoRowCoder& coder, FramePicture& picture, int shift, unsigned threads) {
    ZGLVideoRowCoder fresh;
    CodeWhole(fresh, picture, shift, tables, threads, true);
    EXPECT_EQ(fresh.GetCachedIntraCount(), 0u);
    EXPECT_EQ(CodedBits(coder), CodedBits(fresh));
  };
  for (const unsigned threads : {1u, 4u}) {
    for (const int shift : {1, 2}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, shift " << shift);
      struct Step {
        int top;
        unsigned foundAtLeast;
        unsigned foundBelow;
      };
      // 13 x 10 blocks, the last column 8 pixels wide and the last row 6
      // lines high. One block row up, the first 8 rows come back (the cut
      // row does not: its block is whole now), edge column too; half a
      // block up, at most a block of a plain rectangle; then every block.
      ZGLVideoRowCoder keeping;
      for (const Step step : {Step{0, 0, 1}, Step{16, 13 * 8 - 4, 13 * 8 + 1}, Step{24, 0, 13}, Step{24, 130 - 6, 131}}) {
        const auto picture = view(step.top);
        CodeWhole(keeping, *picture, shift, tables, threads);
        const unsigned found = keeping.GetCachedIntraCount();
        EXPECT_GE(found, step.foundAtLeast) << step.top;
        EXPECT_LT(found, step.foundBelow) << step.top;
        expectFreshBits(keeping, *picture, shift, threads);
        keeping.RememberIntra();
      }
      // The same picture at the other shift: nothing found.
      const auto picture = view(24);
      CodeWhole(keeping, *picture, 3 - shift, tables, threads);
      EXPECT_EQ(keeping.GetCachedIntraCount(), 0u);
      expectFreshBits(keeping, *picture, 3 - shift, threads);
    }
  }
  // Other intra tables: nothing found, and the bits are those tables'.
  ZGLVideoRowCoder keeping;
  const auto picture = view(24);
  CodeWhole(keeping, *picture, 2, tables, 1);
  keeping.RememberIntra();
  tables[1][5] = 9;
  CodeWhole(keeping, *picture, 2, tables, 1);
  EXPECT_EQ(keeping.GetCachedIntraCount(), 0u);
  expectFreshBits(keeping, *picture, 2, 1);
}

TEST(VideoRowCoder, PicturesThatFindNothingStopTheLookUpsTillOneFindsAgain) {
  // Eight rounds of noise find nothing: the cache is then asked only every
  // eighth round, and a picture that repeats is found again within eight
  // rounds, and from then on in every round.
  DefaultTables defaults;
  auto& tables = defaults.tables;
  std::mt19937 random(13);
  ZGLVideoRowCoder coder;
  FramePicture picture(64, 64);
  for (int round = 0; round < 8; ++round) {
    picture.Noise(random);
    CodeWhole(coder, picture, 1, tables, 1);
    EXPECT_EQ(coder.GetCachedIntraCount(), 0u) << round;
    coder.RememberIntra();
  }
  int firstFound = -1;
  for (int round = 0; round < 20; ++round) {
    CodeWhole(coder, picture, 1, tables, 1);
    const unsigned found = coder.GetCachedIntraCount();
    coder.RememberIntra();
    if (firstFound < 0 && found != 0) {
      firstFound = round;
    }
    if (firstFound >= 0) {
      EXPECT_EQ(found, 16u) << round;
    }
  }
  EXPECT_GE(firstFound, 1);
  EXPECT_LE(firstFound, 7);
}

namespace {

// The bytes of each block of the last Code, in order.
std::vector<size_t> BlockBytes(const ZGLVideoRowCoder& coder) {
  std::vector<size_t> lengths;
  for (unsigned block = 0; block < coder.GetBlockCount(); ++block) {
    SSystem::SArray<unsigned char> bytes;
    ZorvikGL::ZGLVideoBitWriter bits(bytes);
    coder.AppendBlock(bits, block);
    bits.Finish();
    lengths.push_back(bytes.GetLength());
  }
  return lengths;
}

}  // namespace

TEST(VideoRowCoder, FullFramesNeitherLookUpNorKeepCodings) {
  // A first frame and a refresh code every block afresh and keep nothing;
  // codings kept from other frames stay through a refresh. What the coder
  // holds after a frame is its kept codings alone: the planes it made to
  // keep them by go back.
  DefaultTables defaults;
  auto& tables = defaults.tables;
  std::mt19937 random(14);
  FramePicture picture(640, 480);
  picture.Noise(random);
  ZGLVideoRowCoder coder;
  CodeWhole(coder, picture, 1, tables, 2, true);
  EXPECT_EQ(coder.GetCachedIntraCount(), 0u);
  EXPECT_EQ(coder.GetKeptBytes(), 0u);
  const std::string bits = CodedBits(coder);
  const std::vector<size_t> lengths = BlockBytes(coder);
  const size_t longest = *std::max_element(lengths.begin(), lengths.end());
  coder.RememberIntra();
  coder.Trim();
  EXPECT_EQ(coder.GetKeptBytes(), 0u);
  // The frame after finds none of the first frame's blocks, and keeps them.
  CodeWhole(coder, picture, 1, tables, 2);
  EXPECT_EQ(coder.GetCachedIntraCount(), 0u);
  EXPECT_EQ(CodedBits(coder), bits);
  coder.RememberIntra();
  coder.Trim();
  const size_t kept = coder.GetKeptBytes();
  CodeWhole(coder, picture, 1, tables, 2, true);
  EXPECT_EQ(coder.GetCachedIntraCount(), 0u);
  EXPECT_EQ(CodedBits(coder), bits);
  coder.RememberIntra();
  coder.Trim();
  EXPECT_EQ(coder.GetKeptBytes(), kept);
  CodeWhole(coder, picture, 1, tables, 2);
  const unsigned found = coder.GetCachedIntraCount();
  EXPECT_EQ(CodedBits(coder), bits);
  // 1,200 blocks of noise, all different, in 2,048 entries picked by hash:
  // most have one of their own, and each entry holds its planes and one
  // coding.
  EXPECT_GT(found, 1200u / 2);
  EXPECT_LE(found, 1200u);
  EXPECT_GE(kept, size_t{found} * ZorvikGL::ZGLVideoIntraCache::kPlaneBytes);
  EXPECT_LE(kept, size_t{ZorvikGL::ZGLVideoIntraCache::kEntries} * ZorvikGL::ZGLVideoIntraCache::kEntryBytes +
                      size_t{found} * (ZorvikGL::ZGLVideoIntraCache::kPlaneBytes + longest + 8));
}

TEST(VideoRowCoder, ARoundThatMissesMoreBlocksThanTheCacheHoldsKeepsNone) {
  // 1024 x 768: 3,072 blocks of noise, all different, in two pictures. Rounds ask for the first blocks of one of them: up to as
  // many misses as the cache has entries keep their codings; one more
  // keeps none and leaves what was kept. Each round's bits are those of a
  // coder that keeps nothing.
  using ZorvikGL::ZGLVideoIntraCache;
  constexpr unsigned kEntries = ZGLVideoIntraCache::kEntries;
  DefaultTables defaults;
  auto& tables = defaults.tables;
  std::mt19937 random(16);
  FramePicture first(1024, 768), second(1024, 768);
  first.Noise(random);
  second.Noise(random);
  const auto code = [&](ZGLVideoRowCoder& coder, FramePicture& picture, unsigned asked) {
    CodeWhole(coder, picture.Record(), 1, tables, 2, false, nullptr, asked);
    const unsigned found = coder.GetCachedIntraCount();
    ZGLVideoRowCoder fresh;
    CodeWhole(fresh, picture.Record(), 1, tables, 2, false, nullptr, asked);
    EXPECT_EQ(CodedBits(coder), CodedBits(fresh));
    coder.RememberIntra();
    coder.Trim();
    EXPECT_LE(coder.GetKeptBytes(), ZGLVideoIntraCache::kMostBytes);
    return found;
  };
  ZGLVideoRowCoder coder, twin;
  EXPECT_EQ(code(coder, first, kEntries), 0u);
  EXPECT_EQ(code(twin, first, kEntries), 0u);
  const size_t kept = coder.GetKeptBytes();
  EXPECT_GT(kept, size_t{kEntries} / 2 * ZGLVideoIntraCache::kPlaneBytes);
  EXPECT_EQ(code(coder, second, kEntries + 1), 0u);
  EXPECT_EQ(coder.GetKeptBytes(), kept);
  EXPECT_EQ(code(coder, second, 3072), 0u);
  EXPECT_EQ(coder.GetKeptBytes(), kept);
  // What the first round kept, untouched by the rounds that kept none.
  const unsigned found = code(coder, first, kEntries);
  EXPECT_GT(found, kEntries / 2);
  EXPECT_EQ(code(twin, first, kEntries), found);
  EXPECT_EQ(coder.GetKeptBytes(), twin.GetKeptBytes());
  // As many misses as entries: kept.
  EXPECT_EQ(code(coder, second, kEntries), 0u);
  EXPECT_GT(code(coder, second, kEntries), kEntries / 2);
}

TEST(VideoRowCoder, CodingsLongerThanTheCacheKeepsAreCodedAgainEachRound) {
  // Noise at quantiser tables 32 times finer than the default, at the
  // finest shift: every block codes longer than the cache keeps, so no
  // round keeps or finds one and the cache takes no memory; the same
  // picture at the default tables is found.
  using ZorvikGL::ZGLVideoIntraCache;
  DefaultTables fine, defaults;
  std::fill(&fine.tables[0][0], &fine.tables[0][0] + 256, 1024);
  std::mt19937 random(17);
  FramePicture picture(256, 128);
  picture.Noise(random);
  ZGLVideoRowCoder coder;
  for (int round = 0; round < 3; ++round) {
    CodeWhole(coder, picture, 0, fine.tables, 2);
    EXPECT_EQ(coder.GetCachedIntraCount(), 0u) << round;
    ZGLVideoRowCoder fresh;
    CodeWhole(fresh, picture, 0, fine.tables, 2, true);
    EXPECT_EQ(CodedBits(coder), CodedBits(fresh)) << round;
    const std::vector<size_t> lengths = BlockBytes(fresh);
    ASSERT_GT(*std::min_element(lengths.begin(), lengths.end()), ZGLVideoIntraCache::kLongestKept / 8 + 1);
    coder.RememberIntra();
    EXPECT_EQ(coder.GetKeptBytes(), 0u) << round;
  }
  CodeWhole(coder, picture, 0, defaults.tables, 2);
  coder.RememberIntra();
  CodeWhole(coder, picture, 0, defaults.tables, 2);
  // 128 blocks in 2,048 entries: a few share one.
  EXPECT_GT(coder.GetCachedIntraCount(), 128u * 7 / 8);
}

TEST(VideoRowCoder, CodingsKeptFromTheLayersPlanesAreThoseOfPlanesMadeFromThePixels) {
  // The planes of a layer's changed blocks stay while it is held: the coder
  // keeps codings by them without a copy. Blocks unchanged in the layer's
  // generation get their planes made from the pixels, and made again when
  // their codings are kept: no planes are held through the round. Either
  // way a scroll finds the same blocks and keeps the same, and the bits are
  // those of a coder that keeps nothing. Noise, so that every block of a
  // scrolled picture changes and no two blocks are alike.
  DefaultTables defaults;
  auto& tables = defaults.tables;
  std::mt19937 random(15);
  constexpr int kWidth = 640, kHeight = 240;
  FramePicture tall(kWidth, kHeight + 64);
  tall.Noise(random);
  ZorvikGL::ZGLCaptureLayer layer;
  ASSERT_TRUE(layer.Resize(kWidth, kHeight, false));
  ZGLVideoRowCoder fromLayer, fromPixels;
  for (const int top : {0, 16, 24, 40, 40}) {
    SCOPED_TRACE(top);
    layer.BeginUpdate();
    ZGLImageBuffer* current = layer.GetPicture();
    for (int y = 0; y < kHeight; ++y) {
      std::memcpy(current->pPixels + y * current->pitchLine, tall.Pixel(0, top + y), kWidth * 4);
    }
    layer.MarkWritten({0, 0, kWidth, kHeight});
    layer.EndUpdate();
    const size_t keptBefore = fromLayer.GetKeptBytes();
    CodeWhole(fromLayer, current, 1, tables, 2, false, &layer);
    CodeWhole(fromPixels, current, 1, tables, 2);
    EXPECT_EQ(fromLayer.GetCachedIntraCount(), fromPixels.GetCachedIntraCount());
    ZGLVideoRowCoder fresh;
    CodeWhole(fresh, current, 1, tables, 2, true);
    EXPECT_EQ(CodedBits(fromLayer), CodedBits(fresh));
    EXPECT_EQ(CodedBits(fromPixels), CodedBits(fresh));
    if (layer.GetChangedCount() != layer.GetBlockCount()) {
      // The same picture again: no block changed, every plane made.
      EXPECT_EQ(layer.GetChangedCount(), 0u);
      EXPECT_GT(fromLayer.GetCachedIntraCount(), 600u / 2);
    }
    // No plane held through the round: what each holds is what it kept
    // before.
    EXPECT_EQ(fromLayer.GetKeptBytes(), keptBefore);
    EXPECT_EQ(fromPixels.GetKeptBytes(), keptBefore);
    fromLayer.RememberIntra();
    fromPixels.RememberIntra();
    fromLayer.Trim();
    fromPixels.Trim();
    EXPECT_EQ(fromLayer.GetKeptBytes(), fromPixels.GetKeptBytes());
  }
  // Planes made again equal those the layer held: a coder that kept by the
  // made ones finds the layer's picture once more as the other does.
  CodeWhole(fromLayer, layer.GetPicture(), 1, tables, 2);
  CodeWhole(fromPixels, layer.GetPicture(), 1, tables, 2);
  EXPECT_GT(fromPixels.GetCachedIntraCount(), 600u / 2);
  EXPECT_EQ(fromPixels.GetCachedIntraCount(), fromLayer.GetCachedIntraCount());
}
