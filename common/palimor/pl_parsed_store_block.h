// Palimor::PLStoreBlock: a loop body's {} block whose statements are all
// Integer stores (name = Integer arithmetic;), array appends
// (name.push(value);, see PLArrayAppend), element stores (name[index] =
// value; of Integer and Number arithmetic, written as the statement alone
// writes them: PLParsedEvaluator::StoreElement), other method calls of a name
// (name.member(names or literals);, see PLNativeMethodCall, run as the
// native method step runs them) or assignments of a value that starts with
// a call (name = f(...)...; or name = o.m(...)...;, the value made as the
// statement alone makes it, its variable found from the loop's kept names
// and the names held again after it, since the call may have run script
// code), read once from the parses its
// statements published. A round of the loop then runs them one after the
// other without the statement list's own work between them: each still
// enters its statement (position and description) and is tested for a stop
// request first, as the statement list does; and a block of statements
// that declare nothing never makes its frame. The first statement that
// does not take its fast way ends the fast round; the caller runs the rest
// of the block from that statement through the statement list, which tries
// that statement again and takes the general way.
//
// A while loop whose condition is a test of two Integers runs its rounds
// here too, condition and stores, while each takes its fast way; the names
// they read are found from the answers the run keeps (PLKeptNames), tested
// once a round (and again after a call that may have run script code). A
// call whose site ran its structure kernel keeps what it found for the
// run, so that the next round's call tests that instead of reading itself
// again.
//
// Once the names are held and every call has kept its kernel run, the
// rounds are fused: a round then tests once what no statement of it can
// change (a stop request or an exception, a debug listener, the kept
// answers' stamps and tables), and each statement what another thread or
// the bytes may still move (its cells and values, the call's objects,
// classes, site and views), without the entries of each statement
// (position, description, the stop test) between them. The first test that
// fails leaves the fused rounds with nothing of that statement done: the
// round goes on the usual way from it, or, at a round's start, the round
// runs the usual way. A condition of a name and a constant, stores of names
// and constants, element stores, kernel calls and assignments of a kernel
// call's value (PLAssignedKernel) are fused; a block with anything else is
// not.
//
// Kept on the loop's parse and shared by the threads that run it: made
// from published parses only, and never changed once published.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/palimor/pl_kept_names.h"
#include "common/palimor/pl_native_call_sites_step.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_types.h"

namespace Palimor {

namespace fused {
class PLRegisterNative;
}
class PLArrayAppend;
class PLCode;
class PLIntegerExpression;
class PLParenthesis;
class PLParsedExpression;
class PLParsedStatement;
class PLRegisterCall;
class PLRegisterMethod;
struct PLElementStore;
struct PLIntegerComparison;
struct PLIntegerStore;
struct PLIntegerTest;
struct PLStepStatement;
struct PLVarDeclaration;

class PLStoreBlock {
 public:
  struct Store {
    const PLIntegerStore* pStore = nullptr;  // the statement's parse's (published, never changed)
    const PLElementStore* pElement = nullptr;  // else its element store, the parse's too
    const PLArrayAppend* pAppend = nullptr;  // else the block's own reading of an append
    const PLNativeMethodCall* pCall = nullptr;  // else its reading of another call
    // With pCall, its shape when it may run inline in registers (a script
    // object's method, see PLRegisterMethod), else null.
    const PLRegisterMethod* pMethod = nullptr;
    // Else `name = f(...)...;` or `name = o.m(...)...;`: the parse after
    // the name (PLParsedExpression::GetCalledValue), the value made as the
    // statement alone makes it and assigned to the name found from the
    // loop's kept names.
    const PLParsedExpression* pAssigned = nullptr;
    // Its shape when it may run inline in registers (`name = f(Integer
    // arithmetic) ops;`, see PLRegisterCall), else null.
    const PLRegisterCall* pInline = nullptr;
    // Else `name++;` or `name--;` (the parse's), else an if (nBranch).
    const PLStepStatement* pStep = nullptr;
    // Else `var name = Integer arithmetic;` (the parse's), its name the
    // body's own: run in registers alone, where the name is a register and
    // the body makes no frame.
    const PLVarDeclaration* pDeclared = nullptr;
    // Else an element declaration or a map method call the rounds in
    // registers run alone (pl_parsed_register_natives.h), the block's
    // nNative-th.
    const fused::PLRegisterNative* pNative = nullptr;
    int32_t nNative = -1;
    int32_t nBranch = -1;                    // the if's in GetBranch, or -1
    int32_t nSwitch = -1;                    // else a switch's in GetSwitch, or -1
    // The call's number in a run's PLKeptNames (a call statement's, or an
    // assignment of `o.m(names)`'s, PLAssignedKernel), or -1.
    int32_t nKeptCall = -1;
    PLCode* pToken = nullptr;                // the statement's first token
    int32_t nAt = 0;                         // its cursor in the block
  };
  // An if of Integer stores: its condition (an Integer test or an Integer
  // comparison, the if's parse's) and its parts, each one statement alone
  // (no {} block): an Integer store, a step or another such if, read as
  // GetPart(index) (-1: no part). Only the rounds in registers run it; the
  // other ways leave the rest of the block to the statement list from it.
  struct Branch {
    const PLIntegerTest* pTest = nullptr;
    const PLIntegerComparison* pComparison = nullptr;
    int32_t nThen = -1;
    int32_t nElse = -1;
  };

