// Decoding through the image decoder registry (the decoder found by MIME
// type, a new image each time) against a library decoding the same bytes
// from memory: a 1920 x 1080 24-bit bitmap and a 1920 x 1080 24-bit
// run-length TGA against stb_image (both to 24-bit pixels), a 1024 x 1024
// layered document of four layers written by the engine's PSD writer (the
// engine decodes its four layers into frames, stb_image the merged image to
// 32-bit pixels), a PNG against libpng and a JPEG against libjpeg-turbo (both
// to 32-bit BGRA).
// Counter: megapixels per second ("MP/s") of the images' own size.
#include <png.h>
#include <stb_image.h>
#include <turbojpeg.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/psd_byte_order.h"
#include "common/zorvikgl/psd_file_reader.h"
#include "common/zorvikgl/psd_file_writer.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_gdiplus_image_encoder.h"
#include "common/zorvikgl/zgl_windows_bitmap_encoder.h"

namespace {

// The bitmap, PNG, JPEG and TGA sources all have this size, and the libpng and libjpeg-turbo
// output buffers and the default of Megapixels follow from it. One picture is 1920 * 1080 =
// 2,073,600 pixels.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Smooth gradients with noise, written by the engine's encoder of mimeType.
std::vector<uint8_t> PictureBytes(const char16_t* mimeType) {
  {
    ZorvikGL::ZGLImage image;
    image.CreateBuffer(kWidth, kHeight, ZorvikGL::formatRGB, 24);
    ZorvikGL::ZGLImageInfo info{};
    uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    // The fixed seed gives the same picture on every run, so timings of different runs decode the
    // same pixels.
    std::mt19937 random(5);
    for (int y = 0; y < kHeight; ++y) {
      // Rows are stepped by the pitch that LockBuffer reports, not by 3 * kWidth, which holds even
      // if the image pads its rows.
      uint8_t* row = pixels + int64_t{y} * info.pitchLine;
      for (int x = 0; x < kWidth; ++x) {
        // The divisors keep all three channels within a byte without wrapping: at most 1919 / 8 +
        // 7 = 246 here, 1079 / 5 = 215 and 2998 / 12 = 249 below. Only this channel carries noise,
        // in the range 0 to 7.
        row[3 * x] = static_cast<uint8_t>(x / 8 + (random() & 7));
        row[3 * x + 1] = static_cast<uint8_t>(y / 5);
        row[3 * x + 2] = static_cast<uint8_t>((x + y) / 12);
      }
    }
    image.UnlockBuffer(ZorvikGL::lockWrite);
    SSystem::SSmartBuffer file;
    if (ZorvikGL::zglIsSameCodecName(mimeType, u"image/bmp")) {
      ZorvikGL::ZGLWindowsBitmapEncoder().EncodeImage(&file, &image, mimeType, nullptr);
    } else {
      // Every type other than the bitmap takes this branch, so PNG is handed the same parameter as
      // JPEG.
      const ZorvikGL::ZGLImageEncodeParam quality{1, 230};
      ZorvikGL::ZGLGdiplusImageEncoder().EncodeImage(&file, &image, mimeType, &quality);
    }
    std::vector<uint8_t> out(file.GetLength());
    // The encoder wrote through this same file object, so the position goes back to the start
    // before the bytes are read out.
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    file.Read(out.data(), static_cast<unsigned>(out.size()));
    return out;
  }
}

const std::vector<uint8_t>& BitmapBytes() {
  // Encoded once, on the first call, and kept for the rest of the process. The benchmarks call
  // this before their timed loop, so encoding is not measured, and both subjects decode identical
  // bytes.
  static const std::vector<uint8_t> bytes = PictureBytes(u"image/bmp");
  return bytes;
}

const std::vector<uint8_t>& PNGBytes() {
  static const std::vector<uint8_t> bytes = PictureBytes(u"image/png");
  return bytes;
}

const std::vector<uint8_t>& JPEGBytes() {
  static const std::vector<uint8_t> bytes = PictureBytes(u"image/jpeg");
  return bytes;
}

// Run-length packets of one row of 24-bit pixels: runs of three or more
// equal pixels as run packets, the rest as raw packets.
void AppendTGARunLengthRow(std::vector<uint8_t>& out, const uint8_t* row, int width) {
  auto same = [row](int a, int b) { return std::equal(row + 3 * a, row + 3 * a + 3, row + 3 * b); };
  int x = 0;
  while (x < width) {
    int run = 1;
    // A packet holds at most 128 pixels, because its header keeps the count less one in seven
    // bits. The width test comes first, so that same() does not read past the row.
    while (x + run < width && run < 128 && same(x, x + run)) {
      ++run;
    }
    if (run >= 3) {
      // The top bit marks a run packet, and a single pixel follows: 3 equal pixels give the header
      // 0x82, 128 give 0xFF.
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), row + 3 * x, row + 3 * x + 3);
      x += run;
      continue;
    }
    int raw = 0;
    // Raw pixels are collected until three equal ones begin, so a pair stays inside the raw
    // packet. For the row A B C C C the loop stops at raw = 2: header 1 and six bytes, then the
    // next turn writes 0x82 and C, 11 bytes instead of 15. The test against width - 2 keeps the
    // look-ahead inside the row.
    while (x + raw < width && raw < 128 && !(x + raw + 2 < width && same(x + raw, x + raw + 1) &&
                                              same(x + raw, x + raw + 2))) {
      ++raw;
    }
    // At least one pixel is taken, so x advances on every turn and the outer loop ends.
    raw = std::max(raw, 1);
    out.push_back(static_cast<uint8_t>(raw - 1));
    out.insert(out.end(), row + 3 * x, row + 3 * (x + raw));
    x += raw;
  }
}

