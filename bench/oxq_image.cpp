// Lossless OXQ against PNG (libpng at level 9) and lossless WebP (libwebp's
// default lossless setting) on the image tests' fixtures: the screenshots
// of the test desktop and the photos, as 24-bit pixels. Each benchmark
// codes every image of its group once per iteration; counters: bits per
// pixel ("bpp") and megapixels per second ("MP/s"). Run inside
// scripts/desktop-session.sh so that the screenshots are real ones; the
// fixtures go to oxq-fixtures below the working folder.
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/common/codec/image_test_support.h"

namespace {

using ImageTest::Image;

// Each benchmark fetches one group's images from a cache that is filled once, runs them through
// EncodeWith or DecodeWith, and passes the byte total of a single pass to SetCounters. Those two
// dispatchers hide the differences between the libraries: each coder takes an image and yields a
// byte vector, and each decoder writes into an image already allocated to the right size and
// pitch. A decoding run codes its input before the clock starts and compares the pixels after it
// stops, so a codec that loses data ends in an error.
enum class Codec { kGamma, kHuffman, kOXMIR, kPng, kWebP };
enum class Group { kScreens, kPhotos };

// 24-bit copies of the fixtures of one group.
const std::vector<Image>& GroupImages(Group group) {
  // Filled on the first request for a group, which both benchmarks make before their timed loop.
  // Later insertions leave earlier std::map elements in place, so returned references stay valid.
  static std::map<Group, std::vector<Image>> groups;
  auto it = groups.find(group);
  if (it == groups.end()) {
    std::vector<Image> images;
    for (const std::string& path : ImageTest::FixtureFiles(group == Group::kScreens ? "screen_" : "photo_")) {
      // At 24 bits there is no alpha, which matches the three-channel layouts given to libpng and
      // libwebp below.
      images.push_back(ImageTest::ConvertDepth(ImageTest::LoadPng(path, true), 24, ZorvikGL::formatRGB));
    }
    it = groups.emplace(group, std::move(images)).first;
  }
  return it->second;
}

// PNG and WebP would fall through to kImageOXMIR, but the dispatchers handle both before calling
// this.
int32_t Architecture(Codec codec) {
  return codec == Codec::kGamma ? OXMIR::kImageGamma : codec == Codec::kHuffman ? OXMIR::kImageHuffman
                                                                                 : OXMIR::kImageOXMIR;
}

// libpng hands over its output in pieces, so each call appends to the vector registered through
// png_set_write_fn.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + size);
}

std::vector<uint8_t> EncodePng(const Image& image) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; the empty result then makes a later decode fail.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &bytes, AppendPngBytes, nullptr);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.nWidth), static_cast<png_uint_32>(image.nHeight), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The rows hold blue first while PNG stores red first, so libpng swaps the channels as it
  // writes.
  png_set_bgr(png);
  png_write_info(png, info);
  for (int32_t y = 0; y < image.nHeight; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.Pixel(0, y)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// The version must be set before the header is read, and the output format between the two read
// calls. The row stride counts components, which at 8 bits each equals the pitch in bytes.
bool DecodePng(const std::vector<uint8_t>& bytes, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
    return false;
  }
  png.format = PNG_FORMAT_BGR;
  return png_image_finish_read(&png, nullptr, image.pixels.data(), image.nPitch, nullptr) != 0;
}

std::vector<uint8_t> EncodeWebP(const Image& image) {
  uint8_t* pOutput = nullptr;
  const size_t nSize = WebPEncodeLosslessBGR(image.pixels.data(), image.nWidth, image.nHeight, image.nPitch, &pOutput);
  // The buffer belongs to libwebp, so it is copied before WebPFree. A failed encode returns size 0
  // and gives an empty vector.
  std::vector<uint8_t> bytes(pOutput, pOutput + nSize);
  WebPFree(pOutput);
  return bytes;
}

bool DecodeWebP(const std::vector<uint8_t>& bytes, Image& image) {
  return WebPDecodeBGRInto(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size(), image.nPitch) !=
         nullptr;
}

std::vector<uint8_t> EncodeWith(Codec codec, const Image& image) {
  switch (codec) {
    case Codec::kPng:
      return EncodePng(image);
    case Codec::kWebP:
      return EncodeWebP(image);
    default:
      return ImageTest::Encode(ImageTest::LosslessInfoOf(image, Architecture(codec)), image);
  }
}

