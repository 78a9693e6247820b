// Palimor::PLParsedStatement: the parsed expressions of one statement, made
// the first time the statement runs and kept on its first token (freed with
// it): the statement that starts with a name (what follows the name), an
// expression statement, and the conditions, steps and values of `if`,
// `while`, `for` and `return`. Each parse carries the function that runs it,
// chosen once when it is made (pl_statements.cpp), so that a statement list
// calls it straight from the token with no switch on the statement's form;
// the handlers still read keywords, groups and bodies from the tokens and
// take the parsed expressions in place of reading them again. Several
// threads may run one tree: the first parse published wins and never changes
// afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_types.h"

namespace Palimor {

class PLCode;
class PLCodeSymbol;
class PLIntegerExpression;
class PLMemberStore;
class PLParenthesis;
class PLParsedExpression;
class PLStoreBlock;

// Where the parts of an `if` are, read from the cursor after its condition:
// each part a {} block or one statement, the else part when there is one.
struct PLIfBranches {
  int32_t nHeadAt = -1;  // the condition's group's cursor, when parsed
  PLParenthesis* pHead = nullptr;
  int32_t nThenAt = 0;
  PLParenthesis* pThenBlock = nullptr;
  int32_t nElseAt = -1;  // after `else`; -1 without an else part
  PLParenthesis* pElseBlock = nullptr;
  int32_t nEnd = 0;  // after the last part

