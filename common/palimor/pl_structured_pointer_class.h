// Palimor::PLStructuredPointerClass: a structure class: named members of
// scalar, array or structure type at computed byte offsets, the default
// bytes of a new instance, one base structure and further embedded ones,
// and the conversion of values to the structure. Its values are
// Palimor::PLStructuredPointer views (element kind 9) of array buffers.
//
// A class is laid out once (base, members, embedded structures, then
// CompleteMembers) and read by every script thread afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/palimor/pl_typed_array_pointer_class.h"
#include "common/system/s_array.h"
#include "common/system/s_string.h"

namespace Palimor {

class PLArrayBuffer;

class ZORVIK_API PLStructuredPointerClass : public PLTypedArrayPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLStructuredPointerClass, PLTypedArrayPointerClass)

 public:
  struct Member {
    SSystem::SString name;
    uint32_t offset = 0;
    uint32_t size = 0;   // count × element size for arrays
    uint32_t flags = 0;  // modifiers passed on to the member's values
    int32_t kind = 0;    // 0-8 scalar, 9 array or structure
    PLClass* type = nullptr;  // scalar class, structure class or pointer class (borrowed)
    PLObject* defaultValue = nullptr;  // one reference, or null
    PLDescription* description = nullptr;
    uint32_t hash = 0;  // PLMemberTable::HashName of the name
  };

  PLStructuredPointerClass(PLClass* classClass, const char16_t* name);
  ~PLStructuredPointerClass() override;

  uint32_t GetSize() const { return m_nSize; }
  uint32_t GetAlignment() const { return m_nAlignment; }
  const SSystem::SArray<uint8_t>& GetDefaultBytes() const { return m_defaultBytes; }
  int32_t GetMemberTotal() const { return static_cast<int32_t>(m_members.size()); }
  const Member& GetMemberAt(int32_t index) const { return m_members[index]; }
  // The member of name, or null.
  const Member* FindMember(const char16_t* name) const;
  // The same with the name's length and PLMemberTable::HashName known.
  const Member* FindMemberKeyed(const char16_t* name, unsigned length, uint32_t hash) const;
  // The member a parsed name stands for, or null: found once per token and
  // kept in this class, so that a statement run again reads it at once.
  // Any thread may look up and keep at the same time.
  const Member* FindMemberOfToken(const PLCodeSymbol* symbol) const;
  // False when no member has a name of hash (PLMemberTable::HashName):
  // a statement can tell that a name is no member without a search.
  bool MayHaveMember(uint32_t hash) const {
    const uint64_t bits = NameBits(hash);
    return (m_nNameBits & bits) == bits;
  }
  // True when no member's name is also one of the class's functions (which
  // a member look-up finds first): then a store into a member needs no
  // function search. Kept under the class stamp, which every change of the
  // functions or the members moves; any thread may ask and keep.
  bool HasNoFunctionNamedAsMember() const;

  // The base: PLClass's, then the base structure's members, size, packing
  // and alignment (not its default bytes), embedded at offset 0.
  void SetBaseClass(PLContext* context, PLClass* base);
  // PLClass's, then the structure laid after the members so far at its
  // alignment, with the members this class has no name for.
  void AddInterface(PLContext* context, PLClass* structure);
  // Appends a member (default value reference taken over). A name this
  // class has already is refused ("name は二重定義です") and the first
  // member stays.
  void DefineMember(PLContext* context, const char16_t* name, PLClass* type, uint32_t flags, uint32_t arrayCount,
                    PLObject* defaultValue, PLDescription* description);
  // The size rounded to the alignment; default bytes kept only when one is
  // nonzero.
  void CompleteMembers(PLContext* context);
  // count structures in a new zero-filled buffer, each holding the default
  // bytes; null after raising when the bytes pass the buffer cap.
  PLArrayBuffer* NewArrayBuffer(PLContext* context, uint32_t count);
  // Member-table indexes by ascending offset (the first of equal offsets
  // first); kept for later calls.
  const std::vector<int32_t>& SortMembersByOffset();
  // Where structure's layout lies inside this one: 0 for this class, -1
  // when nowhere.
  int64_t FindBaseOffset(const PLClass* structure) const;

  void Initialize(PLContext* context) override;
  // A null structure pointer of the size so far as the instance template.
  void DefineMembers(PLContext* context) override;
  void CompleteDefinition(PLContext* context) override;
  PLObject* NewDefaultInstance(PLContext* context) override;
  PLObject* CastObject(PLContext* context, PLObject* object, int flag) override;
  void WriteInstanceFields(PLContext* context, SSystem::SString& text) override;
  uint32_t GetElementSize() override { return m_nSize; }
  uint32_t GetElementAlignment() override { return m_nAlignment; }
  const char16_t* GetElementTypeName() override { return GetName(); }
  void ReleaseMembers() override;

  // Writes value into bytes at offset as a member of kind and type of
  // byteSize bytes would be written (lists for structures and arrays);
  // false after raising.
  static bool StoreDefaultValue(PLContext* context, SSystem::SArray<uint8_t>& bytes, uint32_t offset,
                                uint32_t byteSize, int32_t kind, PLClass* type, PLObject* value);

 protected:
  struct Embedded {
    PLStructuredPointerClass* structure;  // one reference
    uint32_t offset;
  };

  // Inserts by name; false when the name is there already.
  bool InsertMember(Member member);
  // Forgets the kept token answers (the member indexes move) and moves the
  // class stamp (a member's name may now meet a function's).
  void ForgetKeptMembers();
  // Two of 64 bits chosen by a name's hash.
  static uint64_t NameBits(uint32_t hash) { return (uint64_t{1} << (hash & 63)) | (uint64_t{1} << ((hash >> 6) & 63)); }
  void ClearLayout();

  SSystem::SArray<uint8_t> m_defaultBytes;
  std::vector<Member> m_members;  // sorted by name
  std::vector<int32_t> m_order;   // by offset, built on demand
  std::vector<Embedded> m_embedded;
  uint32_t m_nSize = 0;
  uint32_t m_nPacking = 8;
  uint32_t m_nAlignment = 1;
  uint64_t m_nNameBits = 0;  // NameBits of every member's name
  // Kept token answers, by the token's serial: (serial << 16) | (index + 1),
  // 0 when empty. One word each, so a reader never sees half an answer.
  static constexpr unsigned kKeptMembers = 16;
  mutable std::atomic<uint64_t> m_keptMembers[kKeptMembers] = {};
  // The class stamp under which HasNoFunctionNamedAsMember was last found
  // true; no stamp at first.
  mutable std::atomic<uint64_t> m_nUnshadowedStamp{UINT64_MAX};
};

// The class as a structure class, or null.
inline PLStructuredPointerClass* AsStructureClass(PLClass* type) {
  return type != nullptr ? vkl_cast<PLStructuredPointerClass>(type) : nullptr;
}

}  // namespace Palimor
