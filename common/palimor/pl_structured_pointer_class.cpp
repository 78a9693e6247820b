// Palimor::PLStructuredPointerClass: layout, members, defaults, embedded
// structures and casts of structure classes.
#include "common/palimor/pl_structured_pointer_class.h"

#include <algorithm>
#include <cstring>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"

namespace Palimor {

// Lays out the bytes of a structure: each member gets an offset, size and element kind, and the
// same layout then drives buffer creation, default values, casts and listing. A base structure
// sits at offset 0, interface structures and own members are appended behind what is already laid
// out, and CompleteMembers rounds the final size. Members are stored sorted by name for searching,
// while a separate index gives them in offset order. Any insertion or clearing shifts member
// indexes, so it also drops that index and the per-token slots and notes a class change.
VKL_IMPLEMENT_RUNTIME_CLASS(PLStructuredPointerClass, "Palimor::PLStructuredPointerClass", PLTypedArrayPointerClass)

namespace StructureLayout {

// Element kinds of the primitive classes in keyword order (boolean, byte,
// short, char, int, long, float, double).
constexpr int32_t kPrimitiveKinds[PLBuiltinClasses::primitiveCount] = {
    elementUint8, elementInt8, elementInt16, elementUint16, elementInt32, elementInt64, elementFloat32, elementFloat64,
};

// How a member's type is laid out: the element kind that reads and writes it, the bytes one value
// takes, and the boundary it wants before packing is applied.
struct ElementType {
  int32_t kind;
  uint32_t size;
  uint32_t alignment;
};

// Primitive classes align to their own size and structure classes use their computed size and
// alignment, so a structure must be laid out before it is used as a member type. Another class
// takes four bytes on a four-byte boundary.
ElementType ElementTypeOf(PLContext* context, PLClass* type) {
  const PLBuiltinClasses& builtins = context->GetBuiltins();
  for (int i = 0; i < PLBuiltinClasses::primitiveCount; ++i) {
    // The null test keeps a missing type from matching a table entry that is itself null.
    if (type != nullptr && type == builtins.primitives[i]) {
      uint32_t size = GetElementKindInfo(kPrimitiveKinds[i]).size;
      return {kPrimitiveKinds[i], size, size};
    }
  }
  if (PLStructuredPointerClass* structure = AsStructureClass(type)) {
    // A structure without members may report alignment 0; it counts as 1 here.
    return {elementStructure, structure->GetSize(), std::max<uint32_t>(structure->GetAlignment(), 1)};
  }
  return {elementStructure, 4, 4};
}

// Next multiple of alignment at or above value: 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8, and
// 8 stays 8. Alignments 0 and 1 leave the value as it is, which also avoids dividing by zero. The
// 64-bit type lets callers test the size limit before narrowing.
uint64_t RoundUp(uint64_t value, uint32_t alignment) {
  return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

// Grows only, so defaults already written for earlier members are kept.
void GrowBytes(SSystem::SArray<uint8_t>& bytes, uint32_t size) {
  if (bytes.GetLength() < size) {
    bytes.SetLength(size);
  }
}

// The caller must have grown bytes to cover offset plus the element's size; nothing is checked
// here. A null value, or one that does not convert to the number type of the kind, raises and
// leaves the bytes untouched.
bool StoreScalar(PLContext* context, SSystem::SArray<uint8_t>& bytes, uint32_t offset, int32_t kind, PLObject* value) {
  uint8_t* address = bytes.GetData() + offset;
  if (IsRealElement(kind)) {
    double real = 0.0;
    if (value != nullptr && value->GetReal(real)) {
      StoreRealElement(address, kind, real);
      return true;
    }
  } else {
    int64_t integer = 0;
    if (value != nullptr && value->GetInteger(integer)) {
      StoreIntegerElement(address, kind, integer);
      return true;
    }
  }
  context->RaiseException(u"構造体メンバの不正な初期値です");
  return false;
}

// Each element of the list value (dereferenced) handed to store with its
// index, as long as store goes on and no exception is raised.
template <class Store>
bool ForEachListElement(PLContext* context, PLObject* value, int32_t limit, Store store) {
  // A null value counts as an empty list and succeeds. Elements past limit are ignored, and a list
  // shorter than limit leaves the remaining places unwritten.
  PLObject* list = value != nullptr ? value->Dereference() : nullptr;
  int32_t count = list != nullptr ? std::min(list->GetElementCount(), limit) : 0;
  for (int32_t i = 0; i < count && !context->HasException(); ++i) {
    PLObject* element = list->GetElement(context, i);
    bool stored = store(i, element != nullptr ? element->Dereference() : nullptr);
    // Released only after store has run, because the dereferenced object handed to store is
    // reached through this reference.
    context->ReleaseObject(element);
    if (!stored) {
      return false;
    }
  }
  return !context->HasException();
}

}  // namespace StructureLayout

using namespace StructureLayout;

PLStructuredPointerClass::PLStructuredPointerClass(PLClass* classClass, const char16_t* name)
    : PLTypedArrayPointerClass(classClass, name, elementStructure) {}

PLStructuredPointerClass::~PLStructuredPointerClass() { ClearLayout(); }

// Gives back the references held on embedded structures and default values. The lists end up
// empty, so running it from ReleaseMembers and again from the destructor releases nothing twice.
void PLStructuredPointerClass::ClearLayout() {
  for (Embedded& embedded : m_embedded) {
    PLObject::Release(embedded.structure);
  }
  m_embedded.clear();
  m_order.clear();
  for (Member& member : m_members) {
    PLObject::Release(member.defaultValue);
  }
  m_members.clear();
  m_nNameBits = 0;
  ForgetKeptMembers();
  m_defaultBytes.RemoveAll();
}

// The slots hold indexes into m_members, so they must be emptied whenever that vector changes; 0
// marks an empty slot. Noting the class change outdates results kept elsewhere under the old class
// stamp, such as the one in HasNoFunctionNamedAsMember.
void PLStructuredPointerClass::ForgetKeptMembers() {
  for (std::atomic<uint64_t>& kept : m_keptMembers) {
    kept.store(0, std::memory_order_relaxed);
  }
  PLVirtualMachine::NoteClassChange();
}

// Only a positive answer is kept, valid until the class stamp moves. While some function shares a
// member's name, each call searches again.
bool PLStructuredPointerClass::HasNoFunctionNamedAsMember() const {
  // The stamp is read before the search: a change during it moves the
  // stamp past the one kept.
  const uint64_t stamp = PLVirtualMachine::GetClassStamp();
  if (m_nUnshadowedStamp.load(std::memory_order_relaxed) == stamp) {
    return true;
  }
  for (const Member& member : m_members) {
    if (FindFunctionKeyed(member.name.GetString(), member.name.GetLength(), member.hash) != nullptr) {
      return false;
    }
  }
  m_nUnshadowedStamp.store(stamp, std::memory_order_relaxed);
  return true;
}

void PLStructuredPointerClass::ReleaseMembers() {
  ClearLayout();
  PLTypedArrayPointerClass::ReleaseMembers();
}

// Binary search, which relies on InsertMember keeping m_members ordered by the same Compare. The
// pointer returned is into the vector and does not outlive the next insertion or ClearLayout.
const PLStructuredPointerClass::Member* PLStructuredPointerClass::FindMember(const char16_t* name) const {
  auto found = std::lower_bound(m_members.begin(), m_members.end(), name, [](const Member& member, const char16_t* key) {
    return SSystem::SString::Compare(member.name.GetString(), key) < 0;
  });
  return found != m_members.end() && SSystem::SString::Compare(found->name.GetString(), name) == 0 ? &*found : nullptr;
}

// Few members are the rule: a scan that compares hashes first touches no
// text but the one that matches.
const PLStructuredPointerClass::Member* PLStructuredPointerClass::FindMemberKeyed(const char16_t* name,
                                                                                  unsigned length,
                                                                                  uint32_t hash) const {
  // The bits gathered by InsertMember can rule a name out but not prove it present, so a pass
  // still needs the scan. The hash must come from PLMemberTable::HashName, as the stored ones do.
  if (!MayHaveMember(hash)) {
    return nullptr;
  }
  for (const Member& member : m_members) {
    if (member.hash == hash && member.name.GetLength() == length &&
        std::equal(name, name + length, member.name.GetString())) {
      return &member;
    }
  }
  return nullptr;
}

// A slot packs the symbol's serial above 16 bits of index plus one: serial 5 with index 2 is kept
// as 0x50003, and reading it back gives serial 5 and 3 - 1 = 2. The plus one keeps a filled slot
// from being 0. Symbols whose serials share a remainder replace each other, which costs only a new
// search.
const PLStructuredPointerClass::Member* PLStructuredPointerClass::FindMemberOfToken(const PLCodeSymbol* symbol) const {
  constexpr uint64_t kIndexMask = 0xFFFF;
  const uint64_t serial = symbol->GetSerial();
  std::atomic<uint64_t>& slot = m_keptMembers[serial % kKeptMembers];
  const uint64_t kept = slot.load(std::memory_order_relaxed);
  if (kept != 0 && (kept >> 16) == serial) {
    const uint64_t index = (kept & kIndexMask) - 1;
    return index < m_members.size() ? &m_members[index] : nullptr;
  }
  const Member* member = FindMemberKeyed(symbol->m_strName.GetString(), symbol->m_strName.GetLength(), symbol->m_nHash);
  const auto index = member != nullptr ? static_cast<uint64_t>(member - m_members.data()) : kIndexMask;
  // A name that was not found has index kIndexMask and so is never kept. Indexes too large for 16
  // bits and serials of 48 bits or more are left out too, since packing would cut them.
  if (index < kIndexMask - 1 && serial < (uint64_t{1} << 48)) {
    slot.store((serial << 16) | (index + 1), std::memory_order_relaxed);
  }
  return member;
}

// On a duplicate name it returns false and takes no ownership, so the caller still has to release
// the default value. On success the reference in member.defaultValue belongs to this class. The
// hash is computed here, whatever the caller put in it.
bool PLStructuredPointerClass::InsertMember(Member member) {
  if (FindMember(member.name.GetString()) != nullptr) {
    return false;
  }
  auto at = std::lower_bound(m_members.begin(), m_members.end(), member.name, [](const Member& entry, const SSystem::SString& key) {
    return SSystem::SString::Compare(entry.name.GetString(), key.GetString()) < 0;
  });
  member.hash = PLMemberTable::HashName(member.name.GetString(), member.name.GetLength());
  m_nNameBits |= NameBits(member.hash);
  m_members.insert(at, std::move(member));
  m_order.clear();
  ForgetKeptMembers();
  return true;
}

// Must run before interfaces or own members are laid out: the size is replaced by the base's, not
// added to it, so earlier offsets would overlap the base. Nothing is copied when the base did not
// change or is not a structure class.
void PLStructuredPointerClass::SetBaseClass(PLContext* context, PLClass* base) {
  PLClass* before = m_pBaseClass;
  PLClass::SetBaseClass(context, base);
  PLStructuredPointerClass* structure = AsStructureClass(base);
  if (m_pBaseClass == before || structure == nullptr) {
    return;
  }
  for (const Member& member : structure->m_members) {
    Member copy = member;
    // The copied member shares the default value, so it needs a reference of its own; it is given
    // back if the name is already taken.
    PLObject::Retain(copy.defaultValue);
    if (!InsertMember(copy)) {
      PLObject::Release(copy.defaultValue);
    }
  }
  m_nSize = structure->m_nSize;
  m_nPacking = structure->m_nPacking;
  m_nAlignment = structure->m_nAlignment;
  m_embedded.push_back({static_cast<PLStructuredPointerClass*>(Retain(structure)), 0});
}

// Appends the interface's whole structure as one block. With size 6 and an interface of size 8 and
// alignment 4, the block starts at 8, its member at 4 lands at 12, and the size becomes 16. An
// unchanged interface count means the base class did not add it, so no bytes are reserved.
void PLStructuredPointerClass::AddInterface(PLContext* context, PLClass* interface) {
  int32_t before = GetInterfaceCount();
  PLClass::AddInterface(context, interface);
  PLStructuredPointerClass* structure = AsStructureClass(interface);
  if (GetInterfaceCount() == before || structure == nullptr || context->HasException()) {
    return;
  }
  uint64_t offset = RoundUp(m_nSize, structure->m_nAlignment);
  if (offset + structure->m_nSize > SSystem::kMaxPalimorBufferBytes) {
    context->RaiseException(u"構造体が大きすぎます");
    return;
  }
  m_embedded.push_back({static_cast<PLStructuredPointerClass*>(Retain(structure)), static_cast<uint32_t>(offset)});
  m_nSize = static_cast<uint32_t>(offset + structure->m_nSize);
  m_nAlignment = std::max(m_nAlignment, structure->m_nAlignment);
  for (const Member& member : structure->m_members) {
    Member copy = member;
    copy.offset += static_cast<uint32_t>(offset);
    PLObject::Retain(copy.defaultValue);
    // On a name clash the existing member stays. The block keeps its bytes, and a cast to the
    // interface still reaches the member there.
    if (!InsertMember(copy)) {
      PLObject::Release(copy.defaultValue);
    }
  }
}

// Takes over the reference to defaultValue on every path: failures release it, otherwise the
// member holds it until ClearLayout. An arrayCount of 0 means a plain member.
void PLStructuredPointerClass::DefineMember(PLContext* context, const char16_t* name, PLClass* type, uint32_t flags,
                                            uint32_t arrayCount, PLObject* defaultValue, PLDescription* description) {
  if (FindMember(name) != nullptr) {
    SSystem::SString message(name);
    message += u" は二重定義です";
    context->RaiseException(message.GetString());
    context->ReleaseObject(defaultValue);
    return;
  }
  // A structure holding itself by value would have no finite size.
  if (type == this) {
    context->RaiseException(u"構造体が入れ子になっています");
    context->ReleaseObject(defaultValue);
    return;
  }
  ElementType element = ElementTypeOf(context, type);
  // Packing caps the alignment: a four-byte integer after 5 bytes goes to offset 8, but with
  // packing 2 it goes to offset 6.
  uint32_t alignment = std::min(m_nPacking, element.alignment);
  uint64_t offset = RoundUp(m_nSize, alignment);
  uint64_t byteSize = arrayCount > 0 ? uint64_t{arrayCount} * element.size : element.size;
  // Tested in 64 bits before the offset and size are narrowed, so a large arrayCount cannot wrap
  // around.
  if (offset + byteSize > SSystem::kMaxPalimorBufferBytes) {
    context->RaiseException(u"構造体が大きすぎます");
    context->ReleaseObject(defaultValue);
    return;
  }
  Member member;
  member.name = name;
  member.offset = static_cast<uint32_t>(offset);
  member.size = static_cast<uint32_t>(byteSize);
  member.flags = flags;
  // An array member is read as a view, not as a number, so it gets the structure kind even for
  // scalar elements; the typed pointer class chosen below then carries the element kind.
  member.kind = arrayCount > 0 ? elementStructure : element.kind;
  member.type = arrayCount > 0 && IsScalarElement(element.kind) ? context->GetBuiltins().typedPointers[element.kind] : type;
  member.defaultValue = defaultValue;
  member.description = description;
  InsertMember(member);
  m_nSize = member.offset + member.size;
  m_nAlignment = std::max(m_nAlignment, alignment);
  PLStructuredPointerClass* structure = AsStructureClass(member.type);
  if (defaultValue != nullptr) {
    GrowBytes(m_defaultBytes, m_nSize);
    StoreDefaultValue(context, m_defaultBytes, member.offset, member.size, member.kind, member.type, defaultValue);
  } else if (structure != nullptr && structure != this && structure->m_nSize != 0 &&
             structure->m_defaultBytes.GetLength() >= structure->m_nSize) {
    GrowBytes(m_defaultBytes, m_nSize);
    // Repeats the nested structure's defaults for each array element: a 24-byte member of 8-byte
    // structures is filled at 0, 8 and 16.
    for (uint32_t at = 0; at + structure->m_nSize <= member.size; at += structure->m_nSize) {
      std::memcpy(m_defaultBytes.GetData() + member.offset + at, structure->m_defaultBytes.GetData(), structure->m_nSize);
    }
  }
}

void PLStructuredPointerClass::CompleteMembers(PLContext*) {
  // Padding the end keeps consecutive elements of a buffer aligned: 9 bytes with alignment 4
  // become 12.
  m_nSize = static_cast<uint32_t>(std::min<uint64_t>(RoundUp(m_nSize, m_nAlignment), SSystem::kMaxPalimorBufferBytes));
  const uint8_t* bytes = m_defaultBytes.GetData();
  bool nonzero = std::any_of(bytes, bytes + m_defaultBytes.GetLength(), [](uint8_t byte) { return byte != 0; });
  if (nonzero) {
    GrowBytes(m_defaultBytes, m_nSize);
  } else {
    // All-zero defaults are dropped, so NewArrayBuffer has nothing to copy for them.
    m_defaultBytes.RemoveAll();
  }
  // The template was made in DefineMembers, before the final size was known, so its element size
  // is brought up to date here.
  if (PLObject* instanceTemplate = GetTemplate()) {
    static_cast<PLStructuredPointer*>(instanceTemplate)->SetElementSize(m_nSize);
  }
}

// Recursive: scalars are stored directly, while structures and scalar arrays take a list and hand
// each element on with its own offset. The bytes must already reach offset plus byteSize.
bool PLStructuredPointerClass::StoreDefaultValue(PLContext* context, SSystem::SArray<uint8_t>& bytes, uint32_t offset,
                                                 uint32_t byteSize, int32_t kind, PLClass* type, PLObject* value) {
  if (IsScalarElement(kind)) {
    return StoreScalar(context, bytes, offset, kind, value);
  }
  // Tested before the typed pointer class, because a structure class is one as well.
  if (PLStructuredPointerClass* structure = AsStructureClass(type)) {
    // List elements match members by layout, not by name: with b at offset 0 and a at 4, the first
    // element goes to b.
    const std::vector<int32_t>& order = structure->SortMembersByOffset();
    return ForEachListElement(context, value, static_cast<int32_t>(order.size()), [&](int32_t i, PLObject* element) {
      const Member& member = structure->m_members[order[i]];
      return StoreDefaultValue(context, bytes, offset + member.offset, member.size, member.kind, member.type, element);
    });
  }
  auto* pointerClass = type != nullptr ? vkl_cast<PLTypedArrayPointerClass>(type) : nullptr;
  if (pointerClass != nullptr && IsScalarElement(pointerClass->GetElementKind())) {
    int32_t elementKind = pointerClass->GetElementKind();
    uint32_t size = GetElementKindInfo(elementKind).size;
    // As many elements as fit the member: 12 bytes of four-byte elements accept 3.
    auto limit = static_cast<int32_t>(std::min<uint32_t>(byteSize / size, INT32_MAX));
    return ForEachListElement(context, value, limit, [&](int32_t i, PLObject* element) {
      return StoreScalar(context, bytes, offset + static_cast<uint32_t>(i) * size, elementKind, element);
    });
  }
  context->RaiseException(u"構造体の初期値が不正です");
  return false;
}

// Returns a new reference to a buffer of count structures, each started with the default bytes, or
// null after raising.
PLArrayBuffer* PLStructuredPointerClass::NewArrayBuffer(PLContext* context, uint32_t count) {
  uint64_t bytes = 0;
  if (!RequiredByteLength(count, m_nSize, bytes) || bytes > SSystem::kMaxPalimorBufferBytes) {
    RaiseNative(context, u"構造体の要素数が大きすぎます", u"IllegalArgumentException");
    return nullptr;
  }
  PLArrayBuffer* buffer = Palimor::NewArrayBuffer(context, nullptr, 0);
  if (buffer == nullptr || buffer->Resize(static_cast<uint32_t>(bytes)) != PLArrayBuffer::resizeDone) {
    PLObject::Release(buffer);
    RaiseNative(context, u"ArrayBuffer のメモリを確保できません");
    return nullptr;
  }
  // The smaller of the two lengths, so one element's defaults cannot run into the next element.
  uint32_t fill = std::min<uint32_t>(m_defaultBytes.GetLength(), m_nSize);
  for (uint32_t i = 0; fill != 0 && i < count; ++i) {
    std::memcpy(buffer->GetData() + uint64_t{i} * m_nSize, m_defaultBytes.GetData(), fill);
  }
  return buffer;
}

// Built on first use after a change, since InsertMember empties it. Members at the same offset
// stay in name order. The reference returned is to the kept vector, so it must not be held across
// a layout change.
const std::vector<int32_t>& PLStructuredPointerClass::SortMembersByOffset() {
  if (m_order.size() < m_members.size()) {
    m_order.resize(m_members.size());
    for (size_t i = 0; i < m_order.size(); ++i) {
      m_order[i] = static_cast<int32_t>(i);
    }
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](int32_t a, int32_t b) { return m_members[a].offset < m_members[b].offset; });
  }
  return m_order;
}

