// The class "ButtonSprite", its style object, its listener class and the
// link through which the engine button reaches a script listener.
#include "common/palimor/classes/pl_button_sprite_class.h"

#include <algorithm>
#include <iterator>

#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/classes/pl_lettering_classes.h"
#include "common/palimor/classes/pl_widget_class_support.h"
#include "common/palimor/classes/pl_sprite_listener_call.h"
#include "common/palimor/classes/pl_text_sprite_class.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/zgl_audio_player_interface.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace Palimor {

// Gives scripts the engine's sprite button: it converts script arrays, sizes and style objects
// into the engine's structures, calls the button, and converts styles and images back. Per-status
// data travels in lists with one slot for each button status, whatever length the script's arrays
// have. Events run the other way: the button calls the ListenerLink it owns, which passes them
// through a weak reference to the script Listener, and that calls the handler of the same name in
// the script. ButtonStyle objects are copies in both directions, so a changed style takes effect
// only when it is set again. Nested classes and constants are defined before the methods, whose
// parameter texts name them.
VKL_IMPLEMENT_RUNTIME_CLASS(PLButtonSpriteClass, "Palimor::PLButtonSpriteClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLButtonSpriteClass::ButtonStyleClass, "Palimor::PLButtonSpriteClass::ButtonStyleClass",
                            PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLButtonSpriteClass::Listener, "Palimor::PLButtonSpriteClass::Listener", PLGenericObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLButtonSpriteClass::ListenerClass, "Palimor::PLButtonSpriteClass::ListenerClass",
                            PLClass)

namespace ButtonSpriteNatives {

using ZorvikGL::ZGLImageObject;
using ZorvikGL::ZGLSpriteButton;
using ButtonStyle = ZGLSpriteButton::ButtonStyle;

constexpr const char16_t* kClassName = u"ButtonSprite";
constexpr const char16_t* kStyleClassName = u"ButtonSprite.ButtonStyle";
// The one size shared by the argument lists, the style's arrays and the text storage, so that an
// index means the same button status in all of them.
constexpr int kSlots = ZGLSpriteButton::statusCount;
// The mask of an omitted maskStatus: the prototypes' default, also when the
// default text could not be evaluated as the class was being defined.
constexpr int64_t kDefaultMask = ZGLSpriteButton::flagNormal4Buttons;

// What the button owns as its listener: a weak link to the script
// Listener's engine part, which the Listener's end clears.
class ListenerLink : public ZorvikGL::ZGLSpriteButtonListener {
 public:
  explicit ListenerLink(ZorvikGL::ZGLSpriteButtonListener* target) : m_refTarget(target) {}
  bool OnButtonPushed(ZGLSpriteButton* button, bool repeat) override {
    // The reference is empty once the script Listener is gone. A push is then answered with false,
    // and the other two events are dropped.
    ZGLSpriteButtonListener* target = m_refTarget.Get();
    return target != nullptr && target->OnButtonPushed(button, repeat);
  }
  void OnChangedButtonStatus(ZGLSpriteButton* button) override {
    if (ZGLSpriteButtonListener* target = m_refTarget.Get()) {
      target->OnChangedButtonStatus(button);
    }
  }
  void OnBeginDrag(ZGLSpriteButton* button, double x, double y) override {
    if (ZGLSpriteButtonListener* target = m_refTarget.Get()) {
      target->OnBeginDrag(button, x, y);
    }
  }

