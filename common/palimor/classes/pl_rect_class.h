// Palimor::PLRectClass: the structure class "Rect", a rectangle as position
// and extent (x, y, w, h: 32-bit integers) laid out as the engine's
// ZGLImageRect. Its methods that compare or combine rectangles read the raw
// bytes of structures of at least 16 bytes and answer false or null for
// anything else; the others go by member name.
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLRectClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLRectClass, PLStructuredPointerClass)

 public:
  PLRectClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
};

inline constexpr const char16_t* kRectDescription =
    u"　Rect は矩形情報を格納する構造体です。\n　KeltoZKT4 の ZGLImageRect と同等です。";

PLClass* MakeRectClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