  // A switch of Integer arithmetic whose labels are Integer literals and
  // default, and whose statements are parts (as an if's) and breaks: its
  // statements in order (a part's number, or kBreak), and each label's
  // place in them. From any label at most one part runs before a break or
  // the end, so a part that does not take its way leaves the switch with
  // nothing of it done. Only the rounds in registers run it.
  struct Switch {
    static constexpr int32_t kBreak = -1;
    struct Label {
      bool bDefault = false;
      int64_t nLiteral = 0;
      int32_t nAt = 0;  // in statements
    };
    const PLIntegerExpression* pValue = nullptr;  // the switch's parse's
    std::vector<Label> labels;                    // in the order a search meets them
    std::vector<int32_t> statements;
    int32_t nEnd = 0;  // the block's cursor after the switch
  };

  enum class Reading : uint8_t { stores, notStores, notYet };
  // The most statements a fused round runs, and the most parts a block's
  // ifs hold.
  static constexpr int32_t kMaxFused = 8;
  static constexpr size_t kMaxParts = 8;

  PLStoreBlock();
  ~PLStoreBlock();
  PLStoreBlock(const PLStoreBlock&) = delete;
  PLStoreBlock& operator=(const PLStoreBlock&) = delete;

  // The stores of block, or null with why: a statement that is no parsed
  // Integer store, element store, append or call (notStores), or one whose parse is
  // not published yet (notYet: the block may be read again after it ran).
  // test, when given, is the loop's condition, whose names are kept too,
  // and step a for loop's step, whose name is too (stepStore: the step's
  // store form, PLParsedStatement::GetStepStore, whose names are too).
  static std::unique_ptr<PLStoreBlock> Read(PLParenthesis* block, const PLIntegerTest* test, Reading& reading,
                                            const PLParsedExpression* step = nullptr,
                                            const PLIntegerStore* stepStore = nullptr);

  // Runs the stores in order while no stop is requested and each takes its
  // fast way: the index of the first store that did not run (GetCount()
  // when all did). The position and description are those of the last
  // statement entered, as the statement list leaves them. again is set when
  // the store that did not run may take its way in a later round (an
  // append whose call site the general reading is still to keep). kept,
  // when given, is the loop run's answers, held again here (their test
  // made) and read by the stores and calls, which keep their kernel runs
  // in it; null or not held: each name from its own answer.
  int32_t Run(PLContext* context, bool& again, PLKeptNames* kept = nullptr) const;

