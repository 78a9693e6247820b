// Palimor::PLVector2DClass: the structure class "Vector2D", two floats x and
// y, with vector arithmetic in single precision. Its operands are read from
// the first 8 bytes of any typed pointer, or from numeric members "x" and
// "y" of any other object; a typed pointer viewing fewer than 8 bytes (or
// none) is absent.
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLVector2DClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLVector2DClass, PLStructuredPointerClass)

 public:
  struct Vector {
    float x;
    float y;
  };

  PLVector2DClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;

  // The operand object holds (dereferenced once); false when it is null or
  // a typed pointer without 8 bytes in its view.
  static bool ReadVector(PLContext* context, PLObject* object, Vector& vector);
  // Writes into the object as ReadVector reads; a short typed pointer is
  // left as it is.
  static void WriteVector(PLContext* context, PLObject* object, const Vector& vector);
};

extern const char16_t* const kVector2DDescription;

PLClass* MakeVector2DClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
