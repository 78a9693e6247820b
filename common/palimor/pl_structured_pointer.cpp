// Palimor::PLStructuredPointer and the context's structure factories.
#include "common/palimor/pl_structured_pointer.h"

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_string.h"

namespace Palimor {

// Implements a structure pointer as a view, made of a class, a buffer, a byte offset and a length,
// over bytes that other pointers may share. Reading a member or element builds a new value over
// the same buffer rather than a copy, so assigning to that value changes the structure itself. The
// general path goes from a name through the structure class to NewMemberValue. The short path for
// scalar stores only works out the member's byte address, through ScalarMemberTarget or a
// PLStructureStoreView, and makes no value. PLContext::NewStructuredPointer takes over the buffer
// reference it is given, so callers retain a shared buffer before the call.
VKL_IMPLEMENT_RUNTIME_CLASS(PLStructuredPointer, "Palimor::PLStructuredPointer", PLTypedArrayPointer)

PLStructuredPointer::PLStructuredPointer(PLClass* structure, PLArrayBuffer* buffer, uint32_t byteOffset,
                                         int64_t byteLength)
    : PLTypedArrayPointer(structure, buffer, elementStructure, byteOffset, byteLength, typeStructuredPointer),
      m_pKnownStructure(AsStructureClass(structure)) {
  // The element size is the whole structure's size, so indexing steps from one structure to the
  // next. A class that is not a structure leaves the size the base constructor set.
  if (PLStructuredPointerClass* type = GetStructureClass()) {
    m_nElementSize = type->GetSize();
  }
}

// Works the structure class out again from m_pClass and remembers it only when there is one, so a
// null answer is not cached here and a later call looks again.
PLStructuredPointerClass* PLStructuredPointer::FindStructureClass() const {
  PLStructuredPointerClass* type = AsStructureClass(m_pClass);
  if (type != nullptr) {
    __atomic_store_n(&m_pKnownStructure, type, __ATOMIC_RELAXED);
  }
  return type;
}

// Unlike FindStructureClass, this stores the answer even when it is null; otherwise a pointer
// given a new class could go on answering with its former structure.
void PLStructuredPointer::SetStructure(PLClass* structure) {
  SetClass(structure);
  __atomic_store_n(&m_pKnownStructure, AsStructureClass(structure), __ATOMIC_RELAXED);
}

const char16_t* PLStructuredPointer::GetElementText() {
  return m_pClass != nullptr ? m_pClass->GetName() : PLTypedArrayPointer::GetElementText();
}

// Compares views, not contents: two structures with equal bytes in different buffers are unequal,
// and so are two views of one buffer that differ in class, offset or length. Null, or a
// typePointer with no target, equals a pointer that has no buffer.
bool PLStructuredPointer::Equals(PLObject* other) {
  if (other == nullptr || (other->GetTypeCode() == typePointer && other->Dereference() == nullptr)) {
    return m_pBuffer == nullptr;
  }
  PLObject* target = other->Dereference();
  if (target == nullptr || target->GetTypeCode() != typeStructuredPointer) {
    return false;
  }
  auto* pointer = static_cast<PLStructuredPointer*>(target);
  return pointer->m_pBuffer == m_pBuffer && pointer->m_pClass == m_pClass && pointer->m_nByteOffset == m_nByteOffset &&
         pointer->m_nByteLength == m_nByteLength;
}

// The new pointer shares this one's buffer, so a write through either is seen through both. Clone
// is the method that copies the bytes.
PLObject* PLStructuredPointer::CloneDeep(PLContext* context) {
  return context->NewStructuredPointer(m_pClass, static_cast<PLArrayBuffer*>(Retain(m_pBuffer)), m_nByteOffset,
                                       m_nByteLength);
}

PLObject* PLStructuredPointer::Clone(PLContext* context) {
  if (m_pBuffer == nullptr) {
    return context->NewStructuredPointer(m_pClass, nullptr, 0, 0);
  }
  // The whole buffer is cloned, not just the viewed part, which is why the offset and length carry
  // over to the copy unchanged.
  auto* copy = static_cast<PLArrayBuffer*>(m_pBuffer->Clone(context));
  if (copy == nullptr) {
    context->RaiseException(u"ArrayBuffer のメモリを確保できません");
    return nullptr;
  }
  return context->NewStructuredPointer(m_pClass, copy, m_nByteOffset, m_nByteLength);
}

// byteOffset counts from the start of the buffer, not from this view, and is passed on without a
// range check here.
PLObject* PLStructuredPointer::NewMovedView(PLContext* context, uint32_t byteOffset, uint32_t byteLength) {
  return context->NewStructuredPointer(m_pClass, static_cast<PLArrayBuffer*>(Retain(m_pBuffer)), byteOffset,
                                       byteLength);
}

PLObject* PLStructuredPointer::GetElement(PLContext* context, int32_t index) {
  // The index is multiplied in 64 bits so that a large one cannot wrap round to a valid offset.
  // With a size of 12, index 3 asks for bytes 36 to 47 of the view, and the result is a 12-byte
  // view at m_nByteOffset + 36. A negative index or a zero size raises the same exception as one
  // past the end.
  uint64_t size = m_nElementSize;
  uint8_t* address = index >= 0 && size != 0 ? GetRangeAddress(uint64_t{static_cast<uint32_t>(index)} * size, size)
                                             : nullptr;
  if (address == nullptr) {
    context->RaiseExceptionByName(u"指標が範囲外です", u"IndexOutOfBoundsException");
    return nullptr;
  }
  return context->NewStructuredPointer(m_pClass, static_cast<PLArrayBuffer*>(Retain(m_pBuffer)),
                                       static_cast<uint32_t>(m_nByteOffset + uint64_t{static_cast<uint32_t>(index)} * size),
                                       m_nElementSize);
}

// The value's reference is taken over even though the assignment is refused, so it is released
// here and the caller must not release it again.
PLObject* PLStructuredPointer::SetElement(PLContext* context, int32_t, PLObject* value) {
  context->RaiseException(u"構造体配列への代入操作は無効です");
  context->ReleaseObject(value);
  return nullptr;
}

// Null has two meanings: with no exception pending the name was not found, or its member has a
// type no value is made for; with one pending the view was unusable. SetMember relies on the
// difference.
PLObject* PLStructuredPointer::GetMember(PLContext* context, const char16_t* name) {
  PLStructuredPointerClass* type = GetStructureClass();
  const PLStructuredPointerClass::Member* member = type != nullptr ? type->FindMember(name) : nullptr;
  return member != nullptr ? NewMemberValue(context, type, *member) : nullptr;
}

PLObject* PLStructuredPointer::GetMemberOfToken(PLContext* context, const PLCodeSymbol* name) {
  PLStructuredPointerClass* type = GetStructureClass();
  const PLStructuredPointerClass::Member* member = type != nullptr ? type->FindMemberOfToken(name) : nullptr;
  return member != nullptr ? NewMemberValue(context, type, *member) : nullptr;
}

PLObject* PLStructuredPointer::NewMemberValue(PLContext* context, const PLStructuredPointerClass* type,
                                              const PLStructuredPointerClass::Member& member) {
  // The view must hold the complete structure, even if the member alone would fit: for a 16-byte
  // structure seen through an 8-byte view, reading a 4-byte member at offset 0 still raises.
  uint8_t* address = GetByteLength() >= type->GetSize() ? GetRangeAddress(member.offset, member.size) : nullptr;
  if (address == nullptr) {
    context->RaiseException(u"不正な構造体ポインタのメンバ参照です");
    return nullptr;
  }
  // Member offsets are relative to the structure and the factories want offsets in the buffer: a
  // member at 8 in a view that starts at 32 is at 40.
  uint32_t offset = m_nByteOffset + member.offset;
  PLObject* value = nullptr;
  if (IsScalarElement(member.kind)) {
    // The reference number works on a raw address, so it is handed a retained buffer to keep those
    // bytes alive after this pointer is gone.
    value = context->NewReferenceNumber(address, member.kind, Retain(m_pBuffer));
  } else if (AsStructureClass(member.type) != nullptr) {
    value = context->NewStructuredPointer(member.type, static_cast<PLArrayBuffer*>(Retain(m_pBuffer)), offset,
                                          member.size);
  } else if (auto* pointerClass = member.type != nullptr ? vkl_cast<PLTypedArrayPointerClass>(member.type) : nullptr) {
    value = context->NewTypedArrayPointer(static_cast<PLArrayBuffer*>(Retain(m_pBuffer)), pointerClass->GetElementKind(),
                                          offset, member.size);
  }
  if (value != nullptr) {
    // The declared modifiers go onto the value, so what receives it can still tell, for instance,
    // that the member is const.
    value->SetModifiers(member.flags);
    value->SetDescription(member.description);
  }
  return value;
}

// Consumes value on each path, failures included. The member is returned even when assigning to it
// raised, so a non-null result does not mean the store succeeded.
PLObject* PLStructuredPointer::SetMember(PLContext* context, const char16_t* name, PLObject* value) {
  PLObject* member = GetMember(context, name);
  if (member == nullptr) {
    // NewMemberValue may already have raised for a bad view; its message must not be replaced by
    // the one for an undefined member.
    if (!context->HasException()) {
      SSystem::SString message(name);
      message += u" は未定義のメンバです";
      context->RaiseException(message.GetString());
    }
    context->ReleaseObject(value);
    return nullptr;
  }
  if (value == nullptr) {
    context->RaiseException(u"null を代入しようとしています");
  } else {
    // Assign hands back a reference of its own, which is dropped here because member is what gets
    // returned.
    context->ReleaseObject(member->Assign(context, value));
  }
  context->ReleaseObject(value);
  return member;
}

// Rebinds this pointer to the other's bytes and copies none of them. Success returns a new
// reference to this pointer, and a failed conversion returns null and leaves the view as it was.
PLObject* PLStructuredPointer::Assign(PLContext* context, PLObject* value) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  if (target == nullptr) {
    Clear();
    m_nElementSize = GetStructureClass() != nullptr ? GetStructureClass()->GetSize() : m_nElementSize;
    return Retain(this);
  }
  if (target->GetTypeCode() != typeStructuredPointer) {
    context->RaiseException(u"ポインタに変換できません");
    return nullptr;
  }
  auto* other = static_cast<PLStructuredPointer*>(target);
  PLStructuredPointerClass* source = other->GetStructureClass();
  PLStructuredPointerClass* own = GetStructureClass();
  // A negative offset means this pointer's class was not found within the source's class, so only
  // the same structure or one it builds on can be assigned.
  int64_t base = source != nullptr && own != nullptr ? source->FindBaseOffset(own) : -1;
  if (base < 0) {
    context->RaiseException(u"ポインタ型を変換できません");
    return nullptr;
  }
  if (other == this && base == 0) {
    return Retain(this);
  }
  uint32_t length = other->GetByteLength();
  // A source with no buffer, or one too short for its own structure, empties this pointer instead
  // of raising.
  if (other->m_pBuffer == nullptr || length < source->GetSize()) {
    Clear();
    return Retain(this);
  }
  uint32_t offset = other->m_nByteOffset + static_cast<uint32_t>(base);
  // The same class keeps the rest of the view, so an array of structures stays one: 72 bytes of
  // 24-byte structures remain 72. A base gets one structure only: a 16-byte base at offset 8 of a
  // source at 100 becomes a 16-byte view at 108.
  uint32_t viewLength = source == own ? length - static_cast<uint32_t>(base) : own->GetSize();
  if (other->m_pBuffer == m_pBuffer && offset == m_nByteOffset && viewLength == m_nByteLength &&
      m_nElementSize == own->GetSize()) {
    // Already this view (a parameter kept from the call before that was
    // given the same structure): the buffer's reference stays as it is.
    return Retain(this);
  }
  // The old buffer is released last. It may be the very buffer being attached at another offset,
  // and releasing it before the retain could destroy it.
  PLArrayBuffer* old = m_pBuffer;
  m_pBuffer = static_cast<PLArrayBuffer*>(Retain(other->m_pBuffer));
  m_nByteOffset = offset;
  m_nByteLength = viewLength;
  m_nElementSize = own->GetSize();
  PLObject::Release(old);
  return Retain(this);
}

