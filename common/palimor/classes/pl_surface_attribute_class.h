// Palimor::PLSurfaceAttributeClass: the structure class "SurfaceAttribute",
// whose bytes are exactly those of the engine's S3DSurfaceAttribute (one
// side of a material): a 64-bit flag word, then 29 four-byte values. The
// fields cover 124 bytes; the 64-bit word aligns the structure to 8, so one
// occupies 128. The material members copy the 124 bytes as they stand.
#pragma once

#include <cstdint>

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLSurfaceAttributeClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSurfaceAttributeClass, PLStructuredPointerClass)

 public:
  // The bytes the engine record covers, and what a structure occupies.
  static constexpr uint32_t kRecordBytes = 124;
  static constexpr uint32_t kStructureBytes = 128;

  PLSurfaceAttributeClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  // The 27 fields in the engine record's order.
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeSurfaceAttributeClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