  void Read(PLCodeStream code);
  // The condition's group at code's cursor, code moved past it; null when
  // there is none (the statement's error).
  PLParenthesis* NextHead(PLCodeStream& code) const {
    if (code.GetCursor() != nHeadAt) {
      return code.NextGroup(PLParenthesis::bracketRound);
    }
    code.SetCursor(nHeadAt + 1);
    return pHead;
  }
};

// The statement `name = left op right;` whose right side is a name or a
// literal, read once: the tokens and whether each operand names the
// assigned variable itself (found once for both); or `name = value;` whose
// value is Integer arithmetic alone (pValue).
struct PLIntegerStore {
  const PLCodeSymbol* pTarget = nullptr;
  const PLIntegerExpression* pValue = nullptr;  // owned by the statement's parse
  const PLCodeSymbol* pLeft = nullptr;
  PLCode* pRight = nullptr;  // a symbol or a literal
  bool bLeftIsTarget = false;
  bool bRightSymbol = false;
  bool bRightIsTarget = false;
  int32_t nOperator = 0;  // the operator code (pl_syntax.h)
  int32_t nBinary = 0;    // the Integer's arithmetic operator it calls (PLBinaryOperator)
  int32_t nEnd = 0;       // the cursor of the closing ';'
  // Where the statement leaves its stream: past that ';' as the stream's
  // Next moves from nEnd (a statement's parse runs on its whole group).
  int32_t nAfter = 0;
};

// The statement `name[index] = value;` whose index and value are Integer
// and Number arithmetic, names or literals (PLIntegerExpression), read once:
// what an element of an array is written from in place.
struct PLElementStore {
  const PLCodeSymbol* pArray = nullptr;
  const PLIntegerExpression* pIndex = nullptr;  // owned by the statement's parse
  const PLIntegerExpression* pValue = nullptr;  // owned by the statement's parse
  int32_t nEnd = 0;                             // the cursor of the closing ';'
};

// The statement `name++;` or `name--;` (named: its first token is the
// name), or `++name;` or `--name;`, read once: the name it moves, its
// operator (++ or --) and the cursor of the closing ';'.
struct PLStepStatement {
  const PLCodeSymbol* pName = nullptr;
  int32_t nOperator = 0;
  int32_t nEnd = 0;
  int32_t nAfter = 0;  // as PLIntegerStore's
  bool bNamed = false;
};

// The first name of `var name = value ...` and what its declaration reads
// around it, read once: the cursor after the name, the value's Integer and
// Number arithmetic (PLIntegerExpression: no name or literal alone) when it
// is that, and the first comment from the name to the value's end, which
// becomes the variable's description.
struct PLVarDeclaration {
  PLCodeSymbol* pName = nullptr;
  int32_t nAfterName = 0;
  const PLIntegerExpression* pArithmetic = nullptr;  // owned by the statement's parse
  // A value `array[index]`: the array's name and the index's steps (owned
  // by the statement's parse), or null.
  const PLCodeSymbol* pElementArray = nullptr;
  const PLIntegerExpression* pElementIndex = nullptr;
  PLDescription* pComment = nullptr;
  // The value is the declaration's last: a `;` follows where its parse
  // ends, so a run that reads it as parsed ends the declaration there.
  bool bEndsDeclaration = false;
};

// A condition `left op right` whose right side is a name or a literal,
// read once: what a condition of two Integers is tested from.
struct PLIntegerTest {
  const PLCodeSymbol* pLeft = nullptr;
  // A symbol or a literal; null for a negated literal (`i > -3`), whose
  // value is nRight.
  PLCode* pRight = nullptr;
  bool bRightSymbol = false;
  // A literal's Integer value, read at the parse (a literal's object never
  // changes); a literal of another value is no Integer at any run.
  bool bRightInteger = false;
  // `name < Integer literal`, a recursion's usual test, whose if takes a
  // runner of its own that reads neither the operator nor the literal's kind.
  bool bLessThanLiteral = false;
  int64_t nRight = 0;
  int32_t nBinary = 0;  // the Integer's operator it calls (PLBinaryOperator)
  // The levels of evaluation the general reading enters for the test.
  int32_t nDepth = 1;
};

// A condition of Integer arithmetic that no PLIntegerTest reads, read once:
// `left op right` with op a comparison and each side arithmetic of names,
// Integer literals and elements (`a[i] == 1`, `(n & 1) == 0`,
// `i % 7 < 3`), or arithmetic alone, true when nonzero (`n & 1`). A name
// alone on the left of == or != is left to the general reading, which
// compares what a variable holds by that value's own rule.
struct PLIntegerComparison {
  const PLIntegerExpression* pLeft = nullptr;   // owned by the statement's parse
  const PLIntegerExpression* pRight = nullptr;  // owned by the statement's parse; null: the truth of pLeft
  int32_t nBinary = 0;  // the comparison (PLBinaryOperator) when there is a right side
  int32_t nDepth = 0;   // the most evaluation levels either side counts
  // The right side is an Integer literal alone, of that value: what its
  // steps would give at every run, read without them.
  bool bRightLiteral = false;
  int64_t nRightLiteral = 0;
};

// One label of a switch block, read once: a case's value (the tokens up to
// its ':') or the default, and where the block's run starts when the label
// is chosen.
struct PLSwitchLabel {
  bool bDefault = false;
  int32_t nValueAt = 0;  // a case's first token
  int32_t nColonAt = 0;  // its ':'
  int32_t nEntry = 0;    // after the label
  // The value is an Integer literal alone, of that value: compared with an
  // Integer without making its copy.
  bool bIntegerLiteral = false;
  int64_t nLiteral = 0;
};

// The `else if` parts after an if of an Integer test, in order, that test
// the same name as that if against an Integer literal with a comparison
// (`if (r == 0) ... else if (r == 1) ... else if (r < 5) ...`): each link's
// test and its if's parts. Nothing runs between two tests of a chain, so
// all its tests are read from the one value the first test read.
struct PLIfChainLink {
  const PLIntegerTest* pTest;
  const PLIfBranches* pBranches;
};
struct PLIfChain {
  std::vector<PLIfChainLink> links;
};

class PLParsedStatement {
 public:
  // Runs the statement whose first token is token, at code's cursor, and
  // leaves code after it.
  using Runner = void (*)(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                          const PLParsedStatement& parsed);
  // The same in a block whose frame is still owed (owed true): the frame is
  // made (owed cleared) before anything that needs it, which the forms with
  // such a runner seldom meet (no declaration, no call).
  using FrameFreeRunner = void (*)(PLContext* context, PLCodeStream& code, PLClass* current, PLCode* token,
                                   const PLParsedStatement& parsed, bool& owed);

  enum class Kind : uint8_t {
    tokens,
    named,
    expression,
    ifElse,
    whileLoop,
    doLoop,
    forLoop,
    returnValue,
    switchBlock,
    breakJump,
    continueJump,
    varDeclaration
  };

