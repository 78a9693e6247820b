// ZorvikGL::S3DPoseAnimator and S3DPoseAnimatorSet: the animator base and
// the ordered, owned set of animators of one model.
#include "common/zorvikgl/render3d/s3d_pose_animator.h"

#include "common/system/s_sharable_mutex.h"
#include "common/system/s_synchronism.h"
#include "common/zorvikgl/render3d/s3d_pose_animator_set.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

ZGL_IMPLEMENT_DYNCREATE(S3DPoseAnimator, "ZorvikGL::S3DDynamicModelItem::PoseAnimator", SSystem::SObject,
                        s3dNewPoseAnimator)

S3DPoseAnimator::~S3DPoseAnimator() = default;

const char* S3DPoseAnimator::GetClassName() const { return "ZorvikGL::S3DDynamicModelItem::PoseAnimator"; }

// Finished at once: the first AdvanceAnimators pass removes and deletes an animator that does not
// override this.
bool S3DPoseAnimator::Advance(S3DPoseAnimatorSet*, uint32_t) { return true; }

void S3DPoseAnimator::Apply(S3DModelBuffer*) {}

void S3DPoseAnimator::StopAtEnd() {}

void S3DPoseAnimator::Pause() {}

// Makes a plain base object whatever the class of this one, so a derived animator has to override
// it to be copied as itself. The caller owns the copy until a set takes it.
S3DPoseAnimator* S3DPoseAnimator::Clone() const {
  auto* copy = new S3DPoseAnimator;
  CopyBaseFieldsTo(*copy);
  return copy;
}

// A field added to the base has to be added here too, or clones start with its default.
void S3DPoseAnimator::CopyBaseFieldsTo(S3DPoseAnimator& other) const {
  other.priority = priority;
  other.flags = flags;
  other.weight = weight;
}

// ---- the set

S3DPoseAnimatorSet::~S3DPoseAnimatorSet() {
  for (S3DPoseAnimator* animator : m_arrayAnimator) {
    delete animator;
  }
}

int S3DPoseAnimatorSet::LockAnimators() { return SSystem::LockSystem(SSystem::WAIT_INFINITE); }

void S3DPoseAnimatorSet::UnlockAnimators() {
  if (SSystem::g_mutexGlobal != nullptr) {
    SSystem::g_mutexGlobal->Release();
  }
}

void S3DPoseAnimatorSet::NotifyAnimatorAdded(S3DPoseAnimator*) {}

void S3DPoseAnimatorSet::NotifyAnimatorRemoved(S3DPoseAnimator*, int32_t) {}

void S3DPoseAnimatorSet::AddAnimator(S3DPoseAnimator* animator) {
  if (animator == nullptr) {
    return;
  }
  LockAnimators();
  m_arrayAnimator.Add(animator);
  UnlockAnimators();
}

// Priorities 1, 3, 3 and a new 3 give at = 1, in front of both. Null entries are stepped over:
// they stand in the array while AdvanceAnimators is in its pass.
void S3DPoseAnimatorSet::InsertAnimator(S3DPoseAnimator* animator) {
  if (animator == nullptr) {
    return;
  }
  LockAnimators();
  unsigned at = 0;
  while (at < m_arrayAnimator.GetLength() &&
         (m_arrayAnimator[at] == nullptr || m_arrayAnimator[at]->priority < animator->priority)) {
    ++at;
  }
  m_arrayAnimator.InsertAt(at, animator);
  NotifyAnimatorAdded(animator);
  UnlockAnimators();
}

bool S3DPoseAnimatorSet::AdvanceAnimators(uint32_t milliseconds) {
  LockAnimators();
  const unsigned count = m_arrayAnimator.GetLength();
  // Advance may insert a successor in front of later entries; entries are
  // therefore looked up by identity, not by their first position.
  SSystem::SArray<S3DPoseAnimator*> pass(m_arrayAnimator);
  // Runs over the copy taken before the pass, so a successor inserted by an Advance is first
  // advanced in the next call.
  for (unsigned i = 0; i < count; ++i) {
    S3DPoseAnimator* animator = pass[i];
    if (animator == nullptr || !animator->Advance(this, milliseconds)) {
      continue;
    }
    // Told before the delete, while the owner can still read the animator. Its entry is only set
    // to null here; the array is closed up once, after the pass.
    NotifyAnimatorRemoved(animator, poseAnimatorFinished);
    for (S3DPoseAnimator*& entry : m_arrayAnimator) {
      if (entry == animator) {
        entry = nullptr;
      }
    }
    delete animator;
  }
  unsigned kept = 0;
  for (S3DPoseAnimator* entry : m_arrayAnimator) {
    if (entry != nullptr) {
      m_arrayAnimator[kept++] = entry;
    }
  }
  m_arrayAnimator.RemoveBetween(kept, m_arrayAnimator.GetLength() - kept);
  UnlockAnimators();
  // The count is the one from before the pass: the call in which the last animator finishes still
  // returns true, the next one false.
  return count > 0;
}

void S3DPoseAnimatorSet::ApplyAnimators(S3DModelBuffer* model) {
  const unsigned count = m_arrayAnimator.GetLength();
  for (unsigned i = 0; i < count; ++i) {
    // A selection sort that applies as it goes: each round brings the lowest priority left to
    // position i and applies it. The strict comparison keeps the first found on ties, and nulls
    // sink to the end.
    unsigned least = i;
    for (unsigned j = i; j < count; ++j) {
      S3DPoseAnimator* candidate = m_arrayAnimator[j];
      if (candidate != nullptr &&
          (m_arrayAnimator[least] == nullptr || candidate->priority < m_arrayAnimator[least]->priority)) {
        least = j;
      }
    }
    std::swap(m_arrayAnimator[i], m_arrayAnimator[least]);
    if (m_arrayAnimator[i] != nullptr) {
      m_arrayAnimator[i]->Apply(model);
    }
  }
}

void S3DPoseAnimatorSet::ReleaseAnimators() {
  LockAnimators();
  for (S3DPoseAnimator* animator : m_arrayAnimator) {
    if (animator != nullptr) {
      NotifyAnimatorRemoved(animator, poseAnimatorReleased);
      delete animator;
    }
  }
  m_arrayAnimator.RemoveAll();
  UnlockAnimators();
}

}  // namespace ZorvikGL
