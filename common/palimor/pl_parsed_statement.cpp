// Palimor::PLParsedStatement: which statements keep parsed expressions and
// where they are kept.
#include "common/palimor/pl_parsed_statement.h"

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_parsed_store_block.h"
#include "common/palimor/pl_structure_member_store.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor {

namespace {

// What a token holds when its statement is left to the tokens.
PLParsedStatement g_tokensOnly;

// What a loop's parse holds when its body is no store block.
PLStoreBlock g_noStoreBlock;

}  // namespace

// The stream is taken by value, so the caller's cursor stays after the head while this copy walks
// both branches. A null pThenBlock or pElseBlock means that branch is one statement, starting at
// nThenAt or nElseAt. nEnd is set after the first branch and again after the else, so it is right
// on both ways out. For `else if`, SkipStatement passes the whole inner if, and ReadChain later
// picks that if up from nElseAt.
void PLIfBranches::Read(PLCodeStream code) {
  nThenAt = code.GetCursor();
  pThenBlock = code.NextGroup(PLParenthesis::bracketCurly);
  if (pThenBlock == nullptr) {
    code.SkipStatement();
  }
  nEnd = code.GetCursor();
  if (code.NextKeyword(keywordElse) == nullptr) {
    return;
  }
  nElseAt = code.GetCursor();
  pElseBlock = code.NextGroup(PLParenthesis::bracketCurly);
  if (pElseBlock == nullptr) {
    code.SkipStatement();
  }
  nEnd = code.GetCursor();
}

// Defined here, not inline in the header: a program that sets it through the
// inline SetEnabled must reach the library's one flag, not a copy of its own.
bool PLParsedStatement::s_bEnabled = true;

PLParsedStatement::PLParsedStatement() = default;

PLParsedStatement::~PLParsedStatement() {
  // g_noStoreBlock is one static object shared by every statement whose body is no store block, so
  // it must not be deleted here.
  if (m_pStoreBlock != &g_noStoreBlock) {
    delete m_pStoreBlock;
  }
  delete m_pChain;
}

