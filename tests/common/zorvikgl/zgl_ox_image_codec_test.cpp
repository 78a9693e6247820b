// The OXQ image decoder and encoder over the media container: round trips of
// frames, difference frames and palettes, the description's hot spot and
// reference file, frame sequences, quality presets, and files the decoder
// refuses.
#include "common/zorvikgl/zgl_ox_image_decoder.h"
#include "common/zorvikgl/zgl_ox_image_encoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "common/codec/oxmir_byte_order.h"
#include "common/codec/oxmir_coding_presets.h"
#include "common/codec/oxmir_media_file.h"
#include "common/codec/oxmir_media_file_writer.h"
#include "common/codec/oxmir_media_tag_info.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "support/temp_directory.h"
#include "tests/common/zorvikgl/bitmap_test_support.h"
#include "tests/common/zorvikgl/image_test_support.h"

namespace {

using bitmap_test::HexRows;
using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageInfo;

// Pixels of frame f: smooth ramps with a little noise, different per frame.
void PaintOXFrame(ZorvikGL::ZGLImageObject& image, unsigned frame, uint32_t seed) {
  // The frame stays selected after the return, and callers build on that: the round-trip test sets
  // the palette right after painting each frame.
  image.SelectFrame(frame, 0);
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  // In a helper, ASSERT leaves only the helper. The calling test records the failure and goes on.
  ASSERT_NE(pixels, nullptr);
  // The same seed and frame give the same noise, so two files written with equal seeds hold equal
  // pixels. The reference tests depend on this.
  std::mt19937 random(seed + frame);
  for (int32_t y = 0; y < info.height; ++y) {
    uint8_t* row = pixels + int64_t{y} * info.pitchLine;
    // The loop covers bytes, not pixels, so an alpha byte is painted like the others, while
    // padding at the end of a row is left alone. In frame 1, byte 4 of row 2 is 12 + 10 + 40 = 62
    // plus noise of 0 to 3, and sums above 255 wrap.
    for (int32_t i = 0; i < info.width * info.pitchPixel; ++i) {
      row[i] = static_cast<uint8_t>(i * 3 + y * 5 + frame * 40 + (random() & 3));
    }
  }
  image.UnlockBuffer(ZorvikGL::lockWrite);
}

std::vector<std::string> OXFrameRows(ZorvikGL::ZGLImageObject& image, unsigned frame) {
  image.SelectFrame(frame, 0);
  return HexRows(image);
}

// The frame's pixels as values (24-bit pixels without alpha), whatever
// their depth in memory.
std::vector<uint32_t> OXFramePixels(ZorvikGL::ZGLImageObject& image, unsigned frame, uint32_t mask) {
  // Going through GetPixel makes images of different memory layouts comparable, which HexRows on
  // raw rows would not. The mask drops the bits that one of the two layouts does not define.
  image.SelectFrame(frame, 0);
  std::vector<uint32_t> values;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      uint32_t v = 0;
      image.GetPixel(&v, static_cast<unsigned>(x), static_cast<unsigned>(y));
      values.push_back(v & mask);
    }
  }
  return values;
}

