// Palimor::PLPointClass: the structure class "Point", two 32-bit integers x
// and y laid out as the engine's ZGLPoint.
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLPointClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLPointClass, PLStructuredPointerClass)

 public:
  PLPointClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
};

inline constexpr const char16_t* kPointDescription =
    u"　Point は座標情報を格納する構造体です。\n　KeltoZKT4 の ZGLPoint と同等です。";

PLClass* MakePointClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
