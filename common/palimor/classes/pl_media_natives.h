// What the media classes ("SoundPlayer", "AudioPlayer", the audio and video
// stream classes) share: sample and byte counts bounded by the typed pointer
// they name, channel-volume arrays bounded by the engine's channel limit,
// and nested classes.
#pragma once

#include <cstdint>
#include <vector>

#include "common/palimor/pl_native_class.h"

namespace Palimor {

class PLClass;

namespace MediaNatives {

// The most channel volumes a script may read or write at once (the engine's
// channel limit).
constexpr int32_t kMaxVolumeChannels = 16;

// The data of a typed pointer argument and a count of units that fits in
// what the pointer views.
struct PointerBytes {
  uint8_t* data = nullptr;  // null: the argument is no pointer with data
  uint32_t count = 0;       // units
};
// The pointer at pointerIndex and the "int" count at countIndex in units of
// unitBytes: a negative count is 0; a count past the pointer's view is cut
// to the whole units it holds (computed in 64 bits); a unit of 0 bytes
// allows no units.
PointerBytes GetPointerBytes(const PLArguments& arguments, int pointerIndex, int countIndex, uint32_t unitBytes);

// The volume array at index 0 (a script array when arrayOnly, else any
// object) with volumes sized (all 0) by the "int" channel count at index 1;
// null when either is unusable (a count below 0 or above
// kMaxVolumeChannels allocates nothing).
PLObject* GetVolumeArguments(const PLArguments& arguments, bool arrayOnly, std::vector<float>& volumes);
// Element i of array as a number narrowed to a float (0 for a missing or
// non-numeric element), for each volume.
void LoadVolumes(PLContext* context, PLObject* array, std::vector<float>& volumes);
// Stores each volume into element i of array as a Number; a store that
// raises is cleared and the next one goes on.
void StoreVolumes(PLContext* context, PLObject* array, const std::vector<float>& volumes);

// Makes nested, initialised and complete, the member of outer under its name.
void AddNestedClass(PLContext* context, PLClass* outer, PLClass* nested);

// 64-bit products and quotients of script numbers that wrap instead of
// overflowing (quotient by 0 is 0).
int64_t WrappingProduct(int64_t a, int64_t b);
int64_t WrappingQuotient(int64_t a, int64_t b);

}  // namespace MediaNatives
}  // namespace Palimor
