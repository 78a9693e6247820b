// The class "StringParser": the value object and its class.
#include "common/palimor/classes/pl_string_parser_class.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_string.h"
#include "common/system/s_stream.h"

namespace Palimor {

// Implements a script value that acts as a string and also remembers a scanning position in it.
// The text has two sources: a retained PLString in m_pAttached, or a copy owned by m_scanner when
// m_pAttached is null. Members that read the text go through GetScanner, which first points the
// scanner at the attached string's present text. Members that change the source swap the pointer
// and the scanner before releasing the old string.
VKL_IMPLEMENT_RUNTIME_CLASS(PLStringParser, "Palimor::PLStringParser", PLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLStringParserClass, "Palimor::PLStringParserClass", PLClass)

void PLStringParser::Scanner::SetOwnText(const SSystem::SString& text) {
  DropOwnText();
  SSystem::SString copy(text);
  // The copied text moves into the scanner's own string base, and the local takes the previous
  // contents away with it.
  SSystem::SString::Swap(copy);
  ParseOwnText();
}

// Both values are clamped to the text length, with the end itself allowed: for 5 characters, index
// 9 becomes 5 and mark 2 stays 2.
void PLStringParser::Scanner::SetPosition(unsigned index, unsigned mark) {
  m_nIndex = index < m_nTextLength ? index : m_nTextLength;
  m_nMark = mark < m_nTextLength ? mark : m_nTextLength;
}

PLStringParser::~PLStringParser() { Release(m_pAttached); }

// Attaches afresh on each call because the string's text may have changed since the last one. The
// position is carried over and clamped: index 8 over a text now 3 long becomes 3.
PLStringParser::Scanner& PLStringParser::GetScanner() {
  if (m_pAttached != nullptr) {
    const SSystem::SString& text = m_pAttached->GetText();
    unsigned index = m_scanner.GetIndex();
    unsigned mark = m_scanner.GetMark();
    m_scanner.AttachString(text.GetString(), static_cast<int>(text.GetLength()));
    m_scanner.SetPosition(index, mark);
  }
  return m_scanner;
}

void PLStringParser::SetOwnText(const SSystem::SString& text) {
  PLString* attached = m_pAttached;
  m_pAttached = nullptr;
  m_scanner.SetOwnText(text);
  // Released last, since text may belong to the string being let go.
  Release(attached);
}

void PLStringParser::AttachString(PLString* string) {
  // Retained before the old one is released, so attaching the same string again cannot destroy it.
  Retain(string);
  PLString* attached = m_pAttached;
  m_pAttached = string;
  m_scanner.ReleaseString();
  // Rewinds first, because GetScanner below carries the position over.
  m_scanner.SetPosition(0, 0);
  Release(attached);
  GetScanner();
}

void PLStringParser::ReleaseText() {
  PLString* attached = m_pAttached;
  m_pAttached = nullptr;
  // The scanner lets go before the string does, as it reads straight from the string's text.
  m_scanner.ReleaseString();
  Release(attached);
}

// Leaves the scanner as it is, so it must no longer be reading from the attached string when this
// is called.
void PLStringParser::KeepScannerText() {
  PLString* attached = m_pAttached;
  m_pAttached = nullptr;
  Release(attached);
}

const char16_t* PLStringParser::GetTypeName() { return u"StringParser"; }

PLObject* PLStringParser::IsInstanceOfName(const char16_t* name) {
  return name != nullptr && SSystem::SString::Compare(name, u"StringParser") == 0 ? this : nullptr;
}

bool PLStringParser::IsString() { return true; }

// Tests the whole text, not what remains: a parser at the end of its text is still true.
bool PLStringParser::IsTrue() { return GetScanner().GetTextLength() != 0; }

bool PLStringParser::ToString(SSystem::SString& text) {
  Scanner& scanner = GetScanner();
  text.Assign(scanner.GetText(), static_cast<int>(scanner.GetTextLength()));
  return true;
}

bool PLStringParser::Equals(PLObject* other) {
  PLObject* target = other != nullptr ? other->Dereference() : nullptr;
  SSystem::SString mine;
  SSystem::SString theirs;
  if (target == nullptr || !target->ToString(theirs)) {
    return false;
  }
  ToString(mine);
  // Lengths are compared as well because Compare is given no lengths. The scanning position plays
  // no part.
  return mine.GetLength() == theirs.GetLength() && SSystem::SString::Compare(mine.GetString(), theirs.GetString()) == 0;
}

void PLStringParser::Dump(SSystem::SOutputStream& out, int, const SSystem::SString&) {
  SSystem::SString text(u"\"");
  SSystem::SString own;
  ToString(own);
  text += own;
  text += u"\", index=";
  SSystem::SString index;
  index.FromInteger(GetScanner().GetIndex());
  text += index;
  out.WriteText(text.GetString(), static_cast<int>(text.GetLength()), SSystem::SString::CHARSET_UTF8);
}

void PLStringParser::Reset(PLContext* context) {
  ReleaseText();
  PLObject::Reset(context);
}

// An attached string is shared with the copy, while own text is duplicated. The index carries
// over, but the mark starts at 0.
PLObject* PLStringParser::Clone(PLContext*) {
  auto* copy = new PLStringParser(m_pClass);
  Scanner& scanner = GetScanner();
  if (m_pAttached != nullptr) {
    copy->AttachString(m_pAttached);
  } else if (scanner.GetText() != nullptr) {
    SSystem::SString text;
    ToString(text);
    copy->SetOwnText(text);
  }
  copy->GetScanner().SetPosition(scanner.GetIndex(), 0);
  return copy;
}

PLObject* PLStringParser::CloneDeep(PLContext* context) { return Clone(context); }

// A string is attached, so later changes to it show through; other values are converted once and
// copied. A failed conversion leaves the current text in place. Success returns a new reference to
// this.
PLObject* PLStringParser::Assign(PLContext* context, PLObject* value) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  if (target != nullptr && target->GetTypeCode() == typeString) {
    AttachString(static_cast<PLString*>(target));
    return Retain(this);
  }
  SSystem::SString text;
  if (target == nullptr || !target->ToString(text)) {
    Raise(context, u"文字列へ変換できません");
    return nullptr;
  }
  SetOwnText(text);
  return Retain(this);
}

// The result is borrowed: no reference is added for the caller.
PLStringParser* AsStringParser(PLObject* value) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  void* parser = target != nullptr ? target->DynamicCast(&PLStringParser::m_RuntimeClass) : nullptr;
  return static_cast<PLStringParser*>(parser);
}

PLClass* MakeStringParserClass(PLClass* classClass, const char16_t* name) {
  return new PLStringParserClass(classClass, name);
}

}  // namespace Palimor