// --- the context's factories

PLObject* PLContext::NewStructuredPointer(PLClass* structure, PLArrayBuffer* buffer, uint32_t byteOffset,
                                          int64_t byteLength) {
  PLStructuredPointer* pointer;
  // A pooled pointer skips the constructor, so its buffer, class and remembered structure must all
  // be replaced, and the element size is set below for both branches.
  if (auto* pooled = static_cast<PLStructuredPointer*>(TakePooled(typeStructuredPointer))) {
    pooled->AttachBuffer(buffer, elementStructure, byteOffset, byteLength);
    pooled->SetStructure(structure);
    pointer = pooled;
  } else {
    pointer = new PLStructuredPointer(structure, buffer, byteOffset, byteLength);
  }
  PLStructuredPointerClass* type = pointer->GetStructureClass();
  pointer->SetElementSize(type != nullptr ? type->GetSize() : pointer->GetElementSize());
  uint32_t alignment = type != nullptr ? type->GetAlignment() : 1;
  // Only the offset is tested: with an alignment of 8, offset 24 passes and 20 raises. The pointer
  // is returned either way, so callers learn of the failure from the context's exception, not from
  // a null.
  if (alignment > 1 && byteOffset % alignment != 0) {
    RaiseException(u"アライメントエラー");
  }
  return pointer;
}

