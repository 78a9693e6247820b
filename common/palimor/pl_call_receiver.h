// The object a call runs on, held from the member access to the call.
#ifndef COMMON_PALIMOR_PL_CALL_RECEIVER_H_
#define COMMON_PALIMOR_PL_CALL_RECEIVER_H_

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_reference.h"

namespace Palimor {

// `o.m(args)` leaves the variable `o` as the member container, and the call
// finds its `this` through it. The arguments run in between and may assign
// that variable (`o.m(o = null)`, or a function that replaces `o`): the call
// must still run on the object the member was found in, which it holds
// meanwhile. Made before the arguments run, from the context's container.
class PLCallReceiver {
 public:
  // The object is read with its reference in one step: another thread may
  // store into the variable and release the object meanwhile.
  explicit PLCallReceiver(PLContext* context) : m_pContext(context), m_pSelf(context->TakeMemberContainer()) {
    PLObject* target = AcquireDereferenced(context, m_pSelf);
    if (target != m_pSelf) {
      m_pTarget = target;
    } else {
      context->ReleaseObject(target);
    }
  }
  PLCallReceiver(const PLCallReceiver&) = delete;
  PLCallReceiver& operator=(const PLCallReceiver&) = delete;
  ~PLCallReceiver() {
    m_pContext->ReleaseObject(m_pSelf);
    m_pContext->ReleaseObject(m_pTarget);
  }

  // The `this` of the call, once the arguments ran: the container while it
  // still refers to the object found, else a reference of its own to that
  // object (a const variable is never re-pointed, so it keeps the first).
  PLObject* Get() {
    if (m_pTarget == nullptr || RefersToTarget()) {
      return m_pSelf;
    }
    m_pContext->ReleaseObject(m_pSelf);
    m_pSelf = m_pContext->NewReference(PLObject::Retain(m_pTarget));
    return m_pSelf;
  }

 private:
  bool RefersToTarget() const {
    PLObject* now = AcquireDereferenced(m_pContext, m_pSelf);
    m_pContext->ReleaseObject(now);
    return now == m_pTarget;
  }

  PLContext* m_pContext;
  PLObject* m_pSelf;
  PLObject* m_pTarget = nullptr;
};

}  // namespace Palimor

#endif  // COMMON_PALIMOR_PL_CALL_RECEIVER_H_