// Returns whatever bytes were written even if encoding failed. A caller that needs to know passes
// result; the others rely on the later decode or Open to fail.
std::vector<uint8_t> EncodeOX(ZorvikGL::ZGLImageObject& image, const char16_t* mime = u"image/x-oxq",
                              const ZorvikGL::ZGLImageEncodeParam* param = nullptr, int* result = nullptr) {
  SSystem::SSmartBuffer file;
  const int encoded = ZorvikGL::ZGLOXImageEncoder().EncodeImage(&file, &image, mime, param);
  if (result != nullptr) {
    *result = encoded;
  }
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// A maxFrames of 0 means no limit. The bytes come from memory, so unlike LoadImageFile in the
// reference test this call has no path of an image file to hand on.
int DecodeOX(const std::vector<uint8_t>& bytes, ZGLImage& image, unsigned maxFrames = 0) {
  SSystem::SSmartBuffer file;
  bitmap_test::Fill(file, bytes);
  return ZorvikGL::ZGLOXImageDecoder().DecodeImage(&image, &file, maxFrames);
}

// The image information record the file holds.
OXMIR::IMAGE_INFORMATION OXRecordOfBytes(const std::vector<uint8_t>& bytes) {
  SSystem::SSmartBuffer file;
  bitmap_test::Fill(file, bytes);
  OXMIR::ZGLMediaFile media;
  EXPECT_EQ(media.Open(&file, false), 0);
  return media.GetImageInfo();
}

// The offset of a header record's data in the file's bytes.
size_t OXRecordDataAt(const std::vector<uint8_t>& bytes, const char* id) {
  // The search takes the first place where the id's text occurs. The data starts 16 bytes later:
  // the eight characters of the id and eight more bytes of record header. A found record gives at
  // least 16, so 0 can stand for "not found".
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(id);
  return at == std::string::npos ? 0 : at + 16;
}

// A container written record by record: the test's own frames, sequence and
// description.
struct OXFileSpec {
  int width = 8;
  int height = 4;
  unsigned frames = 1;
  uint32_t totalTime = 0;
  // Each pair is a frame number followed by its duration, the order in which the two words are
  // stored. Left empty, the file gets no Sequence record.
  std::vector<std::pair<uint32_t, uint32_t>> sequence;
  std::u16string hotSpot;
  std::u16string referenceFile;
};

// The writer's calls have a fixed order: create, header records, EndHeader, BeginStream, frames,
// EndStream, Close. The checks are EXPECT throughout, because ASSERT cannot be used in a function
// that returns a value.
std::vector<uint8_t> WriteOXFile(const OXFileSpec& spec, uint32_t seed = 1) {
  ZGLImage image;
  // A spec of 0 frames still gets an image with one frame, which is never painted or written. The
  // result is a file with a complete header and an empty stream.
  EXPECT_EQ(image.CreateBuffer(spec.width, spec.height, ZorvikGL::formatRGB, 24, 0, std::max(spec.frames, 1u)), 0);
  for (unsigned f = 0; f < spec.frames; ++f) {
    PaintOXFrame(image, f, seed);
  }
  SSystem::SSmartBuffer file;
  OXMIR::ZGLMediaFileWriter writer;
  EXPECT_EQ(writer.Create(&file, OXMIR::ZGLMediaFileWriter::kindImage, false), 0);
  EXPECT_EQ(writer.WriteHeader(0, 0, 3), 0);
  OXMIR::IMAGE_INFORMATION record{};
  record.dwVersion = OXMIR::kImageLosslessVersion1;
  record.dwTransformation = OXMIR::kImageLossless;
  record.nArchitecture = OXMIR::kImageGamma;
  record.dwFormatType = ZorvikGL::formatRGB;
  record.nWidth = static_cast<uint32_t>(spec.width);
  // The height is stored negative, as the encoder does it too: its record for an image of 21 rows
  // holds -21.
  record.nHeight = -spec.height;
  record.nBitsPerPixel = 24;
  record.nBlockDegree = 3;
  EXPECT_EQ(writer.WriteImageInfo(record), 0);
  OXMIR::ZGLMediaFile::TagInfo tags;
  if (!spec.hotSpot.empty()) {
    tags.AddTag(OXMIR::ZGLMediaFile::TagInfo::tagHotSpot, spec.hotSpot.c_str());
  }
  if (!spec.referenceFile.empty()) {
    tags.AddTag(OXMIR::ZGLMediaFile::TagInfo::tagReferenceFile, spec.referenceFile.c_str());
  }
  // With no tags there is no description record at all, so the plain spec also covers files that
  // lack one.
  if (tags.GetCount() > 0) {
    SSystem::SString text;
    tags.FormatDescription(text);
    EXPECT_EQ(writer.WriteDescription(text), 0);
  }
  if (!spec.sequence.empty()) {
    std::vector<uint8_t> bytes(spec.sequence.size() * 8);
    for (size_t i = 0; i < spec.sequence.size(); ++i) {
      // An entry is eight bytes, frame number and then duration, both little-endian. The pair {1,
      // 50} becomes 01 00 00 00 32 00 00 00.
      OXMIR::StoreLittleEndian32(&bytes[8 * i], spec.sequence[i].first);
      OXMIR::StoreLittleEndian32(&bytes[8 * i + 4], spec.sequence[i].second);
    }
    EXPECT_EQ(writer.DescendChunk("Sequence"), 0);
    writer.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(writer.AscendChunk(), 0);
  }
  EXPECT_EQ(writer.EndHeader(), 0);
  EXPECT_EQ(writer.BeginStream(), 0);
  for (unsigned f = 0; f < spec.frames; ++f) {
    // The writer takes one image per call, so each frame is passed as a view of the multi-frame
    // image. The caller owns the view and it is released after each turn, while image itself lives
    // until the function ends.
    std::unique_ptr<ZorvikGL::ZGLImageObject> view(image.NewReference(nullptr, static_cast<int>(f), 0));
    EXPECT_EQ(writer.WriteFrame(view.get()), 0);
  }
  // The duration is known to the file only from here, since the header was written before any
  // frame. The bytes are collected after Close, when the container is complete.
  EXPECT_EQ(writer.EndStream(spec.totalTime), 0);
  writer.Close();
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

class OXImageCodecTest : public image_test::ImageMemoryFixture {};

TEST_F(OXImageCodecTest, LosslessRoundTripsKeepEveryFrame) {
  struct Case {
    const char* what;
    uint32_t format;
    uint32_t depth;
    unsigned frames;
  } cases[] = {
      {"24-bit RGB", ZorvikGL::formatRGB, 24, 1},
      {"32-bit ARGB", ZorvikGL::formatARGB, 32, 1},
      {"32-bit ABGR (red first)", ZorvikGL::formatABGR, 32, 1},
      {"24-bit BGR (red first)", ZorvikGL::formatBGR, 24, 1},
      {"grey", ZorvikGL::formatGray, 8, 1},
      {"8-bit palette", ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette, 8, 1},
      {"four frames (difference frames)", ZorvikGL::formatRGB, 24, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZGLImage image;
    // The odd width makes a 24-bit row 37 * 3 = 111 bytes long, which is no multiple of four, and
    // neither side is a multiple of eight. Mistakes at row ends or partial blocks therefore show
    // up as wrong pixels.
    ASSERT_EQ(image.CreateBuffer(37, 21, c.format, c.depth, 0, c.frames, 400), 0);
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i) {
      // Each entry is opaque and differs in all three colours from its neighbour: entry 2 is
      // 0xFF02060E. Swapped channels or shifted entries cannot compare equal.
      palette[i] = 0xFF000000u | (i * 0x010307u & 0xFFFFFF);
    }
    for (unsigned f = 0; f < c.frames; ++f) {
      PaintOXFrame(image, f, 3);
      image.SetPaletteTable(palette.data(), 256);
    }
    // The origin has no field of its own in the image record. It travels as the hot spot text of
    // the description, so this also exercises writing and parsing that text.
    image.SetImageOrigin(12, 7);
    int result = -1;
    const std::vector<uint8_t> bytes = EncodeOX(image, u"image/x-oxq", nullptr, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(OXRecordOfBytes(bytes).dwTransformation, OXMIR::kImageLossless);
    EXPECT_EQ(OXRecordOfBytes(bytes).nHeight, -21);
    ZGLImage decoded;
    ASSERT_EQ(DecodeOX(bytes, decoded), 0);
    ASSERT_EQ(decoded.GetFrameCount(), c.frames);
    EXPECT_EQ(decoded.GetTotalTime(), 400);
    ZGLImageInfo info{};
    decoded.GetImageInfo(&info);
    EXPECT_EQ(info.ptOrigin.x, 12);
    EXPECT_EQ(info.ptOrigin.y, 7);
    // A 24-bit image may come back with another depth in memory, so only its colour bits are
    // compared. The other formats must match in all 32 bits, alpha included.
    const uint32_t mask = c.depth == 24 ? 0xFFFFFF : 0xFFFFFFFF;
    for (unsigned f = 0; f < c.frames; ++f) {
      EXPECT_EQ(OXFramePixels(decoded, f, mask), OXFramePixels(image, f, mask)) << "frame " << f;
    }
    if ((c.format & ZorvikGL::formatFlagPalette) != 0) {
      uint32_t entries[256];
      ASSERT_EQ(decoded.GetPaletteTable(entries, 256), 256u);
      EXPECT_EQ(std::vector<uint32_t>(entries, entries + 256), palette);
    }
  }
}

// What the decoder gives back encodes to the bytes it was read from: a
// side-by-side image is decoded through views of both halves, and its width
// must not come back doubled (it did, once more at every round).
TEST_F(OXImageCodecTest, DecodedImagesEncodeToTheSameBytes) {
  struct Case {
    const char* what;
    uint32_t format;
    uint32_t depth;
  } cases[] = {
      {"32-bit ARGB", ZorvikGL::formatARGB, 32},
      {"32-bit ABGR (channels in reverse order)", ZorvikGL::formatABGR, 32},
      {"side-by-side ARGB", ZorvikGL::formatARGB | ZorvikGL::formatFlagSideBySide, 32},
      {"side-by-side RGB", ZorvikGL::formatRGB | ZorvikGL::formatFlagSideBySide, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZGLImage image;
    ASSERT_EQ(image.CreateBuffer(8, 4, c.format, c.depth), 0);
    PaintOXFrame(image, 0, 5);
    int result = -1;
    const std::vector<uint8_t> first = EncodeOX(image, u"image/x-oxq", nullptr, &result);
    ASSERT_EQ(result, 0);
    // For the side-by-side formats the record has to hold the same 8 as GetWidth reports.
    EXPECT_EQ(OXRecordOfBytes(first).nWidth, 8u);
    std::vector<uint8_t> previous = first;
    // Two rounds are needed because the input of the second is itself the product of a decode and
    // an encode. A width that doubled would go from 8 to 16 and then 32, and comparing with the
    // previous bytes catches any other drift as well.
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      ZGLImage decoded;
      ASSERT_EQ(DecodeOX(previous, decoded), 0);
      EXPECT_EQ(decoded.GetWidth(), 8);
      const std::vector<uint8_t> again = EncodeOX(decoded, u"image/x-oxq", nullptr, &result);
      ASSERT_EQ(result, 0);
      EXPECT_EQ(OXRecordOfBytes(again).nWidth, 8u);
      EXPECT_EQ(again, previous);
      previous = again;
    }
  }
}

TEST_F(OXImageCodecTest, HotSpotTexts) {
  // A missing second number counts as 0, and spaces and signs are accepted. A first number that
  // cannot be read drops the whole text, so "x,5" gives 0,0 and not 0,5. A number too large for 32
  // bits is held at INT32_MAX without harming the other.
  struct Case {
    std::u16string text;
    int x, y;
  } cases[] = {{u"12,7", 12, 7}, {u"12", 12, 0}, {u"-3 , 40", -3, 40}, {u"x,5", 0, 0}, {u"99999999999,1", INT32_MAX, 1}};
  for (const Case& c : cases) {
    OXFileSpec spec;
    spec.hotSpot = c.text;
    ZGLImage image;
    ASSERT_EQ(DecodeOX(WriteOXFile(spec), image), 0);
    ZGLImageInfo info{};
    image.GetImageInfo(&info);
    EXPECT_EQ(info.ptOrigin.x, c.x);
    EXPECT_EQ(info.ptOrigin.y, c.y);
  }
}

TEST_F(OXImageCodecTest, SequencesBecomeFrameTables) {
  // A table has one entry per time slot, and the slot is the gcd of the durations, but at least 8.
  // For 100, 50, 0, 50 the slot is 50, which gives frame 0 twice, frame 1 once, frame 2 not at all
  // and frame 3 once. For 40 and 45 the slot is 8, which gives 5 and 6 entries.
  struct Case {
    std::vector<std::pair<uint32_t, uint32_t>> sequence;
    std::vector<int> table;
  } cases[] = {
      {{{0, 100}, {1, 50}, {2, 0}, {3, 50}}, {0, 0, 1, 3}},
      {{{0, 40}, {1, 45}}, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},  // gcd 5 -> 8
      {{{1, 0}, {2, 30}}, {2, 2, 2, 2}},                       // the gcd stops at the first 0: 8
      {{{0, 0xFFFFFFF0u}, {1, 8}}, {}},                        // beyond the cap: no table
  };
  for (const Case& c : cases) {
    OXFileSpec spec;
    spec.frames = 4;
    spec.totalTime = 200;
    spec.sequence = c.sequence;
    ZGLImage image;
    // Decoding succeeds in all four cases. A sequence that is too long costs only the table, which
    // then has length 0, and the frames are still there.
    ASSERT_EQ(DecodeOX(WriteOXFile(spec), image), 0);
    std::vector<int> table(image.GetSequenceLength());
    image.GetSequenceTable(table.data(), static_cast<unsigned>(table.size()));
    EXPECT_EQ(table, c.table);
  }
  // The encoder spreads the total time over the entries.
  ZGLImage image;
  ASSERT_EQ(image.CreateBuffer(4, 4, ZorvikGL::formatRGB, 24, 0, 2, 100), 0);
  const int frames[] = {1, 0, 1};
  image.SetSequenceTable(frames, 3);
  SSystem::SSmartBuffer file;
  bitmap_test::Fill(file, EncodeOX(image));
  OXMIR::ZGLMediaFile media;
  ASSERT_EQ(media.Open(&file, false), 0);
  ASSERT_EQ(media.GetSequence().GetLength(), 3u);
  // 100 does not divide by 3. The last entry takes the remainder, so the durations 33, 33 and 34
  // still add up to the image's total time.
  EXPECT_EQ(media.GetSequence()[0].nTime, 33u);
  EXPECT_EQ(media.GetSequence()[1].nTime, 33u);
  EXPECT_EQ(media.GetSequence()[2].nTime, 34u);
  EXPECT_EQ(media.GetSequence()[2].nFrame, 1u);
  // The sequence shows frame 1 twice, yet the file holds each frame once: three entries, two
  // frames.
  EXPECT_EQ(media.GetFileHeader().nFrameCount, 2u);
}

TEST_F(OXImageCodecTest, MaxFramesLimitsFramesAndDuration) {
  OXFileSpec spec;
  spec.frames = 10;
  spec.totalTime = 1000;
  const std::vector<uint8_t> bytes = WriteOXFile(spec);
  ZGLImage limited;
  ASSERT_EQ(DecodeOX(bytes, limited, 2), 0);
  EXPECT_EQ(limited.GetFrameCount(), 2u);
  // The duration shrinks with the frames kept: 1000 * 2 / 10 = 200. Keeping 1000 would play the
  // two frames five times too slowly.
  EXPECT_EQ(limited.GetTotalTime(), 200);
  ZGLImage whole;
  ASSERT_EQ(DecodeOX(bytes, whole), 0);
  EXPECT_EQ(whole.GetFrameCount(), 10u);
  EXPECT_EQ(OXFrameRows(whole, 1), OXFrameRows(limited, 1));
}

TEST_F(OXImageCodecTest, QualityChoosesAndBlendsPresets) {
  ZGLImage image;
  ASSERT_EQ(image.CreateBuffer(100, 50, ZorvikGL::formatRGB, 24), 0);
  {
    // Smooth ramps, which lossy coding keeps close.
    ZGLImageInfo info{};
    uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 100; ++x) {
        uint8_t* p = pixels + y * info.pitchLine + 3 * x;
        p[0] = 128;
        // The ramps end at 49 * 4 = 196 and 99 * 2 = 198, so no channel wraps past 255 and makes a
        // hard edge that lossy coding would blur.
        p[1] = static_cast<uint8_t>(y * 4);
        p[2] = static_cast<uint8_t>(x * 2);
      }
    }
    image.UnlockBuffer(ZorvikGL::lockWrite);
  }
  const ZorvikGL::ZGLImageEncodeParam defaultQuality = {1, 256};
  // 256 gives the same lossless coding as passing no parameter. One step lower, at 255, the
  // encoder already uses the lossy preset 0.
  EXPECT_EQ(OXRecordOfBytes(EncodeOX(image, u"image/x-oxq", &defaultQuality)).dwTransformation, OXMIR::kImageLossless);
  OXMIR::IMAGE_ENCODER_PARAMETER preset0;
  OXMIR::IMAGE_INFORMATION preset0Record{};
  OXMIR::SetImagePreset(0, preset0, preset0Record);
  const ZorvikGL::ZGLImageEncodeParam finest = {1, 255};
  int encoded = -1;
  const std::vector<uint8_t> lossy = EncodeOX(image, u"image/x-oxq", &finest, &encoded);
  ASSERT_EQ(encoded, 0);
  {
    // The decoder may give an image even if the header's frame count is off, so the count is read
    // from the container itself.
    SSystem::SSmartBuffer file;
    bitmap_test::Fill(file, lossy);
    OXMIR::ZGLMediaFile media;
    ASSERT_EQ(media.Open(&file, false), 0);
    EXPECT_EQ(media.GetFileHeader().nFrameCount, 1u);
  }
  const OXMIR::IMAGE_INFORMATION record = OXRecordOfBytes(lossy);
  EXPECT_EQ(record.dwTransformation, preset0Record.dwTransformation);
  EXPECT_EQ(record.dwVersion, preset0Record.dwVersion);
  // A block-coded 100 x 50 image is coded as 112 x 64 and shows 100 x 50.
  ZGLImage decoded;
  ASSERT_EQ(DecodeOX(lossy, decoded), 0);
  EXPECT_EQ(decoded.GetWidth(), 100);
  EXPECT_EQ(decoded.GetHeight(), 50);
  // Close to the original everywhere, the right way up.
  const std::vector<uint32_t> before = OXFramePixels(image, 0, 0xFFFFFF);
  const std::vector<uint32_t> after = OXFramePixels(decoded, 0, 0xFFFFFF);
  ASSERT_EQ(before.size(), after.size());
  double error = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      error += std::abs(int((before[i] >> shift) & 255) - int((after[i] >> shift) & 255));
    }
  }
  // The limit is the mean difference per channel value. It also catches an image that is upside
  // down: flipping the vertical ramp costs 100 on average in one of three channels, a mean of
  // about 33.
  EXPECT_LT(error / (3.0 * before.size()), 4.0);
  // The architecture follows the MIME type; "image/png" is not taken.
  EXPECT_EQ(OXRecordOfBytes(EncodeOX(image, u"image/x-tavin")).nArchitecture, OXMIR::kImageHuffman);
  EXPECT_EQ(OXRecordOfBytes(EncodeOX(image, u"IMAGE/X-OXMIR")).nArchitecture, OXMIR::kImageOXMIR);
  ZorvikGL::ZGLOXImageEncoder encoder;
  EXPECT_FALSE(encoder.IsSupportedMIMEType(u"image/png"));
  SSystem::SString type;
  EXPECT_TRUE(encoder.FileExtensionToMIMEType(u"OXQ", type));
  EXPECT_EQ(type, u"image/x-oxq");
}

