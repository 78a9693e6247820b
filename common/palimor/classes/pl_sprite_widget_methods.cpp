// The methods of "Sprite" that reach the engine sprite's image, off-screen
// buffer and widget operations (with the companion methods of
// pl_sprite_companion_methods.cpp in their places), on itself and on the descendant an ID path
// (levels separated by a backslash) names, with capture and key focus.
// Widget operations a sprite kind lacks answer the engine's empty values.
#include <iterator>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/classes/pl_sprite_companion_methods.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace Palimor {

namespace SpriteWidgetNatives {

using ZorvikGL::ZGLSprite;

// Gives scripts the engine sprite's image, buffer, widget, action, capture and focus operations as
// thin natives. Each native builds a Call, which resolves `this` to the engine sprite and wraps
// the arguments, then forwards to one sprite operation and turns the result into a script value.
// The natives for a descendant take the ID path as argument 0, which moves their other arguments
// up by one. Families that differ only in the sprite method share a template with that method as
// its parameter. kMethods joins these natives with the companion ones, and
// DefineSpriteWidgetMethods puts them all on the class.
#define SPRITE_WIDGET_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

// The sprite of `this` and the arguments; callers return null when the
// sprite is null (the this-check has raised).
struct Call {
  // A wrong `this` is reported by GetSprite while the Call is being built, before any argument is
  // read. The arguments do not include `this`: index 0 is the first one written in the script.
  Call(PLContext* context, PLObject* self, PLObject* const* args, int count)
      : sprite(PLSpriteClass::GetSprite(context, self)), arguments(args, count) {}
  // Borrowed: Call has no destructor and releases nothing, so it should not be kept beyond the
  // native that made it.
  ZGLSprite* sprite;
  PLArguments arguments;
  // The ID path (or any text) argument at index.
  SSystem::SString Text(int index) const { return arguments.GetString(index); }
};

// For results of 64 bits, or of unsigned 32 bits, which the integerInt32 type could not hold in
// full.
PLObject* NewLong(PLContext* context, int64_t value) { return context->NewInteger(value, integerInt64); }

// --- image and buffer

SPRITE_WIDGET_NATIVE(GetImageSize) {
  const Call call(context, self, args, count);
  if (call.sprite == nullptr) {
    return nullptr;
  }
  // Taken once, so w and h come from the same reading of the size.
  const ZorvikGL::ZGLSize size = call.sprite->GetImageSize();
  PLObject* result = Structure2D::NewByName(context, u"Size");
  Structure2D::SetIntegerMember(context, result, u"w", size.w);
  Structure2D::SetIntegerMember(context, result, u"h", size.h);
  return result;
}

SPRITE_WIDGET_NATIVE(ReleaseBuffer) {
  // The initializer keeps the Call alive for the whole if statement. Natives without a result use
  // this shape and return null on both paths; a wrong `this` shows only through the exception
  // raised.
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    call.sprite->ReleaseBuffer();
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(IsBuffered) {
  const Call call(context, self, args, count);
  // Null here means the this-check has raised; false is a real answer. The other yes-or-no natives
  // keep the same difference.
  return call.sprite != nullptr ? context->NewBoolean(call.sprite->IsBuffered()) : nullptr;
}

SPRITE_WIDGET_NATIVE(SetFillBackColor) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // A script int is signed, so an opaque colour such as 0xFF000000 arrives as -16777216; the
    // cast gives the same bits back as unsigned. The second argument counts as true when it is
    // left out, in line with the declared default.
    call.sprite->SetFillBackColor(static_cast<uint32_t>(call.arguments.GetInt(0)), call.arguments.GetTruth(1, true));
  }
  return nullptr;
}

// --- widget operations on the sprite itself

SPRITE_WIDGET_NATIVE(GetText) {
  const Call call(context, self, args, count);
  return call.sprite != nullptr ? context->NewString(call.sprite->GetText().GetString()) : nullptr;
}

