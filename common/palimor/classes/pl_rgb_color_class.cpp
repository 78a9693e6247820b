// The structure class "RGBColor".
#include "common/palimor/classes/pl_rgb_color_class.h"

#include <cstring>
#include <iterator>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_structured_pointer.h"

namespace Palimor {

// Gives scripts a four-byte colour whose fields and packed integer are two views of the same
// memory. Each native function first obtains the address of those bytes and returns null without
// touching them when it gets none. Whole-colour work goes through LoadColor and StoreColor, with
// the arithmetic left to the static Scale and Blend, which know nothing of script objects. The
// tables near the end of the namespace tie script signatures to these functions, and DefineMembers
// hands them to the class.
VKL_IMPLEMENT_RUNTIME_CLASS(PLRGBColorClass, "Palimor::PLRGBColorClass", PLStructuredPointerClass)

namespace RGBColorNatives {

constexpr uint32_t kColorBytes = 4;

// The row order has to agree with the shifts in LoadColor, the offsets in Construct and the
// GetChannel instantiations; moving a row alone would make a field and its getter name different
// bytes.
constexpr Structure2D::MemberRow kMembers[] = {
    {u"blue", PLBuiltinClasses::primitiveByte, 0.0},
    {u"green", PLBuiltinClasses::primitiveByte, 0.0},
    {u"red", PLBuiltinClasses::primitiveByte, 0.0},
    {u"alpha", PLBuiltinClasses::primitiveByte, 0.0},
};

uint32_t LoadColor(const uint8_t* bytes) {
  // Each byte is widened to unsigned before the shift; a plain uint8_t would promote to signed
  // int, and 0xFF << 24 does not fit there.
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

void StoreColor(uint8_t* bytes, uint32_t argb) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(argb >> (8 * i));
  }
}

// red to offset 2, green to 1, blue to 0, alpha to 3.
PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLStructuredPointer* pointer = ConstructStructureThis(context, self, u"RGBColor");
  uint8_t* bytes = pointer != nullptr ? pointer->GetRangeAddress(0, kColorBytes) : nullptr;
  if (bytes == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // Indexed by argument position: arguments 1, 2, 3, 4 are stored as bytes 3, 2, 1, 4, which
  // getInt reads as 0x04010203.
  constexpr int kOffsets[] = {2, 1, 0, 3};
  for (int i = 0; i < 4; ++i) {
    // Keeps the low eight bits rather than clamping, so 256 is stored as 0 and -1 as 255.
    bytes[kOffsets[i]] = static_cast<uint8_t>(arguments.GetLong(i));
  }
  // Null is also the result on success; the work is done in self's bytes.
  return nullptr;
}

// Shift is the channel's bit position in the packed value, not its byte offset. The mask drops the
// channels above it, giving 0 to 255 even though the field itself is a signed byte.
template <int Shift>
PLObject* GetChannel(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* bytes = CheckStructureThis(context, self, kColorBytes, u"RGBColor");
  return bytes != nullptr ? context->NewInteger((LoadColor(bytes) >> Shift) & 0xFF, integerInt64) : nullptr;
}

PLObject* GetInt(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  uint8_t* bytes = CheckStructureThis(context, self, kColorBytes, u"RGBColor");
  return bytes != nullptr ? context->NewInteger(LoadColor(bytes), integerInt64) : nullptr;
}

PLObject* SetInt(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* bytes = CheckStructureThis(context, self, kColorBytes, u"RGBColor");
  if (bytes == nullptr) {
    return nullptr;
  }
  // Only the low 32 bits count, so -1 and 0xFFFFFFFF store the same colour.
  StoreColor(bytes, static_cast<uint32_t>(PLArguments(args, count).GetLong(0)));
  return ChainResult(self);
}

PLObject* Copy(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* bytes = CheckStructureThis(context, self, kColorBytes, u"RGBColor");
  if (bytes == nullptr) {
    return nullptr;
  }
  uint8_t* from = GetStructureArgumentBytes(PLArguments(args, count).Get(0), kColorBytes);
  if (from == nullptr) {
    return RaiseNativeText(context, PLNativeText::argumentInvalid, u"RGBColor", u"copy");
  }
  // memmove allows the two ranges to overlap, as when a colour is copied onto itself.
  std::memmove(bytes, from, kColorBytes);
  return ChainResult(self);
}

PLObject* Mul(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* bytes = CheckStructureThis(context, self, kColorBytes, u"RGBColor");
  if (bytes == nullptr) {
    return nullptr;
  }
  // Alpha is scaled along with the colour channels: 0xFF804020 times 128 becomes 0x7F402010.
  StoreColor(bytes, PLRGBColorClass::Scale(LoadColor(bytes), PLArguments(args, count).GetInt(0)));
  return ChainResult(self);
}

PLObject* BlendTo(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* bytes = CheckStructureThis(context, self, kColorBytes, u"RGBColor");
  if (bytes == nullptr) {
    return nullptr;
  }
  uint32_t argb = static_cast<uint32_t>(PLArguments(args, count).GetLong(0));
  // Unlike mul, the result goes back as an integer and self keeps its bytes.
  return context->NewInteger(PLRGBColorClass::Blend(LoadColor(bytes), argb), integerInt64);
}

constexpr PLNativeConstructor kConstructors[] = {{u"int red, int green, int blue, int alpha = 0", &Construct}};

using Kind = PLNativeMethodKind;

const PLNativeMethod kMethods[] = {
    {u"getInt", u"int", u"", &GetInt, Kind::constMethod, nullptr},
    {u"getRed", u"int", u"", &GetChannel<16>, Kind::constMethod, nullptr},
    {u"getGreen", u"int", u"", &GetChannel<8>, Kind::constMethod, nullptr},
    {u"getBlue", u"int", u"", &GetChannel<0>, Kind::constMethod, nullptr},
    {u"getAlpha", u"int", u"", &GetChannel<24>, Kind::constMethod, nullptr},
    {u"setInt", u"RGBColor", u"int argb = 0", &SetInt, Kind::method, nullptr},
    {u"copy", u"RGBColor", u"RGBColor color", &Copy, Kind::method, nullptr},
    {u"mul", u"RGBColor", u"int alpha", &Mul, Kind::method, nullptr},
    {u"blendTo", u"int", u"int argb", &BlendTo, Kind::constMethod, nullptr},
};

}  // namespace RGBColorNatives

