// Decoding a 1920 x 1080 24-bit bitmap through the image decoder registry
// (the file rewound, the decoder found by MIME type, a new image each time)
// against stb_image decoding the same bytes from memory to 24-bit pixels.
// Counter: megapixels per second ("MP/s").
#include <stb_image.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_windows_bitmap_encoder.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A bitmap of smooth gradients with noise, written by the engine's encoder.
const std::vector<uint8_t>& BitmapBytes() {
  static const std::vector<uint8_t> bytes = [] {
    ZorvikGL::ZGLImage image;
    image.CreateBuffer(kWidth, kHeight, ZorvikGL::formatRGB, 24);
    ZorvikGL::ZGLImageInfo info{};
    uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    std::mt19937 random(5);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = pixels + int64_t{y} * info.pitchLine;
      for (int x = 0; x < kWidth; ++x) {
        row[3 * x] = static_cast<uint8_t>(x / 8 + (random() & 7));
        row[3 * x + 1] = static_cast<uint8_t>(y / 5);
        row[3 * x + 2] = static_cast<uint8_t>((x + y) / 12);
      }
    }
    image.UnlockBuffer(ZorvikGL::lockWrite);
    SSystem::SSmartBuffer file;
    ZorvikGL::ZGLWindowsBitmapEncoder().EncodeImage(&file, &image, u"image/bmp", nullptr);
    std::vector<uint8_t> out(file.GetLength());
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    file.Read(out.data(), static_cast<unsigned>(out.size()));
    return out;
  }();
  return bytes;
}

void Megapixels(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}

struct Engine {};
struct StbImage {};

template <class Subject>
void BM_BitmapDecode(benchmark::State& state);

template <>
void BM_BitmapDecode<Engine>(benchmark::State& state) {
  ZorvikGL::Initialize();
  std::vector<uint8_t> bytes = BitmapBytes();
  for (auto _ : state) {
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    ZorvikGL::ZGLImage image;
    if (ZorvikGL::ZGLImageDecoderManager::DecodeImageFile(&image, &file, u"image/bmp") != 0) {
      state.SkipWithError("the registry did not decode the bitmap");
      break;
    }
    benchmark::DoNotOptimize(image.GetImageObject());
  }
  Megapixels(state);
  ZorvikGL::Finalize();
}
BENCHMARK_TEMPLATE(BM_BitmapDecode, Engine)->Unit(benchmark::kMillisecond);

template <>
void BM_BitmapDecode<StbImage>(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = BitmapBytes();
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 3);
    if (pixels == nullptr) {
      state.SkipWithError("stb_image did not decode the bitmap");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  Megapixels(state);
}
BENCHMARK_TEMPLATE(BM_BitmapDecode, StbImage)->Unit(benchmark::kMillisecond);

}  // namespace
