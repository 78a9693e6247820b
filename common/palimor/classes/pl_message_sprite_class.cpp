// The class "MessageSprite" and its view-action style class.
#include "common/palimor/classes/pl_message_sprite_class.h"

#include <algorithm>
#include <iterator>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_lettering_classes.h"
#include "common/palimor/classes/pl_widget_class_support.h"
#include "common/palimor/classes/pl_text_sprite_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"

namespace Palimor {

// Exposes an engine message sprite to scripts. A class object sets up a base, a template, a nested
// style class and native tables, and each script call then lands in one of the natives, which
// fetches the engine sprite from the script object, converts arguments or results and forwards to
// it. Construct has to run first, since it is what attaches the engine sprite that the others look
// for. Styles cross the border by value: getters build a new script object from the engine record,
// setters build a record from a script object, so changing a fetched style has no effect until it
// is set again.
VKL_IMPLEMENT_RUNTIME_CLASS(PLMessageSpriteClass, "Palimor::PLMessageSpriteClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLMessageSpriteClass::ViewActionStyleClass,
                            "Palimor::PLMessageSpriteClass::ViewActionStyleClass", PLClass)

namespace MessageSpriteNatives {

using ZorvikGL::ZGLSpriteMessage;
using ViewActionStyle = ZGLSpriteMessage::ViewActionStyle;

// Passed to the checks on the script object and used as the owner part of the nested class name
// below.
constexpr const char16_t* kClassName = u"MessageSprite";
// The lookup name of the style class that DefineMembers nests as "ViewActionStyle".
// ExportViewActionStyle finds the class by this text and the method table declares it as a result
// type, so the nested name and this one have to change together.
constexpr const char16_t* kActionClassName = u"MessageSprite.ViewActionStyle";

// The one signature that the method and constructor tables expect, as they store the addresses of
// these functions. The second parameter is left unnamed because no native here needs it.
#define MESSAGE_NATIVE(name) PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

// Null when self does not pass the check as a message sprite. Callers then skip the work and
// return null, so no native reaches the engine with a null sprite.
ZGLSpriteMessage* GetMessage(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZGLSpriteMessage>(context, self, kClassName);
}

// A new instance of className, or null after raising "<className>
// インスタンスの生成に失敗しました".
PLObject* NewNamedInstance(PLContext* context, const char16_t* className) {
  // An unknown class and a failed creation take the same path: both leave object null and end in
  // the raise below. The caller owns a non-null result.
  PLClass* type = context->FindClass(className);
  PLObject* object = type != nullptr ? context->NewInstance(type) : nullptr;
  // Dereference is tested as well, because a reference that leads to no object would be useless to
  // callers that write members into it. Such a reference is released before raising, as the caller
  // receives only null.
  if (object == nullptr || object->Dereference() == nullptr) {
    context->ReleaseObject(object);
    RaiseNativeText(context, PLNativeText::instanceNotMade, className);
    return nullptr;
  }
  return object;
}

// The x and y of a vector member into pair (each kept when absent).
void ReadPair(PLContext* context, PLObject* object, const char16_t* name, float* pair) {
  // The reference obtained here is held by this function, hence the release at the end once both
  // numbers are read.
  PLObject* vector = Lettering::MemberOf(context, object, name);
  if (vector == nullptr) {
    return;
  }
  // The present value of the pair doubles as the fallback. With a pair of {1, 1} and a vector that
  // has only x = 2, the result is {2, 1}.
  pair[0] = static_cast<float>(StyleRealMember(context, vector, u"x", pair[0]));
  pair[1] = static_cast<float>(StyleRealMember(context, vector, u"y", pair[1]));
  context->ReleaseObject(vector);
}

// Counterpart of ReadPair. It fills the vector that the object already has under this name and
// creates none: if there is no such vector, the pair is dropped silently and nothing is raised.
void WritePair(PLContext* context, PLObject* object, const char16_t* name, const float* pair) {
  PLObject* vector = Lettering::MemberOf(context, object, name);
  if (vector == nullptr) {
    return;
  }
  Structure2D::SetRealMember(context, vector, u"x", pair[0]);
  Structure2D::SetRealMember(context, vector, u"y", pair[1]);
  context->ReleaseObject(vector);
}

// Gives a fresh script object its engine sprite. If the check refuses self, no sprite is
// allocated, so there is nothing to clean up on that path.
MESSAGE_NATIVE(Construct) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(new ZGLSpriteMessage);
  }
  return nullptr;
}

// Returns a new object on each call, a snapshot of the text part of the message style. Later
// changes to the sprite do not show in it.
MESSAGE_NATIVE(GetTextStyle) {
  ZGLSpriteMessage* sprite = GetMessage(context, self);
  PLObject* style = sprite != nullptr ? NewNamedInstance(context, u"TextSprite.TextStyle") : nullptr;
  if (style != nullptr) {
    PLTextSpriteClass::WriteTextStyle(context, style, sprite->GetMessageStyle().text);
  }
  return style;
}

