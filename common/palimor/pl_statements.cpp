// The statement interpreter: the statement loop, the keyword table and the
// handlers of the loops, `if`, the jumps, `return` and `throw`.
#include "common/palimor/pl_statements.h"

#include <iterator>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_kept_names.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_parsed_store_block.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_statement_body.h"
#include "common/palimor/pl_structure_member_store.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor {

namespace {

void ExecuteMisplaced(PLContext* context, PLCodeStream&, int32_t, PLClass*) {
  context->RaiseException(u"予約語が無効です");
}

// Defined with the statement list below.
void RunPartAt(PLContext* context, PLCodeStream& part, PLCode* parsedToken);
bool RunsFromParses(const PLCodeStream& code);
PLCode* WholeGroupCurrent(const PLCodeStream& code);

// The variable an if's test of two Integers read for its left name
// (borrowed; null symbol: none), kept for the next test of its chain.
// Nothing runs between the two tests (neither reads more than names and
// literals, and no part runs), so a test that names it too would find the
// same variable again: it reads that one without its look-up.
struct TestedName {
  const PLCodeSymbol* pSymbol = nullptr;
  PLObject* pFound = nullptr;
};

// The names of a chain's test (PLIntegerNames' finders): the tested name's
// variable as it was found, any other as PeekKeptVariable answers it. left
// is the test's own left name, leftTested whether it names the tested one
// (known without comparing the names again: PLParsedStatement::LeftNamedAs).
struct ChainNames {
  PLContext* context;
  const TestedName& tested;
  const PLCodeSymbol* left;
  bool leftTested;
  [[gnu::always_inline]] PLObject* Find(const PLCodeSymbol* symbol) const {
    if (symbol == left) {
      return leftTested ? tested.pFound : context->PeekKeptVariable(symbol);
    }
    return tested.pSymbol != nullptr && symbol->HasSameName(tested.pSymbol) ? tested.pFound
                                                                             : context->PeekKeptVariable(symbol);
  }
};

// Defined with the if runners below: when parsed, the parse of a part's
// statement (part at its token), is an if whose test is read from the
// values, the if entered as a statement and its test's truth; false with
// nothing done otherwise. tested is the variable the last test of the
// chain read, and becomes this test's.
bool TestInnerIf(PLContext* context, const PLCodeStream& part, PLCode* token, const PLParsedStatement& parsed,
                 bool& truth, TestedName& tested);

// The part of an if that truth chooses, when there is one. A part of one
// statement (`if (n < 2) return n;`) runs here, as its body's RunInScope
// would run it; a part that is an if tested from the values (each `else if`
// of a chain) is tested here and its own part chosen in turn, without a
// part's run of its own for it. Out of line: an if that runs no part (or
// returns from its test) keeps no registers and no stack for it. tested:
// the variable the if's own test read (TestedName).
[[gnu::noinline]] void RunChosenPart(PLContext* context, const PLCodeStream& code, bool truth,
                                     const PLIfBranches& branches, TestedName tested) {
  const PLIfBranches* chosen = &branches;
  // Every part is a statement of code's own stream.
  const bool parsed = RunsFromParses(code);
  for (;;) {
    const int32_t at = truth ? chosen->nThenAt : chosen->nElseAt;
    PLParenthesis* block = truth ? chosen->pThenBlock : chosen->pElseBlock;
    if (block != nullptr || context->GetDebugListener() != nullptr) {
      PLStatementBody(code, at, block).RunInScope(context);
      return;
    }
    PLCodeStream part = code;
    part.SetCursor(at);
    PLCode* token = parsed ? WholeGroupCurrent(part) : nullptr;
    const PLParsedStatement* inner = token != nullptr ? PLParsedStatement::Held(token) : nullptr;
    if (inner == nullptr || !TestInnerIf(context, part, token, *inner, truth, tested)) {
      RunPartAt(context, part, token);
      return;
    }
    chosen = &inner->GetBranches();
    if (!truth && chosen->nElseAt < 0) {
      return;
    }
  }
}

// The same with code left after the whole if. Inline: a false test without
// an else part only moves the stream.
[[gnu::always_inline]] inline void RunIfPart(PLContext* context, PLCodeStream& code, bool truth,
                                             const PLIfBranches& branches, TestedName tested = {}) {
  if (truth || branches.nElseAt >= 0) {
    RunChosenPart(context, code, truth, branches, tested);
  }
  code.SetCursor(branches.nEnd);
}

// An if from its parse (or from the tokens with parsed null); test is the
// Integer test to try first, null when there is none or it was just tried
// and refused (it would refuse again: nothing changed since).
void RunIfTested(PLContext* context, PLCodeStream& code, const PLParsedStatement* parsed, const PLIntegerTest* test) {
  PLParenthesis* group =
      parsed != nullptr ? parsed->GetBranches().NextHead(code) : code.NextGroup(PLParenthesis::bracketRound);
  if (group == nullptr) {
    context->RaiseException(u"if 文の条件式がありません");
    return;
  }
  PLCodeStream condition(group);
  bool truth = parsed != nullptr ? EvaluateCondition(context, condition, parsed->GetExpression(), test,
                                                     parsed->GetIntegerComparison())
                                 : EvaluateCondition(context, condition);
  if (context->HasException()) {
    return;
  }
  PLIfBranches read;
  if (parsed == nullptr) {
    read.Read(code);
  }
  RunIfPart(context, code, truth, parsed != nullptr ? parsed->GetBranches() : read);
}

// The handlers below take the parsed expressions of their statement, or
// null to read them from the tokens.
void RunIf(PLContext* context, PLCodeStream& code, const PLParsedStatement* parsed) {
  RunIfTested(context, code, parsed, parsed != nullptr ? parsed->GetIntegerTest() : nullptr);
}

void ExecuteIf(PLContext* context, PLCodeStream& code, int32_t, PLClass*) { RunIf(context, code, nullptr); }

// The rest of the block of stores from the store at index from, which did
// not run, as the statement list runs it (that store tried again, then the
// general way).
void RunRestOfStores(PLContext* context, const PLStoreBlock& stores, int32_t from) {
  PLCodeStream rest(stores.GetBlock());
  rest.SetCursor(stores.GetStore(from).nAt);
  bool owed = true;
  ExecuteStatementsInLazyFrame(context, rest, owed);
  if (!owed) {
    context->PopFrame();
  }
}

// A loop's condition as EvaluateCondition reads it, a test of a name and an
// Integer literal read inline (`name < literal`, PLIntegerTest::
// bLessThanLiteral, by the way that knows its operator and literal): a
// loop's usual condition makes no call. When that way refuses,
// EvaluateCondition's own try of the test refuses as well (nothing
// changed) and its other ways answer.
[[gnu::always_inline]] inline bool LoopCondition(PLContext* context, PLCodeStream& condition,
                                                 const PLParsedExpression* parsed, const PLIntegerTest* test,
                                                 const PLIntegerComparison* comparison) {
  bool truth = false;
  if (test != nullptr && test->bLessThanLiteral) {
    if (PLParsedEvaluator::IntegerTruthWith<PLIntegerNames::Peeked, true>(context, *test, truth,
                                                                          PLIntegerNames::Peeked{context})) {
      return truth;
    }
  } else if (test != nullptr && test->bRightInteger &&
             PLParsedEvaluator::IntegerTruthWith(context, *test, truth, PLIntegerNames::Peeked{context})) {
    return truth;
  }
  return EvaluateCondition(context, condition, parsed, test, comparison);
}

// Rounds of a while loop whose condition is a test of two Integers and
// whose body is a block of stores, run by the block while they take their
// fast way (PLStoreBlock::RunRounds): false when the loop is done, true to
// go on with a round the usual way (tryRounds cleared when the condition
// could not be read there: the rest of this run of the loop goes the usual
// way).
bool RunStoreRounds(PLContext* context, const PLStoreBlock& stores, const PLIntegerTest& test, PLKeptNames& kept,
                    bool& tryStores, bool& tryRounds) {
  for (;;) {
    int32_t from = 0;
    bool again = false;
    switch (stores.RunRounds(context, test, kept, from, again)) {
      case PLStoreBlock::Rounds::conditionFalse:
        return false;
      case PLStoreBlock::Rounds::general:
        tryRounds = false;
        return true;
      case PLStoreBlock::Rounds::stopped:
      case PLStoreBlock::Rounds::step:
        break;
      case PLStoreBlock::Rounds::rest:
        tryStores = again;
        RunRestOfStores(context, stores, from);
        break;
    }
    if (!LoopGoesOn(context)) {
      return false;
    }
    if (!tryStores) {
      return true;
    }
  }
}

// One round of a loop's body when it is a block of Integer stores and
// appends (see PLStoreBlock): false when the body is to be run as usual.
// stores is the loop's reading so far (null before the first); tryStores is
// cleared when this run of the loop should not try again: the body is no
// store block, or a store did not take its fast way for good (its values
// are of another kind, and likely stay so for the rest of the loop).
[[gnu::always_inline]] inline bool RunStoreRound(PLContext* context, const PLParsedStatement& statement,
                                              const PLStatementBody& body, const PLStoreBlock*& stores,
                                              bool& tryStores, PLKeptNames& kept) {
  if (context->GetDebugListener() != nullptr || !PLParsedStatement::IsEnabled()) {
    return false;
  }
  if (stores == nullptr) {
    bool again = false;
    stores = statement.GetStoreBlock(body.GetBlock(), again);
    if (stores == nullptr) {
      tryStores = again;
      return false;
    }
  }
  // The statement list leaves the position as it found it.
  const PLPosition saved = context->GetCurrentPosition();
  bool again = false;
  const int32_t ran = stores->Run(context, again, &kept);
  context->SetCurrentPosition(saved);
  if (ran == stores->GetCount() || context->HasException() || context->GetControlState() != controlNone) {
    return true;
  }
  tryStores = again;
  RunRestOfStores(context, *stores, ran);
  return true;
}

void RunWhile(PLContext* context, PLCodeStream& code, const PLParsedStatement* statement) {
  const PLParsedExpression* parsed = statement != nullptr ? statement->GetExpression() : nullptr;
  const PLIntegerTest* test = statement != nullptr ? statement->GetIntegerTest() : nullptr;
  const PLIntegerComparison* comparison = statement != nullptr ? statement->GetIntegerComparison() : nullptr;
  PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound);
  if (group == nullptr) {
    context->RaiseException(u"while 文の構文エラーです");
    return;
  }
  PLStatementBody body(code);
  const PLStoreBlock* stores = nullptr;
  bool tryStores = statement != nullptr && body.GetBlock() != nullptr;
  bool tryRounds = test != nullptr;
  PLKeptNames kept;
  PLLoopBodyScope scope(context);
  for (;;) {
    if (tryRounds && tryStores && stores != nullptr &&
        !RunStoreRounds(context, *stores, *test, kept, tryStores, tryRounds)) {
      return;
    }
    PLCodeStream condition(group);
    if (!LoopCondition(context, condition, parsed, test, comparison)) {
      return;
    }
    if (!tryStores || !RunStoreRound(context, *statement, body, stores, tryStores, kept)) {
      body.RunInScope(context, &scope);
    }
    if (!LoopGoesOn(context)) {
      return;
    }
  }
}

