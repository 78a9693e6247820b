// Palimor::PLCompiler: statements.
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_syntax.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_processor_isa.h"

namespace Palimor {

namespace QP = QYSZorvik2Processor;

namespace {

bool IsKeyword(PLCode* token, int32_t keyword) {
  return token != nullptr && token->m_nKind == PLCode::kindKeyword &&
         static_cast<PLCodeControl*>(token)->m_nKeyword == keyword;
}

// The variable type a keyword declares, or -2.
int32_t DeclaredType(int32_t keyword) {
  switch (keyword) {
    case keywordByte: return PLCompiler::valueInt8;
    case keywordShort: return PLCompiler::valueInt16;
    case keywordChar: return PLCompiler::valueUint16;
    case keywordInt: return PLCompiler::valueInt32;
    case keywordLong: return PLCompiler::valueInt64;
    case keywordFloat:  // a number as a double is: no narrower precision
    case keywordDouble: return PLCompiler::valueReal;
    case keywordBoolean: return PLCompiler::valueBoolean;
    default: return -2;
  }
}

// Whether the name at the cursor is followed by an argument group.
bool CallsAfterName(const PLCodeStream& code) {
  PLCodeStream look = code;
  look.Next();
  return GroupCode(look.Peek(), PLParenthesis::bracketRound) != nullptr;
}

// Whether the name at the cursor is followed by an assignment operator,
// ++ or --, none of which a type can go on with.
bool AssignsAfterName(const PLCodeStream& code) {
  PLCodeStream look = code;
  look.Next();
  PLCode* next = look.Peek();
  if (next == nullptr || next->m_nKind != PLCode::kindOperator) {
    return false;
  }
  const int32_t op = static_cast<PLCodeOperator*>(next)->m_nOperator;
  return (g_operatorTable[op].nFlags & (operatorKindAssignment | operatorKindPostfix)) != 0;
}

}  // namespace

bool PLCompiler::CompileStatement(PLCodeStream& code) {
  PLCode* token = code.Peek();
  if (token == nullptr) {
    return true;
  }
  EmitPositionRecord(token);
  m_nTemporaryCount = 0;
  m_temporaryMap[0] = m_temporaryMap[1] = 0;
  m_owned.clear();
  m_nReleasesEnd = 0;
  m_nTargetEnd = 0;
  if (m_pHeld != nullptr && token == m_pHeld->pStatement && !m_pHeld->bInGeneral) {
    return CompileHeldStatement(code);
  }
  if (IsOperatorCode(token, operatorSemicolon)) {
    code.Next();
    return true;
  }
  // A statement that begins with `this` or `super` is an expression.
  if (token->m_nKind == PLCode::kindKeyword && !IsKeyword(token, keywordThis) && !IsKeyword(token, keywordSuper)) {
    const int32_t keyword = static_cast<PLCodeControl*>(token)->m_nKeyword;
    const int32_t type = DeclaredType(keyword);
    if (type != -2) {
      code.Next();
      return CompileDeclaration(code, type);
    }
    if (keyword == keywordVar) {
      code.Next();
      return CompileObjectDeclaration(code, m_pContext->GetBuiltins().pVar);
    }
    switch (keyword) {
      case keywordIf: code.Next(); return CompileIf(code);
      case keywordWhile: code.Next(); return CompileWhile(code);
      case keywordDo: code.Next(); return CompileDo(code);
      case keywordFor: code.Next(); return CompileFor(code);
      case keywordReturn: code.Next(); return CompileReturn(code);
      case keywordBreak: code.Next(); return CompileJump(code, true);
      case keywordContinue: code.Next(); return CompileJump(code, false);
      case keywordSwitch: code.Next(); return CompileSwitch(code);
      default: GiveUp(); return false;
    }
  }
  if (PLClass* declared = token->m_nKind == PLCode::kindSymbol ? DeclaredClassAt(code) : nullptr) {
    code.Next();
    return CompileObjectDeclaration(code, declared);
  }
  // A statement that begins with a name that is no local declares variables
  // when the name stands for a class as it runs (the interpreter reads it
  // so). One that goes on with an assignment, or in a method with a call,
  // is an expression unless the name stands for a class, which the code
  // asks first; others stay interpreted, but for calls of global functions
  // in a function declared at the top level.
  if (token->m_nKind == PLCode::kindSymbol && FindVariable(static_cast<PLCodeSymbol*>(token)->m_strName) == nullptr) {
    const bool method = m_pPrototype->m_pThisClass != nullptr;
    if (AssignsAfterName(code) && AllowsObjects()) {
      m_pTargetName = token;
    } else if (method && CallsAfterName(code) && AllowsObjects()) {
      if (!EmitNameStatementCheck(static_cast<PLCodeSymbol*>(token))) {
        return false;
      }
    } else if (method || !CallsAfterName(code)) {
      GiveUp();
      return false;
    }
  }
  if (token->m_nKind == PLCode::kindGroup && GroupCode(token, PLParenthesis::bracketRound) == nullptr) {
    GiveUp();
    return false;
  }
  Operand value;
  const bool compiled = CompileExpression(value, code, 0);
  // A name whose look-up did not take the statement's test leaves the
  // statement to the interpreter.
  if (m_pTargetName != nullptr) {
    m_pTargetName = nullptr;
    GiveUp();
    return false;
  }
  if (!compiled) {
    return false;
  }
  DropJoiningReleases(value);
  code.Next();  // the ';' (or nothing at the end)
  return !m_bFailed;
}

// A body of a control statement: a {} block or one statement.
bool PLCompiler::CompileBody(PLCodeStream& code) {
  PLParenthesis* block = GroupCode(code.Peek(), PLParenthesis::bracketCurly);
  if (block == nullptr) {
    PushScope(false);
    const bool compiled = CompileStatement(code);
    PopScope();
    return compiled;
  }
  code.Next();
  PLCodeStream inner(block);
  return CompileBlock(inner);
}

bool PLCompiler::CompileBlock(PLCodeStream& code) {
  PushScope(false);
  PLCodeStream inner = code;
  while (!m_bFailed && inner.Peek() != nullptr) {
    CompileStatement(inner);
  }
  PopScope();
  return !m_bFailed;
}

bool PLCompiler::CompileDeclaration(PLCodeStream& code, int32_t type) {
  for (;;) {
    PLCode* name = code.Next();
    if (name == nullptr || name->m_nKind != PLCode::kindSymbol) {
      ReportError(u"定義名が記述されていません");
      return false;
    }
    Variable* variable = DeclareVariable(static_cast<PLCodeSymbol*>(name)->m_strName, type);
    Operand value;
    if (IsOperatorCode(code.Peek(), operatorAssign)) {
      code.Next();
      if (!CompileExpression(value, code, g_operatorTable[operatorComma].nBinary)) {
        return false;
      }
    } else {
      value.nKind = Operand::kindConstant;
      value.nType = type == valueReal ? valueReal : type == valueBoolean ? valueBoolean : valueInt64;
    }
    if (!StoreInto(variable, value)) {
      return false;
    }
    Drop(value);
    bool more = false;
    if (!EndDeclarator(code, more) || !more) {
      return !m_bFailed;
    }
  }
}

// After a declarator: ';' or the end close the declaration, ',' leads to
// the next one (more).
bool PLCompiler::EndDeclarator(PLCodeStream& code, bool& more) {
  PLCode* separator = code.Next();
  more = IsOperatorCode(separator, operatorComma);
  if (more || separator == nullptr || IsOperatorCode(separator, operatorSemicolon)) {
    return true;
  }
  ReportError(u"変数の初期値と次の変数が ',' で区切られていません");
  return false;
}

bool PLCompiler::CompileConditionExpression(PLCodeStream& code, int32_t& reg) {
  Operand condition;
  if (!CompileExpression(condition, code, 0) || !Condition(condition)) {
    return false;
  }
  reg = condition.nRegister;
  FreeTemporary(reg);
  return true;
}

// The condition in group and the jump taken when it is false.
bool PLCompiler::CompileGroupTest(PLParenthesis* group, uint32_t& jump) {
  PLCodeStream inner(group);
  int32_t reg = -1;
  if (!CompileConditionExpression(inner, reg)) {
    return false;
  }
  jump = EmitJumpIfFalse(reg);
  return true;
}

bool PLCompiler::CompileIf(PLCodeStream& code) {
  PLParenthesis* group = GroupCode(code.Next(), PLParenthesis::bracketRound);
  if (group == nullptr) {
    ReportError(u"if 文の条件式がありません");
    return false;
  }
  uint32_t skip = 0;
  if (!CompileGroupTest(group, skip)) {
    return false;
  }
  if (!CompileBody(code)) {
    return false;
  }
  if (!IsKeyword(code.Peek(), keywordElse)) {
    Patch(skip, m_pMaker->GetCodePosition());
    return true;
  }
  code.Next();
  const uint32_t over = EmitJumpForward();
  Patch(skip, m_pMaker->GetCodePosition());
  if (!CompileBody(code)) {
    return false;
  }
  Patch(over, m_pMaker->GetCodePosition());
  return true;
}

bool PLCompiler::CompileWhile(PLCodeStream& code) {
  PLParenthesis* group = GroupCode(code.Next(), PLParenthesis::bracketRound);
  if (group == nullptr) {
    ReportError(u"while 文の構文エラーです");
    return false;
  }
  const size_t homes = HomeCount();
  BeginHomes(group, code, 0);
  BeginHeld({{group, 0, static_cast<int32_t>(group->m_tokens.GetLength())}}, code);
  const uint32_t top = m_pMaker->GetCodePosition();
  uint32_t exit = 0;
  Scope finished;
  if (!CompileGroupTest(group, exit) || !CompileLoopBody(code, finished)) {
    EndHeld(false);
    DropHomes(homes);
    return false;
  }
  FinishLoop(top, exit, finished, top);
  EndHeld(true);
  EndHomes(homes);
  return true;
}

void PLCompiler::CloseLoop(const Scope& loop, uint32_t end, uint32_t next) {
  for (uint32_t fixup : loop.breakFixups) {
    Patch(fixup, end);
  }
  for (uint32_t fixup : loop.continueFixups) {
    Patch(fixup, next);
  }
}

// The body of a loop in a scope of its own that break and continue find.
bool PLCompiler::CompileLoopBody(PLCodeStream& code, Scope& finished) {
  PushScope(true);
  const bool compiled = CompileBody(code);
  finished = m_scopes.back();
  PopScope();
  return compiled;
}

// The jump back to top, then the loop's exit (0: none; the prologue comes
// before any jump) and its breaks and continues.
void PLCompiler::FinishLoop(uint32_t top, uint32_t exit, const Scope& loop, uint32_t next) {
  EmitJumpTo(top);
  const uint32_t end = m_pMaker->GetCodePosition();
  if (exit != 0) {
    Patch(exit, end);
  }
  CloseLoop(loop, end, next);
}

bool PLCompiler::CompileDo(PLCodeStream& code) {
  const size_t homes = HomeCount();
  BeginHomes(nullptr, code, 2);
  PLCodeStream after = code;
  after.SkipStatement();
  if (IsKeyword(after.Next(), keywordWhile)) {
    if (const PLParenthesis* test = GroupCode(after.Next(), PLParenthesis::bracketRound)) {
      BeginHeld({{test, 0, static_cast<int32_t>(test->m_tokens.GetLength())}}, code);
    }
  }
  const uint32_t top = m_pMaker->GetCodePosition();
  Scope finished;
  if (!CompileDoRounds(code, top, finished)) {
    EndHeld(false);
    DropHomes(homes);
    return false;
  }
  EndHeld(true);
  EndHomes(homes);
  return true;
}

// A do loop's body, its `while` condition and the jump back to top.
bool PLCompiler::CompileDoRounds(PLCodeStream& code, uint32_t top, Scope& finished) {
  if (!CompileLoopBody(code, finished)) {
    return false;
  }
  if (!IsKeyword(code.Next(), keywordWhile)) {
    ReportError(u"do ～ while 文の構文エラーです");
    return false;
  }
  PLParenthesis* group = GroupCode(code.Next(), PLParenthesis::bracketRound);
  if (group == nullptr) {
    ReportError(u"do ～ while 文の反復条件がありません");
    return false;
  }
  if (!IsOperatorCode(code.Next(), operatorSemicolon)) {
    ReportError(u"do ～ while 文末のセミコロンがありません");
    return false;
  }
  const uint32_t test = m_pMaker->GetCodePosition();
  uint32_t exit = 0;
  if (!CompileGroupTest(group, exit)) {
    return false;
  }
  FinishLoop(top, exit, finished, test);
  return true;
}

// for (init; condition; step) body: the step is compiled after the body and
// the condition is tested at the top.
bool PLCompiler::CompileFor(PLCodeStream& code) {
  PLParenthesis* group = GroupCode(code.Next(), PLParenthesis::bracketRound);
  if (group == nullptr) {
    ReportError(u"for 文の構文エラーです");
    return false;
  }
  PushScope(false);
  PLCodeStream head(group);
  if (!IsOperatorCode(head.Peek(), operatorSemicolon)) {
    if (!CompileStatement(head)) {
      PopScope();
      return false;
    }
  } else {
    head.Next();
  }
  const size_t homes = HomeCount();
  BeginHomes(group, code, 0);
  BeginHeld({{group, head.GetStart() + head.GetCursor(), static_cast<int32_t>(group->m_tokens.GetLength())}}, code);
  const bool compiled = CompileForRounds(code, head);
  EndHeld(compiled);
  if (compiled) {
    EndHomes(homes);
  }
  DropHomes(homes);
  PopScope();
  return compiled;
}

// From the condition of a for loop whose initializer ran to the jump back
// to its top; the caller pops the loop's scope.
bool PLCompiler::CompileForRounds(PLCodeStream& code, PLCodeStream& head) {
  const uint32_t top = m_pMaker->GetCodePosition();
  uint32_t exit = 0;
  if (!IsOperatorCode(head.Peek(), operatorSemicolon)) {
    int32_t reg = -1;
    if (!CompileConditionExpression(head, reg)) {
      return false;
    }
    exit = EmitJumpIfFalse(reg);
  }
  if (!IsOperatorCode(head.Next(), operatorSemicolon)) {
    ReportError(u"for 文の構文エラーです");
    return false;
  }
  const int32_t stepCursor = head.GetCursor();
  Scope finished;
  if (!CompileLoopBody(code, finished)) {
    return false;
  }
  const uint32_t step = m_pMaker->GetCodePosition();
  head.SetCursor(stepCursor);
  if (head.Peek() != nullptr) {
    m_nTemporaryCount = 0;
    m_temporaryMap[0] = m_temporaryMap[1] = 0;
    Operand value;
    if (!CompileExpression(value, head, 0)) {
      return false;
    }
    Drop(value);
  }
  FinishLoop(top, exit, finished, step);
  return true;
}

bool PLCompiler::CompileReturn(PLCodeStream& code) {
  if (m_nNumberReturn != valueObject) {
    return CompileNumberReturn(code);
  }
  PLCode* next = code.Peek();
  if (next == nullptr || IsOperatorCode(next, operatorSemicolon)) {
    code.Next();
    return EmitEmptyReturn();
  }
  Operand value;
  if (!CompileExpression(value, code, 0)) {
    return false;
  }
  if (value.nType == valueObject) {
    code.Next();
    return Materialize(value) && CompileObjectReturn(value);
  }
  if (!Box(value)) {
    return false;
  }
  EmitOwnedReturn(value.nRegister);
  code.Next();
  return true;
}

bool PLCompiler::CompileJump(PLCodeStream& code, bool isBreak) {
  for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
    if (scope->bBreakable) {
      const uint32_t fixup = EmitJumpForward();
      (isBreak ? scope->breakFixups : scope->continueFixups).push_back(fixup);
      code.Next();
      return true;
    }
  }
  ReportError(isBreak ? u"break 文に対応する反復文がありません" : u"continue 文に対応する反復文がありません");
  return false;
}