SPRITE_WIDGET_NATIVE(SetText) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // Text makes a temporary string that lives until the end of this statement, so its pointer may
    // be used inside the call but not stored for a later line. The other natives that pass text
    // depend on the same rule.
    call.sprite->SetText(call.Text(0).GetString());
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(SetTextFont) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // The size goes to the engine as given, including the declared default of 0.
    call.sprite->SetTextFont(call.Text(0).GetString(), call.arguments.GetInt(1));
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(IsEnabled) {
  const Call call(context, self, args, count);
  return call.sprite != nullptr ? context->NewBoolean(call.sprite->IsEnabled()) : nullptr;
}

SPRITE_WIDGET_NATIVE(SetEnable) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // The declared default is false, so setEnable() without an argument disables the sprite.
    call.sprite->SetEnable(call.arguments.GetTruth(0));
  }
  return nullptr;
}

// The scroll getters and setters on the sprite itself: value, then the
// direction.
using ScrollGetter = int64_t (ZGLSprite::*)(int);
using ScrollSetter = void (ZGLSprite::*)(int64_t, int);

// One body for position, range and page size. The method is a template argument, so a row that
// names a method with another signature does not compile.
template <ScrollGetter get>
SPRITE_WIDGET_NATIVE(GetScroll) {
  const Call call(context, self, args, count);
  // The only argument is the direction. The engine answers in 64 bits, hence NewLong, though the
  // rows declare int.
  return call.sprite != nullptr ? NewLong(context, (call.sprite->*get)(call.arguments.GetInt(0))) : nullptr;
}

// The counterpart of GetScroll for the three setters. Argument 0 is read as an int and widened to
// the engine's int64_t, so the value a script can set is limited to the int range.
template <ScrollSetter set>
SPRITE_WIDGET_NATIVE(SetScroll) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    (call.sprite->*set)(call.arguments.GetInt(0), call.arguments.GetInt(1));
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(IsButtonChecked) {
  const Call call(context, self, args, count);
  return call.sprite != nullptr ? context->NewBoolean(call.sprite->IsButtonChecked()) : nullptr;
}

SPRITE_WIDGET_NATIVE(CheckButton) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // The row declares no default for this argument, unlike checkSpriteButton below.
    call.sprite->CheckButton(call.arguments.GetTruth(0));
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(InvokeCommands) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // The text is passed on whole; nothing is parsed or checked on this side.
    call.sprite->InvokeCommands(call.Text(0).GetString());
  }
  return nullptr;
}

// --- the same on the descendant an ID path names

SPRITE_WIDGET_NATIVE(IsSpriteVisible) {
  const Call call(context, self, args, count);
  // Argument 0 is the path from this sprite down: panel\ok means the sprite ok inside panel. The
  // path is resolved by the engine sprite, not here.
  return call.sprite != nullptr ? context->NewBoolean(call.sprite->IsSpriteVisible(call.Text(0).GetString()))
                                : nullptr;
}

SPRITE_WIDGET_NATIVE(SetSpriteVisible) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // With the second argument left out the declared default is false, so setSpriteVisible(id)
    // hides the descendant.
    call.sprite->SetSpriteVisible(call.Text(0).GetString(), call.arguments.GetTruth(1));
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(GetSpritePriority) {
  const Call call(context, self, args, count);
  // The priority is a signed 32-bit value, so negative ones come back as they are.
  return call.sprite != nullptr
             ? context->NewInteger(call.sprite->GetSpritePriority(call.Text(0).GetString()), integerInt32)
             : nullptr;
}

SPRITE_WIDGET_NATIVE(ChangeSpritePriority) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // Leaving the priority out asks for 0, the declared default, and does not mean "leave as it
    // is".
    call.sprite->ChangeSpritePriority(call.Text(0).GetString(), call.arguments.GetInt(1));
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(GetSpriteTransparency) {
  const Call call(context, self, args, count);
  // Going through uint32_t keeps the result from turning negative when it is widened: the bits
  // 0xFFFFFFFF give 4294967295, not -1. That value needs the 64-bit Integer.
  return call.sprite != nullptr
             ? NewLong(context, static_cast<uint32_t>(call.sprite->GetSpriteTransparency(call.Text(0).GetString())))
             : nullptr;
}