// Files the decoder refuses before it allocates anything.
TEST_F(OXImageCodecTest, RefusedFiles) {
  OXFileSpec none;
  none.frames = 0;
  ZGLImage empty;
  EXPECT_EQ(DecodeOX(WriteOXFile(none), empty), 1) << "a header of 0 frames";
  // The result code alone would not show whether a buffer was made before the refusal. A null
  // image object does, and the cases below check it too.
  EXPECT_EQ(empty.GetImageObject(), nullptr);

  const std::vector<uint8_t> good = WriteOXFile(OXFileSpec());
  const size_t info = OXRecordDataAt(good, "ImageInf");
  ASSERT_GT(info, 0u);
  // Here word counts 32-bit fields from the start of the image record: 4 is the width, 5 the
  // height and 6 the bits per pixel. The height is at byte 20. INT32_MIN has no positive
  // counterpart in 32 bits, and 0xFFFF0000 read as signed is -65536, which means 65536 rows.
  struct Case {
    const char* what;
    size_t word;
    uint32_t value;
  } cases[] = {{"INT32_MIN height", 5, 0x80000000u},
               {"height over the cap", 5, 0xFFFF0000u},
               {"width over the cap", 4, 40000},
               {"width 0", 4, 0},
               {"12 bits per pixel", 6, 12},
               {"bits per pixel beyond any pixel", 6, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so exactly one field is wrong and the refusal can only come
    // from that one.
    std::vector<uint8_t> bytes = good;
    OXMIR::StoreLittleEndian32(&bytes[info + 4 * c.word], c.value);
    ZGLImage image;
    EXPECT_EQ(DecodeOX(bytes, image), 1) << c.what;
    EXPECT_EQ(image.GetImageObject(), nullptr) << c.what;
  }
  // A header that asks for more frames than the file could hold records
  // gets as many as it could hold, not memory for all it names.
  std::vector<uint8_t> many = good;
  const size_t header = OXRecordDataAt(good, "FileHdr ");
  ASSERT_GT(header, 0u);
  // The frame count is the word at byte 12 of the file header's data.
  OXMIR::StoreLittleEndian32(&many[header + 12], 60000);
  ZGLImage clamped;
  ASSERT_EQ(DecodeOX(many, clamped), 0);
  // A record takes at least its 16 bytes of header, so a file of n bytes cannot hold more than n /
  // 16 of them. That bounds the frames by the file's real size, whatever the header says.
  EXPECT_LE(clamped.GetFrameCount(), many.size() / 16);
  EXPECT_GE(clamped.GetFrameCount(), 1u);

  // Frames are made only for the frame records the file holds: a header
  // that counts a frame the file lacks (its header and records alone) is
  // refused before anything is made; one that counts three of one frame
  // record gets one frame.
  std::vector<uint8_t> bare = WriteOXFile(none);
  // The file was written without frames, so only the count is false. The header now passes the
  // check for 0 frames, and the refusal has to come from looking for the frame record.
  OXMIR::StoreLittleEndian32(&bare[OXRecordDataAt(bare, "FileHdr ") + 12], 1);
  ZGLImage headerOnly;
  EXPECT_EQ(DecodeOX(bare, headerOnly), 1);
  EXPECT_EQ(headerOnly.GetImageObject(), nullptr);
  std::vector<uint8_t> three = good;
  OXMIR::StoreLittleEndian32(&three[header + 12], 3);
  ZGLImage one;
  ASSERT_EQ(DecodeOX(three, one), 0);
  EXPECT_EQ(one.GetFrameCount(), 1u);

  std::vector<uint8_t> notOX(good.size(), 0x41);
  ZGLImage image;
  // Any non-zero code will do here, because the failure comes from opening the container and not
  // from the decoder's own checks of the record.
  EXPECT_NE(DecodeOX(notOX, image), 0);
}

// References are followed one step, relative and downward only; a file that
// names itself or its partner decodes once.
TEST_F(OXImageCodecTest, ReferenceFilesAreFollowedOnceAndOnlyDownward) {
  ZorvikGL::Initialize();
  ZorvikTest::TempDirectory folder;
  const std::filesystem::path root = std::filesystem::path(folder.Path()) / "images";
  std::filesystem::create_directories(root / "sub");
  // The stream is a temporary, closed at the end of the statement. The file is complete on disk
  // before load opens it.
  auto write = [](const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  // Expects success even for files whose reference is refused or missing. Such a file still loads
  // and shows its own pixels alone.
  auto load = [](const std::filesystem::path& path) {
    ZGLImage image;
    EXPECT_EQ(image.LoadImageFile(SSystem::SString(path.string().c_str())), 0) << path;
    return OXFrameRows(image, 0);
  };
  OXFileSpec plain;
  // The inner function runs before load does, so the file exists by the time it is opened.
  const std::vector<std::string> base = load([&] {
    write(root / "base.oxq", WriteOXFile(plain, 5));
    return root / "base.oxq";
  }());
  write(root / "sub" / "ref.oxq", WriteOXFile(plain, 6));
  // This file really exists one level above the images folder. The cases that name it would add
  // its pixels if they were followed, so an unchanged result means refusal and not a file that was
  // missing.
  write(std::filesystem::path(folder.Path()) / "outside.oxq", WriteOXFile(plain, 6));
  const std::vector<std::string> ref = load(root / "sub" / "ref.oxq");
  // Byte-wise sums of two images' rows.
  auto sum = [](const std::vector<std::string>& a, const std::vector<std::string>& b, int times) {
    std::vector<std::string> out = a;
    for (size_t y = 0; y < a.size(); ++y) {
      for (size_t i = 0; i + 1 < a[y].size(); i += 2) {
        const int v = (std::stoi(a[y].substr(i, 2), nullptr, 16) + times * std::stoi(b[y].substr(i, 2), nullptr, 16)) & 255;
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", v);
        out[y].replace(i, 2, digits);
      }
    }
    return out;
  };
  // "sub/../base.oxq" would end at a file inside the folder, yet it is refused: the path may not
  // step up at all, wherever it leads. Both slash directions work for going down.
  struct Case {
    const char* name;
    std::u16string reference;
    int added;  // times the reference's pixels are added
  } cases[] = {{"down.oxq", u"sub/ref.oxq", 1},
               {"backslash.oxq", u"sub\\ref.oxq", 1},
               {"self.oxq", u"self.oxq", 1},
               {"up.oxq", u"../outside.oxq", 0},
               {"inner-up.oxq", u"sub/../base.oxq", 0},
               {"absolute.oxq", (u"" + std::filesystem::path(folder.Path() + "/outside.oxq").u16string()), 0},
               {"scheme.oxq", u"file:///etc/passwd", 0},
               {"web.oxq", u"http://127.0.0.1:9/x.oxq", 0},
               {"missing.oxq", u"sub/none.oxq", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OXFileSpec spec;
    spec.referenceFile = c.reference;
    // The seed is that of base.oxq, so the file's own pixels equal base and whatever differs was
    // added by the reference.
    write(root / c.name, WriteOXFile(spec, 5));
    const std::vector<std::string> rows = load(root / c.name);
    // The file's own pixels are added once. The copy read as a reference does not follow its
    // reference in turn, or the sum would hold base three times or more.
    if (std::string(c.name) == "self.oxq") {
      EXPECT_EQ(rows, sum(base, base, 1));
    } else {
      EXPECT_EQ(rows, sum(base, ref, c.added));
    }
  }
  // A header that names billions of frames, referring to itself, ends at
  // once.
  {
    OXFileSpec spec;
    spec.referenceFile = u"huge.oxq";
    std::vector<uint8_t> bytes = WriteOXFile(spec, 5);
    // The count is the largest 32 bits can hold, and the reference leads back to the same file.
    // Loading stays short because frames are limited by the records present and the reference is
    // followed a single step.
    OXMIR::StoreLittleEndian32(&bytes[OXRecordDataAt(bytes, "FileHdr ") + 12], 0xFFFFFFFFu);
    write(root / "huge.oxq", bytes);
    ZGLImage image;
    EXPECT_EQ(image.LoadImageFile(SSystem::SString((root / "huge.oxq").string().c_str())), 0);
  }
  // Two files that name each other: each adds the other once.
  OXFileSpec a;
  a.referenceFile = u"b.oxq";
  OXFileSpec b;
  b.referenceFile = u"a.oxq";
  // Both files must exist before the first load, since a.oxq needs b.oxq. Each holds the pixels of
  // seed 5, so one step gives base twice, and a second step back into a.oxq would add it again.
  write(root / "a.oxq", WriteOXFile(a, 5));
  write(root / "b.oxq", WriteOXFile(b, 5));
  EXPECT_EQ(load(root / "a.oxq"), sum(base, base, 1));
  // By now no image made in this test is left: those in load end with each call, and the one for
  // huge.oxq ends with its block.
  ZorvikGL::Finalize();
}

}  // namespace
