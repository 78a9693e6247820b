// The end of a script value whose last reference was dropped.
#pragma once

#include "common/palimor/pl_types.h"
#include "common/system/zorvik_api.h"

namespace Palimor {

// Ends object (its count has reached zero). With a context, a pooled kind goes
// back to that context's pool and any other object is finalized and then
// deleted, unless its finalizer kept a reference to it; without a context the
// object is deleted at once. An end that starts while other ends run on the
// same thread, beyond a few levels, is queued and carried out by the outermost
// one: the end of a long chain of values (each holding the next) needs no
// deep native stack.
ZORVIK_API void EndUnreferencedObject(PLObject* object, PLContext* context);

}  // namespace Palimor
