// The statement interpreter: the statement loop, the keyword table and the
// handlers of the loops, `if`, the jumps, `return` and `throw`.
#include "common/palimor/pl_statements.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_statement_body.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor {

namespace {

void ExecuteMisplaced(PLContext* context, PLCodeStream&, int32_t, PLClass*) {
  context->RaiseException(u"予約語が無効です");
}

// The handlers below take the parsed expressions of their statement, or
// null to read them from the tokens.
void RunIf(PLContext* context, PLCodeStream& code, const PLParsedStatement* parsed) {
  PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound);
  if (group == nullptr) {
    context->RaiseException(u"if 文の条件式がありません");
    return;
  }
  PLCodeStream condition(group);
  bool truth = EvaluateCondition(context, condition, parsed != nullptr ? parsed->GetExpression() : nullptr);
  if (context->HasException()) {
    return;
  }
  PLIfBranches read;
  if (parsed == nullptr) {
    read.Read(code);
  }
  const PLIfBranches& branches = parsed != nullptr ? parsed->GetBranches() : read;
  if (truth || branches.nElseAt >= 0) {
    PLStatementBody part(code, truth ? branches.nThenAt : branches.nElseAt, truth ? branches.pThenBlock : branches.pElseBlock);
    part.RunInScope(context);
  }
  code.SetCursor(branches.nEnd);
}

void ExecuteIf(PLContext* context, PLCodeStream& code, int32_t, PLClass*) { RunIf(context, code, nullptr); }

void RunWhile(PLContext* context, PLCodeStream& code, const PLParsedExpression* parsed) {
  PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound);
  if (group == nullptr) {
    context->RaiseException(u"while 文の構文エラーです");
    return;
  }
  PLStatementBody body(code);
  for (;;) {
    PLCodeStream condition(group);
    if (!EvaluateCondition(context, condition, parsed)) {
      return;
    }
    body.RunInScope(context);
    if (!LoopGoesOn(context)) {
      return;
    }
  }
}

void ExecuteWhile(PLContext* context, PLCodeStream& code, int32_t, PLClass*) { RunWhile(context, code, nullptr); }

void ExecuteDo(PLContext* context, PLCodeStream& code, int32_t, PLClass*) {
  PLStatementBody body(code);
  if (code.NextKeyword(keywordWhile) == nullptr) {
    context->RaiseException(u"do ～ while 文の構文エラーです");
    return;
  }
  PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound);
  if (group == nullptr) {
    context->RaiseException(u"do ～ while 文の反復条件がありません");
    return;
  }
  if (code.NextOperator(operatorSemicolon) == nullptr) {
    context->RaiseException(u"do ～ while 文末のセミコロンがありません");
    return;
  }
  for (;;) {
    body.RunInScope(context);
    if (!LoopGoesOn(context)) {
      return;
    }
    PLCodeStream condition(group);
    if (!EvaluateCondition(context, condition)) {
      return;
    }
  }
}

// for (name in collection): the member names as Strings, in member order.
void ExecuteForIn(PLContext* context, PLCodeStream& head, const PLStatementBody& body) {
  PLCode* first = head.Next();
  head.Next();
  if (first == nullptr || first->m_nKind != PLCode::kindSymbol) {
    context->RaiseException(u"for in 文の反復変数名が不正です");
    return;
  }
  const char16_t* name = static_cast<PLCodeSymbol*>(first)->m_strName.GetString();
  PLObject* collection = context->Evaluate(head, 0);
  if (collection == nullptr) {
    return;
  }
  context->PushBlockFrame();
  PLObject* variable = context->NewPointer(nullptr, nullptr);
  context->DefineVariable(name, variable);
  PLObject* target = collection->Dereference();
  for (int32_t i = 0; target != nullptr && i < target->GetElementCount() && !context->HasException(); ++i) {
    PLObject* member = context->NewString(target->GetMemberName(i));
    context->ReleaseObject(variable->Assign(context, member));
    context->ReleaseObject(member);
    if (context->HasException()) {
      break;
    }
    body.RunInScope(context);
    if (!LoopGoesOn(context)) {
      break;
    }
  }
  context->ReleaseObject(variable);
  context->PopFrame();
  context->ReleaseObject(collection);
}

