// The layered-document writer: documents it writes read back through the
// engine's reader and decoder and through an independent Python reader, and
// the record rules one by one.
#include "common/zorvikgl/psd_file_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/psd_byte_order.h"
#include "common/zorvikgl/psd_file_reader.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_psd_image_decoder.h"
#include "support/python_script.h"
#include "support/temp_directory.h"
#include "tests/common/zorvikgl/bitmap_test_support.h"
#include "tests/common/zorvikgl/image_test_support.h"
#include "tests/common/zorvikgl/stream_test_support.h"

namespace {

using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageInfo;

// An image whose pixel byte i of row y is (7 * (y * width * bpp + i) + seed)
// & 255; for 32-bit images every alpha byte is alpha (when not 0).
void FillWriterImage(ZGLImage& image, int width, int height, uint32_t format, uint32_t depth, int seed,
                     uint8_t alpha = 0) {
  // A failed ASSERT leaves only this helper, not the test that called it, which then goes on with
  // an unfilled image.
  ASSERT_EQ(image.CreateBuffer(width, height, format, depth), 0);
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < height; ++y) {
    // Rows are found by the image's own pitch, while the byte formula below counts width times
    // pixel size, so padding at a row's end cannot change the pattern.
    uint8_t* row = pixels + int64_t{y} * info.pitchLine;
    for (int i = 0; i < width * info.pitchPixel; ++i) {
      // Neighbouring bytes differ by 7 modulo 256, so swapped channels or shifted rows show up in
      // a comparison. For the 7 x 5 32-bit image with seed 3, row 1 starts with 7 * 28 + 3 = 199,
      // and its byte 9 is 262, which wraps to 6.
      row[i] = static_cast<uint8_t>(7 * (y * width * info.pitchPixel + i) + seed);
      if (alpha != 0 && info.pitchPixel == 4 && i % 4 == 3) {
        row[i] = alpha;
      }
    }
  }
  image.UnlockBuffer(ZorvikGL::lockWrite);
}