// switch (selector) { case v: ... default: ... }: the body first, then the
// dispatch it jumps to: the selector evaluated once, the case values in
// order, each compared with == as the interpreter compares them, the first
// match entered. Selectors that are objects stay interpreted (their
// reference would have to be given back on every path into the body).
bool PLCompiler::CompileSwitch(PLCodeStream& code) {
  const int32_t position = m_nPosition;
  PLParenthesis* selector = GroupCode(code.Next(), PLParenthesis::bracketRound);
  if (selector == nullptr) {
    ReportError(u"switch 文評価式がありません");
    return false;
  }
  PLParenthesis* block = GroupCode(code.Next(), PLParenthesis::bracketCurly);
  if (block == nullptr) {
    ReportError(u"switch 文ブロックがありません");
    return false;
  }
  const uint32_t toDispatch = EmitJumpForward();
  std::vector<SwitchCase> cases;
  int64_t defaultLabel = -1;
  Scope finished;
  PushScope(true);
  const bool walked = CompileSwitchBody(block, cases, defaultLabel);
  finished = m_scopes.back();
  PopScope();
  if (!walked) {
    return false;
  }
  const uint32_t toEnd = EmitJumpForward();
  Patch(toDispatch, m_pMaker->GetCodePosition());
  m_nPosition = position;
  m_pMaker->AddPositionRecord(m_pMaker->GetCodePosition(), m_pNode, static_cast<uint32_t>(position));
  m_nTemporaryCount = 0;
  m_temporaryMap[0] = m_temporaryMap[1] = 0;
  m_owned.clear();
  if (!CompileSwitchDispatch(selector, block, cases)) {
    return false;
  }
  if (defaultLabel >= 0) {
    EmitJumpTo(static_cast<uint32_t>(defaultLabel));
  }
  const uint32_t end = m_pMaker->GetCodePosition();
  Patch(toEnd, end);
  CloseLoop(finished, end, end);
  if (!finished.continueFixups.empty()) {
    ReportError(u"switch 文ブロックで continue 文は無効です");
    return false;
  }
  return true;
}

