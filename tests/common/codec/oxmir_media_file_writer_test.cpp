// The media container writer: header records and their rewrite, the
// derived coding parameters, the choice and order of key, forward and
// bidirectional frames, and sound-only files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_sound_decoder.h"
#include "common/codec/oxmir_sound_encoder.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "media_test_support.h"
#include "sound_test_support.h"

namespace {

using MediaTest::Image;
using OXMIR::MEDIA_FILE_HEADER;
using OXMIR::ZGLMediaFile;
using OXMIR::ZGLMediaFileWriter;

// Writes frames 0 .. nFrames - 1 of a pan as a movie and closes it.
void WritePan(SSystem::SSmartBuffer& file, bool bLossy, int nFrames, uint32_t nInterval, uint32_t nGroup,
              int32_t nWidth = 64, int32_t nHeight = 48) {
  // The picture exceeds the frame by 2 pixels across and 1 down for each frame, which leaves the
  // pan room to move: 60 frames of 64 x 48 need 184 x 108.
  const Image picture = MediaTest::TexturedPicture(nWidth + 2 * nFrames, nHeight + nFrames);
  ZGLMediaFileWriter writer;
  // A failing ASSERT returns from this helper alone, so the calling test runs on and meets the
  // incomplete file in its own checks.
  ASSERT_EQ(writer.Create(&file, ZGLMediaFileWriter::kindMovie, false), 0);
  ASSERT_EQ(writer.WriteHeader(nInterval, 0, nGroup), 0);
  ASSERT_EQ(writer.WriteImageInfo(MediaTest::MovieInfo(nWidth, nHeight, bLossy)), 0);
  ASSERT_EQ(writer.EndHeader(), 0);
  ASSERT_EQ(writer.BeginStream(), 0);
  for (int n = 0; n < nFrames; ++n) {
    // The image dies at the end of each turn of the loop, so a frame the writer holds back must
    // not depend on this object after WriteFrame returns.
    std::unique_ptr<ZorvikGL::ZGLSmartImage> frame(
        MediaTest::ToImageObject(MediaTest::PanFrame(picture, n, nWidth, nHeight)));
    ASSERT_EQ(writer.WriteFrame(frame.get()), 0) << "frame " << n;
  }
  // The total time allows 40 for each frame, so 60 frames give the 2400 that
  // LossyGroupsAndKeyFrames reads back.
  ASSERT_EQ(writer.EndStream(static_cast<uint32_t>(nFrames) * 40), 0);
  writer.Close();
}

// One lossless picture goes through every step in the order the writer demands: create, header
// records, end of header, stream, frame, end of stream. The same buffer is then reopened to check
// what the header kept and that the picture returns exactly.
TEST(MediaFileWriterTest, StillImage) {
  SSystem::SSmartBuffer file;
  ZGLMediaFileWriter writer;
  ASSERT_EQ(writer.Create(&file, ZGLMediaFileWriter::kindImage, false), 0);
  // The arguments are the key-frame interval, the sound reset interval and the group length. A
  // group of 3 has no effect on a single frame, which must be a key frame.
  ASSERT_EQ(writer.WriteHeader(0, 0, 3), 0);
  const Image picture = MediaTest::TexturedPicture(40, 24);
  ASSERT_EQ(writer.WriteImageInfo(MediaTest::MovieInfo(40, 24, false)), 0);
  ASSERT_EQ(writer.WriteDescription(u"\uFEFF#hot-spot\r\n3,4\r\n"), 0);
  ASSERT_EQ(writer.EndHeader(), 0);
  ASSERT_EQ(writer.BeginStream(), 0);
  std::unique_ptr<ZorvikGL::ZGLSmartImage> frame(MediaTest::ToImageObject(picture));
  ASSERT_EQ(writer.WriteFrame(frame.get()), 0);
  ASSERT_EQ(writer.EndStream(1500), 0);
  writer.Close();

  ZGLMediaFile media;
  // Writer and reader share one buffer and its position, so it has to go back to the start before
  // Open reads the container header.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(media.Open(&file, false), 0);
  // The call is qualified because ZGLMediaFile has a GetFileHeader of its own, which returns the
  // media header; the description string belongs to the container's header.
  EXPECT_EQ(std::string(media.SChunkFile::GetFileHeader().description), "Kelto Rasterized Image");
  EXPECT_EQ(media.GetRecordFlags(), 0x01u | 0x04 | 0x20);
  EXPECT_EQ(media.GetFileHeader().nFrameCount, 1u);
  EXPECT_EQ(media.GetFileHeader().nTotalTime, 1500u);
  EXPECT_EQ(media.GetFileHeader().dwFlags, MEDIA_FILE_HEADER::kFrames);
  EXPECT_EQ(std::u16string(media.GetDescription().GetString()), u"\uFEFF#hot-spot\r\n3,4\r\n");
  const std::vector<MediaTest::Record> records = MediaTest::ReadRecords(media);
  EXPECT_EQ(MediaTest::RecordKinds(records), "K");
  // The key frame decodes to the picture.
  Image decoded(ZorvikGL::formatRGB, 32, 40, 24);
  // Decoding with the image information read from the file, not the one passed to the writer, also
  // tests that the stored record describes the frame correctly.
  ASSERT_EQ(ImageTest::Decode(media.GetImageInfo(), records[0].bytes, decoded), 0);
  EXPECT_EQ(ImageTest::FirstDifference(picture, decoded), "");
}

// A frame is read from the image's selected frame, not always its first.
TEST(MediaFileWriterTest, WritesTheSelectedFrame) {
  const Image first = MediaTest::TexturedPicture(40, 24);
  // The second picture has to differ from the first, or the final comparison could not tell which
  // frame was written. At 2 pixels across and 1 down a frame, pan frame 7 reaches 54 x 31, inside
  // the 60 x 40 source.
  const Image second = MediaTest::PanFrame(MediaTest::TexturedPicture(60, 40), 7, 40, 24);
  ZorvikGL::ZGLMultiImage frames;
  ASSERT_EQ(frames.CreateBuffer(40, 24, ZorvikGL::formatRGB, 32, 0, 2, 80), 0);
  for (unsigned n = 0; n < 2; ++n) {
    const Image& picture = n == 0 ? first : second;
    ZorvikGL::ZGLImageBuffer* pBuffer = frames.GetFrameBuffer(n);
    for (int32_t y = 0; y < picture.nHeight; ++y) {
      // Rows are copied one at a time because the buffer's pitch need not equal the bytes of a
      // packed row. The row offset is computed as a signed value.
      std::memcpy(pBuffer->pPixels + static_cast<ptrdiff_t>(y) * pBuffer->pitchLine, picture.Pixel(0, y),
                  static_cast<size_t>(picture.nWidth) * picture.BytesPerPixel());
    }
  }
  ASSERT_EQ(frames.SelectFrame(1, ZorvikGL::stereoBoth), 0);
  SSystem::SSmartBuffer file;
  ZGLMediaFileWriter writer;
  ASSERT_EQ(writer.Create(&file, ZGLMediaFileWriter::kindImage, false), 0);
  ASSERT_EQ(writer.WriteHeader(0, 0, 3), 0);
  ASSERT_EQ(writer.WriteImageInfo(MediaTest::MovieInfo(40, 24, false)), 0);
  ASSERT_EQ(writer.EndHeader(), 0);
  ASSERT_EQ(writer.BeginStream(), 0);
  ASSERT_EQ(writer.WriteFrame(&frames), 0);
  ASSERT_EQ(writer.EndStream(80), 0);
  writer.Close();

  ZGLMediaFile media;
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(media.Open(&file, false), 0);
  const std::vector<MediaTest::Record> records = MediaTest::ReadRecords(media);
  ASSERT_EQ(MediaTest::RecordKinds(records), "K");
  Image decoded(ZorvikGL::formatRGB, 32, 40, 24);
  ASSERT_EQ(ImageTest::Decode(media.GetImageInfo(), records[0].bytes, decoded), 0);
  EXPECT_EQ(ImageTest::FirstDifference(second, decoded), "");
}

// Lossy groups of 3: two bidirectional frames, then the reference; every
// interval-th frame a key frame, the others chosen by size; the last two
// frames held back at the close become a bidirectional and a key frame.
TEST(MediaFileWriterTest, LossyGroupsAndKeyFrames) {
  for (uint32_t nInterval : {0u, 10u}) {
    SCOPED_TRACE(nInterval);
    SSystem::SSmartBuffer file;
    WritePan(file, true, 60, nInterval, 3);
    ZGLMediaFile media;
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    ASSERT_EQ(media.Open(&file, false), 0);
    EXPECT_EQ(media.GetFileHeader().nFrameCount, 60u);
    EXPECT_EQ(media.GetFileHeader().nTotalTime, 2400u);
    EXPECT_EQ(media.GetFileHeader().nKeyFrameInterval, nInterval);
    const std::string kinds = MediaTest::RecordKinds(MediaTest::ReadRecords(media));
    // This must stop the test on a mismatch, since the loop below indexes kinds up to 59.
    ASSERT_EQ(kinds.size(), 60u);
    // The writer's own rule, with the kinds it chose for its references.
    uint64_t nSince = 0;
    std::string expected = "K";
    for (size_t n = 1; n < 60; ++n) {
      // A required key frame overrides the group. With interval 10 the references fall on 3, 6 and
      // 9, then frame 10 is a key frame at once and the next reference is 13.
      const bool bKeyRequired = nInterval != 0 && n % nInterval == 0;
      // nSince counts the frames since the last key frame. After frame 0 it is 0, so frames 1 and
      // 2 give 1 and 2 modulo 3 and are bidirectional; frame 3 gives 0 and is a reference.
      if (!bKeyRequired && (nSince + 1) % 3 != 0) {
        expected += 'B';
        ++nSince;
        continue;
      }
      // Whether a free reference is K or D depends on coded sizes, so that choice is taken from
      // the file. A B found here still fails, because the expected letter becomes D.
      expected += bKeyRequired ? 'K' : kinds[n] == 'K' ? 'K' : 'D';
      // A difference frame does not restart the count: after a D at frame 3 it stands at 3, and
      // the next multiple of 3 is reached at frame 6.
      nSince = expected.back() == 'K' ? 0 : nSince + 1;
    }
    // With interval 0 the last reference is frame 57, so 58 stays B and 59 turns into K. With
    // interval 10 frame 59 is itself a reference and nothing is held back.
    if (expected.back() == 'B') {
      expected.back() = 'K';  // held back at the close
    }
    EXPECT_EQ(kinds, expected);
    // A slow pan is cheaper as differences.
    EXPECT_GT(std::count(kinds.begin(), kinds.end(), 'D'), 5) << kinds;
  }
}

// Lossless movies have no bidirectional frames and count every frame.
TEST(MediaFileWriterTest, LosslessSequence) {
  SSystem::SSmartBuffer file;
  // The group length of 3 is passed on purpose: a lossless movie must ignore it and produce no B.
  WritePan(file, false, 12, 5, 3);
  ZGLMediaFile media;
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(media.Open(&file, false), 0);
  EXPECT_EQ(media.GetFileHeader().nFrameCount, 12u);
  const std::string kinds = MediaTest::RecordKinds(MediaTest::ReadRecords(media));
  ASSERT_EQ(kinds.size(), 12u);
  EXPECT_EQ(kinds.find('B'), std::string::npos) << kinds;
  EXPECT_EQ(kinds[0], 'K');
  // Interval 5 over 12 frames forces key frames at 0, 5 and 10 only; the kinds of the other frames
  // are left open.
  EXPECT_EQ(kinds[5], 'K');
  EXPECT_EQ(kinds[10], 'K');
}

// The forward and bidirectional blocks derive from the key block.
TEST(MediaFileWriterTest, DerivedCodingParameters) {
  OXMIR::IMAGE_ENCODER_PARAMETER p{};
  // Only the Low factors are set. The forward block's three luminance values are all expected as
  // multiples of this 0.5: times 2, 1.5 and 1 for Low, Mid and High.
  p.fLuminanceLow = 0.5f;
  p.fChromaLow = 0.25f;
  p.nLuminanceCoefficientLimit = 10;
  p.nChromaCoefficientLimit = -5;
  p.fForwardDifferenceFactor = 2.0f;
  p.fBidirectionalFactor = 4.0f;
  p.nUpperByteTarget = 1000;
  p.nLowerByteTarget = 300;
  p.nKeyFrameThreshold = 77;
  ZGLMediaFileWriter writer;
  writer.SetCodingParameters(p);
  const OXMIR::IMAGE_ENCODER_PARAMETER& f = writer.GetForwardParameters();
  EXPECT_FLOAT_EQ(f.fLuminanceLow, 1.0f);
  EXPECT_FLOAT_EQ(f.fChromaLow, 0.5f);
  EXPECT_FLOAT_EQ(f.fLuminanceMid, 0.75f);
  EXPECT_FLOAT_EQ(f.fChromaMid, 0.375f);
  EXPECT_FLOAT_EQ(f.fLuminanceHigh, 0.5f);
  EXPECT_FLOAT_EQ(f.fChromaHigh, 0.25f);
  // The limit keeps a third of its distance to 64. The negative chroma limit follows the same
  // rule: -5 is 69 away, a third is 23, and 64 - 23 is 41.
  EXPECT_EQ(f.nLuminanceCoefficientLimit, 46);  // 64 - 54 / 3
  EXPECT_EQ(f.nChromaCoefficientLimit, 41);     // 64 - 69 / 3
  EXPECT_EQ(f.nUpperByteTarget, 1300);
  EXPECT_EQ(f.nLowerByteTarget, 240);
  EXPECT_EQ(f.nKeyFrameThreshold, 77);
  const OXMIR::IMAGE_ENCODER_PARAMETER& b = writer.GetBidirectionalParameters();
  // The factor 4 applies to the key block's 0.5; applied to the forward block's 1.0 it would give
  // 4.0.
  EXPECT_FLOAT_EQ(b.fLuminanceLow, 2.0f);
  EXPECT_FLOAT_EQ(b.fChromaHigh, 0.5f);
  EXPECT_EQ(b.nLuminanceCoefficientLimit, 55);  // (46 + 64) / 2
  // 105 / 2 is 52.5, and the fraction is dropped.
  EXPECT_EQ(b.nChromaCoefficientLimit, 52);     // (41 + 64) / 2
  EXPECT_EQ(b.nUpperByteTarget, 2000);
  // The product is 399.6 and is truncated, so rounding, or an exact third, would give 400 and
  // fail.
  EXPECT_EQ(b.nLowerByteTarget, 399);           // 300 * 4 * 0.333
  // Deriving the other two blocks must leave the key block as it was set.
  EXPECT_EQ(writer.GetKeyParameters().fLuminanceLow, 0.5f);
}

// Operations out of their state write nothing; the sequence table's times
// add up to the total even where the products pass 32 bits.
TEST(MediaFileWriterTest, StatesAndSequence) {
  SSystem::SSmartBuffer file;
  ZGLMediaFileWriter writer;
  EXPECT_EQ(writer.WriteHeader(0, 0, 1), 1);
  EXPECT_EQ(writer.BeginStream(), 1);
  // An unknown kind is refused without spoiling the writer, as the valid Create that follows
  // succeeds on the same object.
  EXPECT_EQ(writer.Create(&file, 3, false), 1);
  ASSERT_EQ(writer.Create(&file, ZGLMediaFileWriter::kindImage, false), 0);
  EXPECT_EQ(writer.WriteImageInfo(MediaTest::MovieInfo(8, 8, false)), 1);
  EXPECT_EQ(writer.WriteFrame(nullptr), 1);
  EXPECT_EQ(writer.EndStream(0), 1);
  ASSERT_EQ(writer.WriteHeader(0, 0, 0), 0);
  EXPECT_EQ(writer.BeginStream(), 1);  // the header is still open
  ASSERT_EQ(writer.WriteImageInfo(MediaTest::MovieInfo(8, 8, false)), 0);
  const uint32_t frames[3] = {0, 2, 1};
  // The total fits in 32 bits, but twice or three times it does not, so the running products need
  // a wider type.
  ASSERT_EQ(writer.WriteSequence(frames, 3, 4000000000u), 0);
  ASSERT_EQ(writer.EndHeader(), 0);
  ASSERT_EQ(writer.BeginStream(), 0);
  EXPECT_EQ(writer.WritePalette(nullptr, 257), 1);
  const uint32_t palette[2] = {0xFF102030, 0x00405060};
  EXPECT_EQ(writer.WritePalette(palette, 2), 0);
  EXPECT_EQ(writer.WriteSoundData(palette, 1), 1);  // no sound information
  const Image picture = MediaTest::TexturedPicture(8, 8);
  std::unique_ptr<ZorvikGL::ZGLSmartImage> frame(MediaTest::ToImageObject(picture));
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(writer.WriteFrame(frame.get()), 0);
  }
  // Close is called without EndStream here, and the file must still open with its counts, flags
  // and records in place.
  writer.Close();
  ZGLMediaFile media;
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(media.Open(&file, false), 0);
  EXPECT_EQ(media.GetFileHeader().nFrameCount, 3u);  // the sequence's count
  EXPECT_EQ(media.GetFileHeader().dwFlags, MEDIA_FILE_HEADER::kFrames | MEDIA_FILE_HEADER::kPalette);
  ASSERT_EQ(media.GetSequence().GetLength(), 3u);
  // Each time is the difference of two truncated running ends: 1333333333, 2666666666 and
  // 4000000000. The last entry therefore takes the leftover 1, and the three add up to the total
  // exactly.
  EXPECT_EQ(media.GetSequence()[0].nTime, 1333333333u);
  EXPECT_EQ(media.GetSequence()[1].nTime, 1333333333u);
  EXPECT_EQ(media.GetSequence()[2].nTime, 1333333334u);
  EXPECT_EQ(media.GetSequence()[1].nFrame, 2u);
  const std::vector<MediaTest::Record> records = MediaTest::ReadRecords(media);
  EXPECT_EQ(MediaTest::RecordKinds(records), "PKDD");
  ASSERT_EQ(records[0].bytes.size(), 8u);
  // Entries are stored low byte first: 0xFF102030 begins with 0x30, and byte 7 is the top byte of
  // the second entry, 0x00.
  EXPECT_EQ(records[0].bytes[0], 0x30);
  EXPECT_EQ(records[0].bytes[7], 0x00);
}

