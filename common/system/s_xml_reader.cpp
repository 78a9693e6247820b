// SSystem::SXMLDocument: reading XML text into the tree.
//
// A small, forgiving reader over the string parser: errors are reported with
// the parser at the fault, counted, and reading goes on. Input from outside
// (datagrams, replies, files) is bounded by the caps of s_limits.h: its size,
// the nesting the recursive descent follows, what its own entities may add,
// how many entities it defines and how many reports it makes.
#include "common/system/s_xml_document.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_stream.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_text_units.h"
#include "common/system/s_xml_reader.h"
#include "common/system/s_xml_records.h"

namespace SSystem {

namespace {

using XMLReading::FindEitherUnit;
using XMLReading::FindUnit;
using XMLReading::ScanXMLName;

constexpr unsigned kReadChunk = 0x10000;
constexpr unsigned kMaxReadPiece = 0x400000;

constexpr const char16_t* kCommentNotClosed = u"<!-- に対応する --> が見つかりません";
constexpr const char16_t* kCDATANotClosed = u"<![CDATA[ に対応する ]]> が見つかりません";
constexpr const char16_t* kInstructionNotClosed = u"<? に対応する ?> が見つかりません";
constexpr const char16_t* kTagNotClosed = u"タグを閉じる > が見つかりません";
constexpr const char16_t* kAttributeAtEnd = u"タグ属性解釈中に終端に到達しました";
constexpr const char16_t* kAttributeNoEqual = u"タグ属性に = が見つかりません";
constexpr const char16_t* kValueNotQuoted = u"タグ属性がクォーテーションで囲まれていません";
constexpr const char16_t* kValueNotClosed = u"タグ属性がクォーテーションで閉じられていません";
constexpr const char16_t* kEntityWithoutName = u"<!ENTITY> で定義名が見つかりません";
// Reports of the bounds on input from outside.
constexpr const char16_t* kDocumentTooLarge = u"XML 文書が大きすぎます";
constexpr const char16_t* kNestingTooDeep = u"要素の入れ子が深すぎます";
constexpr const char16_t* kExpansionTooLarge = u"実体参照の展開結果が大きすぎます";
constexpr const char16_t* kTooManyEntities = u"実体の定義が多すぎます";
constexpr const char16_t* kTooManyErrors = u"エラーが多すぎるため読み込みを中止しました";

struct StandardEntity {
  const char16_t* name;
  unsigned length;
  char16_t unit;
};
constexpr StandardEntity kStandardEntities[] = {
    {u"lt", 2, u'<'}, {u"gt", 2, u'>'}, {u"quot", 4, u'"'}, {u"amp", 3, u'&'}, {u"nbsp", 4, 0xA0}};


// The character of a numeric reference's text (after '#') into out: one unit
// up to U+FFFF, a surrogate pair above. Returns the units written, 0 for
// values beyond U+10FFFF.
unsigned ResolveCharacterReference(char16_t* out, const char16_t* digits, unsigned length) {
  SStringParser parser;
  parser.AttachString(digits, static_cast<int>(length));
  parser.PassSpace();
  int radix = 10;
  if (parser.CurrentCharacter() == u'x' || parser.CurrentCharacter() == u'X') {
    parser.SetIndex(parser.GetIndex() + 1);
    radix = 16;
  }
  int64_t value = parser.NextInteger(radix);
  if (value < 0 || value > 0x10FFFF) {
    return 0;
  }
  if (value <= 0xFFFF) {
    out[0] = static_cast<char16_t>(value);
    return 1;
  }
  value -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (value >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
  return 2;
}

// The units a numeric or standard reference names into out (two at most);
// 0 for any other name.
unsigned ResolveReference(char16_t* out, const char16_t* name, unsigned length) {
  if (length > 0 && name[0] == u'#') {
    return ResolveCharacterReference(out, name + 1, length - 1);
  }
  for (const StandardEntity& entity : kStandardEntities) {
    if (entity.length == length &&
        SXMLRecords::SameShort(name, entity.name, sizeof(char16_t) * length)) {
      out[0] = entity.unit;
      return 1;
    }
  }
  return 0;
}

// Where decoded units go: a buffer with room for at least the units of the
// text (a reference never takes more units than it is written with), and
// the string that owns it, which grows for a document entity's value. A
// buffer without an owner serves only documents that define no entities.
struct DecodeTarget {
  char16_t* buffer;
  unsigned written;
  SString* owner;
};

// Writes text with its references replaced after the units target holds.
// A document entity whose value would take the units substituted so far
// beyond budget is kept as written; the result is then false.
bool DecodeInto(DecodeTarget& target, const char16_t* text, unsigned length,
                const SXMLDocument::EntityTable& entities, uint64_t& spent) {
  char16_t*& buffer = target.buffer;
  unsigned& written = target.written;
  const auto put = [&buffer, &written](const char16_t* units, unsigned count) {
    SXMLRecords::CopyShort(buffer + written, units, sizeof(char16_t) * count);
    written += count;
  };
  bool complete = true;
  unsigned i = 0;
  // at: the first '&' from i on.
  for (unsigned at = FindUnit(text, 0, length, u'&'); i < length;
       at = FindUnit(text, i, length, u'&')) {
    put(text + i, at - i);
    if (at == length) {
      break;
    }
    const unsigned semicolon = FindUnit(text, at + 1, length, u';');
    if (semicolon == length) {
      put(text + at, length - at);
      break;
    }
    unsigned first = at + 1;
    unsigned last = semicolon;
    while (first < last && text[first] <= 0x20) {
      ++first;
    }
    while (last > first && text[last - 1] <= 0x20) {
      --last;
    }
    const char16_t* name = text + first;
    const unsigned nameLength = last - first;
    // Most documents define no entities: the name needs no string of its own then.
    int index = -1;
    if (entities.GetLength() != 0 && (nameLength == 0 || name[0] != u'#')) {
      index = entities.Find(SString(name, static_cast<int>(nameLength)));
    }
    bool replaced = false;
    if (index < 0) {
      const unsigned units = ResolveReference(buffer + written, name, nameLength);
      written += units;
      replaced = units != 0;
    } else if (const SString* value = entities.GetValueAt(static_cast<unsigned>(index));
               spent + value->GetLength() <= kMaxXMLEntityExpansionUnits) {
      spent += value->GetLength();
      SString& out = *target.owner;
      const unsigned needed = written + value->GetLength() + (length - semicolon - 1);
      if (needed >= out.GetLimit()) {
        out.ReleaseBuffer(static_cast<int>(written));
        buffer = out.GetBuffer(std::max(needed, out.GetLimit() + out.GetLimit() / 2));
      }
      put(value->GetString(), value->GetLength());
      replaced = true;
    } else {
      complete = false;
    }
    if (replaced) {
      i = semicolon + 1;
    } else {
      buffer[written++] = u'&';
      i = at + 1;
    }
  }
  return complete;
}

// Appends text with its references replaced, as DecodeInto does, straight
// into out's buffer.
bool AppendDecoded(SString& out, const char16_t* text, unsigned length,
                   const SXMLDocument::EntityTable& entities, uint64_t& spent) {
  if (FindUnit(text, 0, length, u'&') == length) {
    out.Append(text, length);
    return true;
  }
  const unsigned written = out.GetLength();
  DecodeTarget target{out.GetBuffer(written + length), written, &out};
  const bool complete = DecodeInto(target, text, length, entities, spent);
  out.ReleaseBuffer(static_cast<int>(target.written));
  return complete;
}

// Calls line(units, length) for each line of text from start to end with
// its leading and trailing white space cut, empty lines left out, until it
// returns non-zero; returns that, else 0.
template <class Line>
int ForEachTextLine(const char16_t* text, unsigned start, unsigned end, Line line) {
  unsigned i = start;
  for (;;) {
    while (i < end && SStringParser::IsSpaceCharacter(text[i])) {
      ++i;
    }
    if (i >= end) {
      return 0;
    }
    const unsigned lineEnd = FindEitherUnit(text, i, end, kCR, kLF);
    unsigned last = lineEnd;
    while (last > i && text[last - 1] <= 0x20) {
      --last;
    }
    if (int result = line(text + i, last - i)) {
      return result;
    }
    i = lineEnd;
  }
}

}  // namespace

namespace XMLReading {


bool XMLReader::PassSpace() {
  if (!m_bPlain) {
    return m_parser.PassSpace();
  }
  const unsigned end = m_parser.GetTextLength();
  const unsigned i = SkipXMLSpace(m_parser.GetText(), m_parser.GetIndex(), end);
  m_parser.SetIndex(i);
  return i < end;
}

template <unsigned kSize>
bool XMLReader::HasToCome(const char16_t (&text)[kSize]) {
  if (!m_bPlain) {
    return m_parser.HasToComeString(text);
  }
  if (!PassSpace()) {
    return false;
  }
  constexpr unsigned length = kSize - 1;
  const unsigned at = m_parser.GetIndex();
  if (m_parser.GetTextLength() - at < length ||
      std::char_traits<char16_t>::compare(m_parser.GetText() + at, text, length) != 0) {
    return false;
  }
  m_parser.SetIndex(at + length);
  return true;
}

bool XMLReader::PassEndTagOpener() {
  if (!m_bPlain) {
    return HasToCome(u"</");
  }
  const unsigned at = m_parser.GetIndex();
  if (m_parser.GetTextLength() - at < 2 || m_parser.GetText()[at] != u'<' || m_parser.GetText()[at + 1] != u'/') {
    return false;
  }
  m_parser.SetIndex(at + 2);
  return true;
}

// ParseNode reads an element after a '<' that no '!', '?' or '/' follows.
bool XMLReader::PassElementOpener() {
  if (!m_bPlain) {
    return false;
  }
  const unsigned at = m_parser.GetIndex();
  if (m_parser.GetTextLength() - at < 2 || m_parser.GetText()[at] != u'<') {
    return false;
  }
  const char16_t next = m_parser.GetText()[at + 1];
  if (next == u'!' || next == u'?' || next == u'/') {
    return false;
  }
  m_parser.SetIndex(at + 1);
  return true;
}

bool XMLReader::PassPlainTagEnd(char16_t first) {
  const unsigned at = m_parser.GetIndex();
  const unsigned length = first == u'/' ? 2 : 1;
  const char16_t* text = m_parser.GetText();
  if (m_parser.GetTextLength() - at < length || text[at] != first || (length == 2 && text[at + 1] != u'>')) {
    return false;
  }
  m_parser.SetIndex(at + length);
  return true;
}

int XMLReader::Error(const char16_t* message) {
  if (m_nErrors >= kMaxXMLReportedErrors) {
    Stop();
    return 1;
  }
  ++m_nErrors;
  if (m_pErrors != nullptr) {
    m_pErrors->OnError(&m_parser, message);
  }
  if (m_nErrors == kMaxXMLReportedErrors && !m_parser.IsAtEnd()) {
    if (m_pErrors != nullptr) {
      m_pErrors->OnError(&m_parser, kTooManyErrors);
    }
    Stop();
  }
  return 1;
}

void XMLReader::Warning(const char16_t* message) {
  if (m_nWarnings >= kMaxXMLReportedWarnings) {
    return;
  }
  ++m_nWarnings;
  if (m_pErrors != nullptr) {
    m_pErrors->OnWarning(&m_parser, message);
  }
}

int XMLReader::Decode(SString& out, const char16_t* text, unsigned length) {
  if (AppendDecoded(out, text, length, m_entities, m_nExpanded)) {
    return 0;
  }
  int count = Error(kExpansionTooLarge);
  Stop();
  return count;
}

int XMLReader::DecodeCarved(SString& out, const char16_t* text, unsigned length) {
  m_strDecoded.SetLength(0);
  const int count = Decode(m_strDecoded, text, length);
  CarveDecoded(out);
  return count;
}

void XMLReader::CarveDecoded(SString& out) {
  if (out.IsEmpty()) {
    out.AssignCarved(m_strDecoded.GetString(), m_strDecoded.GetLength());
  } else {
    out.Append(m_strDecoded);
  }
}

int XMLReader::ParseContents(SXMLDocument& node, bool plainTag) {
  if (plainTag && ReadPlainText(node)) {
    return 0;
  }
  const unsigned first = m_arrayPending.GetLength();
  const int count = ParseChildren(node, plainTag);
  node.m_arrayChildren.AppendChildren(m_arrayPending.GetData() + first,
                                      m_arrayPending.GetLength() - first);
  m_arrayPending.SetLength(first);
  return count;
}

int XMLReader::ParseChildren(SXMLDocument& node, bool plainTag) {
  if (!PassSpace()) {
    WarnUnclosedAtEnd(node);
    return 0;
  }
  int count = 0;
  while (!PassEndTagOpener()) {
    SXMLDocument* child = node.NewDocument();
    count += PassElementOpener() ? ParseElement(*child) : ParseNode(*child, true);
    // Instructions, declarations and white space leave the node empty; an
    // empty comment or CDATA section is a node all the same.
    if (!child->m_strTag.IsEmpty() || !child->m_strText.IsEmpty() ||
        child->m_arrayChildren.GetLength() != 0 || child->m_arrayAttributes.GetLength() != 0 ||
        child->m_nKind == SXMLDocument::nodeComment || child->m_nKind == SXMLDocument::nodeCDATA) {
      m_arrayPending.Add(child);
    } else {
      delete child;
    }
    if (!PassSpace()) {
      WarnUnclosedAtEnd(node);
      return count;
    }
  }
  if (m_bPlain && ReadPlainEndTag(node.m_strTag, plainTag)) {
    return count;
  }
  // The children are done: the one scratch string serves every level.
  SString& endName = m_strEndName;
  count += ParseName(endName);
  if (endName.Compare(node.m_strTag) != 0) {
    count += Error(SString(u"<") + node.m_strTag + u"> に対応しない </" + endName + u"> です");
  }
  if (m_parser.SeekString(u">")) {
    m_parser.SetIndex(m_parser.GetIndex() + 1);
  } else {
    count += Error(SString(u"</") + endName + u" が > で閉じられていません");
  }
  return count;
}

// The end of the text closes every open element, as it always has; but a
// document cut short must not pass for a complete one, so each element closed
// this way is reported as a warning.
void XMLReader::WarnUnclosedAtEnd(const SXMLDocument& node) {
  if (!node.m_strTag.IsEmpty()) {
    Warning(SString(u"<") + node.m_strTag + u"> が閉じられないまま終端に到達しました");
  }
}

int XMLReader::ParseNode(SXMLDocument& node, bool fresh) {
  if (!fresh) {
    node.RemoveContents();
  }
  if (!PassSpace() || (m_parser.CurrentCharacter() == u'<' && m_parser.OffsetAt(1) == u'/')) {
    return 0;
  }
  if (m_bPlain ? !HasToCome(u"<") : m_parser.HasToComeChar(u"<") == 0) {
    return ParseText(node);
  }
  switch (m_parser.CurrentCharacter()) {
    case u'!':
      if (m_parser.HasToComeString(u"!--")) {
        return ParseSection(node, SXMLDocument::nodeComment, nullptr, u"-->", kCommentNotClosed);
      }
      if (m_parser.HasToComeString(u"![CDATA[")) {
        return ParseSection(node, SXMLDocument::nodeCDATA, u"<![CDATA[", u"]]>", kCDATANotClosed);
      }
      return ParseDeclaration();
    case u'?':
      if (m_parser.SeekString(u"?>")) {
        m_parser.SetIndex(m_parser.GetIndex() + 2);
        return 0;
      }
      return Error(kInstructionNotClosed);
    default:
      return ParseElement(node);
  }
}

// A comment or CDATA section whose opener has been consumed. A CDATA section
// that the next one follows directly continues in it: the writer splits a
// "]]>" inside the text that way.
int XMLReader::ParseSection(SXMLDocument& node, int kind, const char16_t* opener,
                            const char16_t* closer, const char16_t* notClosed) {
  unsigned closerLength = std::char_traits<char16_t>::length(closer);
  unsigned openerLength = opener != nullptr ? std::char_traits<char16_t>::length(opener) : 0;
  for (;;) {
    m_parser.MarkIndex();
    if (!m_parser.SeekString(closer)) {
      m_parser.ReleaseMark();
      return Error(notClosed);
    }
    node.m_nKind = kind;
    unsigned start = m_parser.GetMark();
    node.m_strText.Append(m_parser.GetText() + start, m_parser.GetIndex() - start);
    m_parser.SetIndex(m_parser.GetIndex() + closerLength);
    m_parser.ReleaseMark();
    unsigned index = m_parser.GetIndex();
    if (opener == nullptr || m_parser.GetTextLength() - index < openerLength ||
        std::char_traits<char16_t>::compare(m_parser.GetText() + index, opener, openerLength) !=
            0) {
      return 0;
    }
    m_parser.SetIndex(index + openerLength);
  }
}

int XMLReader::ParseElement(SXMLDocument& node) {
  node.m_nKind = SXMLDocument::nodeElement;
  int count = 0;
  const bool plainTag = m_bPlain && ReadPlainTag(node, count);
  if (!plainTag) {
    count = ParseName(node.m_strTag);
    count += ParseAttributes(node);
  }
  if (plainTag ? PassPlainTagEnd(u'>') : HasToCome(u">")) {
    if (m_nDepth >= kMaxXMLNestingDepth) {
      count += Error(kNestingTooDeep);
      Stop();
      return count;
    }
    ++m_nDepth;
    count += ParseContents(node, plainTag);
    --m_nDepth;
    return count;
  }
  if (plainTag ? PassPlainTagEnd(u'/') : HasToCome(u"/>")) {
    return count;
  }
  return count + Error(kTagNotClosed);
}

bool XMLReader::ReadPlainEndTag(const SString& tag, bool plainTag) {
  const char16_t* text = m_parser.GetText();
  const unsigned at = m_parser.GetIndex();
  const unsigned end = m_parser.GetTextLength();
  const unsigned length = tag.GetLength();
  // The tag must also stand there as a whole name: a start tag read by the
  // general path keeps a tag that reported an error (',' say), whose end tag
  // the general path reports again. A whole name followed by '>' is one
  // there too.
  if (length == 0 || end - at <= length || text[at + length] != u'>' ||
      !SXMLRecords::SameShort(text + at, tag.GetString(), sizeof(char16_t) * length) ||
      (!plainTag && ScanXMLName(text, at, end) != at + length)) {
    return false;
  }
  m_parser.SetIndex(at + length + 1);
  return true;
}

// Most elements of a document hold a text alone: it is read and the end
// tag matched here, without the walk over children that ParseChildren takes
// for it. The text node is the one that walk would make.
bool XMLReader::ReadPlainText(SXMLDocument& node) {
  if (m_entities.GetLength() != 0) {
    return false;
  }
  const char16_t* text = m_parser.GetText();
  const unsigned end = m_parser.GetTextLength();
  const unsigned at = m_parser.GetIndex();
  const unsigned start = SkipXMLSpace(text, at, end);
  const unsigned close = FindUnit(text, start, end, u'<');
  if (end - close < 2 || text[close + 1] != u'/') {
    return false;
  }
  m_parser.SetIndex(close + 2);
  if (!ReadPlainEndTag(node.m_strTag, true)) {
    m_parser.SetIndex(at);
    return false;
  }
  if (close == start) {
    return true;
  }
  SXMLDocument* child = node.NewDocument();
  child->m_nKind = SXMLDocument::nodeText;
  CarveText(child->m_strText, text, start, close);
  if (child->m_strText.IsEmpty()) {
    delete child;
    return true;
  }
  node.m_arrayChildren.AppendChildren(&child, 1);
  return true;
}

// Text up to the next '<': each line loses its leading and trailing white
// space, and the lines are joined without separator.
int XMLReader::ParseText(SXMLDocument& node) {
  const char16_t* text = m_parser.GetText();
  const unsigned start = m_parser.GetIndex();
  const unsigned end = FindUnit(text, start, m_parser.GetTextLength(), u'<');
  m_parser.SetIndex(end);
  node.m_nKind = SXMLDocument::nodeText;
  if (m_entities.GetLength() == 0) {
    CarveText(node.m_strText, text, start, end);
    return 0;
  }
  // The lines are joined in the reader's buffer and carved at once.
  m_strDecoded.SetLength(0);
  const int count =
      ForEachTextLine(text, start, end, [this](const char16_t* line, unsigned length) {
        return Decode(m_strDecoded, line, length);
      });
  if (!m_strDecoded.IsEmpty()) {
    CarveDecoded(node.m_strText);
  }
  return count;
}

// Without entities of the document's own the text takes no more units than
// the input from start to end: the lines are decoded straight into a record
// of that size.
void XMLReader::CarveText(SString& out, const char16_t* text, unsigned start, unsigned end) {
  auto* carved = static_cast<char16_t*>(
      SXMLRecords::Allocate(sizeof(char16_t) * (size_t{end - start} + 1), alignof(char16_t)));
  DecodeTarget target{carved, 0, nullptr};
  ForEachTextLine(text, start, end, [this, &target](const char16_t* line, unsigned length) {
    DecodeInto(target, line, length, m_entities, m_nExpanded);
    return 0;
  });
  if (target.written == 0) {
    SXMLRecords::Release(carved);
    return;
  }
  carved[target.written] = 0;
  out.AttachCarved(carved, target.written);
}

// A name never starts with '?': "< ?a/>" read as an element "?a" would be
// written back as "<?a/>", an instruction that swallows what follows.
int XMLReader::ParseName(SString& name) {
  if (m_parser.GetToken(name) != SStringParser::tokenNormal || name.GetString()[0] == u'?') {
    KeepTagEnd(name);
    return Error(SString(u"'") + name + u"' は不正な名前です");
  }
  while (char16_t separator = m_parser.HasToComeChar(u":-")) {
    // A class name ("Space::Name") is a name the engine writes as a tag.
    if (separator == u':' && m_parser.HasToComeChar(u":") != 0) {
      name += separator;
    }
    SString part;
    if (m_parser.GetToken(part) != SStringParser::tokenNormal) {
      return Error(SString(u"'") + part + u"' は不正な名前です");
    }
    name += separator;
    name += part;
  }
  return 0;
}

// A run of marks read where a name belongs may swallow the tag's own end
// ("<-/>" reads as "-/" then ">"): the run is cut before it, so that the
// element keeps the form it had and is written back as it was read.
void XMLReader::KeepTagEnd(SString& name) {
  const char16_t* text = name.GetString();
  const unsigned length = name.GetLength();
  for (unsigned i = 1; i < length; ++i) {
    if (text[i] == u'/' || text[i] == u'>' || text[i] == u'?') {
      m_parser.SetIndex(m_parser.GetIndex() - (length - i));
      name.SetLength(i);
      return;
    }
  }
}

int XMLReader::ParseAttributes(SXMLDocument& node) {
  int count = 0;
  unsigned first = node.m_arrayAttributes.GetLength();
  SString part;
  while (m_parser.PassSpace()) {
    char16_t c = m_parser.CurrentCharacter();
    if (c == u'/' || c == u'>' || c == u'?') {
      break;
    }
    // The name's first token is read in place; later ones are joined to it.
    SString name;
    SString* token = &name;
    for (;;) {
      if (m_parser.GetToken(*token) != SStringParser::tokenNormal) {
        count += Error(token->IsEmpty()
                           ? SString(kAttributeAtEnd)
                           : SString(u"タグ属性解釈中に \"") + *token + u"\" を発見しました");
        node.m_arrayAttributes.SortAppended(first);
        return count;
      }
      if (token != &name) {
        name += part;
      }
      char16_t separator = m_parser.HasToComeChar(u"-:=");
      if (separator == u'=') {
        break;
      }
      if (separator == 0) {
        count += Error(kAttributeNoEqual);
        node.m_arrayAttributes.SortAppended(first);
        return count;
      }
      name += separator;
      token = &part;
    }
    auto* value = new SXMLDocument::AttributeValue;
    count += ParseAttributeValue(value->m_strText);
    node.m_arrayAttributes.Append(std::move(name), value);
  }
  // A name given twice is an error; the first value stays.
  SString duplicate;
  if (node.m_arrayAttributes.SortAppended(first, &duplicate) != 0) {
    count += Error(SString(u"タグ属性 \"") + duplicate + u"\" が重複しています");
  }
  return count;
}

int XMLReader::ParseAttributeValue(SString& value) {
  value.Empty();
  if (!m_parser.PassSpace()) {
    Warning(kValueNotQuoted);
    return 0;
  }
  int count = 0;
  char16_t c = m_parser.CurrentCharacter();
  if (c == u'"' || c == u'\'') {
    m_parser.SetIndex(m_parser.GetIndex() + 1);
    if (m_parser.GetEnclosedString(value, c,
                                   SStringParser::ctrlNoEscInQuote |
                                       SStringParser::ctrlNoEscInDQuote) == 0) {
      count += Error(kValueNotClosed);
    }
  } else {
    Warning(kValueNotQuoted);
    if (c == u'+' || c == u'-') {
      unsigned start = m_parser.GetIndex();
      m_parser.SetIndex(start + 1);
      char16_t next = m_parser.CurrentCharacter();
      if (SStringParser::IsDecimalDigit(next) || (next >= u'A' && next <= u'Z') ||
          (next >= u'a' && next <= u'f')) {
        m_parser.PassToken();
      }
      m_parser.SubStringFrom(value, start);
    } else {
      m_parser.GetToken(value);
    }
  }
  if (value.Find(u'&') < 0) {
    return count;
  }
  SString decoded;
  count += Decode(decoded, value.GetString(), value.GetLength());
  value = std::move(decoded);
  return count;
}

int XMLReader::ParseDeclaration() {
  int count = 0;
  int depth = 1;
  while (!m_parser.IsAtEnd()) {
    char16_t c = m_parser.CurrentCharacter();
    m_parser.SetIndex(m_parser.GetIndex() + 1);
    if (c == u'<' && m_parser.CurrentCharacter() == u'!') {
      if (m_parser.HasToComeString(u"!ENTITY")) {
        SString name;
        m_parser.GetString(name);
        if (name == u">") {
          count += Error(kEntityWithoutName);
        } else {
          auto* value = new SString;
          count += ParseAttributeValue(*value);
          unsigned position;
          int index = m_entities.Search(name, position);
          if (index >= 0) {
            delete m_entities.GetValueAt(static_cast<unsigned>(index));
            m_entities.GetValueAt(static_cast<unsigned>(index)) = value;
          } else if (m_entities.GetLength() < kMaxXMLEntityDefinitions) {
            m_entities.Insert(name, value);
          } else {
            delete value;
            count += Error(kTooManyEntities);
          }
        }
      }
      ++depth;
    } else if (c == u'>' && --depth == 0) {
      return count;
    }
  }
  // Cut short like an unclosed comment or instruction.
  return count + Error(u"<! に対応する > が見つかりません");
}

}  // namespace XMLReading

namespace {

using XMLReading::XMLReader;

// The charset of a document: a UTF-16 signature (byte-order mark, or "<?"
// in either order) decides first, since the declaration of such a text
// cannot be read as UTF-8; else the declaration on the first line names it
// (detection only for names that are not known); else UTF-8.
int SelectCharset(const unsigned char* bytes, size_t length, SParserErrorInterface* errors,
                  bool& declared, bool& bigEndian) {
  declared = false;
  bigEndian = false;
  if (length >= 2) {
    if ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
        (length >= 4 && std::memcmp(bytes, "<\0?\0", 4) == 0)) {
      declared = true;
      return SString::CHARSET_UTF16;
    }
    if ((bytes[0] == 0xFE && bytes[1] == 0xFF) ||
        (length >= 4 && std::memcmp(bytes, "\0<\0?", 4) == 0)) {
      declared = true;
      bigEndian = true;
      return SString::CHARSET_UTF16;
    }
  }
  size_t lineEnd = 0;
  while (lineEnd < length && bytes[lineEnd] != kCR && bytes[lineEnd] != kLF) {
    ++lineEnd;
  }
  // Only the first line up to its first "?>" can hold the declaration.
  const void* close = lineEnd >= 2 ? memmem(bytes, lineEnd, "?>", 2) : nullptr;
  if (close == nullptr) {
    return SString::CHARSET_UTF8;
  }
  size_t prefix = static_cast<size_t>(static_cast<const unsigned char*>(close) - bytes) + 2;
  SString line;
  line.DecodeText(SString::CHARSET_UTF8, bytes, static_cast<int>(prefix));
  SStringParser lineParser;
  lineParser.AttachString(line.GetString(), static_cast<int>(line.GetLength()));
  if (!lineParser.HasToComeString(u"<?xml")) {
    return SString::CHARSET_UTF8;
  }
  unsigned start = lineParser.GetIndex();
  if (!lineParser.SeekString(u"?>")) {
    return SString::CHARSET_UTF8;
  }
  declared = true;
  SStringParser inner;
  inner.AttachRange(lineParser, start, static_cast<int>(lineParser.GetIndex()));
  SXMLDocument declaration;
  SXMLDocument::EntityTable entities;
  XMLReader(inner, entities, errors).ParseAttributes(declaration);
  const SXMLDocument::AttributeValue* encoding = declaration.FindAttribute(u"encoding");
  if (encoding == nullptr) {
    return SString::CHARSET_UTF8;
  }
  int charset = SString::GetCharsetCode(encoding->m_strText);
  if (charset == SString::CHARSET_UNKNOWN) {
    charset = SString::DetectCharset(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
  }
  return charset == SString::CHARSET_UNKNOWN ? SString::CHARSET_UTF8 : charset;
}

// A report about the input as a whole, made against an empty text.
void ReportWhole(SParserErrorInterface* errors, const char16_t* message) {
  if (errors != nullptr) {
    SStringParser empty;
    errors->OnError(&empty, message);
  }
}

}  // namespace

int SXMLDocument::ReadFile(const char16_t* path, SParserErrorInterface* errors) {
  SFileInterface* file = SFileInterface::OpenDefaultFile(path, modeRead | shareRead);
  if (file == nullptr) {
    return 1;
  }
  int result = ReadDocument(file->GetInputStream(), errors);
  delete file;
  return result;
}

int SXMLDocument::ReadDocument(SInputStream* stream, SParserErrorInterface* errors) {
  return ReadDocumentUpTo(stream, kMaxXMLDocumentBytes, errors);
}

int SXMLDocument::ReadDocumentUpTo(SInputStream* stream, size_t maxBytes, SParserErrorInterface* errors) {
  maxBytes = std::min<size_t>(maxBytes, kMaxXMLDocumentBytes);
  // The bytes are read into pieces of growing size, joined once at the end:
  // nothing is moved while reading, and input beyond the cap is refused
  // before it is joined.
  struct Pieces {
    ~Pieces() {
      for (unsigned char* piece : list) {
        vkl_stub_free(piece);
      }
    }
    SPointerArray<unsigned char> list;
    SArray<unsigned> sizes;
  } pieces;
  size_t length = 0;
  unsigned pieceSize = kReadChunk;
  unsigned filled = pieceSize;
  for (;;) {
    if (length > maxBytes) {
      ReportWhole(errors, kDocumentTooLarge);
      return 1;
    }
    if (filled == pieceSize) {
      if (pieces.list.GetLength() != 0 && pieceSize < kMaxReadPiece) {
        pieceSize *= 2;
      }
      pieces.list.Add(static_cast<unsigned char*>(AllocateMemory(pieceSize)));
      pieces.sizes.Add(0);
      filled = 0;
    }
    // One byte past the cap is enough to know the input is too large.
    auto room = static_cast<unsigned>(
        std::min<size_t>(pieceSize - filled, maxBytes + 1 - length));
    unsigned got = stream != nullptr
                       ? stream->Read(pieces.list[pieces.list.GetLength() - 1] + filled, room)
                       : 0;
    if (got == 0) {
      break;
    }
    got = std::min(got, room);
    filled += got;
    length += got;
    pieces.sizes[pieces.sizes.GetLength() - 1] = filled;
  }
  if (pieces.list.GetLength() == 1) {
    return ReadDocument(pieces.list[0], length, errors);
  }
  unsigned char* whole = static_cast<unsigned char*>(AllocateMemory(length));
  size_t at = 0;
  for (unsigned i = 0; i < pieces.list.GetLength(); ++i) {
    std::memcpy(whole + at, pieces.list[i], pieces.sizes[i]);
    at += pieces.sizes[i];
    vkl_stub_free(pieces.list[i]);
    pieces.list[i] = nullptr;
  }
  int result = ReadDocument(whole, length, errors);
  vkl_stub_free(whole);
  return result;
}

int SXMLDocument::ReadDocument(const void* data, size_t length, SParserErrorInterface* errors) {
  if (length > kMaxXMLDocumentBytes) {
    ReportWhole(errors, kDocumentTooLarge);
    return 1;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (bytes == nullptr) {
    length = 0;
  }
  bool declared;
  bool bigEndian;
  int charset = SelectCharset(bytes, length, errors, declared, bigEndian);
  SArray<unsigned char> swapped;
  if (bigEndian) {
    swapped.SetLength(static_cast<unsigned>(length));
    for (size_t i = 0; i + 1 < length; i += 2) {
      swapped[i] = bytes[i + 1];
      swapped[i + 1] = bytes[i];
    }
    bytes = swapped.GetData();
  }
  SString text;
  text.DecodeText(charset, bytes != nullptr ? bytes : reinterpret_cast<const unsigned char*>(""),
                  static_cast<int>(length));
  SStringParser parser;
  parser.AttachString(text.GetString(), static_cast<int>(text.GetLength()));
  if (declared) {
    if (parser.HasToComeString(u"<?xml") && parser.SeekString(u"?>")) {
      parser.SetIndex(parser.GetIndex() + 2);
    } else {
      parser.SetIndex(0);
    }
  }
  RemoveContents();
  EntityTable entities;
  const SXMLRecords::ReadingScope carving;
  return XMLReader(parser, entities, errors, true).ParseContents(*this) == 0 ? 0 : 1;
}

int SXMLDocument::ParseContents(SStringParser& parser, EntityTable& entities,
                                SParserErrorInterface* errors) {
  return XMLReader(parser, entities, errors).ParseContents(*this);
}

namespace {

// Whether text reads as one element tagged tag, holding attributes or
// children as form wrote them.
bool ReadsAsElement(const SString& text, const SString& tag, unsigned attributes, unsigned children) {
  SStringParser parser;
  parser.AttachString(text.GetString(), static_cast<int>(text.GetLength()));
  SXMLDocument document;
  SXMLDocument::EntityTable entities;
  document.ParseContents(parser, entities, nullptr);
  const SXMLDocument* element = document.m_arrayChildren.GetLength() == 1 ? document.m_arrayChildren[0] : nullptr;
  return element != nullptr && element->m_nKind == SXMLDocument::nodeElement && element->m_strTag == tag &&
         element->m_arrayAttributes.GetLength() == attributes && element->m_arrayChildren.GetLength() == children;
}

}  // namespace

bool SXMLDocument::IsReadableName(const SString& name) {
  const char16_t* text = name.GetString();
  const unsigned length = name.GetLength();
  return length != 0 && text[0] != u'?' && ScanXMLName(text, 0, length) == length &&
         !HasLoneSurrogate(text, length);
}

// A tag that is no name reads back only as the error recovery made it: in
// each form the writer gives an element, alone, with attributes and with
// children.
bool SXMLDocument::IsReadableTag(const SString& tag) {
  if (IsReadableName(tag)) {
    return true;
  }
  if (tag.IsEmpty() || HasLoneSurrogate(tag.GetString(), tag.GetLength())) {
    return false;
  }
  const SString open = SString(u"<") + tag;
  return ReadsAsElement(open + u"/>", tag, 0, 0) && ReadsAsElement(open + u" a=\"\"/>", tag, 1, 0) &&
         ReadsAsElement(open + u">x</" + tag + u">", tag, 0, 1);
}

int SXMLDocument::ParseNode(SStringParser& parser, EntityTable& entities,
                            SParserErrorInterface* errors) {
  return XMLReader(parser, entities, errors).ParseNode(*this);
}

int SXMLDocument::ParseName(SString& name, SStringParser& parser, SParserErrorInterface* errors) {
  EntityTable entities;
  return XMLReader(parser, entities, errors).ParseName(name);
}

int SXMLDocument::ParseAttributes(SStringParser& parser, EntityTable& entities,
                                  SParserErrorInterface* errors) {
  return XMLReader(parser, entities, errors).ParseAttributes(*this);
}

int SXMLDocument::ParseAttributeValue(SString& value, SStringParser& parser,
                                      EntityTable& entities, SParserErrorInterface* errors) {
  return XMLReader(parser, entities, errors).ParseAttributeValue(value);
}

int SXMLDocument::ParseDeclaration(SStringParser& parser, EntityTable& entities,
                                   SParserErrorInterface* errors) {
  return XMLReader(parser, entities, errors).ParseDeclaration();
}

void SXMLDocument::DecodeEntities(SString& text, const EntityTable& entities) {
  if (text.Find(u'&') < 0) {
    return;
  }
  SString result;
  uint64_t spent = 0;
  AppendDecoded(result, text.GetString(), text.GetLength(), entities, spent);
  text = std::move(result);
}

}  // namespace SSystem
