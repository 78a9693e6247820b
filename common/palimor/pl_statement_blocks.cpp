// The statement interpreter: `import`, `switch`, `try`, `with` and
// `synchronized`.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_statement_body.h"
#include "common/palimor/pl_statements.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

void ExecuteImportStatement(PLContext* context, PLCodeStream& code, int32_t, PLClass*) {
  PLObject* value = context->Evaluate(code, 0);
  code.NextOperator(operatorSemicolon);
  if (value == nullptr) {
    return;
  }
  SSystem::SString name;
  PLObject* target = value->Dereference();
  PLVirtualMachine* machine = context->GetMachine();
  if (!context->HasException() && target != nullptr && target->ToString(name) && machine != nullptr &&
      machine->FindLoadedScript(name.GetString()) == nullptr &&
      machine->LoadScriptFile(context, name.GetString()) == nullptr) {
    RaiseConcatenated(context, name.GetString(), u" を読み込めませんでした");
  }
  context->ReleaseObject(value);
}

namespace {

bool CaseValueMatches(PLContext* context, PLObject* caseValue, PLObject* value);

// Whether the case value between the cursor and its ':' equals value; the
// stream is left after the ':'.
bool CaseMatches(PLContext* context, PLCodeStream& block, PLObject* value) {
  int32_t start = block.GetCursor();
  if (block.FindColon() == nullptr) {
    block.SkipStatement();
    context->RaiseException(u"case 値を評価できません");
    return false;
  }
  PLCodeStream label = block;
  label.SetRange(block.GetStart() + start, block.GetStart() + block.GetCursor() - 1);
  return CaseValueMatches(context, context->Evaluate(label, 0), value);
}

// Whether caseValue (taken over; null when its evaluation failed) equals
// value.
bool CaseValueMatches(PLContext* context, PLObject* caseValue, PLObject* value) {
  if (caseValue == nullptr) {
    context->RaiseException(u"case 値を評価できません");
    return false;
  }
  PLObject* equal = context->ApplyBinaryOperator(PLObject::Retain(value), caseValue, operatorEqual);
  bool truth = equal != nullptr && equal->IsTrue();
  context->ReleaseObject(equal);
  return truth;
}

// Where the run of a switch block starts: after the matching case, else
// after the default label; -1 for neither.
int32_t FindSwitchEntry(PLContext* context, PLCodeStream& block, PLObject* value) {
  int32_t defaultAt = -1;
  while (PLCode* token = block.Peek()) {
    int32_t keyword = token->m_nKind == PLCode::kindKeyword ? static_cast<PLCodeControl*>(token)->m_nKeyword : -1;
    if (keyword == keywordCase) {
      block.Next();
      if (CaseMatches(context, block, value)) {
        return block.GetCursor();
      }
      if (context->HasException()) {
        return -1;
      }
    } else if (keyword == keywordDefault) {
      block.Next();
      block.NextOperator(operatorColon);
      defaultAt = block.GetCursor();
    } else {
      block.SkipStatement();
    }
  }
  return defaultAt;
}

// The frame of the block a switch is in, made when it is still owed
// (owed given and set): what a statement of the block does before it reads
// anything that may declare a name.
void PayOwedFrame(PLContext* context, bool* owed) {
  if (owed != nullptr && *owed) {
    context->PushBlockFrame();
    *owed = false;
  }
}

// Runs a switch block from entry (-1: nothing runs); a break ends there.
// The statements run in the frame of the block the switch is in, made by
// the first of them that needs it when owed says it is still to be made.
void RunSwitchFrom(PLContext* context, PLCodeStream& block, int32_t entry, bool* owed = nullptr) {
  if (entry < 0 || context->HasException()) {
    return;
  }
  block.SetCursor(entry);
  if (owed != nullptr && *owed) {
    ExecuteStatementsInLazyFrame(context, block, *owed);
  } else {
    ExecuteStatements(context, block, nullptr);
  }
  if (context->GetControlState() == controlBreak) {
    context->SetControlState(controlNone);
  }
}

}  // namespace

void ExecuteSwitchStatement(PLContext* context, PLCodeStream& code, int32_t, PLClass*) {
  PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound);
  if (group == nullptr) {
    context->RaiseException(u"switch 文評価式がありません");
    return;
  }
  PLParenthesis* body = code.NextGroup(PLParenthesis::bracketCurly);
  if (body == nullptr) {
    context->RaiseException(u"switch 文ブロックがありません");
    return;
  }
  PLCodeStream expression(group);
  PLObject* value = context->Evaluate(expression, 0);
  if (value == nullptr) {
    return;
  }
  PLCodeStream block(body);
  RunSwitchFrom(context, block, FindSwitchEntry(context, block, value));
  context->ReleaseObject(value);
}

