// Palimor::PLRunningThread: a script thread as its machine sees it. While a
// script thread runs, its procedure links its object into the machine's
// running-thread list (PLVirtualMachine::LinkRunningThread) and unlinks it
// when it ends; the machine only reads the list, to stop every thread that
// still runs when it shuts down.
#pragma once

#include "common/palimor/pl_types.h"
#include "common/system/zorvik_api.h"

namespace Palimor {

class ZORVIK_API PLRunningThread {
 public:
  virtual ~PLRunningThread() = default;

  // The script object that stands for the thread; the machine holds a
  // reference on it while it stops the thread.
  virtual PLObject* GetThreadObject() = 0;
  // Asks the thread to stop and returns once it has ended (or given up
  // waiting); called without any lock held.
  virtual void Stop() = 0;

  // The next thread of the machine's list (under SSystem::g_csmutexGlobal).
  PLRunningThread* m_pNextRunning = nullptr;
};

}  // namespace Palimor
