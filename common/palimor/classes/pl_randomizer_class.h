// Palimor::PLRandomizerClass: the class "Randomizer", whose objects
// (Palimor::PLRondomizer) carry the engine's fast 32-bit generator state
// themselves: seeded from the clock when made (copies too) or from a script
// seed, with plain draws that repeat for a seed and one draw that stirs in
// the monotonic counter. It is the engine's fast generator, not a source of
// secrets: nothing security-related draws from it.
#pragma once

#include <cstdint>

#include "common/codec/zcl_randomizer.h"
#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLRondomizer : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLRondomizer, PLObject)

 public:
  // Seeded from the clock.
  explicit PLRondomizer(PLClass* owner);

  // A new object of the same class, seeded from the clock again.
  PLObject* Clone(PLContext* context) override;

  // counter 0; state = seed XOR (seed * 15813251 - 1550539417).
  void InitializeSeed(uint32_t seed);
  // One step, then the draw in range (0: the whole state; below 2^24:
  // (state >> 8) mod range; else state mod range).
  uint32_t QuickInteger(uint32_t range);
  // The monotonic counter's low 32 bits XOR-ed into the state (or, without
  // a counter, the millisecond clock added now and then), then QuickInteger.
  uint32_t Randomize(uint32_t range);
  // One step, then 24 bits of the state scaled to [0, range).
  double QuickReal(double range);

  ZorvikCL::SCLRandomizer& GetGenerator() { return m_generator; }

 private:
  ZorvikCL::SCLRandomizer m_generator;
};

class ZORVIK_API PLRandomizerClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLRandomizerClass, PLClass)

 public:
  PLRandomizerClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // A clock-seeded template, "<init>", "initSeed", "randomize", "quickInt"
  // and "quickFloat".
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeRandomizerClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
