// The class "Randomizer".
#include "common/palimor/classes/pl_randomizer_class.h"

#include <iterator>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_stopwatch.h"

namespace Palimor {

// Gives each Randomizer object its own 32-bit generator state, so draws from one object leave the
// others alone. A script call enters through a native, which checks the object with AsRandomizer,
// cuts the argument to the needed type and calls the PLRondomizer method that advances the state
// and scales it to the range. Every draw moves the same state, so the order of calls decides what
// each one returns. A sequence repeats for a seed as long as randomize is not mixed in.
VKL_IMPLEMENT_RUNTIME_CLASS(PLRondomizer, "Palimor::PLRondomizer", PLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLRandomizerClass, "Palimor::PLRandomizerClass", PLClass)

namespace randomizer_natives {

// Ranges from here on draw from the low bits of the state; below it from
// the better-mixed bits above the lowest eight.
constexpr uint32_t kWideRange = uint32_t{1} << 24;
// 1 / 2^24, exact in a double. It belongs to the 24-bit mask in QuickReal: the largest masked
// value times this stays just below 1.
constexpr double kRealScale = 1.0 / 16777216.0;

// The shift leaves 24 bits, enough to reach each value of a range below 2^24 but not of a larger
// one. State 0x12345678 with range 100 gives 0x123456 = 1193046, mod 100 = 46. The zero test also
// keeps the modulo from dividing by zero.
uint32_t InRange(uint32_t state, uint32_t range) {
  if (range == 0) {
    return state;
  }
  return range < kWideRange ? (state >> 8) % range : state % range;
}

}  // namespace randomizer_natives

PLRondomizer::PLRondomizer(PLClass* owner) : PLObject(owner, typeOther) { m_generator.InitializeSeed(); }

// Neither state nor counter is carried over, so a copy of a seeded object does not continue its
// sequence.
PLObject* PLRondomizer::Clone(PLContext*) { return new PLRondomizer(m_pClass); }

// The arithmetic wraps at 32 bits. Clearing the counter as well makes the clock fallback in
// Randomize start from the same point after each seeding.
void PLRondomizer::InitializeSeed(uint32_t seed) {
  m_generator.m_nCounter = 0;
  m_generator.m_nState =
      seed ^ (seed * ZorvikCL::SCLRandomizer::kSeedMultiplier + ZorvikCL::SCLRandomizer::kSeedIncrement);
}

uint32_t PLRondomizer::QuickInteger(uint32_t range) {
  // The step comes before the draw, so the state set by a seed is never itself returned.
  m_generator.m_nState = ZorvikCL::SCLRandomizer::Step(m_generator.m_nState);
  return randomizer_natives::InRange(m_generator.m_nState, range);
}

uint32_t PLRondomizer::Randomize(uint32_t range) {
  if (SSystem::g_pfnStopwatchFrequency() > 0) {
    m_generator.m_nState ^= static_cast<uint32_t>(SSystem::g_pfnStopwatchCounter());
  } else {
    const uint32_t ms = static_cast<uint32_t>(SSystem::CurrentMilliSec());
    // The low byte of the clock sets how many calls pass before the time is added: with 3 there,
    // the third call since the last addition adds it; with 0, any call does. Calls in between rely
    // on the step alone.
    if (++m_generator.m_nCounter >= (ms & 0xFF)) {
      m_generator.m_nState += ms;
      m_generator.m_nCounter = 0;
    }
  }
  return QuickInteger(range);
}

// Uses the low 24 bits: 0x800000 with range 10.0 gives 5.0. A range of 0 gives 0, and a negative
// one gives values from 0 down towards it.
double PLRondomizer::QuickReal(double range) {
  m_generator.m_nState = ZorvikCL::SCLRandomizer::Step(m_generator.m_nState);
  return static_cast<double>(m_generator.m_nState & 0xFFFFFF) * range * randomizer_natives::kRealScale;
}

namespace randomizer_natives {

// Raises a script error and returns null when self is null or of another class, so callers must
// test the result before drawing.
PLRondomizer* AsRandomizer(PLContext* context, PLObject* self) {
  void* randomizer = self != nullptr ? self->DynamicCast(&PLRondomizer::m_RuntimeClass) : nullptr;
  if (randomizer == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNot, u"Randomizer");
  }
  return static_cast<PLRondomizer*>(randomizer);
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLRondomizer* randomizer = AsRandomizer(context, self)) {
    randomizer->GetGenerator().InitializeSeed();
  }
  return nullptr;
}

PLObject* InitSeed(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (PLRondomizer* randomizer = AsRandomizer(context, self)) {
    // Only the low 32 bits of the argument count: -1 seeds with 0xFFFFFFFF, and 2^32 seeds like 0.
    randomizer->InitializeSeed(static_cast<uint32_t>(PLArguments(args, count).GetLong(0)));
  }
  return nullptr;
}

// The range argument as an unsigned 32-bit number (a negative one reads as
// a large range).
uint32_t RangeArgument(PLObject* const* args, int count) {
  // For example, -1 becomes 4294967295, and InRange then takes the state modulo that.
  return static_cast<uint32_t>(PLArguments(args, count).GetLong(0));
}

PLObject* Randomize(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLRondomizer* randomizer = AsRandomizer(context, self);
  // The unsigned draw is widened to 64 bits, so results from 2^31 up are not turned negative here.
  return randomizer != nullptr ? context->NewInteger(randomizer->Randomize(RangeArgument(args, count)), integerInt64)
                               : nullptr;
}

PLObject* QuickInt(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLRondomizer* randomizer = AsRandomizer(context, self);
  return randomizer != nullptr
             ? context->NewInteger(randomizer->QuickInteger(RangeArgument(args, count)), integerInt64)
             : nullptr;
}

PLObject* QuickFloat(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLRondomizer* randomizer = AsRandomizer(context, self);
  return randomizer != nullptr ? context->NewReal(randomizer->QuickReal(PLArguments(args, count).GetReal(0)))
                               : nullptr;
}

using Kind = PLNativeMethodKind;

const PLNativeConstructor kConstructors[] = {{nullptr, &Construct}};

const PLNativeMethod kMethods[] = {
    {u"initSeed", nullptr, u"int seed = 0", &InitSeed, Kind::method, nullptr},
    {u"randomize", u"int", u"int nRange = 0", &Randomize, Kind::method, nullptr},
    {u"quickInt", u"int", u"int nRange = 0", &QuickInt, Kind::method, nullptr},
    {u"quickFloat", u"float", u"float nRange = 0.0", &QuickFloat, Kind::method, nullptr},
};

}  // namespace randomizer_natives

void PLRandomizerClass::DefineMembers(PLContext* context) {
  // The template has to be a PLRondomizer, since its clones must pass the cast in AsRandomizer.
  SetTemplate(new PLRondomizer(this));
  DefineNativeConstructors(context, this, randomizer_natives::kConstructors, std::size(randomizer_natives::kConstructors), false);
  DefineNativeMethods(context, this, randomizer_natives::kMethods, std::size(randomizer_natives::kMethods));
}

PLClass* MakeRandomizerClass(PLClass* classClass, const char16_t* name) { return new PLRandomizerClass(classClass, name); }

}  // namespace Palimor