 private:
  SSystem::SSmartReference<ZGLSpriteButtonListener> m_refTarget;
};

// The signature shared by the functions in the button's method table; the unnamed integer is not
// used by them.
#define BUTTON_NATIVE(name) PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

// Yields null when `this` is no button, with the exception already raised, so the natives simply
// return at that point.
ZGLSpriteButton* GetButton(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZGLSpriteButton>(context, self, kClassName);
}

// --- list arguments: always a full slot list, so that the engine, which
// reads one entry per status of the mask, never reads past a short script
// array. Entries the array lacks give no image and colour 0.

struct ImageList {
  // Tells a missing array from an empty one. Without an array Get returns null and the engine
  // receives no list; with an empty array it receives a full list of null images.
  bool given = false;
  ZGLImageObject* images[kSlots] = {};
  // The pointer leads into this object, so the list has to stay a named local until the engine
  // call that uses it is over.
  ZGLImageObject* const* Get() const { return given ? images : nullptr; }
};

struct ColorList {
  // Follows the same rule as ImageList: a null array becomes a null list, while an array of two
  // colours gives those two and 0 in every later slot.
  bool given = false;
  uint32_t colors[kSlots] = {};
  const uint32_t* Get() const { return given ? colors : nullptr; }
};

// Calls read(i, element) for the first elements of an array argument (at
// most one per slot); false when the argument is missing or null.
template <class Read>
bool ReadSlots(PLContext* context, PLObject* argument, Read read) {
  // The argument may be a pointer object, so it is dereferenced first; a pointer to nothing counts
  // as a missing array.
  PLObject* array = argument != nullptr ? argument->Dereference() : nullptr;
  if (array == nullptr) {
    return false;
  }
  // Elements beyond the last slot are ignored. With a shorter array, read is not called for the
  // remaining slots, which keep the values the list was initialised with.
  const int32_t length = std::min<int32_t>(array->GetElementCount(), kSlots);
  for (int32_t i = 0; i < length; ++i) {
    // The reference from GetElement is given back after each read. The callback sees the
    // dereferenced element, or null, and therefore has to cope with null.
    PLObject* element = array->GetElement(context, i);
    read(i, element != nullptr ? element->Dereference() : nullptr);
    context->ReleaseObject(element);
  }
  return true;
}

ImageList ReadImageList(PLContext* context, PLObject* argument) {
  ImageList list;
  list.given = ReadSlots(context, argument, [&](int32_t i, PLObject* element) {
    list.images[i] = PLImageClass::GetImageObjectArg(element);
  });
  return list;
}

ColorList ReadColorList(PLContext* context, PLObject* argument) {
  ColorList list;
  list.given = ReadSlots(context, argument, [&](int32_t i, PLObject* element) {
    int64_t value = 0;
    // A null element or one that gives no integer leaves the slot at 0. The cast keeps the low 32
    // bits, so a script int of -1 becomes 0xFFFFFFFF.
    if (element != nullptr && element->GetInteger(value)) {
      list.colors[i] = static_cast<uint32_t>(value);
    }
  });
  return list;
}

// The width and height of a Size argument of at least 8 bytes; false after
// raising "<name> 引数が null です" otherwise.
bool ReadSizeArgument(PLContext* context, PLObject* argument, const char16_t* name, ZorvikGL::ZGLSize& size) {
  const uint8_t* bytes = GetStructureArgumentBytes(argument, 8);
  if (bytes == nullptr) {
    SSystem::SString message(name);
    message += u" 引数が null です";
    RaiseNative(context, message, u"NullPointerException");
    return false;
  }
  // Both numbers are stored with the low byte first: the bytes 2C 01 00 00 64 00 00 00 give a
  // width of 300 and a height of 100. The top byte is made unsigned before the shift, because a
  // value of 0x80 or more shifted by 24 would not fit a signed int.
  size = {static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24),
          static_cast<int32_t>(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24)};
  return true;
}

// The text style argument converted over a default style; false after
// raising "textStyle 引数が null です" for a null one.
bool ReadTextStyleArgument(PLContext* context, PLObject* argument, ZorvikGL::ZGLSpriteText::TextStyle& style,
                           PLTextSpriteClass::TextStorage& storage) {
  PLObject* object = argument != nullptr ? argument->Dereference() : nullptr;
  if (object == nullptr) {
    RaiseNative(context, u"textStyle 引数が null です", u"NullPointerException");
    return false;
  }
  // The caller declares storage next to style and keeps both until its engine call has returned.
  PLTextSpriteClass::ReadTextStyle(context, object, style, storage);
  return true;
}

// The create functions answer true once the style is applied (false for a
// `this` that is no button, after the raise), so a script that tests the
// result reads it as written.
PLObject* Created(PLContext* context) { return context->NewBoolean(true); }

BUTTON_NATIVE(Construct) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(new ZGLSpriteButton);
  }
  return nullptr;
}

BUTTON_NATIVE(AttachButtonListener) {
  ZGLSpriteButton* button = GetButton(context, self);
  if (button == nullptr) {
    return nullptr;
  }
  PLButtonSpriteClass::Listener* listener = PLButtonSpriteClass::Listener::FromValue(PLArguments(args, count).Get(0));
  // The button owns the link but not the Listener behind it, so a script has to keep its Listener
  // object for as long as it wants events. Null, or an object that is no Listener, removes the
  // current link.
  button->SetButtonListener(listener != nullptr
                                ? new ListenerLink(static_cast<ZorvikGL::ZGLSpriteButtonListener*>(listener))
                                : nullptr);
  return nullptr;
}

