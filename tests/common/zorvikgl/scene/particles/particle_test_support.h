// Fixtures of the particle tests: a test-only render target that records
// every hand-over (and whether the emitter's lock was held during it), may
// report an animation and a transformation, and a document that knows the
// particle kinds.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "linux/platform/pf_thread.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"
#include "common/zorvikgl/scene/s3d_particle_serializer.h"
#include "common/zorvikgl/scene/s3d_particle_shoot_serializer.h"

namespace ParticleTest {

using namespace ComposerTest;
using ZorvikGL::S3DFloatMatrix;
using ZorvikGL::S3DFloatVector;
using ZorvikGL::S3DParticleInstanceEntry;
using ZorvikGL::S3DParticleRenderTarget;
using ZorvikGL::S3DParticleSerializer;
using ZorvikGL::S3DParticleVector;
using ZorvikGL::ZGLColorEffect;
using Particle = S3DParticleSerializer::Particle;

// One hand-over.
struct Handed {
  // True for an AppendParticleInstances record, which fills entries and matrices and leaves sizes,
  // orientations and aspects empty; false for AppendParticles, which does the reverse.
  bool instances = false;
  // Sampled on the thread making the hand-over; it stays false when the target has no emitter set.
  bool emitterLocked = false;
  // One per particle in a plain hand-over. In an instance hand-over the entries pick ranges out of
  // this array, while frames, colours and matrices have one element per entry.
  std::vector<S3DParticleVector> positions;
  std::vector<int32_t> frames;
  std::vector<ZGLColorEffect> colours;
  std::vector<float> sizes;
  // Empty when the emitter passed null, as is aspects.
  std::vector<S3DParticleVector> orientations;
  std::vector<float> aspects;
  std::vector<S3DParticleInstanceEntry> entries;
  std::vector<S3DFloatMatrix> matrices;
};

// Tag "particle_target": reports the inverse of its global transformation
// (as the model-drawing targets do) and an animation when asked to.
class ParticleTargetItem : public S3DSceneComposer::ItemBasicSerializer, public S3DParticleRenderTarget {
  // The members this macro declares are defined by hand below the class, so the two must change
  // together.
  VKL_DECLARE_RUNTIME_CLASS(ParticleTargetItem, S3DSceneComposer::ItemBasicSerializer, S3DParticleRenderTarget)

 public:
  using ZorvikGL::S3DScene::Item::operator new;
  using ZorvikGL::S3DScene::Item::operator delete;

  ParticleTargetItem() : ItemBasicSerializer(u"particle_target", &ItemCommonSerializer::kItemTable) {}

  // Writes the duration even when it returns false, so the return value alone says whether there
  // is an animation.
  bool GetAnimationDuration(double& seconds) override {
    seconds = duration;
    return animated;
  }
  int32_t GetAnimationFrameCount() override { return frameCount; }
  // Inverts p' = G p + t: the matrix becomes the inverse of G, and the position that inverse
  // applied to -t. With a uniform scale of 2 and t = (4, 0, 0) the matrix scales by 0.5 and the
  // position is (-2, 0, 0).
  void GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) override {
    S3DMatrix global;
    S3DVector at;
    GetGlobalTransformation(&global, &at);
    matrix.Inverse(global);
    const S3DVector minus{-at.x, -at.y, -at.z};
    matrix.TransformVector(position, minus);
  }
  void AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t* frames,
                       const ZGLColorEffect* colours, const float* sizes, const S3DParticleVector* orientations,
                       const float* aspects) override {
    Handed h;
    // Copies are taken during the call, so the record does not depend on how long the caller's
    // arrays live.
    h.emitterLocked = Locked();
    h.positions.assign(positions, positions + count);
    h.frames.assign(frames, frames + count);
    h.colours.assign(colours, colours + count);
    h.sizes.assign(sizes, sizes + count);
    if (orientations != nullptr) {
      h.orientations.assign(orientations, orientations + count);
    }
    if (aspects != nullptr) {
      h.aspects.assign(aspects, aspects + count);
    }
    // Guards only the list of records, so hand-overs from different threads can append. It is
    // separate from the emitter's lock, whose state was already sampled above.
    std::lock_guard<std::mutex> lock(m_mutex);
    handed.push_back(std::move(h));
  }
  bool IsInstanceTarget() override { return instanceTarget; }
  void AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                               const S3DParticleInstanceEntry* entries, const int32_t* frames,
                               const ZGLColorEffect* colours, const S3DFloatMatrix* matrices) override {
    Handed h;
    h.instances = true;
    h.emitterLocked = Locked();
    // The call passes no length for positions, so it is derived as the furthest end of the
    // entries' ranges: {first 0, count 3} and {first 3, count 2} give 5. Taking the maximum rather
    // than a sum also covers ranges that overlap or come out of order.
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
      total = std::max(total, entries[i].nFirst + entries[i].nCount);
    }
    h.positions.assign(positions, positions + total);
    h.entries.assign(entries, entries + count);
    h.frames.assign(frames, frames + count);
    h.colours.assign(colours, colours + count);
    h.matrices.assign(matrices, matrices + count);
    std::lock_guard<std::mutex> lock(m_mutex);
    handed.push_back(std::move(h));
  }

  bool animated = false;
  double duration = 0.0;
  int32_t frameCount = 1;
  bool instanceTarget = false;
  // The emitter whose lock a hand-over must come under.
  S3DParticleSerializer* emitter = nullptr;
  // In order of arrival; tests read it without the mutex, so only once no thread is drawing.
  std::vector<Handed> handed;

 private:
  // Compares the lock's owner with the calling thread, so a lock held by some other thread counts
  // as not held.
  bool Locked() const {
    return emitter != nullptr && emitter->GetLock().GetOwnerThreadId() == ZPlatform::CurrentThreadId();
  }
  std::mutex m_mutex;
};

// Inline, because this header may be included by more than one source file and the static member
// needs a single definition.
inline const VKLRuntimeClass ParticleTargetItem::m_RuntimeClass = {
    "ParticleTest::ParticleTargetItem", &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass, nullptr};
inline const VKLRuntimeClass* ParticleTargetItem::GetRuntimeClass() const { return &m_RuntimeClass; }
// The const_cast only satisfies the parameter type of VKLCastFrom; the result is merely compared
// with null.
inline bool ParticleTargetItem::IsKindOf(const VKLRuntimeClass* c) const {
  return VKLCastFrom(const_cast<ParticleTargetItem*>(this), c) != nullptr;
}
inline void* ParticleTargetItem::DynamicCast(const VKLRuntimeClass* c) { return VKLCastFrom(this, c); }

// A document that also creates the particle kinds and the test target.
class ParticleComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    // A null tag becomes an empty name, because building a string from a null pointer is
    // undefined; it then matches no kind here and goes on to the base class.
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"particle_emitter") {
      return vkl_cast<ItemSerializer>(S3DParticleSerializer::CreateObject());
    }
    if (name == u"particle_shooter") {
      return vkl_cast<ItemSerializer>(ZorvikGL::S3DParticleShootSerializer::CreateObject());
    }
    if (name == u"particle_target") {
      return new ParticleTargetItem;
    }
    return TestComposer::CreateItem(tag);
  }
};

// Degrees between two vectors.
inline double AngleBetween(const S3DFloatVector& a, const S3DFloatVector& b) {
  // Widened to double before multiplying, so the products are not rounded to float.
  const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  const double c = dot / (a.Length() * b.Length());
  // Rounding can push the cosine of parallel vectors slightly past 1, where acos would return NaN,
  // hence the clamp.
  return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / M_PI;
}

}  // namespace ParticleTest
