// Palimor::PLMemberStore: the statement `name.member = operand;` whose
// operand is a literal or a name alone, read once when the statement is
// parsed, so that a run writes the member's bytes with no reading of the
// parse's shape; the structure member its last run wrote is kept with it
// (PLKeptScalarMember), so that a run again under the same structure class
// and class stamp finds the member without a search. Every thread running
// the statement shares the one store.
#pragma once

#include <cstdint>
#include <memory>

#include "common/palimor/pl_structured_pointer.h"

namespace Palimor {

class PLCode;
class PLCodeStream;
class PLCodeSymbol;
class PLContext;
class PLParsedExpression;

class PLMemberStore {
 public:
  // The store of a statement whose first token is token and whose parse
  // after it is rest, or null for a statement of another shape.
  static std::unique_ptr<PLMemberStore> Read(const PLParsedExpression& rest, PLCode* token);

  // Runs the statement at code's cursor as the general reading would and
  // leaves code after it; false with nothing done (the general reading is
  // to run) when the variable is not a structure whose view holds a public,
  // non-const scalar member of that name, the operand is not a number, the
  // name is a class's, or a name is not found at once.
  bool Run(PLContext* context, PLCodeStream& code) const;

 private:
  PLMemberStore(const PLCodeSymbol* target, const PLCodeSymbol* member, PLCode* operand, bool operandSymbol,
                int32_t end)
      : m_pTarget(target), m_pMember(member), m_pOperand(operand), m_bOperandSymbol(operandSymbol), m_nEnd(end) {}

  PLObject* Operand(PLContext* context) const;

  const PLCodeSymbol* m_pTarget;
  const PLCodeSymbol* m_pMember;
  PLCode* m_pOperand;  // a symbol or a literal
  bool m_bOperandSymbol;
  int32_t m_nEnd;  // the cursor after the operand
  mutable PLKeptScalarMember m_kept;
};

}  // namespace Palimor