  PLParsedStatement();
  ~PLParsedStatement();
  PLParsedStatement(const PLParsedStatement&) = delete;
  PLParsedStatement& operator=(const PLParsedStatement&) = delete;

  // The parsed statement starting at code's cursor (token is the one
  // there), or null when it is left to the tokens: a stream over part of a
  // group, a statement marker, a form not parsed, or parsed forms turned off.
  static const PLParsedStatement* Find(const PLCodeStream& code, PLCode* token);
  // Turns the parsed forms on or off for every machine (on by default); a
  // way to run the same programs on both readings and compare them.
  static void SetEnabled(bool enabled) { __atomic_store_n(&s_bEnabled, enabled, __ATOMIC_RELAXED); }
  // Inline: every statement list asks.
  static bool IsEnabled() { return __atomic_load_n(&s_bEnabled, __ATOMIC_RELAXED); }
  // Frees the parse kept on token.
  static void Free(PLCode* token);
  // The parse already published on token (a stream over its whole group
  // assumed), else null: not parsed yet, or left to the tokens.
  static const PLParsedStatement* Held(const PLCode* token) {
    const PLParsedStatement* held = __atomic_load_n(&token->m_pParsed, __ATOMIC_ACQUIRE);
    return held != nullptr && held->m_pRunner != nullptr ? held : nullptr;
  }

  Runner GetRunner() const { return m_pRunner; }
  // The runner a statement list calls, which may run statements after this
  // one in the list too (a run of member stores on one variable); the
  // others run this statement alone.
  Runner GetListRunner() const { return m_pListRunner; }
  // Null for a form that always needs its block's frame.
  FrameFreeRunner GetFrameFreeRunner() const { return m_pFrameFree; }
  // Whether this is an if whose test is read from the values (an Integer
  // test or a comparison of Integer arithmetic, its frame-free runner's):
  // as a part of an if (`else if`), the if that chose it tests it.
  bool IsTestedIf() const { return m_bTestedIf; }
  // The `name = left op right;` form, or null.
  const PLIntegerStore* GetIntegerStore() const { return m_pStore.get(); }
  // A return's value when it is Integer and Number arithmetic
  // (PLIntegerExpression: no name alone), or null.
  const PLIntegerExpression* GetReturnArithmetic() const { return m_pReturnArithmetic.get(); }
  // A `var` declaration's first name, or null.
  const PLVarDeclaration* GetVarDeclaration() const { return m_nKind == Kind::varDeclaration ? m_pVar.get() : nullptr; }
  // A for loop's initialiser `var name = value ...`: its first name and
  // that name's value, read as the declaration statement's are; null for
  // any other initialiser.
  const PLVarDeclaration* GetInitialiser() const { return m_pInitialiser != nullptr ? m_pVar.get() : nullptr; }
  const PLParsedExpression* GetInitialiserValue() const { return m_pInitialiser.get(); }
  // The `name++;` form and its kin, or null.
  const PLStepStatement* GetStepStatement() const { return m_pStepStatement.get(); }
  // The `name[index] = value;` form, or null.
  const PLElementStore* GetElementStore() const { return m_pElementStore.get(); }
  // The `name.member = operand;` form, or null.
  const PLMemberStore* GetMemberStore() const { return m_pMemberStore.get(); }
  // The value of `name.member = value;` when it is Integer arithmetic
  // (PLIntegerExpression: no name or literal alone), or null.
  const PLIntegerExpression* GetMemberValue() const { return m_pMemberValue.get(); }
  // The condition of an if, while or for of the form `left op right`, or
  // null.
  const PLIntegerTest* GetIntegerTest() const { return m_pTest.get(); }
  // The condition as Integer arithmetic compared when no PLIntegerTest
  // reads it, or null.
  const PLIntegerComparison* GetIntegerComparison() const { return m_pComparison.get(); }

