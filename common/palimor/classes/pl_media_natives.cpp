// The media classes' shared argument readers.
#include "common/palimor/classes/pl_media_natives.h"

#include <algorithm>
#include <limits>

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_typed_array_pointer.h"

namespace Palimor {
namespace MediaNatives {

// Turns script arguments into bounded buffers and volume lists, and offers helpers for nested
// classes and wrapping arithmetic. For volumes, GetVolumeArguments checks and sizes the vector
// first; LoadVolumes and StoreVolumes then trust its size as the element count. GetPointerBytes
// takes the smaller of the count asked for and the units that fit: 5 units of 4 bytes on a 10-byte
// view give 2.
PointerBytes GetPointerBytes(const PLArguments& arguments, int pointerIndex, int countIndex, uint32_t unitBytes) {
  PointerBytes result;
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(arguments.GetObject(pointerIndex));
  result.data = pointer != nullptr ? pointer->GetAddress() : nullptr;
  if (result.data == nullptr) {
    return result;
  }
  const int64_t asked = arguments.GetInt(countIndex);
  if (asked <= 0 || unitBytes == 0) {
    return result;
  }
  const uint64_t fits = uint64_t{pointer->GetByteLength()} / unitBytes;
  result.count = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(asked), fits));
  return result;
}

PLObject* GetVolumeArguments(const PLArguments& arguments, bool arrayOnly, std::vector<float>& volumes) {
  PLObject* array = arguments.GetObject(0);
  if (array == nullptr || (arrayOnly && array->DynamicCast(&PLArray::m_RuntimeClass) == nullptr)) {
    return nullptr;
  }
  const int32_t count = arguments.GetInt(1);
  if (count < 0 || count > kMaxVolumeChannels) {
    return nullptr;
  }
  // Sizing waits until both checks have passed, so a count of 17 or -1 leaves the vector
  // untouched.
  volumes.assign(static_cast<size_t>(count), 0.0f);
  return array;
}

void LoadVolumes(PLContext* context, PLObject* array, std::vector<float>& volumes) {
  for (size_t i = 0; i < volumes.size(); ++i) {
    PLObject* element = array->GetElement(context, static_cast<int32_t>(i));
    PLObject* value = element != nullptr ? element->Dereference() : nullptr;
    double number = 0.0;
    if (value == nullptr || !value->GetReal(number)) {
      // A failed GetReal may have written to number, so it is set to 0 again.
      number = 0.0;
    }
    volumes[i] = static_cast<float>(number);
    // The element is released only after its value has been read, because value is reached through
    // it.
    context->ReleaseObject(element);
    context->ClearException();
  }
}

void StoreVolumes(PLContext* context, PLObject* array, const std::vector<float>& volumes) {
  for (size_t i = 0; i < volumes.size(); ++i) {
    context->ReleaseObject(array->SetElement(context, static_cast<int32_t>(i), context->NewReal(volumes[i])));
    context->ClearException();
  }
}

void AddNestedClass(PLContext* context, PLClass* outer, PLClass* nested) {
  nested->SetOuterClass(outer);
  nested->Initialize(context);
  nested->CompleteDefinition(context);
  context->ReleaseObject(outer->CreateMember(context, nested->GetName(), nested));
}

int64_t WrappingProduct(int64_t a, int64_t b) {
  // Unsigned multiplication wraps modulo 2^64, where signed overflow would be undefined:
  // 9223372036854775807 times 2 gives -2.
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

int64_t WrappingQuotient(int64_t a, int64_t b) {
  if (b == 0) {
    return 0;
  }
  // The lowest int64_t divided by -1 does not fit and is undefined in C++; the wrapping product
  // returns that lowest value again.
  if (b == -1) {
    return WrappingProduct(a, -1);
  }
  return a / b;
}

}  // namespace MediaNatives
}  // namespace Palimor
