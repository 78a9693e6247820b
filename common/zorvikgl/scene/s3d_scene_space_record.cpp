// The stored record of a space: its layer data, its lists as identifiers
// of the thread's saving mapper, its custom shader's identifier and its
// shader parameters.
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/s3d_scene_animation.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_reference_io.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

namespace {

// Saves and restores a space as one flat sequence: nine 32-bit words of layer data, the child,
// item and animation lists, the shader's identifier, then the shader parameters. WriteObject
// gathers it all in a writer and puts it in the file at the end, while ReadObject takes it from
// the file piece by piece and changes the space as it goes. Both sides must keep the same order
// and sizes, as no tags mark the parts. Objects are named through the mapper, so a read only links
// to objects the mapper can find.
constexpr unsigned kInfoWords = 9;

// Bytes one element of a uniform type takes in the record: resource types
// (image addresses in memory) keep a 32-bit slot that is written as 0.
unsigned StoredElementSize(uint32_t type) {
  // For a resource type this can differ from ElementSize, the size in memory, so file sizes are
  // worked out with this function and buffer sizes with ElementSize.
  return S3DCustomShader::UniformValue::IsResourceType(type) ? 4 : S3DCustomShader::UniformValue::ElementSize(type);
}

// Writes a list of objects as a count and their identifiers; false when an
// object has no identifier (an empty one is written in its place).
template <class T>
bool WriteList(ZGLRecordWriter& writer, ZGLObjectSavingMapper* mapper, const SSystem::SArray<T*>& list) {
  bool named = true;
  writer.U32(list.GetLength());
  for (T* object : list) {
    const SSystem::SString name = mapper->GetObjectName(object);
    // The loop goes on after a missing name, so the number of strings still matches the count
    // already written.
    named = named && name.GetLength() != 0;
    writer.String(name);
  }
  return named;
}

void WriteParameters(ZGLRecordWriter& writer, S3DCustomShader::UniformMap& table) {
  uint32_t count = 0;
  for (unsigned i = 0; i < table.GetLength(); ++i) {
    // This test must stay the same as the skip in the loop below, or the count would not match the
    // parameters that follow it.
    count += table.GetValueAt(i) != nullptr && table.GetValueAt(i)->HasValue() ? 1 : 0;
  }
  writer.U32(count);
  for (unsigned i = 0; i < table.GetLength(); ++i) {
    const S3DCustomShader::UniformValue* value = table.GetValueAt(i);
    if (value == nullptr || !value->HasValue()) {
      continue;
    }
    writer.String(table.GetKeyAt(i)).U32(value->GetType()).U32(value->GetCount());
    const unsigned size = value->GetCount() * StoredElementSize(value->GetType());
    if (S3DCustomShader::UniformValue::IsResourceType(value->GetType())) {
      for (unsigned j = 0; j < value->GetCount(); ++j) {
        writer.U32(0);
      }
    } else {
      writer.Bytes(value->GetData(), size);
    }
  }
}

// A count of entries of at least minBytes each: false when it is short,
// past the cap or more than the file holds.
bool ReadListCount(SSystem::SFileInterface* file, uint32_t& count, unsigned minBytes) {
  // The product is formed in 64 bits so that it cannot wrap. With minBytes 12, a count of 10 needs
  // at least 120 bytes left in the file.
  return zglReadCount(file, count) && count <= SSystem::kMaxSceneSpaceEntries &&
         uint64_t{count} * minBytes <= zglBytesLeftInFile(file);
}

// Reads one shader parameter into space; false for a bad one.
bool ReadParameter(SSystem::SFileInterface* file, S3DScene::LocalShader& shader) {
  SSystem::SString name;
  uint32_t type;
  uint32_t count;
  // The type is checked before it picks an element size, and the count is capped before it is
  // multiplied by that size.
  if (!zglReadBoundedString(file, name, SSystem::kMaxSceneIdentifierUnits) || !zglReadCount(file, type) ||
      !zglReadCount(file, count) || type >= uniformTypeCount ||
      count > static_cast<uint32_t>(SSystem::kMaxShaderUniformElements)) {
    return false;
  }
  const unsigned size = count * StoredElementSize(type);
  if (size > zglBytesLeftInFile(file)) {
    return false;
  }
  ZGLRecordReader reader;
  // Resource slots are loaded too, although their values are not used: three of them take 12 bytes
  // of the record.
  if (!reader.Load(file, size)) {
    return false;
  }
  SSystem::SArray<uint8_t> data;
  // Sized for memory, not for the file; the two lengths agree only where the stored and in-memory
  // element sizes do.
  data.SetLength(count * S3DCustomShader::UniformValue::ElementSize(type));
  if (!S3DCustomShader::UniformValue::IsResourceType(type)) {
    reader.Bytes(data.GetData(), size);
  }
  shader.SetShaderParameter(name, type, data.GetData(), count);
  return true;
}

}  // namespace