// The initialiser of a classic for: a declaration of variables or an
// expression, then its ';'.
void RunForInitialiser(PLContext* context, PLCodeStream& head) {
  if (head.NextOperator(operatorSemicolon) != nullptr) {
    return;
  }
  PLCode* first = head.Peek();
  if (PLClass* type = ReadDeclarationStart(context, head)) {
    DeclareNames(context, head, 0, type, declareVariables, nullptr, first->m_pDescription);
    return;
  }
  context->ReleaseObject(context->Evaluate(head, 0));
  head.NextOperator(operatorSemicolon);
}

// A parse of the head holds where the run finds the condition and the step
// where the parse found them.
void ExecuteForClassic(PLContext* context, PLCodeStream& head, const PLStatementBody& body,
                       const PLParsedStatement* parsed) {
  context->PushBlockFrame();
  RunForInitialiser(context, head);
  int32_t conditionAt = head.GetCursor();
  const PLParsedExpression* condition =
      parsed != nullptr && parsed->GetConditionAt() == conditionAt ? parsed->GetExpression() : nullptr;
  bool emptyCondition = IsOperatorCode(head.Peek(), operatorSemicolon);
  if (!emptyCondition) {
    context->SkipExpression(head, 0);
  }
  head.NextOperator(operatorSemicolon);
  int32_t stepAt = head.GetCursor();
  const PLParsedExpression* step = parsed != nullptr && parsed->GetStepAt() == stepAt ? parsed->GetStep() : nullptr;
  while (!context->HasException()) {
    head.SetCursor(conditionAt);
    if (!emptyCondition && !EvaluateCondition(context, head, condition)) {
      break;
    }
    body.RunInScope(context);
    if (!LoopGoesOn(context)) {
      break;
    }
    head.SetCursor(stepAt);
    if (head.Peek() != nullptr) {
      context->ReleaseObject(EvaluateWith(context, head, step));
    }
  }
  context->PopFrame();
}

void RunFor(PLContext* context, PLCodeStream& code, const PLParsedStatement* parsed) {
  PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound);
  if (group == nullptr) {
    context->RaiseException(u"for 文の構文エラーです");
    return;
  }
  PLStatementBody body(code);
  PLCodeStream head(group);
  PLCodeStream look = head;
  look.Next();
  PLCode* second = look.Next();
  if (second != nullptr && second->m_nKind == PLCode::kindSymbol &&
      static_cast<PLCodeSymbol*>(second)->m_strName == u"in") {
    ExecuteForIn(context, head, body);
  } else {
    ExecuteForClassic(context, head, body, parsed);
  }
}

void ExecuteFor(PLContext* context, PLCodeStream& code, int32_t, PLClass*) { RunFor(context, code, nullptr); }

void ExecuteCaseLabel(PLContext*, PLCodeStream& code, int32_t, PLClass*) {
  if (code.FindColon() == nullptr) {
    code.SkipStatement();
  }
}

void ExecuteDefaultLabel(PLContext*, PLCodeStream& code, int32_t, PLClass*) { code.NextOperator(operatorColon); }

void ExecuteBreak(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass*) {
  context->SetControlState(keyword == keywordBreak ? controlBreak : controlContinue);
  code.NextOperator(operatorSemicolon);
}

void RunReturn(PLContext* context, PLCodeStream& code, const PLParsedExpression* parsed) {
  if (code.NextOperator(operatorSemicolon) != nullptr || code.Peek() == nullptr) {
    context->ReleaseObject(context->TakeReturnValue());
    context->SetControlState(controlReturn);
    return;
  }
  PLObject* value = EvaluateWith(context, code, parsed);
  code.NextOperator(operatorSemicolon);
  if (value == nullptr) {
    return;
  }
  if (context->HasException()) {
    context->ReleaseObject(value);
    return;
  }
  // A value nothing else holds is handed on as it is.
  if (value->Dereference() == value && value->IsSoleReference()) {
    context->SetReturnValue(value);
    return;
  }
  context->SetReturnValue(PLObject::Retain(value->Dereference()));
  context->ReleaseObject(value);
}

