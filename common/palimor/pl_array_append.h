// Palimor::PLArrayAppend: the statement `name.push(value);` read from its
// parse, whose value is a name or a literal alone, run straight into the
// array's element store when the statement's general reading would call
// Array's own push there and drop the length it answers. That holds while
// name is a variable of this frame's tables, or a global a loop's run keeps
// with a reference of its own (outside such a run a global is left to its
// full look-up, which takes a reference), holds an array or is the untyped or typed cell of
// one, is no class by its kept answer, and the context keeps the member
// `push` for the array's class and the call site's overload, which is
// push's native: the same checks in the same order as the native method
// step, each of them falling back with nothing done (the general reading
// then keeps what it finds, and a later run takes this way). The length a
// push answers is not made.
//
// Made with a loop body's store reading from a published parse, and never
// changed: threads share it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/palimor/pl_parsed_expression.h"

namespace Palimor {

class PLCode;
class PLCodeSymbol;
class PLKeptNames;

class PLArrayAppend {
 public:
  // What a run did.
  enum class Result : uint8_t { ran, notNow, never };

  // The append of the statement whose name is token and rest the parse of
  // what follows it, ending at the ';' at end; null for any other form.
  static std::unique_ptr<PLArrayAppend> Read(PLCode* token, const PLParsedExpression& rest, int32_t end);

  // ran: the element was appended or the append raised (a full array);
  // notNow: the general reading is to run the statement, and a later run
  // may take this way (the context keeps nothing for the site yet); never:
  // the statement's value is of a form this never takes (no array).
  // kept, when given, is the loop's kept answers its names are read from.
  Result Run(PLContext* context, const PLKeptNames* kept = nullptr) const;

  // The names it reads: the array's and a name value's (else null).
  const PLCodeSymbol* GetName() const { return m_pName; }
  const PLCodeSymbol* GetValueName() const;

  // The cursor of the closing ';'.
  int32_t GetEnd() const { return m_nEnd; }

 private:
  const PLCodeSymbol* m_pName = nullptr;
  const PLCodeSymbol* m_pMember = nullptr;
  const PLParsedExpression::Step* m_pCall = nullptr;  // the call site
  const PLParsedExpression::Eval* m_pValue = nullptr;
  int32_t m_nEnd = 0;
};

}  // namespace Palimor