  // How RunRounds ended: the condition was false (the loop is done); an
  // exception or a control state was found after a round or before a store
  // (the loop's rule after a body decides); the condition could not be
  // read here (nothing of the round is done: it runs the general way); or
  // the store at from did not take its fast way (the stores before it ran:
  // the rest of the block runs the general way from it).
  // A loop with a step (a for loop's) may also end a whole round whose
  // step is left to the general reading (step).
  enum class Rounds : uint8_t { conditionFalse, stopped, general, rest, step };
  // How fused rounds ended: the condition was false, a round found a stop
  // or an exception at its start, or the fused rounds could not go on (at
  // -1: nothing of the round done; else its condition was true and the
  // stores before at ran).
  enum class Fused : uint8_t { conditionFalse, stopped, left };
  // Rounds of the while loop whose condition is test (the one Read was
  // given) and whose body is this block, names found from kept; again as
  // Run sets it when the rest is left from a store. step, when given, is a
  // for loop's step (the one Read was given), run after each whole round
  // (PLParsedEvaluator::StepInteger's form or the step's store, its name
  // read from kept; else the round ends as step); a round that ends
  // otherwise has not run it.
  Rounds RunRounds(PLContext* context, const PLIntegerTest& test, PLKeptNames& kept, int32_t& from, bool& again,
                   const PLParsedExpression* step = nullptr) const;
  const PLNameSlots& GetNameSlots() const { return m_names; }
  // The store form of the step Read was given, or null.
  const PLIntegerStore* GetStepStore() const { return m_pStepStore; }

  int32_t GetCount() const { return m_nCount; }
  const Store& GetStore(int32_t index) const { return m_stores[static_cast<size_t>(index)]; }
  const Branch& GetBranch(int32_t index) const { return m_branches[static_cast<size_t>(index)]; }
  const Switch& GetSwitch(int32_t index) const { return m_switches[static_cast<size_t>(index)]; }
  const Store& GetPart(int32_t index) const { return m_parts[static_cast<size_t>(index)]; }
  int32_t GetPartCount() const { return static_cast<int32_t>(m_parts.size()); }
  PLParenthesis* GetBlock() const { return m_pBlock; }
  // The index of the first declaration among the statements, or -1.
  int32_t GetFirstDeclared() const { return m_nFirstDeclared; }

 private:
  // Notes the names of the loop's condition and step (Read's), the step's
  // form kept: the step's name when it is `name++` or its kin, else null.
  const PLCodeSymbol* NoteLoopNames(const PLIntegerTest* test, const PLParsedExpression* step,
                                    const PLIntegerStore* stepStore);
  // Reads parsed as a declaration of one name from Integer arithmetic into
  // store; false for any other statement.
  static bool ReadDeclaration(const PLParsedStatement& parsed, Store& store);
  // Notes the names a declaration reads and the one it makes; false when
  // the name is read or declared before it in the block, or by the loop's
  // condition or step (the block is then not kept).
  bool NoteDeclared(const PLVarDeclaration& declared);
  // Reads the switch parsed (at store's token, code over the block) into
  // store; false when it is no switch or one of another form (reading:
  // notYet when a statement's parse is not published yet).
  bool ReadSwitch(const PLParsedStatement& parsed, const PLCodeStream& code, Store& store, Reading& reading);
  // Reads the statements of a switch's body from its labels into choice;
  // false when one is of another form.
  bool ReadSwitchStatements(const PLParsedStatement& parsed, Switch& choice, Reading& reading);
  // Reads the statement of parsed at store's token as an append, a call
  // or an assignment of a called value into store; false when it is none.
  bool ReadCall(const PLParsedStatement& parsed, Store& store);
  // Reads parsed as a statement the rounds in registers run with objects
  // (PLRegisterNative) into store; false when it is of another form or
  // its names cannot be kept.
  bool ReadNative(const PLParsedStatement& parsed, Store& store);
  // Reads the step or the if parsed (at store's token, code over the
  // block) into store; false when it is neither or the if is of another
  // form (reading: notYet when a part's parse is not published yet).
  bool ReadBranching(const PLParsedStatement& parsed, const PLCodeStream& code, Store& store, Reading& reading,
                     int depth);
  // The part of an if at cursor at of code: its index in m_parts, or -1
  // with reading set when it is of another form.
  int32_t ReadPart(const PLCodeStream& code, int32_t at, Reading& reading, int depth);
  // The next call's number in a run's PLKeptNames, or -1 past its room.
  int32_t NumberCall();
  // Whether an assigned value is `o.m(names)` alone, of at most
  // PLKeptCall::kArguments names (PLAssignedKernel's form).
  static bool IsKernelShape(const PLParsedExpression::Eval& called);
  // Runs store's assignment of a called value (names from kept, null:
  // each from its own answer), kept set to null when the names no longer
  // hold after it; false when it did not run.
  [[gnu::noinline]] bool RunAssigned(PLContext* context, const Store& store, PLKeptNames*& kept) const;
  // Runs store's method statement (pMethod) the way the statement list
  // runs it, where its call under the loop's kept names is left to the
  // general reading (a script object's method): the round goes on after
  // it, the names held again (kept set to null when they no longer hold).
  [[gnu::noinline]] void RunMethodStatement(PLContext* context, const Store& store, PLKeptNames*& kept) const;
  // What follows a call that did not run as its kernel, result what its
  // run answered; false when the store did not run.
  [[gnu::noinline]] static bool AfterCall(PLContext* context, PLNativeMethodCall::Result result, PLKeptNames*& kept,
                                          const PLNameSlots& names, bool& again);
  // Notes the names store and test read.
  void NoteNames(const Store& store);
  void NoteNames(const PLIntegerTest& test);
  void NoteNames(const PLIntegerExpression& expression);
  void NoteNames(const Branch& branch);
  void NoteNames(const Switch& choice);
  // Runs an element store, its names from kept (null: each from its own
  // answer); false when it did not take its fast way.
  bool RunElement(PLContext* context, const PLElementStore& store, const PLKeptNames* kept) const;
  // Whether the block's statements and test are of the forms fused rounds
  // run.
  bool CanFuse(const PLIntegerTest& test) const;