// The style starts from the record's defaults, not from the sprite's present style, unlike
// SetRubyFontStyle. A null argument, which is also the declared default, leaves the sprite as it
// is.
MESSAGE_NATIVE(SetTextStyle) {
  ZGLSpriteMessage* sprite = GetMessage(context, self);
  PLObject* object = sprite != nullptr ? PLArguments(args, count).GetObject(0) : nullptr;
  if (object != nullptr) {
    ZorvikGL::ZGLSpriteText::TextStyle style;
    // Declared beside the style so that both live until SetTextStyle has returned; whatever
    // ReadTextStyle keeps in the storage is still there while the sprite takes the style over.
    PLTextSpriteClass::TextStorage storage;
    PLTextSpriteClass::ReadTextStyle(context, object, style, storage);
    sprite->SetTextStyle(style);
  }
  return nullptr;
}

MESSAGE_NATIVE(GetRubyFontStyle) {
  ZGLSpriteMessage* sprite = GetMessage(context, self);
  PLObject* font = sprite != nullptr ? NewNamedInstance(context, u"FontStyle") : nullptr;
  if (font != nullptr) {
    Lettering::WriteFontStyle(context, font, sprite->GetMessageStyle().ruby);
  }
  return font;
}

// Starts from the sprite's present ruby font, so that reading the script object is applied on top
// of it. A null argument changes nothing.
MESSAGE_NATIVE(SetRubyFontStyle) {
  ZGLSpriteMessage* sprite = GetMessage(context, self);
  PLObject* object = sprite != nullptr ? PLArguments(args, count).GetObject(0) : nullptr;
  if (object != nullptr) {
    ZorvikGL::ZGLFontStyle font = sprite->GetMessageStyle().ruby;
    // The copied record still carries the sprite's own face pointer. Copying the name and pointing
    // the record at the copy keeps the later SetRubyFontStyle call from receiving a pointer into
    // the very style it replaces. The string must therefore stay alive until that call is done.
    SSystem::SString face(font.strFace != nullptr ? font.strFace : u"");
    font.strFace = face.GetString();
    Lettering::ReadFontStyle(context, object, font, face);
    sprite->SetRubyFontStyle(font);
  }
  return nullptr;
}

MESSAGE_NATIVE(GetViewActionStyle) {
  ZGLSpriteMessage* sprite = GetMessage(context, self);
  return sprite != nullptr ? PLMessageSpriteClass::ExportViewActionStyle(context, sprite->GetViewActionStyle())
                           : nullptr;
}

// Replaces the whole action style. ImportViewActionStyle begins with a default record, so to
// change one member a script should get the style, alter it and set it back.
MESSAGE_NATIVE(SetViewActionStyle) {
  ZGLSpriteMessage* sprite = GetMessage(context, self);
  PLObject* object = sprite != nullptr ? PLArguments(args, count).GetObject(0) : nullptr;
  if (object != nullptr) {
    sprite->SetViewActionStyle(PLMessageSpriteClass::ImportViewActionStyle(context, object));
  }
  return nullptr;
}

// Null means either that no skin is attached or that the class "SkinManager" is not registered;
// neither raises here. Each call wraps the skin in a new script object, so two results for the
// same skin are different script objects.
MESSAGE_NATIVE(GetAttachedSkin) {
  ZGLSpriteMessage* sprite = GetMessage(context, self);
  ZorvikGL::ZGLSkinManager* skin = sprite != nullptr ? sprite->GetAttachedSkin() : nullptr;
  PLClass* type = skin != nullptr ? context->FindClass(u"SkinManager") : nullptr;
  return type != nullptr ? new PLNativeObject(type, static_cast<ZorvikGL::ZGLObject*>(skin)) : nullptr;
}

MESSAGE_NATIVE(AttachSkin) {
  if (ZGLSpriteMessage* sprite = GetMessage(context, self)) {
    SSystem::SObject* engine = GetNativeEngineObject(PLArguments(args, count).Get(0));
    // An engine object of another class becomes null in the cast, and that null is what the sprite
    // receives.
    sprite->AttachSkin(vkl_cast<ZorvikGL::ZGLSkinManager>(engine));
  }
  return nullptr;
}

MESSAGE_NATIVE(ClearMessage) {
  if (ZGLSpriteMessage* sprite = GetMessage(context, self)) {
    sprite->ClearMessage();
  }
  return nullptr;
}

MESSAGE_NATIVE(FlushMessage) {
  if (ZGLSpriteMessage* sprite = GetMessage(context, self)) {
    sprite->FlushMessage();
  }
  return nullptr;
}

