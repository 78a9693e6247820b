// The classes "FontStyle", "LetteringContext" and "LetteringDecoration" and
// their conversions to and from the engine records.
#include "common/palimor/classes/pl_lettering_classes.h"

#include <iterator>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_font_object.h"
#include "common/zorvikgl/zgl_letterer.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"

namespace Palimor {

// Copies font, lettering and decoration settings between script objects and engine records, and
// defines the script classes that carry them. The Read functions overlay a record: a field changes
// only if the script object has a usable member of that name, so the caller fills the record with
// defaults first. The Write functions store the record's fields into an existing object. Both go
// through MemberOf for nested objects, and the names they use must match the templates built in
// the DefineMembers methods at the end. Text fields in the records are bare pointers, so the
// strings behind them must outlive the record's use.
VKL_IMPLEMENT_RUNTIME_CLASS(PLFontStyleClass, "Palimor::PLFontStyleClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLLetteringContextClass, "Palimor::PLLetteringContextClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLLetteringDecorationClass, "Palimor::PLLetteringDecorationClass", PLClass)

namespace Lettering {

// Looks up a member that may be absent. A null object, a missing member and a reference to nothing
// all give null, so a non-null result can be dereferenced by the caller without another check. The
// caller releases the result.
PLObject* MemberOf(PLContext* context, PLObject* object, const char16_t* name) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return nullptr;
  }
  // Only an exception raised by this lookup is cleared; one that was already pending stays for the
  // script to see.
  const bool pending = context->HasException();
  PLObject* member = target->GetMember(context, name);
  if (!pending && context->HasException()) {
    context->ClearException();
  }
  // The caller gets null here and could not release the member, so it is released on the spot.
  if (member != nullptr && member->Dereference() == nullptr) {
    context->ReleaseObject(member);
    return nullptr;
  }
  return member;
}

namespace {

// The integer value of a member, stored only when the member exists and
// has one.
template <class T>
void ReadInteger(PLContext* context, PLObject* object, const char16_t* name, T& field) {
  PLObject* member = MemberOf(context, object, name);
  int64_t value = 0;
  // The field is assigned only after a successful conversion, so a failure leaves the engine's
  // value alone. The cast narrows without a range check: 4294967301 read into a 32-bit field gives
  // 5.
  if (member != nullptr && member->Dereference()->GetInteger(value)) {
    field = static_cast<T>(value);
  }
  context->ReleaseObject(member);
}

// The text form of a member over text (which starts as the engine's
// current text); a missing or null member keeps it.
void ReadText(PLContext* context, PLObject* object, const char16_t* name, const char16_t* current,
              SSystem::SString& text) {
  // The current text is copied before the lookup, so text holds a usable string on every path, an
  // empty one when current is null.
  text = current != nullptr ? current : u"";
  PLObject* member = MemberOf(context, object, name);
  SSystem::SString value;
  if (member != nullptr && member->Dereference()->ToString(value)) {
    text = value;
  }
  context->ReleaseObject(member);
}

// Works on the object as given, without dereferencing, so callers pass the target and not a
// reference to it.
void WriteInteger(PLContext* context, PLObject* object, const char16_t* name, int64_t value) {
  object->SetIntegerMember(context, name, value);
}

// A null text is stored as an empty string. As in MemberOf, an exception raised by the assignment
// is dropped while an earlier one is kept, so one refused member does not stop the rest from being
// written.
void WriteText(PLContext* context, PLObject* object, const char16_t* name, const char16_t* text) {
  const bool pending = context->HasException();
  context->ReleaseObject(object->SetMember(context, name, context->NewString(text != nullptr ? text : u"")));
  if (!pending && context->HasException()) {
    context->ClearException();
  }
}

// The template is attached to the class before it has members; the returned pointer lets the
// caller add them.
PLGenericObject* NewTemplate(PLClass* type) {
  auto* instanceTemplate = new PLGenericObject(type, typeGenericObject);
  type->SetTemplate(instanceTemplate);
  return instanceTemplate;
}

}  // namespace