void ExecuteWhile(PLContext* context, PLCodeStream& code, int32_t, PLClass*) { RunWhile(context, code, nullptr); }

// A do loop; its parse's condition is read when the run finds the
// condition's group where the parse found it.
void RunDo(PLContext* context, PLCodeStream& code, const PLParsedStatement* statement) {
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
  const bool held = statement != nullptr && statement->GetDoCondition() == group;
  const PLParsedExpression* parsed = held ? statement->GetExpression() : nullptr;
  const PLIntegerTest* test = held ? statement->GetIntegerTest() : nullptr;
  const PLIntegerComparison* comparison = held ? statement->GetIntegerComparison() : nullptr;
  PLLoopBodyScope scope(context);
  // After the first round a do loop is a while loop: a body of stores runs
  // its rounds as one (RunStoreRounds), its condition tested first.
  const PLStoreBlock* stores = nullptr;
  bool tryStores = test != nullptr && body.GetBlock() != nullptr;
  bool tryRounds = tryStores;
  PLKeptNames kept;
  for (;;) {
    body.RunInScope(context, &scope);
    if (!LoopGoesOn(context)) {
      return;
    }
    if (tryStores && stores == nullptr) {
      bool again = false;
      stores = statement->GetStoreBlock(body.GetBlock(), again);
      tryStores = stores != nullptr || again;
    }
    if (tryRounds && tryStores && stores != nullptr &&
        !RunStoreRounds(context, *stores, *test, kept, tryStores, tryRounds)) {
      return;
    }
    PLCodeStream condition(group);
    if (!LoopCondition(context, condition, parsed, test, comparison)) {
      return;
    }
  }
}

void ExecuteDo(PLContext* context, PLCodeStream& code, int32_t, PLClass*) { RunDo(context, code, nullptr); }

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
  PLLoopBodyScope scope(context);
  for (int32_t i = 0; target != nullptr && i < target->GetElementCount() && !context->HasException(); ++i) {
    PLObject* member = context->NewString(target->GetMemberName(i));
    context->ReleaseObject(variable->Assign(context, member));
    context->ReleaseObject(member);
    if (context->HasException()) {
      break;
    }
    body.RunInScope(context, &scope);
    if (!LoopGoesOn(context)) {
      break;
    }
  }
  context->ReleaseObject(variable);
  context->PopFrame();
  context->ReleaseObject(collection);
}