SPRITE_WIDGET_NATIVE(SetSpriteTransparency) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // Takes the value as a plain int and does no range check; the default is 0.
    call.sprite->SetSpriteTransparency(call.Text(0).GetString(), call.arguments.GetInt(1));
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(GetSpriteRectangle) {
  const Call call(context, self, args, count);
  // An empty rectangle to start with, its right and bottom edges before its left and top ones. It
  // is not returned unless the engine reports success.
  ZorvikGL::ZGLRect rect = {0, 0, -1, -1};
  // The null test must come first, since the second operand uses the sprite. When the engine finds
  // no rectangle for the path the script gets null without an exception, so callers have to check
  // the result.
  if (call.sprite == nullptr || !call.sprite->GetSpriteRectangle(call.Text(0).GetString(), &rect)) {
    return nullptr;
  }
  // Reached only with a rectangle the engine has filled in; the script gets a new object, and
  // changing it does not move the sprite.
  return PLSpriteClass::NewRectangleResult(context, rect);
}

SPRITE_WIDGET_NATIVE(GetSpriteText) {
  const Call call(context, self, args, count);
  return call.sprite != nullptr ? context->NewString(call.sprite->GetSpriteText(call.Text(0).GetString()).GetString())
                                : nullptr;
}

SPRITE_WIDGET_NATIVE(SetSpriteText) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // Both strings are temporaries of this one statement and stay alive until SetSpriteText
    // returns.
    call.sprite->SetSpriteText(call.Text(0).GetString(), call.Text(1).GetString());
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(SetSpriteTextFont) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // The path takes index 0, so font and size sit at 1 and 2, where setTextFont has them at 0 and
    // 1.
    call.sprite->SetSpriteTextFont(call.Text(0).GetString(), call.Text(1).GetString(), call.arguments.GetInt(2));
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(IsSpriteEnabled) {
  const Call call(context, self, args, count);
  return call.sprite != nullptr ? context->NewBoolean(call.sprite->IsSpriteEnabled(call.Text(0).GetString()))
                                : nullptr;
}

SPRITE_WIDGET_NATIVE(SetSpriteEnable) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // As with setEnable, leaving the flag out means false: setSpriteEnable(id) disables the
    // descendant.
    call.sprite->SetSpriteEnable(call.Text(0).GetString(), call.arguments.GetTruth(1));
  }
  return nullptr;
}

using PathScrollGetter = int64_t (ZGLSprite::*)(const char16_t*, int);
using PathScrollSetter = void (ZGLSprite::*)(const char16_t*, int64_t, int);

// Like GetScroll with the path in front: index 0 is the path and index 1 the direction.
template <PathScrollGetter get>
SPRITE_WIDGET_NATIVE(GetPathScroll) {
  const Call call(context, self, args, count);
  return call.sprite != nullptr
             ? NewLong(context, (call.sprite->*get)(call.Text(0).GetString(), call.arguments.GetInt(1)))
             : nullptr;
}

// Path, value and direction sit at 0, 1 and 2. For example setSpriteScrollPos("list", 40) hands
// the engine the path list, the position 40 and the declared default direction.
template <PathScrollSetter set>
SPRITE_WIDGET_NATIVE(SetPathScroll) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    (call.sprite->*set)(call.Text(0).GetString(), call.arguments.GetInt(1), call.arguments.GetInt(2));
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(IsSpriteButtonChecked) {
  const Call call(context, self, args, count);
  return call.sprite != nullptr ? context->NewBoolean(call.sprite->IsSpriteButtonChecked(call.Text(0).GetString()))
                                : nullptr;
}

