// Reads arbitrary bytes as the outside data of the sprite filters. The
// first byte picks the reader: a tone curve file (ZGLSpriteFilterTone::
// ReadToneFile), or the stored data of one filter class. A tone file that is
// refused must leave the tables as they were; stored data that reads must
// write itself out again and read back to the same bytes; every filter that
// read applies itself to a small image. Stored mask paths open through a
// document opener that finds nothing, so no input reaches the disk.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_blend_alpha.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_shading_off.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_tone.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_transparency_drawer.h"
#include "common/zorvikglx/sprite/zglx_stored_path.h"
#include "engine_fuzz_support.h"

namespace {

using namespace ZorvikGL;

void Check(bool condition) {
  if (!condition) {
    abort();
  }
}

std::vector<uint8_t> Written(ZGLObject* object) {
  SSystem::SSmartBuffer file;
  Check(object->WriteObject(&file) == 0);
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

void ApplyToImage(ZGLSpriteFilter* filter) {
  ZGLMultiImage image;
  if (image.CreateBuffer(9, 7, formatARGB, 32) != 0) {
    return;
  }
  filter->SetFilterParameter(filter->GetFilterParameter1(), filter->GetFilterParameter2());
  if (vkl_cast<ZGLSpriteFilterShadingOff>(filter) == nullptr) {
    filter->ApplyFilter(nullptr, &image);
  }
}

void ReadToneFile(const uint8_t* data, size_t size) {
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  ZGLSpriteFilterTone filter;
  uint8_t marked[256];
  std::memset(marked, 0x5A, sizeof(marked));
  filter.SetToneTables(marked, marked, marked, marked, 0xA5);
  if (filter.ReadToneFile(&input) != 0) {
    Check(filter.GetToneFlags() == 0xA5);
    for (int channel = 0; channel < 4; ++channel) {
      Check(std::memcmp(filter.GetToneTable(channel), marked, 256) == 0);
    }
  }
  filter.SetFilterParameter(size != 0 ? data[0] : 0, 0);
  ApplyToImage(&filter);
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
  Check(copy->ReadObject(&again) == 0);
  Check(Written(copy.get()) == bytes);
  std::unique_ptr<ZGLObject> duplicate(filter->Duplicate());
  Check(duplicate != nullptr && Written(duplicate.get()) == bytes);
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
  } else {
    ReadStoredData(data[0], data + 1, size - 1);
  }
  return 0;
}