void ExecuteReturn(PLContext* context, PLCodeStream& code, int32_t, PLClass*) { RunReturn(context, code, nullptr); }

void ExecuteThrow(PLContext* context, PLCodeStream& code, int32_t, PLClass*) {
  PLObject* value = context->Evaluate(code, 0);
  code.NextOperator(operatorSemicolon);
  if (value == nullptr) {
    return;
  }
  if (PLObject* thrown = value->Dereference()) {
    context->SetPendingException(PLObject::Retain(thrown));
  }
  context->ReleaseObject(value);
}

void ExecuteExpression(PLContext* context, PLCodeStream& code, const PLParsedExpression* parsed) {
  context->ReleaseObject(EvaluateWith(context, code, parsed));
  code.NextOperator(operatorSemicolon);
}

// The statement marker: the debugger's hook with the next real token.
void ExecuteMarker(PLContext* context, PLCodeStream& code) {
  PLContext::DebugListener* listener = context->GetDebugListener();
  if (listener == nullptr) {
    return;
  }
  code.SkipMarkers();
  PLCode* next = code.Current();
  PLScript* script = context->FindScriptOf(code.GetGroup());
  listener->OnStatement(context, script, next != nullptr ? next->m_nPosition : 0);
}

constexpr PLStatementHandler kStatementHandlers[kKeywordCount] = {
    ExecuteImportStatement,        // import
    ExecuteClassStatement,         // class
    ExecuteStructStatement,        // struct
    ExecuteFunctionStatement,      // function
    ExecuteMisplaced,              // extends
    ExecuteMisplaced,              // implements
    ExecuteFor,                    // for
    ExecuteWhile,                  // while
    ExecuteDo,                     // do
    ExecuteIf,                     // if
    ExecuteMisplaced,              // else
    ExecuteSwitchStatement,        // switch
    ExecuteCaseLabel,              // case
    ExecuteDefaultLabel,           // default
    ExecuteBreak,                  // break
    ExecuteBreak,                  // continue
    ExecuteTryStatement,           // try
    ExecuteMisplaced,              // catch
    ExecuteMisplaced,              // finally
    ExecuteThrow,                  // throw
    ExecuteReturn,                 // return
    ExecuteWithStatement,          // with
    ExecuteSynchronizedStatement,  // synchronized
    ExecuteModifierStatement,      // static
    ExecuteModifierStatement,      // abstract
    ExecuteModifierStatement,      // native
    ExecuteModifierStatement,      // const
    ExecuteModifierStatement,      // public
    ExecuteModifierStatement,      // protected
    ExecuteModifierStatement,      // private
    ExecuteTypeStatement,          // var
    ExecuteTypeStatement,          // void
    ExecuteTypeStatement,          // boolean
    ExecuteTypeStatement,          // byte
    ExecuteTypeStatement,          // short
    ExecuteTypeStatement,          // char
    ExecuteTypeStatement,          // int
    ExecuteTypeStatement,          // long
    ExecuteTypeStatement,          // float
    ExecuteTypeStatement,          // double
    nullptr,                       // this: an expression
    nullptr,                       // super: an expression
    ExecuteModifierStatement,      // extern
};

}  // namespace

bool ExecuteStatements(PLContext* context, PLCodeStream& code, PLClass* current) {
  PLPosition saved = context->GetCurrentPosition();
  context->SetCurrentPosition(code.GetGroup(), saved.nOffset);
  bool ended = false;
  for (;;) {
    if (context->HasException() || context->GetControlState() != controlNone) {
      break;
    }
    if (code.Current() == nullptr) {
      ended = true;
      break;
    }
    ExecuteStatement(context, code, current);
  }
  context->SetCurrentPosition(saved);
  return ended;
}

