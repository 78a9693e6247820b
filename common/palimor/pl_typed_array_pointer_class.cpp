// The typed pointer classes.
#include "common/palimor/pl_typed_array_pointer_class.h"

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/system/s_limits.h"

namespace Palimor {

// Sets up the script side of typed pointers: the classes and the native functions behind their
// constructors and methods. A class gets its element kind from its name, takes its base in
// Initialize, and in DefineMembers receives a template pointer without a buffer and the shared
// method table. The native constructors work on an instance that already has its kind and element
// size, and only give it bytes to view. Each native function first resolves its pointer from self
// and raises when there is none.
VKL_IMPLEMENT_RUNTIME_CLASS(PLTypedArrayPointerClass, "Palimor::PLTypedArrayPointerClass", PLClass)

namespace TypedPointerNatives {

// The position in this list is the element kind, as MakeTypedArrayPointerClass uses the index
// directly. The order must therefore follow the kind codes, from 0 for uint8 to 8 for float64.
constexpr const char16_t* kPointerNames[kScalarElementKindCount] = {
    u"Uint8Pointer",  u"Int8Pointer",  u"Uint16Pointer", u"Int16Pointer",  u"Uint32Pointer",
    u"Int32Pointer",  u"Int64Pointer", u"Float32Pointer", u"Float64Pointer",
};

// Dereferences self first, so a call through a reference works too. Structure pointers are
// accepted as well, because they share these functions.
PLTypedArrayPointer* ThisPointer(PLObject* self) {
  return AsTypedArrayPointer(self != nullptr ? self->Dereference() : nullptr);
}

PLObject* RaiseNotPointer(PLContext* context, const char16_t* method) {
  // Constructors pass null, having no method name to show, and get a message of their own.
  if (method == nullptr) {
    return RaiseNative(context, u"TypedArrayPointer 構築関数の this が TypedArrayPointer ではありません");
  }
  return RaiseNativeText(context, PLNativeText::methodThisIsNot, u"TypedArrayPointer", method);
}

// "int length": a new zero-filled buffer of count elements. The byte count
// is computed in 64 bits; a negative count or one past the buffer cap
// raises before anything is allocated.
PLObject* ConstructWithLength(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLTypedArrayPointer* pointer = ThisPointer(self);
  if (pointer == nullptr) {
    return RaiseNotPointer(context, nullptr);
  }
  auto elements = static_cast<int32_t>(static_cast<uint32_t>(PLArguments(args, count).GetLong(0)));
  uint64_t bytes = 0;
  // The limit is on bytes, not elements: 10 elements of an Int32Pointer need 40 bytes.
  if (!RequiredByteLength(elements, pointer->GetElementSize(), bytes) || bytes > SSystem::kMaxPalimorBufferBytes) {
    return RaiseNative(context, u"ポインタの要素数が負数か大きすぎます", u"IllegalArgumentException");
  }
  // The buffer is a clone of the ArrayBuffer class's template, resized afterwards to the wanted
  // length.
  auto* buffer = static_cast<PLArrayBuffer*>(context->GetBuiltins().pArrayBuffer->GetTemplate()->Clone(context));
  if (buffer == nullptr || buffer->Resize(static_cast<uint32_t>(bytes)) != PLArrayBuffer::resizeDone) {
    // The buffer is not attached yet, so its reference has to be given up here. After AttachBuffer
    // it belongs to the pointer.
    PLObject::Release(buffer);
    return RaiseNative(context, u"ArrayBuffer のメモリを確保できません");
  }
  // AttachBuffer sets the element size from the kind's table. The size is saved and put back
  // because a structure pointer's element size need not be the one its kind gives.
  uint32_t size = pointer->GetElementSize();
  pointer->AttachBuffer(buffer, pointer->GetElementKind(), 0, -1);
  pointer->SetElementSize(size);
  return nullptr;
}

PLObject* ConstructFromPointer(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLTypedArrayPointer* pointer = ThisPointer(self);
  if (pointer == nullptr) {
    return RaiseNotPointer(context, nullptr);
  }
  PLTypedArrayPointer* other = AsTypedArrayPointer(PLArguments(args, count).GetObject(0));
  if (other != nullptr && other->GetBuffer() != nullptr) {
    // Shares the bytes and keeps this pointer's own kind: an Int32Pointer made from a 16-byte
    // Uint8Pointer has 4 elements. If the argument has no buffer, the new pointer stays null.
    pointer->ViewSameBytes(other);
  }
  return nullptr;
}

PLObject* ConstructFromBuffer(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLTypedArrayPointer* pointer = ThisPointer(self);
  if (pointer == nullptr) {
    return RaiseNotPointer(context, nullptr);
  }
  PLArguments arguments(args, count);
  PLArrayBuffer* buffer = AsArrayBuffer(arguments.GetObject(0));
  auto offset = static_cast<uint32_t>(arguments.GetLong(1, 0));
  // Offset and length count bytes, not elements. A missing length is -1, which AttachBuffer takes
  // as "to the end of the buffer".
  int32_t length = arguments.GetInt(2, -1);
  uint32_t size = pointer->GetElementSize();
  // AttachBuffer takes over a reference, and the argument keeps its own, so one more is taken for
  // the pointer.
  pointer->AttachBuffer(static_cast<PLArrayBuffer*>(PLObject::Retain(buffer)), pointer->GetElementKind(), offset,
                        length);
  pointer->SetElementSize(size);
  return nullptr;
}

PLObject* GetBuffer(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLTypedArrayPointer* pointer = ThisPointer(self);
  if (pointer == nullptr) {
    return RaiseNotPointer(context, u"getBuffer");
  }
  // The script receives a reference of its own; the pointer goes on holding the buffer.
  return PLObject::Retain(pointer->GetBuffer());
}

PLObject* GetOffset(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLTypedArrayPointer* pointer = ThisPointer(self);
  if (pointer == nullptr) {
    return RaiseNotPointer(context, u"getOffset");
  }
  // The offset is an unsigned 32-bit value, and int64 holds its whole range, so one of 2^31 or
  // more does not turn negative.
  return context->NewInteger(pointer->GetByteOffset(), integerInt64);
}

PLObject* GetBytes(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLTypedArrayPointer* pointer = ThisPointer(self);
  if (pointer == nullptr) {
    return RaiseNotPointer(context, u"getBytes");
  }
  // Gives the bytes the buffer can still supply, which may be fewer than the view was given if the
  // buffer has shrunk.
  return context->NewInteger(pointer->GetByteLength(), integerInt64);
}

PLObject* Length(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLTypedArrayPointer* pointer = ThisPointer(self);
  if (pointer == nullptr) {
    return RaiseNotPointer(context, u"length");
  }
  // Counts whole elements: 10 bytes seen as int32 give 2.
  return context->NewInteger(pointer->GetElementTotal(), integerInt64);
}

// The three "<init>" rows differ in their parameter lists alone. A "Uint8Pointer ptr" parameter
// also covers the other scalar pointer classes, as they derive from that class.
const PLNativeMethod kMembers[] = {
    {u"<init>", nullptr, u"int length", &ConstructWithLength, PLNativeMethodKind::method, nullptr},
    {u"<init>", nullptr, u"Uint8Pointer ptr", &ConstructFromPointer, PLNativeMethodKind::method, nullptr},
    {u"<init>", nullptr, u"ArrayBuffer buf, int iOffset = 0, int nLength = -1", &ConstructFromBuffer,
     PLNativeMethodKind::method, nullptr},
    {u"getBuffer", u"ArrayBuffer", u"", &GetBuffer, PLNativeMethodKind::constMethod, nullptr},
    {u"getOffset", u"int", u"", &GetOffset, PLNativeMethodKind::constMethod, nullptr},
    {u"getBytes", u"int", u"", &GetBytes, PLNativeMethodKind::constMethod, nullptr},
    {u"length", u"int", u"", &Length, PLNativeMethodKind::constMethod, nullptr},
};

}  // namespace TypedPointerNatives

void DefineTypedPointerMembers(PLContext* context, PLClass* type) {
  DefineNativeMethods(context, type, TypedPointerNatives::kMembers, std::size(TypedPointerNatives::kMembers));
}

void PLTypedArrayPointerClass::Initialize(PLContext* context) {
  const PLBuiltinClasses& builtins = context->GetBuiltins();
  // The uint8 class is the base of the others, so it must already be in the builtins when they are
  // initialized.
  InitializeWithBase(context, m_nKind == elementUint8 ? builtins.pObject : builtins.typedPointers[elementUint8]);
}

void PLTypedArrayPointerClass::DefineMembers(PLContext* context) {
  // The template carries the class's kind, and with it the element size that the native
  // constructors read from their instance.
  SetTemplate(new PLTypedArrayPointer(this, nullptr, m_nKind, 0, 0));
  DefineTypedPointerMembers(context, this);
}

PLObject* PLTypedArrayPointerClass::NewDefaultInstance(PLContext* context) {
  PLObject* pointer = context->NewTypedArrayPointer(nullptr, m_nKind, 0, 0);
  // The factory picks the builtin class for the kind; this replaces it, so the instance belongs to
  // the class that was asked.
  pointer->SetClass(this);
  return pointer;
}

uint32_t PLTypedArrayPointerClass::GetElementSize() { return GetElementKindInfo(m_nKind).size; }
// A scalar's alignment equals its size, so a float64 element aligns to 8 bytes. Both are virtual,
// so a derived class can answer differently.
uint32_t PLTypedArrayPointerClass::GetElementAlignment() { return GetElementKindInfo(m_nKind).size; }
const char16_t* PLTypedArrayPointerClass::GetElementTypeName() { return GetElementKindInfo(m_nKind).typeName; }

PLClass* MakeTypedArrayPointerClass(PLClass* classClass, const char16_t* name) {
  // A name that matches no entry keeps this kind, so the class then views bytes as uint8.
  int32_t kind = elementUint8;
  for (int32_t i = 0; i < kScalarElementKindCount; ++i) {
    if (SSystem::SString::Compare(TypedPointerNatives::kPointerNames[i], name) == 0) {
      kind = i;
    }
  }
  return new PLTypedArrayPointerClass(classClass, name, kind);
}

}  // namespace Palimor
