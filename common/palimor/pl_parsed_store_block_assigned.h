// Palimor::PLAssignedKernel: `name = o.m(names);` in a loop's block of
// stores (PLStoreBlock), where the site of the call keeps a native choice
// with a structure kernel (Matrix4D's product with a Vector3D4, ...). After
// a round that ran the statement the general way, with the loop's names
// held, the run keeps what that call reads (PLKeptCall: the receiver's and
// the arguments' variables and values, each held with a reference, the
// receiver's class and the method under the class stamp). A later round
// whose kept names give the same objects of the same classes, under the
// same stamp, with the site still keeping that choice and its kernel for
// them, runs the kernel at once, as the expression's call would
// run it (bare, in a context with no control state or pending value, with
// room for the statement's levels of evaluation).
//
// The result goes where the statement's assignment would put a new result
// of the context's result pool: when the variable (an untyped cell) already
// holds a result the pool keeps for the kernel's class, still as the pool
// made it and held by nothing but the pool and the variable, the bytes are
// written into it under the cell's lock (nobody else can see it, so this is
// what a new result would be); else the pool gives the result, as the
// expression's call takes it, and the variable is pointed at it. Anything
// else leaves the round to the statement's general way, with nothing done.
//
// While the process has one thread, the fused rounds keep the bytes the
// kernel reads (the receiver's and the arguments' views), tested in full
// by the first round that runs it: a fused round runs no script code, so
// nothing else can change the function's overloads, the site's choice, the
// objects' classes or where their views lie (views of external memory,
// which their owner may detach, are tested every round). Each round still
// tests that the names hold the objects the call keeps, since the round's
// own stores may point a name at another value.
#pragma once

#include "common/palimor/pl_native_call_sites.h"
#include "common/palimor/pl_native_call_sites_kernels.h"
#include "common/palimor/pl_native_call_sites_step.h"
#include "common/palimor/pl_parsed_store_block.h"

namespace Palimor {

class PLKeptNames;

class PLAssignedKernel {
 public:
  // What a run of fused rounds keeps of the kernel's inputs (see above).
  struct Inputs {
    const uint8_t* pSelf = nullptr;  // null: nothing kept
    const uint8_t* args[PLStructureKernel::kArguments] = {};
  };

  // store's statement run as its kernel from what call keeps, site the
  // kept site (PLNativeCallSites::FindKeptKernelSite), kept's names held:
  // false with nothing done when the kept call no longer answers.
  static bool Run(PLContext* context, const PLStoreBlock::Store& store, const PLKeptNames& kept,
                  const PLKeptCall& call, PLNativeCallSites::Site& site);
  // A loop's fused rounds' start of store's statement (call what kept
  // holds of it): false when the rounds cannot run it (nothing kept, the
  // site no longer keeping that kernel, a state the bare call would not
  // take; a fused round runs no script code, so these hold for them).
  static bool StartFused(PLContext* context, const PLKeptNames& kept, const PLKeptCall& call,
                         PLFusedCall& fused);
  // A fused round's run of it, its variable the kept names' slot target,
  // inputs what the run's rounds keep of it (empty at their start): false
  // with nothing done when the kept call no longer answers.
  static bool RunFused(PLContext* context, const PLKeptNames& kept, int target, const PLFusedCall& fused,
                       Inputs& inputs);
  // After store's statement ran the general way, its names still held:
  // keeps in call what a kernel's run of it would read, when its site kept
  // a choice with a kernel for the method the receiver's class has.
  static void Keep(PLContext* context, const PLStoreBlock::Store& store, const PLKeptNames& kept, PLKeptCall& call);
};

}  // namespace Palimor
