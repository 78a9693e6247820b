// Helpers of the fuzz targets that read stored sprites.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikFuzz {

// The bytes an object writes: as a whole record (class name first) or as its
// own data only.
inline std::vector<uint8_t> WrittenBytes(ZorvikGL::ZGLObject* object, bool record) {
  SSystem::SSmartBuffer file;
  if (record) {
    ZorvikGL::ZGLObject::WriteObjectToStream(object, &file);
  } else {
    object->WriteObject(&file);
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

}  // namespace ZorvikFuzz