uint32_t PLRGBColorClass::Scale(uint32_t argb, int32_t factor) {
  // 255 is not the identity: a channel of 255 gives (255 * 255) >> 8 = 254. Only a factor above
  // 255, taken as 256, leaves the colour unchanged.
  uint32_t f = factor < 0 ? 0u : factor > 255 ? 256u : static_cast<uint32_t>(factor);
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The product is at most 255 * 256, so after the shift it fits eight bits and cannot spill
    // into the next channel.
    result |= ((((argb >> shift) & 0xFF) * f) >> 8) << shift;
  }
  return result;
}

uint32_t PLRGBColorClass::Blend(uint32_t color, uint32_t argb) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The + 1 makes a channel of 255 in color pass argb's channel through unchanged, while 0 still
    // yields 0; 128 with 128 gives (128 * 129) >> 8 = 64.
    result |= ((((argb >> shift) & 0xFF) * (((color >> shift) & 0xFF) + 1)) >> 8) << shift;
  }
  return result;
}

// The base class defines its members first, then the tables add this class's own; a further script
// method needs a row in kMethods and no change here.
void PLRGBColorClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  Structure2D::DefineMembers(context, this, RGBColorNatives::kMembers, std::size(RGBColorNatives::kMembers));
  DefineNativeConstructors(context, this, RGBColorNatives::kConstructors, std::size(RGBColorNatives::kConstructors), false);
  DefineNativeMethods(context, this, RGBColorNatives::kMethods, std::size(RGBColorNatives::kMethods));
}

PLClass* MakeRGBColorClass(PLClass* classClass, const char16_t* name) { return new PLRGBColorClass(classClass, name); }

}  // namespace Palimor
