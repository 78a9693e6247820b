// The class "ArrayBuffer".
#include "common/palimor/pl_array_buffer_class.h"

#include <cstring>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_typed_array_pointer.h"

namespace Palimor {

// Gives scripts the class "ArrayBuffer". DefineMembers installs an empty buffer as the template
// and registers the native functions. A new object is a clone of that template, which Construct
// then sizes through Resize. Length reads the buffer itself, while Memset and Memmove work on
// typed pointers and clamp the byte count to what those pointers cover. A failed check raises a
// script exception through RaiseNative.
VKL_IMPLEMENT_RUNTIME_CLASS(PLArrayBufferClass, "Palimor::PLArrayBufferClass", PLClass)

namespace ArrayBufferNatives {

// "new ArrayBuffer(n)": a negative length, one past the cap, a pinned
// buffer and memory that cannot be had all raise and leave the buffer as
// it was.
PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLArrayBuffer* buffer = AsArrayBuffer(self);
  if (buffer == nullptr) {
    return RaiseNative(context, u"ArrayBuffer 構築関数の this が ArrayBuffer ではありません");
  }
  int64_t length = PLArguments(args, count).GetLong(0);
  // Tested in 64 bits before the cast: 4294967296 would become 0 and pass as an empty buffer.
  // Values up to 4294967295 go on to Resize, whose own cap decides.
  if (length < 0 || length > UINT32_MAX) {
    return RaiseNative(context, u"ArrayBuffer の長さが負数か大きすぎます", u"IllegalArgumentException");
  }
  switch (buffer->Resize(static_cast<uint32_t>(length))) {
    case PLArrayBuffer::resizeDone:
      // Null tells PLClass::NewInstance that nothing replaces the instance, so it returns the
      // sized buffer.
      return nullptr;
    case PLArrayBuffer::resizePinned:
      return RaiseNative(context, u"使用中の ArrayBuffer の大きさは変えられません", u"IllegalMonitorStateException");
    case PLArrayBuffer::resizeTooLarge:
      return RaiseNative(context, u"ArrayBuffer の長さが上限を超えています", u"IllegalArgumentException");
    case PLArrayBuffer::resizeNoMemory:
      return RaiseNative(context, u"ArrayBuffer のメモリを確保できません");
  }
  return nullptr;
}

PLObject* Length(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLArrayBuffer* buffer = AsArrayBuffer(self);
  if (buffer == nullptr) {
    return RaiseNative(context, u"ArrayBuffer.length 関数の this が ArrayBuffer ではありません");
  }
  // Sizes are unsigned 32-bit, so a 64-bit integer keeps those above 2147483647 positive.
  return context->NewInteger(buffer->GetSize(), integerInt64);
}

PLTypedArrayPointer* PointerArgument(const PLArguments& arguments, int index) {
  return AsTypedArrayPointer(arguments.GetObject(index));
}

uint32_t ByteCount(const PLArguments& arguments, int index) {
  return static_cast<uint32_t>(arguments.GetLong(index));
}

PLObject* Memset(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  PLArguments arguments(args, count);
  PLTypedArrayPointer* destination = PointerArgument(arguments, 0);
  if (destination == nullptr) {
    return RaiseNative(context, u"ArrayBuffer.memset 関数の引数が null です", u"NullPointerException");
  }
  // A count past the view is cut, not refused: 100 bytes asked of a 16-byte view fills 16. Left
  // out, nBytes is 0 and nothing is written.
  uint32_t bytes = std::min(ByteCount(arguments, 2), destination->GetByteLength());
  // An empty view may have no address, so it is not asked for one.
  if (bytes != 0) {
    // Only the low byte of the fill counts: 261 fills with 5, -1 with 255.
    std::memset(destination->GetAddress(), static_cast<int>(arguments.GetLong(1) & 0xFF), bytes);
  }
  return nullptr;
}

PLObject* Memmove(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  PLArguments arguments(args, count);
  PLTypedArrayPointer* destination = PointerArgument(arguments, 0);
  PLTypedArrayPointer* source = PointerArgument(arguments, 1);
  if (destination == nullptr || source == nullptr) {
    return RaiseNative(context, u"ArrayBuffer.memmove 関数の引数が null です", u"NullPointerException");
  }
  // The shortest of the three wins: 64 asked, 32 in the destination and 48 in the source copy 32.
  uint32_t bytes = std::min({ByteCount(arguments, 2), destination->GetByteLength(), source->GetByteLength()});
  if (bytes != 0) {
    // Both pointers may view the same buffer, so the ranges may overlap, which memcpy does not
    // allow.
    std::memmove(destination->GetAddress(), source->GetAddress(), bytes);
  }
  return nullptr;
}

const PLNativeMethod kMethods[] = {
    {u"<init>", nullptr, u"int length", &Construct, PLNativeMethodKind::method, nullptr},
    {u"length", u"int", u"", &Length, PLNativeMethodKind::constMethod, nullptr},
    {u"memset", nullptr, u"Uint8Pointer ptrDst, byte fill = 0, int nBytes = 0", &Memset, PLNativeMethodKind::classFunction,
     nullptr},
    {u"memmove", nullptr, u"Uint8Pointer ptrDst, Uint8Pointer ptrSrc, int nBytes", &Memmove,
     PLNativeMethodKind::classFunction, nullptr},
};

}  // namespace ArrayBufferNatives

void PLArrayBufferClass::DefineMembers(PLContext* context) {
  // Replaces the template that SetBaseClass cloned from the base, so this has to run after the
  // base is set.
  SetTemplate(new PLArrayBuffer(this));
  DefineNativeMethods(context, this, ArrayBufferNatives::kMethods, std::size(ArrayBufferNatives::kMethods));
}

PLClass* MakeArrayBufferClass(PLClass* classClass, const char16_t* name) {
  return new PLArrayBufferClass(classClass, name);
}

}  // namespace Palimor
