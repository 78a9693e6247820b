// Fixtures of the instancing tests: a test-only item that is both an
// instancing item and a particle render target and records what it is
// handed, one that is only a particle render target, a potential-
// instancing controller that logs what it hears and may replace the set,
// and a document that also knows the instancing tags.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "common/zorvikgl/scene/s3d_instance_entry_controller.h"
#include "common/zorvikgl/scene/s3d_instance_rotation_controller.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "common/zorvikgl/scene/s3d_multi_instance_serializer.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"
#include "common/zorvikgl/scene/s3d_physics_instancing_controller.h"

namespace InstancingTest {

using namespace ComposerTest;
using ZorvikGL::S3DFloatMatrix;
using ZorvikGL::S3DInstancingItemInterface;
using ZorvikGL::S3DItemInstancingSerializer;
using ZorvikGL::S3DParticleInstanceEntry;
using ZorvikGL::S3DParticleRenderTarget;
using ZorvikGL::S3DParticleVector;
using ZorvikGL::S4DMatrix;
using ZorvikGL::ZGLColorEffect;

inline S4DMatrix Translation(float x, float y, float z) {
  return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

// The instance data text of these instances, each with multiplier mul.
inline std::string DataText(const std::vector<S4DMatrix>& matrices, uint32_t mul = 0xFFFFFFFF) {
  S3DItemInstancingSerializer h;
  for (const S4DMatrix& m : matrices) {
    h.m_arrayMatrices.Add(m);
    h.m_arrayColours.Add({mul, 0});
  }
  h.UpdateInstanceData();
  return Utf8(h.m_strInstanceData.GetString());
}

// What a particle target was handed in one call.
struct ParticleCall {
  bool instances = false;
  std::vector<S3DParticleVector> positions;
  std::vector<ZGLColorEffect> colours;
  std::vector<float> sizes;
  std::vector<S3DParticleVector> orientations;
  std::vector<S3DParticleInstanceEntry> entries;
  std::vector<S3DFloatMatrix> matrices;
};

// The particle render-target side of the test items: records every call;
// its transformation into the drawing space is the inverse of the item's
// global one.
class RecordingParticles : public S3DParticleRenderTarget {
 public:
  explicit RecordingParticles(ZorvikGL::S3DScene::Item* item) : m_pItem(item) {}
  bool GetAnimationDuration(double&) override { return false; }
  int32_t GetAnimationFrameCount() override { return 1; }
  void GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) override {
    S3DMatrix global;
    S3DVector at;
    m_pItem->GetGlobalTransformation(&global, &at);
    matrix.Inverse(global);
    S3DVector minus{-at.x, -at.y, -at.z};
    matrix.TransformVector(position, minus);
  }
  void AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t*,
                       const ZGLColorEffect* colours, const float* sizes, const S3DParticleVector* orientations,
                       const float*) override {
    ParticleCall call;
    call.positions.assign(positions, positions + count);
    call.colours.assign(colours, colours + count);
    call.sizes.assign(sizes, sizes + count);
    if (orientations != nullptr) {
      call.orientations.assign(orientations, orientations + count);
    }
    particleCalls.push_back(std::move(call));
  }
  bool IsInstanceTarget() override { return instanceTarget; }
  void AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                               const S3DParticleInstanceEntry* entries, const int32_t*, const ZGLColorEffect* colours,
                               const S3DFloatMatrix* matrices) override {
    ParticleCall call;
    call.instances = true;
    call.positions.assign(positions, positions + count);
    call.entries.assign(entries, entries + count);
    call.colours.assign(colours, colours + count);
    call.matrices.assign(matrices, matrices + count);
    particleCalls.push_back(std::move(call));
  }

  bool instanceTarget = false;
  std::vector<ParticleCall> particleCalls;

 private:
  ZorvikGL::S3DScene::Item* m_pItem;
};

// Tag "target": an instancing item and a particle render target at once,
// with a model the test may give it.
class TargetItem : public S3DSceneComposer::ItemBasicSerializer,
                   public S3DInstancingItemInterface,
                   public RecordingParticles {
  VKL_DECLARE_RUNTIME_CLASS(TargetItem, S3DSceneComposer::ItemBasicSerializer, S3DInstancingItemInterface,
                            S3DParticleRenderTarget)

 public:
  using ZorvikGL::S3DScene::Item::operator new;
  using ZorvikGL::S3DScene::Item::operator delete;

  TargetItem() : ItemBasicSerializer(u"target", &ItemCommonSerializer::kItemTable), RecordingParticles(this) {
    m_flags |= flagPrepareFrame;
  }
  void AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count,
                       void* source) override {
    SSystem::SCriticalSection::Scope lock(instancing.m_lock);
    instancing.AppendInstances(matrices, colours, count, source);
    sources.push_back(source);
  }
  S3DItemInstancingSerializer* GetInstancingSerializer() override { return &instancing; }
  ZorvikGL::S3DVertexBufferInterface* GetModel() override { return model; }
  // Collects the frame's instances as an instancing item does.
  void PrepareFrame(ZorvikGL::S3DScene*) override {
    SSystem::SCriticalSection::Scope lock(instancing.m_lock);
    instancing.ClearCollected();
    instancing.CollectInstances(this);
  }

  S3DItemInstancingSerializer instancing;
  std::vector<void*> sources;
  ZorvikGL::S3DModelBuffer* model = nullptr;
};

