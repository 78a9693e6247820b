// A script's picture work against the same steps in C: load a 2048 x 2048
// RGBA PNG, fill a 1024 x 1024 rectangle, blend a 2048 x 2048 overlay with
// varying alpha over it and save it as PNG. Pipeline<Script> runs it as a
// script through the "Image" class, Pipeline<Engine> makes the same engine
// calls from C++ (what the script costs on top), Pipeline<Stb> does it with
// stb_image, a plain fill and blend loop and stb_image_write. The cases are
// named for scripts/bench_compare.sh palimor_images (the first subject's
// time over each other's).
#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "allocator_scope.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "palimor_bench_support.h"
#include "support/string_conversions.h"

namespace {

constexpr int kSide = 2048;
constexpr int kFillAt = 256;
constexpr int kFillSide = 1024;
constexpr uint32_t kFillArgb = 0xFF3060C0;

// The RGBA pixel (x, y) of the picture (an opaque gradient with fine detail)
// and of the overlay (its alpha runs across the width).
void PicturePixel(int x, int y, uint8_t* rgba) {
  rgba[0] = static_cast<uint8_t>(x ^ y);
  rgba[1] = static_cast<uint8_t>((x * 3 + y) >> 3);
  rgba[2] = static_cast<uint8_t>(y >> 3);
  rgba[3] = 255;
}
void OverlayPixel(int x, int y, uint8_t* rgba) {
  rgba[0] = static_cast<uint8_t>(y >> 3);
  rgba[1] = 0x80;
  rgba[2] = static_cast<uint8_t>(x >> 3);
  rgba[3] = static_cast<uint8_t>(x >> 3);
}

// "in.png" and "over.png", written once into a folder of the temporary
// directory and removed at exit with what the cases write.
class Files {
 public:
  Files() {
    char pattern[] = "/tmp/zorvik-bench-images-XXXXXX";
    m_folder = mkdtemp(pattern) != nullptr ? pattern : "";
    Write("in.png", &PicturePixel);
    Write("over.png", &OverlayPixel);
  }
  ~Files() {
    for (const char* name : {"/in.png", "/over.png", "/script.png", "/engine.png", "/stb.png"}) {
      std::remove((m_folder + name).c_str());
    }
    rmdir(m_folder.c_str());
  }
  std::string Path(const char* name) const { return m_folder + "/" + name; }
  const std::string& Folder() const { return m_folder; }

 private:
  void Write(const char* name, void (*pixel)(int, int, uint8_t*)) {
    std::vector<uint8_t> rgba(size_t{kSide} * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        pixel(x, y, &rgba[(size_t{static_cast<size_t>(y)} * kSide + x) * 4]);
      }
    }
    stbi_write_png(Path(name).c_str(), kSide, kSide, 4, rgba.data(), kSide * 4);
  }

  std::string m_folder;
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

void RegisterCodecs() {
  ZorvikGL::ZGLImageDecoderManager::RegisterDefaultDecoders();
  ZorvikGL::ZGLImageEncoderManager::RegisterDefaultEncoders();
}

// --- the script

void CaseScript(benchmark::State& state) {
  RegisterCodecs();
  const std::string folder = TheFiles().Folder();
  const std::string setup = "var over = new Image(); over.loadImage(\"" + folder + "/over.png\");";
  const std::string program =
      "var img = new Image(); img.loadImage(\"" + folder + "/in.png\");\n"
      "img.fillImage(0xFF3060C0, new Rect(256, 256, 1024, 1024));\n"
      "img.blendImage(over);\n"
      "img.saveImage(\"" + folder + "/script.png\");\n";
  PalimorBench::RunPalimorProgram(state, program.c_str(), setup.c_str(), 0x11);
  std::unique_ptr<FILE, int (*)(FILE*)> saved(std::fopen(TheFiles().Path("script.png").c_str(), "rb"), std::fclose);
  if (saved == nullptr) {
    state.SkipWithError("the script saved nothing");
  }
}

// --- the same engine calls from C++

void CaseEngine(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  RegisterCodecs();
  const SSystem::SString input = ZorvikTest::Utf16(TheFiles().Path("in.png"));
  const SSystem::SString output = ZorvikTest::Utf16(TheFiles().Path("engine.png"));
  auto over = std::make_unique<ZorvikGL::ZGLImage>();
  if (over->LoadImageFile(ZorvikTest::Utf16(TheFiles().Path("over.png")).GetString(), nullptr) != 0) {
    state.SkipWithError("the overlay did not load");
    return;
  }
  const ZorvikGL::ZGLImageRect rect{kFillAt, kFillAt, kFillSide, kFillSide};
  for (auto _ : state) {
    ZorvikGL::ZGLImage image;
    if (image.LoadImageFile(input.GetString(), nullptr) != 0) {
      state.SkipWithError("the picture did not load");
      break;
    }
    {
      ZorvikGL::ZGLImageBuffer target;
      ZorvikGL::ZGLImageBuffer source;
      target.pPixels = image.LockBuffer(&target, ZorvikGL::lockReadWrite, nullptr);
      source.pPixels = over->LockBuffer(&source, ZorvikGL::lockRead, nullptr);
      zglFillImageBuffer(&target, &kFillArgb, &rect);
      zglBlendImageBuffer(&target, &source, 0, 0, nullptr);
      over->UnlockBuffer(ZorvikGL::lockRead);
      image.UnlockBuffer(ZorvikGL::lockReadWrite);
    }
    if (image.SaveImageFile(output.GetString(), nullptr, nullptr) != 0) {
      state.SkipWithError("the picture was not saved");
      break;
    }
  }
  over.reset();
}

// --- stb and plain loops

void CaseStb(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  int w = 0;
  int h = 0;
  int channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> over(stbi_load(TheFiles().Path("over.png").c_str(), &w, &h, &channels, 4),
                                                 stbi_image_free);
  const std::string input = TheFiles().Path("in.png");
  const std::string output = TheFiles().Path("stb.png");
  for (auto _ : state) {
    std::unique_ptr<stbi_uc, void (*)(void*)> image(stbi_load(input.c_str(), &w, &h, &channels, 4), stbi_image_free);
    if (image == nullptr || over == nullptr) {
      state.SkipWithError("the pictures did not load");
      break;
    }
    uint8_t* pixels = image.get();
    const uint8_t fill[4] = {0x30, 0x60, 0xC0, 0xFF};
    for (int y = kFillAt; y < kFillAt + kFillSide; ++y) {
      for (int x = kFillAt; x < kFillAt + kFillSide; ++x) {
        std::memcpy(pixels + (size_t{static_cast<size_t>(y)} * w + x) * 4, fill, 4);
      }
    }
    const uint8_t* source = over.get();
    for (size_t i = 0; i < size_t{static_cast<size_t>(w)} * h * 4; i += 4) {
      const unsigned a = source[i + 3];
      for (int c = 0; c < 3; ++c) {
        pixels[i + c] = static_cast<uint8_t>((source[i + c] * a + pixels[i + c] * (255 - a) + 127) / 255);
      }
      pixels[i + 3] = static_cast<uint8_t>(a + (pixels[i + 3] * (255 - a) + 127) / 255);
    }
    if (stbi_write_png(output.c_str(), w, h, 4, pixels, w * 4) == 0) {
      state.SkipWithError("the picture was not saved");
      break;
    }
  }
}

void Register(const char* name, void (*run)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, run)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

const bool kRegistered = [] {
  Register("Pipeline<Script>", &CaseScript);
  Register("Pipeline<Engine>", &CaseEngine);
  Register("Pipeline<Stb>", &CaseStb);
  return true;
}();

}  // namespace