// Moves the file's position, so the tests call it once the writer has written everything.
std::vector<uint8_t> FileBytes(SSystem::SSmartBuffer& file) {
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// Width stands before height here, although the document's header stores the height first. The
// default of four channels is the three colours and alpha.
PSD::HeaderInfo RGBHeader(uint32_t width, uint32_t height, uint32_t channels = 4) {
  return {PSD::colorModeRGB, width, height, channels, 8, 0, nullptr};
}

// 150 characters of two bytes each in Shift_JIS: 300 bytes.
std::u16string LongJapaneseName() {
  // The name is longer than a one-byte count can state, so reading it back whole proves that it
  // does not come from the length-prefixed field alone. Two alternating characters make a loss or
  // shift by one visible.
  std::u16string name;
  for (int i = 0; i < 150; ++i) {
    name += i % 2 == 0 ? u'\u65E5' : u'\u672C';
  }
  return name;
}

class PSDFileWriterTest : public image_test::ImageMemoryFixture {
 protected:
  // Holds the written document for the Python reader, which takes a path, while the engine's
  // reader works from memory.
  ZorvikTest::TempDirectory m_dir;
};

// A document of straight-alpha, RGB and group layers with a long Japanese
// name: the engine's reader and the Python reader agree on every record
// and pixel, and the pixels are the images' own.
TEST_F(PSDFileWriterTest, DocumentsReadBackThroughBothReaders) {
  ZGLImage straight, rgb, merged;
  // The straight-alpha flag allows an exact comparison later: a premultiplied layer has its
  // colours divided by alpha and may come back off by one.
  FillWriterImage(straight, 7, 5, ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha, 32, 3);
  FillWriterImage(rgb, 4, 6, ZorvikGL::formatRGB, 24, 11);
  // There is no straight-alpha flag here, yet the merged image is expected back byte for byte: it
  // is not converted as a premultiplied layer is.
  FillWriterImage(merged, 12, 10, ZorvikGL::formatARGB, 32, 5);
  const std::u16string longName = LongJapaneseName();
  SSystem::SSmartBuffer file;
  PSD::FileWriter writer;
  ASSERT_EQ(writer.Create(RGBHeader(12, 10), &file), 0);
  // Layers are added from the bottom up, so the group's end marker comes before its members and
  // its start marker after them.
  EXPECT_EQ(writer.AddLayer(u"end", nullptr, 0, 0, PSD::FourLetters("norm"), 255, false, 0, PSD::layerKindGroupEnd,
                            PSD::FourLetters("pass")),
            0);
  writer.AddLayer(longName.c_str(), &straight, 2, 3, PSD::FourLetters("mul "), 128, false, 0, 0, 0);
  // An opacity of 300 is out of range on purpose and must be stored as 255; the left edge of -1
  // checks that signed positions survive.
  writer.AddLayer(u"rgb", &rgb, -1, 6, PSD::FourLetters("norm"), 300, true, 0, 0, 0);
  writer.AddLayer(u"group", nullptr, 0, 0, PSD::FourLetters("norm"), 255, false, 0, PSD::layerKindGroupStart,
                  PSD::FourLetters("pass"));
  ASSERT_EQ(writer.WriteLayerImages(), 0);
  ASSERT_EQ(writer.WriteMergedImage(&merged), 0);
  const std::vector<uint8_t> bytes = FileBytes(file);

  SSystem::SSmartBuffer copy;
  // The reader gets a fresh buffer filled from the bytes, so nothing depends on the position or
  // state the writer left behind in its own.
  bitmap_test::Fill(copy, bytes);
  PSD::FileReader reader;
  ASSERT_EQ(reader.Open(&copy), 0);
  ASSERT_EQ(reader.GetLayerCount(), 4u);
  // The transparency expected is 255 less the opacity given: 128 gives 127, and 300, held to 255,
  // gives 0. The true passed for the rgb layer comes back as flags 2. Group markers have no image
  // but still carry four channels, while the 24-bit layer has three.
  struct Expected {
    int32_t left, top, width, height;
    uint32_t kind, transparency, flags, channels;
    std::u16string name;
  } expected[] = {
      {0, 0, 0, 0, PSD::layerKindGroupEnd, 0, 0, 4, u"end"},
      {2, 3, 7, 5, 0, 127, 0, 4, longName},
      {-1, 6, 4, 6, 0, 0, 2, 3, u"rgb"},
      {0, 0, 0, 0, PSD::layerKindGroupStart, 0, 0, 4, u"group"},
  };
  for (unsigned i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    PSD::LayerInfo info{};
    ASSERT_EQ(reader.GetLayerInfo(info, i), 0);
    EXPECT_EQ(info.left, expected[i].left);
    EXPECT_EQ(info.top, expected[i].top);
    EXPECT_EQ(info.width, expected[i].width);
    EXPECT_EQ(info.height, expected[i].height);
    EXPECT_EQ(info.kind, expected[i].kind);
    EXPECT_EQ(info.transparency, expected[i].transparency);
    EXPECT_EQ(info.flags, expected[i].flags);
    EXPECT_EQ(info.clipping, 0u);
    EXPECT_EQ(info.channelCount, expected[i].channels);
    EXPECT_EQ(std::u16string(info.name.GetString(), info.name.GetLength()), expected[i].name);
    // Layers 1 and 2 were added with kind 0 and a zero section key, so there is no key to compare
    // for them.
    if (info.kind != 0) {
      EXPECT_EQ(info.sectionBlendKey, PSD::FourLetters("pass"));
    }
  }
  // Straight pixels come back as they were; RGB ones gain an opaque byte.
  ZGLImage layer;
  ASSERT_EQ(reader.ReadLayerImage(&layer, 1), 0);
  EXPECT_EQ(bitmap_test::HexRows(layer), bitmap_test::HexRows(straight));
  ASSERT_EQ(reader.ReadLayerImage(&layer, 2), 0);
  std::vector<std::string> rgbRows = bitmap_test::HexRows(rgb);
  for (std::string& row : rgbRows) {
    // A 24-bit pixel is six hex digits and the opaque byte follows them, so the insertion points
    // are 6, 14, 22 and 30 for four pixels. By the last one the row has grown to exactly 30
    // digits; the test must be <= or the last pixel would lack its alpha.
    for (size_t at = 6; at <= row.size(); at += 8) {
      row.insert(at, "ff");
    }
  }
  EXPECT_EQ(bitmap_test::HexRows(layer), rgbRows);
  ZGLImage mergedBack;
  ASSERT_EQ(reader.ReadMergedImage(&mergedBack), 0);
  EXPECT_EQ(bitmap_test::HexRows(mergedBack), bitmap_test::HexRows(merged));

  // The Python reader sees the same records and pixels.
  const std::string path = m_dir / "written.psd";
  {
    // The enclosing block closes the stream, and so flushes it, before Python opens the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/psd_reference.py"),
                                        {"read", path}, output),
            0)
      << output;
  std::istringstream lines(output);
  std::string line;
  std::getline(lines, line);
  // Width, height, channels, depth and colour mode, where 3 is RGB.
  EXPECT_EQ(line, "12 10 4 8 3");
  std::getline(lines, line);
  EXPECT_EQ(line, "4");
  std::string nameHex;
  for (char16_t unit : longName) {
    char digits[5];
    // Four hex digits for a UTF-16 unit, the form in which the script prints names; the fifth char
    // of the array is for the terminator.
    std::snprintf(digits, sizeof digits, "%04x", unsigned(unit));
    nameHex += digits;
  }
  // Left, top, width, height, opacity, clipping, flags and name. The opacity here is the stored
  // byte, 128, not the 127 that the engine's reader answers as transparency.
  const std::string records[] = {"0 0 0 0 255 0 0 0065006e0064", "2 3 7 5 128 0 0 " + nameHex,
                                 "-1 6 4 6 255 0 2 007200670062", "0 0 0 0 255 0 0 00670072006f00750070"};
  // A layer without pixels prints a dash. The two empty entries are placeholders: those layers are
  // compared with the engine's reading below, which was itself checked against the source images
  // above.
  const std::string pixels[] = {"-", "", "", "-"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    std::getline(lines, line);
    EXPECT_EQ(line, records[i]);
    std::getline(lines, line);
    ZGLImage back;
    if (i == 1 || i == 2) {
      ASSERT_EQ(reader.ReadLayerImage(&back, i), 0);
      std::string hex;
      for (const std::string& row : bitmap_test::HexRows(back)) {
        hex += row;
      }
      EXPECT_EQ(line, hex);
    } else {
      EXPECT_EQ(line, pixels[i]);
    }
  }
  std::getline(lines, line);
  std::string mergedHex;
  for (const std::string& row : bitmap_test::HexRows(merged)) {
    mergedHex += row;
  }
  EXPECT_EQ(line, mergedHex);
}

