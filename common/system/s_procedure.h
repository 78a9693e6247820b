// Runnable work: everything that runs on another thread is a procedure.
#pragma once

#include "common/system/vkl_object.h"

namespace SSystem {

// Procedures that are not engine objects are allocated with the standard
// global allocator.
class ZORVIK_API SProcedure {
  VKL_DECLARE_INTERFACE_CLASS(SProcedure)

 public:
  virtual ~SProcedure() = default;
  // The work.
  virtual void Run() = 0;
  // Called on the running thread just before Run and just after it.
  virtual void OnBegin();
  virtual void OnEnd();
  // A stop is requested while the procedure runs: code 0 when an owner (a
  // window, sprite or context) asks its queue to stop, 1 when a queue is reset
  // or destroyed.
  virtual void OnRequestStop(int code);
};

}  // namespace SSystem
