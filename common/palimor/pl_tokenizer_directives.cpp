// Palimor::PLTokenizer: the preprocessor's directives.
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_source_parser.h"
#include "common/palimor/pl_tokenizer.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_parser_error.h"

namespace Palimor {

namespace {

// The text of the line from the parser's index, without its line end and the
// units up to 32 before it.
SSystem::SString ReadTrimmedLine(PLSourceParser& parser) {
  SSystem::SString line;
  parser.GetLine(line);
  unsigned length = line.GetLength();
  // The length is tested before the unit is read, so a line of nothing but blanks and control
  // units ends at length 0 instead of indexing before its start.
  while (length > 0 && line[length - 1] <= 0x20) {
    --length;
  }
  line.SetLength(length);
  return line;
}

// The identity of an opened file: its path with '/' separators and "." and
// ".." folded.
SSystem::SString PathIdentity(const SSystem::SString& path) {
  SSystem::SString identity = path;
  // Separators are unified first because the folding below is told of '/' alone: "lib\a\..\b" must
  // be "lib/a/../b" before it can become "lib/b".
  identity.Replace(u'\\', u'/');
  identity.NormalizePath(u'/');
  return identity;
}

}  // namespace

// Report takes just a message, so the parser's index is moved to the position for the call and
// then put back; tokenizing goes on from where it was.
void PLTokenizer::ReportAt(unsigned index, const char16_t* message) {
  unsigned saved = m_parser.GetIndex();
  m_parser.SetIndex(index);
  Report(message);
  m_parser.SetIndex(saved);
}

// A condition that yields no value counts as false. An exception left by the evaluation is dropped
// here, while Define hands it to the listener.
bool PLTokenizer::EvaluateCondition(PLSourceParser& text) {
  PLObject* value = m_pContext->EvaluateText(text, m_pListener);
  bool truth = value != nullptr && value->IsTrue();
  m_pContext->ReleaseObject(value);
  m_pContext->ClearException();
  return truth;
}

// Consumes the whole directive, continuation lines included, before acting on it. The handlers
// then read from a separate parser over the joined text, and "at" keeps the directive's start for
// their reports.
void PLTokenizer::ReadDirective() {
  unsigned at = m_parser.GetIndex();
  m_parser.SetIndex(at + 1);
  SSystem::SString name;
  m_parser.GetToken(name);
  SSystem::SString joined = ReadTrimmedLine(m_parser);
  // A trailing backslash becomes a space and the next line is appended: "A 1 + \" followed by "2"
  // gives "A 1 +  2". Blanks after the backslash do not matter, since each line is trimmed first.
  while (joined.GetLength() != 0 && joined[joined.GetLength() - 1] == u'\\') {
    joined.SetLength(joined.GetLength() - 1);
    joined += u' ';
    if (m_parser.IsAtEnd()) {
      break;
    }
    joined += ReadTrimmedLine(m_parser);
  }
  m_bLineStart = true;
  PLSourceParser text(joined.GetString());
  text.SetSourceName(m_script.m_strSourceName);
  // Conditionals are handled before the activity test. In a skipped region an inner #if must still
  // add its entry, or its #endif would close the outer one.
  if (name == u"if" || name == u"elif" || name == u"elseif" || name == u"else" || name == u"endif") {
    Conditional(name, text, at);
    return;
  }
  // Directives in skipped regions only keep the nesting.
  if (!m_script.IsActive()) {
    return;
  }
  if (name == u"define") {
    Define(text, at);
  } else if (name == u"import") {
    Import(text, at);
  } else if (!(name == u"importlib")) {
    // "importlib" is accepted without a report and has no effect here.
    ReportAt(at, u"不正なディレクティブです");
  }
}

void PLTokenizer::Conditional(const SSystem::SString& name, PLSourceParser& text, unsigned at) {
  SSystem::SArray<PLScript::Conditional>& stack = m_script.m_conditionals;
  if (name == u"if") {
    int32_t state = PLScript::stateWaiting;
    // Asked before the new entry is added, so the answer is about the enclosing regions. Inside a
    // skipped region the condition is not evaluated at all.
    if (m_script.IsActive() && EvaluateCondition(text)) {
      state = PLScript::stateActive;
    }
    stack.Add({PLScript::conditionalIf, state});
    return;
  }
  unsigned count = stack.GetLength();
  if (name == u"endif") {
    if (count == 0) {
      ReportAt(at, u"#endif に対応する #if がみつかりません");
      return;
    }
    // The entry goes even when text after #endif is reported, so the nesting stays balanced.
    stack.SetLength(count - 1);
    if (text.PassSpace()) {
      ReportAt(at, u"構文エラーです");
    }
    return;
  }
  bool isElse = name == u"else";
  if (count == 0) {
    ReportAt(at, isElse ? u"#else に対応する #if がみつかりません" : u"#elseif に対応する #if がみつかりません");
    return;
  }
  PLScript::Conditional& top = stack[count - 1];
  if (isElse) {
    // Only a chain with no branch taken so far opens its #else. After a true #if the state goes
    // from active to done and the #else text is skipped.
    top.nState = top.nState == PLScript::stateWaiting ? PLScript::stateActive : PLScript::stateDone;
    if (text.PassSpace()) {
      ReportAt(at, u"構文エラーです");
    }
    return;
  }
  // The entries below the top decide whether an "elif" may be evaluated.
  PLScript::Conditional saved = top;
  // The entry is copied first because shortening the array ends the use of "top". With it removed,
  // IsActive answers for the outer regions alone.
  stack.SetLength(count - 1);
  bool outerActive = m_script.IsActive();
  // For "#if 0", "#elif 1", "#elif 1" the first elif turns waiting into active; the second finds
  // active, becomes done and is not evaluated.
  if (!outerActive || saved.nState != PLScript::stateWaiting) {
    if (saved.nState == PLScript::stateActive) {
      saved.nState = PLScript::stateDone;
    }
  } else if (EvaluateCondition(text)) {
    saved.nState = PLScript::stateActive;
  }
  saved.nKind = PLScript::conditionalElif;
  stack.Add(saved);
}

// Stores the value the rest of the line evaluates to at this point, not its text. Without a value
// nothing is defined, but a pending exception is still reported.
void PLTokenizer::Define(PLSourceParser& text, unsigned at) {
  SSystem::SString name;
  if (text.GetToken(name) != SSystem::SStringParser::tokenNormal) {
    ReportAt(at, u"マクロ変数名が不正です");
    return;
  }
  PLObject* value = m_pContext->EvaluateText(text, m_pListener);
  if (value != nullptr) {
    m_pContext->DefineVariable(name.GetString(), value);
    m_pContext->ReleaseObject(value);
  }
  m_pContext->ReportException(m_pListener);
}

void PLTokenizer::Import(PLSourceParser& text, unsigned at) {
  char16_t opener = text.HasToComeChar(u"<\"'");
  SSystem::SString name;
  char16_t closer = opener == u'<' ? u'>' : opener;
  if (opener == 0 ||
      text.GetEnclosedString(name, closer, SSystem::SStringParser::ctrlNoEscInQuote | SSystem::SStringParser::ctrlNoEscInDQuote) == 0) {
    ReportAt(at, u"構文エラーです");
    return;
  }
  SSystem::SString quoted(u"'");
  quoted += name;
  quoted += u"' ";
  PLVirtualMachine* machine = m_pContext->GetMachine();
  SSystem::SString opened;
  SSystem::SFileInterface* file = machine != nullptr ? machine->OpenScriptFile(name.GetString(), &opened) : nullptr;
  // An import chain at its depth limit gets the same message as a file that can't be opened. The
  // opened file belongs to this method, so each way out has to delete it.
  if (file == nullptr || m_script.m_imports.GetLength() >= SSystem::kMaxScriptImportDepth) {
    delete file;
    ReportAt(at, (quoted + u"を開けません").GetString());
    return;
  }
  // A file that is being imported already (or the script itself) would be
  // tokenized again without end.
  SSystem::SString identity = PathIdentity(opened);
  // The path actually opened is compared, not the name as written, so two spellings of one path
  // still match.
  bool cycle = identity == PathIdentity(m_script.m_strSourceName);
  for (const SSystem::SString* outer : m_script.m_imports) {
    cycle = cycle || identity == *outer;
  }
  if (cycle) {
    delete file;
    ReportAt(at, (quoted + u"の読み込みが循環しています").GetString());
    return;
  }
  int codePage = -1;
  if (text.HasToComeChar(u",") != 0) {
    codePage = static_cast<int>(text.NextInteger());
  }
  if (text.PassSpace()) {
    ReportAt(at, u"構文エラーです");
  }
  PLSourceParser imported;
  int read = imported.ReadTextFile(file, codePage);
  // Deleted before the nested tokenizing below, so a chain of imports does not keep its files
  // open.
  delete file;
  if (read != 0) {
    ReportAt(at, u"ファイルを読み込めませんでした");
    return;
  }
  // The imported script sits one level below the current node, so it counts against the same
  // nesting limit as brackets.
  if (m_nDepth + 1 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    ReportAt(at, u"括弧の入れ子が深すぎます");
    m_bStopped = true;
    return;
  }
  imported.SetSourceName(name);
  auto* node = new PLScript(m_pCurrent);
  node->m_strSourceName = name;
  m_pCurrent->m_tokens.Add(node);
  m_script.m_imports.Add(new SSystem::SString(identity));
  m_script.TokenizeInto(node, m_pContext, 0, imported, m_pListener);
  // The entry lasts only while the file is tokenized; if it stayed, a second import of the file
  // further down would be taken for a cycle.
  m_script.m_imports.SetLength(m_script.m_imports.GetLength() - 1);
}

}  // namespace Palimor
