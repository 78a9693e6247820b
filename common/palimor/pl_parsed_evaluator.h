// Palimor::PLParsedEvaluator: runs parsed expressions and statements on a
// context, step for step as the token reading runs the same tokens: the same
// look-ups, operator calls, references, positions, depth counts and texts
// in the same order. The parts both readings share (a call's arguments and
// call, an index, the names that are constants, a statement that starts with
// a name) live here once; the token reading hands them its own readers.
#pragma once

#include <cstdint>

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_call_receiver.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_constant_names.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_native_call_sites.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/system/s_array.h"
#include "common/system/s_limits.h"
#include "common/system/s_stack_guard.h"

namespace Palimor {

class PLInteger;
class PLIntegerExpression;
struct PLIntegerStore;
struct PLStepStatement;
class PLKeptNames;
struct PLElementStore;
struct PLElementRead;
struct PLIntegerTest;
struct PLIntegerComparison;

class PLParsedEvaluator {
 public:
  // What context->Evaluate(code, precedence) answers for the expression
  // parsed at code's cursor, with code moved past it as that reading moves
  // it. A first name that turns out to be a class read as a generic type
  // hands the whole expression to the tokens.
  static PLObject* Evaluate(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code);
  // The operators parsed after a value (reference taken over), as
  // EvaluateOperators reads them; code is moved past them. name, when
  // given, is the name value was found for: a plain operation's operand of
  // that name takes value itself.
  static PLObject* EvaluateOperators(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code,
                                     PLObject* value, const PLCodeSymbol* name = nullptr);

  // The value of an expression parsed as one name alone that PeekVariable
  // finds (the variable's target when it is a cell), with one reference
  // taken as the cell's target is read, code moved past it; null with
  // nothing done otherwise (a constant, a class, a name to walk for,
  // nesting at its cap), and the caller evaluates as usual. What Evaluate
  // would answer, without the reference on the variable.
  static PLObject* PeekNamedValue(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code,
                                  bool& found);

  // Right after PeekNamedValue found nothing for parsed: the constant an
  // expression parsed as one name reads as (`true`, `false`, `null`,
  // `undefined`) when the name's kept answer says it is nowhere and no
  // class has it, the new value Evaluate would give, code moved past it;
  // null with nothing done otherwise.
  static PLObject* NamedConstant(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code);

  // The constants a name found nowhere reads as; none for any other name.
  using ConstantName = PLConstantName;
  // Which of them an expression parsed as one name alone names (none for
  // any other expression).
  static ConstantName ConstantNameOf(const PLParsedExpression& parsed);
  // The constant a name of kind (not none) parsed alone reads as, straight
  // from the name's kept answer: when that answer holds and says the name
  // is nowhere and no class has it, the new value Evaluate would give, code
  // moved past the name; null with nothing done otherwise (the name is a
  // variable's, or must be walked for), for the usual reading.
  static PLObject* KeptConstant(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code,
                                ConstantName kind);

  // The statement that starts with a name (PLContext::RunNamedStatement);
  // rest, when given, is the parse of what follows the name.
  static bool RunNamedStatement(PLContext* context, PLCodeStream& code, PLClass* current,
                                PLDescription* description, const PLParsedExpression* rest);
  // The statement `name.member = value;` (code at its name, rest the parse
  // after the name, value its value read as Integer arithmetic) whose name
  // the short look-up finds holding an object literal or map with that
  // member (FindObjectMemberToAssign): stored as StoreMemberInteger stores
  // it, code moved past the statement. False with nothing done otherwise.
  static bool RunMemberIntegerStore(PLContext* context, PLCodeStream& code, const PLParsedExpression& rest,
                                    const PLIntegerExpression& value);
  // The statement `name.member = operand;` (rest the parse after the name,
  // variable what the name found), when the member is a structure's scalar
  // one and the operand a literal or a name found without a walk: the
  // operand written straight into the member's bytes, code moved past the
  // statement. False with nothing done otherwise.
  static bool RunStructureMemberStore(PLContext* context, PLCodeStream& code, PLObject* variable,
                                      const PLParsedExpression& rest);
  // For the statement `name.member = value;` (rest the parse after the
  // name, variable what the name found): when variable is a cell that is no
  // constant holding an object literal (or map) with a public member of that
  // name whose value is no class, and the object's class has no function of
  // that name, the member (one reference), as the member step would find it;
  // null with nothing done otherwise.
  static PLObject* FindObjectMemberToAssign(PLContext* context, PLObject* variable, const PLParsedExpression& rest);

