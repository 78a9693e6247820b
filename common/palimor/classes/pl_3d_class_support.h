// What the 3D native classes ("Material", the libraries, poses, the render
// device, render buffers, vertex and model buffers, render contexts) share:
// constants and structure fields from tables, nested classes, borrowed
// result objects, engine objects of arguments, and the arrays that scripts
// hand to the engine.
//
// Script arrays are typed views of array buffers at any byte offset. An
// array reaches the engine in place when its view holds every byte the
// call's counts ask for and is aligned for its element type; a misaligned
// one reaches it as an aligned copy. Index lists are always copied: the
// engine checks each index against the vertex count before it copies them,
// and another script thread could change one in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_types.h"
#include "common/system/s_object.h"

namespace ZorvikGL {
class S3DMaterial;
class ZGLImageObject;
struct S3DMatrix;
struct S3DVector;
}  // namespace ZorvikGL

namespace Palimor {

class PLStructuredPointerClass;

namespace Class3D {

// Named 64-bit integer constants of a class (modifier const).
struct Constant {
  const char16_t* name;
  int64_t value;
};
void DefineConstants(PLContext* context, PLClass* type, const Constant* rows, size_t count);

// Structure fields in declaration order: the member type by class name (a
// primitive such as "int" or a structure class) and an array count (0: a
// scalar).
struct Field {
  const char16_t* name;
  const char16_t* type;
  uint32_t arrayCount;
};
void DefineFields(PLContext* context, PLStructuredPointerClass* type, const Field* rows, size_t count);

// nested (one reference, taken over) initialised, completed and made a
// member of outer under its name.
void AddNestedClass(PLContext* context, PLClass* outer, PLClass* nested);

// A new native object of className referring to engine without owning it
// (it reads as empty once engine goes); null for a null engine object or a
// missing class.
PLObject* NewBorrowedObject(PLContext* context, const char16_t* className, SSystem::SObject* engine);

// The engine object of argument index as T (an owning holder unwrapped),
// or null.
template <class T>
T* EngineArgument(const PLArguments& arguments, int index) {
  SSystem::SObject* engine = GetNativeEngineObject(arguments.Get(index));
  return engine != nullptr ? vkl_cast<T>(engine) : nullptr;
}
ZorvikGL::S3DMaterial* MaterialArgument(const PLArguments& arguments, int index);
ZorvikGL::ZGLImageObject* ImageArgument(const PLArguments& arguments, int index);

// The bytes of argument index when it is a typed pointer (or structure)
// whose buffer has data and whose view holds count × elementSize bytes (a
// 64-bit product; a negative count is unusable); otherwise null.
uint8_t* ArrayBytes(const PLArguments& arguments, int index, int64_t count, int64_t elementSize);

// An array argument as the engine reads it: the script's bytes in place
// when aligned for T, else an aligned copy (in the object itself when it is
// small, as an index list of a few hundred entries is); null when the view
// is too short.
template <class T>
class ArrayIn {
 public:
  ArrayIn(const PLArguments& arguments, int index, int64_t count, bool alwaysCopy = false)
      : ArrayIn(ArrayBytes(arguments, index, count, sizeof(T)), count, alwaysCopy) {}
  ArrayIn(uint8_t* bytes, int64_t count, bool alwaysCopy = false) {
    if (bytes == nullptr) {
      return;
    }
    if (!alwaysCopy && reinterpret_cast<uintptr_t>(bytes) % alignof(T) == 0) {
      m_pData = reinterpret_cast<const T*>(bytes);
      return;
    }
    const size_t elements = static_cast<size_t>(count);
    T* copy = nullptr;
    if (elements <= kInlineElements) {
      copy = reinterpret_cast<T*>(m_inline);
    } else {
      m_copy.reset(new T[elements]);
      copy = m_copy.get();
    }
    if (elements > 0) {
      std::memcpy(static_cast<void*>(copy), bytes, elements * sizeof(T));
    }
    m_pData = copy;
  }
  ArrayIn(const ArrayIn&) = delete;
  ArrayIn& operator=(const ArrayIn&) = delete;
  const T* Get() const { return m_pData; }

 private:
  static_assert(std::is_trivially_copyable_v<T>);
  static constexpr size_t kInlineElements = 1536 / sizeof(T) > 0 ? 1536 / sizeof(T) : 1;
  const T* m_pData = nullptr;
  alignas(T) unsigned char m_inline[kInlineElements * sizeof(T)];
  std::unique_ptr<T[]> m_copy;
};

// An array the engine writes into: the script's bytes when aligned, else a
// scratch array whose elements Commit copies back.
template <class T>
class ArrayOut {
 public:
  ArrayOut(uint8_t* bytes, int64_t count) : m_pBytes(bytes), m_nCount(count) {
    if (bytes == nullptr) {
      return;
    }
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(T) == 0) {
      m_pData = reinterpret_cast<T*>(bytes);
      return;
    }
    m_scratch.resize(static_cast<size_t>(count));
    if (count > 0) {
      std::memcpy(m_scratch.data(), bytes, static_cast<size_t>(count) * sizeof(T));
    }
    m_pData = m_scratch.data();
  }
  T* Get() const { return m_pData; }
  void Commit() {
    if (!m_scratch.empty()) {
      std::memcpy(m_pBytes, m_scratch.data(), m_scratch.size() * sizeof(T));
    }
  }

 private:
  uint8_t* m_pBytes;
  int64_t m_nCount;
  T* m_pData = nullptr;
  std::vector<T> m_scratch;
};

// Script math structures and the engine's double-precision records.
constexpr uint32_t kVector2DBytes = 8;
constexpr uint32_t kVector3DBytes = 12;
constexpr uint32_t kVector3D4Bytes = 16;
constexpr uint32_t kColor3DBytes = 8;
constexpr uint32_t kMatrix3DBytes = 36;
constexpr uint32_t kMatrix4DBytes = 64;
void LoadMatrix(const uint8_t* bytes, ZorvikGL::S3DMatrix& matrix);
void StoreMatrix(uint8_t* bytes, const ZorvikGL::S3DMatrix& matrix);
void LoadVector(const uint8_t* bytes, ZorvikGL::S3DVector& vector);
void StoreVector(uint8_t* bytes, const ZorvikGL::S3DVector& vector);

template <class T>
T LoadValue(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
template <class T>
void StoreValue(uint8_t* bytes, const T& value) {
  std::memcpy(bytes, &value, sizeof value);
}

}  // namespace Class3D
}  // namespace Palimor