int S3DScene::Space::WriteObject(SSystem::SFileInterface* file) {
  ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
  if (mapper == nullptr) {
    return 1;
  }
  ZGLRecordWriter writer;
  // These nine values are the block that kInfoWords counts, 36 bytes in all; a field added here
  // needs the constant and ReadObject changed with it. m_flags is not among them, so a read does
  // not restore it.
  writer.U32(m_flagsCombined).U32(m_maskCombinedClass).U32(m_maskClass).U32(m_maskLayeredClass);
  writer.I32(m_nLayerOrder).U32(m_nLayerRequirements).F32(m_fLayerTransparency);
  writer.I32(m_nFrontEnvironment).I32(m_nBackEnvironment);
  bool named = WriteList(writer, mapper, m_arrayChildren);
  // WriteList stands before the && so that it runs even when an earlier list had an unnamed
  // object; the other way round, the list would be left out of the record.
  named = WriteList(writer, mapper, m_arrayItems) && named;
  named = WriteList(writer, mapper, m_arrayAnimations) && named;
  writer.String(m_pCustomShader != nullptr ? mapper->GetObjectName(m_pCustomShader) : SSystem::SString());
  WriteParameters(writer, m_parameters);
  // The record is written even when a name was missing, and the result is then 1.
  return writer.WriteTo(file) && named ? 0 : 1;
}

int S3DScene::Space::ReadObject(SSystem::SFileInterface* file) {
  ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
  if (mapper == nullptr) {
    return 1;
  }
  // The old contents go before anything is read, so a later failure leaves the space emptied or
  // partly filled, not as it was. Only the missing mapper above leaves it untouched.
  DetachAllChildSpaces();
  DetachAllItems();
  RemoveAllAnimations();
  ClearShaderParameters();
  m_pCustomShader = nullptr;
  ZGLRecordReader reader;
  if (!reader.Load(file, kInfoWords * 4)) {
    return 1;
  }
  m_flagsCombined = reader.U32();
  m_maskCombinedClass = reader.U32();
  m_maskClass = reader.U32();
  m_maskLayeredClass = reader.U32();
  m_nLayerOrder = reader.I32();
  m_nLayerRequirements = reader.U32();
  m_fLayerTransparency = reader.F32();
  m_nFrontEnvironment = reader.I32();
  m_nBackEnvironment = reader.I32();
  bool refused = false;
  uint32_t count;
  if (!ReadListCount(file, count, 4)) {
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SSystem::SObject* found;
    if (!zglReadSceneReference(file, mapper, found)) {
      return 1;
    }
    // An identifier that gives no object, or one of another class, is passed over without failing
    // the read.
    if (auto* space = found != nullptr ? vkl_cast<Space>(found) : nullptr) {
      // AddChildSpace is called first so that one refusal does not stop later children from being
      // added. The rest of the record is still read, and the refusal shows only in the final
      // result.
      refused = AddChildSpace(space) != 0 || refused;
    }
  }
  if (!ReadListCount(file, count, 4)) {
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SSystem::SObject* found;
    if (!zglReadSceneReference(file, mapper, found)) {
      return 1;
    }
    if (auto* item = found != nullptr ? vkl_cast<Item>(found) : nullptr) {
      AddItem(item);
    }
  }
  if (!ReadListCount(file, count, 4)) {
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SSystem::SObject* found;
    if (!zglReadSceneReference(file, mapper, found)) {
      return 1;
    }
    if (auto* animation = found != nullptr ? vkl_cast<Timer>(found) : nullptr) {
      AddAnimation(animation);
    }
  }
  SSystem::SObject* shader;
  if (!zglReadSceneReference(file, mapper, shader)) {
    return 1;
  }
  m_pCustomShader = shader != nullptr ? vkl_cast<S3DCustomShader>(shader) : nullptr;
  // Twelve bytes is the least a parameter takes: four each for its name, type and element count.
  if (!ReadListCount(file, count, 12)) {
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadParameter(file, *this)) {
      return 1;
    }
  }
  return refused ? 1 : 0;
}

}  // namespace ZorvikGL