// Makes one buffer for count structures and a view that starts at its first byte. The result is
// null when the class is unknown, is no structure, or the buffer cannot be made.
PLObject* PLContext::NewStructure(const char16_t* className, uint32_t count) {
  PLClass* type = m_pMachine != nullptr ? m_pMachine->FindClass(className) : nullptr;
  PLStructuredPointerClass* structure = AsStructureClass(type);
  if (structure == nullptr) {
    // The text is made only on failure: structures are made per call of
    // the math methods.
    SSystem::SString message(className);
    message += type == nullptr ? u" クラスは未定義です" : u" は構造体ではありません";
    RaiseException(message.GetString());
    return nullptr;
  }
  PLArrayBuffer* buffer = structure->NewArrayBuffer(this, count);
  return buffer != nullptr ? NewStructuredPointer(structure, buffer, 0, -1) : nullptr;
}

namespace {

// value through its references (typeReference and typePointer forward
// member look-ups to their targets, one by one); null when one of them is
// const (its members' values are wrapped) and constOk is false.
PLObject* MemberOwner(PLObject* value, bool constOk) {
  PLObject* target = value;
  while (target != nullptr && (target->GetTypeCode() == typeReference || target->GetTypeCode() == typePointer)) {
    if (!constOk && target->IsConst()) {
      return nullptr;
    }
    target = static_cast<PLReference*>(target)->GetTarget();
  }
  return target;
}

}  // namespace

