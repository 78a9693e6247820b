// Palimor::PLStructureKernel: the arithmetic of a native structure method
// whose whole work is reading `this` and its structure arguments and
// answering a new structure made from the result (Matrix4D's product with a
// Vector3D4, ...), registered for that native so that a call site that kept
// the native as its choice can run the arithmetic straight on the bytes.
// The kernel is the method's own arithmetic: the native calls the same
// function, so both give the same floats.
//
// The registry is process-wide and only grows; a kernel is registered by
// its class's member definition and stays valid for the process.
#pragma once

#include <cstdint>

#include "common/palimor/pl_types.h"

namespace Palimor {

struct PLStructureKernel {
  static constexpr int kArguments = 2;
  using NativeCallback = PLObject* (*)(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args,
                                       int count);

  NativeCallback pfnNative;    // the native the kernel stands for
  uint32_t nThisBytes;         // `this` views at least these
  int32_t nArguments;          // the call passes exactly these, each a typed pointer
  uint32_t argumentBytes[kArguments];  // that views at least these
  const char16_t* pResultClass;        // the machine's structure class of the result
  uint32_t nResultBytes;               // its size: the result's bytes, all written
  // result = f(this, arguments): every input is read before a byte of the
  // result is written (the result never shares bytes with an input here,
  // but the native's own use may).
  void (*pfnRun)(const uint8_t* self, const uint8_t* const* args, uint8_t* result);
};

// Registers kernel (a constant of its class) for its native; a second
// registration of the same native is ignored.
void RegisterStructureKernel(const PLStructureKernel* kernel);
// The kernel registered for native, or null.
const PLStructureKernel* FindStructureKernel(PLStructureKernel::NativeCallback native);

}  // namespace Palimor
