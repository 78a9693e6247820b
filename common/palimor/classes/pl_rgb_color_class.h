// Palimor::PLRGBColorClass: the structure class "RGBColor", the four bytes of
// a 32-bit pixel 0xAARRGGBB stored little-endian (blue, green, red, alpha as
// signed bytes), with channel access as 0-255, scaling and blending.
#pragma once

#include "common/palimor/pl_structured_pointer_class.h"

namespace Palimor {

class ZORVIK_API PLRGBColorClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(PLRGBColorClass, PLStructuredPointerClass)

 public:
  PLRGBColorClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;

  // Every channel c of argb becomes (c * factor) >> 8; factor outside
  // 0-255 counts as 256 when positive and 0 when negative.
  static uint32_t Scale(uint32_t argb, int32_t factor);
  // Per channel (argb_c * (color_c + 1)) >> 8.
  static uint32_t Blend(uint32_t color, uint32_t argb);
};

inline constexpr const char16_t* kRGBColorDescription =
    u"　RGBColor は RGBA を格納する構造体です（αを含んでいます）。\n　KeltoZKT4 の ZGLPalette と似ています。";

PLClass* MakeRGBColorClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