namespace {

// A structure's scalar member found for a parsed name.
struct ScalarMember {
  // All three are borrowed. Test bytes to see whether a member was found, since type and member
  // can be set while the range look-up gave no address.
  const PLStructuredPointerClass* type = nullptr;
  const PLStructuredPointerClass::Member* member = nullptr;
  uint8_t* bytes = nullptr;
};

// The scalar member name stands for when value (through its references;
// none const unless constOk) is a structure pointer whose view holds the
// structure; no bytes otherwise.
ScalarMember FindScalarMember(PLObject* value, const PLCodeSymbol* name, bool constOk) {
  PLObject* target = MemberOwner(value, constOk);
  if (target == nullptr || target->GetTypeCode() != typeStructuredPointer) {
    return {};
  }
  auto* pointer = static_cast<PLStructuredPointer*>(target);
  PLStructuredPointerClass* type = pointer->GetStructureClass();
  const PLStructuredPointerClass::Member* member = type != nullptr ? type->FindMemberOfToken(name) : nullptr;
  // As in NewMemberValue, a view shorter than the structure is refused, but quietly, leaving the
  // general path to raise the exception.
  if (member == nullptr || !IsScalarElement(member->kind) || pointer->GetByteLength() < type->GetSize()) {
    return {};
  }
  return {type, member, pointer->GetRangeAddress(member->offset, member->size)};
}

// Whether a store may write member of type straight: a public, non-const
// member (a member of the structure is found after the functions of its
// class).
bool IsStorable(const PLStructuredPointerClass* type, const PLStructuredPointerClass::Member& member,
                const PLCodeSymbol* name) {
  // One comparison covers both rules: a const bit left in the masked flags makes them differ from
  // accessPublic, just as another access level does. A function of the same name is found before
  // the member, so it rules the direct store out; the class-wide flag spares that look-up when no
  // names clash.
  return (member.flags & (modifierConst | modifierAccessMask)) == accessPublic &&
         (type->HasNoFunctionNamedAsMember() ||
          type->FindFunctionKeyed(name->m_strName.GetString(), name->m_strName.GetLength(), name->m_nHash) == nullptr);
}

}  // namespace

// Sets kind only on success. The address is borrowed and holds only while the structure's buffer
// stays alive and in place.
uint8_t* ScalarMemberTarget(PLObject* value, const PLCodeSymbol* name, int32_t& kind) {
  const ScalarMember found = FindScalarMember(value, name, false);
  if (found.bytes == nullptr || !IsStorable(found.type, *found.member, name)) {
    return nullptr;
  }
  kind = found.member->kind;
  return found.bytes;
}

