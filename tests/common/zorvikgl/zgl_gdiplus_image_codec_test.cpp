// The extended image decoder and encoder: PNG, JPEG and GIF files made by
// ImageMagick and shipped icons against an independent Python PNG reader and
// ImageMagick's own decode, animations, round trips, the pixel conversions
// before encoding, quality mapping and truncated files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_gdiplus_image_decoder.h"
#include "common/zorvikgl/zgl_gdiplus_image_encoder.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "support/python_script.h"
#include "support/run_program.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"
#include "tests/common/zorvikgl/image_test_support.h"

namespace {

using ZorvikGL::ZGLImage;
using Bytes = std::vector<uint8_t>;

Bytes ReadCodecBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs an ImageMagick command line; fails the test when it fails.
void Magick(std::vector<std::string> args) {
  args.insert(args.begin(), "convert");
  std::string output;
  ASSERT_EQ(ZorvikTest::RunProgram(args, output), 0) << output;
}

int DecodeCodecBytes(const Bytes& bytes, ZGLImage& image, unsigned maxFrames = 0) {
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  return ZorvikGL::ZGLGdiplusImageDecoder().DecodeImage(&image, &file, maxFrames);
}

Bytes EncodeCodecImage(ZGLImage& image, const char16_t* mimeType, const ZorvikGL::ZGLImageEncodeParam* param = nullptr,
                       int* result = nullptr) {
  SSystem::SSmartBuffer file;
  const int encoded = ZorvikGL::ZGLGdiplusImageEncoder().EncodeImage(&file, &image, mimeType, param);
  if (result != nullptr) {
    *result = encoded;
  }
  Bytes bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// The selected frame as 8-bit channels in the reference's layout: 1 (grey),
// 2 (grey, alpha), or channels of red, green, blue (and alpha); palettes
// expanded.
Bytes Channels(ZGLImage& image, int channels) {
  ZorvikGL::ZGLImageInfo info{};
  uint32_t palette[256] = {};
  image.GetPaletteTable(palette, 256);
  const uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  Bytes out;
  if (pixels == nullptr) {
    ADD_FAILURE() << "the image does not lock";
    return out;
  }
  const bool grey = (info.format & ZorvikGL::formatTypeMask) == ZorvikGL::formatGray;
  for (int y = 0; y < info.height; ++y) {
    const uint8_t* row = pixels + int64_t{y} * info.pitchLine;
    for (int x = 0; x < info.width; ++x) {
      if (grey) {
        out.push_back(row[x]);
        continue;
      }
      uint32_t argb = 0;
      if (info.depth == 8) {
        argb = palette[row[x]];
      } else {
        std::memcpy(&argb, row + 4 * x, 4);
      }
      const uint8_t rgba[4] = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
      if (channels == 2) {
        out.insert(out.end(), {rgba[0], rgba[3]});
      } else {
        out.insert(out.end(), rgba, rgba + channels);
      }
    }
  }
  image.UnlockBuffer(ZorvikGL::lockRead);
  return out;
}

// Where two channel sets differ most (the largest difference of one
// channel), 0 when equal; sizes that differ give 256.
int LargestDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) {
    return 256;
  }
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
  }
  return largest;
}

// Pixels whose alpha is 0 compare by alpha only (their colour is not seen).
void ClearInvisibleColour(Bytes& rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i + 3] == 0) {
      rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    }
  }
}

// Writes value(x, y) into every pixel of the selected frame (8, 16 or 32 bits).
template <class Value>
void FillPixels(ZGLImage& image, Value value) {
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < info.height; ++y) {
    for (int x = 0; x < info.width; ++x) {
      const uint32_t v = value(x, y);
      std::memcpy(pixels + int64_t{y} * info.pitchLine + x * info.pitchPixel, &v, size_t(info.pitchPixel));
    }
  }
  image.UnlockBuffer(ZorvikGL::lockWrite);
}