// The length-prefixed name holds whole Shift_JIS characters up to 255
// bytes; channel counts and ids follow the image's depth and alpha flag.
TEST_F(PSDFileWriterTest, RecordLayout) {
  ZGLImage argb, rgb32, grey, bgr;
  FillWriterImage(argb, 2, 2, ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha, 32, 1);
  FillWriterImage(rgb32, 2, 2, ZorvikGL::formatRGB, 32, 2);
  FillWriterImage(grey, 2, 2, ZorvikGL::formatGray, 8, 3);
  FillWriterImage(bgr, 2, 2, ZorvikGL::formatBGR, 24, 4);
  const std::u16string longName = LongJapaneseName();
  SSystem::SSmartBuffer file;
  PSD::FileWriter writer;
  ASSERT_EQ(writer.Create(RGBHeader(2, 2, 3), &file), 0);
  writer.AddLayer(longName.c_str(), &argb, 0, 0, PSD::FourLetters("norm"), 255, false, 0, 0, 0);
  writer.AddLayer(u"rgb32", &rgb32, 0, 0, PSD::FourLetters("norm"), 255, false, 0, 0, 0);
  writer.AddLayer(u"grey", &grey, 0, 0, PSD::FourLetters("norm"), 255, false, 0, 0, 0);
  writer.AddLayer(u"bgr", &bgr, 0, 0, PSD::FourLetters("norm"), 255, false, 0, 0, 0);
  ASSERT_EQ(writer.WriteLayerImages(), 0);
  ZGLImage merged;
  FillWriterImage(merged, 2, 2, ZorvikGL::formatRGB, 32, 9);
  ASSERT_EQ(writer.WriteMergedImage(&merged), 0);
  const std::vector<uint8_t> bytes = FileBytes(file);

  // The first record's name: count byte at a fixed place behind the mask
  // data and the blending ranges.
  const size_t record = 26 + 4 + 4 + 4 + 4 + 2;
  // The record starts at 44. The rectangle and channel count take 18 bytes, four channel entries 6
  // each, and the signature, blend key, four single bytes and extra length 16, so the extra data
  // starts at 102.
  const size_t extra = record + 18 + 4 * 6 + 16;
  // Behind the mask length and its 20 bytes come the ranges' length and 40 bytes, 8 for the
  // composite and 8 for each of the four channels: 102 + 68 = 170. Another channel count in the
  // first layer would move this place.
  const size_t name = extra + 4 + 20 + 4 + 40;
  ASSERT_GT(bytes.size(), name + 1);
  EXPECT_EQ(bytes[name], 254);  // 127 whole characters; a half one is not written
  // The first character is 93 FA in Shift_JIS, so this is its lead byte.
  EXPECT_EQ(bytes[name + 1], 0x93);

  SSystem::SSmartBuffer copy;
  bitmap_test::Fill(copy, bytes);
  PSD::FileReader reader;
  ASSERT_EQ(reader.Open(&copy), 0);
  // The ids follow the order of the bytes in memory: blue (2) comes first in ARGB, red (0) in BGR,
  // and -1 is alpha. The 32-bit RGB image has a fourth byte but no alpha, so it gets three
  // channels; the grey one gets a single channel with id 2.
  const std::vector<int16_t> ids[] = {{2, 1, 0, -1}, {2, 1, 0}, {2}, {0, 1, 2}};
  for (unsigned i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    PSD::LayerInfo info{};
    ASSERT_EQ(reader.GetLayerInfo(info, i), 0);
    ASSERT_EQ(info.channelCount, ids[i].size());
    for (size_t k = 0; k < ids[i].size(); ++k) {
      // A channel entry is six bytes: a signed 16-bit id, then a 32-bit length. The length counts
      // the two-byte compression word and 2 x 2 raw bytes, so it is 6.
      EXPECT_EQ(static_cast<int16_t>(PSD::LoadBE16(info.channels + 6 * k)), ids[i][k]);
      EXPECT_EQ(PSD::LoadBE32(info.channels + 6 * k + 2), 2u * 2 + 2);
    }
  }
  PSD::LayerInfo info{};
  ASSERT_EQ(reader.GetLayerInfo(info, 0), 0);
  // The prefixed name was cut at 127 characters, yet all 150 must come back.
  EXPECT_EQ(std::u16string(info.name.GetString(), info.name.GetLength()), longName);
  // The red-first image keeps its colours.
  ZGLImage back;
  ASSERT_EQ(reader.ReadLayerImage(&back, 3), 0);
  uint32_t written = 0, read = 0;
  // GetPixel answers 0 on success, hence ASSERT_FALSE.
  ASSERT_FALSE(bgr.GetPixel(&written, 1, 1));
  ASSERT_FALSE(back.GetPixel(&read, 1, 1));
  // Red and blue change places between the two layouts. Pixel (1, 1) has the bytes 43 4A 51 in
  // memory, red first, and must read as 434A51; the mask drops the opaque alpha byte that reading
  // adds.
  EXPECT_EQ(read & 0xFFFFFF, (written & 0xFF) << 16 | (written & 0xFF00) | (written >> 16 & 0xFF));
}

