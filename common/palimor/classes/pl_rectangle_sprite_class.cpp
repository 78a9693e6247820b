// The class "RectangleSprite" and its style structure.
#include "common/palimor/classes/pl_rectangle_sprite_class.h"

#include <cstring>
#include <iterator>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLRectangleSpriteClass, "Palimor::PLRectangleSpriteClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLRectangleSpriteClass::RectStyleClass, "Palimor::PLRectangleSpriteClass::RectStyleClass",
                            PLStructuredPointerClass)

namespace RectangleSpriteNatives {

using ZorvikGL::ZGLSpriteRectangle;

constexpr const char16_t* kClassName = u"RectangleSprite";
constexpr const char16_t* kStyleClassName = u"RectangleSprite.RectStyle";
// The script structure is laid out as the engine record: w, h, colour.
constexpr uint32_t kStyleBytes = 12;
static_assert(sizeof(ZGLSpriteRectangle::RectStyle) == kStyleBytes);

#define RECTANGLE_NATIVE(name) PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

ZGLSpriteRectangle* GetRectangle(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZGLSpriteRectangle>(context, self, kClassName);
}

RECTANGLE_NATIVE(Construct) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(new ZGLSpriteRectangle);
  }
  return nullptr;
}

// One new style structure; the nested class is found through the context,
// which resolves dotted names.
PLObject* NewStyle(PLContext* context) {
  auto* type = vkl_cast<PLStructuredPointerClass>(context->FindClass(kStyleClassName));
  PLArrayBuffer* buffer = type != nullptr ? type->NewArrayBuffer(context, 1) : nullptr;
  return buffer != nullptr ? context->NewStructuredPointer(type, buffer, 0, -1) : nullptr;
}

RECTANGLE_NATIVE(GetRectStyle) {
  ZGLSpriteRectangle* sprite = GetRectangle(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  PLObject* style = NewStyle(context);
  if (uint8_t* bytes = GetStructureArgumentBytes(style, kStyleBytes)) {
    const ZGLSpriteRectangle::RectStyle& current = sprite->GetRectStyle();
    Structure2D::StoreInt32(bytes, current.width);
    Structure2D::StoreInt32(bytes + 4, current.height);
    Structure2D::StoreInt32(bytes + 8, static_cast<int32_t>(current.color));
  }
  return style;
}

// A structure shorter than the record (or none) changes nothing: the
// style is read only from bytes the script's buffer really holds.
RECTANGLE_NATIVE(SetRectStyle) {
  ZGLSpriteRectangle* sprite = GetRectangle(context, self);
  const uint8_t* bytes =
      sprite != nullptr ? GetStructureArgumentBytes(PLArguments(args, count).Get(0), kStyleBytes) : nullptr;
  if (bytes != nullptr) {
    ZGLSpriteRectangle::RectStyle style;
    style.width = Structure2D::LoadInt32(bytes);
    style.height = Structure2D::LoadInt32(bytes + 4);
    style.color = static_cast<uint32_t>(Structure2D::LoadInt32(bytes + 8));
    sprite->SetRectStyle(style);
  }
  return nullptr;
}

RECTANGLE_NATIVE(SetRectangleSize) {
  if (ZGLSpriteRectangle* sprite = GetRectangle(context, self)) {
    const PLArguments arguments(args, count);
    ZGLSpriteRectangle::RectStyle style = sprite->GetRectStyle();
    style.width = static_cast<int32_t>(arguments.GetLong(0));
    style.height = static_cast<int32_t>(arguments.GetLong(1));
    sprite->SetRectStyle(style);
  }
  return nullptr;
}

RECTANGLE_NATIVE(SetRectangleColor) {
  if (ZGLSpriteRectangle* sprite = GetRectangle(context, self)) {
    ZGLSpriteRectangle::RectStyle style = sprite->GetRectStyle();
    style.color = static_cast<uint32_t>(PLArguments(args, count).GetLong(0));
    sprite->SetRectStyle(style);
  }
  return nullptr;
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;

const PLNativeMethod kMethods[] = {
    {u"getRectStyle", kStyleClassName, u"", &GetRectStyle, kMethod, nullptr},
    {u"setRectStyle", nullptr, u"RectangleSprite.RectStyle style = null", &SetRectStyle, kMethod, nullptr},
    {u"setRectangleSize", nullptr, u"int w = 0, int h = 0", &SetRectangleSize, kMethod, nullptr},
    {u"setRectangleColor", nullptr, u"int color = 0", &SetRectangleColor, kMethod, nullptr},
};

}  // namespace RectangleSpriteNatives

void PLRectangleSpriteClass::RectStyleClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  DefineMember(context, u"size", context->FindClass(u"Size"), 0, 0, nullptr, nullptr);
  DefineMember(context, u"color", context->GetBuiltins().primitives[PLBuiltinClasses::primitiveInt], 0, 0, nullptr,
               nullptr);
}

void PLRectangleSpriteClass::Initialize(PLContext* context) {
  InitializeWithBase(context, context->FindClass(u"Sprite"));
}

void PLRectangleSpriteClass::DefineMembers(PLContext* context) {
  using namespace RectangleSpriteNatives;
  SetTemplate(new PLNativeObject(this));
  auto* styleClass = new RectStyleClass(context->GetBuiltins().pClass, u"RectStyle");
  styleClass->SetOuterClass(this);
  styleClass->Initialize(context);
  styleClass->CompleteDefinition(context);
  context->ReleaseObject(CreateMember(context, u"RectStyle", styleClass));
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLRectangleSpriteClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLSpriteRectangle::m_RuntimeClass) != nullptr;
}

PLClass* MakeRectangleSpriteClass(PLClass* classClass, const char16_t* name) {
  return new PLRectangleSpriteClass(classClass, name);
}

}  // namespace Palimor