uint32_t DepthOf(ZGLImage& image) {
  ZorvikGL::ZGLImageInfo info{};
  image.GetImageInfo(&info);
  return info.depth;
}

class ExtendedCodecTest : public image_test::ImageMemoryFixture {
 protected:
  // A photograph of ImageMagick's own, enlarged to an odd size.
  std::string Photograph() {
    const std::string path = m_dir / "photo.ppm";
    if (!std::ifstream(path)) {
      Magick({"rose:", "-resize", "301x199!", path});
    }
    return path;
  }
  // What the Python reader reads: channels, and the pixels.
  int ReferencePNG(const std::string& png, Bytes& pixels) {
    const std::string raw = png + ".raw";
    std::string output;
    EXPECT_EQ(
        ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/png_reference.py"), {png, raw}, output),
        0)
        << output;
    std::istringstream words(output);
    int width = 0, height = 0, channels = 0;
    words >> width >> height >> channels;
    pixels = ReadCodecBytes(raw);
    return channels;
  }

  ZorvikTest::TempDirectory m_dir;
};

// Every PNG kind decodes to the format its colour type maps to and to the
// Python reader's pixels exactly.
TEST_F(ExtendedCodecTest, PNGFilesDecodeToTheReferenceReadersPixels) {
  const std::string photo = Photograph();
  const std::string icon = "/usr/share/icons/Adwaita/48x48/legacy/accessories-calculator.png";
  ASSERT_TRUE(std::ifstream(icon)) << "the icon theme is missing";
  struct Case {
    std::string name;
    std::vector<std::string> make;
    uint32_t format;
  } cases[] = {
      {"icon.png", {icon, "-define", "png:color-type=6"}, ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha},
      {"rgb.png", {photo, "-define", "png:color-type=2"}, ZorvikGL::formatRGB},
      {"grey.png", {photo, "-colorspace", "gray", "-define", "png:color-type=0"}, ZorvikGL::formatGray},
      {"palette.png", {photo, "-colors", "200", "-define", "png:color-type=3"}, ZorvikGL::formatRGB},
      {"grey_alpha.png",
       {icon, "-colorspace", "gray", "-define", "png:color-type=4"},
       ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha},
      {"grey_4bit.png",
       {photo, "-colorspace", "gray", "-depth", "4", "-define", "png:color-type=0"},
       ZorvikGL::formatGray},
      {"rgb_16bit.png", {photo, "-depth", "16", "-define", "png:color-type=2"}, ZorvikGL::formatRGB},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_dir / c.name;
    c.make.push_back(path);
    Magick(c.make);
    Bytes expected;
    const int channels = ReferencePNG(path, expected);
    ZGLImage image;
    ASSERT_EQ(DecodeCodecBytes(ReadCodecBytes(path), image), 0);
    EXPECT_EQ(image.GetFormat(), c.format);
    EXPECT_EQ(DepthOf(image), c.format == ZorvikGL::formatGray ? 8u : 32u);
    EXPECT_EQ(Channels(image, channels), expected);
  }
  // The shipped icon as it stands, whatever the theme stores.
  ZGLImage shipped;
  Bytes expected;
  const int channels = ReferencePNG(icon, expected);
  ASSERT_EQ(DecodeCodecBytes(ReadCodecBytes(icon), shipped), 0);
  EXPECT_EQ(Channels(shipped, channels), expected);
}