// face is the storage behind font.strFace, so the caller must keep it alive and unchanged for as
// long as font is used.
void ReadFontStyle(PLContext* context, PLObject* object, ZorvikGL::ZGLFontStyle& font, SSystem::SString& face) {
  ReadInteger(context, object, u"nStyles", font.nStyles);
  ReadInteger(context, object, u"nSize", font.nSize);
  ReadText(context, object, u"strFace", font.strFace, face);
  // Set after ReadText, which still needs the old pointer as the fallback text.
  font.strFace = face.GetString();
}

// A null object or a reference to nothing is skipped silently. The object is replaced by its
// target because WriteInteger and WriteText do not dereference.
void WriteFontStyle(PLContext* context, PLObject* object, const ZorvikGL::ZGLFontStyle& font) {
  if (object == nullptr || (object = object->Dereference()) == nullptr) {
    return;
  }
  WriteInteger(context, object, u"nStyles", font.nStyles);
  // Goes through an unsigned 32-bit value, so a size of -12 would be stored as 4294967284;
  // narrowing that back to a signed 32-bit field gives -12 again.
  WriteInteger(context, object, u"nSize", static_cast<uint32_t>(font.nSize));
  WriteText(context, object, u"strFace", font.strFace);
}

// prohibition backs lettering.strProhibition in the same way as face backs the font's name, and
// must live as long as lettering is used.
void ReadLetteringContext(PLContext* context, PLObject* object, ZorvikGL::ZGLLetteringContext& lettering,
                          SSystem::SString& prohibition) {
  ZorvikGL::ZGLRect& rect = lettering.rectWritable;
  if (PLObject* writable = MemberOf(context, object, u"rectWritable")) {
    // The engine's edges are inclusive while the script uses position and size, so the current
    // rectangle is converted first to serve as the default. With left 10 and right 109, w starts
    // at 100; a script rectangle that supplies only x = 20 keeps that width and ends at right 119.
    int32_t x = rect.left;
    int32_t y = rect.top;
    int32_t w = rect.right - rect.left + 1;
    int32_t h = rect.bottom - rect.top + 1;
    ReadInteger(context, writable, u"x", x);
    ReadInteger(context, writable, u"y", y);
    ReadInteger(context, writable, u"w", w);
    ReadInteger(context, writable, u"h", h);
    // Added in 64 bits so that a large x plus w does not overflow before the final narrowing. A
    // width of 0 gives a right edge one less than left, which reads back as width 0.
    rect = {x, y, static_cast<int32_t>(static_cast<int64_t>(x) + w - 1),
            static_cast<int32_t>(static_cast<int64_t>(y) + h - 1)};
    context->ReleaseObject(writable);
  }
  // Each of these is optional by itself: a missing member leaves its own field alone and has no
  // effect on the others.
  ReadInteger(context, object, u"typeAlignment", lettering.typeAlignment);
  ReadInteger(context, object, u"flagVertical", lettering.flagVertical);
  ReadInteger(context, object, u"pitchChar", lettering.pitchChar);
  ReadInteger(context, object, u"offsetChar", lettering.offsetChar);
  ReadInteger(context, object, u"scalePitch", lettering.scalePitch);
  ReadInteger(context, object, u"pitchTab", lettering.pitchTab);
  ReadInteger(context, object, u"pitchLine", lettering.pitchLine);
  ReadInteger(context, object, u"widthIndent", lettering.widthIndent);
  ReadInteger(context, object, u"minHyphening", lettering.minHyphening);
  ReadInteger(context, object, u"maxProhibition", lettering.maxProhibition);
  ReadText(context, object, u"strProhibition", lettering.strProhibition, prohibition);
  // Points the record at the caller's string even when the member was missing, since ReadText has
  // by then copied the old text into it.
  lettering.strProhibition = prohibition.GetString();
}