  // The statement store describes (code at its name), when its variable is
  // an untyped cell holding an Integer and its operands are Integers: the
  // result is written into that Integer when nothing else holds it, else a
  // new Integer takes its place in the cell; code is moved past the
  // statement. False otherwise (RunNamedStatement then runs
  // it the same way it would have), with nothing done that it would not do
  // again.
  static bool RunIntegerStore(PLContext* context, PLCodeStream& code, const PLIntegerStore& store);
  // The same without a stream: the caller knows where the statement ends.
  static bool StoreInteger(PLContext* context, const PLIntegerStore& store);
  // The statement `name = f(arguments)...;` or `name = o.m(arguments)...;`
  // as a loop's block of stores runs it (the statement entered, symbol its
  // name and rest the parse after it, GetCalledValue not null): its variable
  // found from kept, the loop's names held (null: by the short look-up,
  // after the test of a class of that name that the statement list makes
  // first). False with nothing done when it does not apply.
  static bool StoreCalledValue(PLContext* context, const PLCodeSymbol* symbol, const PLParsedExpression& rest,
                               const PLKeptNames* kept);
  // The name whose object a called value's method is called on, when that
  // value is a method's call on a name that reads no constant (the name
  // StoreCalledValue reads from the kept names), else null.
  static const PLCodeSymbol* MethodReceiverName(const PLParsedExpression::Eval& called);
  // The value of expression (a return's) as the general reading gives it,
  // a new Integer or Number, run on Integers and Numbers together
  // (PLMixedArithmetic) with its names found as an Integer store finds
  // them; null with nothing done where that refuses.
  static PLObject* EvaluateArithmetic(PLContext* context, const PLIntegerExpression& expression);
  // The same value before its object is made: an Integer's (nInteger) unless
  // kind is real; false with nothing done where it refuses.
  static bool ArithmeticValue(PLContext* context, const PLIntegerExpression& expression,
                              PLMixedArithmetic::Value& value);
  // The statement store describes (code at its name), when its name's
  // variable holds an array (no constant) whose element at the index is an
  // Integer or a packed slot, and the index and value are Integers and
  // Numbers: the value assigned into that element as the general reading
  // assigns it (PLArray::AssignIntegerElement), code moved past the
  // statement. False with nothing done otherwise.
  static bool RunElementStore(PLContext* context, PLCodeStream& code, const PLElementStore& store);
  // The element `symbol[index]` from its parse (pl_parsed_element_read.h).
  static bool ReadElementOfParse(PLContext* context, const PLCodeSymbol* symbol, const PLIntegerExpression& index,
                                 PLElementRead& read);
  // The same write with the names read from the answers a loop keeps (a
  // loop's block of stores), the cursor left to the caller.
  static bool StoreElement(PLContext* context, const PLElementStore& store, const PLKeptNames& kept);
  // Whether StoreElement's way may run for store at all in the context's
  // state (the levels its general reading counts, Integers that stay
  // Integers), for names a loop keeps (no class among them): what a loop's
  // fused rounds test once for the rounds' stores.
  static bool TakesKeptElementWay(PLContext* context, const PLElementStore& store);
  // The last part of that write: value into the element index of the array
  // that variable (no constant) holds or is, as StoreElement writes it once
  // it has read its index and value. False with nothing done where that
  // way is not taken.
  static bool WriteIntegerElement(PLContext* context, PLObject* variable, uint32_t index, int64_t value);
  // The same with the names read from the answers a loop keeps (inline:
  // pl_parsed_evaluator_integers.h).
  [[gnu::always_inline]] static inline bool StoreInteger(PLContext* context, const PLIntegerStore& store,
                                                         const PLKeptNames& kept);
  // The store of store's value of Integer and Number arithmetic (pValue)
  // into cell, the untyped cell, no constant, that its name found, the
  // names read from kept: as StoreInteger stores it once it has found and
  // tested the cell (inline: pl_parsed_evaluator_integers.h).
  [[gnu::always_inline]] static inline bool StoreValueInto(PLContext* context, const PLIntegerStore& store,
                                                           PLPointer* cell, const PLKeptNames& kept);

