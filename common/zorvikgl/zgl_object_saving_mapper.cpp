// Object references through the saving mapper.
#include "common/zorvikgl/zgl_object_saving_mapper.h"

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLObjectSavingMapper, "ZorvikGL::ZGLObjectSavingMapper", SSystem::SObject)

ZGLObjectSavingMapper* ZGLObjectSavingMapper::GetCurrentMapper() {
  return vkl_cast<ZGLObjectSavingMapper>(SSystem::SThread::GetLocalStorage(u"ZGLObjectSavingMapper"));
}

int ZGLObjectSavingMapper::WriteObjectReference(SSystem::SFileInterface* file, SSystem::SObject* object) {
  SSystem::SString name;
  if (object != nullptr) {
    name = GetObjectName(object);
  }
  const unsigned count = name.GetLength();
  uint8_t bytes[4];
  // The count goes out even when it is 0, so a null or unnamed object still leaves a complete
  // record of four bytes. A name of 3 units takes 4 + 3 * 2 = 10 bytes.
  OXMIR::StoreLittleEndian32(bytes, count);
  if (file->Write(bytes, 4) == 4) {
    for (unsigned i = 0; i < count; ++i) {
      OXMIR::StoreLittleEndian16(bytes, static_cast<uint16_t>(name[i]));
      file->Write(bytes, 2);
    }
  }
  // Null and unnamed objects leave identical records; only this result tells the caller that a
  // reference was lost.
  return object != nullptr && count == 0 ? 1 : 0;
}

ZGLObject* ZGLObjectSavingMapper::ReadObjectReference(SSystem::SFileInterface* file) {
  SSystem::SString name;
  // A count of 0 is a valid null reference, so the mapper is not asked to find an empty name.
  if (file->ReadString(name) != 0 || name.GetLength() == 0) {
    return nullptr;
  }
  SSystem::SObject* found = FindObject(name);
  // The writer takes any SObject, but only a ZGLObject can be returned here, hence the cast.
  return found != nullptr ? vkl_cast<ZGLObject>(found) : nullptr;
}

}  // namespace ZorvikGL
