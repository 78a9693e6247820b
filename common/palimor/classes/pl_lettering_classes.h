// Palimor's text-drawing value classes "FontStyle", "LetteringContext" and
// "LetteringDecoration": plain script objects whose members mirror the
// engine's font style, lettering context and decoration records, and the
// conversions every class that takes them shares. Reading starts from the
// record's current contents: a member that is missing or null keeps its
// field. Texts read from scripts are copied into storage the caller keeps
// as long as the record is used, never into fixed-size buffers.
#pragma once

#include "common/palimor/pl_class.h"

namespace SSystem {
class SString;
}

namespace ZorvikGL {
struct ZGLFontStyle;
struct ZGLLetteringContext;
struct ZGLLetteringDecoration;
}  // namespace ZorvikGL

namespace Palimor {

class ZORVIK_API PLFontStyleClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLFontStyleClass, PLClass)

 public:
  PLFontStyleClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
  void DefineMembers(PLContext* context) override;
};

class ZORVIK_API PLLetteringContextClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLLetteringContextClass, PLClass)

 public:
  PLLetteringContextClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
  void DefineMembers(PLContext* context) override;
};

class ZORVIK_API PLLetteringDecorationClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLLetteringDecorationClass, PLClass)

 public:
  PLLetteringDecorationClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
  void DefineMembers(PLContext* context) override;
};

namespace Lettering {

// object's members over font; the face text goes to face, which
// font.strFace then points into. Nothing pending is left.
void ReadFontStyle(PLContext* context, PLObject* object, ZorvikGL::ZGLFontStyle& font, SSystem::SString& face);
// font's fields into object's members (what a setter raises is dropped).
void WriteFontStyle(PLContext* context, PLObject* object, const ZorvikGL::ZGLFontStyle& font);
// The same for a lettering context; its prohibition text goes to
// prohibition.
void ReadLetteringContext(PLContext* context, PLObject* object, ZorvikGL::ZGLLetteringContext& lettering,
                          SSystem::SString& prohibition);
void WriteLetteringContext(PLContext* context, PLObject* object, const ZorvikGL::ZGLLetteringContext& lettering);
// The same for a decoration.
void ReadDecoration(PLContext* context, PLObject* object, ZorvikGL::ZGLLetteringDecoration& decoration);
void WriteDecoration(PLContext* context, PLObject* object, const ZorvikGL::ZGLLetteringDecoration& decoration);

// A member of object, dereferenced (a new reference), or null when object
// or the member is missing or null; a look-up exception is dropped unless
// one was pending before.
PLObject* MemberOf(PLContext* context, PLObject* object, const char16_t* name);

}  // namespace Lettering

PLClass* MakeFontStyleClass(PLClass* classClass, const char16_t* name);
PLClass* MakeLetteringContextClass(PLClass* classClass, const char16_t* name);
PLClass* MakeLetteringDecorationClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