// The parameter type lets any native object through, so the runtime class is tested here before
// the cast. Anything that is no audio player comes out as null.
ZorvikGL::ZGLAudioPlayerInterface* AudioPlayerOf(PLObject* value) {
  SSystem::SObject* engine = GetNativeEngineObject(value);
  return engine != nullptr ? static_cast<ZorvikGL::ZGLAudioPlayerInterface*>(
                                 engine->DynamicCast(&ZorvikGL::ZGLAudioPlayerInterface::m_RuntimeClass))
                           : nullptr;
}

BUTTON_NATIVE(AttachSoundEffect) {
  if (ZGLSpriteButton* button = GetButton(context, self)) {
    const PLArguments arguments(args, count);
    // Both sounds are set in one call, so a script that wants to change only one has to pass the
    // other again.
    button->SetSounds(AudioPlayerOf(arguments.Get(0)), AudioPlayerOf(arguments.Get(1)));
  }
  return nullptr;
}

BUTTON_NATIVE(CreateSimpleButton) {
  ZGLSpriteButton* button = GetButton(context, self);
  if (button == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  const ImageList images = ReadImageList(context, arguments.Get(0));
  ZGLImageObject* hitMask = PLImageClass::GetImageObjectArg(arguments.Get(2));
  ZorvikGL::ZGLSize size = {0, 0};
  ZorvikGL::ZGLSpriteText::TextStyle style;
  PLTextSpriteClass::TextStorage storage;
  // The size is checked before the text style, so when both are null the script sees the message
  // about sizeButton. Either failure ends the call before the button has been touched.
  if (!ReadSizeArgument(context, arguments.Get(3), u"sizeButton", size) ||
      !ReadTextStyleArgument(context, arguments.Get(4), style, storage)) {
    return nullptr;
  }
  const ColorList textColors = ReadColorList(context, arguments.Get(5));
  const ColorList backColors = ReadColorList(context, arguments.Get(6));
  // An omitted maskStatus arrives as kDefaultMask. The local lists, the style and its storage all
  // live until this call returns.
  button->CreateSimpleButton(images.Get(), arguments.GetTruth(1), hitMask, size, &style, textColors.Get(),
                             backColors.Get(), static_cast<uint32_t>(arguments.GetLong(7, kDefaultMask)), arguments.GetInt(8));
  return Created(context);
}

BUTTON_NATIVE(CreateSimpleImageButton) {
  ZGLSpriteButton* button = GetButton(context, self);
  if (button == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  const ImageList images = ReadImageList(context, arguments.Get(0));
  // Nothing is raised for null arguments here: a null image array is passed on as a null list and
  // a null hit mask as a null image.
  button->CreateSimpleImageButton(images.Get(), arguments.GetTruth(1),
                                  PLImageClass::GetImageObjectArg(arguments.Get(2)),
                                  static_cast<uint32_t>(arguments.GetLong(3, kDefaultMask)), arguments.GetInt(4));
  return Created(context);
}

BUTTON_NATIVE(CreateSimpleTextButton) {
  ZGLSpriteButton* button = GetButton(context, self);
  if (button == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  ZorvikGL::ZGLSpriteText::TextStyle style;
  PLTextSpriteClass::TextStorage storage;
  ZorvikGL::ZGLSize size = {0, 0};
  // The checks follow the argument order, which here puts the text style before the size; with
  // both null the script sees the textStyle message.
  if (!ReadTextStyleArgument(context, arguments.Get(0), style, storage) ||
      !ReadSizeArgument(context, arguments.Get(1), u"sizeTextExt", size)) {
    return nullptr;
  }
  const ColorList textColors = ReadColorList(context, arguments.Get(2));
  const ColorList backColors = ReadColorList(context, arguments.Get(3));
  // A text button is the simple button without images or hit mask, with its hit-rectangle flag
  // fixed at true instead of being left to the script.
  button->CreateSimpleButton(nullptr, true, nullptr, size, &style, textColors.Get(), backColors.Get(),
                             static_cast<uint32_t>(arguments.GetLong(4, kDefaultMask)), arguments.GetInt(5));
  return Created(context);
}

BUTTON_NATIVE(CreateSimpleRectButton) {
  ZGLSpriteButton* button = GetButton(context, self);
  if (button == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  ZorvikGL::ZGLSize size = {0, 0};
  if (!ReadSizeArgument(context, arguments.Get(0), u"sizeRect", size)) {
    return nullptr;
  }
  // This single colour list is the only one the rectangle button takes. The size is checked first,
  // as in the other create functions, so a null size leaves the button as it was.
  const ColorList colors = ReadColorList(context, arguments.Get(1));
  button->CreateSimpleRectButton(size, colors.Get(), static_cast<uint32_t>(arguments.GetLong(2, kDefaultMask)),
                                 arguments.GetInt(3));
  return Created(context);
}

BUTTON_NATIVE(GetButtonStyle) {
  ZGLSpriteButton* button = GetButton(context, self);
  // The script receives a new style object filled from the button. Changing its members does
  // nothing to the button until the object is passed to setButtonStyle.
  return button != nullptr ? PLButtonSpriteClass::ExportButtonStyle(context, button->GetButtonStyle()) : nullptr;
}

BUTTON_NATIVE(SetButtonStyle) {
  ZGLSpriteButton* button = GetButton(context, self);
  // A null style is ignored without an exception, and the button keeps the style it has.
  PLObject* object = button != nullptr ? PLArguments(args, count).GetObject(0) : nullptr;
  if (object == nullptr) {
    return nullptr;
  }
  // The import starts from a default ButtonStyle and not from the button's present one. An integer
  // member the script object lacks therefore falls back to the structure's default. Scripts that
  // want to change one detail should begin with getButtonStyle.
  ButtonStyle style;
  // Each slot has its own text style and so needs its own storage, which has to last until
  // ApplyButtonStyle returns.
  PLTextSpriteClass::TextStorage storage[kSlots];
  PLButtonSpriteClass::ImportButtonStyle(context, object, style, storage);
  button->ApplyButtonStyle(style);
  return nullptr;
}

BUTTON_NATIVE(SetButtonSize) {
  if (ZGLSpriteButton* button = GetButton(context, self)) {
    const PLArguments arguments(args, count);
    button->SetButtonSize(arguments.GetInt(0), arguments.GetInt(1));
  }
  return nullptr;
}

BUTTON_NATIVE(GetButtonStatus) {
  ZGLSpriteButton* button = GetButton(context, self);
  return button != nullptr ? context->NewInteger(button->GetStatus(), integerInt64) : nullptr;
}

BUTTON_NATIVE(SetButtonStatus) {
  if (ZGLSpriteButton* button = GetButton(context, self)) {
    button->UpdateStatus(PLArguments(args, count).GetInt(0));
  }
  return nullptr;
}

// A new Image over a style slot's image, or null without one.
PLObject* NewRegionImage(PLContext* context, const ZorvikGL::ZGLImageRegion& region) {
  if (region.pImage == nullptr) {
    return nullptr;
  }
  // The slot's rectangle is passed on with the new reference, so the script's Image covers the
  // same part of the picture that the button slot uses.
  return PLImageClass::NewImageObject(context, region.pImage->NewReference(region.pRect, -1, 0));
}

BUTTON_NATIVE(NewButtonImageReference) {
  ZGLSpriteButton* button = GetButton(context, self);
  if (button == nullptr) {
    return nullptr;
  }
  const ButtonStyle style = button->GetButtonStyle();
  // Any integer is accepted: -3 is treated as 0, and a number past the last status as the last
  // one.
  const int status = std::clamp<int32_t>(PLArguments(args, count).GetInt(0), 0, kSlots - 1);
  // The mask says which statuses the style has, so the slot that is shown can differ from the
  // status asked for. The result is checked against the slot range before it serves as an index,
  // and outside it the script gets null.
  const int slot = ZGLSpriteButton::ChooseDisplayedStatus(status, style.statusMask);
  return slot >= 0 && slot < kSlots ? NewRegionImage(context, style.images[slot]) : nullptr;
}

BUTTON_NATIVE(SetButtonRepeat) {
  if (ZGLSpriteButton* button = GetButton(context, self)) {
    const PLArguments arguments(args, count);
    button->SetPushRepeat(arguments.GetTruth(0), static_cast<uint32_t>(arguments.GetInt(1)),
                          static_cast<uint32_t>(arguments.GetInt(2)));
  }
  return nullptr;
}

BUTTON_NATIVE(SetRightClickNotify) {
  if (ZGLSpriteButton* button = GetButton(context, self)) {
    const PLArguments arguments(args, count);
    button->SetRightClickNotification(arguments.GetTruth(0), static_cast<uint64_t>(arguments.GetLong(1)));
  }
  return nullptr;
}

BUTTON_NATIVE(SetStatusNotification) {
  if (ZGLSpriteButton* button = GetButton(context, self)) {
    const PLArguments arguments(args, count);
    button->SetStatusNotification(arguments.GetTruth(0), static_cast<uint64_t>(arguments.GetLong(1)));
  }
  return nullptr;
}

BUTTON_NATIVE(EnableDrag) {
  if (ZGLSpriteButton* button = GetButton(context, self)) {
    const PLArguments arguments(args, count);
    // The argument is examined as an object first, so that a missing or non-numeric threshold
    // becomes 8, the default in the parameter text, while an explicit 0 is passed on as 0.
    PLObject* threshold = arguments.GetObject(1);
    const bool numeric = threshold != nullptr && threshold->IsNumber();
    button->SetDrag(arguments.GetTruth(0), numeric ? arguments.GetInt(1) : 8);
  }
  return nullptr;
}

// --- the listener's default handlers

PLObject* NoAnswer(PLContext*, uintptr_t, PLObject*, PLObject* const*, int) { return nullptr; }

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;
constexpr PLNativeMethodKind kConst = PLNativeMethodKind::constMethod;

// The names have to match those that the Listener's methods pass to CallSpriteHandler, and the
// parameters after the button have to match the arguments filled in there. These defaults answer
// when a script Listener does not override a handler.
const PLNativeMethod kListenerMethods[] = {
    {u"onButtonPushed", u"boolean", u"ButtonSprite button, boolean fRepeat", &SpriteHandlerDefault, kMethod,
     nullptr},
    {u"onChangedButtonStatus", u"boolean", u"ButtonSprite button", &SpriteHandlerDefault, kMethod, nullptr},
    {u"onBeginDrag", u"boolean", u"ButtonSprite button, double xOffset, double yOffset", &NoAnswer, kMethod,
     nullptr},
};

// Some defaults stand both in the parameter texts and in the functions, such as the mask and the
// drag threshold of 8; a change has to be made in both places. The texts also name constants such
// as ButtonSprite.typeNormal, which is why the constants have to exist before this table is
// registered.
const PLNativeMethod kMethods[] = {
    {u"attachButtonListener", nullptr, u"ButtonSprite.Listener listener", &AttachButtonListener, kMethod, nullptr},
    // The sound classes register after the widget classes: any native
    // object is taken, and one that is no audio player clears its slot.
    {u"attachSoundEffect", nullptr, u"NativeObject seFocus, NativeObject sePushed", &AttachSoundEffect, kMethod,
     nullptr},
    {u"createSimpleButton", u"boolean",
     u"Image[] pImages, boolean flagHitRect, Image pHitMask,Size sizeButton, TextSprite.TextStyle textStyle,"
     u"int[] pTextColors, int[] pBackColors,int maskStatus = ButtonSprite.flagNormal4Buttons,"
     u"int typeButton = ButtonSprite.typeNormal",
     &CreateSimpleButton, kMethod, nullptr},
    {u"createSimpleImageButton", u"boolean",
     u"Image[] pImages, boolean flagHitRect = false,Image pHitMask = null,"
     u"int maskStatus = ButtonSprite.flagNormal4Buttons,int typeButton = ButtonSprite.typeNormal",
     &CreateSimpleImageButton, kMethod, nullptr},
    {u"createSimpleTextButton", u"boolean",
     u"TextSprite.TextStyle textStyle,Size sizeTextExt,int[] pTextColors, int[] pBackColors,"
     u"int maskStatus = ButtonSprite.flagNormal4Buttons,int typeButton = ButtonSprite.typeNormal",
     &CreateSimpleTextButton, kMethod, nullptr},
    {u"createSimpleRectButton", u"boolean",
     u"Size sizeRect, int[] pTextColors,int maskStatus = ButtonSprite.flagNormal4Buttons,"
     u"int typeButton = ButtonSprite.typeNormal",
     &CreateSimpleRectButton, kMethod, nullptr},
    {u"getButtonStyle", kStyleClassName, u"", &GetButtonStyle, kConst, nullptr},
    {u"setButtonStyle", nullptr, u"ButtonSprite.ButtonStyle style", &SetButtonStyle, kMethod, nullptr},
    {u"setButtonSize", nullptr, u"int w, int h", &SetButtonSize, kMethod, nullptr},
    {u"getButtonStatus", u"int", u"", &GetButtonStatus, kConst, nullptr},
    {u"setButtonStatus", nullptr, u"int status = 0", &SetButtonStatus, kMethod, nullptr},
    {u"newButtonImageReference", u"Image", u"int status = 0", &NewButtonImageReference, kConst, nullptr},
    {u"setButtonRepeat", nullptr, u"boolean flagRepeat = false, int msecBefore = 0, int msecInterval = 0", &SetButtonRepeat,
     kMethod, nullptr},
    {u"setRightClickNotify", nullptr, u"boolean flagRightClick = false, long nRightClickParam = 0", &SetRightClickNotify,
     kMethod, nullptr},
    {u"setStatusNotification", nullptr, u"boolean flagNotify = false, long nNotifyParam = 0", &SetStatusNotification, kMethod,
     nullptr},
    {u"enableDrag", nullptr, u"boolean flagDraggable = false, int nThreshold = 8", &EnableDrag, kMethod, nullptr},
};

struct Constant {
  const char16_t* name;
  int64_t value;
};

// Scripts see the engine's own values, so a status or a mask built from these constants goes to
// the button without any translation.
const Constant kConstants[] = {
    {u"typeNormal", ZGLSpriteButton::typeNormal},
    {u"typeCheck", ZGLSpriteButton::typeCheck},
    {u"typeRadio", ZGLSpriteButton::typeRadio},
    {u"statusInvalid", ZGLSpriteButton::statusInvalid},
    {u"statusNormal", ZGLSpriteButton::statusNormal},
    {u"statusFocus", ZGLSpriteButton::statusFocus},
    {u"statusPushed", ZGLSpriteButton::statusPushed},
    {u"statusPushedFocus", ZGLSpriteButton::statusPushedFocus},
    {u"statusActive", ZGLSpriteButton::statusActive},
    {u"statusPushedActive", ZGLSpriteButton::statusPushedActive},
    {u"statusDisabled", ZGLSpriteButton::statusDisabled},
    {u"statusPushDisabled", ZGLSpriteButton::statusPushDisabled},
    {u"statusCount", ZGLSpriteButton::statusCount},
    {u"flagNormal", ZGLSpriteButton::flagNormal},
    {u"flagFocus", ZGLSpriteButton::flagFocus},
    {u"flagPushed", ZGLSpriteButton::flagPushed},
    {u"flagPushedFocus", ZGLSpriteButton::flagPushedFocus},
    {u"flagActive", ZGLSpriteButton::flagActive},
    {u"flagPushedActive", ZGLSpriteButton::flagPushedActive},
    {u"flagDisabled", ZGLSpriteButton::flagDisabled},
    {u"flagPushDisabled", ZGLSpriteButton::flagPushDisabled},
    {u"flagNormal4Buttons", ZGLSpriteButton::flagNormal4Buttons},
    {u"flagAllStatus", ZGLSpriteButton::flagAllStatus},
};

// --- the style object's members

// Element n of an array member, dereferenced (a new reference), or null.
PLObject* ElementOf(PLContext* context, PLObject* array, int32_t n) {
  // A missing array and an index past its end both give null, so the import can run over every
  // slot even when a script has replaced an array with a shorter one.
  if (array == nullptr || n >= array->GetElementCount()) {
    return nullptr;
  }
  PLObject* element = array->GetElement(context, n);
  // A pointer to nothing is released here, because the caller receives null and would have no
  // reference left to give back.
  if (element != nullptr && element->Dereference() == nullptr) {
    context->ReleaseObject(element);
    return nullptr;
  }
  return element;
}

// A new array of the slots, every element null (or 0 for integers).
PLObject* NewSlotArray(PLContext* context, PLClass* elementClass, bool integers) {
  PLObject* array = context->NewArray(kSlots, elementClass);
  for (int32_t n = 0; n < kSlots; ++n) {
    // Every element is filled in, with a 32-bit 0 or a null pointer of the element class, so a
    // script can assign any slot by index without having to create the array first.
    StoreElementQuietly(context, array, n,
                 integers ? context->NewInteger(0, integerInt32) : context->NewPointer(nullptr, elementClass));
  }
  return array;
}

ZGLImageObject* ImageMember(PLContext* context, PLObject* object) {
  ZGLImageObject* image = object != nullptr ? PLImageClass::GetImageObjectArg(object) : nullptr;
  // The function uses up the reference it is given, which lets the import pass the results of
  // MemberOf and ElementOf straight in.
  context->ReleaseObject(object);
  return image;
}

}  // namespace ButtonSpriteNatives

bool PLButtonSpriteClass::Listener::OnButtonPushed(ZorvikGL::ZGLSpriteButton* button, bool repeat) {
  // The button travels in its own field, so the callback adds only the arguments that follow it
  // and returns how many it wrote: here one, the repeat flag. The result of the script call goes
  // back to the engine button.
  return CallSpriteHandler({m_pMachine, this, button, u"onButtonPushed", [repeat](PLContext* context, PLObject** args) {
                              args[0] = context->NewBoolean(repeat);
                              return 1;
                            }, nullptr});
}

void PLButtonSpriteClass::Listener::OnChangedButtonStatus(ZorvikGL::ZGLSpriteButton* button) {
  // The handler takes nothing but the button, so no argument callback is given. The script's
  // boolean is dropped, since the engine expects no answer to this event.
  CallSpriteHandler({m_pMachine, this, button, u"onChangedButtonStatus", nullptr, nullptr});
}

void PLButtonSpriteClass::Listener::OnBeginDrag(ZorvikGL::ZGLSpriteButton* button, double x, double y) {
  // The two offsets are written in the order of the handler's parameters, x before y, and counted
  // as 2.
  CallSpriteHandler({m_pMachine, this, button, u"onBeginDrag", [x, y](PLContext* context, PLObject** args) {
                       args[0] = context->NewReal(x);
                       args[1] = context->NewReal(y);
                       return 2;
                     }, nullptr});
}

// Gives null for a missing value, for a pointer to nothing and for an object of another kind;
// AttachButtonListener takes all three as a request to detach.
PLButtonSpriteClass::Listener* PLButtonSpriteClass::Listener::FromValue(PLObject* value) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  return target != nullptr ? static_cast<Listener*>(target->DynamicCast(&m_RuntimeClass)) : nullptr;
}

PLGenericObject* PLButtonSpriteClass::Listener::NewEmptyCopy(PLContext* context) {
  // The copy keeps the original's class, so handlers that a script subclass overrides still apply.
  // It also needs a machine to call scripts on, and takes the original's when there is no context.
  return new Listener(m_pClass, context != nullptr ? context->GetMachine() : m_pMachine);
}

void PLButtonSpriteClass::ListenerClass::DefineMembers(PLContext* context) {
  using namespace ButtonSpriteNatives;
  // The template is a Listener already bound to the machine, not a plain object: it is the kind
  // that FromValue recognises and NewEmptyCopy reproduces.
  SetTemplate(new Listener(this, context->GetMachine()));
  DefineNativeMethods(context, this, kListenerMethods, std::size(kListenerMethods));
}

void PLButtonSpriteClass::ButtonStyleClass::DefineMembers(PLContext* context) {
  using namespace ButtonSpriteNatives;
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  PLClass* image = context->FindClass(u"Image");
  // These member names are the contract with ExportButtonStyle and ImportButtonStyle, which find
  // the members by the same strings. Renaming one means changing all three functions.
  instanceTemplate->DefineIntegerMember(context, u"typeButton", 0, 0);
  // CreateMember returns a reference that is not needed here, so it is released at once.
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"flagHitRect", context->NewBoolean(false)));
  instanceTemplate->DefineIntegerMember(context, u"maskStatus", 0, 0);
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"imgMask", context->NewPointer(nullptr, image)));
  // The three arrays are created at full slot length, because the export stores into the arrays
  // the new object already has and does not make its own.
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"imgButton", NewSlotArray(context, image, false)));
  context->ReleaseObject(instanceTemplate->CreateMember(
      context, u"textStyle", NewSlotArray(context, context->FindClass(u"TextSprite.TextStyle"), false)));
  context->ReleaseObject(instanceTemplate->CreateMember(
      context, u"rgbaBackColor",
      NewSlotArray(context, context->GetBuiltins().primitives[PLBuiltinClasses::primitiveInt], true)));
}