void WriteLetteringContext(PLContext* context, PLObject* object, const ZorvikGL::ZGLLetteringContext& lettering) {
  if (object == nullptr || (object = object->Dereference()) == nullptr) {
    return;
  }
  const ZorvikGL::ZGLRect& rect = lettering.rectWritable;
  // Fills the Rect the object already refers to and creates none, so with an empty rectWritable
  // the rectangle is left out and the other fields are still written.
  if (PLObject* writable = MemberOf(context, object, u"rectWritable")) {
    PLObject* target = writable->Dereference();
    WriteInteger(context, target, u"x", rect.left);
    WriteInteger(context, target, u"y", rect.top);
    // The inverse of the conversion in ReadLetteringContext: left 10 and right 109 give 109 - 10 +
    // 1 = 100. Widening first keeps the subtraction from overflowing for edges far apart.
    WriteInteger(context, target, u"w", static_cast<int64_t>(rect.right) - rect.left + 1);
    WriteInteger(context, target, u"h", static_cast<int64_t>(rect.bottom) - rect.top + 1);
    context->ReleaseObject(writable);
  }
  WriteInteger(context, object, u"typeAlignment", lettering.typeAlignment);
  WriteInteger(context, object, u"flagVertical", lettering.flagVertical);
  WriteInteger(context, object, u"pitchChar", lettering.pitchChar);
  WriteInteger(context, object, u"offsetChar", lettering.offsetChar);
  WriteInteger(context, object, u"scalePitch", lettering.scalePitch);
  WriteInteger(context, object, u"pitchTab", lettering.pitchTab);
  WriteInteger(context, object, u"pitchLine", lettering.pitchLine);
  WriteInteger(context, object, u"widthIndent", lettering.widthIndent);
  WriteInteger(context, object, u"minHyphening", lettering.minHyphening);
  WriteInteger(context, object, u"maxProhibition", lettering.maxProhibition);
  WriteText(context, object, u"strProhibition", lettering.strProhibition);
}

// Holds no text, so unlike the other two readers it needs no backing string from the caller.
void ReadDecoration(PLContext* context, PLObject* object, ZorvikGL::ZGLLetteringDecoration& decoration) {
  ReadInteger(context, object, u"nFlags", decoration.nFlags);
  ReadInteger(context, object, u"rgbaBody", decoration.rgbaBody);
  ReadInteger(context, object, u"widthBorder", decoration.widthBorder);
  ReadInteger(context, object, u"rgbaBorder", decoration.rgbaBorder);
  ReadInteger(context, object, u"widthBorder2", decoration.widthBorder2);
  ReadInteger(context, object, u"rgbaBorder2", decoration.rgbaBorder2);
  ReadInteger(context, object, u"rgbaShadow", decoration.rgbaShadow);
  // Without a shadow point the record keeps its offset; with one, x and y are still read
  // separately, so either may be missing.
  if (PLObject* shadow = MemberOf(context, object, u"ptShadow")) {
    ReadInteger(context, shadow, u"x", decoration.ptShadow.x);
    ReadInteger(context, shadow, u"y", decoration.ptShadow.y);
    context->ReleaseObject(shadow);
  }
}

void WriteDecoration(PLContext* context, PLObject* object, const ZorvikGL::ZGLLetteringDecoration& decoration) {
  if (object == nullptr || (object = object->Dereference()) == nullptr) {
    return;
  }
  WriteInteger(context, object, u"nFlags", decoration.nFlags);
  WriteInteger(context, object, u"rgbaBody", decoration.rgbaBody);
  // Border widths are stored as unsigned 32-bit values: 3 stays 3, but -1 would appear to the
  // script as 4294967295.
  WriteInteger(context, object, u"widthBorder", static_cast<uint32_t>(decoration.widthBorder));
  WriteInteger(context, object, u"rgbaBorder", decoration.rgbaBorder);
  WriteInteger(context, object, u"widthBorder2", static_cast<uint32_t>(decoration.widthBorder2));
  WriteInteger(context, object, u"rgbaBorder2", decoration.rgbaBorder2);
  WriteInteger(context, object, u"rgbaShadow", decoration.rgbaShadow);
  if (PLObject* shadow = MemberOf(context, object, u"ptShadow")) {
    // Dereferenced here because WriteInteger stores straight into what it is given; ReadDecoration
    // can pass the reference itself, as MemberOf resolves it.
    WriteInteger(context, shadow->Dereference(), u"x", decoration.ptShadow.x);
    WriteInteger(context, shadow->Dereference(), u"y", decoration.ptShadow.y);
    context->ReleaseObject(shadow);
  }
}

}  // namespace Lettering