// A sound-only file: "SoundInf" written, its count rewritten with the total;
// every block decodes to what the encoder's own decode gives, and the reset
// flags follow the interval.
TEST(MediaFileWriterTest, SoundOnlyFile) {
  const OXMIR::SOUND_INFORMATION format =
      SoundTest::SoundFormat(OXMIR::kSoundLappedTransform, OXMIR::kSoundOXMIR, 2);
  // This makes 21180 samples for each of 2 channels, so ten full blocks of 2048 and a last one of
  // 700.
  const std::vector<int16_t> samples = SoundTest::Tones(10 * 2048 + 700, 2, {0.01, 0.037}, 6000);
  for (uint32_t nReset : {0u, 4u}) {
    SCOPED_TRACE(nReset);
    SSystem::SSmartBuffer file;
    ZGLMediaFileWriter writer;
    ASSERT_EQ(writer.Create(&file, ZGLMediaFileWriter::kindSound, false), 0);
    ASSERT_EQ(writer.WriteHeader(0, nReset, 1), 0);
    ASSERT_EQ(writer.WriteSoundInfo(format), 0);
    ASSERT_EQ(writer.EndHeader(), 0);
    ASSERT_EQ(writer.BeginStream(), 0);
    std::vector<SoundTest::CodedBlock> expectedBlocks;
    // One encoder serves all blocks, as the writer's does, because a block without the reset flag
    // may depend on state left by those before it.
    OXMIR::ZGLSoundEncoder encoder;
    ASSERT_EQ(encoder.Initialize(format), 0);
    for (size_t nFirst = 0, nIndex = 0; nFirst < samples.size() / 2; nFirst += 2048, ++nIndex) {
      const auto nCount = static_cast<uint32_t>(std::min<size_t>(2048, samples.size() / 2 - nFirst));
      ASSERT_EQ(writer.WriteSoundData(samples.data() + 2 * nFirst, nCount), 0);
      // Block 0 always resets. With interval 4 blocks 4 and 8 do as well; with 0 no later block
      // does, and the zero test also guards the modulo.
      const bool bReset = nIndex == 0 || (nReset != 0 && nIndex % nReset == 0);
      CodecTest::MemoryOutputStream output;
      OXMIR::ZGLEncodeBitStream bitStream(65536);
      bitStream.AttachOutputStream(&output);
      const OXMIR::SOUND_BLOCK_HEADER header = SoundTest::BlockHeader(nCount, bReset);
      ASSERT_EQ(encoder.EncodeSoundBlock(bitStream, header, samples.data() + 2 * nFirst), 0);
      expectedBlocks.push_back({header, output.Bytes()});
    }
    ASSERT_EQ(writer.EndStream(1000), 0);
    writer.Close();

    ZGLMediaFile media;
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    ASSERT_EQ(media.Open(&file, false), 0);
    EXPECT_EQ(std::string(media.SChunkFile::GetFileHeader().description), "Woven Nested Audio");
    EXPECT_EQ(media.GetRecordFlags(), 0x01u | 0x08);
    EXPECT_EQ(media.GetFileHeader().dwFlags, MEDIA_FILE_HEADER::kSound);
    // The count is per channel, 21180, and not the number of interleaved values.
    EXPECT_EQ(media.GetSoundInfo().nSampleCount, samples.size() / 2);
    const std::vector<MediaTest::Record> records = MediaTest::ReadRecords(media);
    ASSERT_EQ(records.size(), expectedBlocks.size());
    std::vector<SoundTest::CodedBlock> written;
    for (size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(records[i].id, "SoundStm");
      SoundTest::CodedBlock block;
      block.header.Read(records[i].bytes.data());
      EXPECT_EQ(block.header.nFlags, expectedBlocks[i].header.nFlags) << "block " << i;
      // The first 8 bytes of a record are the block header; the coded bytes follow and are
      // compared apart from it.
      block.bytes.assign(records[i].bytes.begin() + 8, records[i].bytes.end());
      EXPECT_EQ(block.bytes, expectedBlocks[i].bytes) << "block " << i;
      written.push_back(block);
    }
    // The same coding as the encoder's own, so the same samples back.
    OXMIR::ZGLSoundDecoder fileDecoder;
    OXMIR::ZGLSoundDecoder ownDecoder;
    // The file's decoder is set up from the stored sound information and the other from the
    // original format, so a wrongly stored field can show up as differing samples.
    ASSERT_EQ(fileDecoder.Initialize(media.GetSoundInfo()), 0);
    ASSERT_EQ(ownDecoder.Initialize(format), 0);
    const std::vector<int16_t> fromFile = SoundTest::DecodeBlocks<int16_t>(fileDecoder, written);
    ASSERT_EQ(fromFile.size(), samples.size());
    EXPECT_EQ(fromFile, SoundTest::DecodeBlocks<int16_t>(ownDecoder, expectedBlocks));
    // Equal decodes prove only that writer and encoder agree; this bound checks that the result
    // still resembles the input.
    EXPECT_GT(SoundTest::SignalToNoise(samples, fromFile), 20.0);
  }
}

}  // namespace