  Kind GetKind() const { return m_nKind; }
  // A keyword statement's cursor past its keyword and the statement
  // markers after it, read at the parse: a runner is given the whole group
  // with the cursor at the keyword, so skipping them again would end there.
  int32_t GetAfterKeyword() const { return m_nAfterKeyword; }
  // A return's cursor past the ';' after its value, read at the parse as
  // the run would read it from the value's end; -1 when no ';' is there.
  int32_t GetAfterValue() const { return m_nAfterValue; }
  // The expression after the name, of the statement, of the condition or of
  // the returned value; null when left to the tokens.
  const PLParsedExpression* GetExpression() const { return m_pExpression.get(); }
  // A for's step (null: left to the tokens or empty), and the cursors of its
  // condition and step in the head; the parse holds when the run finds them
  // in the same places.
  const PLParsedExpression* GetStep() const { return m_pStep.get(); }
  int32_t GetConditionAt() const { return m_nConditionAt; }
  int32_t GetStepAt() const { return m_nStepAt; }
  // A for's step of the form `name op= value` or `name = value` whose value
  // is Integer and Number arithmetic (`j += i`, `i += 2`, `i = i * 2`), read
  // as the statement of that form is: stored as that statement stores it,
  // the value dropped. Null for any other step.
  const PLIntegerStore* GetStepStore() const { return m_pStepStore.get(); }
  // An if's parts.
  const PLIfBranches& GetBranches() const { return m_branches; }
  // A switch's block and its labels in the block's order (the statements
  // between them are never read to find a label).
  PLParenthesis* GetSwitchBody() const { return m_pSwitchBody; }
  const std::vector<PLSwitchLabel>& GetSwitchLabels() const { return m_switchLabels; }
  // A switch's value as Integer arithmetic when every case is an Integer
  // literal (null otherwise).
  const PLIntegerExpression* GetSwitchInteger() const { return m_nKind == Kind::switchBlock ? m_pStoreValue.get() : nullptr; }
  // A do loop's condition group (after its body and `while`).
  PLParenthesis* GetDoCondition() const { return m_pSwitchBody; }
  // The stores of block, this loop's body, when its statements are all
  // Integer stores (PLStoreBlock), else null; again is set when the block
  // should be asked for again after it ran (a statement not parsed yet).
  // The first reading published is kept; threads share it.
  const PLStoreBlock* GetStoreBlock(PLParenthesis* block, bool& again) const;
  // What an if's runner found its part to be, kept once known (the part's
  // own parse, once published, never changes): the part's first token for
  // the form that runner takes itself, else null. False until one run kept
  // it; threads that find it at once keep the same answer.
  bool KnowsPart(PLCode*& token) const {
    if (!__atomic_load_n(&m_bPartKnown, __ATOMIC_ACQUIRE)) {
      return false;
    }
    token = __atomic_load_n(&m_pPart, __ATOMIC_RELAXED);
    return true;
  }
  void KeepPart(PLCode* token) const {
    __atomic_store_n(&m_pPart, token, __ATOMIC_RELAXED);
    __atomic_store_n(&m_bPartKnown, true, __ATOMIC_RELEASE);
  }
  // This if's chain (PLIfChain; group: the group its tokens are in), read
  // once its links' parses are published and kept; null while one is still
  // to be parsed (asked again at the next run; after many runs the links
  // parsed so far are kept). Threads that read it at once keep the first
  // one published.
  const PLIfChain* GetChain(PLParenthesis* group) const {
    const PLIfChain* held = __atomic_load_n(&m_pChain, __ATOMIC_ACQUIRE);
    return held != nullptr ? held : ReadChain(group);
  }
  // Whether symbol has the name this if's Integer test reads on its left.
  // A symbol found to have it is kept (a token's name never changes), so
  // the test before it in a chain, always the same token, is compared by
  // its address from then on; threads may keep either such symbol.
  bool LeftNamedAs(const PLCodeSymbol* symbol) const {
    if (__atomic_load_n(&m_pLeftNamesake, __ATOMIC_RELAXED) == symbol) {
      return true;
    }
    if (!symbol->HasSameName(m_pTest->pLeft)) {
      return false;
    }
    __atomic_store_n(&m_pLeftNamesake, symbol, __ATOMIC_RELAXED);
    return true;
  }

 private:
  static bool s_bEnabled;