// A premultiplied half-transparent layer is written straight: read back, its
// colours are the straight ones (within 1), and the decoder's premultiplied
// frame is the image written (within 1), not darkened.
TEST_F(PSDFileWriterTest, PremultipliedLayersKeepTheirColours) {
  ZGLImage image;
  ASSERT_EQ(image.CreateBuffer(3, 1, ZorvikGL::formatARGB, 32), 0);
  // Straight red is 100 * 255 / 128 = 199.2, which is why the checks allow a difference of 1. The
  // last pixel has zero alpha, where there is nothing to divide by, and must stay zero.
  const uint32_t premultiplied[3] = {0x80643219, 0x40201008, 0x00000000};  // (200, 100, 50) at 128 ...
  {
    ZGLImageInfo info{};
    uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    ASSERT_NE(pixels, nullptr);
    std::memcpy(pixels, premultiplied, sizeof premultiplied);
    image.UnlockBuffer(ZorvikGL::lockWrite);
  }
  SSystem::SSmartBuffer file;
  PSD::FileWriter writer;
  ASSERT_EQ(writer.Create(RGBHeader(3, 1), &file), 0);
  writer.AddLayer(u"half", &image, 0, 0, PSD::FourLetters("norm"), 255, false, 0, 0, 0);
  ASSERT_EQ(writer.WriteLayerImages(), 0);
  ASSERT_EQ(writer.WriteMergedImage(&image), 0);
  const std::vector<uint8_t> bytes = FileBytes(file);

  SSystem::SSmartBuffer copy;
  bitmap_test::Fill(copy, bytes);
  PSD::FileReader reader;
  ASSERT_EQ(reader.Open(&copy), 0);
  ZGLImage layer;
  ASSERT_EQ(reader.ReadLayerImage(&layer, 0), 0);
  uint32_t pixel = 0;
  ASSERT_FALSE(layer.GetPixel(&pixel, 0, 0));
  // Alpha is not scaled, so it must match exactly.
  EXPECT_EQ(pixel >> 24, 0x80u);
  EXPECT_NEAR(int(pixel >> 16 & 255), 200, 1);
  EXPECT_NEAR(int(pixel >> 8 & 255), 100, 1);
  EXPECT_NEAR(int(pixel & 255), 50, 1);

  SSystem::SSmartBuffer again;
  bitmap_test::Fill(again, bytes);
  ZGLImage decoded;
  ASSERT_EQ(ZorvikGL::ZGLPSDImageDecoder().DecodeImage(&decoded, &again, 0), 0);
  for (unsigned x = 0; x < 3; ++x) {
    ASSERT_FALSE(decoded.GetPixel(&pixel, x, 0));
    for (int shift = 0; shift < 32; shift += 8) {
      // All four bytes are compared, alpha included, with the premultiplied source. Colours
      // multiplied by alpha twice would give about 50 for the first red instead of 100.
      EXPECT_NEAR(int(pixel >> shift & 255), int(premultiplied[x] >> shift & 255), 1) << x << ' ' << shift;
    }
  }
}

