// The class factory and the object stream record.
#include "common/zorvikgl/zgl_object.h"

#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_heap_memory_hooks.h"
#include "common/system/s_limits.h"
#include "common/system/s_smart_file.h"
#include "common/system/s_str_sort_array.h"
#include "common/zorvikgl/zgl_object_table.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

ZGL_IMPLEMENT_DYNCREATE(ZGLObject, "ZorvikGL::ZGLObject", SSystem::SObject, zglNewObject)

ZGLObject::NewObjectMap* ZGLObject::m_mapNewObjectFunc = nullptr;

namespace {

constexpr uint32_t kObjectSizeUnknown = 0x80000000;

// The file a record is written through: it notes a write that falls short
// anywhere in the record or in those nested in it, so that no object's
// writer has to carry every result up for the record to fail.
class WriteWatchFile : public SSystem::SSmartFile {
  VKL_DECLARE_RUNTIME_CLASS(WriteWatchFile, SSystem::SSmartFile)

 public:
  explicit WriteWatchFile(SSystem::SFileInterface* file) : SSmartFile(nullptr, file, false) {}

  unsigned Write(const void* data, unsigned size) override {
    const unsigned written = SSmartFile::Write(data, size);
    m_bFellShort = m_bFellShort || written != size;
    return written;
  }
  bool FellShort() const { return m_bFellShort; }

 private:
  bool m_bFellShort = false;
};

VKL_IMPLEMENT_RUNTIME_CLASS(WriteWatchFile, "ZorvikGL::WriteWatchFile", SSystem::SSmartFile)

bool WriteUInt32(SSystem::SFileInterface* file, uint32_t value) {
  uint8_t bytes[4];
  OXMIR::StoreLittleEndian32(bytes, value);
  return file->Write(bytes, 4) == 4;
}

// The class name of a record: false for a short read, an empty name (empty
// set: the record of no object), or a count longer than any class name or
// than the file still holds (checked before a byte of the name is read).
bool ReadClassName(SSystem::SFileInterface* file, SSystem::SString& name, bool& empty) {
  uint32_t count;
  empty = false;
  if (!zglReadCount(file, count)) {
    return false;
  }
  empty = count == 0 || count == 0xFFFFFFFF;
  if (empty || count > SSystem::kMaxObjectClassNameUnits || uint64_t{count} * 2 > zglBytesLeftInFile(file)) {
    return false;
  }
  uint8_t bytes[SSystem::kMaxObjectClassNameUnits * 2];
  if (file->Read(bytes, count * 2) != count * 2) {
    return false;
  }
  char16_t* units = name.GetBuffer(count);
  for (uint32_t i = 0; i < count; ++i) {
    units[i] = static_cast<char16_t>(OXMIR::LoadLittleEndian16(bytes + 2 * i));
  }
  name.ReleaseBuffer(static_cast<int>(count));
  return true;
}

}  // namespace

ZGLObject* ZGLObject::Duplicate() { return nullptr; }

int ZGLObject::WriteObject(SSystem::SFileInterface* file) { return 0; }

int ZGLObject::ReadObject(SSystem::SFileInterface* file) { return 0; }

int ZGLObject::Relink() { return 0; }

NewObjectFunc ZGLObject::RegisterNewObjectFunc(const char* className, NewObjectFunc create,
                                               const VKLRuntimeClass* record) {
  SSystem::InitializeHeap();
  if (m_mapNewObjectFunc == nullptr) {
    m_mapNewObjectFunc = new NewObjectMap;
  }
  const SSystem::SString name(className);
  unsigned position;
  if (const int index = m_mapNewObjectFunc->Search(name, position); index >= 0) {
    m_mapNewObjectFunc->GetValueAt(static_cast<unsigned>(index)) = {create, record};
  } else {
    m_mapNewObjectFunc->Insert(name, {create, record});
  }
  return create;
}