MESSAGE_NATIVE(IsMessagePending) {
  ZGLSpriteMessage* sprite = GetMessage(context, self);
  return sprite != nullptr ? context->NewBoolean(sprite->IsMessagePending()) : nullptr;
}

MESSAGE_NATIVE(SetMessageSpeedRatio) {
  if (ZGLSpriteMessage* sprite = GetMessage(context, self)) {
    sprite->SetMessageSpeedRatio(static_cast<uint32_t>(PLArguments(args, count).GetInt(0)));
  }
  return nullptr;
}

// Plain text: markup characters are shown as they are.
MESSAGE_NATIVE(AddMessageText) {
  if (ZGLSpriteMessage* sprite = GetMessage(context, self)) {
    // Kept in a named local because the sprite is handed a bare character pointer, which has to
    // stay valid for the whole call.
    const SSystem::SString text = PLArguments(args, count).GetString(0);
    sprite->AddMessageText(text.GetString());
  }
  return nullptr;
}

MESSAGE_NATIVE(AddMessageXML) {
  if (ZGLSpriteMessage* sprite = GetMessage(context, self)) {
    const SSystem::SString markup = PLArguments(args, count).GetString(0);
    sprite->AddMessageXML(markup.GetString());
  }
  return nullptr;
}

MESSAGE_NATIVE(GetNextMessagePoint) {
  ZGLSpriteMessage* sprite = GetMessage(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  const ZorvikGL::ZGLPoint next = sprite->GetNextMessagePoint();
  PLObject* point = Structure2D::NewByName(context, u"Point");
  Structure2D::SetIntegerMember(context, point, u"x", next.x);
  Structure2D::SetIntegerMember(context, point, u"y", next.y);
  return point;
}

// Writes the bounds into the caller's Rect and answers whether it did. On false the Rect keeps its
// former contents, since nothing is stored before both checks have passed.
MESSAGE_NATIVE(GetCircumscribedRect) {
  ZGLSpriteMessage* sprite = GetMessage(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  // Sixteen bytes are four 32-bit integers: x, y, width and height at offsets 0, 4, 8 and 12.
  uint8_t* bytes = GetStructureArgumentBytes(PLArguments(args, count).Get(0), 16);
  // An empty rectangle in inclusive form: the right edge of -1 and the left edge of 0 give a width
  // of -1 - 0 + 1 = 0.
  ZorvikGL::ZGLRect rect = {0, 0, -1, -1};
  if (bytes == nullptr || !sprite->GetCircumscribedRect(&rect)) {
    return context->NewBoolean(false);
  }
  // The spans in 64 bits: an inclusive rectangle of the full 32-bit range
  // gives its size without wrapping before it is stored.
  const int64_t width = static_cast<int64_t>(rect.right) - rect.left + 1;
  // Both edges belong to the rectangle, hence the added one: top 10 and bottom 19 make a height of
  // 10.
  const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top + 1;
  Structure2D::StoreInt32(bytes, rect.left);
  Structure2D::StoreInt32(bytes + 4, rect.top);
  // Spans beyond the 32-bit range are capped. Edges of -2147483648 and 2147483647 give 4294967296,
  // which is stored as 2147483647 instead of being truncated to 0.
  Structure2D::StoreInt32(bytes + 8, static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)));
  Structure2D::StoreInt32(bytes + 12, static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX)));
  return context->NewBoolean(true);
}

MESSAGE_NATIVE(GetMessageCharacterCount) {
  ZGLSpriteMessage* sprite = GetMessage(context, self);
  return sprite != nullptr ? context->NewInteger(sprite->GetMessageCharacterCount(), integerInt64) : nullptr;
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;
constexpr PLNativeMethodKind kConst = PLNativeMethodKind::constMethod;

// Each row holds the script name, the result type (null for none), the parameter list with its
// defaults, the function and the method kind. The natives read their arguments by position, so the
// order in a parameter list has to match the indexes used in the function.
const PLNativeMethod kMethods[] = {
    {u"getTextStyle", u"TextSprite.TextStyle", u"", &GetTextStyle, kConst, nullptr},
    {u"setTextStyle", nullptr, u"TextSprite.TextStyle style = null", &SetTextStyle, kMethod, nullptr},
    {u"getRubyFontStyle", u"FontStyle", u"", &GetRubyFontStyle, kConst, nullptr},
    {u"setRubyFontStyle", nullptr, u"FontStyle style", &SetRubyFontStyle, kMethod, nullptr},
    {u"getViewActionStyle", kActionClassName, u"", &GetViewActionStyle, kConst, nullptr},
    {u"setViewActionStyle", nullptr, u"MessageSprite.ViewActionStyle style", &SetViewActionStyle, kMethod, nullptr},
    {u"getAttachedSkin", u"SkinManager", u"", &GetAttachedSkin, kConst, nullptr},
    {u"attachSkin", nullptr, u"SkinManager skin", &AttachSkin, kMethod, nullptr},
    {u"clearMessage", nullptr, u"", &ClearMessage, kMethod, nullptr},
    {u"flushMessage", nullptr, u"", &FlushMessage, kMethod, nullptr},
    {u"isMessagePending", u"boolean", u"", &IsMessagePending, kConst, nullptr},
    {u"setMessageSpeedRatio", nullptr, u"int fxSpeedRatio = 0", &SetMessageSpeedRatio, kMethod, nullptr},
    {u"addMessageText", nullptr, u"String strText = \"\"", &AddMessageText, kMethod, nullptr},
    {u"addMessageXML", nullptr, u"String strXML", &AddMessageXML, kMethod, nullptr},
    {u"getNextMessagePoint", u"Point", u"", &GetNextMessagePoint, kConst, nullptr},
    {u"getCircumscribedRect", u"boolean", u"Rect rectMsg", &GetCircumscribedRect, kConst, nullptr},
    {u"getMessageCharacterCount", u"int", u"", &GetMessageCharacterCount, kConst, nullptr},
};

}  // namespace MessageSpriteNatives