  // A step whose value is dropped (a for loop's), parsed as `name++`,
  // `name--`, `++name` or `--name` alone, whose variable holds an Integer
  // (or is one) and is no constant: the Integer moves by one in place, as
  // its operator moves it, without the copy of the value before it that
  // nothing reads. False with nothing done otherwise.
  static bool StepInteger(PLContext* context, const PLParsedExpression& step);
  // The name such a step moves and its operator (++ or --), or null when
  // step is of another form.
  static const PLCodeSymbol* IntegerStepName(const PLParsedExpression& step, int32_t& op);
  // The move of the Integer that variable (found as PeekKeptVariable finds
  // it) holds or is, by op, as StepNamedInteger moves it; false with
  // nothing done when it holds none or is a constant.
  static bool StepIntegerOf(PLContext* context, PLObject* variable, int32_t op);
  // Whether the evaluation levels the general reading counts for such a
  // step (a prefix's operand is one more) are within the cap: it raises
  // past it.
  static bool HasRoomForStep(const PLContext* context) {
    return context->m_nEvaluateDepth + 2 <= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth);
  }
  // Whether the levels the general reading enters for test are within the
  // cap.
  static inline bool HasRoomForTest(const PLContext* context, const PLIntegerTest& test);
  // Whether the levels of an Integer store of value (the statement's own,
  // its assignment's, then the value's) are within the cap.
  static inline bool HasRoomForStoreOf(const PLContext* context, const PLIntegerExpression& value);
  // Whether the context's state lets `name = o.m(names);` run its site's
  // kernel as the call would run bare: no control state, no pending return
  // value, room for the levels the statement's general way counts before it
  // reads an argument (the assignment's, the value's, the argument's).
  static bool RunsAssignedCallBare(const PLContext* context) {
    return context->GetControlState() == controlNone && context->m_pReturnValue == nullptr &&
           context->m_nEvaluateDepth + 3 <= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth);
  }
  // Whether a script call made from here would pass the call depth cap
  // and the native stack guard, with room to spare for the frames between
  // (a call's own test raises where this answers false).
  static bool HasRoomForCall(const PLContext* context) {
    constexpr size_t kCallStackRoom = 64 * 1024;
    return context->m_nCallDepth + 1 < SSystem::kMaxScriptCallDepth &&
           SSystem::GetRemainingStackBytes() > SSystem::kMinScriptStackBytes + kCallStackRoom;
  }
  // Whether an argument of `name = f(...)...;` has room for the levels the
  // statement's general way counts before its arithmetic (the
  // assignment's, the value's, the argument's) and the arithmetic's own.
  static bool HasRoomForArgument(const PLContext* context, const PLIntegerExpression& value);
  // The assignment of value (its reference taken) to the variable target,
  // as the statement's general way assigns.
  static void AssignToVariable(PLContext* context, PLObject* target, PLObject* value) {
    context->AssignToVariable(target, value);
  }
  // The statement `name++;` or `name--;` (rest the parse after the name)
  // moved the same way, code moved past it; false with nothing done
  // otherwise.
  static bool RunIntegerStepStatement(PLContext* context, PLCodeStream& code, const PLCodeSymbol* symbol,
                                      const PLParsedExpression& rest);
  // The statement step reads (`name++;`, `--name;`) moved the same way
  // where the statement's general reading would reach that move, code moved
  // past its ';'; false with nothing done otherwise.
  static bool RunStepStatement(PLContext* context, PLCodeStream& code, const PLStepStatement& step);

  // The truth of the condition test describes when both its operands are
  // Integers (or the cells of ones): false when they are not, and the
  // condition is then evaluated as usual.
  static bool IntegerTruth(PLContext* context, const PLIntegerTest& test, bool& truth);
  // The same inline, for an if's run of its own test (pl_parsed_evaluator_integers.h).
  [[gnu::always_inline]] static inline bool IntegerTruthHere(PLContext* context, const PLIntegerTest& test,
                                                             bool& truth);
  // The same answering the variable the test read for its left name
  // (borrowed): an Integer, or the cell of one.
  [[gnu::always_inline]] static inline bool IntegerTruthHere(PLContext* context, const PLIntegerTest& test,
                                                             bool& truth, PLObject*& left);
  // The same for a test `name < Integer literal` (PLIntegerTest::bLessThanLiteral).
  [[gnu::always_inline]] static inline bool LessThanLiteralHere(PLContext* context, const PLIntegerTest& test,
                                                                bool& truth, PLObject*& left);
  // The same with the names found by names.Find (as PLIntegerNames' finders
  // find them); tested, when given, is set to the variable read on the
  // left. kLess: the test is known to be `name < Integer literal`
  // (PLIntegerTest::bLessThanLiteral), so neither its operator nor its right
  // operand's kind is read at the run.
  template <class Names, bool kLess = false>
  [[gnu::always_inline]] static bool IntegerTruthWith(PLContext* context, const PLIntegerTest& test, bool& truth,
                                                      const Names& names, PLObject** tested = nullptr);
  // The same with the names read from the answers a loop keeps (inline:
  // pl_parsed_evaluator_integers.h).
  [[gnu::always_inline]] static inline bool IntegerTruth(PLContext* context, const PLIntegerTest& test, bool& truth,
                                                         const PLKeptNames& kept);
  // Whether the context's state lets a test and stores of Integers take
  // their own ways (room for the test's evaluation level, Integers that
  // stay Integers): what a loop's fused rounds test once.
  static inline bool TakesIntegerWays(const PLContext* context);

  // The truth of a condition read as Integer arithmetic compared
  // (PLIntegerComparison), its names found as PeekVariable finds them, as
  // the general reading would give it, with no object made: false with
  // nothing done where an operand is no Integer (or the cell of one), an
  // index is past the elements held, a division is by zero, near the
  // nesting cap or while Integers are made as Numbers; the condition is
  // then evaluated as usual.
  static bool ComparisonTruth(PLContext* context, const PLIntegerComparison& comparison, bool& truth);

  // The truth of a condition parsed as one operator on two Integers (plain
  // names or a literal), read without a value object: false when the
  // condition is of another form, which the caller then evaluates as usual.
  // code is moved past the condition as Evaluate moves it.
  static bool PlainIntegerTruth(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code,
                                bool& truth);

  // Whether value, an Integer or the cell of one, equals an Integer
  // literal's value, as `value == literal` would answer once the literal's
  // copy was evaluated, with no object made: false (matches unset) for a
  // value of another kind, at the nesting cap or while Integers are made as
  // Numbers, and the caller evaluates as usual.
  static bool EqualsIntegerLiteral(PLContext* context, PLObject* value, int64_t literal, bool& matches);
  // The value of a switch's Integer arithmetic (its names as PeekVariable
  // finds them), as the evaluation would give it, with no object made:
  // false with nothing done where that rule does not hold, near the nesting
  // cap or while Integers are made as Numbers.
  static bool SwitchInteger(PLContext* context, const PLIntegerExpression& expression, int64_t& value);

  // Counts evaluations inside one another; past the cap the expression is
  // too complex (a chain of unary operators or groups deep enough to exhaust
  // the stack otherwise).
  class EvaluateDepth {
   public:
    explicit EvaluateDepth(int32_t& depth) : m_depth(depth) { ++m_depth; }
    ~EvaluateDepth() { --m_depth; }
    EvaluateDepth(const EvaluateDepth&) = delete;
    EvaluateDepth& operator=(const EvaluateDepth&) = delete;
    bool TooDeep() const { return m_depth > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth); }

   private:
    int32_t& m_depth;
  };

  // null, true, false, undefined, else the error of an undefined name.
  static PLObject* NameConstant(PLContext* context, const PLCodeSymbol* symbol);

  // An argument of a parsed call as the call's loop evaluates it (a new
  // reference; null after raising or where the loop stops), call being the
  // call's step of a parsed expression and argument one of its arguments.
  static PLObject* EvaluateArgument(PLContext* context, const PLParsedExpression::Step& call,
                                    const PLParsedExpression::Eval& argument);
  // eval's steps from first on, run on value (its reference taken) as the
  // general reading runs them once the steps before gave value, at the
  // level of eval's evaluation: the rest of an argument whose first steps
  // a caller ran (a new reference; null after raising).
  static PLObject* RunStepsFrom(PLContext* context, const PLParsedExpression::Eval& eval, size_t first,
                                PLObject* value);

  // A call's evaluated arguments (one reference each): the first few on the
  // stack, more on the heap.
  class ArgumentValues {
   public:
    ArgumentValues() = default;
    ArgumentValues(const ArgumentValues&) = delete;
    ArgumentValues& operator=(const ArgumentValues&) = delete;

    void Add(PLObject* value) {
      if (m_nCount < kInline) {
        m_inline[m_nCount++] = value;
        return;
      }
      if (m_nCount == kInline) {
        m_heap.SetLength(0);
        for (PLObject* held : m_inline) {
          m_heap.Add(held);
        }
      }
      m_heap.Add(value);
      ++m_nCount;
    }
    PLObject* const* GetData() const { return m_nCount <= kInline ? m_inline : m_heap.GetData(); }
    int GetCount() const { return m_nCount; }
    void ReleaseAll(PLContext* context) {
      PLObject* const* values = GetData();
      for (int i = 0; i < m_nCount; ++i) {
        context->ReleaseObject(values[i]);
      }
      m_nCount = 0;
    }

   private:
    static constexpr int kInline = 8;
    PLObject* m_inline[kInline];
    SSystem::SArray<PLObject*> m_heap;
    int m_nCount = 0;
  };

  // value (reference taken over) called with the arguments next gives one
  // by one (a new reference each, null at the end or after raising).
  // site, when given, is the parsed call node: the overload a native method
  // chose there is kept for its next call (pl_native_call_sites.h).
  template <class NextArgument>
  static PLObject* Call(PLContext* context, PLObject* value, NextArgument next, const void* site = nullptr);
  // value (reference taken over) indexed by the contents of group, which
  // evaluate reads (a new reference, or null after raising). assigned: an
  // assignment takes the element as its target, so a member the value lacks
  // raises what `.` raises for it, where a reading gives null.
  template <class EvaluateIndex>
  static PLObject* Index(PLContext* context, PLObject* value, PLParenthesis* group, bool assigned,
                         EvaluateIndex evaluate);

 private:
  class Run;

  // The write of RunElementStore and StoreElement, names found by names
  // (PLIntegerNames: each from its own kept answer, or from a loop's).
  template <class Names>
  static bool WriteElement(PLContext* context, const PLElementStore& store, const Names& names);
  // Whether the fast ways of `symbol[...]` (ReadElementOfParse,
  // WriteElement) may run at all: levels more than the current one stay
  // within the nesting cap, Integers are not read as Numbers and symbol
  // names no class (a class starts a declaration).
  template <class Names>
  static bool TakesElementWay(PLContext* context, const Names& names, const PLCodeSymbol* symbol, int32_t levels);

  // StepInteger's move of the Integer that symbol's variable holds (or is)
  // by the operator op (++ or --): false with nothing done when it holds
  // none or is a constant.
  static bool StepNamedInteger(PLContext* context, const PLCodeSymbol* symbol, int32_t op);

  // The value of expression (PLIntegerExpression's rule), its target steps
  // reading targetValue; false when it does not apply, with nothing done.
  // names finds the names it reads (as PeekKeptVariable would).
  template <class Names>
  static bool EvaluateInteger(PLContext* context, const PLIntegerExpression& expression, int64_t targetValue,
                              int64_t& value, const Names& names);

  // The names of one Integer store outside a loop (pl_parsed_evaluator.cpp).
  class LendingNames;
  // StoreInteger's work, inlined into each of its callers.
  template <class Names>
  [[gnu::always_inline]] static bool StoreIntegerHere(PLContext* context, const PLIntegerStore& store,
                                                      const Names& names);
  // Its store of an Integer expression's value into cell's Integer: out of
  // line, so that the plain `i = i + 1` keeps few registers.
  template <class Names>
  [[gnu::noinline]] static bool StoreIntegerValue(PLContext* context, const PLIntegerStore& store, PLPointer* cell,
                                                  const Names& names);
  // The same store where the Integers' own way refused: Numbers among the
  // operands or held by the cell (PLMixedArithmetic), the result an
  // Integer or a Number written into the one the cell holds when nothing
  // else holds it, else a new one in its place. False with nothing done
  // where that refuses too.
  // held is the cell's value as read before (targetRead false: of another
  // kind).
  // The same store where the value reads no cell but the target's
  // (PLIntegerExpression::ReadsNoCell): the cell's value is read, the value
  // computed and written in one look under the cell's lock, so that a
  // store on another thread comes before or after it, never in between.
  // False with nothing done where the value's steps refuse or give a
  // Number in the integer mode.
  static bool StoreTargetValue(PLContext* context, const PLIntegerExpression& expression, PLPointer* cell);
  template <class Names>
  [[gnu::noinline]] static bool StoreMixedValue(PLContext* context, const PLIntegerStore& store, PLPointer* cell,
                                                const Names& names, const PLMixedArithmetic::Value& held,
                                                bool targetRead);

  // The called value assigned to target, the variable the statement's
  // name found (null: none the short look-up answers); false with nothing
  // done when the general reading is to run the statement.
  // receiver, when given, is the variable of a methodFirst value's name
  // (FindVariable's answer, borrowed).
  static bool AssignCalledValue(PLContext* context, const PLParsedExpression::Eval& called, PLObject* target,
                                PLObject* receiver = nullptr);

  // RunPlainAssignment's statement on its parse: false with nothing done
  // when it does not apply.
  static bool RunPlainAssignment(PLContext* context, PLCodeStream& code, const PLCodeSymbol* symbol,
                                 const PLParsedExpression& rest);

  // The statement `name = f(arguments)...;` (rest the parse after the
  // name, GetCalledValue) whose variable the short look-up finds: the value
  // made by the run that starts with the call and assigned as `=` assigns,
  // without the general reading around the call. False with nothing done
  // otherwise.
  static bool RunCalledAssignment(PLContext* context, PLCodeStream& code, const PLCodeSymbol* symbol,
                                  const PLParsedExpression& rest);

  // The assignment of `name.member = value;` into member (an object
  // literal's or map's member cell, as FindObjectMemberToAssign found it)
  // when value, Integer arithmetic, has an Integer's value and the cell is
  // untyped, no constant and holds an Integer: the result written into that
  // Integer when nothing else holds it, else a new Integer in its place.
  // False with nothing done otherwise.
  static bool StoreMemberInteger(PLContext* context, PLObject* member, const PLIntegerExpression& value);

  // The plain assignment rest (after symbol, found as cell) whose variable is an untyped cell holding an Integer
  // that nothing else holds, and whose operands are Integers: the result is
  // written into that Integer. False with nothing done otherwise.
  static bool StoreIntoCellInteger(PLContext* context, const PLCodeSymbol* symbol, PLObject* cell,
                                   const PLParsedExpression& rest);

  // Type[]: the array class of target (value's reference released).
  static PLObject* ArrayClassOf(PLContext* context, PLObject* value, PLClass* target);
  // value's element at index (both references released).
  static PLObject* Element(PLContext* context, PLObject* value, PLObject* target, PLObject* index, bool assigned);
};

