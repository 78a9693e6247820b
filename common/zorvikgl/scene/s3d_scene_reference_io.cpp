// Identifier cross references of the scene's stored records.
#include "common/zorvikgl/scene/s3d_scene_reference_io.h"

#include "common/system/s_limits.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Turns object pointers into identifier strings and back through the mapper. The writer emits one
// string on each path, even when it returns false, so whatever follows in the record keeps its
// place.
bool zglWriteSceneReference(ZGLRecordWriter& writer, ZGLObjectSavingMapper* mapper, SSystem::SObject* object) {
  if (object == nullptr) {
    writer.String(SSystem::SString());
    return true;
  }
  const SSystem::SString name = mapper->GetObjectName(object);
  writer.String(name);
  return name.GetLength() != 0;
}

bool zglReadSceneReference(SSystem::SFileInterface* file, ZGLObjectSavingMapper* mapper, SSystem::SObject*& found) {
  SSystem::SString name;
  // On failure found keeps the caller's value.
  if (!zglReadBoundedString(file, name, SSystem::kMaxSceneIdentifierUnits)) {
    return false;
  }
  // An unknown name still returns true, so a caller must test found as well as the result.
  found = name.GetLength() != 0 ? mapper->FindObject(name) : nullptr;
  return true;
}

}  // namespace ZorvikGL