// Depth-first search that adds up offsets: if this class embeds B at 8 and B embeds the wanted
// class at 4, the answer is 12. Returns -1 when it is not embedded; 0 is a real answer, for the
// class itself or its base.
int64_t PLStructuredPointerClass::FindBaseOffset(const PLClass* structure) const {
  if (structure == this) {
    return 0;
  }
  for (const Embedded& embedded : m_embedded) {
    int64_t inner = embedded.structure->FindBaseOffset(structure);
    if (inner >= 0) {
      return embedded.offset + inner;
    }
  }
  return -1;
}

void PLStructuredPointerClass::Initialize(PLContext* context) {
  InitializeWithBase(context, context->GetBuiltins().pStructure);
}

void PLStructuredPointerClass::DefineMembers(PLContext*) {
  SetTemplate(new PLStructuredPointer(this, nullptr, 0, 0));
}

void PLStructuredPointerClass::CompleteDefinition(PLContext* context) { CompleteMembers(context); }

// A pointer without a buffer stands for the null structure; CastObject treats such a source in the
// same way.
PLObject* PLStructuredPointerClass::NewDefaultInstance(PLContext* context) {
  return context->NewStructuredPointer(this, nullptr, 0, 0);
}

// Null means the classes do not allow the cast, while a default instance means a null source or a
// view too short for the structure. A successful cast copies no bytes: the new pointer shares the
// buffer and holds its own reference to it.
PLObject* PLStructuredPointerClass::CastObject(PLContext* context, PLObject* object, int flag) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return NewDefaultInstance(context);
  }
  if (target->GetTypeCode() != typeStructuredPointer) {
    return nullptr;
  }
  auto* pointer = static_cast<PLStructuredPointer*>(target);
  if (pointer->GetBuffer() == nullptr) {
    return NewDefaultInstance(context);
  }
  PLStructuredPointerClass* source = pointer->GetStructureClass();
  if (source == nullptr) {
    return nullptr;
  }
  if (source == this) {
    return Retain(pointer);
  }
  uint32_t length = pointer->GetByteLength();
  if (length < source->m_nSize) {
    return NewDefaultInstance(context);
  }
  PLArrayBuffer* buffer = pointer->GetBuffer();
  // Towards an embedded structure the view moves forward: a source at byte 16 that embeds this
  // class at 8 gives a view at 24. The length test above ensures those bytes lie within the source
  // view.
  int64_t up = source->FindBaseOffset(this);
  if (up >= 0) {
    return context->NewStructuredPointer(this, static_cast<PLArrayBuffer*>(Retain(buffer)),
                                         static_cast<uint32_t>(pointer->GetByteOffset() + up), m_nSize);
  }
  // Towards a structure that contains the source, allowed only with flag 1, the view moves back:
  // byte 24 with the source embedded at 8 gives 16.
  int64_t down = flag == 1 ? FindBaseOffset(source) : -1;
  if (down < 0) {
    return nullptr;
  }
  // The start must not fall before the buffer, and the source view must reach the end of the
  // larger structure: with down 8 and length 8, a 24-byte structure fails, as 16 is less than 24.
  if (pointer->GetByteOffset() >= down && down + length >= m_nSize) {
    return context->NewStructuredPointer(this, static_cast<PLArrayBuffer*>(Retain(buffer)),
                                         static_cast<uint32_t>(pointer->GetByteOffset() - down), m_nSize);
  }
  return NewDefaultInstance(context);
}