PLObject* PLButtonSpriteClass::ExportButtonStyle(PLContext* context,
                                                 const ZorvikGL::ZGLSpriteButton::ButtonStyle& style) {
  using namespace ButtonSpriteNatives;
  PLObject* object = context->NewInstanceByName(kStyleClassName);
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  // An instance that could not be created ends the export with null; the pointer object that may
  // still exist is released first.
  if (target == nullptr) {
    context->ReleaseObject(object);
    return nullptr;
  }
  target->SetIntegerMember(context, u"typeButton", style.type);
  PLObject::FinishNativeSet(context, target->SetMember(context, u"flagHitRect", context->NewBoolean(style.hitRect)));
  target->SetIntegerMember(context, u"maskStatus", style.statusMask);
  // The mask is written only when the style has one; otherwise imgMask keeps the null it was
  // defined with.
  if (PLObject* mask = NewRegionImage(context, style.hitMask)) {
    PLObject::FinishNativeSet(context, target->SetMember(context, u"imgMask", mask));
  }
  PLObject* images = Lettering::MemberOf(context, target, u"imgButton");
  PLObject* styles = Lettering::MemberOf(context, target, u"textStyle");
  PLObject* colors = Lettering::MemberOf(context, target, u"rgbaBackColor");
  for (int32_t n = 0; n < kSlots; ++n) {
    if (images != nullptr) {
      PLObject* image = NewRegionImage(context, style.images[n]);
      // A slot without an image is stored as a null Image pointer, not skipped, so each element is
      // written on every export.
      StoreElementQuietly(context, images->Dereference(), n,
                   image != nullptr ? image : context->NewPointer(nullptr, context->FindClass(u"Image")));
    }
    if (styles != nullptr) {
      // Each slot gets a text style object of its own. A script can thus change the text of one
      // status without altering the others.
      PLObject* text = context->NewInstanceByName(u"TextSprite.TextStyle");
      PLTextSpriteClass::WriteTextStyle(context, text, style.textStyles[n]);
      StoreElementQuietly(context, styles->Dereference(), n, text);
    }
    if (colors != nullptr) {
      // Script ints are signed, so the colour 0xFF000000 appears as -16777216. The unsigned cast
      // in ImportButtonStyle turns it back into the same 32 bits.
      StoreElementQuietly(context, colors->Dereference(), n,
                   context->NewInteger(static_cast<int32_t>(style.backColors[n]), integerInt32));
    }
  }
  context->ReleaseObject(images);
  context->ReleaseObject(styles);
  context->ReleaseObject(colors);
  return object;
}