int FindBuiltInClass(const char16_t* name) {
  int lo = 0;
  int hi = static_cast<int>(g_countBuiltInClasses) - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int order = SSystem::SString::Compare(g_zglBuiltInClasses[mid].name, name);
    if (order == 0) {
      return mid;
    }
    if (order > 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

NewObjectFunc ZGLObject::FindNewObjectFunc(const SSystem::SString& className) {
  if (const int index = FindBuiltInClass(className); index >= 0 && g_zglBuiltInClasses[index].create != nullptr) {
    return g_zglBuiltInClasses[index].create;
  }
  if (m_mapNewObjectFunc == nullptr) {
    return nullptr;
  }
  const int index = m_mapNewObjectFunc->Find(className);
  return index >= 0 ? m_mapNewObjectFunc->GetValueAt(static_cast<unsigned>(index)).create : nullptr;
}

const VKLRuntimeClass* ZGLObject::FindObjectClass(const SSystem::SString& className) {
  if (const int index = FindBuiltInClass(className); index >= 0 && g_zglBuiltInClasses[index].classOf != nullptr) {
    return g_zglBuiltInClasses[index].classOf();
  }
  if (m_mapNewObjectFunc == nullptr) {
    return nullptr;
  }
  const int index = m_mapNewObjectFunc->Find(className);
  return index >= 0 ? m_mapNewObjectFunc->GetValueAt(static_cast<unsigned>(index)).record : nullptr;
}

bool ZGLObject::IsClassDerivedFrom(const VKLRuntimeClass* record, const VKLRuntimeClass* base) {
  for (; record != nullptr; record = record->m_pBaseClass) {
    if (record == base) {
      return true;
    }
  }
  return false;
}

int ZGLObject::WriteObjectToStream(ZGLObject* object, SSystem::SFileInterface* file) {
  if (object == nullptr) {
    return WriteUInt32(file, 0) ? 0 : 1;
  }
  if (vkl_cast<WriteWatchFile>(file) == nullptr) {
    WriteWatchFile watch(file);
    const int result = WriteObjectToStream(object, &watch);
    return result == 0 && watch.FellShort() ? 1 : result;
  }
  // Class names are ASCII, whose units are its bytes widened: they go out
  // without a conversion (and without memory) unless one is not.
  const char* className = object->GetClassName();
  ZGLRecordWriter header;
  const size_t length = std::strlen(className);
  if (length <= SSystem::kMaxObjectClassNameUnits &&
      std::all_of(className, className + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    header.U32(static_cast<uint32_t>(length));
    for (size_t i = 0; i < length; ++i) {
      const uint8_t unit[2] = {static_cast<uint8_t>(className[i]), 0};
      header.Bytes(unit, 2);
    }
  } else {
    header.String(SSystem::SString(className));
  }
  if (!header.WriteTo(file)) {
    return 1;
  }
  // The size is filled in behind the data once it is known; a file that
  // cannot go back keeps the placeholder.
  const uint64_t sizeAt = file->GetPosition();
  WriteUInt32(file, kObjectSizeUnknown);
  const int result = object->WriteObject(file);
  const uint64_t end = file->GetPosition();
  const auto signedSizeAt = static_cast<int64_t>(sizeAt);
  const auto signedEnd = static_cast<int64_t>(end);
  if (signedSizeAt >= 0 && signedEnd >= signedSizeAt + 4 && end - sizeAt < kObjectSizeUnknown) {
    if (file->Seek(signedSizeAt, SSystem::SFileInterface::SeekBegin) == sizeAt) {
      WriteUInt32(file, static_cast<uint32_t>(end - sizeAt - 4));
    }
    file->Seek(signedEnd, SSystem::SFileInterface::SeekBegin);
  }
  return result;
}

ZGLObject* ZGLObject::ReadObjectFromStream(SSystem::SFileInterface* file) {
  ZGLObject* object;
  ReadObjectRecord(file, &object);
  return object;
}

int ZGLObject::ReadObjectRecord(SSystem::SFileInterface* file, ZGLObject** result, const VKLRuntimeClass* expected) {
  return ReadObjectRecord(file, result, expected, nullptr, nullptr);
}

int ZGLObject::ReadObjectRecord(SSystem::SFileInterface* file, ZGLObject** result, const VKLRuntimeClass* expected,
                                PrepareFunc prepare, const void* context) {
  *result = nullptr;
  SSystem::SString name;
  bool empty;
  if (!ReadClassName(file, name, empty)) {
    return empty ? 0 : 1;
  }
  if (expected != nullptr && !IsClassDerivedFrom(FindObjectClass(name), expected)) {
    return 1;
  }
  const NewObjectFunc create = FindNewObjectFunc(name);
  if (create == nullptr) {
    return 1;
  }
  VKLObject* created = create();
  if (created == nullptr) {
    return 1;
  }
  auto* object = vkl_cast<ZGLObject>(created);
  uint32_t size;
  if (object == nullptr || !zglReadCount(file, size) || (size < kObjectSizeUnknown && size > zglBytesLeftInFile(file))) {
    delete created;
    return 1;
  }
  if (prepare != nullptr) {
    prepare(object, context);
  }
  const uint64_t start = file->GetPosition();
  if (object->ReadObject(file) != 0) {
    delete object;
    return 1;
  }
  if (size < kObjectSizeUnknown && static_cast<int64_t>(start) >= 0) {
    file->Seek(static_cast<int64_t>(start + size), SSystem::SFileInterface::SeekBegin);
  }
  *result = object;
  return 0;
}

}  // namespace ZorvikGL