  // Runs the stores from the one at first, with or without calls among
  // them, the names read from kept (null: each from its own answer).
  // kept is set to null when the names no longer hold after a call.
  template <bool kCalls>
  [[gnu::always_inline]] int32_t RunFrom(PLContext* context, PLKeptNames*& kept, bool& again, int32_t first) const;
  // The for loop's step after a whole round (names: the kept names, still
  // held, or null); false with nothing done when it is to be evaluated.
  [[gnu::always_inline]] bool RunStep(PLContext* context, const PLKeptNames* names,
                                      const PLParsedExpression& step) const;
  // The fused rounds; whole is set when the rounds in registers ran a
  // whole round, alone when the plan was for them alone (a call or a
  // method run inline).
  Fused RunFused(PLContext* context, const PLIntegerTest& test, const PLParsedExpression* step, PLKeptNames& kept,
                 int32_t& at, bool& whole, bool& alone) const;

  PLParenthesis* m_pBlock = nullptr;
  std::vector<Store> m_stores;
  std::vector<Branch> m_branches;
  std::vector<Switch> m_switches;
  std::vector<Store> m_parts;  // the ifs' parts
  std::vector<std::unique_ptr<PLArrayAppend>> m_appends;
  std::vector<std::unique_ptr<PLNativeMethodCall>> m_calls;
  std::vector<std::unique_ptr<PLRegisterCall>> m_inlineCalls;
  std::vector<std::unique_ptr<PLRegisterMethod>> m_methods;
  std::vector<std::unique_ptr<fused::PLRegisterNative>> m_natives;
  int32_t m_nCount = 0;   // of m_stores
  bool m_bCalls = false;  // an element store, an append or a call is among them
  bool m_bFusable = false;  // CanFuse for the loop's test
  bool m_bValued = false;   // a store of arithmetic is among them, or the step is one
  bool m_bAssigned = false;  // an assignment of a called value is among them
  bool m_bBranching = false;  // a step, an if or a declaration is among them (run in registers alone)
  bool m_bInline = false;     // a call that may run inline is among them (in registers alone too)
  int32_t m_nFirstDeclared = -1;
  int32_t m_nNumberedCalls = 0;  // calls given a number in a run's PLKeptNames
  // A for loop's step: the slot and operator of `name++` and its kin (-1:
  // of another form), or its store form.
  int m_nStepSlot = -1;
  int32_t m_nStepOp = 0;
  const PLIntegerStore* m_pStepStore = nullptr;  // the loop's parse's
  PLNameSlots m_names;
};

}  // namespace Palimor
