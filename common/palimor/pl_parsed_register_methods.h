// Palimor fused rounds: method statements of script objects run inline by
// the rounds in registers. A statement `o.m(args);` of a loop's body
// (PLRegisterMethod: each argument a name or Integer arithmetic of names
// and literals) whose o, when the rounds start, holds a script class's
// instance whose method m, found as the method statement finds it, is one
// interpreted prototype whose body stores Integer arithmetic into its
// parameters' and the receiver's own members' values and then at most
// returns (a name or Integer arithmetic, whose value the statement drops)
// is run with no call: the arguments are evaluated from the registers,
// bound to the parameters by place, and the body run on registers of the
// binding's own for the members (fused::RegisterCall, as a closure's
// captured names are held).
//
// Why that is the call's equal, and what is tested when:
// - The rounds run on one thread and call nothing: no script code runs
//   while they do, so the receiver's own table, its class's functions, the
//   method's overloads and flags, the body's published parse and the
//   members' cells are what the rounds' start found. The receiver's name
//   must be read alone by the rounds (no statement of theirs writes it, nor
//   reads it as an Integer).
// - The method's frames' walk finds a parameter first, then an entry of
//   the receiver's own table: the body's names are told apart so, by text.
//   A name of neither (a global, a static), a member that is a typed or
//   const cell, or holds no Integer of 64 bits (a stored one its cell's
//   own), refuses.
// - A member's Integer that a loop register also holds (a loop in a method
//   of the class, whose names find the receiver's members), or that another
//   inline call of the block holds, refuses; so do a second method statement
//   in the block, a block that declares, element stores and native
//   statements (whose objects could share a member's Integer).
// - The receiver's own table holding an entry of the method's name, a
//   method that is no public function, or whose sole overload is native,
//   compiled, const, synchronized, variadic, with typed or defaulted
//   parameters or as many as the arguments are not: the rounds do not start
//   (the statement runs the general way, which makes the call).
// - A value that is not an Integer or a division by zero gives way with
//   nothing of the body kept: the statement's general way makes the call.
#pragma once

#include <memory>

#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_types.h"

namespace Palimor {

class PLCodeSymbol;
class PLContext;
class PLNameSlots;
class PLRegisterCall;

namespace fused {
class RegisterCall;
}

// The shape of a method statement `o.m(args);` read once from the
// statement's parse (kept on the loop's store block and shared by the
// threads that run it).
class PLRegisterMethod {
 public:
  PLRegisterMethod();
  ~PLRegisterMethod();
  PLRegisterMethod(const PLRegisterMethod&) = delete;
  PLRegisterMethod& operator=(const PLRegisterMethod&) = delete;

  // The shape of the statement whose first name is receiver and rest the
  // parse of what follows it (`.m(args)`), or null when it is of another
  // form.
  static std::unique_ptr<PLRegisterMethod> Read(const PLCodeSymbol* receiver, const PLParsedExpression& rest);

  const PLCodeSymbol* GetReceiver() const { return m_pReceiver; }
  const PLRegisterCall& GetCall() const { return *m_pCall; }

  // Binds bound to the method found (the receiver's variable, as the kept
  // names answer it) holds now; false when it cannot run inline.
  bool Start(PLContext* context, PLObject* found, fused::RegisterCall& bound) const;

 private:
  const PLCodeSymbol* m_pReceiver = nullptr;
  const PLCodeSymbol* m_pMember = nullptr;
  std::unique_ptr<PLRegisterCall> m_pCall;  // its arguments
};

}  // namespace Palimor
