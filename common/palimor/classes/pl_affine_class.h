// Palimor::PLAffineClass: the structure class "Affine", a 2×3 affine matrix
// of six floats in the layout of the engine's ZGLAffine (a11, a21, a12, a22,
// a13, a23), identity by default, with point mapping, inversion and the
// matrix that maps three points onto three others.
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace ZorvikGL {
struct ZGLAffine;
}

namespace Palimor {

class ZORVIK_API PLAffineClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLAffineClass, PLStructuredPointerClass)

 public:
  PLAffineClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;

  // The six members of object by name, each rounded to float; a missing
  // member reads as 0.
  static void ReadAffine(PLContext* context, PLObject* object, ZorvikGL::ZGLAffine& affine);
  // Sets the six members by name in storage order.
  static void WriteAffine(PLContext* context, PLObject* object, const ZorvikGL::ZGLAffine& affine);
};

inline constexpr const char16_t* kAffineDescription =
    u"　Affine はアフィン行列を格納する構造体です。\n　KeltoZKT4 の ZGLAffine と同等です。";

PLClass* MakeAffineClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
