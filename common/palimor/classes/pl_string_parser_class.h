// Palimor::PLStringParser and Palimor::PLStringParserClass: the class
// "StringParser", the engine's text scanner for scripts. A parser reads
// either its own copy of a text or, in place, the text of an attached
// String; the attached String's current text and length are read again at
// every operation (index and mark kept within it), so a String changed after
// attaching never leaves the parser on a stale buffer.
#pragma once

#include "common/palimor/pl_class.h"
#include "common/system/s_string_parser.h"

namespace Palimor {

class PLString;

class ZORVIK_API PLStringParser : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLStringParser, PLObject)

 public:
  // The scanner with the setters a script object needs.
  class Scanner : public SSystem::SStringParser {
   public:
    // Own copy of text; index and mark 0.
    void SetOwnText(const SSystem::SString& text);
    // Index and mark, each kept within the text.
    void SetPosition(unsigned index, unsigned mark);
  };

  explicit PLStringParser(PLClass* owner) : PLObject(owner, typeOther) {}
  ~PLStringParser() override;

  // The scanner over the current text (an attached String read again).
  Scanner& GetScanner();
  PLString* GetAttachedString() const { return m_pAttached; }
  // Own text = text; the attached String is released.
  void SetOwnText(const SSystem::SString& text);
  // Reads string in place (one reference taken); index and mark 0.
  void AttachString(PLString* string);
  // No text; the attached String is released.
  void ReleaseText();
  // After the scanner took a text of its own (a file read): the attached
  // String is released, the scanner left as it is.
  void KeepScannerText();

  const char16_t* GetTypeName() override;
  PLObject* IsInstanceOfName(const char16_t* name) override;
  bool IsString() override;
  bool IsTrue() override;
  bool ToString(SSystem::SString& text) override;
  bool Equals(PLObject* other) override;
  // A double quote, the text, then "\", index=" and the index.
  void Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) override;
  void Reset(PLContext* context) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  // A String is attached, any other value's text form becomes the own text.
  PLObject* Assign(PLContext* context, PLObject* value) override;

 private:
  Scanner m_scanner;
  PLString* m_pAttached = nullptr;  // one reference, or null
};

class ZORVIK_API PLStringParserClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLStringParserClass, PLClass)

 public:
  PLStringParserClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // The constants, an empty parser as the instance template, the
  // constructors and the methods in their registration order.
  void DefineMembers(PLContext* context) override;
};

// The parser object behind value (dereferenced), or null.
PLStringParser* AsStringParser(PLObject* value);

PLClass* MakeStringParserClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