// The statements of the body with the labels of its cases and default.
bool PLCompiler::CompileSwitchBody(PLParenthesis* block, std::vector<SwitchCase>& cases, int64_t& defaultLabel) {
  PLCodeStream body(block);
  while (!m_bFailed && body.Peek() != nullptr) {
    PLCode* token = body.Peek();
    const bool isCase = IsKeyword(token, keywordCase);
    if (!isCase && !IsKeyword(token, keywordDefault)) {
      CompileStatement(body);
      continue;
    }
    body.Next();
    if (!m_scopes.back().variables.empty()) {
      ReportError(isCase ? u"case 文で初期化されない変数があります" : u"default 文で初期化されない変数があります");
      return false;
    }
    const uint32_t label = m_pMaker->GetCodePosition();
    if (!isCase) {
      if (IsOperatorCode(body.Peek(), operatorColon)) {
        body.Next();
      }
      defaultLabel = label;
      continue;
    }
    const int32_t start = body.GetCursor();
    while (body.Peek() != nullptr && !IsOperatorCode(body.Peek(), operatorColon)) {
      body.Next();
    }
    if (body.Peek() == nullptr) {
      GiveUp();  // the interpreter's own error when it gets there
      return false;
    }
    cases.push_back({label, start, body.GetCursor()});
    body.Next();
  }
  return !m_bFailed;
}

bool PLCompiler::CompileSwitchDispatch(PLParenthesis* selector, PLParenthesis* block,
                                       const std::vector<SwitchCase>& cases) {
  PLCodeStream head(selector);
  Operand value;
  if (!CompileExpression(value, head, 0)) {
    return false;
  }
  if (head.Peek() != nullptr || value.nType == valueObject) {
    GiveUp();
    return false;
  }
  if (!Materialize(value)) {
    return false;
  }
  for (const SwitchCase& entry : cases) {
    Operand test;
    if (!NewRegisterOperand(test, value.nType)) {
      return false;
    }
    EmitMove(test.nRegister, value.nRegister);
    PLCodeStream label(block);
    label.SetRange(entry.nStart, entry.nEnd);
    Operand caseValue;
    if (!CompileWholeExpression(caseValue, label)) {
      return false;
    }
    if (!CompileBinary(test, caseValue, operatorEqual) || !Condition(test)) {
      return false;
    }
    Patch(EmitJumpIfTrue(test.nRegister), entry.nLabel);
    Drop(test);
  }
  Drop(value);
  return !m_bFailed;
}

}  // namespace Palimor