// Retains nothing, so the caller must keep the variable and its buffer in place while the view is
// used; PLMemberStore pins the context's name answers for this.
bool PLStructureStoreView::View(PLObject* value) {
  PLObject* target = MemberOwner(value, false);
  if (target == nullptr || target->GetTypeCode() != typeStructuredPointer) {
    return false;
  }
  m_pPointer = static_cast<PLStructuredPointer*>(target);
  m_pType = m_pPointer->GetStructureClass();
  // Read before a search: a change during it moves the stamp past the one
  // kept.
  m_nStamp = PLVirtualMachine::GetClassStamp();
  // The view measured once (GetAddress would measure it again).
  m_nLength = m_pPointer->GetByteLength();
  m_pBytes = m_pPointer->AddressOf(m_nLength);
  // True when at least one complete structure is in view: for a size of 16, a length of 48
  // qualifies and 12 does not. A short view still makes View return true, so this flag has to be
  // consulted separately.
  m_bWhole = m_pType != nullptr && m_nLength != 0 && m_nLength >= m_pType->GetSize();
  return m_pType != nullptr;
}

uint8_t* PLStructureStoreView::Search(const PLCodeSymbol* name, int32_t& kind, PLKeptScalarMember& kept) const {
  const ScalarMember found = FindScalarMember(m_pPointer, name, false);
  if (found.bytes == nullptr || !IsStorable(found.type, *found.member, name)) {
    return nullptr;
  }
  // What is kept is the member's offset, not its address, so the entry also serves another
  // structure of the same class. It is written only once the member has proved storable, and a
  // failed search leaves kept as it was.
  kept.Write(found.type, m_nStamp, {found.member->offset, found.member->size, found.member->kind});
  kind = found.member->kind;
  return found.bytes;
}

// Const references are followed here because the question is only whether the member exists; the
// answer does not mean it may be written.
bool HasScalarMemberOfToken(PLObject* value, const PLCodeSymbol* name) {
  return FindScalarMember(value, name, true).bytes != nullptr;
}

namespace {

// Compares the exact class, so an object of a derived class, which may look members up
// differently, goes through the virtual GetMember.
bool IsPlainDynamicObject(const PLObject* object) {
  return object != nullptr && object->GetRuntimeClass() == &PLDynamicObject::m_RuntimeClass;
}

}  // namespace

// Expects a non-null value. A structure behind a const reference is not reached directly:
// MemberOwner gives null, and the reference's own GetMember answers, so that it can wrap the
// result.
PLObject* GetMemberOfToken(PLContext* context, PLObject* value, const PLCodeSymbol* name) {
  PLObject* target = MemberOwner(value, false);
  if (target != nullptr && target->GetTypeCode() == typeStructuredPointer) {
    return static_cast<PLStructuredPointer*>(target)->GetMemberOfToken(context, name);
  }
  // An object literal's or a map's member, itself or through a variable's
  // cell that is no constant (whose look-up answers the member as it is):
  // found by the name's kept length and hash, the object held meanwhile.
  const SSystem::SString& text = name->m_strName;
  if (IsPlainDynamicObject(value)) {
    return static_cast<PLDynamicObject*>(value)->GetMemberKeyed(text.GetString(), text.GetLength(), name->m_nHash);
  }
  if (value->GetRuntimeClass() == &PLPointer::m_RuntimeClass && !value->IsConst()) {
    // AcquireTarget gives a reference that both ways out must release. The member is fetched
    // first, while the object is certain to exist.
    PLObject* held = static_cast<PLPointer*>(value)->AcquireTarget();
    if (IsPlainDynamicObject(held)) {
      PLObject* member =
          static_cast<PLDynamicObject*>(held)->GetMemberKeyed(text.GetString(), text.GetLength(), name->m_nHash);
      context->ReleaseObject(held);
      return member;
    }
    context->ReleaseObject(held);
  }
  return value->GetMember(context, text.GetString());
}

// A one-sided test: true means the name can be ruled out, false only that it might exist.
// Structures are judged by hash, so a name that merely shares a member's hash also gets false, and
// kinds not handled here get false as well.
bool HasNoMemberOfHash(PLObject* value, uint32_t nameHash) {
  PLObject* target = MemberOwner(value, true);
  if (target == nullptr || target->GetTypeCode() == typeArray) {
    return true;
  }
  if (target->GetTypeCode() != typeStructuredPointer) {
    return false;
  }
  PLStructuredPointerClass* type = static_cast<PLStructuredPointer*>(target)->GetStructureClass();
  return type == nullptr || !type->MayHaveMember(nameHash);
}

}  // namespace Palimor
