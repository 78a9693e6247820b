// Reads arbitrary bytes as the outside data of the sprite filters and the
// mesh highlights. The first byte picks the reader: a tone curve file
// (ZGLSpriteFilterTone::ReadToneFile, below 0x80), the stored data of one
// filter class (0x80 to 0xEF), or of the mesh-warp filter, the mesh
// highlight or the wave highlight (0xF0 and up), each with its grid and
// effector records. A tone file that is refused must leave the tables as
// they were; stored data that reads must write itself out again and read
// back to the same bytes; every filter that read applies itself to a small
// image through the software painter (the mesh warp also runs its effectors
// and bakes), every highlight runs a frame and builds its mesh. Stored mask
// paths open through a document opener that finds nothing, so no input
// reaches the disk.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_blend_alpha.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_mesh_warp.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_shading_off.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_tone.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_transparency_drawer.h"
#include "common/zorvikglx/sprite/zglx_sprite_mesh_highlight.h"
#include "common/zorvikglx/sprite/zglx_stored_path.h"
#include "engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace ZorvikGL;

std::vector<uint8_t> Written(ZGLObject* object) {
  SSystem::SSmartBuffer file;
  FUZZ_CHECK(object->WriteObject(&file) == 0);
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

ZGLSpriteFilter* NewFilter(uint8_t pick) {
  switch (pick % 5) {
    case 0:
      return new ZGLSpriteFilterTone;
    case 1:
      return new ZGLSpriteFilterShadingOff;
    case 2:
      return new ZGLSpriteFilterBlendAlpha;
    case 3:
      return new ZGLSpriteFilterTransparencyDrawer;
    default:
      return new ZGLSpriteFilter;
  }
}

// The filter's frame work on a sprite, then its pixel pass and its
// drawing on a small image through the software painter.
void ApplyToImage(ZGLSpriteFilter* filter) {
  ZGLMultiImage image;
  ZGLMultiImage target;
  if (image.CreateBuffer(9, 7, formatARGB, 32) != 0 || target.CreateBuffer(9, 7, formatARGB, 32) != 0) {
    return;
  }
  ZGLSprite sprite;
  filter->FrameUpdate(&sprite, 16);
  filter->SetFilterParameter(filter->GetFilterParameter1(), filter->GetFilterParameter2());
  ZGLPaintBuffer painter;
  filter->ApplyFilter(&painter, &image);
  const ZGLPaintParam plain{};
  if (painter.AttachTargetImage(&target, nullptr, nullptr) == 0) {
    filter->Draw(&painter, &plain, &image);
    painter.DetachTargetImage();
  }
}

void ReadToneFile(const uint8_t* data, size_t size) {
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  ZGLSpriteFilterTone filter;
  uint8_t marked[256];
  std::memset(marked, 0x5A, sizeof(marked));
  filter.SetToneTables(marked, marked, marked, marked, 0xA5);
  if (filter.ReadToneFile(&input) != 0) {
    FUZZ_CHECK(filter.GetToneFlags() == 0xA5);
    for (int channel = 0; channel < 4; ++channel) {
      FUZZ_CHECK(std::memcmp(filter.GetToneTable(channel), marked, 256) == 0);
    }
  }
  filter.SetFilterParameter(size != 0 ? data[0] : 0, 0);
  ApplyToImage(&filter);
}

// What a new Object that read bytes writes.
template <class Object>
std::vector<uint8_t> ReadBack(const std::vector<uint8_t>& bytes) {
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  Object copy;
  FUZZ_CHECK(copy.ReadObject(&input) == 0);
  return Written(&copy);
}

// Stored data of a mesh warp or a highlight: read, written back to the
// same bytes, duplicated, and run for a frame. A duplicate's data reads;
// a mesh warp's copy writes the source's bytes unless it has effectors
// (bare ones copy to null records, which read as nothing), a highlight's
// reads back to its own bytes (a wave's copy starts at centre 0).
template <class Object>
void ReadMeshData(const uint8_t* data, size_t size) {
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  Object object;
  if (object.ReadObject(&input) != 0) {
    return;
  }
  const std::vector<uint8_t> bytes = Written(&object);
  FUZZ_CHECK(ReadBack<Object>(bytes) == bytes);
  std::unique_ptr<ZGLObject> duplicate(object.Duplicate());
  FUZZ_CHECK(duplicate != nullptr);
  const std::vector<uint8_t> copied = Written(duplicate.get());
  const std::vector<uint8_t> copiedBack = ReadBack<Object>(copied);
  if constexpr (std::is_base_of_v<ZGLSpriteFilter, Object>) {
    FUZZ_CHECK(object.GetEffectorCount() != 0 || copied == bytes);
    ApplyToImage(&object);
  } else {
    FUZZ_CHECK(copiedBack == copied);
    object.FrameUpdate(16);
    object.PrepareRender();
  }
}

void ReadStoredMesh(uint8_t pick, const uint8_t* data, size_t size) {
  switch (pick % 3) {
    case 0:
      ReadMeshData<ZGLSpriteFilterMeshWarp>(data, size);
      break;
    case 1:
      ReadMeshData<ZGLSpriteMeshHighlight>(data, size);
      break;
    default:
      ReadMeshData<ZGLSpriteWaveHighlight>(data, size);
      break;
  }
}

void ReadStoredData(uint8_t pick, const uint8_t* data, size_t size) {
  SSystem::SOffsetFileOpener nowhere(u"document", u'/', nullptr, false);
  ZGLStoredPathScope document(&nowhere, false);
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  std::unique_ptr<ZGLSpriteFilter> filter(NewFilter(pick));
  if (filter->ReadObject(&input) != 0) {
    return;
  }
  const std::vector<uint8_t> bytes = Written(filter.get());
  SSystem::SMemoryReferenceFile again(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  std::unique_ptr<ZGLSpriteFilter> copy(NewFilter(pick));
  FUZZ_CHECK(copy->ReadObject(&again) == 0);
  FUZZ_CHECK(Written(copy.get()) == bytes);
  std::unique_ptr<ZGLObject> duplicate(filter->Duplicate());
  FUZZ_CHECK(duplicate != nullptr && Written(duplicate.get()) == bytes);
  ApplyToImage(filter.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size < 1 || size > 1 << 20) {
    return 0;
  }
  if (data[0] < 0x80) {
    ReadToneFile(data + 1, size - 1);
  } else if (data[0] < 0xF0) {
    ReadStoredData(data[0], data + 1, size - 1);
  } else {
    ReadStoredMesh(data[0], data + 1, size - 1);
  }
  return 0;
}