// Collects the `else if` links that compare the same name as this if does, each with an Integer
// literal, as in `if (n == 1) ... else if (n == 2) ...`. Null means a link is still unparsed and
// the caller may ask again on a later run. A published chain can have no links at all, for example
// when this if has no Integer test or its else is a {} block.
const PLIfChain* PLParsedStatement::ReadChain(PLParenthesis* group) const {
  // A link found not parsed yet is waited for this many runs: a link that
  // never runs is never parsed, and the links before it are kept then.
  constexpr uint32_t kTriesForParses = 64;
  auto read = std::make_unique<PLIfChain>();
  const PLIfBranches* at = &m_branches;
  // Only an else without a {} block can be a further if, so `else {` ends the walk. The token at
  // nElseAt is then the inner statement's first token, where its own parse is kept.
  while (m_pTest != nullptr && at->nElseAt >= 0 && at->pElseBlock == nullptr &&
         static_cast<uint32_t>(at->nElseAt) < group->m_tokens.GetLength()) {
    PLCode* token = group->m_tokens[static_cast<uint32_t>(at->nElseAt)];
    // The counter grows only when a link is found unparsed. The first 63 such runs return null,
    // and the 64th goes on with what can be read by then, which settles the chain for good.
    if (__atomic_load_n(&token->m_pParsed, __ATOMIC_ACQUIRE) == nullptr &&
        __atomic_add_fetch(&m_nChainTries, 1, __ATOMIC_RELAXED) < kTriesForParses) {
      return nullptr;
    }
    const PLParsedStatement* inner = Held(token);
    const PLIntegerTest* test = inner != nullptr && inner->IsTestedIf() ? inner->GetIntegerTest() : nullptr;
    // A link must be a comparison of the first if's name with an Integer literal. A right side
    // that is a name, another kind of literal, or an arithmetic test such as `n & 1` ends the
    // chain at the link before it.
    if (test == nullptr || test->bRightSymbol || !test->bRightInteger ||
        !IsComparison(static_cast<PLBinaryOperator>(test->nBinary)) ||
        !test->pLeft->HasSameName(m_pTest->pLeft)) {
      break;
    }
    at = &inner->GetBranches();
    read->links.push_back({test, at});
  }
  PLIfChain* expected = nullptr;
  // The chain is released from its unique_ptr only once the exchange has put it in m_pChain. If
  // another thread was first, read still owns this copy and frees it on return, and expected has
  // been overwritten with the winner's pointer.
  if (__atomic_compare_exchange_n(&m_pChain, &expected, read.get(), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    return read.release();
  }
  // Another thread published its reading first; that one is kept.
  return expected;
}

// Reads the loop's body as a store block on first use and keeps the answer, including a negative
// one as g_noStoreBlock. A null result with again false is final for this block. With again true
// nothing was published, so a later call reads the body anew.
const PLStoreBlock* PLParsedStatement::GetStoreBlock(PLParenthesis* block, bool& again) const {
  again = false;
  PLStoreBlock* held = __atomic_load_n(&m_pStoreBlock, __ATOMIC_ACQUIRE);
  if (held == nullptr) {
    PLStoreBlock::Reading reading = PLStoreBlock::Reading::notStores;
    std::unique_ptr<PLStoreBlock> read =
        PLStoreBlock::Read(block, GetIntegerTest(), reading, GetStep(), GetStepStore());
    if (reading == PLStoreBlock::Reading::notYet) {
      again = true;
      return nullptr;
    }
    PLStoreBlock* made = read != nullptr ? read.get() : &g_noStoreBlock;
    PLStoreBlock* expected = nullptr;
    if (__atomic_compare_exchange_n(&m_pStoreBlock, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      read.release();
      held = made;
    } else {
      // Another thread published its reading first; that one is kept.
      held = expected;
    }
  }
  // The kept reading belongs to the one group it was made from, so a call with a different block
  // gets null instead of a plan for other tokens.
  return held != &g_noStoreBlock && held->GetBlock() == block ? held : nullptr;
}

// Returns the parse kept on the statement's first token, making it on first use, or null when the
// statement is to be run from its tokens. The code's cursor must stand on token, since Parse takes
// that cursor as the token's index in the group.
const PLParsedStatement* PLParsedStatement::Find(const PLCodeStream& code, PLCode* token) {
  PLParenthesis* group = code.GetGroup();
  // The parse stores cursors that are indexes into the whole group and is shared by each later run
  // of the token. A stream over just a part of the group could end a statement elsewhere, so it
  // gets no parse.
  if (!IsEnabled() || group == nullptr || code.GetStart() != 0 ||
      code.GetEnd() != static_cast<int32_t>(group->m_tokens.GetLength())) {
    return nullptr;
  }
  PLParsedStatement* held = __atomic_load_n(&token->m_pParsed, __ATOMIC_ACQUIRE);
  if (held == nullptr) {
    std::unique_ptr<PLParsedStatement> parsed = Parse(group, code.GetCursor(), token);
    if (parsed != nullptr) {
      // The runners are chosen before the exchange below publishes the object, because from then
      // on other threads may use it without a lock.
      parsed->ChooseRunners();
    }
    // A statement that cannot be parsed is marked with g_tokensOnly, so the attempt is made once
    // and not at every run.
    PLParsedStatement* made = parsed != nullptr ? parsed.get() : &g_tokensOnly;
    PLParsedStatement* expected = nullptr;
    if (__atomic_compare_exchange_n(&token->m_pParsed, &expected, made, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
      parsed.release();
      held = made;
    } else {
      // Another thread published its parse first; that one is kept.
      held = expected;
    }
  }
  return held != &g_tokensOnly ? held : nullptr;
}

// Uses plain reads and writes where Find uses atomic ones, so no other thread may be running or
// parsing the token during the call. The field is set back to null, and a later Find would parse
// the statement again.
void PLParsedStatement::Free(PLCode* token) {
  PLParsedStatement* held = token->m_pParsed;
  if (held != &g_tokensOnly) {
    delete held;
  }
  token->m_pParsed = nullptr;
}

// Builds the general parse first and then tries the narrower shapes the fast runs use. Null means
// the statement is left to its tokens, and whatever was filled in before the failure is dropped
// with the object. A shape that does not fit leaves its own member null and the general parse
// stands.
std::unique_ptr<PLParsedStatement> PLParsedStatement::Parse(PLParenthesis* group, int32_t start, PLCode* token) {
  auto parsed = std::make_unique<PLParsedStatement>();
  int32_t end = 0;
  switch (token->m_nKind) {
    case PLCode::kindSymbol:
      // For a statement that starts with a name, the parse begins after the name: `n = n + 1;` is
      // held as the steps from `=` on, with no operand of its own. The readers of this kind
      // therefore take the name from token.
      parsed->m_pExpression = PLParsedExpression::ParseOperators(group, start + 1, 0, &end);
      parsed->m_nKind = Kind::named;
      break;
    case PLCode::kindKeyword: {
      int32_t keyword = static_cast<PLCodeControl*>(token)->m_nKeyword;
      if (keyword != keywordThis) {
        if (!parsed->ParseKeyword(group, start + 1, keyword)) {
          return nullptr;
        }
        // A return or var holds a value in m_pExpression, not a condition. The other keyword kinds
        // go on, and break and continue, which have no expression, leave ReadIntegerTest at its
        // first check.
        if (parsed->m_nKind != Kind::returnValue && parsed->m_nKind != Kind::varDeclaration) {
          parsed->ReadIntegerTest();
        }
        return parsed;
      }
      parsed->m_pExpression = PLParsedExpression::Parse(group, start, 0, &end);
      parsed->m_nKind = Kind::expression;
      break;
    }
    case PLCode::kindOperator:
      if (IsOperatorCode(token, operatorSemicolon)) {
        return nullptr;
      }
      [[fallthrough]];
    default:
      parsed->m_pExpression = PLParsedExpression::Parse(group, start, 0, &end);
      parsed->m_nKind = Kind::expression;
      break;
  }
  if (parsed->m_pExpression == nullptr) {
    return nullptr;
  }
  parsed->ReadStepStatement(group, token);
  if (parsed->m_nKind == Kind::named) {
    parsed->ReadIntegerStore(group, token);
    parsed->ReadElementStore(group, token);
    parsed->m_pMemberStore = PLMemberStore::Read(*parsed->m_pExpression, token);
    parsed->ReadMemberValue(group);
  }
  return parsed;
}

// Tries three shapes from the narrowest: a name with a plain right side (`i < 10`), a name with a
// negated literal (`i > -1`), then arithmetic on either side (`i % 3 == 0`). At most one of
// m_pTest and m_pComparison is set.
void PLParsedStatement::ReadIntegerTest() {
  const PLParsedExpression::Eval* condition = m_pExpression != nullptr ? &m_pExpression->GetRoot() : nullptr;
  if (condition == nullptr) {
    return;
  }
  if (!condition->plainFirst || condition->steps.size() != 1) {
    if (!ReadNegatedIntegerTest()) {
      ReadIntegerComparison();
    }
    return;
  }
  const int binary = PLIntegerOperation::BinaryOperatorOf(condition->plainOp);
  if (binary < 0) {
    return;
  }
  auto test = std::make_unique<PLIntegerTest>();
  test->pLeft = static_cast<const PLCodeSymbol*>(condition->token);
  test->pRight = condition->plainRight;
  test->bRightSymbol = condition->plainSymbol;
  // The right token is cast to a literal only after bRightSymbol has ruled out a name. For `i <
  // 10` nRight is 10 and bLessThanLiteral is true. For a name or a literal that is no Integer the
  // test is still kept with nRight 0, so nRight counts only when bRightInteger is true.
  const PLInteger* literal =
      test->bRightSymbol ? nullptr : PLIntegerOperation::AsInteger(static_cast<PLCodeLiteral*>(test->pRight)->m_pValue);
  test->bRightInteger = literal != nullptr;
  test->nRight = literal != nullptr ? literal->GetValue() : 0;
  // The operator may also be arithmetic, as in `i & 1`, where the result's truth decides. Code
  // that needs a comparison has to ask IsComparison, as ReadChain does.
  test->nBinary = binary;
  test->bLessThanLiteral = test->bRightInteger && binary == binaryLess;
  m_pTest = std::move(test);
}

bool PLParsedStatement::ReadNegatedIntegerTest() {
  const PLParsedExpression::Eval& condition = m_pExpression->GetRoot();
  // The shape of a plain first operation but for its right side, which is
  // a prefix `-` that comes to one Integer literal.
  if (condition.operand != PLParsedExpression::OperandKind::symbol || condition.steps.size() != 1) {
    return false;
  }
  const PLParsedExpression::Step& only = condition.steps[0];
  if (only.kind != PLParsedExpression::StepKind::binary || (g_operatorTable[only.op].nFlags & operatorKindSpecial) != 0 ||
      !OnlyReadsOperand(only.op) || only.right == nullptr ||
      only.right->operand != PLParsedExpression::OperandKind::prefix) {
    return false;
  }
  const int binary = PLIntegerOperation::BinaryOperatorOf(only.op);
  const std::unique_ptr<PLIntegerExpression> right =
      binary >= 0 ? PLIntegerExpression::ReadCopied(*only.right) : nullptr;
  // The right side must come down to one literal step. `i > -1` gives nRight -1, while `i > -n`
  // fails here and is left for ReadIntegerComparison to try.
  if (right == nullptr || right->GetSteps().size() != 1 ||
      right->GetSteps()[0].code != PLIntegerExpression::codeLiteral) {
    return false;
  }
  auto test = std::make_unique<PLIntegerTest>();
  test->pLeft = static_cast<const PLCodeSymbol*>(condition.token);
  test->bRightInteger = true;
  test->nRight = right->GetSteps()[0].value;
  test->nBinary = binary;
  test->bLessThanLiteral = binary == binaryLess;
  // The right side is read one level down, as the operator's operand.
  test->nDepth = right->GetDepth() + 1;
  m_pTest = std::move(test);
  return true;
}

// Splits the condition at its last operator: `i % 3 == 0` becomes the left arithmetic `i % 3` and
// the right literal 0. When the last operator is arithmetic, the whole condition becomes the left
// side and there is no right side.
void PLParsedStatement::ReadIntegerComparison() {
  const PLParsedExpression::Eval& condition = m_pExpression->GetRoot();
  if (condition.steps.empty()) {
    return;
  }
  const PLParsedExpression::Step& last = condition.steps.back();
  const int binary = last.kind == PLParsedExpression::StepKind::binary && last.right != nullptr
                         ? PLIntegerOperation::BinaryOperatorOf(last.op)
                         : -1;
  if (binary < 0) {
    return;
  }
  auto comparison = std::make_unique<PLIntegerComparison>();
  if (!IsComparison(static_cast<PLBinaryOperator>(binary))) {
    // Arithmetic alone: its value's truth.
    m_pComparedLeft = PLIntegerExpression::Read(condition);
  } else {
    m_pComparedLeft = PLIntegerExpression::ReadBeforeLast(condition);
    m_pComparedRight = m_pComparedLeft != nullptr ? PLIntegerExpression::ReadCopied(*last.right) : nullptr;
    const bool nameAlone = m_pComparedLeft != nullptr && m_pComparedLeft->GetSteps().size() == 1 &&
                           m_pComparedLeft->GetSteps()[0].code == PLIntegerExpression::codeName;
    // A lone name compared by `==` or `!=` is turned away here, so `n == a + 1` gets no comparison
    // while `n < a + 1` does. Both sides are cleared so that no half-read pair stays in the
    // members.
    if (m_pComparedRight == nullptr || (nameAlone && (binary == binaryEqual || binary == binaryNotEqual))) {
      m_pComparedLeft = nullptr;
      m_pComparedRight = nullptr;
      return;
    }
    // The comparison holds plain pointers to the arithmetic that m_pComparedLeft and
    // m_pComparedRight own, so those members must live as long as m_pComparison and must not be
    // replaced while it is in use.
    comparison->pRight = m_pComparedRight.get();
    comparison->nBinary = binary;
    const std::vector<PLIntegerExpression::Step>& right = m_pComparedRight->GetSteps();
    comparison->bRightLiteral = right.size() == 1 && right[0].code == PLIntegerExpression::codeLiteral;
    comparison->nRightLiteral = comparison->bRightLiteral ? right[0].value : 0;
  }
  if (m_pComparedLeft == nullptr) {
    return;
  }
  comparison->pLeft = m_pComparedLeft.get();
  // The right side is read one level down, as the operator's operand.
  const int32_t right = m_pComparedRight != nullptr ? m_pComparedRight->GetDepth() + 1 : 0;
  // The depth is the larger of the two sides after the right one is counted a level deeper. With 2
  // on the left and 2 on the right it is 3.
  comparison->nDepth = m_pComparedLeft->GetDepth() > right ? m_pComparedLeft->GetDepth() : right;
  m_pComparison = std::move(comparison);
}

namespace {

// The store of `target = value` or `target op= value` whose value is
// Integer and Number arithmetic (steps, the parse after target, of one
// assignment whose value is that), its value's steps made into value; null
// for anything else.
std::unique_ptr<PLIntegerStore> ReadValueStore(const std::vector<PLParsedExpression::Step>& steps,
                                               const PLCodeSymbol* target, int32_t end,
                                               std::unique_ptr<PLIntegerExpression>& value) {
  if (steps.size() != 1 || steps[0].kind != PLParsedExpression::StepKind::binary || steps[0].right == nullptr) {
    return nullptr;
  }
  // A compound assignment (`s += i & 255`) stores what its operator makes
  // of the variable and the right side, as `s = s + (i & 255)` would.
  const int compound = steps[0].op != operatorAssign
                           ? PLIntegerOperation::BinaryOperatorOf(CompoundAssignmentBase(steps[0].op))
                           : -1;
  // An operator that is neither `=` nor a compound assignment with a known binary operator is no
  // store of this kind.
  if (steps[0].op != operatorAssign && compound < 0) {
    return nullptr;
  }
  value = compound >= 0 ? PLIntegerExpression::ReadCompound(*steps[0].right, compound, target)
                        : PLIntegerExpression::Read(*steps[0].right, target);
  if (value == nullptr) {
    return nullptr;
  }
  // The store only points at the arithmetic; the caller's value owns it and must outlive the
  // store. nAfter is left to the caller, because a for loop's step has no ';' to move past.
  auto store = std::make_unique<PLIntegerStore>();
  store->pTarget = target;
  store->pValue = value.get();
  store->nEnd = end;
  return store;
}

// The cursor a statement ending at end leaves: past its ';' as the stream's
// Next moves from there (that cursor again where nothing follows).
int32_t CursorPast(PLParenthesis* group, int32_t end) {
  PLCodeStream after(group);
  after.SetCursor(end);
  after.Next();
  return after.GetCursor();
}

}  // namespace

void PLParsedStatement::ReadIntegerValue(PLParenthesis* group, PLCode* token) {
  PLCodeStream after(group);
  after.SetCursor(m_pExpression->GetEnd());
  // The parse must reach right up to the statement's ';'. With anything else there, the general
  // parse alone is kept.
  if (!IsOperatorCode(after.Peek(), operatorSemicolon)) {
    return;
  }
  m_pStore = ReadValueStore(m_pExpression->GetRoot().steps, static_cast<const PLCodeSymbol*>(token),
                            m_pExpression->GetEnd(), m_pStoreValue);
  if (m_pStore != nullptr) {
    m_pStore->nAfter = CursorPast(group, m_pStore->nEnd);
  }
}

void PLParsedStatement::ReadStepStore(PLParenthesis* head) {
  const PLParsedExpression::Eval& root = m_pStep->GetRoot();
  // The step is the name and its assignment alone, up to the head's end.
  PLCodeStream after(head);
  after.SetCursor(m_pStep->GetEnd());
  // Unlike a statement that starts with a name, the step is parsed with its name as the operand,
  // so the target comes from root.token. A token left in the head after the step, a constant's
  // name or a path rules the store out.
  if (root.operand != PLParsedExpression::OperandKind::symbol || root.constant != PLConstantName::none ||
      root.lessFollows || root.token == nullptr || after.Peek() != nullptr) {
    return;
  }
  const auto* target = static_cast<const PLCodeSymbol*>(root.token);
  if (target->IsPath()) {
    return;
  }
  m_pStepStore = ReadValueStore(root.steps, target, m_pStep->GetEnd(), m_pStepValue);
}

// Gives `i++;` and `++i;` the same record, since the value of the expression is dropped in both.
// bNamed keeps which form it was, nEnd is the position of the ';' and nAfter the cursor past it.
void PLParsedStatement::ReadStepStatement(PLParenthesis* group, PLCode* token) {
  const PLParsedExpression::Eval& root = m_pExpression->GetRoot();
  const bool named = m_nKind == Kind::named;
  // After a name, the parse is its postfix operator alone; an expression
  // statement's is the prefix operator on a name alone.
  const bool postfix = named && root.operand == PLParsedExpression::OperandKind::none && root.steps.size() == 1 &&
                       root.steps[0].kind == PLParsedExpression::StepKind::postfix;
  const bool prefix = !named && root.operand == PLParsedExpression::OperandKind::prefix && root.steps.empty() &&
                      root.inner != nullptr && root.inner->operand == PLParsedExpression::OperandKind::symbol &&
                      root.inner->steps.empty() && !root.inner->lessFollows &&
                      root.inner->constant == PLConstantName::none;
  const int32_t op = postfix ? root.steps[0].op : root.op;
  if ((!postfix && !prefix) || (op != operatorIncrement && op != operatorDecrement)) {
    return;
  }
  const auto* name = static_cast<const PLCodeSymbol*>(named ? token : root.inner->token);
  PLCodeStream after(group);
  after.SetCursor(m_pExpression->GetEnd());
  if (name->IsPath() || !IsOperatorCode(after.Peek(), operatorSemicolon)) {
    return;
  }
  auto step = std::make_unique<PLStepStatement>();
  step->pName = name;
  step->nOperator = op;
  step->nEnd = m_pExpression->GetEnd();
  step->nAfter = CursorPast(group, step->nEnd);
  step->bNamed = named;
  m_pStepStatement = std::move(step);
}

// Reads just the value of `p.x = i + 1;`, a member step followed by a plain `=`. m_pMemberValue
// stays null when the value is not arithmetic that PLIntegerExpression can read.
void PLParsedStatement::ReadMemberValue(PLParenthesis* group) {
  const PLParsedExpression::Eval& root = m_pExpression->GetRoot();
  if (root.operand != PLParsedExpression::OperandKind::none || root.steps.size() != 2 ||
      root.steps[0].kind != PLParsedExpression::StepKind::member || root.steps[0].op != operatorMember ||
      root.steps[1].kind != PLParsedExpression::StepKind::binary || root.steps[1].op != operatorAssign ||
      root.steps[1].right == nullptr) {
    return;
  }
  PLCodeStream after(group);
  after.SetCursor(m_pExpression->GetEnd());
  if (IsOperatorCode(after.Peek(), operatorSemicolon)) {
    m_pMemberValue = PLIntegerExpression::Read(*root.steps[1].right);
  }
}

void PLParsedStatement::ReadElementStore(PLParenthesis* group, PLCode* token) {
  const std::vector<PLParsedExpression::Step>& steps = m_pExpression->GetRoot().steps;
  // The shape is `a[i] = value;` and nothing longer: one index step marked as assigned, then a
  // plain `=`. Compound assignments and nested indexes such as `a[i][j]` do not match.
  if (m_pStore != nullptr || steps.size() != 2 || steps[0].kind != PLParsedExpression::StepKind::index ||
      !steps[0].assigned || steps[0].right == nullptr || steps[1].kind != PLParsedExpression::StepKind::binary ||
      steps[1].op != operatorAssign || steps[1].right == nullptr) {
    return;
  }
  PLCodeStream after(group);
  after.SetCursor(m_pExpression->GetEnd());
  if (!IsOperatorCode(after.Peek(), operatorSemicolon)) {
    return;
  }
  m_pElementIndex = PLIntegerExpression::ReadCopied(*steps[0].right);
  m_pStoreValue = m_pElementIndex != nullptr ? PLIntegerExpression::ReadCopied(*steps[1].right) : nullptr;
  // m_pElementIndex may be set at this point without a value beside it. Whether the statement is
  // an element store is told by m_pElementStore, which is filled only when both parts were read.
  if (m_pStoreValue == nullptr) {
    return;
  }
  auto store = std::make_unique<PLElementStore>();
  store->pArray = static_cast<const PLCodeSymbol*>(token);
  store->pIndex = m_pElementIndex.get();
  store->pValue = m_pStoreValue.get();
  store->nEnd = m_pExpression->GetEnd();
  m_pElementStore = std::move(store);
}

// Handles `n = m + 1;`, a name, one operator and a name or literal, directly from the parse's
// tokens. An assignment that is not of that plain shape goes to ReadIntegerValue, which keeps its
// value as arithmetic steps.
void PLParsedStatement::ReadIntegerStore(PLParenthesis* group, PLCode* token) {
  if (!m_pExpression->IsPlainAssignment()) {
    ReadIntegerValue(group, token);
    return;
  }
  const PLParsedExpression::Eval& value = m_pExpression->GetPlainValue();
  // Only an Integer's arithmetic stores a result; comparisons make truths.
  const int binary = PLIntegerOperation::BinaryOperatorOf(value.plainOp);
  if (binary < 0 || IsComparison(static_cast<PLBinaryOperator>(binary))) {
    return;
  }
  auto store = std::make_unique<PLIntegerStore>();
  store->pTarget = static_cast<const PLCodeSymbol*>(token);
  store->pLeft = static_cast<const PLCodeSymbol*>(value.token);
  store->pRight = value.plainRight;
  store->bLeftIsTarget = store->pLeft->HasSameName(store->pTarget);
  store->bRightSymbol = value.plainSymbol;
  // plainSymbol is tested first because the right token may be a literal, which must not be cast
  // to a symbol. For `n = n + 1` the left is the target and the right is not; for `n = m + n` it
  // is the other way round.
  store->bRightIsTarget =
      value.plainSymbol && static_cast<const PLCodeSymbol*>(value.plainRight)->HasSameName(store->pTarget);
  store->nOperator = value.plainOp;
  store->nBinary = binary;
  store->nEnd = m_pExpression->GetEnd();
  store->nAfter = CursorPast(group, store->nEnd);
  m_pStore = std::move(store);
}

// Reads the statement after its keyword; start is the index of the token behind it. False sends
// the statement back to its tokens, as for a `return;` without a value or a keyword not handled
// here.
bool PLParsedStatement::ParseKeyword(PLParenthesis* group, int32_t start, int32_t keyword) {
  PLCodeStream code(group);
  code.SetCursor(start);
  code.SkipMarkers();
  m_nAfterKeyword = code.GetCursor();
  int32_t end = 0;
  if (keyword == keywordReturn) {
    if (code.NextOperator(operatorSemicolon) != nullptr || code.Peek() == nullptr) {
      return false;
    }
    m_nKind = Kind::returnValue;
    m_pExpression = PLParsedExpression::Parse(group, code.GetCursor(), 0, &end);
    if (m_pExpression == nullptr) {
      return false;
    }
    PLCodeStream after(group);
    after.SetCursor(m_pExpression->GetEnd());
    // Minus one records that no ';' follows the value, so m_nAfterValue may be used as a cursor
    // only when it is not negative.
    m_nAfterValue = after.NextOperator(operatorSemicolon) != nullptr ? after.GetCursor() : -1;
    m_pReturnArithmetic = PLIntegerExpression::Read(m_pExpression->GetRoot());
    return true;
  }
  if (keyword == keywordVar) {
    m_nKind = Kind::varDeclaration;
    return ParseVarValue(group, code);
  }
  if (keyword == keywordBreak || keyword == keywordContinue) {
    m_nKind = keyword == keywordBreak ? Kind::breakJump : Kind::continueJump;
    return true;
  }
  if (keyword == keywordDo) {
    m_nKind = Kind::doLoop;
    return ParseDo(code);
  }
  if (keyword != keywordIf && keyword != keywordWhile && keyword != keywordFor && keyword != keywordSwitch) {
    return false;
  }
  PLParenthesis* head = code.NextGroup(PLParenthesis::bracketRound);
  if (head == nullptr) {
    return false;
  }
  if (keyword == keywordSwitch) {
    m_nKind = Kind::switchBlock;
    return ParseSwitch(code, head);
  }
  if (keyword == keywordFor) {
    m_nKind = Kind::forLoop;
    return ParseFor(head);
  }
  m_nKind = keyword == keywordIf ? Kind::ifElse : Kind::whileLoop;
  if (keyword == keywordIf) {
    // NextGroup has just taken the head as a single token, so the head lies one before the cursor.
    // The branches are read from this point because the cursor now stands at the first one.
    m_branches.nHeadAt = code.GetCursor() - 1;
    m_branches.pHead = head;
    m_branches.Read(code);
  }
  m_pExpression = PLParsedExpression::Parse(head, 0, 0, &end);
  return m_pExpression != nullptr;
}

bool PLParsedStatement::ParseVarValue(PLParenthesis* group, PLCodeStream& code) {
  return ReadVarValue(group, code, m_pExpression);
}

// Serves both the var statement and a for loop's initialiser. The parse goes into the member the
// caller names, since a for loop needs m_pExpression for its condition. m_pVar is set last, so it
// is non-null only after a full reading.
bool PLParsedStatement::ReadVarValue(PLParenthesis* group, PLCodeStream& code,
                                     std::unique_ptr<PLParsedExpression>& parsed) {
  // `var name = value`: the value is read as the declaration reads it.
  auto var = std::make_unique<PLVarDeclaration>();
  var->pName = code.NextSymbol(nullptr);
  var->nAfterName = code.GetCursor();
  if (var->pName == nullptr || code.NextOperator(operatorAssign) == nullptr) {
    return false;
  }
  int32_t end = 0;
  parsed = PLParsedExpression::Parse(group, code.GetCursor(), 1, &end);
  if (parsed == nullptr) {
    return false;
  }
  const PLParsedExpression::Eval& root = parsed->GetRoot();
  m_pVarArithmetic = PLIntegerExpression::Read(root);
  var->pArithmetic = m_pVarArithmetic.get();
  // When the value is not arithmetic as a whole, `var x = a[i]` is still recognised: a name with a
  // single index step. If the index itself is not arithmetic, both the array and the index pointer
  // stay null.
  if (m_pVarArithmetic == nullptr && root.operand == PLParsedExpression::OperandKind::symbol && !root.lessFollows &&
      root.steps.size() == 1 && root.steps[0].kind == PLParsedExpression::StepKind::index &&
      root.steps[0].right != nullptr) {
    m_pElementIndex = PLIntegerExpression::ReadCopied(*root.steps[0].right);
    var->pElementArray = m_pElementIndex != nullptr ? static_cast<const PLCodeSymbol*>(root.token) : nullptr;
    var->pElementIndex = m_pElementIndex.get();
  }
  // The tokens a declaration looks through for its comment once its value
  // is read: from the one after the name to the value's end.
  PLCodeStream read(group);
  read.SetCursor(parsed->GetEnd());
  var->pComment = read.FindComment(var->nAfterName);
  var->bEndsDeclaration = IsOperatorCode(read.Peek(), operatorSemicolon);
  m_pVar = std::move(var);
  return true;
}

bool PLParsedStatement::ParseDo(PLCodeStream& code) {
  // The body as the run reads it: a {} block, else one statement.
  if (code.NextGroup(PLParenthesis::bracketCurly) == nullptr) {
    code.SkipStatement();
  }
  PLParenthesis* head = code.NextKeyword(keywordWhile) != nullptr ? code.NextGroup(PLParenthesis::bracketRound) : nullptr;
  if (head == nullptr) {
    return false;
  }
  // For a do loop m_pSwitchBody holds the round group of the closing `while (...)`, not a body.
  // Code that reads this member has to look at m_nKind first.
  m_pSwitchBody = head;
  int32_t end = 0;
  m_pExpression = PLParsedExpression::Parse(head, 0, 0, &end);
  return m_pExpression != nullptr;
}

bool PLParsedStatement::ParseSwitch(PLCodeStream& code, PLParenthesis* head) {
  m_pSwitchBody = code.NextGroup(PLParenthesis::bracketCurly);
  int32_t end = 0;
  m_pExpression = PLParsedExpression::Parse(head, 0, 0, &end);
  if (m_pSwitchBody == nullptr || m_pExpression == nullptr) {
    return false;
  }
  // The labels where the run's search for one meets them: a statement
  // between them is skipped whole. A case without its ':' is an error the
  // tokens' reading raises where it meets it.
  PLCodeStream block(m_pSwitchBody);
  // Walks the top level of the switch's block only. The labels of a nested switch lie in that
  // switch's own block and are skipped with it, so they do not get into m_switchLabels.
  while (PLCode* token = block.Peek()) {
    const int32_t keyword = token->m_nKind == PLCode::kindKeyword ? static_cast<PLCodeControl*>(token)->m_nKeyword : -1;
    if (keyword != keywordCase && keyword != keywordDefault) {
      block.SkipStatement();
      continue;
    }
    block.Next();
    PLSwitchLabel label;
    label.bDefault = keyword == keywordDefault;
    label.nValueAt = block.GetCursor();
    if (label.bDefault) {
      block.NextOperator(operatorColon);
    } else if (block.FindColon() == nullptr) {
      m_switchLabels.clear();
      return false;
    }
    label.nEntry = block.GetCursor();
    label.nColonAt = label.nEntry - 1;
    // A literal label has exactly one token between `case` and ':'. With `case 5:` at index 0,
    // nValueAt is 1, nEntry 3 and nColonAt 2, so the token at 1 is looked at. `case -1:` has two
    // tokens there and does not count as a literal.
    const PLCode* only = label.nColonAt == label.nValueAt + 1 ? m_pSwitchBody->m_tokens[label.nValueAt] : nullptr;
    const PLInteger* literal =
        !label.bDefault && only != nullptr && only->m_nKind == PLCode::kindLiteral
            ? PLIntegerOperation::AsInteger(static_cast<const PLCodeLiteral*>(only)->m_pValue)
            : nullptr;
    label.bIntegerLiteral = literal != nullptr;
    label.nLiteral = literal != nullptr ? literal->GetValue() : 0;
    m_switchLabels.push_back(std::move(label));
  }
  // A switch of Integer arithmetic whose cases are all Integer literals
  // finds its entry from the value's arithmetic alone.
  bool literals = true;
  for (const PLSwitchLabel& label : m_switchLabels) {
    literals = literals && (label.bDefault || label.bIntegerLiteral);
  }
  // One case that is no Integer literal is enough to leave m_pStoreValue null. For a switch this
  // member holds the arithmetic of the switched value, and it is also null when that value is not
  // arithmetic.
  if (literals) {
    m_pStoreValue = PLIntegerExpression::Read(m_pExpression->GetRoot());
  }
  return true;
}

bool PLParsedStatement::ParseFor(PLParenthesis* head) {
  PLCodeStream code(head);
  code.Next();
  PLCode* second = code.Next();
  // A head whose second token is `in`, as in `for (key in list)`, has no condition and step to
  // parse and is left to the tokens.
  if (second != nullptr && second->m_nKind == PLCode::kindSymbol &&
      static_cast<PLCodeSymbol*>(second)->m_strName == u"in") {
    return false;
  }
  // An initialiser `var name = value ...` is read as the declaration
  // statement reads it.
  code.SetCursor(0);
  if (code.NextKeyword(keywordVar) != nullptr) {
    // The result is not checked: an initialiser that does not fit leaves m_pVar null, and the
    // condition and step are still parsed.
    ReadVarValue(head, code, m_pInitialiser);
  }
  // The initialiser ends at the head's first ';' (a declaration or an
  // expression holds none outside its groups).
  code.SetCursor(0);
  while (PLCode* token = code.Next()) {
    if (IsOperatorCode(token, operatorSemicolon)) {
      break;
    }
  }
  // In `for (i = 0; i < 9; i++)` the first ';' is token 3, so m_nConditionAt is 4, the condition
  // ends at 7 and m_nStepAt is 8.
  m_nConditionAt = code.GetCursor();
  int32_t end = m_nConditionAt;
  if (!IsOperatorCode(code.Peek(), operatorSemicolon)) {
    m_pExpression = PLParsedExpression::Parse(head, m_nConditionAt, 0, &end);
    if (m_pExpression == nullptr) {
      return false;
    }
    code.SetCursor(end);
  }
  if (code.NextOperator(operatorSemicolon) == nullptr) {
    return m_pExpression != nullptr;
  }
  m_nStepAt = code.GetCursor();
  if (code.Peek() != nullptr) {
    // A step that cannot be parsed does not fail the loop when there is a condition. m_pStep is
    // then null although m_nStepAt marks where the step's tokens begin.
    m_pStep = PLParsedExpression::Parse(head, m_nStepAt, 0, &end);
    if (m_pStep != nullptr) {
      ReadStepStore(head);
    }
  }
  // One of the two is enough, so `for (;; i++)` is kept with a null m_pExpression, which users of
  // a for loop's parse must allow for. `for (;;)` has neither and is left to the tokens.
  return m_pExpression != nullptr || m_pStep != nullptr;
}

}  // namespace Palimor
