// The bytes a native method reads from or writes to through a typed-pointer
// argument: the start of the argument's view, checked to hold the count
// asked for, with the buffer pinned while the view is in use.
#pragma once

#include <cstdint>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_typed_array_pointer.h"

namespace Palimor {

class PLByteView {
 public:
  // Views bytes bytes of argument (dereferenced): usable when it is a typed
  // pointer of any element type whose buffer has data and whose view holds
  // at least bytes bytes. The comparison is made in 64 bits, so a negative
  // count is never usable. The typed pointer is held for the view (a cell
  // argument may be stored into by another thread meanwhile).
  PLByteView(PLObject* argument, int64_t bytes) {
    m_pTarget = AcquireDereferenced(nullptr, argument);
    auto* pointer = m_pTarget != nullptr && m_pTarget->GetTypeCode() == typeTypedArrayPointer
                        ? static_cast<PLTypedArrayPointer*>(m_pTarget)
                        : nullptr;
    PLArrayBuffer* buffer = pointer != nullptr ? pointer->GetBuffer() : nullptr;
    if (buffer == nullptr || bytes < 0) {
      return;
    }
    buffer->Pin();
    m_pBuffer = buffer;
    if (buffer->GetData() != nullptr && static_cast<uint64_t>(bytes) <= pointer->GetByteLength()) {
      m_bUsable = true;
      m_pAddress = pointer->GetAddress();
    }
  }
  ~PLByteView() {
    if (m_pBuffer != nullptr) {
      m_pBuffer->Unpin();
    }
    PLObject::Release(m_pTarget);
  }
  PLByteView(const PLByteView&) = delete;
  PLByteView& operator=(const PLByteView&) = delete;

  bool IsUsable() const { return m_bUsable; }
  // The view's first byte; null when the view is empty.
  uint8_t* GetAddress() const { return m_pAddress; }

 private:
  PLObject* m_pTarget = nullptr;       // one reference, or null
  PLArrayBuffer* m_pBuffer = nullptr;  // pinned, borrowed from m_pTarget
  uint8_t* m_pAddress = nullptr;
  bool m_bUsable = false;
};

// The "stream" method of the checksum classes: the arguments (typed pointer,
// byte count) checked, then feed(address, bytes) for a nonzero count; an
// unusable pointer or count raises the method's text and feeds nothing.
template <typename Feed>
PLObject* FeedStreamArguments(PLContext* context, PLObject* const* args, int count, Feed feed) {
  PLArguments arguments(args, count);
  int64_t bytes = arguments.GetLong(1);
  PLByteView view(arguments.Get(0), bytes);
  if (!view.IsUsable()) {
    return context->HasException() ? nullptr : RaiseNative(context, u"stream 引数が無効なポインタ、又は範囲です");
  }
  if (bytes > 0) {
    feed(view.GetAddress(), static_cast<unsigned>(bytes));
  }
  return nullptr;
}

}  // namespace Palimor
