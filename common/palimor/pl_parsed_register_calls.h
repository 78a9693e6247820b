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
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_types.h"

namespace Palimor {

class PLContext;
class PLFunctionPrototype;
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

  // Binds call to what found (the callee's variable, as the kept names
  // answer it) holds; false when it cannot run inline (see above).
  bool Start(PLContext* context, const PLRegisterCall& call, PLObject* found);

  // Whether the context's state lets the statement's arguments take the
  // rounds' Integer ways (the levels its general way counts before each).
  static bool HasRoom(const PLContext* context, const PLRegisterCall& call);

  // The statement's value into value, each caller's name read by
  // read(step, value) (false: no Integer); false with nothing done.
  template <class Read>
  [[gnu::always_inline]] bool Run(Read&& read, int64_t& value) const {
    auto none = [](const PLCodeSymbol*) -> PLObject* { return nullptr; };
    int64_t parameters[PLRegisterCall::kMaxArguments];
    const auto& arguments = m_pCall->GetArguments();
    for (size_t i = 0; i < arguments.size(); ++i) {
      if (!arguments[i]->EvaluateReading(none, read, 0, parameters[i])) {
        return false;
      }
    }
    const PLIntegerExpression::Step* first = m_pBody->GetSteps().data();
    auto parameter = [&](const PLIntegerExpression::Step& named, int64_t& held) {
      held = parameters[m_places[&named - first]];
      return true;
    };
    int64_t result = 0;
    if (!m_pBody->EvaluateReading(none, parameter, 0, result)) {
      return false;
    }
    for (const PLRegisterCall::After& after : m_pCall->GetAfter()) {
      int64_t right = 0;
      if (!after.pRight->EvaluateReading(none, read, 0, right) || !Apply(after.op, right, result)) {
        return false;
      }
    }
    value = result;
    return true;
  }

 private:
  // result op right into result; false for a division by zero.
  static bool Apply(PLBinaryOperator op, int64_t right, int64_t& result);
  // Reads the body of prototype as one return of its parameters'
  // arithmetic into m_pBody and m_places; false for any other body.
  bool ReadBody(const PLFunctionPrototype& prototype);

  const PLRegisterCall* m_pCall = nullptr;
  const PLIntegerExpression* m_pBody = nullptr;  // the return's, its parse's
  // The parameter each of the body's steps reads (by the step's index).
  uint8_t m_places[kMaxBodySteps];
};

}  // namespace fused
}  // namespace Palimor