// JPEG decodes within 2 levels of ImageMagick's decode (libjpeg-turbo), in
// colour and in grey.
TEST_F(ExtendedCodecTest, JPEGFilesDecodeCloseToTheReferenceDecoder) {
  const std::string photo = Photograph();
  for (const bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    const std::string path = m_dir / (grey ? "grey.jpg" : "colour.jpg");
    const std::string raw = path + ".raw";
    if (grey) {
      Magick({photo, "-colorspace", "gray", "-quality", "85", path});
      Magick({path, "-depth", "8", "gray:" + raw});
    } else {
      Magick({photo, "-quality", "85", path});
      Magick({path, "-depth", "8", "rgb:" + raw});
    }
    ZGLImage image;
    ASSERT_EQ(DecodeCodecBytes(ReadCodecBytes(path), image), 0);
    EXPECT_EQ(image.GetFormat(), grey ? ZorvikGL::formatGray : ZorvikGL::formatRGB);
    EXPECT_EQ(image.GetWidth(), 301);
    EXPECT_LE(LargestDifference(Channels(image, grey ? 1 : 3), ReadCodecBytes(raw)), 2);
  }
}

// A 256-colour GIF becomes a palette image whose colours are ImageMagick's;
// an animation of 12 frames lasts 12 x 66 ms, each frame composited as
// ImageMagick's -coalesce gives it; maxFrames 5 keeps 5 frames and 330 ms.
// A JPEG is decoded only when its markers reach the end of the picture with
// coded data in its scans: the same file cut inside a scan, without its
// end marker, or left with its headers alone is refused before its
// picture is made; stray bytes before the end marker (which decoding warns
// of and passes over) and bytes after it do not matter. Baseline and
// progressive files alike.
TEST_F(ExtendedCodecTest, JPEGsWithoutTheirCodedDataAreRefused) {
  const std::string baseline = m_dir / "scans.jpg";
  const std::string progressive = m_dir / "scans_progressive.jpg";
  Magick({"rose:", "-resize", "64x40!", baseline});
  Magick({"rose:", "-resize", "64x40!", "-interlace", "JPEG", progressive});
  for (const std::string& path : {baseline, progressive}) {
    SCOPED_TRACE(path);
    const Bytes whole = ReadCodecBytes(path);
    ASSERT_GE(whole.size(), 4u);
    ASSERT_EQ(whole[whole.size() - 2], 0xFF);
    ASSERT_EQ(whole[whole.size() - 1], 0xD9);
    size_t scan = 2;
    while (scan + 3 < whole.size() && !(whole[scan] == 0xFF && whole[scan + 1] == 0xDA)) {
      scan += 2 + (size_t{whole[scan + 2]} << 8 | whole[scan + 3]);
    }
    ASSERT_LT(scan + 3, whole.size());
    const size_t coded = scan + 2 + (size_t{whole[scan + 2]} << 8 | whole[scan + 3]);
    auto cut = [&](size_t length, Bytes tail) {
      Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      bytes.insert(bytes.end(), tail.begin(), tail.end());
      return bytes;
    };
    Bytes stray = whole;
    stray.insert(stray.end() - 2, {0x00, 0x17});
    const struct {
      const char* what;
      Bytes bytes;
      int result;
    } cases[] = {
        {"whole", whole, 0},
        {"bytes after the end marker", cut(whole.size(), {1, 2, 3}), 0},
        {"stray bytes before the end marker", stray, 0},
        {"no end marker", cut(whole.size() - 2, {}), 1},
        {"cut inside the coded data", cut(coded + (whole.size() - coded) / 2, {}), 1},
        {"headers alone", cut(coded, {}), 1},
        {"headers and the end marker", cut(coded, {0xFF, 0xD9}), 1},
    };
    for (const auto& c : cases) {
      ZGLImage image;
      EXPECT_EQ(DecodeCodecBytes(c.bytes, image), c.result) << c.what;
      EXPECT_EQ(image.GetWidth(), c.result == 0 ? 64 : 0) << c.what;
    }
  }
}

