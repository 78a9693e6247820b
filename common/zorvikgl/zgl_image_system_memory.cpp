// ZorvikGL::ZGLImageSystemMemory and zglGetAddressableImageBuffer.
#include "common/zorvikgl/zgl_image_system_memory.h"

#include <algorithm>

#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

// Gives a record without pixels of its own a packed block of memory to be addressed through.
// zglGetAddressableImageBuffer prefers the record's own pixels; failing that, it looks up the
// memory interface, has UpdateFromImageBuffer fit shape and size to the record, and describes the
// result by the interface's m_info.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageSystemMemory, "ZorvikGL::ZGLImageSystemMemory", ZGLImageBufferInterface)

ZGLImageSystemMemory::~ZGLImageSystemMemory() = default;

int ZGLImageSystemMemory::InvalidateRect(ZGLImageBuffer* record, const ZGLImageRect* rect) { return 0; }

int ZGLImageSystemMemory::UpdateFromImageBuffer(ZGLImageBuffer* record) {
  int64_t pitchLine = int64_t{record->pitchPixel} * record->width;
  int64_t lines = record->height;
  if ((record->format & formatFlagBlock4x4) != 0) {
    // Whole blocks: a row of them spans four lines, however many the
    // record has, and holds every column.
    pitchLine = std::max(pitchLine, ((int64_t{record->width} + 3) / 4 * record->depth + 1) / 2);
    // A height of 5 takes 8 lines. For width 10 at depth 4, the block term above is (3 * 4 + 1) /
    // 2 = 6 bytes a line, and four such lines hold the row's 3 blocks of 8 bytes.
    lines = (lines + 3) & ~int64_t{3};
  }
  const int64_t bytes = pitchLine * lines;
  // Refused shapes return here, before m_info or the memory changes.
  if (record->pitchPixel < 0 || record->width < 0 || record->height < 0 || pitchLine > INT32_MAX ||
      bytes >= SSystem::kMaxImageBlockBytes) {
    return 1;
  }
  m_info.format = record->format;
  m_info.depth = record->depth;
  m_info.width = record->width;
  m_info.height = record->height;
  m_info.ptOrigin = record->ptOrigin;
  m_info.colorClip = record->colorClip;
  m_info.pitchPixel = record->pitchPixel;
  m_info.pitchLine = static_cast<int32_t>(pitchLine);
  m_arrayBytes.Expand(static_cast<unsigned>(bytes));
  return 0;
}

int ZGLImageSystemMemory::UpdateToImageBuffer(ZGLImageBuffer* record, int value) { return 0; }

int ZGLImageSystemMemory::InvalidateAll() { return 0; }

}  // namespace ZorvikGL

extern "C" uint8_t* zglGetAddressableImageBuffer(ZorvikGL::ZGLImageBuffer* record, ZorvikGL::ZGLImageInfo* outInfo) {
  using namespace ZorvikGL;
  if (record == nullptr) {
    return nullptr;
  }
  if (record->pPixels != nullptr) {
    *outInfo = *record;
    return record->pPixels;
  }
  ZGLImageRect region;
  auto* memory = vkl_cast<ZGLImageSystemMemory>(
      ZGLImageBuffer::FindInterface(record, interfaceKindSystemMemory, nullptr, &region, true));
  // Fitting comes before the length test, because a new interface's array has no bytes until then.
  if (memory == nullptr || memory->UpdateFromImageBuffer(record) != 0 || memory->m_arrayBytes.GetLength() == 0) {
    return nullptr;
  }
  *outInfo = memory->m_info;
  return memory->m_arrayBytes.GetData() + ImagePixelOffset(memory->m_info, region.x, region.y);
}
