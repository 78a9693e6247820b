// SSystem::SUsageMatcher: compiling usage patterns and matching lines.
#include "common/system/s_usage_matcher.h"

#include <algorithm>

#include "common/system/s_string_parser.h"
#include "common/system/s_text_units.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SUsageMatcher, "SSystem::SUsageMatcher", VKLObject)

namespace {

using PatternNode = SUsageMatcher::PatternNode;

// Groups nest at most this deep; deeper patterns are refused when compiled,
// so that matching cannot exhaust the stack.
constexpr unsigned kMaxGroupDepth = 64;
// The searches recurse through groups and repetitions; beyond this depth (only
// reached by groups that can match nothing and repeat) a search finds nothing.
constexpr unsigned kMaxSearchDepth = 512;
// Search steps allowed per unit of the text in one match or find: far more
// than any sensible pattern needs, while degenerate patterns stay bounded.
constexpr uint64_t kStepsPerUnit = 64;

bool IsUpperHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

bool SameUnits(const char16_t* a, const char16_t* b, unsigned count, bool noCase) {
  for (unsigned i = 0; i < count; ++i) {
    if (noCase ? FoldUpper(a[i]) != FoldUpper(b[i]) : a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

void AddToSet(PatternNode* node, char16_t c) {
  if (c < 0x80) {
    node->m_set[c >> 6] |= uint64_t{1} << (c & 63);
  } else if (node->m_strText.Find(c) < 0) {
    node->m_strText.Append(c);
  }
}

// Captures that a group gives when it matches: one per capture end inside it.
unsigned CountCaptures(const PatternNode* node) {
  unsigned count = node->m_nKind == SUsageMatcher::elementCaptureEnd ? 1 : 0;
  for (const PatternNode* child : node->m_children) {
    count += CountCaptures(child);
  }
  return count;
}

// Moves the strings of from to the end of to (deleting them when to is null).
void MoveCaptures(SObjectArray<SString>& from, SObjectArray<SString>* to) {
  if (to == nullptr) {
    return;  // from deletes them
  }
  for (SString* capture : from) {
    to->Add(capture);
  }
  static_cast<SArray<SString*>&>(from).SetLength(0);
}

// Entries for captures that took no part in the match: empty strings, or
// null entries when asNull.
void AppendEmptyCaptures(SObjectArray<SString>* to, unsigned count, bool asNull) {
  for (unsigned i = 0; to != nullptr && i < count; ++i) {
    to->Add(asNull ? nullptr : new SString());
  }
}

SString Message(const char16_t* a, const char16_t* b = nullptr, const char16_t* c = nullptr,
                const char16_t* d = nullptr) {
  SString message(a);
  message.Append(b);
  message.Append(c);
  message.Append(d);
  return message;
}

}  // namespace

// Counts the depth of the searches and starts the step budget when the
// outermost one begins.
class SUsageMatcher::SearchScope {
 public:
  SearchScope(SUsageMatcher& matcher, const SStringParser& text) : m_matcher(matcher) {
    if (m_matcher.m_nSearchDepth++ == 0) {
      m_matcher.m_nSearchBudget = kStepsPerUnit * (uint64_t{text.GetTextLength()} + 256);
    }
  }
  ~SearchScope() { --m_matcher.m_nSearchDepth; }
  SearchScope(const SearchScope&) = delete;
  SearchScope& operator=(const SearchScope&) = delete;

  // False once the search is too deep or its budget is spent.
  bool Step() {
    if (m_matcher.m_nSearchDepth > kMaxSearchDepth || m_matcher.m_nSearchBudget == 0) {
      return false;
    }
    --m_matcher.m_nSearchBudget;
    return true;
  }

 private:
  SUsageMatcher& m_matcher;
};

bool SUsageMatcher::PatternNode::SetHolds(char16_t c) const {
  bool member = c < 0x80 ? (m_set[c >> 6] >> (c & 63)) & 1 : m_strText.Find(c) >= 0;
  return member != ((m_nFlags & flagNegated) != 0);
}

SUsageMatcher::~SUsageMatcher() { ResetPattern(); }

void SUsageMatcher::ResetPattern() {
  delete m_pPattern;
  m_pPattern = nullptr;
  m_bCompiled = false;
}

int SUsageMatcher::Match(SStringParser* text, const char16_t* usage, SObjectArray<SString>* captures,
                         SParserErrorInterface* errors) {
  SParserErrorInterface* sink = errors != nullptr ? errors : &m_silent;
  int result = CompileUsage(usage, sink);
  if (result != 0) {
    return result;
  }
  if (captures != nullptr) {
    captures->RemoveAll();
  }
  return MatchCompiled(text, captures, sink);
}

int SUsageMatcher::Find(SStringParser* text, const char16_t* usage, int stepKind,
                        SParserErrorInterface* errors) {
  int result = CompileUsage(usage, errors);
  if (result != 0) {
    return result;
  }
  return FindCompiled(text, stepKind);
}

int SUsageMatcher::CompileUsage(const char16_t* usage, SParserErrorInterface* errors) {
  ResetPattern();
  m_pPattern = new PatternNode(elementSequence, nullptr);
  m_bCompiled = true;
  SStringParser pattern;
  pattern.AttachString(usage);
  m_nCompileDepth = 0;
  return CompileSequence(m_pPattern, pattern, errors != nullptr ? errors : &m_silent);
}

int SUsageMatcher::CompileSequence(PatternNode* node, SStringParser& pattern,
                                   SParserErrorInterface* errors) {
  const unsigned start = pattern.GetIndex();
  auto fail = [&](const SString& message) {
    errors->OnError(&pattern, message);
    pattern.SetIndex(start);
    return 1;
  };
  auto take = [&pattern]() -> char16_t {
    char16_t c = pattern.CurrentCharacter();
    pattern.SetIndex(pattern.GetIndex() + 1);
    return c;
  };
  auto add = [node](int kind) {
    auto* element = new PatternNode(kind, node);
    node->m_children.Add(element);
    return element;
  };
  bool captureOpen = false;
  while (!pattern.IsAtEnd()) {
    pattern.MarkIndex();
    char16_t c = take();
    if (SStringParser::IsSpaceCharacter(c)) {
      add(elementSpace);
      pattern.PassSpace();
      continue;
    }
    switch (c) {
      case u'%': {
        char16_t d = take();
        switch (d) {
          case u't': add(elementToken); break;
          case u'n': add(elementNumber); break;
          case u's': add(elementString); break;
          case u'x': add(elementExpression); break;
          case u'c': {
            char16_t target = take();
            PatternNode* element = add(elementSkipTo);
            if (target != 0) {
              element->m_strText.Append(target);
            }
            break;
          }
          default: {
            int high = SStringParser::HexDigitValue(d);
            if (high < 0) {
              char16_t unit[2] = {d, 0};
              return fail(Message(u"%", unit, u" は定義されていないトークンタイプの指定です"));
            }
            char16_t e = take();
            if (!IsUpperHexDigit(e)) {
              return fail(Message(u"%## による文字コードの書式が不正です"));
            }
            add(elementLiteralText)->m_strText.Append(
                static_cast<char16_t>(high * 16 + SStringParser::HexDigitValue(e)));
            break;
          }
        }
        break;
      }
      case u'\\': {
        char16_t next = pattern.CurrentCharacter();
        if (next == 0) {
          add(elementEnd);
          return 0;
        }
        take();
        add(elementLiteralText)->m_strText.Append(next);
        break;
      }
      case u'&': {
        PatternNode* element = add(elementLiteralText);
        if (pattern.CurrentCharacter() == u'+') {
          take();
          element->m_nFlags |= flagNoCase;
        } else if (pattern.CurrentCharacter() == u'!') {
          take();
          element->m_nFlags |= flagNoCase;
          element->m_nKind = elementTokenLiteral;
        }
        while (!pattern.IsAtEnd()) {
          char16_t unit = take();
          if (unit == u'&') {
            break;
          }
          if (unit == u'\\' && !pattern.IsAtEnd()) {
            unit = take();
          }
          element->m_strText.Append(unit);
        }
        break;
      }
      case u'<':
        CompileCharacterSet(add(elementCharacterSet), pattern);
        break;
      case u'(':
        if (captureOpen) {
          return fail(Message(u"() 括弧が二重に定義されています"));
        }
        captureOpen = true;
        add(elementCaptureStart);
        break;
      case u')':
        if (!captureOpen) {
          return fail(Message(u"')' 括弧に対応する '(' 括弧がありません"));
        }
        captureOpen = false;
        add(elementCaptureEnd);
        break;
      case u'*':
        add(elementRepetition);
        break;
      case u'[':
      case u'{':
        if (CompileGroup(node, pattern, errors) != 0) {
          pattern.SetIndex(start);
          return 1;
        }
        break;
      default:
        pattern.SeekToMark();
        pattern.GetToken(add(elementTokenLiteral)->m_strText);
        break;
    }
  }
  return 0;
}

// The index stands after '[' or '{'. Finds the matching closer (nested groups
// of the same kind counted, the unit after a backslash and the units after
// '%' or "%c" stepped over; unclosed: the end of the pattern), compiles the
// content and moves past the closer.
int SUsageMatcher::CompileGroup(PatternNode* node, SStringParser& pattern,
                                SParserErrorInterface* errors) {
  const char16_t* text = pattern.GetText();
  const unsigned length = pattern.GetTextLength();
  const char16_t open = text[pattern.GetMark()];
  const char16_t close = open == u'[' ? u']' : u'}';
  auto* group = new PatternNode(open == u'[' ? elementOptional : elementAlternatives, node);
  node->m_children.Add(group);
  if (m_nCompileDepth >= kMaxGroupDepth) {
    errors->OnError(&pattern, u"括弧の入れ子が深すぎます");
    return 1;
  }

  SArray<unsigned> bars;  // the '|' that end branches of an alternatives group
  unsigned i = pattern.GetIndex();
  int nesting = 0;
  int other = 0;  // optional groups open inside an alternatives group
  for (; i < length; ++i) {
    char16_t c = text[i];
    if (c == u'\\') {
      ++i;
    } else if (c == u'%') {
      i += i + 1 < length && text[i + 1] == u'c' ? 2 : 1;
    } else if (c == open) {
      ++nesting;
    } else if (c == close) {
      if (nesting == 0) {
        break;
      }
      --nesting;
    } else if (open == u'{' && c == u'[') {
      ++other;
    } else if (open == u'{' && c == u']') {
      other = std::max(other - 1, 0);
    } else if (open == u'{' && c == u'|' && nesting == 0 && other == 0) {
      bars.Add(i);
    }
  }
  const unsigned contentStart = pattern.GetIndex();
  const unsigned contentEnd = std::min(i, length);

  ++m_nCompileDepth;
  int result = 0;
  if (open == u'[') {
    result = CompileRange(group, pattern, contentStart, contentEnd, errors);
  } else {
    unsigned branchStart = contentStart;
    for (unsigned b = 0; b <= bars.GetLength() && result == 0; ++b) {
      unsigned branchEnd = b < bars.GetLength() ? bars[b] : contentEnd;
      auto* branch = new PatternNode(elementSequence, group);
      group->m_children.Add(branch);
      result = CompileRange(branch, pattern, branchStart, branchEnd, errors);
      branchStart = branchEnd + 1;
    }
  }
  --m_nCompileDepth;
  pattern.SetIndex(std::min(contentEnd + 1, length));
  return result;
}

// Compiles the units from start up to end of pattern into node. The range is
// viewed from the pattern's start so that reported positions stay true.
int SUsageMatcher::CompileRange(PatternNode* node, SStringParser& pattern, unsigned start,
                                unsigned end, SParserErrorInterface* errors) {
  SStringParser range;
  range.AttachRange(pattern, 0, static_cast<int>(end));
  range.SetIndex(start);
  return CompileSequence(node, range, errors);
}

// The index stands after '<': an optional '-' (negated), the members up to
// '>' and an optional '*' after it (one or more).
void SUsageMatcher::CompileCharacterSet(PatternNode* node, SStringParser& pattern) {
  auto take = [&pattern]() -> char16_t {
    char16_t c = pattern.CurrentCharacter();
    pattern.SetIndex(pattern.GetIndex() + 1);
    return c;
  };
  // One member: a backslash takes the next unit as it is; '%' with one or
  // two upper-case hexadecimal digits gives that code (one digit d: d * 16).
  auto member = [&](char16_t c) -> char16_t {
    if (c == u'\\' && !pattern.IsAtEnd()) {
      return take();
    }
    if (c == u'%' && IsUpperHexDigit(pattern.CurrentCharacter())) {
      int code = SStringParser::HexDigitValue(take()) * 16;
      if (IsUpperHexDigit(pattern.CurrentCharacter())) {
        code += SStringParser::HexDigitValue(take());
      }
      return static_cast<char16_t>(code);
    }
    return c;
  };
  if (pattern.CurrentCharacter() == u'-') {
    take();
    node->m_nFlags |= flagNegated;
  }
  while (!pattern.IsAtEnd()) {
    char16_t c = take();
    if (c == u'>') {
      if (pattern.CurrentCharacter() == u'*') {
        take();
        node->m_nFlags |= flagRepeated;
      }
      return;
    }
    char16_t from = member(c);
    if (pattern.CurrentCharacter() != u'-' || pattern.OffsetAt(1) == u'>' || pattern.OffsetAt(1) == 0) {
      AddToSet(node, from);
      continue;
    }
    take();
    char16_t to = member(take());
    if (to >= 0x80) {
      AddToSet(node, to);  // a range ending above ASCII holds only its end
      continue;
    }
    for (unsigned unit = from; unit <= to; ++unit) {
      AddToSet(node, static_cast<char16_t>(unit));
    }
  }
}

int SUsageMatcher::MatchCompiled(SStringParser* text, SObjectArray<SString>* captures,
                                 SParserErrorInterface* errors) {
  if (m_pPattern == nullptr || text == nullptr) {
    return 1;
  }
  return MatchSequence(text, m_pPattern, 0, captures, errors != nullptr ? errors : &m_silent);
}

int SUsageMatcher::FindCompiled(SStringParser* text, int stepKind) {
  if (m_pPattern == nullptr || text == nullptr) {
    return -1;
  }
  unsigned saved = text->GetIndex();
  int position = FindNextElement(text, m_pPattern, 0, stepKind);
  text->SetIndex(saved);
  return position;
}

int SUsageMatcher::FindUsage(SStringParser* text, int stepKind) {
  if (m_pPattern == nullptr || text == nullptr) {
    return -1;
  }
  const unsigned saved = text->GetIndex();
  const PatternNode* first = m_pPattern->m_children.GetLength() != 0 ? m_pPattern->m_children[0] : nullptr;
  const bool byUnit = stepKind == elementString && first != nullptr &&
                      (first->m_nKind == elementCharacterSet ||
                       (first->m_nKind == elementLiteralText && first->m_strText.GetLength() == 1));
  int found = -1;
  while (!text->IsAtEnd()) {
    const unsigned at = text->GetIndex();
    if (MatchCompiled(text, nullptr, &m_silent) == 0) {
      found = static_cast<int>(at);
      break;
    }
    text->SetIndex(at);
    if (byUnit) {
      text->SetIndex(at + 1);
      continue;
    }
    if (stepKind == elementExpression) {
      text->PassExpressionTerm();
    } else {
      text->PassToken();
    }
    text->PassSpace();
    if (text->GetIndex() == at) {
      text->SetIndex(at + 1);
    }
  }
  text->SetIndex(saved);
  return found;
}

int SUsageMatcher::MatchSequence(SStringParser* text, PatternNode* node, unsigned firstChild,
                                 SObjectArray<SString>* captures, SParserErrorInterface* errors) {
  SearchScope scope(*this, *text);
  const unsigned start = text->GetIndex();
  const unsigned capturesBefore = captures != nullptr ? captures->GetLength() : 0;
  auto fail = [&] {
    text->SetIndex(start);
    if (captures != nullptr) {
      captures->SetLength(capturesBefore);
    }
    return 1;
  };
  if (errors == nullptr) {
    errors = &m_silent;
  }
  unsigned captureFrom = start;
  const unsigned count = node->m_children.GetLength();
  for (unsigned i = firstChild; i < count; ++i) {
    PatternNode* child = node->m_children[i];
    switch (child->m_nKind) {
      case elementString:
      case elementExpression: {
        int position = FindNextElement(text, node, i + 1, child->m_nKind);
        if (position < 0) {
          errors->OnError(text, u"適合する書式が見つかりません");
          return fail();
        }
        text->SetIndex(static_cast<unsigned>(position));
        break;
      }
      case elementRepetition:
        if (i > 0) {
          PatternNode* previous = node->m_children[i - 1];
          for (;;) {
            unsigned before = text->GetIndex();
            SObjectArray<SString> again;
            if (MatchElement(text, previous, &again, &m_silent) != 0 || text->GetIndex() == before) {
              text->SetIndex(before);
              break;
            }
            MoveCaptures(again, captures);
          }
        }
        break;
      case elementCaptureStart:
        captureFrom = text->GetIndex();
        break;
      case elementCaptureEnd:
        if (captures != nullptr) {
          unsigned end = std::max(text->GetIndex(), captureFrom);
          captures->Add(new SString(text->GetText() + captureFrom, static_cast<int>(end - captureFrom)));
        }
        break;
      case elementOptional: {
        SObjectArray<SString> inner;
        if (MatchSequence(text, child, 0, &inner, &m_silent) == 0) {
          MoveCaptures(inner, captures);
        } else {
          AppendEmptyCaptures(captures, CountCaptures(child), m_bAbsentCapturesNull);
        }
        break;
      }
      case elementAlternatives: {
        // Every branch gives its captures, the branches not taken empty ones,
        // so that capture positions do not depend on the branch taken.
        bool matched = false;
        const unsigned branches = child->m_children.GetLength();
        for (unsigned b = 0; b < branches; ++b) {
          PatternNode* branch = child->m_children[b];
          if (!matched) {
            SObjectArray<SString> inner;
            SParserErrorInterface* sink = b + 1 == branches ? errors : &m_silent;
            if (MatchSequence(text, branch, 0, &inner, sink) == 0) {
              matched = true;
              MoveCaptures(inner, captures);
              continue;
            }
          }
          AppendEmptyCaptures(captures, CountCaptures(branch), m_bAbsentCapturesNull);
        }
        if (!matched) {
          return fail();
        }
        break;
      }
      case elementSequence: {
        SObjectArray<SString> inner;
        if (MatchSequence(text, child, 0, &inner, errors) != 0) {
          return fail();
        }
        MoveCaptures(inner, captures);
        break;
      }
      default:
        if (MatchElement(text, child, captures, errors) != 0) {
          return fail();
        }
        break;
    }
  }
  return 0;
}

int SUsageMatcher::MatchElement(SStringParser* text, PatternNode* node,
                                SObjectArray<SString>* captures, SParserErrorInterface* errors) {
  SearchScope scope(*this, *text);
  if (errors == nullptr) {
    errors = &m_silent;
  }
  const unsigned start = text->GetIndex();
  const char16_t* units = text->GetText();
  const unsigned length = text->GetTextLength();
  // Messages are built only for a sink that listens: searches try elements
  // at many places silently.
  const bool report = errors != &m_silent;
  auto fail = [&](auto message) {
    if (report) {
      errors->OnError(text, message());
    }
    text->SetIndex(start);
    return 1;
  };
  auto mismatch = [&](unsigned foundLength) {
    return fail([&] {
      SString found(units + start, static_cast<int>(foundLength));
      return Message(found, u" が ", node->m_strText, u" と一致しません");
    });
  };
  const bool noCase = node->m_nFlags & flagNoCase;
  switch (node->m_nKind) {
    case elementTokenLiteral: {
      text->PassToken();
      unsigned passed = text->GetIndex() - start;
      if (passed != node->m_strText.GetLength() ||
          !SameUnits(units + start, node->m_strText.GetString(), passed, noCase)) {
        return mismatch(passed);
      }
      return 0;
    }
    case elementLiteralText: {
      unsigned wanted = node->m_strText.GetLength();
      unsigned compared = std::min(wanted, length - start);
      if (compared != wanted || !SameUnits(units + start, node->m_strText.GetString(), compared, noCase)) {
        return mismatch(compared);
      }
      text->SetIndex(start + wanted);
      return 0;
    }
    case elementSpace:
      text->PassSpace();
      return 0;
    case elementSkipTo: {
      char16_t target = node->m_strText.IsEmpty() ? char16_t{0} : node->m_strText[0u];
      text->PassEnclosedString(target, 0);
      if (text->IsAtEnd() || text->CurrentCharacter() != target) {
        return fail([&] { return Message(node->m_strText, u" 記号が見つかりません"); });
      }
      return 0;
    }
    case elementToken:
      text->PassToken();
      return 0;
    case elementNumber: {
      text->HasToComeChar(u"+-");
      text->PassSpace();
      unsigned digits = text->GetIndex();
      while (SStringParser::IsDecimalDigit(text->CurrentCharacter())) {
        text->SetIndex(text->GetIndex() + 1);
      }
      if (text->GetIndex() == digits) {
        return fail([] { return Message(u"10進数文字列ではありません"); });
      }
      return 0;
    }
    case elementEnd:
      if (text->PassSpace()) {
        return fail([] { return Message(u"末尾に不正な文字を発見しました"); });
      }
      return 0;
    case elementCharacterSet: {
      unsigned i = start;
      while (i < length && node->SetHolds(units[i])) {
        ++i;
        if (!(node->m_nFlags & flagRepeated)) {
          break;
        }
      }
      if (i == start) {
        return fail([] { return Message(u"文字コードが適合しません"); });
      }
      text->SetIndex(i);
      return 0;
    }
    case elementOptional: {
      SObjectArray<SString> inner;
      if (MatchSequence(text, node, 0, &inner, &m_silent) == 0) {
        MoveCaptures(inner, captures);
      }
      return 0;
    }
    case elementAlternatives:
      for (PatternNode* branch : node->m_children) {
        if (MatchSequence(text, branch, 0, captures, &m_silent) == 0) {
          return 0;
        }
      }
      text->SetIndex(start);
      return 1;
    case elementString:
    case elementExpression:
      return 0;
    case elementSequence:
      return MatchSequence(text, node, 0, captures, errors);
    default:
      return 1;  // repetitions and capture marks stand only inside sequences
  }
}

int SUsageMatcher::FindNextElement(SStringParser* text, PatternNode* node, unsigned firstChild,
                                   int stepKind) {
  SearchScope scope(*this, *text);
  if (!scope.Step()) {
    return -1;
  }
  const unsigned count = node->m_children.GetLength();
  for (unsigned i = firstChild; i < count; ++i) {
    PatternNode* child = node->m_children[i];
    switch (child->m_nKind) {
      case elementRepetition:
        if (i > 0) {
          // The element before, again, may come first.
          int again = FindElement(text, nullptr, -1, node->m_children[i - 1], stepKind);
          if (again >= 0) {
            int rest = FindNextElement(text, node, i + 1, stepKind);
            return rest < 0 ? again : std::min(again, rest);
          }
        }
        continue;
      case elementSpace:
      case elementCaptureStart:
      case elementCaptureEnd:
        continue;
      default:
        return FindElement(text, node, static_cast<int>(i), child, stepKind);
    }
  }
  // Nothing left here: what follows this node in its enclosing sequence or
  // optional group (alternatives are passed through).
  PatternNode* current = node;
  PatternNode* parent = node->m_pParent;
  while (parent != nullptr && parent->m_nKind == elementAlternatives) {
    current = parent;
    parent = parent->m_pParent;
  }
  if (parent == nullptr) {
    return -1;
  }
  const unsigned siblings = parent->m_children.GetLength();
  unsigned position = 0;
  while (position < siblings && parent->m_children[position] != current) {
    ++position;
  }
  return FindNextElement(text, parent, position + 1, stepKind);
}

int SUsageMatcher::FindElement(SStringParser* text, PatternNode* sequence, int childIndex,
                               PatternNode* node, int stepKind) {
  SearchScope scope(*this, *text);
  if (!scope.Step()) {
    return -1;
  }
  const unsigned saved = text->GetIndex();
  const unsigned length = text->GetTextLength();
  int found = -1;
  switch (node->m_nKind) {
    case elementOptional: {
      // A group that can match nothing leads the search out of itself and,
      // through a repetition after it, back in at the same place: that
      // inner search finds nothing new.
      for (const ActiveGroup& active : m_arrayActiveGroups) {
        if (active.node == node && active.index == saved) {
          return -1;
        }
      }
      m_arrayActiveGroups.Add(ActiveGroup{node, saved});
      found = FindNextElement(text, node, 0, stepKind);
      if (found < 0 && sequence != nullptr) {
        found = FindNextElement(text, sequence, static_cast<unsigned>(childIndex + 1), stepKind);
      }
      m_arrayActiveGroups.SetLength(m_arrayActiveGroups.GetLength() - 1);
      break;
    }
    case elementAlternatives:
      for (PatternNode* branch : node->m_children) {
        int position = FindNextElement(text, branch, 0, stepKind);
        if (position >= 0 && (found < 0 || position < found)) {
          found = position;
        }
      }
      if (found >= static_cast<int>(length)) {
        found = -1;
      }
      break;
    default: {
      // A skip that ran to the end of the text from one position succeeds
      // from a later one only where the target itself stands (an escape
      // cannot hide it there), so it is not scanned again.
      const bool skip = node->m_nKind == elementSkipTo;
      const char16_t target = skip && !node->m_strText.IsEmpty() ? node->m_strText[0u] : char16_t{0};
      bool skipExhausted = false;
      const bool unitSteps = node->m_nKind == elementLiteralText || node->m_nKind == elementCharacterSet;
      for (;;) {
        unsigned position = text->GetIndex();
        bool matched;
        if (skipExhausted) {
          matched = position < length && text->GetText()[position] == target;
        } else {
          matched = MatchElement(text, node, nullptr, &m_silent) == 0;
          skipExhausted = skip && !matched;
        }
        if (matched) {
          found = static_cast<int>(position);
          break;
        }
        if (position >= length || !scope.Step()) {
          break;
        }
        if (stepKind == elementExpression) {
          text->PassExpressionTerm(0);
          text->PassSpace();
        } else if (unitSteps) {
          text->SetIndex(position + 1);
        } else {
          text->PassToken();
          text->PassSpace();
        }
      }
      break;
    }
  }
  text->SetIndex(saved);
  return found;
}

}  // namespace SSystem