// A run-length TGA (bottom-up, as most writers store it) of flat bands with
// noisy stripes between them, as screenshots and textures tend to be.
const std::vector<uint8_t>& TGABytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                kWidth & 255, kWidth >> 8, kHeight & 255, kHeight >> 8, 24, 0};
    std::mt19937 random(7);
    std::vector<uint8_t> row(3 * kWidth);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Tiles of 64 x 32 pixels, every third one noisy along a row: tiles 0, 3, 6 and so on in
        // the top band, shifted by one in the next. Neighbouring flat tiles differ in their first
        // byte (8, then 16), so a run ends at the tile's edge and 64 pixels shrink to 4 bytes.
        const bool noisy = (x / 64 + y / 32) % 3 == 0;
        row[3 * x] = static_cast<uint8_t>(noisy ? random() : x / 64 * 8);
        // Constant along a row, so it does not break runs. From row 1024 on the value exceeds 255
        // and wraps: 256 is stored as 0 and 264 as 8.
        row[3 * x + 1] = static_cast<uint8_t>(y / 32 * 8);
        row[3 * x + 2] = static_cast<uint8_t>(noisy ? random() : 200);
      }
      // Encoding row by row means that no packet crosses from one row into the next.
      AppendTGARunLengthRow(out, row.data(), kWidth);
    }
    return out;
  }();
  return bytes;
}

constexpr int kLayerSide = 1024;
constexpr int kLayers = 4;

