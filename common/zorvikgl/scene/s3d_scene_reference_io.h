// Cross references of the scene's stored records: an object is written as
// the identifier text the thread's saving mapper gives it (u32 count of
// UTF-16 units, then the units), and read back by looking that text up.
#pragma once

namespace SSystem {
class SFileInterface;
class SObject;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLObjectSavingMapper;
class ZGLRecordWriter;

// Writes object's identifier (empty for null); false when a set object has
// no identifier (an empty one is written in its place, so the reference
// is lost when read back).
bool zglWriteSceneReference(ZGLRecordWriter& writer, ZGLObjectSavingMapper* mapper, SSystem::SObject* object);

// Reads an identifier of at most the limits header's identifier units:
// false for one that is too long or short; found is null for an empty
// identifier or one the mapper does not know.
bool zglReadSceneReference(SSystem::SFileInterface* file, ZGLObjectSavingMapper* mapper, SSystem::SObject*& found);

}  // namespace ZorvikGL