template <class NextArgument>
PLObject* PLParsedEvaluator::Call(PLContext* context, PLObject* value, NextArgument next, const void* site) {
  PLObject* target = value->Dereference();
  if (target == nullptr) {
    context->RaiseException(u"null を関数として呼び出そうとしています");
    context->ReleaseObject(value);
    return nullptr;
  }
  int32_t type = target->GetTypeCode();
  if (type != typeFunction && type != typeClass) {
    context->RaiseException(u"関数ではないオブジェクトの関数の呼び出しです");
    context->ReleaseObject(value);
    return nullptr;
  }
  // An argument may replace the variable value is (`f(f = 5)`): the
  // target found is held until the call is done.
  PLObject* held = target != value ? PLObject::Retain(target) : nullptr;
  PLCallReceiver receiver(context);
  PLObject* result = nullptr;
  if (type == typeFunction) {
    // A function takes the values themselves: no argument array is made.
    ArgumentValues arguments;
    while (PLObject* argument = next()) {
      arguments.Add(argument);
    }
    if (!context->HasException()) {
      result = CallFunctionAtSite(context, site, static_cast<PLFunctionObject*>(target), receiver.Get(),
                                  arguments.GetData(), arguments.GetCount());
    }
    arguments.ReleaseAll(context);
  } else {
    PLObject* arguments = context->NewArray(PLArray::kUnlimited, nullptr);
    while (PLObject* argument = next()) {
      PLArray::AppendArgument(context, arguments, argument);
    }
    if (!context->HasException()) {
      result = static_cast<PLClass*>(target)->NewInstance(context, arguments);
    }
    context->ReleaseObject(arguments);
  }
  context->ReleaseObject(held);
  context->ReleaseObject(value);
  return result;
}

template <class EvaluateIndex>
PLObject* PLParsedEvaluator::Index(PLContext* context, PLObject* value, PLParenthesis* group, bool assigned,
                                   EvaluateIndex evaluate) {
  PLObject* target = value->Dereference();
  if (target == nullptr) {
    context->RaiseException(u"null の要素を参照しようとしています");
    context->ReleaseObject(value);
    return nullptr;
  }
  if (target->GetTypeCode() == typeClass && group->m_tokens.GetLength() == 0) {
    return ArrayClassOf(context, value, static_cast<PLClass*>(target));
  }
  PLObject* index = evaluate();
  // The index may have stored over what value holds (`f[f = 5]`), ending
  // the target read above: the element is read from what it holds now.
  target = value->Dereference();
  if (target == nullptr) {
    if (index != nullptr) {
      context->RaiseException(u"null の要素を参照しようとしています");
    }
    context->ReleaseObject(index);
    context->ReleaseObject(value);
    return nullptr;
  }
  return Element(context, value, target, index, assigned);
}

}  // namespace Palimor