// An image that gives its size but cannot be locked.
class UnlockableImage : public ZGLImage {
 public:
  uint8_t* LockBuffer(ZGLImageInfo*, uint32_t, const ZorvikGL::ZGLImageRect*) override { return nullptr; }
};

// Writes refused or mended: a layer that cannot be locked gets zero channels
// of the announced length (the layer after it stays in place); a merged
// image of another size writes nothing; a file that cannot seek and writing
// before Create are refused.
TEST_F(PSDFileWriterTest, RefusalsAndLocks) {
  UnlockableImage unlockable;
  // Creates the buffer directly: FillWriterImage would fail on the null lock.
  ASSERT_EQ(unlockable.CreateBuffer(3, 2, ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha, 32), 0);
  ZGLImage after;
  FillWriterImage(after, 2, 2, ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha, 32, 8);
  SSystem::SSmartBuffer file;
  PSD::FileWriter writer;
  EXPECT_EQ(writer.WriteLayerImages(), 1);
  ASSERT_EQ(writer.Create(RGBHeader(4, 4), &file), 0);
  writer.AddLayer(u"locked", &unlockable, 0, 0, PSD::FourLetters("norm"), 255, false, 0, 0, 0);
  writer.AddLayer(u"after", &after, 1, 1, PSD::FourLetters("norm"), 255, false, 0, 0, 0);
  ASSERT_EQ(writer.WriteLayerImages(), 0);
  const uint64_t before = file.GetLength();
  ZGLImage wrongSize;
  // One row short of the 4 x 4 document.
  FillWriterImage(wrongSize, 4, 3, ZorvikGL::formatARGB, 32, 1);
  EXPECT_EQ(writer.WriteMergedImage(&wrongSize), 1);
  // The refusal must leave the file untouched, since the right image is written at the same place
  // next.
  EXPECT_EQ(file.GetLength(), before);
  ZGLImage merged;
  FillWriterImage(merged, 4, 4, ZorvikGL::formatARGB, 32, 1);
  ASSERT_EQ(writer.WriteMergedImage(&merged), 0);

  SSystem::SSmartBuffer copy;
  bitmap_test::Fill(copy, FileBytes(file));
  PSD::FileReader reader;
  ASSERT_EQ(reader.Open(&copy), 0);
  ZGLImage zero, back;
  ASSERT_EQ(reader.ReadLayerImage(&zero, 0), 0);
  // Three pixels of four bytes are 24 hex digits a row; alpha is zero as well.
  EXPECT_EQ(bitmap_test::HexRows(zero), (std::vector<std::string>(2, std::string(24, '0'))));
  ASSERT_EQ(reader.ReadLayerImage(&back, 1), 0);
  // This layer's pixels lie behind the zero channels, so a wrong length there would shift them.
  EXPECT_EQ(bitmap_test::HexRows(back), bitmap_test::HexRows(after));
  ZGLImage mergedBack;
  ASSERT_EQ(reader.ReadMergedImage(&mergedBack), 0);
  EXPECT_EQ(bitmap_test::HexRows(mergedBack), bitmap_test::HexRows(merged));

  ZorvikTest::MemoryPipeFile pipe;
  PSD::FileWriter unseekable;
  EXPECT_EQ(unseekable.Create(RGBHeader(4, 4), &pipe), 1);
  // The refusal has to come before the first byte is written.
  EXPECT_TRUE(pipe.bytes.empty());
}

// A grey document: one-byte pixels give their byte to the one channel.
TEST_F(PSDFileWriterTest, GreyMergedImage) {
  ZGLImage grey;
  FillWriterImage(grey, 5, 3, ZorvikGL::formatGray, 8, 21);
  SSystem::SSmartBuffer file;
  PSD::FileWriter writer;
  ASSERT_EQ(writer.Create({PSD::colorModeGray, 5, 3, 1, 8, 0, nullptr}, &file), 0);
  // No layer was added; the call must still succeed, and the merged image follows it as in a
  // layered document.
  ASSERT_EQ(writer.WriteLayerImages(), 0);
  ASSERT_EQ(writer.WriteMergedImage(&grey), 0);
  SSystem::SSmartBuffer copy;
  bitmap_test::Fill(copy, FileBytes(file));
  ZGLImage back;
  ASSERT_EQ(ZorvikGL::ZGLPSDImageDecoder().DecodeImage(&back, &copy, 0), 0);
  // The format is checked first, because equal rows alone would not show that the decoder kept the
  // image grey.
  EXPECT_EQ(back.GetFormat(), ZorvikGL::formatGray);
  EXPECT_EQ(bitmap_test::HexRows(back), bitmap_test::HexRows(grey));
}

}  // namespace