namespace {

// A statement that is not a keyword's: a declaration or an expression (of
// the parse when given).
void ExecuteUnnamed(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                    const PLParsedExpression* parsed) {
  if (token->m_nKind != PLCode::kindKeyword) {
    if (PLClass* type = context->ParseDeclarationType(code)) {
      DeclareNames(context, code, 0, type, declareAll, current, token->m_pDescription);
      return;
    }
    if (context->HasException()) {
      return;
    }
  }
  if (code.NextOperator(operatorSemicolon) != nullptr) {
    return;
  }
  ExecuteExpression(context, code, parsed);
}

void ExecuteParsed(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                   const PLParsedStatement& parsed) {
  PLParsedStatement::Kind kind = parsed.GetKind();
  if (kind != PLParsedStatement::Kind::named && kind != PLParsedStatement::Kind::expression) {
    code.SetCursor(code.GetCursor() + 1);
    code.SkipMarkers();
  }
  context->SetCurrentPosition(code.GetGroup(), token->m_nPosition);
  context->SetStatementDescription(token->m_pDescription);
  switch (kind) {
    case PLParsedStatement::Kind::named:
      if (!PLParsedEvaluator::RunNamedStatement(context, code, current, token->m_pDescription,
                                                parsed.GetExpression())) {
        ExecuteUnnamed(context, code, current, token, nullptr);
      }
      return;
    case PLParsedStatement::Kind::expression:
      ExecuteUnnamed(context, code, current, token, parsed.GetExpression());
      return;
    case PLParsedStatement::Kind::ifElse:
      RunIf(context, code, &parsed);
      return;
    case PLParsedStatement::Kind::whileLoop:
      RunWhile(context, code, parsed.GetExpression());
      return;
    case PLParsedStatement::Kind::forLoop:
      RunFor(context, code, &parsed);
      return;
    case PLParsedStatement::Kind::returnValue:
      RunReturn(context, code, parsed.GetExpression());
      return;
    default:
      return;
  }
}

}  // namespace

void ExecuteStatement(PLContext* context, PLCodeStream& code, PLClass* current) {
  PLCode* token = code.Current();
  if (token == nullptr) {
    return;
  }
  if (token->m_nKind == PLCode::kindKeyword) {
    int32_t keyword = static_cast<PLCodeControl*>(token)->m_nKeyword;
    if (keyword == keywordStatementMarker) {
      code.SetCursor(code.GetCursor() + 1);
      ExecuteMarker(context, code);
      return;
    }
  }
  if (const PLParsedStatement* parsed = PLParsedStatement::Find(code, token)) {
    ExecuteParsed(context, code, current, token, *parsed);
    return;
  }
  if (token->m_nKind == PLCode::kindKeyword) {
    int32_t keyword = static_cast<PLCodeControl*>(token)->m_nKeyword;
    code.SetCursor(code.GetCursor() + 1);
    PLStatementHandler handler = keyword >= 0 && keyword < kKeywordCount ? kStatementHandlers[keyword] : nullptr;
    if (handler != nullptr) {
      code.SkipMarkers();
      context->SetCurrentPosition(code.GetGroup(), token->m_nPosition);
      context->SetStatementDescription(token->m_pDescription);
      handler(context, code, keyword, current);
      return;
    }
    code.SetCursor(code.GetCursor() - 1);
  }
  token = code.Peek();
  if (token == nullptr) {
    return;
  }
  context->SetCurrentPosition(code.GetGroup(), token->m_nPosition);
  context->SetStatementDescription(token->m_pDescription);
  if (token->m_nKind == PLCode::kindSymbol && context->RunNamedStatement(code, current, token->m_pDescription)) {
    return;
  }
  ExecuteUnnamed(context, code, current, token, nullptr);
}

void ExecuteStatementOrBlock(PLContext* context, PLCodeStream& code) {
  if (PLParenthesis* block = code.NextGroup(PLParenthesis::bracketCurly)) {
    PLCodeStream inner(block);
    ExecuteStatements(context, inner, nullptr);
    return;
  }
  ExecuteStatement(context, code, nullptr);
}

}  // namespace Palimor