SPRITE_WIDGET_NATIVE(CheckSpriteButton) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // The declared default is false, so checkSpriteButton(id) clears the check.
    call.sprite->CheckSpriteButton(call.Text(0).GetString(), call.arguments.GetTruth(1));
  }
  return nullptr;
}

// --- actions, capture and focus

SPRITE_WIDGET_NATIVE(FlushAction) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    call.sprite->FlushAction();
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(IsAction) {
  const Call call(context, self, args, count);
  // Asks about this sprite only; there is no variant here that takes an ID path.
  return call.sprite != nullptr ? context->NewBoolean(call.sprite->IsAction()) : nullptr;
}

// pauseAllAction (true) and restartAllAction (false); the engine takes the
// sprite lock.
template <bool pause>
SPRITE_WIDGET_NATIVE(PauseAllActions) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    // The flag comes from the template argument, not from the script: the pauseAllAction row uses
    // true and the restartAllAction row false, and neither takes an argument.
    call.sprite->PauseAllActions(pause);
  }
  return nullptr;
}

using SpriteOperation = int (ZGLSprite::*)();

// Serves the four capture and focus rows, whose engine methods take no argument. Their int result
// is dropped, and the script gets no sign of whether the operation took effect; hasKeyFocus can be
// asked afterwards for the focus.
template <SpriteOperation operation>
SPRITE_WIDGET_NATIVE(Operate) {
  if (const Call call(context, self, args, count); call.sprite != nullptr) {
    (call.sprite->*operation)();
  }
  return nullptr;
}