bool DecodeWith(Codec codec, const std::vector<uint8_t>& bytes, Image& image) {
  switch (codec) {
    case Codec::kPng:
      return DecodePng(bytes, image);
    case Codec::kWebP:
      return DecodeWebP(bytes, image);
    default: {
      // A new decoder is set up for every image, so its initialization is part of the measured
      // time.
      OXMIR::ZGLImageDecoder decoder;
      return decoder.Initialize(ImageTest::LosslessInfoOf(image, Architecture(codec))) == 0 &&
             ImageTest::Decode(decoder, bytes, image) == 0;
    }
  }
}

void SetCounters(benchmark::State& state, const std::vector<Image>& images, size_t nBytes) {
  double nPixels = 0;
  for (const Image& image : images) {
    nPixels += static_cast<double>(image.nWidth) * image.nHeight;
  }
  // nBytes covers one pass over the group: a single 1000 x 1000 image coded to 750,000 bytes gives
  // 8 * 750,000 / 1,000,000 = 6 bpp, against 24 uncoded.
  state.counters["bpp"] = 8.0 * static_cast<double>(nBytes) / nPixels;
  // The library multiplies this per-iteration value by the iteration count and divides by the
  // time: 1 megapixel over 200 iterations in 4 s reads 50.
  state.counters["MP/s"] = benchmark::Counter(nPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Encode(benchmark::State& state, Group group, Codec codec) {
  const std::vector<Image>& images = GroupImages(group);
  size_t nBytes = 0;
  for (auto _ : state) {
    // Reset each round, so the total does not grow with the number of iterations.
    nBytes = 0;
    for (const Image& image : images) {
      nBytes += EncodeWith(codec, image).size();
    }
  }
  SetCounters(state, images, nBytes);
}

void BM_Decode(benchmark::State& state, Group group, Codec codec) {
  const std::vector<Image>& images = GroupImages(group);
  std::vector<std::vector<uint8_t>> coded;
  std::vector<Image> decoded;
  size_t nBytes = 0;
  for (const Image& image : images) {
    coded.push_back(EncodeWith(codec, image));
    nBytes += coded.back().size();
    // Allocated once with the source's format and size; every iteration overwrites the same
    // buffers, keeping allocation of the output out of the timing.
    decoded.emplace_back(image.nFormat, image.nBits, image.nWidth, image.nHeight);
  }
  for (auto _ : state) {
    for (size_t i = 0; i < images.size(); ++i) {
      if (!DecodeWith(codec, coded[i], decoded[i])) {
        state.SkipWithError("decoding failed");
        return;
      }
    }
  }
  // Checks what the last iteration left, outside the timed loop.
  for (size_t i = 0; i < images.size(); ++i) {
    if (decoded[i].pixels != images[i].pixels) {
      state.SkipWithError("decoded pixels differ");
    }
  }
  SetCounters(state, images, nBytes);
}

// The argument serves both as the Group enumerator and as the start of the benchmark's name, so
// kScreens yields BM_Encode/kScreens_png9. The last entry has no semicolon because the use
// supplies it.
#define OXQ_IMAGE_BENCHMARKS(group)                                                 \
  BENCHMARK_CAPTURE(BM_Encode, group##_oxq_gamma, Group::group, Codec::kGamma);     \
  BENCHMARK_CAPTURE(BM_Encode, group##_oxq_huffman, Group::group, Codec::kHuffman); \
  BENCHMARK_CAPTURE(BM_Encode, group##_oxq_oxmir, Group::group, Codec::kOXMIR);     \
  BENCHMARK_CAPTURE(BM_Encode, group##_png9, Group::group, Codec::kPng);            \
  BENCHMARK_CAPTURE(BM_Encode, group##_webp, Group::group, Codec::kWebP);           \
  BENCHMARK_CAPTURE(BM_Decode, group##_oxq_gamma, Group::group, Codec::kGamma);     \
  BENCHMARK_CAPTURE(BM_Decode, group##_oxq_huffman, Group::group, Codec::kHuffman); \
  BENCHMARK_CAPTURE(BM_Decode, group##_oxq_oxmir, Group::group, Codec::kOXMIR);     \
  BENCHMARK_CAPTURE(BM_Decode, group##_png9, Group::group, Codec::kPng);            \
  BENCHMARK_CAPTURE(BM_Decode, group##_webp, Group::group, Codec::kWebP)

OXQ_IMAGE_BENCHMARKS(kScreens);
OXQ_IMAGE_BENCHMARKS(kPhotos);

}  // namespace