// Four straight-alpha layers of noise over gradients, and their merged image.
const std::vector<uint8_t>& LayeredBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::mt19937 random(9);
    // The extra image at index kLayers is written as the merged image. The same loop fills it with
    // its own noise; it is not composed from the other four.
    ZorvikGL::ZGLImage layers[kLayers + 1];
    for (ZorvikGL::ZGLImage& image : layers) {
      image.CreateBuffer(kLayerSide, kLayerSide, ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha, 32);
      ZorvikGL::ZGLImageInfo info{};
      uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
      for (int y = 0; y < kLayerSide; ++y) {
        uint8_t* row = pixels + int64_t{y} * info.pitchLine;
        for (int x = 0; x < kLayerSide; ++x) {
          // This sum can wrap near the right edge: 1023 / 4 + 15 = 270 is stored as 14. Alpha
          // below just fits, at most 2046 / 8 = 255.
          row[4 * x] = static_cast<uint8_t>(x / 4 + (random() & 15));
          row[4 * x + 1] = static_cast<uint8_t>(y / 4);
          row[4 * x + 2] = static_cast<uint8_t>(random());
          row[4 * x + 3] = static_cast<uint8_t>((x + y) / 8);
        }
      }
      image.UnlockBuffer(ZorvikGL::lockWrite);
    }
    SSystem::SSmartBuffer file;
    PSD::FileWriter writer;
    // The calls follow the order of the sections in the file: the document is opened, all layers
    // are declared, then their pixels are written, and the merged image comes last.
    writer.Create({PSD::colorModeRGB, kLayerSide, kLayerSide, 4, 8, 0, nullptr}, &file);
    for (int i = 0; i < kLayers; ++i) {
      writer.AddLayer(u"layer", &layers[i], 0, 0, PSD::FourLetters("norm"), 255, false, 0, 0, 0);
    }
    writer.WriteLayerImages();
    writer.WriteMergedImage(&layers[kLayers]);
    std::vector<uint8_t> out(file.GetLength());
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    file.Read(out.data(), static_cast<unsigned>(out.size()));
    return out;
  }();
  return bytes;
}

