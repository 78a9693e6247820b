// Helpers of the image tests: a fixture that checks the image memory
// counters come back, records over test-owned memory with any pitch and
// alignment, and the kernel levels this processor runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_pixel_kernels.h"

namespace image_test {

// Every test ends with the live image blocks and their bytes where they
// started: nothing leaks and nothing is released twice.
class ImageMemoryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nBlocks = ZorvikGL::g_countUsedImageBuffer;
    m_nBytes = ZorvikGL::g_bytesUsedImageBuffer;
  }
  void TearDown() override {
    ZorvikGL::SetPixelKernelLevel(ZorvikGL::GetBestPixelKernelLevel());
    EXPECT_EQ(ZorvikGL::g_countUsedImageBuffer, m_nBlocks) << "image memory blocks leaked or freed twice";
    EXPECT_EQ(ZorvikGL::g_bytesUsedImageBuffer, m_nBytes);
  }

 private:
  int m_nBlocks = 0;
  int m_nBytes = 0;
};

// The kernel levels this processor runs, plain first.
inline std::vector<ZorvikGL::PixelKernelLevel> KernelLevels() {
  std::vector<ZorvikGL::PixelKernelLevel> levels;
  for (int level = 0; level <= static_cast<int>(ZorvikGL::GetBestPixelKernelLevel()); ++level) {
    levels.push_back(static_cast<ZorvikGL::PixelKernelLevel>(level));
  }
  return levels;
}

inline const char* LevelName(ZorvikGL::PixelKernelLevel level) {
  static const char* const names[] = {"plain", "SSE2", "AVX2"};
  return names[static_cast<int>(level)];
}

// A record over memory of its own, with guard bytes around it, lines padded,
// optionally bottom-up (negative pitch) and starting at an odd address.
// Every byte starts random, so writes outside the pixels show up.
struct TestImage {
  static constexpr size_t kGuard = 64;
  std::vector<uint8_t> memory;
  ZorvikGL::ZGLImageBuffer record;

  TestImage(int width, int height, int bytesPerPixel, int padding, bool bottomUp, int misalign, std::mt19937& rng,
            uint32_t format = ZorvikGL::formatARGB) {
    const int64_t pitch = int64_t{width} * bytesPerPixel + padding;
    memory.resize(2 * kGuard + static_cast<size_t>(pitch * height) + misalign);
    for (uint8_t& b : memory) {
      b = static_cast<uint8_t>(rng());
    }
    record.format = format;
    record.depth = static_cast<uint32_t>(bytesPerPixel * 8);
    record.width = width;
    record.height = height;
    record.pitchPixel = bytesPerPixel;
    record.pitchLine = static_cast<int32_t>(bottomUp ? -pitch : pitch);
    record.pPixels = memory.data() + kGuard + misalign + (bottomUp ? (height - 1) * pitch : 0);
  }
  TestImage(const TestImage& other) : memory(other.memory), record(other.record) {
    record.pPixels = memory.data() + (other.record.pPixels - other.memory.data());
  }
  TestImage& operator=(const TestImage&) = delete;

  uint8_t* Pixel(int64_t x, int64_t y) { return record.pPixels + y * record.pitchLine + x * record.pitchPixel; }
  uint32_t Get32(int64_t x, int64_t y) {
    uint32_t v;
    std::memcpy(&v, Pixel(x, y), 4);
    return v;
  }
  void Set32(int64_t x, int64_t y, uint32_t v) { std::memcpy(Pixel(x, y), &v, 4); }
  // Every 32-bit pixel, row by row.
  std::vector<uint32_t> All32() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < record.height; ++y) {
      for (int x = 0; x < record.width; ++x) {
        pixels.push_back(Get32(x, y));
      }
    }
    return pixels;
  }
};

// A new root of this format, depth and size (flags 0), cleared.
inline ZorvikGL::ZGLImageBuffer* NewImage(uint32_t format, uint32_t depth, int width, int height) {
  ZorvikGL::ZGLImageInfo info{};
  info.format = format;
  info.depth = depth;
  info.width = width;
  info.height = height;
  return zglCreateImageBuffer(&info, 0);
}

inline uint32_t ReadPixel32(const ZorvikGL::ZGLImageBuffer* b, int x, int y) {
  uint32_t v;
  std::memcpy(&v, b->pPixels + int64_t{y} * b->pitchLine + int64_t{x} * b->pitchPixel, 4);
  return v;
}

inline void WritePixel32(ZorvikGL::ZGLImageBuffer* b, int x, int y, uint32_t v) {
  std::memcpy(b->pPixels + int64_t{y} * b->pitchLine + int64_t{x} * b->pitchPixel, &v, 4);
}

inline std::string DescribeImage(const TestImage& image) {
  return std::to_string(image.record.width) + "x" + std::to_string(image.record.height) + " pitch " +
         std::to_string(image.record.pitchLine) + " at +" +
         std::to_string(reinterpret_cast<uintptr_t>(image.record.pPixels) % 64);
}

}  // namespace image_test
