// Palimor::PLScript: the tokenizer and preprocessor.
#include "common/palimor/pl_tokenizer.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_source_parser.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_parser_error.h"

namespace Palimor {

// Turns source text into a tree of token groups. The script's entry points set up a parser and run
// one PLTokenizer, whose loop passes spaces, comments and directives and hands everything else to
// a reader by its first character. New tokens go into m_pCurrent, and m_nDepth must change
// whenever that group does. Comment text waits in m_strPending until a token takes it. Errors go
// to the listener, if there is one, and most of them do not stop the run.
VKL_IMPLEMENT_RUNTIME_CLASS(PLScript, "Palimor::PLScript", PLParenthesis)

namespace {

bool IsOperatorToken(const PLCode* code) { return code != nullptr && code->m_nKind == PLCode::kindOperator; }

PLCode* LastToken(PLParenthesis* group) {
  unsigned count = group->m_tokens.GetLength();
  return count != 0 ? group->m_tokens[count - 1] : nullptr;
}

// The root has depth 0. The constructor counts from the target up, so a run into an inner group
// still keeps to the nesting limit of the whole tree.
int32_t DepthOf(const PLParenthesis* group) {
  int32_t depth = 0;
  for (const PLParenthesis* at = group; at->m_pParent != nullptr; at = at->m_pParent) {
    ++depth;
  }
  return depth;
}

}  // namespace

bool PLScript::IsActive() const {
  // Each enclosing level must be active, so an active branch inside a skipped one stays skipped.
  // With no conditional open the text is active.
  for (const Conditional& entry : m_conditionals) {
    if (entry.nState != stateActive) {
      return false;
    }
  }
  return true;
}

void PLScript::AttachComment(PLCode* token, const SSystem::SString& text) {
  if (text.IsEmpty() || token == nullptr) {
    return;
  }
  auto* description = new PLDescription(text);
  // The list keeps each description; a token given a second comment points to the later one.
  m_comments.Add(description);
  token->m_pDescription = description;
}

PLTokenizer::PLTokenizer(PLScript& script, PLParenthesis* target, PLContext* context, int flags,
                         PLSourceParser& parser, SSystem::SParserErrorInterface* listener)
    : m_script(script),
      m_pTarget(target),
      m_pCurrent(target),
      m_pContext(context),
      m_nFlags(flags),
      m_parser(parser),
      m_pListener(listener),
      m_nDepth(DepthOf(target)) {}

void PLTokenizer::Report(const char16_t* message) {
  if (m_pListener != nullptr) {
    m_pListener->OnError(&m_parser, message);
  }
}

void PLTokenizer::Run() {
  const char16_t* text = m_parser.GetText();
  while (!m_bStopped && m_parser.GetIndex() < m_parser.GetTextLength()) {
    unsigned at = m_parser.GetIndex();
    char16_t c = text[at];
    // Comments are tested before directives and skipped regions, so a '#' line inside a block
    // comment is not taken as a directive.
    if ((m_nFlags & PLScript::flagNoComments) == 0 && c == u'/' && at + 1 < m_parser.GetTextLength() &&
        (text[at + 1] == u'/' || text[at + 1] == u'*')) {
      ReadComment();
      continue;
    }
    // U+00A0 and U+FEFF are spaces as the string parser's token reader
    // passes them.
    if (c <= 0x20 || c == 0xA0 || c == 0xFEFF) {
      // Other spaces leave the flag alone, so an indented '#' still opens a directive.
      if (c == u'\n') {
        m_bLineStart = true;
      }
      m_parser.SetIndex(at + 1);
      continue;
    }
    if ((m_nFlags & PLScript::flagNoDirectives) == 0) {
      if (c == u'#' && m_bLineStart) {
        // Drops a comment written above the directive, which would otherwise be attached to the
        // next token.
        m_strPending.Empty();
        ReadDirective();
        continue;
      }
      // Tested after directives, because a directive has to be seen in a skipped region to end it.
      if (!m_script.IsActive()) {
        m_parser.SeekToNextLine();
        m_bLineStart = true;
        continue;
      }
    }
    ReadToken(c);
  }
  // Also true after a stop inside a group, which then brings a second report.
  if (m_pCurrent != m_pTarget) {
    Report(u"括弧が閉じられていません");
  }
}

void PLTokenizer::ReadComment() {
  const char16_t* text = m_parser.GetText();
  unsigned length = m_parser.GetTextLength();
  unsigned at = m_parser.GetIndex() + 1;
  SSystem::SString comment;
  if (text[at] == u'/') {
    // Further slashes and one space are dropped: "/// x" gives the text from x on.
    while (at < length && text[at] == u'/') {
      ++at;
    }
    if (at < length && text[at] == u' ') {
      ++at;
    }
    m_parser.SetIndex(at);
    m_parser.SeekToNextLine();
    m_parser.SubStringFrom(comment, at);
    // Must come before the flag is set, since AddComment uses it to tell a trailing comment from
    // one on its own line.
    AddComment(comment);
    m_bLineStart = true;
    return;
  }
  while (at < length && text[at] == u'*') {
    ++at;
  }
  m_parser.SetIndex(at);
  if (!m_parser.SeekString(u"*/")) {
    Report(u"/* が */ で閉じられていません");
    m_bStopped = true;
    return;
  }
  unsigned end = m_parser.GetIndex();
  while (end > at && text[end - 1] == u'*') {
    --end;
  }
  comment.Assign(text + at, static_cast<int>(end - at));
  m_parser.SetIndex(m_parser.GetIndex() + 2);
  // m_bLineStart is left as it was, so a '#' that follows a leading block comment on its line
  // still counts as a directive.
  AddComment(comment);
}

void PLTokenizer::AddComment(const SSystem::SString& comment) {
  m_strPending += comment;
  // A comment after code goes to the last token of the current group. At a line start, or in a
  // group still empty, the text waits for the next token.
  if (!m_bLineStart) {
    if (PLCode* last = LastToken(m_pCurrent)) {
      m_script.AttachComment(last, m_strPending);
      m_strPending.Empty();
    }
  }
}

void PLTokenizer::ReadToken(char16_t c) {
  switch (c) {
    case u'"':
    case u'\'':
      ReadQuoted(c);
      return;
    case u'(':
    case u'[':
    case u'{':
      OpenGroup(c == u'(' ? PLParenthesis::bracketRound
                          : c == u'[' ? PLParenthesis::bracketSquare : PLParenthesis::bracketCurly);
      return;
    case u')':
    case u']':
    case u'}':
      CloseGroup(c == u')' ? PLParenthesis::bracketRound
                           : c == u']' ? PLParenthesis::bracketSquare : PLParenthesis::bracketCurly);
      return;
    default:
      break;
  }
  if (c >= u'0' && c <= u'9') {
    ReadNumber();
  } else {
    ReadWord();
  }
}

void PLTokenizer::ReadQuoted(char16_t quote) {
  m_parser.SetIndex(m_parser.GetIndex() + 1);
  SSystem::SString raw;
  if (m_parser.GetEnclosedString(raw, quote) == 0) {
    Report(quote == u'"' ? u"二重引用符が閉じられていません" : u"引用符が閉じられていません");
  }
  SSystem::SString decoded;
  decoded.DecodeCLangString(raw.GetString());
  // Literals carry the position just after them, while words carry their start.
  int32_t end = static_cast<int32_t>(m_parser.GetIndex());
  PLObject* value;
  if (quote == u'"') {
    value = m_pContext->NewString(decoded.GetString(), static_cast<int>(decoded.GetLength()));
  } else {
    uint64_t packed = 0;
    // Packs 16 bits per unit, first unit highest: 'AB' gives 0x00410042 and an empty pair of
    // quotes gives 0. Beyond four units only the last four remain.
    for (char16_t unit : decoded) {
      packed = (packed << 16) | unit;
    }
    value = m_pContext->NewInteger(static_cast<int64_t>(packed), integerInt64);
  }
  AppendToken(new PLCodeLiteral(end, value));
}

void PLTokenizer::ReadNumber() {
  // Reached only on a digit, so a leading sign or point is not read here.
  int type = m_parser.IsNextNumber(SSystem::SStringParser::ctrlCStyleNumber | SSystem::SStringParser::ctrlNoRadixPostfix);
  PLObject* value;
  if ((type & SSystem::SStringParser::numberFlagReal) != 0) {
    value = m_pContext->NewReal(m_parser.NextRealNumber(type));
  } else {
    value = m_pContext->NewInteger(m_parser.NextInteger(type), integerInt64);
  }
  AppendToken(new PLCodeLiteral(static_cast<int32_t>(m_parser.GetIndex()), value));
}

void PLTokenizer::ReadWord() {
  // The marker goes through AppendToken ahead of its word, so it takes the pending comment, and an
  // automatic semicolon lands before it.
  if (m_bStatementStart && m_script.m_bStatementMarker) {
    AppendToken(new PLCodeControl(static_cast<int32_t>(m_parser.GetIndex()), keywordStatementMarker));
  }
  int32_t start = static_cast<int32_t>(m_parser.GetIndex());
  m_parser.PassToken();
  const char16_t* text = m_parser.GetText() + start;
  unsigned length = m_parser.GetIndex() - static_cast<unsigned>(start);
  m_bStatementStart = false;
  int32_t index = FindKeyword(text, length);
  if (index >= 0) {
    AppendToken(new PLCodeControl(start, index));
    return;
  }
  index = FindOperator(text, length);
  if (index >= 0) {
    // Set after the clearing above: the word after a semicolon begins a statement, as does the
    // first one after '{'.
    m_bStatementStart = index == operatorSemicolon;
    AppendToken(new PLCodeOperator(start, index));
    return;
  }
  SSystem::SString name(text, static_cast<int>(length));
  // Looked up after keywords and operators, so a variable of the same name cannot replace those.
  if (PLObject* macro = m_pContext->FindVariable(name.GetString())) {
    // Each use gets its own copy, and the found reference is released. When no copy can be made
    // the name stays a symbol.
    PLObject* copy = macro->Clone(m_pContext);
    m_pContext->ReleaseObject(macro);
    if (copy != nullptr) {
      AppendToken(new PLCodeLiteral(start, copy));
      return;
    }
  }
  AppendToken(new PLCodeSymbol(start, name));
}

void PLTokenizer::AppendToken(PLCode* token) {
  // With the option on, "a = 1", newline, "b = 2" gets a semicolon before b. A line that begins
  // with an operator, or follows one, continues the expression and gets none.
  if (m_bLineStart && token->m_nKind != PLCode::kindOperator &&
      (m_pContext->GetOptions() & PLContext::optionAutoSemicolon) != 0) {
    PLCode* last = LastToken(m_pCurrent);
    if (last != nullptr && !IsOperatorToken(last)) {
      m_pCurrent->m_tokens.Add(new PLCodeOperator(token->m_nPosition, operatorSemicolon));
    }
  }
  m_script.AttachComment(token, m_strPending);
  m_strPending.Empty();
  m_pCurrent->m_tokens.Add(token);
  m_bLineStart = false;
}

void PLTokenizer::OpenGroup(int32_t bracket) {
  // A group at exactly the limit is still allowed.
  if (m_nDepth + 1 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    Report(u"括弧の入れ子が深すぎます");
    // The bracket has not been passed, so without the stop Run would meet it again without end.
    m_bStopped = true;
    return;
  }
  auto* group = new PLParenthesis(static_cast<int32_t>(m_parser.GetIndex()), m_pCurrent, bracket);
  // Added without AppendToken: no automatic semicolon goes before a group, and a pending comment
  // waits for the next token.
  m_pCurrent->m_tokens.Add(group);
  m_pCurrent = group;
  ++m_nDepth;
  m_parser.SetIndex(m_parser.GetIndex() + 1);
  if (bracket == PLParenthesis::bracketCurly) {
    m_bStatementStart = true;
  }
}

void PLTokenizer::CloseGroup(int32_t bracket) {
  m_parser.SetIndex(m_parser.GetIndex() + 1);
  if (m_pCurrent == m_pTarget || m_pCurrent->m_nBracket != bracket) {
    Report(bracket == PLParenthesis::bracketRound    ? u"')' が '(' に対応していません"
           : bracket == PLParenthesis::bracketSquare ? u"']' が '[' に対応していません"
                                                     : u"'}' が '{' に対応していません");
    // The nearest open group of that kind, never above the target.
    for (PLParenthesis* at = m_pCurrent; at != m_pTarget; at = at->m_pParent) {
      if (at->m_nBracket == bracket) {
        // Computed before m_pCurrent moves. If ')' meets "([{" opened from the root, the depths
        // are 3 and 1, so m_nDepth falls by 2 and the close below brings it to 0.
        m_nDepth -= DepthOf(m_pCurrent) - DepthOf(at);
        m_pCurrent = at;
        break;
      }
    }
  }
  // Tested again because the search may have found nothing; the stray bracket is then passed over.
  // The target itself is not closed, even by a bracket of its kind.
  if (m_pCurrent != m_pTarget && m_pCurrent->m_nBracket == bracket) {
    m_pCurrent = m_pCurrent->m_pParent;
    --m_nDepth;
  }
}

// --- the script's tokenizing entry points

int PLScript::TokenizeInto(PLParenthesis* target, PLContext* context, int flags, PLSourceParser& parser,
                           SSystem::SParserErrorInterface* listener) {
  PLTokenizer tokenizer(*this, target, context, flags, parser, listener);
  tokenizer.Run();
  // The result is 0 even when errors were reported; only the listener learns of them.
  return 0;
}

int PLScript::Tokenize(PLContext* context, PLSourceParser& parser, SSystem::SParserErrorInterface* listener) {
  TokenizeInto(this, context, 0, parser, listener);
  // Token positions are indexes into this text. TokenizeRange does not store its text.
  m_strSourceText.Assign(parser.GetText(), static_cast<int>(parser.GetTextLength()));
  return 0;
}

int PLScript::TokenizeText(PLContext* context, const char16_t* text, SSystem::SParserErrorInterface* listener) {
  PLSourceParser parser(text);
  parser.SetSourceName(m_strSourceName);
  return Tokenize(context, parser, listener);
}

int PLScript::TokenizeRange(PLContext* context, const char16_t* text, unsigned length,
                            SSystem::SParserErrorInterface* listener) {
  PLSourceParser parser;
  parser.AttachString(text, static_cast<int>(length));
  parser.SetSourceName(m_strSourceName);
  TokenizeInto(this, context, 0, parser, listener);
  return 0;
}

int PLScript::LoadFile(PLContext* context, const char16_t* path, SSystem::SParserErrorInterface* listener) {
  PLSourceParser parser;
  if (parser.LoadTextFile(path) != 0) {
    if (listener != nullptr) {
      listener->OnError(&parser, u"ソースファイルを読み込めませんでした");
    }
    return 1;
  }
  // Set only after a successful load, so a failed one leaves the earlier name.
  m_strSourceName = path;
  Tokenize(context, parser, listener);
  return 0;
}

}  // namespace Palimor
