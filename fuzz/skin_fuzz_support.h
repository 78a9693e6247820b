// Helpers of the skin fuzz targets: small images and a silent sound encoded
// once, skin archives packed by the engine's archive writer, and a sprite
// drawn into a small image by the software painter.
#pragma once

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace skin_fuzz {

using namespace ZorvikGL;

// Aborts instead of using assert, so a failed check still ends the run as a crash when NDEBUG is
// defined.
inline void Check(bool condition) {
  if (!condition) {
    abort();
  }
}

// Rewinds first, so the copy starts at byte 0 wherever the writer left the position. The buffer's
// own position is moved by this.
inline std::vector<uint8_t> BufferBytes(SSystem::SSmartBuffer& buffer) {
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

inline std::vector<uint8_t> Png(int width, int height, uint32_t argb) {
  ZGLMultiImage image;
  ZGLImageInfo info = {};
  info.format = formatARGB;
  info.depth = 32;
  info.width = width;
  info.height = height;
  Check(image.CreateBuffer(&info, 0, 1, 0) == 0);
  ZGLImageInfo locked;
  uint8_t* pixels = image.LockBuffer(&locked, lockReadWrite, nullptr);
  Check(pixels != nullptr);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the locked pitch, which counts bytes, so the offset is added before the
    // cast to 32-bit pixels.
    auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * locked.pitchLine);
    for (int x = 0; x < width; ++x) {
      // Only the low byte changes at these sizes, so alpha stays as given and no two pixels are
      // equal: 0xFF203040 at x = 1, y = 2 is XORed with 0x12 and gives 0xFF203052.
      row[x] = argb ^ static_cast<uint32_t>(x * 0x10 + y);
    }
  }
  image.UnlockBuffer(lockReadWrite);
  SSystem::SSmartBuffer file;
  Check(ZGLImageEncoderManager::EncodeImage(&file, &image, u"image/png", nullptr) == 0);
  return BufferBytes(file);
}

inline std::vector<uint8_t> SilentWave() {
  // Mono 16-bit PCM at 22050 Hz (0x5622), thus 44100 bytes a second (0xAC44). The RIFF size 36 + 8
  // is the whole 52 bytes less the first 8.
  static const uint8_t kHeader[44] = {'R', 'I', 'F', 'F', 36 + 8, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      16,  0,   0,   0,   1,      0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0,
                                      2,   0,   16,  0,   'd',    'a', 't', 'a', 8, 0, 0, 0};
  std::vector<uint8_t> bytes(kHeader, kHeader + 44);
  // Appends the 8 zero data bytes the header declares, which are four silent samples.
  bytes.resize(52, 0);
  return bytes;
}

// The name is not owned; it must outlive the Archive call that reads it.
struct Entry {
  const char16_t* name;
  std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> Archive(const std::vector<Entry>& entries) {
  using OXMIR::ZGLArchiveFile;
  ZGLArchiveFile::Directory table;
  // The directory, with each entry's size, is filled before the archive is opened with it; the
  // contents follow in the same order.
  for (const Entry& entry : entries) {
    ZGLArchiveFile::ENTRY_INFO info = {};
    info.nBytes = entry.bytes.size();
    Check(table.AddEntry(entry.name, info, nullptr) >= 0);
  }
  SSystem::SSmartBuffer file;
  {
    ZGLArchiveFile archive;
    Check(archive.Open(&file, false, SSystem::modeCreate | SSystem::modeWrite, &table) == 0);
    for (const Entry& entry : entries) {
      Check(archive.DescendFile(entry.name, nullptr, false) == 0);
      archive.Write(entry.bytes.data(), static_cast<unsigned>(entry.bytes.size()));
      Check(archive.AscendFile() == 0);
    }
    archive.Close();
  }
  // Read only after the archive is closed and destroyed, so nothing still writes to the buffer.
  return BufferBytes(file);
}

struct Assets {
  std::vector<uint8_t> a = Png(8, 8, 0xFF203040);
  std::vector<uint8_t> b = Png(3, 5, 0x80102030);
  std::vector<uint8_t> wave = SilentWave();
};

inline const Assets& GetAssets() {
  static const Assets* assets = [] {
    // The assets are kept until the process ends, so leak tracking is off while they and the
    // engine's own state are allocated.
    __lsan_disable();
    // Has to precede the Assets, whose member initialisers already encode images through the
    // engine.
    ZorvikGL::Initialize();
    auto* made = new Assets;
    __lsan_enable();
    return made;
  }();
  return *assets;
}

// The drawn pixels are dropped; what counts is that the sprite's drawing code runs.
inline void Draw(ZGLSprite& sprite) {
  ZGLMultiImage target;
  ZGLImageInfo info = {};
  info.format = formatARGB;
  info.depth = 32;
  info.width = 64;
  info.height = 64;
  Check(target.CreateBuffer(&info, 0, 1, 0) == 0);
  ZGLPaintBuffer painter;
  Check(painter.AttachTargetImage(&target, nullptr, nullptr) == 0);
  sprite.Draw(&painter, nullptr, ZGLSprite::viewMono);
  painter.DetachTargetImage();
}

}  // namespace skin_fuzz