namespace {

// Where a switch whose cases are all Integer literals starts for value: the
// first case of that value in the labels' order, else the default's place
// (-1: none), as the search finds it.
int32_t IntegerSwitchEntry(const PLParsedStatement& parsed, int64_t value) {
  int32_t entry = -1;
  for (const PLSwitchLabel& label : parsed.GetSwitchLabels()) {
    if (label.bDefault) {
      entry = label.nEntry;
    } else if (label.nLiteral == value) {
      return label.nEntry;
    }
  }
  return entry;
}

// The head's group and the block after a switch's keyword (code there),
// the stream moved past them: the two tokens right at the cursor when they
// are the parse's block and a round group before it (as where the parse
// found them), else as the tokens are read; the block, or null.
PLParenthesis* ReadSwitchGroups(PLCodeStream& code, const PLParsedStatement& parsed, PLParenthesis*& group) {
  const auto& tokens = code.GetGroup()->m_tokens;
  const int32_t at = code.GetStart() + code.GetCursor();
  if (at + 1 < code.GetEnd() && at + 1 < static_cast<int32_t>(tokens.GetLength()) &&
      tokens[at + 1] == parsed.GetSwitchBody() && tokens[at]->m_nKind == PLCode::kindGroup &&
      static_cast<PLParenthesis*>(tokens[at])->m_nBracket == PLParenthesis::bracketRound) {
    group = static_cast<PLParenthesis*>(tokens[at]);
    code.SetCursor(code.GetCursor() + 2);
    return parsed.GetSwitchBody();
  }
  group = code.NextGroup(PLParenthesis::bracketRound);
  return group != nullptr ? code.NextGroup(PLParenthesis::bracketCurly) : nullptr;
}

}  // namespace

void RunParsedSwitch(PLContext* context, PLCodeStream& code, const PLParsedStatement& parsed, bool* owed) {
  PLParenthesis* group = nullptr;
  PLParenthesis* body = ReadSwitchGroups(code, parsed, group);
  if (body == nullptr || body != parsed.GetSwitchBody()) {
    PayOwedFrame(context, owed);
    code.SetCursor(parsed.GetAfterKeyword());
    ExecuteSwitchStatement(context, code, keywordSwitch, nullptr);
    return;
  }
  PLCodeStream block(body);
  int64_t integer = 0;
  if (const PLIntegerExpression* arithmetic = parsed.GetSwitchInteger();
      arithmetic != nullptr && PLParsedEvaluator::SwitchInteger(context, *arithmetic, integer)) {
    // Integer arithmetic of names and literal labels declare nothing: the
    // block's frame is left to the statements that run.
    RunSwitchFrom(context, block, IntegerSwitchEntry(parsed, integer), owed);
    return;
  }
  // The head's and the labels' general readings may declare names (a call
  // of `System.eval`): they run in the block's frame.
  PayOwedFrame(context, owed);
  PLCodeStream expression(group);
  PLObject* value = PLParsedEvaluator::Evaluate(context, *parsed.GetExpression(), expression);
  if (value == nullptr) {
    return;
  }
  // The labels in the order the search meets them, as FindSwitchEntry reads
  // them from the tokens.
  int32_t entry = -1;
  for (const PLSwitchLabel& label : parsed.GetSwitchLabels()) {
    if (label.bDefault) {
      entry = label.nEntry;
      continue;
    }
    bool matches = false;
    if (label.bIntegerLiteral && PLParsedEvaluator::EqualsIntegerLiteral(context, value, label.nLiteral, matches)) {
      if (matches) {
        entry = label.nEntry;
        break;
      }
      continue;
    }
    PLCodeStream at = block;
    at.SetRange(label.nValueAt, label.nColonAt);
    if (CaseValueMatches(context, context->Evaluate(at, 0), value)) {
      entry = label.nEntry;
      break;
    }
    if (context->HasException()) {
      entry = -1;
      break;
    }
  }
  RunSwitchFrom(context, block, entry);
  context->ReleaseObject(value);
}

