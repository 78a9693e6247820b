// Retirement of script memory that natives may still be using.
//
// The machine-wide stop keeps every interpreter out while an object leaves
// its heap or a block moves, but a native (or system call) running on
// another thread holds plain host pointers that it translated before: it
// may be copying into a buffer while a script on another thread frees it.
// So memory that leaves the script's reach is retired instead of released:
// it is released once no native that was running when it was retired is
// still running. A native that waits (for a thread, an event, time) looks
// its objects up again after each step and renews its entry between steps,
// so a long wait does not hold memory back.
//
// Every context shell is listed while it exists; its stamp is 0 outside
// natives, else the retirement epoch at the native's entry plus 1.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

class VKLObject;

namespace QYSZorvik2Processor {

class ContextShell;

// Releases what nothing holds any longer.
ZORVIK_API void ReleaseRetired();

// Marks the shell as inside a native for the scope; leaving releases what
// was retired meanwhile, when nothing else holds it.
class ZORVIK_API NativeCallScope {
 public:
  explicit NativeCallScope(ContextShell* shell);
  ~NativeCallScope();
  NativeCallScope(const NativeCallScope&) = delete;
  NativeCallScope& operator=(const NativeCallScope&) = delete;

 private:
  ContextShell* m_pShell;
};

// A native that holds no host pointer at this point (between the steps of a
// wait) counts as entered anew, so what was retired before can go. Nothing
// outside a native.
ZORVIK_API void RenewNativeEntry(ContextShell* shell);

// Releases the block with release(block), or the object with delete, once
// no native that is running now is still running (at once when none is).
ZORVIK_API void RetireMemory(void* block, void (*release)(void*));
ZORVIK_API void RetireObject(VKLObject* object);
// Items retired and not yet released.
ZORVIK_API uint32_t CountRetired();

// The list of shells (their constructor and destructor call these).
void ListShell(ContextShell* shell);
void UnlistShell(ContextShell* shell);

}  // namespace QYSZorvik2Processor
