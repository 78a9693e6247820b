// ZorvikGL::S3DComposerSequencerSlots: the keyframe sequencers of a
// parameter set, one optional sequencer per parameter index (owned; the
// array may be shorter than the parameters and may hold empty slots), with
// what controllers and item serializers do alike: storing a sequencer with
// its owner, taking one offered for a type, and finding poses by name in
// the stocks of the pose sequencers.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

class ZORVIK_API S3DComposerSequencerSlots : public SSystem::SObjectArray<S3DSceneComposer::Sequencer> {
 public:
  using Sequencer = S3DSceneComposer::Sequencer;

  // The sequencer of index, or null.
  Sequencer* At(uint32_t index) const { return index < GetLength() ? (*this)[index] : nullptr; }
  // Stores sequencer (not null) at index, the old one deleted, and gives it
  // owner; the sequencer.
  Sequencer* Keep(uint32_t index, Sequencer* sequencer, S3DSceneComposer::ParameterProperty* owner);
  // Keeps sequencer when its class fits type code, else deletes it.
  void Offer(uint32_t index, int32_t type, Sequencer* sequencer, S3DSceneComposer::ParameterProperty* owner);
  // Deletes the sequencer of index, if any.
  void Clear(uint32_t index);
  // The handle of the first pose of that name in a pose sequencer's own
  // stock, in index order; 0 when none has it.
  uint32_t FindStockPose(const char16_t* name) const;
  // The name of the pose a handle names, from the first pose sequencer
  // whose stock holds it; false when none does.
  bool FindStockPoseName(SSystem::SString& out, uint32_t pose) const;
};

}  // namespace ZorvikGL
