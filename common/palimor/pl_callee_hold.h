// A call site's hold on the function it calls, made known to the context.
#ifndef COMMON_PALIMOR_PL_CALLEE_HOLD_H_
#define COMMON_PALIMOR_PL_CALLEE_HOLD_H_

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"

namespace Palimor {

// A call site's reference on the function it calls, held until the call
// is done, and the context told of it (PLContext::m_pHeldCallee): a call
// of one of its prototypes then borrows the prototype's captured scope
// instead of counting it and looking for closure cycles at its end. A site
// inside a call that already holds the same function on this context (a
// recursion: every call of fib(27) but the first) takes none: that outer
// reference is let go of only after the inner call returns, so the
// function cannot end meanwhile whatever replaces its variable, and the
// inner site spends no atomic add and drop on it.
// A site that already holds the function itself by a reference that
// outlasts the call (a method found on its object and held for the
// statement) lends it (Lent): the hold takes no reference of its own and
// only tells the context.
class PLCalleeHold {
 public:
  struct Lent {};
  PLCalleeHold(PLContext* context, PLFunctionObject* function)
      : m_pContext(context), m_pOuter(context->m_pHeldCallee), m_pFunction(function != m_pOuter ? function : nullptr) {
    if (m_pFunction != nullptr) {
      m_pFunction->AddRef();
      context->m_pHeldCallee = m_pFunction;
      m_bOwned = true;
    }
  }
  PLCalleeHold(PLContext* context, PLFunctionObject* function, Lent)
      : m_pContext(context), m_pOuter(context->m_pHeldCallee), m_pFunction(function) {
    context->m_pHeldCallee = function;
  }
  ~PLCalleeHold() {
    if (m_pFunction == nullptr) {
      return;
    }
    m_pContext->m_pHeldCallee = m_pOuter;
    if (m_bOwned) {
      m_pContext->ReleaseObject(m_pFunction);
    }
  }
  PLCalleeHold(const PLCalleeHold&) = delete;
  PLCalleeHold& operator=(const PLCalleeHold&) = delete;

 private:
  PLContext* m_pContext;
  PLFunctionObject* m_pOuter;
  PLFunctionObject* m_pFunction;  // the function told of, or null
  bool m_bOwned = false;          // whether this hold took a reference on it
};

}  // namespace Palimor

#endif  // COMMON_PALIMOR_PL_CALLEE_HOLD_H_
