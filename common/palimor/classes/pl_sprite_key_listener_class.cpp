// The class "SpriteKeyListener", its nested composition classes and its
// objects' engine operations.
#include "common/palimor/classes/pl_sprite_key_listener_class.h"

#include <iterator>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_lettering_classes.h"
#include "common/palimor/classes/pl_media_natives.h"
#include "common/palimor/classes/pl_sprite_listener_call.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace Palimor {

// Engine key, character, composition and command events become calls of script handlers found by
// name. Each event method fills a handler call with the event's name and, where it has more than
// the sprite to hand over, a function that makes those arguments; CallSpriteHandler then runs the
// handler and answers whether it returned true. Data comes back only at the start of a
// composition, where a second function copies the script object's members into the engine's
// record. The class side defines the nested composition classes, a template object and the default
// methods, which the look-up does not count as handlers.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteKeyListener, "Palimor::PLSpriteKeyListener", PLGenericObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteKeyListenerClass, "Palimor::PLSpriteKeyListenerClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteKeyListenerClass::StartCompositionClass,
                            "Palimor::PLSpriteKeyListenerClass::StartCompositionClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteKeyListenerClass::CompositionStringClass,
                            "Palimor::PLSpriteKeyListenerClass::CompositionStringClass", PLClass)