// Tag "points": only a particle render target.
class PointsItem : public S3DSceneComposer::ItemBasicSerializer, public RecordingParticles {
  VKL_DECLARE_RUNTIME_CLASS(PointsItem, S3DSceneComposer::ItemBasicSerializer, S3DParticleRenderTarget)

 public:
  using ZorvikGL::S3DScene::Item::operator new;
  using ZorvikGL::S3DScene::Item::operator delete;

  PointsItem() : ItemBasicSerializer(u"points", &ItemCommonSerializer::kItemTable), RecordingParticles(this) {}
};

// Tag "potential": hears the protocol of a potential-instancing controller
// and, with a replacement set, takes the instance set over.
class PotentialController : public Controller, public ZorvikGL::S3DPotentialInstancingInterface {
  VKL_DECLARE_RUNTIME_CLASS(PotentialController, Controller, ZorvikGL::S3DPotentialInstancingInterface)

 public:
  using Controller::operator new;
  using Controller::operator delete;

  PotentialController() : Controller(u"potential") {}
  void ReceiveInstances(const S4DMatrix* matrices, const ZGLColorEffect*, uint32_t count) override {
    received.assign(matrices, matrices + count);
    log.push_back("receive " + std::to_string(count));
  }
  bool WantsToReplaceInstances(const S4DMatrix*, const ZGLColorEffect*, uint32_t count) override {
    log.push_back("shown " + std::to_string(count));
    return !replacement.empty();
  }
  uint32_t GetReplacementInstances(const S4DMatrix** matrices, const ZGLColorEffect** colours) override {
    replacementColours.assign(replacement.size(), ZGLColorEffect{});
    *matrices = replacement.data();
    *colours = replacementColours.data();
    return static_cast<uint32_t>(replacement.size());
  }
  void OnInstanceInserted(S3DItemInstancingSerializer*, uint32_t index, const S4DMatrix&,
                          const ZGLColorEffect&) override {
    log.push_back("inserted " + std::to_string(index));
  }
  void OnInstanceRemoved(S3DItemInstancingSerializer*, uint32_t index) override {
    log.push_back("removed " + std::to_string(index));
  }

  std::vector<std::string> log;
  std::vector<S4DMatrix> received;
  std::vector<S4DMatrix> replacement;
  std::vector<ZGLColorEffect> replacementColours;
};

// The run-time class records of the test classes, defined inline so that
// every test file may include this header.
#define INSTANCING_TEST_CLASS(Self, Base)                                                         \
  inline const VKLRuntimeClass Self::m_RuntimeClass = {"InstancingTest::" #Self, &Base::m_RuntimeClass, \
                                                       nullptr};                                  \
  inline const VKLRuntimeClass* Self::GetRuntimeClass() const { return &m_RuntimeClass; }         \
  inline bool Self::IsKindOf(const VKLRuntimeClass* c) const {                                    \
    return VKLCastFrom(const_cast<Self*>(this), c) != nullptr;                                    \
  }                                                                                               \
  inline void* Self::DynamicCast(const VKLRuntimeClass* c) { return VKLCastFrom(this, c); }

INSTANCING_TEST_CLASS(TargetItem, S3DSceneComposer::ItemBasicSerializer)
INSTANCING_TEST_CLASS(PointsItem, S3DSceneComposer::ItemBasicSerializer)
INSTANCING_TEST_CLASS(PotentialController, Controller)

// A document that also creates the instancing kinds and the test items.
class InstancingComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"multi_instance") {
      return vkl_cast<ItemSerializer>(ZorvikGL::S3DMultiInstanceSerializer::CreateObject());
    }
    if (name == u"target") {
      return new TargetItem;
    }
    if (name == u"points") {
      return new PointsItem;
    }
    return TestComposer::CreateItem(tag);
  }
  Controller* CreateController(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"instance_entry") {
      return vkl_cast<Controller>(ZorvikGL::S3DInstanceEntryController::CreateObject());
    }
    if (name == u"instance_rotator") {
      return vkl_cast<Controller>(ZorvikGL::S3DInstanceRotationController::CreateObject());
    }
    if (name == u"physics_instance") {
      return vkl_cast<Controller>(ZorvikGL::S3DOPhysicsInstancingController::CreateObject());
    }
    if (name == u"potential") {
      return new PotentialController;
    }
    return TestComposer::CreateController(tag);
  }
};

}  // namespace InstancingTest
