// ZorvikGL::S3DCustomShader: the abstract shader of the render device, with
// the values of its uniforms (UniformValue) and a name-sorted map of them
// (UniformMap), and the listener that hears each step of a shader build.
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/s_object.h"
#include "common/system/s_str_sort_array.h"

namespace ZorvikGL {

class S3DCustomShader;

// Uniform type codes: int, float, vec2, vec3, vec4, mat2, mat3, mat4, then
// the resource types (an image object's address per element, so 8 bytes
// here): sampler, image read, image write, image read and write.
enum : uint32_t {
  uniformInt = 0,
  uniformFloat = 1,
  uniformVec2 = 2,
  uniformVec3 = 3,
  uniformVec4 = 4,
  uniformMat2 = 5,
  uniformMat3 = 6,
  uniformMat4 = 7,
  uniformSampler = 8,
  uniformImageRead = 9,
  uniformImageWrite = 10,
  uniformImageReadWrite = 11,
  uniformTypeCount = 12,
};

// Told about each step of building a program (the step codes are the
// program's), and whether the step succeeded.
class ZORVIK_API S3DShaderBuildListener {
 public:
  virtual ~S3DShaderBuildListener() = default;
  virtual void OnBuildStep(S3DCustomShader* program, int step, bool succeeded) = 0;
};

class ZORVIK_API S3DCustomShader : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DCustomShader, SSystem::SObject)

 public:
  // The value of one uniform: count elements of one type, inline up to
  // kInlineBytes, on the heap beyond.
  class ZORVIK_API UniformValue {
   public:
    static constexpr unsigned kInlineBytes = 64;

    UniformValue() = default;
    ~UniformValue() { FreeStorage(); }
    UniformValue(const UniformValue&) = delete;
    UniformValue& operator=(const UniformValue&) = delete;

    // Bytes of one element of a type code (0 for an unknown code).
    static unsigned ElementSize(uint32_t type);
    static bool IsResourceType(uint32_t type) { return type >= uniformSampler && type < uniformTypeCount; }

    // Storage for count elements of type, zero-filled and marked changed.
    // Heap storage is kept while it is large enough.
    void Allocate(uint32_t type, uint32_t count);
    // Takes type and count (reallocating when they differ) and the bytes;
    // 1 when the bytes changed, else 0.
    int SetValue(uint32_t type, const void* data, uint32_t count);
    // Stores without changing the held type or count: the smaller of the
    // two byte sizes is copied when it differs. A different type is refused
    // unless both are resource types. True when the bytes changed.
    bool UpdateValue(uint32_t type, const void* data, uint32_t count);
    void FreeStorage();

    uint32_t GetType() const { return m_nType; }
    uint32_t GetCount() const { return m_nCount; }
    uint64_t GetByteSize() const { return uint64_t{m_nCount} * ElementSize(m_nType); }
    const void* GetData() const { return m_pData; }
    void* GetData() { return m_pData; }
    bool HasValue() const { return m_pData != nullptr; }
    bool IsChanged() const { return m_bChanged != 0; }
    void SetChanged(bool changed) { m_bChanged = changed ? 1 : 0; }

   private:
    uint32_t m_nType = 0;
    uint32_t m_nCount = 0;
    void* m_pData = nullptr;
    alignas(8) uint8_t m_inline[kInlineBytes] = {};
    uint8_t m_bOwnsHeap = 0;
    uint8_t m_bChanged = 0;
    uint64_t m_nHeapBytes = 0;
  };

  class ZORVIK_API UniformMap : public SSystem::SStrSortObjectArray<UniformValue> {
   public:
    // The named value, created empty when absent, takes the value; 1 when
    // it changed.
    int SetUniform(const char16_t* name, uint32_t type, const void* data, uint32_t count);
  };

  S3DCustomShader() = default;
  ~S3DCustomShader() override = default;

  virtual void DeleteProgram() = 0;
  virtual const SSystem::SString& GetBuildLog() const = 0;
  virtual const SSystem::SString& GetErrorSource() const = 0;
  virtual void AddUniform(const char16_t* name, uint32_t type, uint32_t count) = 0;
  virtual int FindUniform(const char16_t* name) const = 0;
  virtual int SetUniform(int index, uint32_t type, const void* data, uint32_t count) = 0;

 protected:
  // Taken around walks over the uniforms that may meet other threads.
  SSystem::SCriticalSection m_lockShader;
};

}  // namespace ZorvikGL
