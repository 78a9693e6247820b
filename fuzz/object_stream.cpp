// Reads arbitrary bytes as object stream records and object references, from
// a seekable and from an unseekable file: every read ends inside the input,
// behind a record whose size it believes, and nothing a record names is
// reserved before the input shows it holds it.
#include <cstdint>
#include <cstdlib>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_object.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "fuzz/fuzz_check.h"

namespace {

// Reads as many bytes as its first byte says, and fails when that is odd.
class FuzzRecordObject : public ZorvikGL::ZGLObject {
 public:
  int ReadObject(SSystem::SFileInterface* file) override {
    uint8_t count = 0;
    if (file->Read(&count, 1) != 1) {
      return 0;
    }
    uint8_t bytes[255];
    file->Read(bytes, count);
    return count & 1;
  }
};

VKLObject* NewFuzzRecordObject() { return new FuzzRecordObject; }
VKLObject* NewFuzzPlainObject() { return new SSystem::SObject; }

// Any name of up to 3 units is known; "x" is no engine object.
class FuzzMapper : public ZorvikGL::ZGLObjectSavingMapper {
 public:
  ZorvikGL::ZGLObject known;
  SSystem::SObject plain;
  SSystem::SString GetObjectName(SSystem::SObject* object) override { return SSystem::SString(u"k"); }
  SSystem::SObject* FindObject(const char16_t* name) override {
    if (SSystem::SString::Compare(name, u"x") == 0) {
      return &plain;
    }
    return SSystem::SString(name).GetLength() <= 3 ? &known : nullptr;
  }
};

// An unseekable view of the input.
class FuzzStreamFile : public SSystem::SMemoryReferenceFile {
 public:
  using SMemoryReferenceFile::SMemoryReferenceFile;
  bool IsSeekable() override { return false; }
};

void ReadRecords(SSystem::SFileInterface& file, uint64_t length) {
  for (int i = 0; i < 64; ++i) {
    ZorvikGL::ZGLObject* object = ZorvikGL::ZGLObject::ReadObjectFromStream(&file);
    FUZZ_CHECK(file.GetPosition() <= length);
    if (object == nullptr) {
      break;
    }
    delete object;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikGL::ZGLObject::RegisterNewObjectFunc("F", &NewFuzzRecordObject);
  ZorvikGL::ZGLObject::RegisterNewObjectFunc("P", &NewFuzzPlainObject);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x10000) {
    return 0;
  }
  auto* bytes = const_cast<uint8_t*>(data + 1);
  const unsigned length = static_cast<unsigned>(size - 1);
  switch (data[0] % 3) {
    case 0: {
      SSystem::SMemoryReferenceFile file(bytes, length);
      ReadRecords(file, length);
      break;
    }
    case 1: {
      FuzzStreamFile file(bytes, length);
      ReadRecords(file, length);
      break;
    }
    default: {
      SSystem::SMemoryReferenceFile file(bytes, length);
      FuzzMapper mapper;
      for (int i = 0; i < 64; ++i) {
        ZorvikGL::ZGLObject* found = mapper.ReadObjectReference(&file);
        FUZZ_CHECK(found == nullptr || found == &mapper.known);
        if (found == nullptr) {
          break;
        }
      }
      break;
    }
  }
  return 0;
}