TEST_F(ExtendedCodecTest, GIFsDecodeToPaletteImagesAndCompositedFrames) {
  const std::string still = m_dir / "still.gif";
  Magick({Photograph(), "-colors", "256", still});
  ZGLImage image;
  ASSERT_EQ(DecodeCodecBytes(ReadCodecBytes(still), image), 0);
  EXPECT_EQ(image.GetFormat(), ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette);
  EXPECT_EQ(DepthOf(image), 8u);
  Magick({still, "-depth", "8", "rgba:" + still + ".raw"});
  EXPECT_EQ(Channels(image, 4), ReadCodecBytes(still + ".raw"));

  // Twelve frames: a moving square over a gradient, some frames drawing only
  // part of the canvas with transparency, so that compositing shows.
  const std::string animation = m_dir / "animation.gif";
  std::vector<std::string> make = {"-size", "64x48", "gradient:red-blue"};
  for (int i = 1; i < 12; ++i) {
    make.insert(make.end(), {"(", "-size", "64x48", "xc:none", "-fill", "yellow", "-draw",
                             "rectangle " + std::to_string(4 * i) + ",4 " + std::to_string(4 * i + 9) + ",20", ")"});
  }
  make.insert(make.end(), {"-dispose", "none", "-layers", "optimize", animation});
  Magick(make);
  Magick({animation, "-coalesce", "-depth", "8", "rgba:" + animation + ".raw"});
  const Bytes frames = ReadCodecBytes(animation + ".raw");
  ASSERT_EQ(frames.size(), size_t{64} * 48 * 4 * 12);
  ZGLImage animated;
  ASSERT_EQ(DecodeCodecBytes(ReadCodecBytes(animation), animated), 0);
  EXPECT_EQ(animated.GetFrameCount(), 12u);
  EXPECT_EQ(animated.GetTotalTime(), 792);
  for (unsigned i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    animated.SelectFrame(i, 0);
    Bytes expected(frames.begin() + i * 64 * 48 * 4, frames.begin() + (i + 1) * 64 * 48 * 4);
    Bytes got = Channels(animated, 4);
    ClearInvisibleColour(expected);
    ClearInvisibleColour(got);
    EXPECT_EQ(got, expected);
  }
  ZGLImage limited;
  ASSERT_EQ(DecodeCodecBytes(ReadCodecBytes(animation), limited, 5), 0);
  EXPECT_EQ(limited.GetFrameCount(), 5u);
  EXPECT_EQ(limited.GetTotalTime(), 330);

  // Delays the file gives are kept (1/100 s each).
  const std::string timed = m_dir / "timed.gif";
  Magick({"-delay", "25", "-size", "8x8", "xc:red", "xc:green", "-delay", "7", "xc:blue", timed});
  ZGLImage paced;
  ASSERT_EQ(DecodeCodecBytes(ReadCodecBytes(timed), paced), 0);
  EXPECT_EQ(paced.GetFrameCount(), 3u);
  EXPECT_EQ(paced.GetTotalTime(), 570);
}