SPRITE_WIDGET_NATIVE(HasKeyFocus) {
  const Call call(context, self, args, count);
  // Masks a single bit out of the UI flags; the comparison with 0 makes a boolean of it whatever
  // the position of the bit.
  return call.sprite != nullptr ? context->NewBoolean((call.sprite->GetUIFlags() & ZGLSprite::uiKeyFocus) != 0)
                                : nullptr;
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;
// Used for the rows that only read from the sprite; rows that change something use kMethod.
constexpr PLNativeMethodKind kConst = PLNativeMethodKind::constMethod;

using namespace SpriteCompanionNatives;

// A row holds the script name, the result type (null when the method yields nothing), the
// parameter list with its defaults, the native and its kind. The compiler cannot compare the
// parameter text with the indexes a native reads, so the two must be changed together: in
// setSpriteTextFont, id, font and nSize stand for indexes 0, 1 and 2. Natives not defined above,
// such as LoadImage or AddTimer, come from SpriteCompanionNatives through the using directive.
const PLNativeMethod kMethods[] = {
    {u"loadImage", u"boolean", u"String file", &LoadImage, kMethod, nullptr},
    {u"attachAnimation", nullptr, u"Image image", &AttachAnimation, kMethod, nullptr},
    {u"beginAnimation", nullptr,
     u"int loop = -1, int iLoopStart = 0, int iLoopEnd = 0, int iAnimeStart = 0, int msecDuration = 0",
     &BeginAnimation, kMethod, nullptr},
    {u"setLoopAnimation", nullptr, u"int loop = -1, int iLoopStart = 0, int iLoopEnd = 0", &SetLoopAnimation, kMethod,
     nullptr},
    {u"getImageSize", u"Size", u"", &GetImageSize, kConst, nullptr},
    {u"createBuffer", u"boolean",
     u"int width = 0, int height = 0, int format = Image.formatDefaultRGBA, int depth = 32, "
     u"long nFlags = Image.bufferOnMemory, boolean flagZBuffer = false, boolean flagStereo3D = false",
     &CreateBuffer, kMethod, nullptr},
    {u"releaseBuffer", nullptr, u"", &ReleaseBuffer, kMethod, nullptr},
    {u"isBuffered", u"boolean", u"", &IsBuffered, kConst, nullptr},
    {u"setFillBackColor", nullptr, u"int argbFill, boolean flagFillBack = true", &SetFillBackColor, kMethod, nullptr},
    {u"getText", u"String", u"", &GetText, kConst, nullptr},
    {u"setText", nullptr, u"String text", &SetText, kMethod, nullptr},
    {u"setTextFont", nullptr, u"String font, int nSize = 0", &SetTextFont, kMethod, nullptr},
    {u"isEnabled", u"boolean", u"", &IsEnabled, kConst, nullptr},
    {u"setEnable", nullptr, u"boolean fEnable = false", &SetEnable, kMethod, nullptr},
    {u"getScrollPos", u"int", u"int scrlDir = Sprite.scrollDefault", &GetScroll<&ZGLSprite::GetScrollPos>, kConst,
     nullptr},
    {u"setScrollPos", nullptr, u"int nPos, int scrlDir = Sprite.scrollDefault", &SetScroll<&ZGLSprite::SetScrollPos>,
     kMethod, nullptr},
    {u"getScrollRange", u"int", u"int scrlDir = Sprite.scrollDefault", &GetScroll<&ZGLSprite::GetScrollRange>,
     kConst, nullptr},
    {u"setScrollRange", nullptr, u"int nRange, int scrlDir = Sprite.scrollDefault",
     &SetScroll<&ZGLSprite::SetScrollRange>, kMethod, nullptr},
    {u"getScrollPageSize", u"int", u"int scrlDir = Sprite.scrollDefault", &GetScroll<&ZGLSprite::GetScrollPageSize>,
     kConst, nullptr},
    {u"setScrollPageSize", nullptr, u"int nPageSize, int scrlDir = Sprite.scrollDefault",
     &SetScroll<&ZGLSprite::SetScrollPageSize>, kMethod, nullptr},
    {u"isButtonChecked", u"boolean", u"", &IsButtonChecked, kConst, nullptr},
    {u"checkButton", nullptr, u"boolean check", &CheckButton, kMethod, nullptr},
    {u"invokeCommands", nullptr, u"String xmlCommands", &InvokeCommands, kMethod, nullptr},
    {u"isSpriteVisible", u"boolean", u"String id", &IsSpriteVisible, kConst, nullptr},
    {u"setSpriteVisible", nullptr, u"String id, boolean visible = false", &SetSpriteVisible, kMethod, nullptr},
    {u"getSpritePriority", u"int", u"String id", &GetSpritePriority, kConst, nullptr},
    {u"changeSpritePriority", nullptr, u"String id, int priority = 0", &ChangeSpritePriority, kMethod, nullptr},
    {u"getSpriteTransparency", u"int", u"String id", &GetSpriteTransparency, kConst, nullptr},
    {u"setSpriteTransparency", nullptr, u"String id, int transparency = 0", &SetSpriteTransparency, kMethod, nullptr},
    {u"getSpriteRectangle", u"Rect", u"String id", &GetSpriteRectangle, kConst, nullptr},
    {u"getSpriteText", u"String", u"String id", &GetSpriteText, kConst, nullptr},
    {u"setSpriteText", nullptr, u"String id, String text = \"\"", &SetSpriteText, kMethod, nullptr},
    {u"setSpriteTextFont", nullptr, u"String id, String font = \"\", int nSize = 0", &SetSpriteTextFont, kMethod, nullptr},
    {u"setSpriteImage", nullptr, u"String id, String image = \"\"", &SetSpriteImage, kMethod, nullptr},
    {u"isSpriteEnabled", u"boolean", u"String id", &IsSpriteEnabled, kConst, nullptr},
    {u"setSpriteEnable", nullptr, u"String id, boolean fEnable = false", &SetSpriteEnable, kMethod, nullptr},
    {u"getSpriteScrollPos", u"int", u"String id, int scrlDir = Sprite.scrollDefault",
     &GetPathScroll<&ZGLSprite::GetSpriteScrollPos>, kConst, nullptr},
    {u"setSpriteScrollPos", nullptr, u"String id, int nPos = 0, int scrlDir = Sprite.scrollDefault",
     &SetPathScroll<&ZGLSprite::SetSpriteScrollPos>, kMethod, nullptr},
    {u"getSpriteScrollRange", u"int", u"String id, int scrlDir = Sprite.scrollDefault",
     &GetPathScroll<&ZGLSprite::GetSpriteScrollRange>, kConst, nullptr},
    {u"setSpriteScrollRange", nullptr, u"String id, int nRange = 0, int scrlDir = Sprite.scrollDefault",
     &SetPathScroll<&ZGLSprite::SetSpriteScrollRange>, kMethod, nullptr},
    {u"getSpriteScrollPageSize", u"int", u"String id, int scrlDir = Sprite.scrollDefault",
     &GetPathScroll<&ZGLSprite::GetSpriteScrollPageSize>, kConst, nullptr},
    {u"setSpriteScrollPageSize", nullptr, u"String id, int nPageSize = 0, int scrlDir = Sprite.scrollDefault",
     &SetPathScroll<&ZGLSprite::SetSpriteScrollPageSize>, kMethod, nullptr},
    {u"isSpriteButtonChecked", u"boolean", u"String id", &IsSpriteButtonChecked, kConst, nullptr},
    {u"checkSpriteButton", nullptr, u"String id, boolean check = false", &CheckSpriteButton, kMethod, nullptr},
    {u"setActionLinearTo", u"SpriteAction",
     u"int msecDuration = 0, int nTransparency = 0, Vector2D vPos = null, Vector2D vZoom = null, double a0 = 0.0, "
     u"double a1 = 0.0",
     &SetActionLinearTo, kMethod, nullptr},
    {u"addAction", nullptr, u"SpriteAction act = null", &AddAction, kMethod, nullptr},
    {u"flushAction", nullptr, u"", &FlushAction, kMethod, nullptr},
    {u"isAction", u"boolean", u"", &IsAction, kConst, nullptr},
    {u"pauseAllAction", nullptr, u"", &PauseAllActions<true>, kMethod, nullptr},
    {u"restartAllAction", nullptr, u"", &PauseAllActions<false>, kMethod, nullptr},
    {u"addTimer", nullptr, u"SpriteTimer timer", &AddTimer, kMethod, nullptr},
    {u"removeTimer", nullptr, u"SpriteTimer timer", &RemoveTimer, kMethod, nullptr},
    {u"attachMouseListener", nullptr, u"SpriteMouseListener listener", &AttachMouseListener, kMethod, nullptr},
    {u"detachMouseListener", nullptr, u"SpriteMouseListener listener", &DetachMouseListener, kMethod, nullptr},
    {u"attachKeyListener", nullptr, u"SpriteKeyListener listener", &AttachKeyListener, kMethod, nullptr},
    {u"detachKeyListener", nullptr, u"SpriteKeyListener listener", &DetachKeyListener, kMethod, nullptr},
    {u"setMouseCapture", nullptr, u"", &Operate<&ZGLSprite::SetMouseCapture>, kMethod, nullptr},
    {u"releaseMouseCapture", nullptr, u"", &Operate<&ZGLSprite::ReleaseMouseCapture>, kMethod, nullptr},
    {u"setKeyFocus", nullptr, u"", &Operate<&ZGLSprite::SetKeyFocus>, kMethod, nullptr},
    {u"killKeyFocus", nullptr, u"", &Operate<&ZGLSprite::KillKeyFocus>, kMethod, nullptr},
    {u"hasKeyFocus", u"boolean", u"", &HasKeyFocus, kConst, nullptr},
};

}  // namespace SpriteWidgetNatives

// Adds to a class that already exists and makes none itself. The count comes from the table, so a
// new row needs no other change here, and the table has static storage, so its rows stay valid
// after the call.
void DefineSpriteWidgetMethods(PLContext* context, PLClass* type) {
  DefineNativeMethods(context, type, SpriteWidgetNatives::kMethods, std::size(SpriteWidgetNatives::kMethods));
}

}  // namespace Palimor
