// The class "Color3D".
#include "common/palimor/classes/pl_color3d_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_structure_support.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace Palimor {

// Keeps a colour effect as eight raw bytes in a structure: the multiplier word first, the adder
// word after it. The natives fetch the bytes of the receiver and of a structure argument, and work
// on them as a ZGLColorEffect. Constructing and set write into the receiver, while both forms of
// blend leave it alone and return a new value. DefineMembers declares the two integer members in
// the order that the byte offsets in LoadEffect and StoreEffect expect.
VKL_IMPLEMENT_RUNTIME_CLASS(PLColor3DClass, "Palimor::PLColor3DClass", PLStructuredPointerClass)

namespace Color3DNatives {

using namespace Structure3D;
using Kind = PLNativeMethodKind;
using ZorvikGL::ZGLColorEffect;

constexpr const char16_t* kName = u"Color3D";
constexpr uint32_t kColorBytes = 8;
constexpr uint32_t kColorMask = 0xFFFFFF;

// Copying with memcpy puts no alignment demand on bytes, which a cast to a uint32_t pointer would.
// StoreEffect is the exact inverse, so the two must keep the same offsets.
ZGLColorEffect LoadEffect(const uint8_t* bytes) {
  ZGLColorEffect effect;
  std::memcpy(&effect.rgbMul, bytes, 4);
  std::memcpy(&effect.rgbAdd, bytes + 4, 4);
  return effect;
}

void StoreEffect(uint8_t* bytes, const ZGLColorEffect& effect) {
  std::memcpy(bytes, &effect.rgbMul, 4);
  std::memcpy(bytes + 4, &effect.rgbAdd, 4);
}

// The two integer arguments, alpha bytes cleared.
ZGLColorEffect MaskedArguments(PLObject* const* args, int count) {
  PLArguments arguments(args, count);
  ZGLColorEffect effect;
  // The cast keeps the low 32 bits and the mask then drops the top byte, so 0xFF102030 is stored
  // as 0x102030 and -1 as 0xFFFFFF.
  effect.rgbMul = static_cast<uint32_t>(arguments.GetLong(0)) & kColorMask;
  effect.rgbAdd = static_cast<uint32_t>(arguments.GetLong(1)) & kColorMask;
  return effect;
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // With no bytes to construct into, nothing is stored. The result is null in both cases, as the
  // outcome of a constructor is the filled structure.
  if (uint8_t* mine = ConstructThis(context, self, kName, kColorBytes)) {
    StoreEffect(mine, MaskedArguments(args, count));
  }
  return nullptr;
}

PLObject* Set(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ThisBytes(context, self, kName, kColorBytes);
  if (mine == nullptr) {
    return nullptr;
  }
  StoreEffect(mine, MaskedArguments(args, count));
  return ChainResult(self);
}

struct Color3D {
  static constexpr const char16_t* kName = u"Color3D";
  // Two words of four bytes make the eight of kColorBytes; the two constants have to change
  // together.
  static constexpr size_t kFloats = 2;  // two 32-bit words, copied as they are
};

PLObject* BlendEffect(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ThisBytes(context, self, kName, kColorBytes);
  if (mine == nullptr) {
    return nullptr;
  }
  // An argument that yields no eight bytes is reported as a bad argument of blend, before anything
  // is computed.
  uint8_t* theirs = ArgumentBytes(args, count, 0, kColorBytes);
  if (theirs == nullptr) {
    return RaiseBadArgument(context, kName, u"blend");
  }
  ZGLColorEffect combined;
  // The receiver is the left operand and the argument the right one. The result goes to a separate
  // effect and then to a local buffer, so neither operand changes.
  LoadEffect(mine).Combine(combined, LoadEffect(theirs));
  uint8_t bytes[kColorBytes];
  StoreEffect(bytes, combined);
  return NewStructure(context, kName, bytes, kColorBytes);
}

PLObject* BlendPixel(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  uint8_t* mine = ThisBytes(context, self, kName, kColorBytes);
  if (mine == nullptr) {
    return nullptr;
  }
  // The pixel is cut to its low 32 bits, so a script's -1 enters Apply as 0xFFFFFFFF. Unlike the
  // arguments of set, it keeps its top byte.
  uint32_t pixel = static_cast<uint32_t>(PLArguments(args, count).GetLong(0));
  return context->NewInteger(LoadEffect(mine).Apply(pixel), integerInt64);
}

constexpr PLNativeConstructor kConstructors[] = {{u"int rgbMul, int rgbAdd", &Construct}};

const PLNativeMethod kMethods[] = {
    {u"set", u"Color3D", u"int rgbMul, int rgbAdd", &Set, Kind::method, nullptr},
    {u"copy", u"Color3D", u"Color3D color", &Copy<Color3D>, Kind::method, nullptr},
    {u"blend", u"Color3D", u"Color3D color", &BlendEffect, Kind::constMethod, nullptr},
    {u"blend", u"int", u"int color", &BlendPixel, Kind::constMethod, nullptr},
};

}  // namespace Color3DNatives

void PLColor3DClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  PLClass* intClass = context->GetBuiltins().primitives[PLBuiltinClasses::primitiveInt];
  // Each multiplier byte of 0xFFFFFF is 255 and scales by (255 + 1)/256 = 1, so this default
  // together with an adder of zero changes no colour.
  PLObject* white = context->NewInteger(Color3DNatives::kColorMask, integerInt64);
  // rgbMul comes before rgbAdd because LoadEffect reads the multiplier from the first four bytes
  // and the adder from the next four.
  DefineMember(context, u"rgbMul", intClass, 0, 0, white, nullptr);
  DefineMember(context, u"rgbAdd", intClass, 0, 0, nullptr, nullptr);
  DefineNativeConstructors(context, this, Color3DNatives::kConstructors, std::size(Color3DNatives::kConstructors),
                           false);
  DefineNativeMethods(context, this, Color3DNatives::kMethods, std::size(Color3DNatives::kMethods));
}

PLClass* MakeColor3DClass(PLClass* classClass, const char16_t* name) { return new PLColor3DClass(classClass, name); }

}  // namespace Palimor
