// The interfaces around the instance holder (S3DItemInstancingSerializer):
//
// - S3DInstancingItemInterface: an item that owns a holder and accepts
//   instances from other items every frame;
// - S3DInstancingEntryInterface: a controller that contributes instances to
//   its item when the item collects them;
// - S3DInstancingEntryEditInterface: a contributor whose instances can be
//   removed one by one;
// - S3DPotentialInstancingInterface: a controller that is shown the item's
//   instance set and may replace it, and hears of single insertions and
//   removals;
// - S3DItemInstancingSerializer::MultiRenderer: a controller that draws its
//   item's instances itself.
//
// Each is asked for by the run-time class cast of the object that may
// implement it. The arrays handed over stay owned by the side that hands
// them and are read at once.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"

namespace ZorvikGL {

class S3DRenderContextInterface;

class ZORVIK_API S3DInstancingItemInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DInstancingItemInterface, SSystem::SObject)

 public:
  ~S3DInstancingItemInterface() override;
  // Appends count instances from source under the item's holder lock.
  virtual void AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count,
                               void* source) = 0;
  virtual S3DItemInstancingSerializer* GetInstancingSerializer() = 0;
};

class ZORVIK_API S3DInstancingEntryInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DInstancingEntryInterface, VKLObject)

 public:
  ~S3DInstancingEntryInterface() override;
  // The contributor's current instances; the count.
  virtual uint32_t GetInstanceEntries(const S4DMatrix** matrices, const ZGLColorEffect** colours) = 0;
};

class ZORVIK_API S3DInstancingEntryEditInterface : public S3DInstancingEntryInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DInstancingEntryEditInterface, S3DInstancingEntryInterface)

 public:
  ~S3DInstancingEntryEditInterface() override;
  virtual void RemoveInstanceEntry(uint32_t index) = 0;
};

class ZORVIK_API S3DPotentialInstancingInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DPotentialInstancingInterface, VKLObject)

 public:
  ~S3DPotentialInstancingInterface() override;
  // The item's final instance set of the frame.
  virtual void ReceiveInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count) = 0;
  // Shown the set gathered so far; true asks for GetReplacementInstances.
  virtual bool WantsToReplaceInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count) = 0;
  virtual uint32_t GetReplacementInstances(const S4DMatrix** matrices, const ZGLColorEffect** colours) = 0;
  virtual void OnInstanceInserted(S3DItemInstancingSerializer* serializer, uint32_t index, const S4DMatrix& matrix,
                                  const ZGLColorEffect& colour) = 0;
  virtual void OnInstanceRemoved(S3DItemInstancingSerializer* serializer, uint32_t index) = 0;
};

class ZORVIK_API S3DItemInstancingSerializer::MultiRenderer : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(MultiRenderer, VKLObject)

 public:
  ~MultiRenderer() override;
  // 0 when every instance of the request was drawn; otherwise what is left
  // goes on to the next renderer and finally to the item's own drawing.
  // The pass number and the request are the calling item's.
  virtual int RenderInstances(S3DScene* scene, S3DRenderContextInterface* context,
                              S3DItemInstancingSerializer* serializer, int pass, void* request) = 0;
};

}  // namespace ZorvikGL
