// The class "TextSprite", its style class and the text-style conversions.
#include "common/palimor/classes/pl_text_sprite_class.h"

#include <functional>
#include <iterator>
#include <utility>

#include "common/palimor/classes/pl_lettering_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLTextSpriteClass, "Palimor::PLTextSpriteClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLTextSpriteClass::TextStyleClass, "Palimor::PLTextSpriteClass::TextStyleClass", PLClass)

namespace TextSpriteNatives {

using ZorvikGL::ZGLSpriteText;

constexpr const char16_t* kClassName = u"TextSprite";
constexpr const char16_t* kStyleClassName = u"TextSprite.TextStyle";

#define TEXT_NATIVE(name) PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

ZGLSpriteText* GetText(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZGLSpriteText>(context, self, kClassName);
}

TEXT_NATIVE(Construct) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(new ZGLSpriteText);
  }
  return nullptr;
}

TEXT_NATIVE(GetTextStyle) {
  ZGLSpriteText* sprite = GetText(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  PLClass* type = context->FindClass(kStyleClassName);
  PLObject* style = type != nullptr ? context->NewInstance(type) : nullptr;
  if (style == nullptr) {
    if (!context->HasException()) {
      context->RaiseException(u"TextSprite.TextStyle インスタンスの生成に失敗しました");
    }
    return nullptr;
  }
  PLTextSpriteClass::WriteTextStyle(context, style, sprite->GetTextStyle());
  return style;
}

// Parts the object lacks fall back to the default style, not to the
// sprite's previous one.
TEXT_NATIVE(SetTextStyle) {
  ZGLSpriteText* sprite = GetText(context, self);
  PLObject* object = sprite != nullptr ? PLArguments(args, count).GetObject(0) : nullptr;
  if (object == nullptr) {
    return nullptr;
  }
  ZGLSpriteText::TextStyle style;
  PLTextSpriteClass::TextStorage storage;
  PLTextSpriteClass::ReadTextStyle(context, object, style, storage);
  sprite->SetTextStyle(style);
  return nullptr;
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;
constexpr PLNativeMethodKind kConst = PLNativeMethodKind::constMethod;

const PLNativeMethod kMethods[] = {
    {u"getTextStyle", kStyleClassName, u"", &GetTextStyle, kConst, nullptr},
    {u"setTextStyle", nullptr, u"TextSprite.TextStyle style = null", &SetTextStyle, kMethod, nullptr},
};

struct Constant {
  const char16_t* name;
  int64_t value;
};

const Constant kConstants[] = {
    {u"alignBoxLeft", ZGLSpriteText::alignBoxLeft},         {u"alignBoxRight", ZGLSpriteText::alignBoxRight},
    {u"alignBoxCenter", ZGLSpriteText::alignBoxCenter},     {u"alignBoxTop", ZGLSpriteText::alignBoxTop},
    {u"alignBoxBottom", ZGLSpriteText::alignBoxBottom},     {u"alignBoxVCenter", ZGLSpriteText::alignBoxVCenter},
    {u"alignBoxHorzMask", ZGLSpriteText::alignBoxHorzMask}, {u"alignBoxVertMask", ZGLSpriteText::alignBoxVertMask},
};

}  // namespace TextSpriteNatives

void PLTextSpriteClass::WriteTextStyle(PLContext* context, PLObject* object,
                                       const ZorvikGL::ZGLSpriteText::TextStyle& style) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return;
  }
  target->SetIntegerMember(context, u"boxAlign", style.boxAlign);
  const std::pair<const char16_t*, std::function<void(PLObject*)>> parts[] = {
      {u"font", [&](PLObject* part) { Lettering::WriteFontStyle(context, part, style.font); }},
      {u"context", [&](PLObject* part) { Lettering::WriteLetteringContext(context, part, style.context); }},
      {u"decoration", [&](PLObject* part) { Lettering::WriteDecoration(context, part, style.decoration); }},
  };
  for (const auto& [name, write] : parts) {
    if (PLObject* part = Lettering::MemberOf(context, target, name)) {
      write(part);
      context->ReleaseObject(part);
    }
  }
}

void PLTextSpriteClass::ReadTextStyle(PLContext* context, PLObject* object, ZorvikGL::ZGLSpriteText::TextStyle& style,
                                      TextStorage& storage) {
  if (PLObject* align = Lettering::MemberOf(context, object, u"boxAlign")) {
    int64_t value = 0;
    if (align->Dereference()->GetInteger(value)) {
      style.boxAlign = static_cast<uint32_t>(value);
    }
    context->ReleaseObject(align);
  }
  if (PLObject* font = Lettering::MemberOf(context, object, u"font")) {
    Lettering::ReadFontStyle(context, font, style.font, storage.face);
    context->ReleaseObject(font);
  }
  if (PLObject* lettering = Lettering::MemberOf(context, object, u"context")) {
    Lettering::ReadLetteringContext(context, lettering, style.context, storage.prohibition);
    context->ReleaseObject(lettering);
  }
  if (PLObject* decoration = Lettering::MemberOf(context, object, u"decoration")) {
    Lettering::ReadDecoration(context, decoration, style.decoration);
    context->ReleaseObject(decoration);
  }
}

void PLTextSpriteClass::TextStyleClass::DefineMembers(PLContext* context) {
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  instanceTemplate->DefineIntegerMember(context, u"boxAlign", 0, 0);
  for (const auto& [member, className] : {std::pair{u"font", u"FontStyle"}, std::pair{u"context", u"LetteringContext"},
                                          std::pair{u"decoration", u"LetteringDecoration"}}) {
    context->ReleaseObject(instanceTemplate->CreateMember(context, member, context->NewInstanceByName(className)));
  }
}

void PLTextSpriteClass::Initialize(PLContext* context) { InitializeWithBase(context, context->FindClass(u"Sprite")); }

void PLTextSpriteClass::DefineMembers(PLContext* context) {
  using namespace TextSpriteNatives;
  SetTemplate(new PLNativeObject(this));
  auto* styleClass = new TextStyleClass(context->GetBuiltins().pClass, u"TextStyle");
  styleClass->SetOuterClass(this);
  styleClass->Initialize(context);
  styleClass->CompleteDefinition(context);
  context->ReleaseObject(CreateMember(context, u"TextStyle", styleClass));
  for (const Constant& constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLTextSpriteClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLSpriteText::m_RuntimeClass) != nullptr;
}

PLClass* MakeTextSpriteClass(PLClass* classClass, const char16_t* name) { return new PLTextSpriteClass(classClass, name); }

}  // namespace Palimor