  static std::unique_ptr<PLParsedStatement> Parse(PLParenthesis* group, int32_t start, PLCode* token);
  bool ParseKeyword(PLParenthesis* group, int32_t start, int32_t keyword);
  bool ParseFor(PLParenthesis* head);
  bool ParseSwitch(PLCodeStream& code, PLParenthesis* head);
  bool ParseDo(PLCodeStream& code);
  bool ParseVarValue(PLParenthesis* group, PLCodeStream& code);
  // The first name of `var name = value` at code's cursor (after `var`)
  // into m_pVar, its value into parsed; false when it is not of that form.
  bool ReadVarValue(PLParenthesis* group, PLCodeStream& code, std::unique_ptr<PLParsedExpression>& parsed);
  void ReadIntegerStore(PLParenthesis* group, PLCode* token);
  void ReadIntegerValue(PLParenthesis* group, PLCode* token);
  // Reads m_pStep as GetStepStore's form, when it is one.
  void ReadStepStore(PLParenthesis* head);
  void ReadElementStore(PLParenthesis* group, PLCode* token);
  // Reads m_pStepStatement when the statement is of that form.
  void ReadStepStatement(PLParenthesis* group, PLCode* token);
  void ReadMemberValue(PLParenthesis* group);
  void ReadIntegerTest();
  // Reads m_pTest from the condition `name op -literal` (its right side a
  // negated Integer literal); false when it is of another form.
  bool ReadNegatedIntegerTest();
  const PLIfChain* ReadChain(PLParenthesis* group) const;
  void ReadIntegerComparison();
  // Chooses m_pRunner, m_pListRunner and m_pFrameFree for the parse
  // (pl_statements.cpp).
  void ChooseRunners();
  void ChooseOwnRunners();

  Runner m_pRunner = nullptr;
  Runner m_pListRunner = nullptr;
  FrameFreeRunner m_pFrameFree = nullptr;
  std::unique_ptr<PLIntegerStore> m_pStore;
  std::unique_ptr<PLMemberStore> m_pMemberStore;
  std::unique_ptr<PLIntegerTest> m_pTest;
  std::unique_ptr<PLIntegerComparison> m_pComparison;
  std::unique_ptr<PLIntegerExpression> m_pComparedLeft;
  std::unique_ptr<PLIntegerExpression> m_pComparedRight;
  std::unique_ptr<PLIntegerExpression> m_pStoreValue;  // a store's value, or a switch's
  std::unique_ptr<PLElementStore> m_pElementStore;
  std::unique_ptr<PLStepStatement> m_pStepStatement;
  std::unique_ptr<PLIntegerExpression> m_pElementIndex;
  std::unique_ptr<PLIntegerExpression> m_pReturnArithmetic;
  std::unique_ptr<PLIntegerExpression> m_pMemberValue;
  std::unique_ptr<PLVarDeclaration> m_pVar;
  std::unique_ptr<PLIntegerExpression> m_pVarArithmetic;
  Kind m_nKind = Kind::tokens;
  std::unique_ptr<PLParsedExpression> m_pExpression;
  std::unique_ptr<PLParsedExpression> m_pStep;
  std::unique_ptr<PLParsedExpression> m_pInitialiser;  // a for loop's `var` initialiser's first value
  std::unique_ptr<PLIntegerStore> m_pStepStore;
  std::unique_ptr<PLIntegerExpression> m_pStepValue;
  int32_t m_nConditionAt = -1;
  int32_t m_nStepAt = -1;
  int32_t m_nAfterKeyword = -1;
  int32_t m_nAfterValue = -1;
  PLIfBranches m_branches;
  PLParenthesis* m_pSwitchBody = nullptr;  // a switch's block, or a do loop's condition group
  std::vector<PLSwitchLabel> m_switchLabels;
  // Published once by GetStoreBlock (owned unless it is the mark of a body
  // that is no store block).
  mutable PLStoreBlock* m_pStoreBlock = nullptr;
  // Published once by GetChain (owned), and the runs that found a link
  // not parsed yet.
  mutable PLIfChain* m_pChain = nullptr;
  mutable uint32_t m_nChainTries = 0;
  mutable PLCode* m_pPart = nullptr;
  mutable bool m_bPartKnown = false;
  mutable const PLCodeSymbol* m_pLeftNamesake = nullptr;  // LeftNamedAs
  bool m_bTestedIf = false;                               // IsTestedIf
};

}  // namespace Palimor
