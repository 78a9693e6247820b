// The class "Structure".
#include "common/palimor/pl_structure_class.h"

#include <cstring>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/system/s_limits.h"

namespace Palimor {

// Implements the script class Structure, whose values view the bytes of an ArrayBuffer as
// structures laid out by their class. Constructors and equals first call ThisStructure, which
// yields the pointer and its structure class or raises. The constructors then attach or size a
// buffer and take the element size from the class, while equals and the sizeof functions only
// read. DefineMembers registers the two tables on top of the members inherited from the pointer
// class.
VKL_IMPLEMENT_RUNTIME_CLASS(PLStructureClass, "Palimor::PLStructureClass", PLStructuredPointerClass)

namespace StructureNatives {

// `this` as a structure pointer of a structure class; null after raising.
PLStructuredPointer* ThisStructure(PLContext* context, PLObject* self, PLStructuredPointerClass** type) {
  // `this` may arrive as a reference, so it is resolved first, and the type code is checked before
  // the cast below relies on it.
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  if (target == nullptr || target->GetTypeCode() != typeStructuredPointer) {
    RaiseNative(context, u"Structure 構築関数の this が Structure ではありません");
    return nullptr;
  }
  auto* pointer = static_cast<PLStructuredPointer*>(target);
  *type = pointer->GetStructureClass();
  // A structure pointer can exist without a structure class. Stopping here lets callers use type
  // without checking it again.
  if (*type == nullptr) {
    RaiseNative(context, u"構造体情報がありません");
    return nullptr;
  }
  return pointer;
}

// "int length = 1": count new structures, or this pointer's buffer sized
// for count structures and filled with their default bytes.
PLObject* ConstructWithLength(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLStructuredPointerClass* type = nullptr;
  PLStructuredPointer* pointer = ThisStructure(context, self, &type);
  if (pointer == nullptr) {
    return nullptr;
  }
  // Only the low 32 bits of the argument count, read as a signed number: 4294967297 becomes 1 and
  // 4294967295 becomes -1.
  int64_t elements = static_cast<int32_t>(static_cast<uint32_t>(PLArguments(args, count).GetLong(0, 1)));
  uint64_t bytes = 0;
  // The limit is checked on the 64-bit product before bytes is narrowed to uint32_t for Resize,
  // where a larger value would lose its high bits.
  if (!RequiredByteLength(elements, type->GetSize(), bytes) || bytes > SSystem::kMaxPalimorBufferBytes) {
    return RaiseNative(context, u"構造体の要素数が負数か大きすぎます", u"IllegalArgumentException");
  }
  PLArrayBuffer* buffer = pointer->GetBuffer();
  if (buffer == nullptr) {
    // A pointer without a buffer gets a new one from its class. If none is made, the pointer is
    // left as it was.
    PLArrayBuffer* made = type->NewArrayBuffer(context, static_cast<uint32_t>(elements));
    if (made != nullptr) {
      pointer->AttachBuffer(made, elementStructure, 0, -1);
      pointer->SetElementSize(type->GetSize());
    }
    return nullptr;
  }
  // A refused resize raises before any default bytes are written, so the old content is not
  // overwritten by the fill.
  if (buffer->Resize(static_cast<uint32_t>(bytes)) != PLArrayBuffer::resizeDone) {
    return RaiseNative(context, u"使用中の ArrayBuffer の大きさは変えられません", u"IllegalMonitorStateException");
  }
  const SSystem::SArray<uint8_t>& defaults = type->GetDefaultBytes();
  // Taking the smaller size keeps each copy inside one structure. It also makes fill 0 when the
  // structure size is 0, and the loop, whose step would then be 0, does not start.
  uint32_t fill = std::min<uint32_t>(defaults.GetLength(), type->GetSize());
  // With a size of 12 and a count of 3, bytes is 36 and the copies go to 0, 12 and 24; at 36 the
  // next structure would not fit and the loop ends.
  for (uint64_t at = 0; fill != 0 && at + type->GetSize() <= bytes; at += type->GetSize()) {
    std::memcpy(buffer->GetData() + at, defaults.GetData(), fill);
  }
  return nullptr;
}

// The new structure shares the other pointer's bytes, so a write through one is seen through the
// other. A null argument or a pointer without a buffer attaches nothing and raises nothing.
PLObject* ConstructFromPointer(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLStructuredPointerClass* type = nullptr;
  PLStructuredPointer* pointer = ThisStructure(context, self, &type);
  if (pointer == nullptr) {
    return nullptr;
  }
  PLTypedArrayPointer* other = AsTypedArrayPointer(PLArguments(args, count).GetObject(0));
  if (other != nullptr && other->GetBuffer() != nullptr) {
    pointer->ViewSameBytes(other);
    // The element size is set after the view is taken over, so that it follows this structure
    // class and not the source pointer's element type.
    pointer->SetElementSize(type->GetSize());
  }
  return nullptr;
}

PLObject* ConstructFromBuffer(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLStructuredPointerClass* type = nullptr;
  PLStructuredPointer* pointer = ThisStructure(context, self, &type);
  if (pointer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  PLArrayBuffer* buffer = AsArrayBuffer(arguments.GetObject(0));
  // The buffer belongs to the caller's argument, so a reference is retained for the pointer to
  // hold. ConstructWithLength passes its newly made buffer without this step.
  pointer->AttachBuffer(static_cast<PLArrayBuffer*>(PLObject::Retain(buffer)), elementStructure,
                        static_cast<uint32_t>(arguments.GetLong(1, 0)), arguments.GetInt(2, -1));
  pointer->SetElementSize(type->GetSize());
  return nullptr;
}

// Null and values that are not structures compare as false, but a structure of a class that does
// not contain this one's class raises.
PLObject* Equals(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLStructuredPointerClass* type = nullptr;
  PLStructuredPointer* pointer = ThisStructure(context, self, &type);
  if (pointer == nullptr) {
    return nullptr;
  }
  PLObject* argument = PLArguments(args, count).GetObject(0);
  if (argument == nullptr || argument->GetTypeCode() != typeStructuredPointer) {
    return context->NewBoolean(false);
  }
  auto* other = static_cast<PLStructuredPointer*>(argument);
  PLStructuredPointerClass* otherType = other->GetStructureClass();
  if (otherType == nullptr) {
    return RaiseNative(context, u"構造体情報がありません");
  }
  // Finds where this class lies inside the other's. If it is an 8-byte base at offset 16, bytes 16
  // to 23 of the other are compared with bytes 0 to 7 of this one. The test runs in one direction,
  // so swapping the operands can raise.
  int64_t at = otherType->FindBaseOffset(type);
  if (at < 0) {
    SSystem::SString message = otherType->GetNameString() + u" から " + type->GetNameString() + u" へキャストできません";
    return RaiseNative(context, message.GetString());
  }
  uint8_t* mine = pointer->GetRangeAddress(0, type->GetSize());
  uint8_t* theirs = other->GetRangeAddress(static_cast<uint64_t>(at), type->GetSize());
  if (mine == nullptr || theirs == nullptr) {
    return RaiseNative(context, u"ポインタが領域を超えています", u"IndexOutOfBoundsException");
  }
  // Raw bytes are compared, including any padding, so two structures with equal members can still
  // differ.
  return context->NewBoolean(std::memcmp(mine, theirs, type->GetSize()) == 0);
}

// The type code is checked before the cast to PLClass. Null, a value that is no class and a class
// that is no structure class all give 0 and raise nothing.
PLObject* SizeOfClass(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  PLObject* argument = PLArguments(args, count).GetObject(0);
  PLClass* type = argument != nullptr && argument->GetTypeCode() == typeClass ? static_cast<PLClass*>(argument) : nullptr;
  PLStructuredPointerClass* structure = AsStructureClass(type);
  return context->NewInteger(structure != nullptr ? structure->GetSize() : 0, integerInt64);
}

// The overload for a structure value. It reads the size from the value's class, so it does not
// need a buffer, and gives 0 if there is no class.
PLObject* SizeOfValue(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  PLObject* argument = PLArguments(args, count).GetObject(0);
  PLStructuredPointerClass* structure =
      argument != nullptr && argument->GetTypeCode() == typeStructuredPointer
          ? static_cast<PLStructuredPointer*>(argument)->GetStructureClass()
          : nullptr;
  return context->NewInteger(structure != nullptr ? structure->GetSize() : 0, integerInt64);
}

constexpr PLNativeConstructor kConstructors[] = {
    {u"int length = 1", &ConstructWithLength},
    {u"Uint8Pointer ptr", &ConstructFromPointer},
    {u"ArrayBuffer buf, int iOffset = 0, int nLength = -1", &ConstructFromBuffer},
};

// The two sizeof rows differ only in their parameter type, which is what tells a class argument
// from a structure value.
const PLNativeMethod kMethods[] = {
    {u"equals", u"boolean", u"Object obj", &Equals, PLNativeMethodKind::constMethod, nullptr},
    {u"sizeof", u"int", u"Class cls = null", &SizeOfClass, PLNativeMethodKind::classFunction, nullptr},
    {u"sizeof", u"int", u"Structure cls", &SizeOfValue, PLNativeMethodKind::classFunction, nullptr},
};

}  // namespace StructureNatives

// The base is the built-in Uint8 pointer class, so that entry of the builtins must be set before
// this runs.
void PLStructureClass::Initialize(PLContext* context) {
  InitializeWithBase(context, context->GetBuiltins().typedPointers[elementUint8]);
}

// The inherited members have to be defined first, since the constructors registered after them are
// meant to replace some of those.
void PLStructureClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  // The structure constructors take the place of the pointer constructors
  // of the same arguments.
  DefineNativeConstructors(context, this, StructureNatives::kConstructors, std::size(StructureNatives::kConstructors),
                           true);
  DefineNativeMethods(context, this, StructureNatives::kMethods, std::size(StructureNatives::kMethods));
}

PLClass* MakeStructureClass(PLClass* classClass, const char16_t* name) { return new PLStructureClass(classClass, name); }

}  // namespace Palimor
