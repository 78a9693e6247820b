// Helpers of the skin tests: skin archives written with the engine's own
// archive writer from a "system.inf" text and images the test encodes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "sprite_test_support.h"

namespace skin_test {

// The graphics library (image and sound codecs) runs from before the first
// test of the binary to after the last: its shut-down drops the class
// factory's registrations that the other sprite tests read stored objects
// with, so it is not stopped between tests.
class GraphicsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ZorvikGL::Initialize(); }
  void TearDown() override { ZorvikGL::Finalize(); }
};
inline ::testing::Environment* const g_graphicsEnvironment =
    ::testing::AddGlobalTestEnvironment(new GraphicsEnvironment);

class SkinFixture : public sprite_test::SpriteFixture {};

using sprite_test::WarmFontConfig;

struct Entry {
  std::u16string name;
  std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

inline std::vector<uint8_t> BufferBytes(SSystem::SSmartBuffer& buffer) {
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// An archive holding the entries at its root, stored plain.
inline std::vector<uint8_t> ArchiveBytes(const std::vector<Entry>& entries) {
  using OXMIR::ZGLArchiveFile;
  ZGLArchiveFile::Directory table;
  for (const Entry& entry : entries) {
    ZGLArchiveFile::ENTRY_INFO info = {};
    info.nBytes = entry.bytes.size();
    info.year = 2026;
    info.month = 1;
    info.day = 1;
    EXPECT_GE(table.AddEntry(entry.name.c_str(), info, nullptr), 0);
  }
  SSystem::SSmartBuffer file;
  {
    ZGLArchiveFile archive;
    EXPECT_EQ(archive.Open(&file, false, SSystem::modeCreate | SSystem::modeWrite, &table), 0);
    for (const Entry& entry : entries) {
      EXPECT_EQ(archive.DescendFile(entry.name.c_str(), nullptr, false), 0);
      archive.Write(entry.bytes.data(), static_cast<unsigned>(entry.bytes.size()));
      EXPECT_EQ(archive.AscendFile(), 0);
    }
    archive.Close();
  }
  return BufferBytes(file);
}

// A skin archive: "system.inf" with the text, then the other entries.
inline std::vector<uint8_t> SkinBytes(const std::string& systemInf, std::vector<Entry> entries) {
  entries.insert(entries.begin(), Entry{u"system.inf", TextBytes(systemInf)});
  return ArchiveBytes(entries);
}

inline std::unique_ptr<SSystem::SSmartBuffer> MemoryFile(const std::vector<uint8_t>& bytes) {
  auto file = std::make_unique<SSystem::SSmartBuffer>();
  file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file->Seek(0, SSystem::SFileInterface::SeekBegin);
  return file;
}

// The PNG file of an image.
inline std::vector<uint8_t> PngOf(ZorvikGL::ZGLImageObject& image) {
  SSystem::SSmartBuffer file;
  EXPECT_EQ(ZorvikGL::ZGLImageEncoderManager::EncodeImage(&file, &image, u"image/png", nullptr), 0);
  return BufferBytes(file);
}

// A width x height PNG of one colour.
inline std::vector<uint8_t> Png(int width, int height, uint32_t argb) {
  auto image = sprite_test::MakeImage(width, height, argb);
  return PngOf(*image);
}

// A PNG whose pixel (x, y) has the colour of its 16 x 16 cell: cells of the
// top row red, green, blue, white; the rows below darker by half.
inline uint32_t CellColor(int x, int y) {
  static const uint32_t kColors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  const uint32_t color = kColors[(x / 16) % 4];
  return (y / 16) % 2 == 0 ? color : 0xFF000000 | ((color & 0xFEFEFE) >> 1);
}
inline std::vector<uint8_t> CellPng(int width, int height) {
  auto image = sprite_test::MakeImage(width, height, 0);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(CellColor(x, y));
    }
  }
  paint_test::WritePaintPixels(*image, pixels);
  return PngOf(*image);
}

}  // namespace skin_test
