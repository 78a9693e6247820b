// ZorvikGL::S3DShaderBinary: one cached program of the program-binary cache:
// its shader's name, a header naming its kind and GL binary format, the
// program bytes and the named integer options that describe its variant.
//
// A binary is shared-owned: the cache holds one reference and every
// S3DShaderBinaryRef another, so a binary that a thread found stays whole
// while another thread replaces or drops the cache's entry.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/system/vkl_object.h"

namespace SSystem {
class SFileInterface;
class SOutputStream;
}  // namespace SSystem

namespace ZorvikGL {

class ZORVIK_API S3DShaderBinary : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DShaderBinary, VKLObject)

 public:
  // Kinds (the header's first 32-bit word).
  static constexpr uint32_t kindOpenGL = 1;
  static constexpr uint32_t kHeadBytes = 16;
  // Every length of a stored record stays below this.
  static constexpr uint32_t kLengthLimit = 0x1000000;

  S3DShaderBinary() = default;
  S3DShaderBinary(const S3DShaderBinary&) = delete;
  S3DShaderBinary& operator=(const S3DShaderBinary&) = delete;

  // One reference more; Release deletes the binary with its last one. A
  // new binary has one, its creator's.
  void AddRef();
  void Release();

  // Sets the option's value in decimal.
  void SetOption(const char16_t* name, int64_t value);
  // The option's value text, or null.
  const SSystem::SString* GetOption(const char16_t* name) const;
  unsigned GetOptionCount() const { return m_options.GetLength(); }

  // One record at the file's position: 0, or 1 for a short or damaged
  // record (a length beyond what the file still holds is refused before
  // anything is allocated for it).
  int Read(SSystem::SFileInterface* file);
  // 0, or 1 when the 16-byte head cannot be written whole.
  int Write(SSystem::SOutputStream* file);

  // The header's first word; 0 without a header.
  uint32_t GetKind() const;
  bool HasHeader() const { return m_arrayHeader.GetLength() != 0; }

  SSystem::SString m_strName;
  SSystem::SArray<uint8_t> m_arrayHeader;
  SSystem::SArray<uint8_t> m_arrayProgram;

 private:
  ~S3DShaderBinary() override = default;
  void ParseOptionText();
  void BuildOptionText();

  SSystem::SStrSortObjectArray<SSystem::SString> m_options;
  uint8_t m_bOptionsChanged = 0;
  SSystem::SArray<char16_t> m_arrayOptionText;
  int m_nReferences = 1;
};

// A reference to a binary (or to none).
class ZORVIK_API S3DShaderBinaryRef {
 public:
  S3DShaderBinaryRef() = default;
  // Takes over the creator's reference of a new binary.
  static S3DShaderBinaryRef Adopt(S3DShaderBinary* binary) {
    S3DShaderBinaryRef ref;
    ref.m_pBinary = binary;
    return ref;
  }
  explicit S3DShaderBinaryRef(S3DShaderBinary* binary) : m_pBinary(binary) {
    if (m_pBinary != nullptr) {
      m_pBinary->AddRef();
    }
  }
  S3DShaderBinaryRef(const S3DShaderBinaryRef& other) : S3DShaderBinaryRef(other.m_pBinary) {}
  S3DShaderBinaryRef(S3DShaderBinaryRef&& other) noexcept : m_pBinary(other.m_pBinary) { other.m_pBinary = nullptr; }
  S3DShaderBinaryRef& operator=(S3DShaderBinaryRef other) noexcept {
    S3DShaderBinary* held = m_pBinary;
    m_pBinary = other.m_pBinary;
    other.m_pBinary = held;
    return *this;
  }
  ~S3DShaderBinaryRef() {
    if (m_pBinary != nullptr) {
      m_pBinary->Release();
    }
  }

  S3DShaderBinary* Get() const { return m_pBinary; }
  S3DShaderBinary* operator->() const { return m_pBinary; }
  explicit operator bool() const { return m_pBinary != nullptr; }
  // Gives the reference up to the caller.
  S3DShaderBinary* Detach() {
    S3DShaderBinary* held = m_pBinary;
    m_pBinary = nullptr;
    return held;
  }

 private:
  S3DShaderBinary* m_pBinary = nullptr;
};

}  // namespace ZorvikGL
