// Palimor fused rounds: calls of small interpreted functions run inline by
// the rounds in registers. A store `name = f(args) ops;` of a loop's body
// (PLRegisterCall: each argument Integer arithmetic, ops Integer operators
// on Integer arithmetic) whose f, when the rounds start, is one
// interpreted prototype whose body is `return <Integer arithmetic of its
// parameters and literals>;` is run with no call at all: the arguments are
// evaluated from the registers, bound to the parameters by place, and the
// body's arithmetic evaluated on them (RegisterCall).
//
// Why that is the call's equal, and what is tested when:
// - The rounds run on one thread and call nothing: no script code runs
//   while they do, so what the callee's name holds, its overloads and their
//   flags, the body's published parse and the machine's compile options
//   are what the rounds' start found. The name must be read alone by the
//   rounds (no statement of theirs writes it).
// - A body that reads its parameters and literals alone and returns at
//   once makes no frame anyone can see, reads no name of another scope,
//   calls nothing (no stack depth, no overloads, no native) and leaves
//   nothing behind but its returned Integer of 64 bits. The call's depth
//   cap and stack guard are tested at the start, with room to spare.
// - A debug listener sees each call: the rounds give way to one, as they
//   test it each round. Compiled code, a native, a synchronized or variadic
//   prototype, typed or defaulted parameters, a typed return, a parameter
//   count other than the arguments', repeated parameter names, `this` or a
//   name that is no parameter: the rounds do not start (the statement runs
//   the general way).
// - A value that is not an Integer, a division by zero, an argument too
//   deep for the statement's levels: the step gives way with nothing done,
//   and the statement's general way makes the real call.
// - A closure's body may also store Integer arithmetic to the names it
//   finds in its captured scope's own table, before its return (of
//   arithmetic or of one such name). Those names are registers of the
//   binding's own: read from their cells when the rounds start (each an
//   Integer of 64 bits; a stored one an untyped variable's own Integer),
//   each round's stores made on copies and kept only when the whole body
//   ran (a refusal leaves the real call all of the body to do), and written
//   back into the same Integers when the loop's registers are. No parameter
//   or local shadows them (the body declares nothing and names no
//   parameter so), and nothing else reads those cells while the rounds run:
//   the rounds refuse a captured Integer that a loop register or another
//   inline call's also holds (a second closure of the scope, the maker's
//   own loop), and a body that declares (LeftAt would have to put these
//   registers back too).
// - A method statement's binding (StartMethod, pl_parsed_register_methods.h)
//   holds the receiver's own members as those names, its body's value
//   unused: it may end without a return.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_types.h"

namespace SSystem {
class SString;
}

namespace Palimor {

class PLCodeStream;
class PLContext;
class PLFunctionPrototype;
class PLParsedStatement;
struct PLIntegerStore;
class PLNameSlots;
class PLObject;

// The shape of `name = f(args) ops;` read once from the statement's parse
// (kept on the loop's store block and shared by the threads that run it).
class PLRegisterCall {
 public:
  static constexpr size_t kMaxArguments = 8;

  struct After {
    PLBinaryOperator op = binaryAdd;
    std::unique_ptr<PLIntegerExpression> pRight;
  };

  // The shape of called (PLParsedExpression::GetCalledValue: `f(args)`
  // first), or null when it is of another form.
  static std::unique_ptr<PLRegisterCall> Read(const PLParsedExpression::Eval& called);
  // The shape of a call's arguments alone (no callee, nothing after it),
  // or null when one is of another form (PLRegisterMethod's).
  static std::unique_ptr<PLRegisterCall> ReadArguments(
      const std::vector<std::unique_ptr<PLParsedExpression::Eval>>& arguments);

  // Notes the names the rounds read for it: the callee's, and those the
  // arguments and the operators after the call read.
  void NoteNames(PLNameSlots& names) const;

  const PLCodeSymbol* GetCallee() const { return m_pCallee; }
  const std::vector<std::unique_ptr<PLIntegerExpression>>& GetArguments() const { return m_arguments; }
  const std::vector<After>& GetAfter() const { return m_after; }

 private:
  const PLCodeSymbol* m_pCallee = nullptr;
  std::vector<std::unique_ptr<PLIntegerExpression>> m_arguments;
  std::vector<After> m_after;
};

namespace fused {

// One run of rounds' binding of a PLRegisterCall to the prototype its
// callee holds (see above).
class RegisterCall {
 public:
  static constexpr size_t kMaxBodySteps = 32;
  static constexpr size_t kMaxCaptured = 4;
  static constexpr size_t kMaxStores = 4;

  // Binds call to what found (the callee's variable, as the kept names
  // answer it) holds; false when it cannot run inline (see above).
  bool Start(PLContext* context, const PLRegisterCall& call, PLObject* found);
  // Binds a method statement's arguments (call) to prototype, the method
  // receiver's class gives, whose body's other names are receiver's own
  // members (PLRegisterMethod): held as a closure's captured names are,
  // and its value unused (a body that stores one may end without a
  // return).
  bool StartMethod(PLContext* context, const PLRegisterCall& call, const PLFunctionPrototype& prototype,
                   PLGenericObject* receiver);

  // Whether the context's state lets the statement's arguments take the
  // rounds' Integer ways (the levels its general way counts before each).
  static bool HasRoom(const PLContext* context, const PLRegisterCall& call);