PLObject* PLMessageSpriteClass::ExportViewActionStyle(PLContext* context,
                                                     const ZorvikGL::ZGLSpriteMessage::ViewActionStyle& style) {
  using namespace MessageSpriteNatives;
  // NewNamedInstance has already raised if this is null, and it returns no object whose
  // Dereference is null. The early return below therefore passes on a null result without raising
  // again.
  PLObject* object = NewNamedInstance(context, kActionClassName);
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return object;
  }
  target->SetIntegerMember(context, u"msecPerChar", style.msecPerChar);
  target->SetIntegerMember(context, u"msecFade", style.msecFade);
  WritePair(context, target, u"vMove", style.vMove);
  WritePair(context, target, u"vZoom", style.vZoom);
  target->SetRealMember(context, u"zRotation", style.zRotation);
  return object;
}

ZorvikGL::ZGLSpriteMessage::ViewActionStyle PLMessageSpriteClass::ImportViewActionStyle(PLContext* context,
                                                                                       PLObject* object) {
  using namespace MessageSpriteNatives;
  // Each member is read with the record's own value as the fallback. An object that has only
  // msecFade = 200 thus yields a record with that fade and defaults everywhere else.
  ViewActionStyle style;
  style.msecPerChar = static_cast<int32_t>(StyleIntegerMember(context, object, u"msecPerChar", style.msecPerChar));
  style.msecFade = static_cast<int32_t>(StyleIntegerMember(context, object, u"msecFade", style.msecFade));
  ReadPair(context, object, u"vMove", style.vMove);
  ReadPair(context, object, u"vZoom", style.vZoom);
  style.zRotation = static_cast<float>(StyleRealMember(context, object, u"zRotation", style.zRotation));
  return style;
}

// Builds the template with the members that ExportViewActionStyle writes and ImportViewActionStyle
// reads. The names have to agree in all three places, because a name that is not found falls back
// or is skipped without an error.
void PLMessageSpriteClass::ViewActionStyleClass::DefineMembers(PLContext* context) {
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  instanceTemplate->DefineIntegerMember(context, u"msecPerChar", 0, 0);
  instanceTemplate->DefineIntegerMember(context, u"msecFade", 0, 0);
  for (const char16_t* vector : {u"vMove", u"vZoom"}) {
    // CreateMember hands back a reference that is not needed here, so it is released at once.
    context->ReleaseObject(instanceTemplate->CreateMember(context, vector, Structure2D::NewByName(context, u"Vector2D")));
  }
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"zRotation", context->NewReal(0.0)));
}

// The base is looked up by name at this moment, so "Sprite" has to be registered before this class
// is initialized.
void PLMessageSpriteClass::Initialize(PLContext* context) { InitializeWithBase(context, context->FindClass(u"Sprite")); }

void PLMessageSpriteClass::DefineMembers(PLContext* context) {
  using namespace MessageSpriteNatives;
  // The template is a native object with no engine sprite attached; Construct supplies one for
  // each new instance.
  SetTemplate(new PLNativeObject(this));
  // Defined ahead of the methods, whose signatures name this class as parameter and result type.
  DefineNestedClass<ViewActionStyleClass>(context, this, u"ViewActionStyle");
  // Static, like the method table, so the rows remain valid after this function returns.
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

// Null is refused, and the runtime class decides about the rest, not a name.
bool PLMessageSpriteClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLSpriteMessage::m_RuntimeClass) != nullptr;
}

PLClass* MakeMessageSpriteClass(PLClass* classClass, const char16_t* name) {
  return new PLMessageSpriteClass(classClass, name);
}

}  // namespace Palimor
