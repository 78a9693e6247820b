// Palimor::PLSizeClass: the structure class "Size", two 32-bit integers w and
// h laid out as the engine's ZGLSize.
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLSizeClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSizeClass, PLStructuredPointerClass)

 public:
  PLSizeClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;

  // "isEmpty" of Size and Rect: w and h both 0, read by member name (h only
  // when w is 0).
  static PLObject* IsEmpty(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count);
};

inline constexpr const char16_t* kSizeDescription =
    u"　Size はサイズ情報を格納する構造体です。\n　KeltoZKT4 の ZGLSize と同等です。";

PLClass* MakeSizeClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