namespace SpriteKeyListenerNatives {

// The full names instances are made by. They have to agree with the short names DefineMembers
// gives the nested classes, "StartComposition" and "CompositionString".
constexpr const char16_t* kStartCompositionClass = u"SpriteKeyListener.StartComposition";
constexpr const char16_t* kCompositionStringClass = u"SpriteKeyListener.CompositionString";

// The bits stay as they are, so a value from 2^63 up reaches the script negative:
// 0xFFFFFFFFFFFFFFFF arrives as -1.
PLObject* NewLong(PLContext* context, uint64_t value) {
  return context->NewInteger(static_cast<int64_t>(value), integerInt64);
}

// The integer of a member of a member (a missing one reads 0).
int64_t NestedInteger(PLContext* context, PLObject* object, const char16_t* outer, const char16_t* inner) {
  // Remembers whether an exception was already waiting: only one raised by the reads below may be
  // cleared, an earlier one has to reach its own handler.
  const bool pending = context->HasException();
  PLObject* member = object->GetMember(context, outer);
  // The outer member is a pointer to an object, so it is dereferenced first. A ptStart pointing at
  // a Point with x 12 gives 12, one pointing at nothing gives 0.
  const int64_t value = member != nullptr && member->Dereference() != nullptr
                            ? Structure2D::GetIntegerMember(context, member->Dereference(), inner)
                            : 0;
  context->ReleaseObject(member);
  if (!pending) {
    context->ClearException();
  }
  return value;
}

// Copies what the handler left in a StartComposition into the record; the
// font's face text goes to face, which the record's font then points into.
void CopyStartComposition(PLContext* context, PLObject* form, ZorvikGL::ZGLInputStartComposition* record,
                          SSystem::SString& face) {
  // The form is null when its instance could not be made; the engine's record then stays as it
  // was.
  PLObject* object = form != nullptr ? form->Dereference() : nullptr;
  if (object == nullptr || record == nullptr) {
    return;
  }
  // The numbers are written even when the handler set none of them, so untouched flags replace the
  // record's with the template's 0. The casts below keep the low 32 bits of a coordinate:
  // 4294967301 becomes 5.
  record->nFlags = static_cast<uint64_t>(Structure2D::GetIntegerMember(context, object, u"nFlags"));
  record->ptStart.x = static_cast<int32_t>(NestedInteger(context, object, u"ptStart", u"x"));
  record->ptStart.y = static_cast<int32_t>(NestedInteger(context, object, u"ptStart", u"y"));
  record->rctArea.x = static_cast<int32_t>(NestedInteger(context, object, u"rctArea", u"x"));
  record->rctArea.y = static_cast<int32_t>(NestedInteger(context, object, u"rctArea", u"y"));
  record->rctArea.w = static_cast<int32_t>(NestedInteger(context, object, u"rctArea", u"w"));
  record->rctArea.h = static_cast<int32_t>(NestedInteger(context, object, u"rctArea", u"h"));
  // Unlike the numbers, the font is left as the record has it when the member yields no object.
  if (PLObject* font = Lettering::MemberOf(context, object, u"fsFontStyle")) {
    Lettering::ReadFontStyle(context, font, record->fsFontStyle, face);
    context->ReleaseObject(font);
  }
}

// A new CompositionString of the text being composed.
PLObject* NewCompositionString(PLContext* context, const SSystem::SString* text) {
  // Without a text the new object goes out as the template has it, with an empty string; if it
  // could not be made, the handler gets null in its place.
  PLObject* object = context->NewInstanceByName(kCompositionStringClass);
  if (object == nullptr || text == nullptr) {
    return object;
  }
  const bool pending = context->HasException();
  context->ReleaseObject(object->SetMember(context, u"strComposition", context->NewString(text->GetString())));
  if (!pending) {
    context->ClearException();
  }
  return object;
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;

// The names must match those the event methods pass, and the parameters after the sprite must
// match, in order and number, what their functions fill in. SpriteHandlerDefault answers false; an
// event whose method is still this default ends in the look-up, before an argument is made.
const PLNativeMethod kMethods[] = {
    {u"onKeyDown", u"boolean", u"Sprite sprite, long nVirtKey, long nFlags", &SpriteHandlerDefault, kMethod, nullptr},
    {u"onKeyUp", u"boolean", u"Sprite sprite, long nVirtKey, long nFlags", &SpriteHandlerDefault, kMethod, nullptr},
    {u"onChar", u"boolean", u"Sprite sprite, char codeChar", &SpriteHandlerDefault, kMethod, nullptr},
    {u"onStartComposition", u"boolean", u"Sprite sprite, SpriteKeyListener.StartComposition iscForm",
     &SpriteHandlerDefault, kMethod, nullptr},
    {u"onEndComposition", u"boolean", u"Sprite sprite", &SpriteHandlerDefault, kMethod, nullptr},
    {u"onCompositionString", u"boolean", u"Sprite sprite, SpriteKeyListener.CompositionString icsComp",
     &SpriteHandlerDefault, kMethod, nullptr},
    {u"onCommand", u"boolean",
     u"Sprite sprite, String strCmd, long nParam, long nCode, int nPriority, boolean fOverwritable",
     &SpriteHandlerDefault, kMethod, nullptr},
};

}  // namespace SpriteKeyListenerNatives

// The name has to be a string literal or text that stays put unchanged: the handler cache compares
// its address, not its characters, so a reused buffer could answer with the handler of another
// event.
bool PLSpriteKeyListener::CallKeyHandler(const char16_t* name, ZGLSprite* sprite, uint64_t nVirtKey,
                                         uint64_t nFlags) {
  using SpriteKeyListenerNatives::NewLong;
  // The array handed in starts after the sprite and the count leaves it out: key 65 with flags 0
  // fills two places, and the handler is called with three arguments. Capturing by reference holds
  // because the call ends before this returns.
  return CallSpriteHandler({m_pMachine, this, sprite, name, [&](PLContext* context, PLObject** args) {
                              args[0] = NewLong(context, nVirtKey);
                              args[1] = NewLong(context, nFlags);
                              return 2;
                            }, nullptr});
}

bool PLSpriteKeyListener::OnKeyDown(ZGLSprite* sprite, uint64_t nVirtKey, uint64_t nFlags) {
  return CallKeyHandler(u"onKeyDown", sprite, nVirtKey, nFlags);
}

bool PLSpriteKeyListener::OnKeyUp(ZGLSprite* sprite, uint64_t nVirtKey, uint64_t nFlags) {
  return CallKeyHandler(u"onKeyUp", sprite, nVirtKey, nFlags);
}

bool PLSpriteKeyListener::OnChar(ZGLSprite* sprite, char16_t codeChar) {
  return CallSpriteHandler({m_pMachine, this, sprite, u"onChar", [codeChar](PLContext* context, PLObject** args) {
                              // An unsigned 16-bit integer keeps the whole range of a code unit,
                              // so 0xFFFF arrives as 65535 and not as -1.
                              args[0] = context->NewInteger(codeChar, integerUint16);
                              return 1;
                            }, nullptr});
}

bool PLSpriteKeyListener::OnStartComposition(ZGLSprite* sprite, ZorvikGL::ZGLInputStartComposition* iscForm) {
  using namespace SpriteKeyListenerNatives;
  return CallSpriteHandler(
      {m_pMachine, this, sprite, u"onStartComposition",
       [](PLContext* context, PLObject** args) {
         args[0] = context->NewInstanceByName(kStartCompositionClass);
         return 1;
       },
       [this, iscForm](PLContext* context, PLObject* const* args) {
         // Here the array includes the sprite, so the form made above as args[0] is args[1]. This
         // runs before the arguments are released, and not at all when the call yields no value.
         // The face text lives in the listener because a local string would be gone while the
         // record still points into it.
         CopyStartComposition(context, args[1], iscForm, m_strCompositionFace);
       }});
}

bool PLSpriteKeyListener::OnEndComposition(ZGLSprite* sprite) {
  // With no function for more arguments the handler gets the sprite alone.
  return CallSpriteHandler({m_pMachine, this, sprite, u"onEndComposition", nullptr, nullptr});
}

bool PLSpriteKeyListener::OnCompositionString(ZGLSprite* sprite, const SSystem::SString* icsComp) {
  using SpriteKeyListenerNatives::NewCompositionString;
  return CallSpriteHandler({m_pMachine, this, sprite, u"onCompositionString",
                            [icsComp](PLContext* context, PLObject** args) {
                              args[0] = NewCompositionString(context, icsComp);
                              return 1;
                            }, nullptr});
}

bool PLSpriteKeyListener::OnCommand(ZGLSprite* sprite, const char16_t* strCmd, uint64_t nParam, uint64_t nCode,
                                    int nPriority, bool fOverwritable) {
  using SpriteKeyListenerNatives::NewLong;
  return CallSpriteHandler({m_pMachine, this, sprite, u"onCommand", [&](PLContext* context, PLObject** args) {
                              // A null command reaches the script as an empty string.
                              args[0] = context->NewString(strCmd != nullptr ? strCmd : u"");
                              args[1] = NewLong(context, nParam);
                              args[2] = NewLong(context, nCode);
                              args[3] = context->NewInteger(nPriority, integerInt32);
                              args[4] = context->NewBoolean(fOverwritable);
                              // The count must equal the places filled: a smaller one would keep
                              // the last arguments from the handler and also from the release
                              // after the call.
                              return 5;
                            }, nullptr});
}

PLSpriteKeyListener* PLSpriteKeyListener::FromValue(PLObject* value) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  // A null value, a pointer to nothing and an object of another class all give null.
  return target != nullptr ? static_cast<PLSpriteKeyListener*>(target->DynamicCast(&m_RuntimeClass)) : nullptr;
}