// How a for loop's rounds of its block of stores ended: the loop is done;
// a round ran (its stores, or some and then the rest the usual way) and its
// step is owed; or nothing of a round was done (the usual way runs it).
enum class ForRounds : uint8_t { done, stepOwed, usual };

// Rounds of a for loop whose condition is a test of two Integers, whose
// body is a block of stores and whose step is parsed, run by the block
// while they take their fast way, each with its step (RunStoreRounds' way
// for a while loop).
ForRounds RunForRounds(PLContext* context, const PLStoreBlock& stores, const PLIntegerTest& test,
                       const PLParsedExpression& step, PLKeptNames& kept, bool& tryStores, bool& tryRounds) {
  int32_t from = 0;
  bool again = false;
  switch (stores.RunRounds(context, test, kept, from, again, &step)) {
    case PLStoreBlock::Rounds::conditionFalse:
      return ForRounds::done;
    case PLStoreBlock::Rounds::general:
      tryRounds = false;
      return ForRounds::usual;
    case PLStoreBlock::Rounds::rest:
      tryStores = again;
      RunRestOfStores(context, stores, from);
      break;
    case PLStoreBlock::Rounds::stopped:
    case PLStoreBlock::Rounds::step:
      break;
  }
  return LoopGoesOn(context) ? ForRounds::stepOwed : ForRounds::done;
}

// The initialiser of a classic for: a declaration of variables or an
// expression, then its ';'. A `var` declaration's first value is read
// from the loop's parse (which read it from the head's start).
void RunForInitialiser(PLContext* context, PLCodeStream& head, const PLParsedStatement* parsed) {
  if (head.NextOperator(operatorSemicolon) != nullptr) {
    return;
  }
  PLCode* first = head.Peek();
  if (parsed != nullptr && parsed->GetInitialiser() != nullptr && head.GetCursor() == 0) {
    DeclareVariablesWithParse(context, head, nullptr, first->m_pDescription, *parsed->GetInitialiserValue(),
                              *parsed->GetInitialiser());
    return;
  }
  if (PLClass* type = ReadDeclarationStart(context, head)) {
    DeclareNames(context, head, 0, type, declareVariables, nullptr, first->m_pDescription);
    return;
  }
  context->ReleaseObject(context->Evaluate(head, 0));
  head.NextOperator(operatorSemicolon);
}

// Moves head past a for loop's condition: to where its parse ends when
// the ';' after it is there (the general reading stops at the same ';'),
// else as the general reading skips it.
void PassCondition(PLContext* context, PLCodeStream& head, const PLParsedExpression* condition) {
  if (condition != nullptr) {
    const int32_t at = head.GetCursor();
    head.SetCursor(condition->GetEnd());
    if (IsOperatorCode(head.Peek(), operatorSemicolon)) {
      return;
    }
    head.SetCursor(at);
  }
  context->SkipExpression(head, 0);
}

// How a for loop's first look at its block of stores ended: its condition
// was false (the loop is done), the block is read and its rounds run from
// the first (the condition is read again there), or the usual way runs
// the round.
enum class FirstRound : uint8_t { done, rounds, usual };

// The first round of a for loop whose block of stores is not read yet: a
// loop whose condition is false from the start (an inner loop with no
// rounds) ends on the test alone, and one with rounds runs the block's
// rounds from the first, each with its step, as the later ones run. Both
// answers of the test are its own reading of Integers, which changes
// nothing, so reading it again changes nothing either.
FirstRound StartStoreRounds(PLContext* context, const PLParsedStatement& statement, const PLStatementBody& body,
                            const PLIntegerTest& test, const PLStoreBlock*& stores, bool& tryStores) {
  if (context->GetDebugListener() != nullptr || !PLParsedStatement::IsEnabled()) {
    return FirstRound::usual;
  }
  bool truth = false;
  if (!PLParsedEvaluator::IntegerTruth(context, test, truth)) {
    return FirstRound::usual;
  }
  if (!truth) {
    return FirstRound::done;
  }
  bool again = false;
  stores = statement.GetStoreBlock(body.GetBlock(), again);
  if (stores == nullptr) {
    tryStores = again;
    return FirstRound::usual;
  }
  return FirstRound::rounds;
}

