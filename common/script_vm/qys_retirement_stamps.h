// The native stamp's entry and leave inline, for the shell's serve of the
// natives that translated code calls. Internal to the script machine: the
// epoch and the count they read are not part of the library's interface.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_retirement.h"

namespace QYSZorvik2Processor {

// The retirement epoch (one more at each retirement) and the count of items
// retired and not yet released, read by every native's entry and leave.
extern uint64_t g_retireEpoch;
extern uint32_t g_countRetired;

// NativeCallScope's entry and leave, for a caller that makes a locked
// read-modify-write after the entry and before the native reads anything
// (on x86-64 that orders the stamp before those reads), or that uses inside
// words, whose process barrier RetireMemory issues before it reads stamps:
// the entry's store makes no barrier of its own. Inline: every native call
// of translated code passes here. stamp is the shell's stampNative. The
// stamp may be older than the epoch when the barrier comes: an older stamp
// only holds more back.
inline void EnterNativeBeforeBarrier(uint64_t& stamp) {
  __atomic_store_n(&stamp, __atomic_load_n(&g_retireEpoch, __ATOMIC_SEQ_CST) + 1, __ATOMIC_RELEASE);
}
// Every read the native made of retired memory comes before the 0 that a
// retirer's read of the stamp may see, which is all a release store orders.
inline void LeaveNativeCall(uint64_t& stamp) {
  __atomic_store_n(&stamp, 0, __ATOMIC_RELEASE);
  if (__atomic_load_n(&g_countRetired, __ATOMIC_SEQ_CST) != 0) {
    ReleaseRetired();
  }
}

}  // namespace QYSZorvik2Processor