// Images written as PNG read back exactly; as JPEG closely. Premultiplied
// colour is saved straight, 5-6-5 pixels keep their six green bits.
TEST_F(ExtendedCodecTest, EncodedImagesDecodeBack) {
  ZGLImage photo;
  Magick({Photograph(), "-define", "png:color-type=2", m_dir / "photo.png"});
  ASSERT_EQ(DecodeCodecBytes(ReadCodecBytes(m_dir / "photo.png"), photo), 0);

  ZGLImage again;
  ASSERT_EQ(DecodeCodecBytes(EncodeCodecImage(photo, u"image/png"), again), 0);
  EXPECT_EQ(again.GetFormat(), ZorvikGL::formatRGB);
  EXPECT_EQ(Channels(again, 4), Channels(photo, 4));
  ASSERT_EQ(DecodeCodecBytes(EncodeCodecImage(photo, u"image/jpeg"), again), 0);
  EXPECT_LE(LargestDifference(Channels(again, 3), Channels(photo, 3)), 40);

  // Straight alpha, grey: exact.
  ZGLImage straight;
  ASSERT_EQ(straight.CreateBuffer(7, 5, ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha, 32), 0);
  FillPixels(straight,
             [](int x, int y) { return uint32_t(x * 36) << 24 | uint32_t(y * 50) << 16 | 0x8000 | uint32_t(x * 30); });
  ASSERT_EQ(DecodeCodecBytes(EncodeCodecImage(straight, u"image/png"), again), 0);
  EXPECT_EQ(Channels(again, 4), Channels(straight, 4));

  ZGLImage grey;
  ASSERT_EQ(grey.CreateBuffer(9, 3, ZorvikGL::formatGray, 8), 0);
  FillPixels(grey, [](int x, int y) { return uint32_t((y * 9 + x) * 9); });
  ASSERT_EQ(DecodeCodecBytes(EncodeCodecImage(grey, u"image/png"), again), 0);
  EXPECT_EQ(again.GetFormat(), ZorvikGL::formatGray);
  EXPECT_EQ(Channels(again, 1), Channels(grey, 1));

  // Half-transparent premultiplied pixels keep their colour, not a darker one.
  ZGLImage premultiplied;
  ASSERT_EQ(premultiplied.CreateBuffer(4, 4, ZorvikGL::formatARGB, 32), 0);
  FillPixels(premultiplied, [](int, int) { return 0x80402010u; });  // straight 0x80804020
  ASSERT_EQ(DecodeCodecBytes(EncodeCodecImage(premultiplied, u"image/png"), again), 0);
  const Bytes rgba = Channels(again, 4);
  ASSERT_EQ(rgba.size(), 64u);
  EXPECT_NEAR(rgba[0], 0x80, 1);
  EXPECT_NEAR(rgba[1], 0x40, 1);
  EXPECT_NEAR(rgba[2], 0x20, 1);
  EXPECT_EQ(rgba[3], 0x80);

  // 5-6-5: the green of 0x07E0 is full, not cut to five bits.
  ZGLImage packed;
  ASSERT_EQ(packed.CreateBuffer(3, 2, ZorvikGL::formatRGB, 16), 0);
  FillPixels(packed, [](int, int) { return 0x07E0u; });
  ASSERT_EQ(DecodeCodecBytes(EncodeCodecImage(packed, u"image/png"), again), 0);
  const Bytes green = Channels(again, 3);
  ASSERT_EQ(green.size(), 18u);
  EXPECT_EQ(green[0], 0);
  EXPECT_EQ(green[1], 255);
  EXPECT_EQ(green[2], 0);
}

// The first luminance quantiser of a JPEG's tables (1 at quality 100).
int FirstQuantiser(const Bytes& jpeg) {
  for (size_t i = 2; i + 5 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB) {
      return jpeg[i + 5];
    }
  }
  return -1;
}

// Quality 255 is 99 (as 254 is); 256 or none is the encoder's default, not
// 100. Types and formats the encoder does not write are refused with 1.
TEST_F(ExtendedCodecTest, QualityMappingAndRefusals) {
  ZGLImage image;
  ASSERT_EQ(image.CreateBuffer(16, 16, ZorvikGL::formatRGB, 32), 0);
  FillPixels(image, [](int x, int y) { return 0xFF000000u | uint32_t((y * 16 + x) * 0x010307); });
  const ZorvikGL::ZGLImageEncodeParam q255{1, 255}, q254{1, 254}, q256{1, 256};
  EXPECT_EQ(EncodeCodecImage(image, u"image/jpeg", &q255), EncodeCodecImage(image, u"image/jpeg", &q254));
  const Bytes byDefault = EncodeCodecImage(image, u"image/jpeg", &q256);
  EXPECT_EQ(byDefault, EncodeCodecImage(image, u"image/jpeg", nullptr));
  EXPECT_GT(FirstQuantiser(byDefault), 1);
  EXPECT_EQ(FirstQuantiser(EncodeCodecImage(image, u"image/jpeg", &q255)), 1);

  int result = 0;
  ZGLImage yuv;
  ASSERT_EQ(yuv.CreateBuffer(8, 8, ZorvikGL::formatYUV, 12), 0);
  EncodeCodecImage(yuv, u"image/png", nullptr, &result);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(EncodeCodecImage(image, u"image/tiff", nullptr, &result).empty());
  EXPECT_EQ(result, 1);

  ZorvikGL::ZGLGdiplusImageDecoder decoder;
  for (const char16_t* accepted : {u"png", u"JPG", u"jpeg", u"jpe", u"jfif", u"gif"}) {
    EXPECT_TRUE(decoder.IsLoadableFileExtension(accepted));
  }
  for (const char16_t* refused : {u"bmp", u"tga", u"psd", u"tif", u".png"}) {
    EXPECT_FALSE(decoder.IsLoadableFileExtension(refused));
  }
  EXPECT_TRUE(decoder.IsLoadableMIMEType(u"IMAGE/PNG"));
  EXPECT_FALSE(decoder.IsLoadableMIMEType(u"image/tiff"));
  EXPECT_FALSE(decoder.IsLoadableMIMEType(nullptr));
}