// Call it after the timed loop, when iterations() is final. kIsRate divides by the elapsed time:
// 100 pictures of 2.0736 megapixels in 0.5 s give 414.72 MP/s.
void Megapixels(benchmark::State& state, double pixels = double(kWidth) * kHeight) {
  state.counters["MP/s"] = benchmark::Counter(pixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The registry's decoding of bytes by MIME type, timed.
void DecodeThroughRegistry(benchmark::State& state, const std::vector<uint8_t>& source, const char16_t* mimeType) {
  ZorvikGL::Initialize();
  // The file object refers to a private copy, made before timing starts, so the static bytes
  // shared with the other subject stay untouched.
  std::vector<uint8_t> bytes = source;
  for (auto _ : state) {
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    ZorvikGL::ZGLImage image;
    // Zero means success. A failure leaves the loop with break, not return, so that Finalize below
    // still pairs with Initialize.
    if (ZorvikGL::ZGLImageDecoderManager::DecodeImageFile(&image, &file, mimeType) != 0) {
      state.SkipWithError("the registry did not decode the file");
      break;
    }
    benchmark::DoNotOptimize(image.GetImageObject());
  }
  ZorvikGL::Finalize();
}

// stb_image's decoding of the same bytes to channels components, timed.
void DecodeThroughStb(benchmark::State& state, const std::vector<uint8_t>& bytes, int channels) {
  for (auto _ : state) {
    int width = 0, height = 0, stored = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &stored, channels);
    if (pixels == nullptr) {
      state.SkipWithError("stb_image did not decode the file");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    // Released within the timed loop, as the registry's image is destroyed at the end of each
    // iteration there.
    stbi_image_free(pixels);
  }
}

// Empty tags that pick a specialization and name the subject in the report. The primary templates
// are only declared, so a subject without a specialization of its own does not link.
struct Engine {};
struct StbImage {};

template <class Subject>
void BM_BitmapDecode(benchmark::State& state);

template <>
void BM_BitmapDecode<Engine>(benchmark::State& state) {
  DecodeThroughRegistry(state, BitmapBytes(), u"image/bmp");
  Megapixels(state);
}
BENCHMARK_TEMPLATE(BM_BitmapDecode, Engine)->Unit(benchmark::kMillisecond);

template <>
void BM_BitmapDecode<StbImage>(benchmark::State& state) {
  DecodeThroughStb(state, BitmapBytes(), 3);
  Megapixels(state);
}
BENCHMARK_TEMPLATE(BM_BitmapDecode, StbImage)->Unit(benchmark::kMillisecond);

template <class Subject>
void BM_TGADecode(benchmark::State& state);

template <>
void BM_TGADecode<Engine>(benchmark::State& state) {
  DecodeThroughRegistry(state, TGABytes(), u"image/tga");
  Megapixels(state);
}
BENCHMARK_TEMPLATE(BM_TGADecode, Engine)->Unit(benchmark::kMillisecond);

template <>
void BM_TGADecode<StbImage>(benchmark::State& state) {
  DecodeThroughStb(state, TGABytes(), 3);
  Megapixels(state);
}
BENCHMARK_TEMPLATE(BM_TGADecode, StbImage)->Unit(benchmark::kMillisecond);

template <class Subject>
void BM_PSDDecode(benchmark::State& state);

template <>
void BM_PSDDecode<Engine>(benchmark::State& state) {
  DecodeThroughRegistry(state, LayeredBytes(), u"image/x-photoshop");
  // The image's size is counted once, 1.048576 megapixels, however many layers a subject decodes.
  Megapixels(state, double(kLayerSide) * kLayerSide);
}
BENCHMARK_TEMPLATE(BM_PSDDecode, Engine)->Unit(benchmark::kMillisecond);

template <>
void BM_PSDDecode<StbImage>(benchmark::State& state) {
  DecodeThroughStb(state, LayeredBytes(), 4);
  Megapixels(state, double(kLayerSide) * kLayerSide);
}
BENCHMARK_TEMPLATE(BM_PSDDecode, StbImage)->Unit(benchmark::kMillisecond);

struct Libpng {};
struct LibjpegTurbo {};

template <class Subject>
void BM_PNGDecode(benchmark::State& state);

template <>
void BM_PNGDecode<Engine>(benchmark::State& state) {
  DecodeThroughRegistry(state, PNGBytes(), u"image/png");
  Megapixels(state);
}
BENCHMARK_TEMPLATE(BM_PNGDecode, Engine)->Unit(benchmark::kMillisecond);

// libpng's simplified reader to 32-bit BGRA, as the engine's image holds it.
template <>
void BM_PNGDecode<Libpng>(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = PNGBytes();
  // Allocated once, outside the timing, whereas the registry's side starts from a new image in
  // every iteration. Keep this in mind when comparing the two.
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
  for (auto _ : state) {
    // The control structure starts afresh each time, with its version set before the header is
    // read. libpng releases its own state when the read finishes or fails, so neither break needs
    // a cleanup call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
      state.SkipWithError("libpng did not read the header");
      break;
    }
    // Set after the header is read, since that call fills in the file's own format. The zero
    // stride below then means tightly packed rows of 1920 * 4 = 7680 bytes.
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      state.SkipWithError("libpng did not decode the file");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  Megapixels(state);
}
BENCHMARK_TEMPLATE(BM_PNGDecode, Libpng)->Unit(benchmark::kMillisecond);

template <class Subject>
void BM_JPEGDecode(benchmark::State& state);

template <>
void BM_JPEGDecode<Engine>(benchmark::State& state) {
  DecodeThroughRegistry(state, JPEGBytes(), u"image/jpeg");
  Megapixels(state);
}
BENCHMARK_TEMPLATE(BM_JPEGDecode, Engine)->Unit(benchmark::kMillisecond);

template <>
void BM_JPEGDecode<LibjpegTurbo>(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = JPEGBytes();
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
  // One decompressor serves all iterations, so its creation is not timed. A failed decode leaves
  // by break and still reaches tjDestroy.
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    if (tjDecompress2(handle, bytes.data(), bytes.size(), pixels.data(), kWidth, kWidth * 4, kHeight, TJPF_BGRA,
                      0) != 0) {
      state.SkipWithError("libjpeg-turbo did not decode the file");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  tjDestroy(handle);
  Megapixels(state);
}
BENCHMARK_TEMPLATE(BM_JPEGDecode, LibjpegTurbo)->Unit(benchmark::kMillisecond);

}  // namespace