// A parse of the head holds where the run finds the condition and the step
// where the parse found them.
void ExecuteForClassic(PLContext* context, PLCodeStream& head, const PLStatementBody& body,
                       const PLParsedStatement* parsed) {
  context->PushBlockFrame();
  RunForInitialiser(context, head, parsed);
  int32_t conditionAt = head.GetCursor();
  const PLParsedExpression* condition =
      parsed != nullptr && parsed->GetConditionAt() == conditionAt ? parsed->GetExpression() : nullptr;
  const PLIntegerTest* test = condition != nullptr ? parsed->GetIntegerTest() : nullptr;
  const PLIntegerComparison* comparison = condition != nullptr ? parsed->GetIntegerComparison() : nullptr;
  bool emptyCondition = IsOperatorCode(head.Peek(), operatorSemicolon);
  if (!emptyCondition) {
    PassCondition(context, head, condition);
  }
  head.NextOperator(operatorSemicolon);
  int32_t stepAt = head.GetCursor();
  const PLParsedExpression* step = parsed != nullptr && parsed->GetStepAt() == stepAt ? parsed->GetStep() : nullptr;
  const PLIntegerStore* stepStore = step != nullptr ? parsed->GetStepStore() : nullptr;
  // The step's form is the parse's: `name++` and its kin are found once
  // for the run, and whether the head has a step at all.
  int32_t stepOp = 0;
  const PLCodeSymbol* stepName = step != nullptr ? PLParsedEvaluator::IntegerStepName(*step, stepOp) : nullptr;
  const bool hasStep = head.Peek() != nullptr;
  const PLStoreBlock* stores = nullptr;
  bool tryStores = parsed != nullptr && body.GetBlock() != nullptr;
  // Rounds of the block run as a while loop's, each followed by its step.
  bool tryRounds = test != nullptr && step != nullptr;
  PLKeptNames kept;
  PLLoopBodyScope scope(context);
  auto runStep = [&]() {
    if (!hasStep || (stepName != nullptr && PLParsedEvaluator::HasRoomForStep(context) &&
                     PLParsedEvaluator::StepIntegerOf(context, context->PeekKeptVariable(stepName), stepOp))) {
      return;
    }
    if (stepStore == nullptr || context->GetDebugListener() != nullptr ||
        !PLParsedEvaluator::StoreInteger(context, *stepStore)) {
      head.SetCursor(stepAt);
      context->ReleaseObject(EvaluateWith(context, head, step));
    }
  };
  while (!context->HasException()) {
    if (tryRounds && tryStores && stores != nullptr) {
      const ForRounds rounds = RunForRounds(context, *stores, *test, *step, kept, tryStores, tryRounds);
      if (rounds == ForRounds::done) {
        break;
      }
      if (rounds == ForRounds::stepOwed) {
        runStep();
        continue;
      }
    }
    if (tryRounds && tryStores && stores == nullptr) {
      const FirstRound first = StartStoreRounds(context, *parsed, body, *test, stores, tryStores);
      if (first == FirstRound::done) {
        break;
      }
      if (first == FirstRound::rounds) {
        continue;
      }
    }
    head.SetCursor(conditionAt);
    if (!emptyCondition && !LoopCondition(context, head, condition, test, comparison)) {
      break;
    }
    if (!tryStores || !RunStoreRound(context, *parsed, body, stores, tryStores, kept)) {
      body.RunInScope(context, &scope);
    }
    if (!LoopGoesOn(context)) {
      break;
    }
    runStep();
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

// Whether a return's value (one reference) is handed on as it is: nothing
// else holds it and it is its own target (an Integer, a sum's usual value,
// is one without the virtual call).
// A reference or cell never is (nor is its target looked at here: another
// thread may store into it).
[[gnu::always_inline]] inline bool ReturnsAsItIs(PLObject* value) {
  const int32_t code = value->GetTypeCode();
  return (code == typeInteger || (code != typeReference && code != typePointer && value->Dereference() == value)) &&
         value->IsSoleReference();
}

// The evaluated value of a return statement (one reference) made the
// context's return value.
void ReturnEvaluated(PLContext* context, PLObject* value) {
  if (ReturnsAsItIs(value)) {
    context->SetReturnValue(value);
    return;
  }
  context->SetReturnValue(AcquireDereferenced(context, value));
  context->ReleaseObject(value);
}

// code moved past the ';' after a return's value: to where the parse
// found it when the value's reading ended where its parse ends.
[[gnu::always_inline]] inline void PassReturnSemicolon(PLCodeStream& code, const PLParsedStatement* statement) {
  if (statement != nullptr && statement->GetAfterValue() >= 0 &&
      code.GetCursor() == statement->GetExpression()->GetEnd()) {
    code.SetCursor(statement->GetAfterValue());
    return;
  }
  code.NextOperator(operatorSemicolon);
}

// `return name;` from its parse (statement, whose expression is the name):
// the variable's value returned with a reference taken on the value (not
// the variable), or the constant a name found nowhere reads as (`return
// false;`) without the evaluation; false with nothing done when the name is
// not found either way. Either way the ';' is passed from the parse, not
// looked for. Inline into each return that tries it: a call of its own
// costs a fib call's `return n;` 20 instructions.
[[gnu::always_inline]] inline bool ReturnNamedValue(PLContext* context, PLCodeStream& code,
                                                    const PLParsedStatement& statement) {
  const PLParsedExpression& parsed = *statement.GetExpression();
  bool found = false;
  PLObject* value = PLParsedEvaluator::PeekNamedValue(context, parsed, code, found);
  if (found) {
    PassReturnSemicolon(code, &statement);
    context->SetReturnValue(value);
    return true;
  }
  PLObject* constant = PLParsedEvaluator::NamedConstant(context, parsed, code);
  if (constant == nullptr) {
    return false;
  }
  PassReturnSemicolon(code, &statement);
  ReturnEvaluated(context, constant);
  return true;
}

// A return's value evaluated at code's cursor (from the statement's parse
// when given) and made the return value. Inline into both runners of a
// return.
[[gnu::always_inline]] inline void ReturnValueAt(PLContext* context, PLCodeStream& code,
                                                 const PLParsedStatement* statement) {
  PLObject* value = EvaluateWith(context, code, statement != nullptr ? statement->GetExpression() : nullptr);
  PassReturnSemicolon(code, statement);
  if (value == nullptr) {
    return;
  }
  if (context->HasException()) {
    context->ReleaseObject(value);
    return;
  }
  // Without ReturnEvaluated's call for a value handed on as it is.
  if (ReturnsAsItIs(value)) {
    context->SetReturnValue(value);
    return;
  }
  ReturnEvaluated(context, value);
}

void RunReturn(PLContext* context, PLCodeStream& code, const PLParsedStatement* statement) {
  const PLParsedExpression* parsed = statement != nullptr ? statement->GetExpression() : nullptr;
  // A parsed return has a value: its parse is made only then. Only a name
  // alone may be read without the evaluation (`return fib(n - 1) + fib(n -
  // 2);` would ask twice to be told no).
  if (parsed != nullptr && parsed->IsName() && ReturnNamedValue(context, code, *statement)) {
    return;
  }
  if (parsed == nullptr && (code.NextOperator(operatorSemicolon) != nullptr || code.Peek() == nullptr)) {
    context->ReleaseObject(context->TakeReturnValue());
    context->SetControlState(controlReturn);
    return;
  }
  ReturnValueAt(context, code, statement);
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

// The statement's position and description, as every statement sets them
// before it runs.
void EnterStatement(PLContext* context, const PLCodeStream& code, PLCode* token) {
  context->SetCurrentPosition(code.GetGroup(), token->m_nPosition);
  context->SetStatementDescription(token->m_pDescription);
}

// A keyword statement's parse: the stream moved past its keyword and the
// markers after it, where the parse found them.
void EnterKeywordStatement(PLContext* context, PLCodeStream& code, PLCode* token, const PLParsedStatement& parsed) {
  code.SetCursor(parsed.GetAfterKeyword());
  EnterStatement(context, code, token);
}

// The runners of the parsed forms (PLParsedStatement::Runner).
void RunParsedNamed(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                    const PLParsedStatement& parsed) {
  EnterStatement(context, code, token);
  if (!PLParsedEvaluator::RunNamedStatement(context, code, current, token->m_pDescription, parsed.GetExpression())) {
    ExecuteUnnamed(context, code, current, token, nullptr);
  }
}

void RunParsedStore(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                    const PLParsedStatement& parsed) {
  EnterStatement(context, code, token);
  if (!PLParsedEvaluator::RunIntegerStore(context, code, *parsed.GetIntegerStore())) {
    RunParsedNamed(context, code, current, token, parsed);
  }
}

void RunParsedElementStore(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                           const PLParsedStatement& parsed) {
  EnterStatement(context, code, token);
  if (!PLParsedEvaluator::RunElementStore(context, code, *parsed.GetElementStore())) {
    RunParsedNamed(context, code, current, token, parsed);
  }
}

void RunParsedMemberArithmetic(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                               const PLParsedStatement& parsed) {
  EnterStatement(context, code, token);
  if (!PLParsedEvaluator::RunMemberIntegerStore(context, code, *parsed.GetExpression(), *parsed.GetMemberValue())) {
    RunParsedNamed(context, code, current, token, parsed);
  }
}

void RunParsedMemberStore(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                          const PLParsedStatement& parsed) {
  EnterStatement(context, code, token);
  if (!parsed.GetMemberStore()->Run(context, code)) {
    RunParsedNamed(context, code, current, token, parsed);
  }
}

// The same at a statement list's turn: the member stores right after it
// on the same variable run with it.
void RunParsedMemberStores(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                           const PLParsedStatement& parsed) {
  EnterStatement(context, code, token);
  if (!parsed.GetMemberStore()->RunList(context, code)) {
    RunParsedNamed(context, code, current, token, parsed);
  }
}

void RunParsedExpression(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                         const PLParsedStatement& parsed) {
  EnterStatement(context, code, token);
  ExecuteUnnamed(context, code, current, token, parsed.GetExpression());
}

// `name++;` and its kin (kGeneral the statement's general runner).
template <PLParsedStatement::Runner kGeneral>
void RunParsedStep(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                   const PLParsedStatement& parsed) {
  EnterStatement(context, code, token);
  if (!PLParsedEvaluator::RunStepStatement(context, code, *parsed.GetStepStatement())) {
    kGeneral(context, code, current, token, parsed);
  }
}

void RunSwitch(PLContext* context, PLCodeStream& code, const PLParsedStatement* parsed) {
  RunParsedSwitch(context, code, *parsed);
}

// A switch needs no frame of its block until one of its reads or
// statements does.
void RunSwitchFrameFree(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token,
                        const PLParsedStatement& parsed, bool& owed) {
  EnterKeywordStatement(context, code, token, parsed);
  RunParsedSwitch(context, code, parsed, &owed);
}

// A keyword's parsed form: its handler with the stream after the keyword.
template <void (*kRun)(PLContext*, PLCodeStream&, const PLParsedStatement*)>
void RunParsedKeyword(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token,
                      const PLParsedStatement& parsed) {
  EnterKeywordStatement(context, code, token, parsed);
  kRun(context, code, &parsed);
}

// A return of Integer and Number arithmetic (`return (a * 31 + b) ^ c;`):
// its value made without the general reading, code moved past the ';' as
// that reading moves it; false with nothing done where it refuses.
bool ReturnArithmetic(PLContext* context, PLCodeStream& code, const PLParsedStatement& parsed) {
  const PLIntegerExpression* arithmetic = parsed.GetReturnArithmetic();
  PLObject* value = arithmetic != nullptr ? PLParsedEvaluator::EvaluateArithmetic(context, *arithmetic) : nullptr;
  if (value == nullptr) {
    return false;
  }
  code.SetCursor(parsed.GetExpression()->GetEnd());
  PassReturnSemicolon(code, &parsed);
  context->SetReturnValue(value);
  return true;
}

// `var name = value ...;`: the declaration with its first value from the
// parse.
void RunParsedVar(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                  const PLParsedStatement& parsed) {
  EnterKeywordStatement(context, code, token, parsed);
  DeclareVariablesWithParse(context, code, current, token->m_pDescription, *parsed.GetExpression(),
                            *parsed.GetVarDeclaration());
}

// A parsed break or continue (kState its control state): it needs no frame
// of its block.
template <int32_t kState>
void RunParsedJump(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token, const PLParsedStatement& parsed) {
  EnterKeywordStatement(context, code, token, parsed);
  context->SetControlState(kState);
  code.NextOperator(operatorSemicolon);
}

template <int32_t kState>
void RunParsedJumpFrameFree(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                            const PLParsedStatement& parsed, bool&) {
  RunParsedJump<kState>(context, code, current, token, parsed);
}

// A parsed return whose value is no name alone (`return fib(n - 1) + fib(n
// - 2);`): straight to its evaluation.
void RunParsedReturnOfValue(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token,
                            const PLParsedStatement& parsed) {
  EnterKeywordStatement(context, code, token, parsed);
  if (!ReturnArithmetic(context, code, parsed)) {
    ReturnValueAt(context, code, &parsed);
  }
}


// The block frame owed is made now.
void PayFrame(PLContext* context, bool& owed) {
  context->PushBlockFrame();
  owed = false;
}

// The runs in a block whose frame is owed (PLParsedStatement::FrameFreeRunner):
// a store kRun takes needs none; the general reading of the statement does.
bool RunIntegerStoreOf(PLContext* context, PLCodeStream& code, const PLParsedStatement& parsed) {
  return PLParsedEvaluator::RunIntegerStore(context, code, *parsed.GetIntegerStore());
}
bool RunElementStoreOf(PLContext* context, PLCodeStream& code, const PLParsedStatement& parsed) {
  return PLParsedEvaluator::RunElementStore(context, code, *parsed.GetElementStore());
}
bool RunMemberArithmeticOf(PLContext* context, PLCodeStream& code, const PLParsedStatement& parsed) {
  return PLParsedEvaluator::RunMemberIntegerStore(context, code, *parsed.GetExpression(), *parsed.GetMemberValue());
}
bool RunStepStatementOf(PLContext* context, PLCodeStream& code, const PLParsedStatement& parsed) {
  return PLParsedEvaluator::RunStepStatement(context, code, *parsed.GetStepStatement());
}
template <bool (*kRun)(PLContext*, PLCodeStream&, const PLParsedStatement&),
          PLParsedStatement::Runner kGeneral = RunParsedNamed>
void RunStoreFrameFree(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                       const PLParsedStatement& parsed, bool& owed) {
  EnterStatement(context, code, token);
  if (kRun(context, code, parsed)) {
    return;
  }
  PayFrame(context, owed);
  kGeneral(context, code, current, token, parsed);
}

// A return of arithmetic in a block whose frame is owed: it reads names alone.
void RunReturnArithmeticFrameFree(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token,
                                  const PLParsedStatement& parsed, bool& owed) {
  EnterKeywordStatement(context, code, token, parsed);
  if (ReturnArithmetic(context, code, parsed)) {
    return;
  }
  PayFrame(context, owed);
  ReturnValueAt(context, code, &parsed);
}

// Defined with the returns below.
void RunReturnFrameFree(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token,
                        const PLParsedStatement& parsed, bool& owed);

// The first token of an if's part when that part is the one statement
// `return name;` of the name its test read on the left (`if (n < 2) return
// n;`), parsed already; null otherwise (a part not parsed yet is asked
// again at the next run, the answer is kept once its parse is there).
PLCode* FindReturnOfTestedName(const PLCodeStream& code, const PLParsedStatement& parsed) {
  const PLIfBranches& branches = parsed.GetBranches();
  if (branches.pThenBlock != nullptr) {
    parsed.KeepPart(nullptr);
    return nullptr;
  }
  PLCodeStream part = code;
  part.SetCursor(branches.nThenAt);
  PLCode* token = part.Current();
  const PLParsedStatement* statement = token != nullptr ? PLParsedStatement::Held(token) : nullptr;
  if (statement == nullptr) {
    return nullptr;
  }
  // Only a return of a name alone (no constant's name) has that runner.
  const bool named = statement->GetFrameFreeRunner() == RunReturnFrameFree &&
                     static_cast<const PLCodeSymbol*>(statement->GetExpression()->GetRoot().token)
                         ->HasSameName(parsed.GetIntegerTest()->pLeft);
  parsed.KeepPart(named ? token : nullptr);
  return named ? token : nullptr;
}

// The same from the answer kept on the if's parse, null as well while a
// debug listener asks for the part's statements.
PLCode* ReturnOfTestedName(PLContext* context, const PLCodeStream& code, const PLParsedStatement& parsed) {
  if (context->GetDebugListener() != nullptr) {
    return nullptr;
  }
  PLCode* token = nullptr;
  return parsed.KnowsPart(token) ? token : FindReturnOfTestedName(code, parsed);
}

// The chain of the if of an Integer test (PLIfChain) after that test read
// false from left, its variable: each link tested from the value left
// holds, read once, while the chain is read from that value (no debug
// listener, Integers made as Integers, the statements run from their
// parses, left an Integer or the cell of one). The parts the if's run goes
// on from: the first link's whose test is true (truth set), else the last
// link's (truth false), else the if's own (the chain not read); last is
// the link of the parts returned, null for the if's own. The links' tests
// enter no statement of their own: the chosen part's statements enter
// theirs.
const PLIfBranches& FollowChain(PLContext* context, const PLCodeStream& code, const PLParsedStatement& parsed,
                                PLObject* left, bool& truth, const PLIfChainLink*& last) {
  const PLIfBranches& branches = parsed.GetBranches();
  if (context->GetDebugListener() != nullptr || (context->GetOptions() & PLContext::optionIntegerAsNumber) != 0 ||
      !RunsFromParses(code)) {
    return branches;
  }
  const PLIfChain* chain = parsed.GetChain(code.GetGroup());
  const int32_t type = left->GetTypeCode();
  int64_t value = 0;
  if (chain == nullptr || chain->links.empty() || (type != typeInteger && type != typePointer) ||
      !PLIntegerOperation::CurrentValueBehind(left, value)) {
    return branches;
  }
  for (const PLIfChainLink& link : chain->links) {
    last = &link;
    if (ApplyComparison<int64_t>(static_cast<PLBinaryOperator>(link.pTest->nBinary), value, link.pTest->nRight)) {
      truth = true;
      break;
    }
  }
  return *last->pBranches;
}

// An if (its keyword passed) whose condition is one operator on two
// Integers, its test read straight from the names' kept answers, without a
// stream over the condition or the general evaluation: false with nothing
// done when an operand is not an Integer (or its name's answer does not
// hold), for the caller's usual run. A true test whose part returns the
// name it read returns what that variable holds: nothing runs between the
// two readings, so the part's own look-up would find that variable again
// (the frame the part may need is never made for it either).
// code is at the if's keyword or past it: either way the if moves it to its
// end, and no reading of the test looks at the stream. kLess: the test is
// `name < Integer literal` (PLIntegerTest::bLessThanLiteral).
template <bool kLess>
[[gnu::always_inline]] inline bool RunIntegerTestedIf(PLContext* context, PLCodeStream& code,
                                                      const PLParsedStatement& parsed) {
  bool truth = false;
  PLObject* left = nullptr;
  const PLIntegerTest& test = *parsed.GetIntegerTest();
  if (!(kLess ? PLParsedEvaluator::LessThanLiteralHere(context, test, truth, left)
              : PLParsedEvaluator::IntegerTruthHere(context, test, truth, left))) {
    return false;
  }
  const PLIfBranches& branches = parsed.GetBranches();
  if (PLCode* token = truth ? ReturnOfTestedName(context, code, parsed) : nullptr) {
    EnterStatement(context, code, token);
    context->SetReturnValue(AcquireDereferenced(context, left));
    code.SetCursor(branches.nEnd);
    return true;
  }
  if (truth || branches.nElseAt < 0) {
    RunIfPart(context, code, truth, branches, {test.pLeft, left});
    return true;
  }
  const PLIfChainLink* last = nullptr;
  const PLIfBranches& from = FollowChain(context, code, parsed, left, truth, last);
  if (truth || from.nElseAt >= 0) {
    RunChosenPart(context, code, truth, from, {last != nullptr ? last->pTest->pLeft : test.pLeft, left});
  }
  code.SetCursor(branches.nEnd);
  return true;
}

// The same if where a block frame is open (a function's body): a body's
// `if (n < 2)` runs without the keyword handler's wrappers.
template <bool kLess>
void RunParsedIntegerIf(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token,
                        const PLParsedStatement& parsed) {
  EnterStatement(context, code, token);
  if (!RunIntegerTestedIf<kLess>(context, code, parsed)) {
    code.SetCursor(parsed.GetAfterKeyword());
    RunIfTested(context, code, &parsed, nullptr);
  }
}

// An if whose condition is one operator on two Integers needs no frame for
// it, and its part runs in a frame of its own.
template <bool kLess>
void RunIfFrameFree(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token, const PLParsedStatement& parsed,
                    bool& owed) {
  EnterStatement(context, code, token);
  if (!RunIntegerTestedIf<kLess>(context, code, parsed)) {
    code.SetCursor(parsed.GetAfterKeyword());
    PayFrame(context, owed);
    RunIfTested(context, code, &parsed, nullptr);
  }
}

// `return name;` needs no frame of its block: it reads one variable.
void RunReturnFrameFree(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token,
                        const PLParsedStatement& parsed, bool& owed) {
  EnterKeywordStatement(context, code, token, parsed);
  if (ReturnNamedValue(context, code, parsed)) {
    return;
  }
  PayFrame(context, owed);
  RunReturn(context, code, &parsed);
}

// `return true;` (or another constant's name, kind): the constant straight
// from the name's kept answer that it is nowhere, else as any return.
template <PLParsedEvaluator::ConstantName kind>
bool ReturnKeptConstant(PLContext* context, PLCodeStream& code, const PLParsedStatement& parsed) {
  PLObject* constant = PLParsedEvaluator::KeptConstant(context, *parsed.GetExpression(), code, kind);
  if (constant == nullptr) {
    return false;
  }
  code.NextOperator(operatorSemicolon);
  ReturnEvaluated(context, constant);
  return true;
}

template <PLParsedEvaluator::ConstantName kind>
void RunReturnConstant(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token,
                       const PLParsedStatement& parsed) {
  EnterKeywordStatement(context, code, token, parsed);
  if (!ReturnKeptConstant<kind>(context, code, parsed)) {
    RunReturn(context, code, &parsed);
  }
}

template <PLParsedEvaluator::ConstantName kind>
void RunReturnConstantFrameFree(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token,
                                const PLParsedStatement& parsed, bool& owed) {
  EnterKeywordStatement(context, code, token, parsed);
  if (ReturnKeptConstant<kind>(context, code, parsed) || ReturnNamedValue(context, code, parsed)) {
    return;
  }
  PayFrame(context, owed);
  RunReturn(context, code, &parsed);
}

// The runners of `return <constant's name>;` for the constant kind names.
struct ConstantReturn {
  PLParsedStatement::Runner run;
  PLParsedStatement::FrameFreeRunner frameFree;
};
template <PLParsedEvaluator::ConstantName kind>
constexpr ConstantReturn kConstantReturn{RunReturnConstant<kind>, RunReturnConstantFrameFree<kind>};
// In the order of PLParsedEvaluator::ConstantName after none.
constexpr ConstantReturn kConstantReturns[] = {
    kConstantReturn<PLParsedEvaluator::ConstantName::null>,
    kConstantReturn<PLParsedEvaluator::ConstantName::truth>,
    kConstantReturn<PLParsedEvaluator::ConstantName::falsehood>,
    kConstantReturn<PLParsedEvaluator::ConstantName::undefined>,
};
static_assert(static_cast<int>(PLParsedEvaluator::ConstantName::undefined) == std::size(kConstantReturns));

// A return's runners when its value is a constant's name alone (kept as
// they are for any other value).
void ChooseReturnOfConstant(const PLParsedExpression& value, PLParsedStatement::Runner& runner,
                            PLParsedStatement::FrameFreeRunner& frameFree) {
  const auto kind = PLParsedEvaluator::ConstantNameOf(value);
  if (kind == PLParsedEvaluator::ConstantName::none) {
    return;
  }
  const ConstantReturn& chosen = kConstantReturns[static_cast<int>(kind) - 1];
  runner = chosen.run;
  frameFree = chosen.frameFree;
}

// An if whose condition compares Integer arithmetic (`(n & 1) == 0`),
// tested from the values: the same ways as an if of an Integer test, with
// no part that returns the name tested.
[[gnu::always_inline]] inline bool RunComparedIf(PLContext* context, PLCodeStream& code,
                                                 const PLParsedStatement& parsed) {
  bool truth = false;
  if (!PLParsedEvaluator::ComparisonTruth(context, *parsed.GetIntegerComparison(), truth)) {
    return false;
  }
  RunIfPart(context, code, truth, parsed.GetBranches());
  return true;
}

void RunParsedComparedIf(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token,
                         const PLParsedStatement& parsed) {
  EnterStatement(context, code, token);
  if (!RunComparedIf(context, code, parsed)) {
    code.SetCursor(parsed.GetAfterKeyword());
    RunIfTested(context, code, &parsed, nullptr);
  }
}

void RunComparedIfFrameFree(PLContext* context, PLCodeStream& code, PLClass*, PLCode* token,
                            const PLParsedStatement& parsed, bool& owed) {
  EnterStatement(context, code, token);
  if (!RunComparedIf(context, code, parsed)) {
    code.SetCursor(parsed.GetAfterKeyword());
    PayFrame(context, owed);
    RunIfTested(context, code, &parsed, nullptr);
  }
}

// The test of an if's parse from the values, as its runner reads it first:
// false when it refuses, or when it is true and its part returns the name
// it read (the runner's own way then). tested: as TestInnerIf's.
bool TestOfValues(PLContext* context, const PLCodeStream& code, const PLParsedStatement& parsed, bool& truth,
                  TestedName& tested) {
  const PLParsedStatement::FrameFreeRunner runner = parsed.GetFrameFreeRunner();
  if (runner == RunComparedIfFrameFree) {
    return PLParsedEvaluator::ComparisonTruth(context, *parsed.GetIntegerComparison(), truth);
  }
  PLObject* left = nullptr;
  const PLIntegerTest& test = *parsed.GetIntegerTest();
  const ChainNames names{context, tested, test.pLeft,
                         tested.pSymbol != nullptr && parsed.LeftNamedAs(tested.pSymbol)};
  if (!(runner == RunIfFrameFree<true>
            ? PLParsedEvaluator::IntegerTruthWith<ChainNames, true>(context, test, truth, names, &left)
            : PLParsedEvaluator::IntegerTruthWith(context, test, truth, names, &left))) {
    return false;
  }
  tested = {test.pLeft, left};
  return !truth || ReturnOfTestedName(context, code, parsed) == nullptr;
}

bool TestInnerIf(PLContext* context, const PLCodeStream& part, PLCode* token, const PLParsedStatement& parsed,
                 bool& truth, TestedName& tested) {
  if (!parsed.IsTestedIf()) {
    return false;
  }
  EnterStatement(context, part, token);
  return TestOfValues(context, part, parsed, truth, tested);
}

// An if's runners for its Integer test (null: none) or its comparison of
// Integer arithmetic (null: none).
void ChooseIfRunners(const PLIntegerTest* test, const PLIntegerComparison* comparison,
                     PLParsedStatement::Runner& runner, PLParsedStatement::FrameFreeRunner& frameFree) {
  if (test == nullptr && comparison != nullptr) {
    runner = RunParsedComparedIf;
    frameFree = RunComparedIfFrameFree;
    return;
  }
  if (test == nullptr) {
    runner = RunParsedKeyword<RunIf>;
    return;
  }
  runner = test->bLessThanLiteral ? RunParsedIntegerIf<true> : RunParsedIntegerIf<false>;
  frameFree = test->bLessThanLiteral ? RunIfFrameFree<true> : RunIfFrameFree<false>;
}

// Runs the statement at code's cursor, which is token's (with those after
// it that its list runner takes, at a list's turn: kList); *owed: the block
// frame the statement may need is still to be made.
template <bool kList>
[[gnu::always_inline]] inline void RunListedStatement(PLContext* context, PLCodeStream& code, PLClass* current,
                                                      PLCode* token, bool* owed) {
  const PLParsedStatement* parsed = PLParsedStatement::Held(token);
  if (owed != nullptr && *owed) {
    if (PLParsedStatement::FrameFreeRunner frameFree = parsed != nullptr ? parsed->GetFrameFreeRunner() : nullptr) {
      frameFree(context, code, current, token, *parsed, *owed);
      return;
    }
    PayFrame(context, *owed);
  }
  if (parsed != nullptr) {
    (kList ? parsed->GetListRunner() : parsed->GetRunner())(context, code, current, token, *parsed);
    return;
  }
  ExecuteStatement(context, code, current);
}

// Whether the statements of code may be run from the parses on their
// tokens: a stream over a whole group with the parsed forms on.
bool RunsFromParses(const PLCodeStream& code) {
  PLParenthesis* group = code.GetGroup();
  return group != nullptr && code.GetStart() == 0 &&
         code.GetEnd() == static_cast<int32_t>(group->m_tokens.GetLength()) && PLParsedStatement::IsEnabled();
}

// The token at the cursor of a stream over a whole group (RunsFromParses),
// without the tests of a stream over part of one.
[[gnu::always_inline]] inline PLCode* WholeGroupCurrent(const PLCodeStream& code) {
  const auto& tokens = code.GetGroup()->m_tokens;
  const auto at = static_cast<uint32_t>(code.GetCursor());
  return at < tokens.GetLength() ? tokens[at] : nullptr;
}

// The statements of a stream until one leaves the list (false) or the
// stream ends (true): from their parses when the stream is a whole group's
// (RunsFromParses), else one by one from their tokens.
template <bool kParsed>
[[gnu::always_inline]] inline bool RunStatements(PLContext* context, PLCodeStream& code, PLClass* current,
                                                 bool* owed) {
  for (;;) {
    if (!context->GoesOn()) {
      return false;
    }
    PLCode* token = kParsed ? WholeGroupCurrent(code) : code.Current();
    if (token == nullptr) {
      return true;
    }
    if constexpr (kParsed) {
      RunListedStatement<true>(context, code, current, token, owed);
    } else {
      if (owed != nullptr && *owed) {
        PayFrame(context, *owed);
      }
      ExecuteStatement(context, code, current);
    }
  }
}

// Out of line: only the parsed list is inlined into the body's runners.
bool RunUnparsedStatements(PLContext* context, PLCodeStream& code, PLClass* current, bool* owed) {
  return RunStatements<false>(context, code, current, owed);
}

// Inline into its two callers: a body's list makes no call of its own.
[[gnu::always_inline]] inline bool RunStatementList(PLContext* context, PLCodeStream& code, PLClass* current,
                                                    bool* owed) {
  PLPosition saved = context->GetCurrentPosition();
  context->SetCurrentPosition(code.GetGroup(), saved.nOffset);
  const bool ended = RunsFromParses(code) ? RunStatements<true>(context, code, current, owed)
                                          : RunUnparsedStatements(context, code, current, owed);
  context->SetCurrentPosition(saved);
  return ended;
}

[[gnu::always_inline]] inline void RunStatementInLazyFrame(PLContext* context, PLCodeStream& code, bool& owed) {
  PLCode* token = code.Current();
  if (token != nullptr && RunsFromParses(code)) {
    RunListedStatement<false>(context, code, nullptr, token, &owed);
    return;
  }
  PayFrame(context, owed);
  ExecuteStatement(context, code, nullptr);
}

// A part's statement (part at its token) run as a part without a debug
// listener (PLStatementBody::RunInScope), inline into the if that runs it:
// from the parses when parsedToken, its token, is given (RunsFromParses),
// else from the tokens.
void RunPartAt(PLContext* context, PLCodeStream& part, PLCode* parsedToken) {
  bool owed = true;
  if (parsedToken != nullptr) {
    RunListedStatement<false>(context, part, nullptr, parsedToken, &owed);
  } else {
    PayFrame(context, owed);
    ExecuteStatement(context, part, nullptr);
  }
  if (!owed) {
    context->PopFrame();
  }
}

}  // namespace

bool ExecuteStatements(PLContext* context, PLCodeStream& code, PLClass* current) {
  return RunStatementList(context, code, current, nullptr);
}

bool ExecuteStatementsInLazyFrame(PLContext* context, PLCodeStream& code, bool& owed) {
  return RunStatementList(context, code, nullptr, &owed);
}

void ExecuteStatementInLazyFrame(PLContext* context, PLCodeStream& code, bool& owed) {
  RunStatementInLazyFrame(context, code, owed);
}

void PLParsedStatement::ChooseRunners() {
  ChooseOwnRunners();
  m_pListRunner = m_pMemberStore != nullptr && m_pStore == nullptr ? RunParsedMemberStores : m_pRunner;
}

void PLParsedStatement::ChooseOwnRunners() {
  switch (m_nKind) {
    case Kind::named:
      if (m_pStepStatement != nullptr) {
        m_pRunner = RunParsedStep<RunParsedNamed>;
        m_pFrameFree = RunStoreFrameFree<RunStepStatementOf>;
        return;
      }
      m_pRunner = m_pStore != nullptr          ? RunParsedStore
                  : m_pElementStore != nullptr ? RunParsedElementStore
                  : m_pMemberStore != nullptr  ? RunParsedMemberStore
                  : m_pMemberValue != nullptr  ? RunParsedMemberArithmetic
                                               : RunParsedNamed;
      m_pFrameFree = m_pStore != nullptr          ? RunStoreFrameFree<RunIntegerStoreOf>
                     : m_pElementStore != nullptr ? RunStoreFrameFree<RunElementStoreOf>
                     : m_pMemberValue != nullptr && m_pMemberStore == nullptr
                         ? RunStoreFrameFree<RunMemberArithmeticOf>
                         : nullptr;
      return;
    case Kind::expression:
      m_pRunner = m_pStepStatement != nullptr ? RunParsedStep<RunParsedExpression> : RunParsedExpression;
      m_pFrameFree =
          m_pStepStatement != nullptr ? RunStoreFrameFree<RunStepStatementOf, RunParsedExpression> : nullptr;
      return;
    case Kind::ifElse:
      ChooseIfRunners(m_pTest.get(), m_pComparison.get(), m_pRunner, m_pFrameFree);
      m_bTestedIf = m_pFrameFree != nullptr;
      return;
    case Kind::whileLoop:
      m_pRunner = RunParsedKeyword<RunWhile>;
      return;
    case Kind::doLoop:
      m_pRunner = RunParsedKeyword<RunDo>;
      return;
    case Kind::varDeclaration:
      m_pRunner = RunParsedVar;
      return;
    case Kind::breakJump:
      m_pRunner = RunParsedJump<controlBreak>;
      m_pFrameFree = RunParsedJumpFrameFree<controlBreak>;
      return;
    case Kind::continueJump:
      m_pRunner = RunParsedJump<controlContinue>;
      m_pFrameFree = RunParsedJumpFrameFree<controlContinue>;
      return;
    case Kind::forLoop:
      m_pRunner = RunParsedKeyword<RunFor>;
      return;
    case Kind::switchBlock:
      m_pRunner = RunParsedKeyword<RunSwitch>;
      m_pFrameFree = RunSwitchFrameFree;
      return;
    case Kind::returnValue:
      m_pRunner = m_pExpression->IsName() ? RunParsedKeyword<RunReturn> : RunParsedReturnOfValue;
      m_pFrameFree = m_pExpression->IsName()          ? RunReturnFrameFree
                     : m_pReturnArithmetic != nullptr ? RunReturnArithmeticFrameFree
                                                      : nullptr;
      ChooseReturnOfConstant(*m_pExpression, m_pRunner, m_pFrameFree);
      return;
    default:
      return;
  }
}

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
    parsed->GetRunner()(context, code, current, token, *parsed);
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