void PLStructuredPointerClass::WriteInstanceFields(PLContext*, SSystem::SString& text) {
  // Lists members in the order they lie in memory, as m_members itself is sorted by name.
  std::vector<int32_t> order = SortMembersByOffset();
  for (int32_t index : order) {
    const Member& member = m_members[index];
    SSystem::SString line;
    if (member.flags != 0) {
      line += FormatModifiers(member.flags);
      line += u" ";
    }
    auto* pointerClass = member.type != nullptr ? vkl_cast<PLTypedArrayPointerClass>(member.type) : nullptr;
    SSystem::SString suffix;
    if (pointerClass != nullptr && member.kind == elementStructure) {
      line += pointerClass->GetElementTypeName();
      uint32_t size = pointerClass->GetElementSize();
      SSystem::SString count;
      suffix = u"[";
      // The element count is not stored in the member, so it is worked out from the sizes: 12
      // bytes of four-byte elements print as [3]. An element size of 0 prints 0 instead of
      // dividing by it.
      suffix += count.FromInteger(size != 0 ? member.size / size : 0);
      suffix += u"]";
    } else {
      line += member.type != nullptr ? member.type->GetName() : u"Object";
    }
    line += u" ";
    line += member.name;
    line += suffix;
    // Only scalar members show their default; list values of arrays and nested structures are left
    // out.
    SSystem::SString initializer = member.defaultValue != nullptr && IsScalarElement(member.kind)
                                       ? FormatInitializer(member.defaultValue)
                                       : SSystem::SString();
    if (!initializer.IsEmpty()) {
      line += u" = ";
      line += initializer;
    }
    AppendIndented(text, line);
    text += u" ;\r\n";
  }
}

}  // namespace Palimor
