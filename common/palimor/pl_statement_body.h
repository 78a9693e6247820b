// The part a statement runs: a {} block or one statement. Reading it moves
// the stream past it without running anything, so loops run the same tokens
// again and the statement always ends in the same place, whatever the part
// did when it ran.
#pragma once

#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_loop_body_scope.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_statements.h"

namespace Palimor {

// ExecuteStatements and ExecuteStatement for a part that runs in a block
// frame of its own: owed starts true, the frame is made (owed cleared) before
// the first statement that needs it, and the caller pops it when it was made.
// A part whose statements only store Integers and test them never makes one.
bool ExecuteStatementsInLazyFrame(PLContext* context, PLCodeStream& code, bool& owed);
void ExecuteStatementInLazyFrame(PLContext* context, PLCodeStream& code, bool& owed);

class PLStatementBody {
 public:
  // Reads the part at the cursor and moves the cursor past it.
  explicit PLStatementBody(PLCodeStream& code) : m_statement(code) {
    m_pBlock = code.NextGroup(PLParenthesis::bracketCurly);
    if (m_pBlock == nullptr) {
      code.SkipStatement();
    }
  }
  // The part read before: block, else the statement at cursor at of code.
  PLStatementBody(const PLCodeStream& code, int32_t at, PLParenthesis* block) : m_pBlock(block), m_statement(code) {
    m_statement.SetCursor(at);
  }

  // The part's {} block, or null when it is one statement.
  PLParenthesis* GetBlock() const { return m_pBlock; }

  // Runs the part in the scope that is open.
  void Run(PLContext* context) const {
    if (m_pBlock != nullptr) {
      PLCodeStream inner(m_pBlock);
      ExecuteStatements(context, inner, nullptr);
      return;
    }
    PLCodeStream statement = m_statement;
    ExecuteStatement(context, statement, nullptr);
  }

  // Runs the part in a fresh local namespace, whose frame is made when a
  // statement needs it (always while a debug listener watches). A loop
  // gives the scope its body keeps from round to round (kept): the frame
  // is then the last round's scope's, when there is one.
  void RunInScope(PLContext* context, PLLoopBodyScope* kept = nullptr) const {
    if (context->GetDebugListener() != nullptr) {
      context->PushBlockFrame();
      Run(context);
      context->PopFrame();
      return;
    }
    bool owed = kept == nullptr || !kept->Enter();
    if (m_pBlock != nullptr) {
      PLCodeStream inner(m_pBlock);
      ExecuteStatementsInLazyFrame(context, inner, owed);
    } else {
      PLCodeStream statement = m_statement;
      ExecuteStatementInLazyFrame(context, statement, owed);
    }
    if (owed) {
      return;
    }
    if (kept != nullptr) {
      kept->Leave();
    } else {
      context->PopFrame();
    }
  }

 private:
  PLParenthesis* m_pBlock = nullptr;
  PLCodeStream m_statement;
};

// The loop rule after one run of a body: true to go on. A continue is
// cleared and goes on, a break is cleared and ends; an exception, a return
// or a stop request ends and stays.
inline bool LoopGoesOn(PLContext* context) {
  if (context->HasException()) {
    return false;
  }
  int32_t state = context->GetControlState();
  if (state == controlContinue) {
    context->SetControlState(controlNone);
    return true;
  }
  if (state == controlBreak) {
    context->SetControlState(controlNone);
    return false;
  }
  return state == controlNone;
}

// The expression at code's cursor: its parse when given, else the tokens.
inline PLObject* EvaluateWith(PLContext* context, PLCodeStream& code, const PLParsedExpression* parsed) {
  return parsed != nullptr ? PLParsedEvaluator::Evaluate(context, *parsed, code) : context->Evaluate(code, 0);
}

// The truth of the expression at the cursor (its parse when given); false
// on an exception.
// A test of two Integers or a comparison of Integer arithmetic read when it
// was parsed comes first.
inline bool EvaluateCondition(PLContext* context, PLCodeStream& condition, const PLParsedExpression* parsed = nullptr,
                              const PLIntegerTest* test = nullptr, const PLIntegerComparison* comparison = nullptr) {
  bool truth = false;
  if (test != nullptr && PLParsedEvaluator::IntegerTruth(context, *test, truth)) {
    return truth;
  }
  if (comparison != nullptr && PLParsedEvaluator::ComparisonTruth(context, *comparison, truth)) {
    return truth;
  }
  if (parsed != nullptr && PLParsedEvaluator::PlainIntegerTruth(context, *parsed, condition, truth)) {
    return truth;
  }
  PLObject* value = EvaluateWith(context, condition, parsed);
  if (value == nullptr) {
    return false;
  }
  truth = value->IsTrue();
  context->ReleaseObject(value);
  return truth;
}

// Raises message at the current position (the first exception wins).
inline void RaiseConcatenated(PLContext* context, const char16_t* name, const char16_t* text) {
  SSystem::SString message(name);
  message += text;
  context->RaiseException(message.GetString());
}

}  // namespace Palimor