  // The statement's value into value, each caller's name read by
  // read(step, value) (false: no Integer); false with nothing done.
  // The captured names' stores are kept only when it answers true.
  template <class Read>
  [[gnu::always_inline]] bool Run(Read&& read, int64_t& value) {
    auto none = [](const PLCodeSymbol*) -> PLObject* { return nullptr; };
    int64_t sources[kSources];
    const auto& arguments = m_pCall->GetArguments();
    for (size_t i = 0; i < arguments.size(); ++i) {
      if (!arguments[i]->EvaluateReading(none, read, 0, sources[i])) {
        return false;
      }
    }
    int64_t result = 0;
    if (m_nCaptured != 0) {
      if (!RunClosure(sources, result)) {
        return false;
      }
    } else {
      // One return of the parameters' arithmetic, inline.
      const PLIntegerExpression::Step* first = m_pBody->GetSteps().data();
      auto parameter = [&](const PLIntegerExpression::Step& named, int64_t& held) {
        held = sources[m_places[&named - first]];
        return true;
      };
      if (!m_pBody->EvaluateReading(none, parameter, 0, result)) {
        return false;
      }
    }
    for (const PLRegisterCall::After& after : m_pCall->GetAfter()) {
      int64_t right = 0;
      if (!after.pRight->EvaluateReading(none, read, 0, right) || !Apply(after.op, right, result)) {
        return false;
      }
    }
    if (m_nCaptured != 0) {
      Commit(sources);
    }
    value = result;
    return true;
  }

  // The captured names' Integer objects (the rounds' overlap test).
  uint8_t GetCapturedCount() const { return m_nCaptured; }
  const PLObject* GetCapturedObject(uint8_t k) const { return m_captured[k].pHeld; }
  // Writes the captured names the stores changed into their Integers, as
  // the calls' stores would have left them.
  void WriteBack(PLContext* context) const;

 private:
  // Where a body's name reads its value: a parameter's place, or
  // kFirstCaptured and after for the captured names.
  static constexpr uint8_t kFirstCaptured = PLRegisterCall::kMaxArguments;
  static constexpr size_t kSources = kFirstCaptured + kMaxCaptured;

  // A store `name = ...;` of the body to a captured name: of arithmetic
  // (pValue, each step's source in places), or of two operands.
  struct Operand {
    bool bTarget = false;
    int8_t place = -1;  // else a literal's value
    int64_t nValue = 0;
  };
  struct Store {
    const PLIntegerExpression* pValue = nullptr;
    uint8_t target = 0;  // its captured name's source
    PLBinaryOperator op = binaryAdd;
    Operand left;
    Operand right;
    uint8_t places[kMaxBodySteps] = {};
  };
  struct Captured {
    const SSystem::SString* pName = nullptr;
    bool bStored = false;
    PLObject* pHeld = nullptr;  // the cell's Integer, found at the start
    int64_t nValue = 0;
  };

  // A closure's body on sources (its arguments'), its captured names read
  // into them, its stores made there, then its return's value into result;
  // false with sources' captured names in any state.
  bool RunClosure(int64_t* sources, int64_t& result) const;
  // Keeps the stores a whole run of the body made on sources.
  void Commit(const int64_t* sources);
  static bool RunStore(const Store& store, int64_t* sources);
  // The source of a name the body reads (the parameter's of its text, else
  // its captured name's, noted when new), or -1 past kMaxCaptured.
  int Source(const PLFunctionPrototype& prototype, const PLCodeSymbol* symbol);
  // Each step's source into places; false for a member, element or too
  // many steps (target: the target's steps are allowed).
  bool ReadPlaces(const PLFunctionPrototype& prototype, const PLIntegerExpression& expression, bool target,
                  uint8_t* places);
  bool ReadStore(const PLFunctionPrototype& prototype, const PLIntegerStore& store);
  bool ReadOperand(const PLFunctionPrototype& prototype, const PLCode* code, bool symbol, bool isTarget,
                   Operand& operand);
  // A return of arithmetic or of a captured name, the body's last
  // statement.
  bool ReadReturn(const PLFunctionPrototype& prototype, const PLParsedStatement& parsed, PLCodeStream& body);
  // Finds each captured name's Integer in prototype's captured scope's own
  // table, or receiver's own members when given; false when one cannot be
  // held so.
  bool FindCaptured(const PLContext* context, const PLFunctionPrototype& prototype, PLGenericObject* receiver);
  // The checks of prototype every binding makes (see above), then its body
  // read; false when it cannot run inline.
  bool Bind(PLContext* context, const PLRegisterCall& call, const PLFunctionPrototype& prototype,
            PLGenericObject* receiver);

  // result op right into result; false for a division by zero.
  static bool Apply(PLBinaryOperator op, int64_t right, int64_t& result);
  // Reads the body of prototype (Integer stores to captured names, then a
  // return of arithmetic or of a captured name; a method's may end without
  // one) and finds the captured names' Integers (receiver's members, for
  // a method); false for any other body.
  bool ReadBody(const PLContext* context, const PLFunctionPrototype& prototype, PLGenericObject* receiver);
  // The body's statements from body's cursor: stores, then at most a
  // return; false for any other.
  bool ReadStatements(const PLFunctionPrototype& prototype, PLCodeStream& body);

  const PLRegisterCall* m_pCall = nullptr;
  const PLIntegerExpression* m_pBody = nullptr;  // the return's, its parse's; else a name's source
  uint8_t m_nReturned = 0;
  bool m_bReturns = false;  // the body ends with a return
  // The source each of the return's steps reads (by the step's index).
  uint8_t m_places[kMaxBodySteps];
  uint8_t m_nStores = 0;
  uint8_t m_nCaptured = 0;
  bool m_bStored = false;  // a round kept the stores
  Store m_stores[kMaxStores];
  Captured m_captured[kMaxCaptured];
};

}  // namespace fused
}  // namespace Palimor
