// The end of a script value whose last reference was dropped.
#include "common/palimor/pl_release.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/system/s_array.h"

namespace Palimor {

namespace {

struct PendingEnd {
  PLObject* object;
  PLContext* context;
};

// Per thread: how many ends run inside one another, and those queued.
struct EndQueue {
  int depth = 0;
  SSystem::SArray<PendingEnd> pending;
};

thread_local EndQueue t_endQueue;

// Ends nested deeper than this wait in the queue.
constexpr int kDirectEndDepth = 16;

void EndNow(PLObject* object, PLContext* context) {
  if (context != nullptr) {
    context->EndObject(object);
  } else {
    delete object;
  }
}

// The end of any object but a leaf value on a context: through the queue.
// Out of line, so that a leaf's end saves no registers for it.
[[gnu::noinline]] void EndQueued(PLObject* object, PLContext* context) {
  EndQueue& queue = t_endQueue;
  if (queue.depth >= kDirectEndDepth) {
    queue.pending.Add({object, context});
    return;
  }
  ++queue.depth;
  EndNow(object, context);
  if (queue.depth == 1 && queue.pending.GetLength() != 0) {
    while (unsigned count = queue.pending.GetLength()) {
      PendingEnd next = queue.pending[count - 1];
      queue.pending.SetLength(count - 1);
      EndNow(next.object, next.context);
    }
    // Nothing stays allocated in a thread's queue between runs.
    queue.pending.RemoveAll();
  }
  --queue.depth;
}

}  // namespace

void EndUnreferencedObject(PLObject* object, PLContext* context) {
  // Numbers, integers and booleans hold no references: their end releases
  // nothing and never nests, so it needs no queue (and is made here, not
  // through EndObject's tests: a script call's Integer temporary ends so).
  if (context != nullptr && IsLeafValueType(object->GetTypeCode())) {
    context->EndLeafValue(object);
    return;
  }
  EndQueued(object, context);
}

}  // namespace Palimor