void PLButtonSpriteClass::ImportButtonStyle(PLContext* context, PLObject* object,
                                            ZorvikGL::ZGLSpriteButton::ButtonStyle& style,
                                            PLTextSpriteClass::TextStorage* storage) {
  using namespace ButtonSpriteNatives;
  // The value already in style is passed as the fallback, so an integer member the object lacks
  // leaves that field as the caller set it. The hit flag makes the trip as 1 or 0.
  style.type = static_cast<int32_t>(StyleIntegerMember(context, object, u"typeButton", style.type));
  style.hitRect = StyleIntegerMember(context, object, u"flagHitRect", style.hitRect ? 1 : 0) != 0;
  style.statusMask = static_cast<uint32_t>(StyleIntegerMember(context, object, u"maskStatus", style.statusMask));
  // Unlike the integers above, the hit mask is always overwritten: a null member removes any mask
  // the style came with.
  style.hitMask.Set(ImageMember(context, Lettering::MemberOf(context, object, u"imgMask")), nullptr);
  PLObject* images = Lettering::MemberOf(context, object, u"imgButton");
  PLObject* styles = Lettering::MemberOf(context, object, u"textStyle");
  PLObject* colors = Lettering::MemberOf(context, object, u"rgbaBackColor");
  // Slots the script left empty are not treated alike: images are set to null and background
  // colours to 0, while a text style that is missing keeps what style already had for that slot.
  for (int32_t n = 0; n < kSlots; ++n) {
    style.images[n].Set(ImageMember(context, ElementOf(context, images, n)), nullptr);
    if (PLObject* text = ElementOf(context, styles, n)) {
      PLTextSpriteClass::ReadTextStyle(context, text, style.textStyles[n], storage[n]);
      context->ReleaseObject(text);
    }
    PLObject* color = ElementOf(context, colors, n);
    int64_t value = 0;
    // Starting value at 0 and testing the element before dereferencing it covers a short array, a
    // null element and a non-integer in one expression, all of them giving 0.
    style.backColors[n] = color != nullptr && color->Dereference()->GetInteger(value) ? static_cast<uint32_t>(value)
                                                                                       : 0;
    context->ReleaseObject(color);
  }
  context->ReleaseObject(images);
  context->ReleaseObject(styles);
  context->ReleaseObject(colors);
}

// The base class is looked up by name, so "Sprite" has to be registered before this class is
// initialised.
void PLButtonSpriteClass::Initialize(PLContext* context) { InitializeWithBase(context, context->FindClass(u"Sprite")); }

void PLButtonSpriteClass::DefineMembers(PLContext* context) {
  using namespace ButtonSpriteNatives;
  SetTemplate(new PLNativeObject(this));
  // The nested classes come first, since the method table uses ButtonSprite.ButtonStyle and
  // ButtonSprite.Listener as types.
  DefineNestedClass<ButtonStyleClass>(context, this, u"ButtonStyle");
  DefineNestedClass<ListenerClass>(context, this, u"Listener");
  // The constants are defined ahead of the methods because default texts such as
  // ButtonSprite.flagNormal4Buttons refer to them.
  for (const Constant& constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

// The test goes by runtime class, so an engine object of a kind derived from the sprite button is
// accepted too; null is not.
bool PLButtonSpriteClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLSpriteButton::m_RuntimeClass) != nullptr;
}

PLClass* MakeButtonSpriteClass(PLClass* classClass, const char16_t* name) {
  return new PLButtonSpriteClass(classClass, name);
}

}  // namespace Palimor