// With the registries filled, a path ending in ".png" is written as PNG and
// read back through the registry.
TEST_F(ExtendedCodecTest, SavingByExtensionWritesPNG) {
  ZorvikGL::ZGLImageDecoderManager::RegisterDefaultDecoders();
  ZorvikGL::ZGLImageEncoderManager::RegisterDefaultEncoders();
  {
    ZGLImage image;
    ASSERT_EQ(image.CreateBuffer(5, 5, ZorvikGL::formatRGB, 32), 0);
    FillPixels(image, [](int x, int y) { return 0xFF000000u | uint32_t(x * 40 + y * 0x1000); });
    const std::string path = m_dir / "x.png";
    EXPECT_EQ(image.SaveImageFile(ZorvikTest::Utf16(path)), 0);
    const Bytes bytes = ReadCodecBytes(path);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG", 4), 0);
    ZGLImage loaded;
    ASSERT_EQ(loaded.LoadImageFile(ZorvikTest::Utf16(path)), 0);
    EXPECT_EQ(Channels(loaded, 4), Channels(image, 4));
  }
  ZorvikGL::ZGLImageDecoderManager::DeleteDecoders();
  ZorvikGL::ZGLImageEncoderManager::DeleteEncoders();
}

// Every prefix of a PNG, a JPEG and an animated GIF is refused or decoded,
// never read past; the rest of a file after the position is all that is
// read.
TEST_F(ExtendedCodecTest, TruncatedFilesAreRefusedOrDecodeWhatIsThere) {
  const std::string png = m_dir / "small.png";
  const std::string jpeg = m_dir / "small.jpg";
  const std::string gif = m_dir / "small.gif";
  Magick({"rose:", "-resize", "24x16!", png});
  Magick({"rose:", "-resize", "24x16!", jpeg});
  Magick({"-size", "12x8", "xc:red", "xc:lime", "xc:blue", gif});
  for (const std::string& path : {png, jpeg, gif}) {
    SCOPED_TRACE(path);
    const Bytes whole = ReadCodecBytes(path);
    for (size_t n = 0; n < whole.size(); ++n) {
      // A copy of exactly n bytes, so that the sanitizer sees any read past.
      Bytes prefix(whole.begin(), whole.begin() + n);
      ZGLImage image;
      const int result = DecodeCodecBytes(prefix, image);
      if (result == 0) {
        EXPECT_GT(image.GetWidth(), 0);
      }
    }
    // After 5 bytes of something else, from the file's position.
    Bytes shifted = {1, 2, 3, 4, 5};
    shifted.insert(shifted.end(), whole.begin(), whole.end());
    SSystem::SMemoryReferenceFile file(shifted.data(), static_cast<unsigned>(shifted.size()));
    file.Seek(5, SSystem::SFileInterface::SeekBegin);
    ZGLImage image;
    EXPECT_EQ(ZorvikGL::ZGLGdiplusImageDecoder().DecodeImage(&image, &file, 0), 0);
  }
}

}  // namespace