namespace {

// The exception of a try part while its catch clauses are examined.
struct CaughtException {
  PLObject* object = nullptr;  // one reference, or null once handled
  PLPosition position;
};

// Binds name (when given) to value in a new frame and runs the clause. A
// plain value thrown from a variable is the name's own copy.
void RunCatchClause(PLContext* context, const PLStatementBody& clause, PLCodeSymbol* name, PLObject* value) {
  if (name == nullptr) {
    clause.Run(context);
    return;
  }
  context->PushBlockFrame();
  PLObject* kept = context->KeptValue(value);
  context->DefineVariable(name->m_strName.GetString(), kept);
  context->ReleaseObject(kept);
  clause.Run(context);
  context->PopFrame();
}

// One catch clause: the group after `catch` (null when missing) and the
// clause. Handles caught when the clause accepts it.
void TryCatchClause(PLContext* context, PLParenthesis* group, const PLStatementBody& clause, CaughtException& caught) {
  if (group == nullptr) {
    context->ReleaseObject(caught.object);
    caught.object = nullptr;
    context->RaiseException(u"catch 文が不正です");
    return;
  }
  PLCodeStream head(group);
  PLClass* type = ReadDeclarationStart(context, head);
  PLCodeSymbol* name = head.NextSymbol(nullptr);
  if (type == nullptr && name == nullptr) {
    context->ReleaseObject(caught.object);
    caught.object = nullptr;
    context->RaiseException(u"catch 文が不正です");
    return;
  }
  PLObject* value = caught.object;
  if (type != nullptr) {
    value = type->CastObject(context, caught.object, 0);
    if (value == nullptr) {
      return;
    }
    context->ReleaseObject(caught.object);
  }
  caught.object = nullptr;
  RunCatchClause(context, clause, name, value);
  context->ReleaseObject(value);
}

// The finally part with the control state and return value saved around it.
void RunFinally(PLContext* context, const PLStatementBody& part, CaughtException& caught) {
  int32_t saved = context->GetControlState();
  if (saved == controlStop) {
    part.Run(context);
  } else {
    PLObject* savedReturn = saved == controlReturn ? context->TakeReturnValue() : nullptr;
    context->SetControlState(controlNone);
    bool raisedBefore = context->HasException();
    part.Run(context);
    bool raised = context->HasException() && !raisedBefore;
    int32_t after = context->GetControlState();
    if (saved == controlReturn && !raised && after != controlStop) {
      // A jump out of the finally part is discarded: the try's return goes
      // on with its value.
      context->ReleaseObject(context->TakeReturnValue());
      context->SetReturnValue(savedReturn);
    } else {
      context->ReleaseObject(savedReturn);
      if (after != controlStop) {
        context->SetControlState(saved);
      }
    }
    if (raised) {
      context->ReleaseObject(caught.object);
      caught.object = nullptr;
    }
  }
}

}  // namespace

void ExecuteTryStatement(PLContext* context, PLCodeStream& code, int32_t, PLClass*) {
  PLStatementBody tryPart(code);
  tryPart.Run(context);
  CaughtException caught;
  caught.position = context->GetExceptionPosition();
  caught.object = context->TakeException();
  for (;;) {
    PLCodeStream look = code;
    if (look.NextKeyword(keywordCatch) == nullptr) {
      break;
    }
    code = look;
    PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound);
    PLStatementBody clause(code);
    if (caught.object != nullptr) {
      TryCatchClause(context, group, clause, caught);
    }
  }
  PLCodeStream look = code;
  if (look.NextKeyword(keywordFinally) != nullptr) {
    code = look;
    PLStatementBody finallyPart(code);
    RunFinally(context, finallyPart, caught);
  }
  if (caught.object != nullptr) {
    context->SetPendingException(caught.object);
    context->SetExceptionPosition(caught.position);
  }
}

void ExecuteWithStatement(PLContext* context, PLCodeStream& code, int32_t, PLClass*) {
  PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound);
  if (group == nullptr) {
    context->RaiseException(u"with 文が不正です");
    return;
  }
  PLStatementBody body(code);
  PLCodeStream expression(group);
  PLObject* value = context->Evaluate(expression, 0);
  if (value == nullptr) {
    return;
  }
  context->PushFrame(nullptr, PLObject::Retain(value->Dereference()), accessPublic, false, nullptr);
  body.RunInScope(context);
  context->PopFrame();
  context->ReleaseObject(value);
}

void ExecuteSynchronizedStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current) {
  PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound);
  if (group == nullptr) {
    ExecuteModifierStatement(context, code, keyword, current);
    return;
  }
  PLStatementBody body(code);
  PLCodeStream expression(group);
  PLObject* value = context->Evaluate(expression, 0);
  if (value == nullptr) {
    return;
  }
  // The object is held while its monitor is: the body may assign its
  // variable something else, which lets go of the object.
  PLObject* target = PLObject::Retain(value->Dereference());
  if (target == nullptr) {
    context->RaiseException(u"synchronized 文に null が指定されています");
  } else {
    PLObject::MonitorOwner owner;
    if (target->EnterMonitor(owner, context) == 0) {
      body.Run(context);
      target->ExitMonitor(context);
    }
  }
  context->ReleaseObject(target);
  context->ReleaseObject(value);
}

}  // namespace Palimor