// The settings go on the instance template, the constants on the class itself. The style constants
// are separate bits and combine in nStyles: italic and bold together are 1 | 2 = 3.
void PLFontStyleClass::DefineMembers(PLContext* context) {
  PLGenericObject* instanceTemplate = Lettering::NewTemplate(this);
  instanceTemplate->DefineIntegerMember(context, u"nStyles", 0, 0);
  instanceTemplate->DefineIntegerMember(context, u"nSize", 0, 0);
  // An object left at this empty string still has the member, so ReadFontStyle replaces the
  // engine's face name with an empty one instead of keeping it.
  instanceTemplate->DefineStringMember(context, u"strFace", u"", 0);
  DefineIntegerMember(context, u"styleItalic", 1, modifierConst);
  DefineIntegerMember(context, u"styleBold", 2, modifierConst);
  DefineIntegerMember(context, u"styleNoSmooth", 0x10000, modifierConst);
  DefineStringMember(context, u"StandardFont", u"Default", modifierConst);
  DefineStringMember(context, u"FixedPitchFont", u"FixedDefault", modifierConst);
}

void PLLetteringContextClass::DefineMembers(PLContext* context) {
  PLGenericObject* instanceTemplate = Lettering::NewTemplate(this);
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"rectWritable", context->NewObjectPointer(u"Rect")));
  // These defaults count as present members. Reading an object that still has them overwrites the
  // engine's fields, so minHyphening becomes 7 and maxProhibition 3 whatever the record held
  // before.
  const std::pair<const char16_t*, int64_t> integers[] = {
      {u"typeAlignment", 0}, {u"flagVertical", 0}, {u"pitchChar", 0},    {u"offsetChar", 0},
      {u"scalePitch", 0x10000}, {u"pitchTab", 0}, {u"pitchLine", 0},     {u"widthIndent", 0},
      {u"minHyphening", 7},  {u"maxProhibition", 3},
  };
  for (const auto& [name, value] : integers) {
    instanceTemplate->DefineIntegerMember(context, name, value, 0);
  }
  // Starts from the engine's own default text, so an untouched object does not blank the
  // prohibition string when it is read.
  instanceTemplate->DefineStringMember(context, u"strProhibition", ZorvikGL::g_szDefaultProhibition, 0);
}

void PLLetteringDecorationClass::DefineMembers(PLContext* context) {
  PLGenericObject* instanceTemplate = Lettering::NewTemplate(this);
  // All zero, so a fresh object has no flag set until the script combines some of the constants
  // below into nFlags.
  for (const char16_t* name : {u"nFlags", u"rgbaBody", u"widthBorder", u"rgbaBorder", u"widthBorder2",
                               u"rgbaBorder2", u"rgbaShadow"}) {
    instanceTemplate->DefineIntegerMember(context, name, 0, 0);
  }
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"ptShadow", context->NewObjectPointer(u"Point")));
  // Taken from the engine's own flags, because nFlags is copied between script and record without
  // any translation.
  DefineIntegerMember(context, u"flagShadow", ZorvikGL::ZGLLetteringDecoration::flagShadow, modifierConst);
  DefineIntegerMember(context, u"flagBorder", ZorvikGL::ZGLLetteringDecoration::flagBorder, modifierConst);
  DefineIntegerMember(context, u"flagBorder2", ZorvikGL::ZGLLetteringDecoration::flagBorder2, modifierConst);
}

PLClass* MakeFontStyleClass(PLClass* classClass, const char16_t* name) { return new PLFontStyleClass(classClass, name); }
PLClass* MakeLetteringContextClass(PLClass* classClass, const char16_t* name) {
  return new PLLetteringContextClass(classClass, name);
}
PLClass* MakeLetteringDecorationClass(PLClass* classClass, const char16_t* name) {
  return new PLLetteringDecorationClass(classClass, name);
}

}  // namespace Palimor