PLGenericObject* PLSpriteKeyListener::NewEmptyCopy(PLContext* context) {
  // The copy must be of this type: a plain script object has no engine listener side, and
  // FromValue would answer null for it. The listener's own machine stands in when no context is
  // given, and the face name starts empty.
  return new PLSpriteKeyListener(m_pClass, context != nullptr ? context->GetMachine() : m_pMachine);
}

void PLSpriteKeyListenerClass::StartCompositionClass::DefineMembers(PLContext* context) {
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  // CopyStartComposition reads these members by name, so a renamed one would have to change there
  // too.
  instanceTemplate->DefineIntegerMember(context, u"nFlags", 0, 0);
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"ptStart", context->NewObjectPointer(u"Point")));
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"rctArea", context->NewObjectPointer(u"Rect")));
  context->ReleaseObject(
      instanceTemplate->CreateMember(context, u"fsFontStyle", context->NewObjectPointer(u"FontStyle")));
}

void PLSpriteKeyListenerClass::CompositionStringClass::DefineMembers(PLContext* context) {
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  instanceTemplate->DefineIntegerMember(context, u"nFlags", 0, 0);
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"strComposition", context->NewString(u"")));
  // NewCompositionString fills in only the text; the flags, start and count reach the handler as
  // 0.
  instanceTemplate->DefineIntegerMember(context, u"nStart", 0, 0);
  instanceTemplate->DefineIntegerMember(context, u"nCount", 0, 0);
}

void PLSpriteKeyListenerClass::DefineMembers(PLContext* context) {
  using namespace SpriteKeyListenerNatives;
  PLClass* classClass = context->GetBuiltins().pClass;
  // The nested classes come first, so they are in place before the methods whose parameters name
  // them are defined.
  MediaNatives::AddNestedClass(context, this, new StartCompositionClass(classClass, u"StartComposition"));
  MediaNatives::AddNestedClass(context, this, new CompositionStringClass(classClass, u"CompositionString"));
  // The template is itself a listener, not a plain script object, so its NewEmptyCopy yields
  // listeners.
  SetTemplate(new PLSpriteKeyListener(this, context->GetMachine()));
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

PLClass* MakeSpriteKeyListenerClass(PLClass* classClass, const char16_t* name) {
  // This only makes the class object; its template and methods come with DefineMembers.
  return new PLSpriteKeyListenerClass(classClass, name);
}

}  // namespace Palimor
