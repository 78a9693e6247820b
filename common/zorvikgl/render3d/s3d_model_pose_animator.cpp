// ZorvikGL::S3DModelPoseAnimator: time, fade and chaining of one pose, and
// its record. The record's chain is read and written iteratively, so a long
// chain in a file costs no stack, and it is capped.
#include "common/zorvikgl/render3d/s3d_model_pose_animator.h"

#include <cstring>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/render3d/s3d_pose_animator_set.h"
#include "common/zorvikgl/zgl_bezier_curve.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

// Plays one pose over time and applies it to a model buffer, with an optional animator fading
// underneath it and an owned chain of animators to follow. Advance moves the fade and play clocks
// and stores the results; Apply only reads them, so a model shows a new time only when Advance has
// run before Apply. The fading and next animators are owned and deleted here, while the pose is
// borrowed. WriteBinary and ReadBinary walk the chain and leave each single record to WriteOne and
// ReadOne.
ZGL_IMPLEMENT_DYNCREATE(S3DModelPoseAnimator, "ZorvikGL::S3DModelPoseAnimator", S3DPoseAnimator,
                        s3dNewModelPoseAnimator)

namespace {

// ReadOne takes this length as an empty id, just like 0; WriteOne itself writes 0 for an empty id.
constexpr uint32_t kAnimatorEmptyId = 0xFFFFFFFF;
constexpr uint32_t kAnimatorPlaying = 0x1;
constexpr uint32_t kAnimatorLoop = 0x2;
// The fewest values of a fade curve (one cubic segment).
constexpr uint32_t kAnimatorLeastCurve = 4;

// Little-endian fields of the record (the engine's hosts are little-endian).
template <class T>
bool ReadField(SSystem::SFileInterface* stream, T& out) {
  unsigned char bytes[sizeof(T)];
  if (stream->Read(bytes, sizeof bytes) != sizeof bytes) {
    return false;
  }
  // The field is assigned only after a whole read, so a short stream leaves its former value.
  std::memcpy(&out, bytes, sizeof bytes);
  return true;
}

template <class T>
bool WriteField(SSystem::SFileInterface* stream, const T& value) {
  return stream->Write(&value, sizeof value) == sizeof value;
}

// Whether the stream can still give count units: unknown (true) for a
// stream that cannot tell its length.
bool UnitsLeft(SSystem::SFileInterface* stream, uint32_t count) {
  if (!stream->IsSeekable()) {
    return true;
  }
  const uint64_t length = stream->GetLength();
  const uint64_t position = stream->GetPosition();
  // A unit takes two bytes, and the product is formed in 64 bits so a large count cannot wrap. The
  // position is compared first because the unsigned subtraction would wrap for a position past the
  // end.
  return position <= length && uint64_t{count} * 2 <= length - position;
}

// The id of length count; false when short.
bool ReadUnits(SSystem::SFileInterface* stream, uint32_t count, SSystem::SString& id) {
  SSystem::SString text;
  char16_t* buffer = text.GetBuffer(count);
  const unsigned bytes = count * 2;
  const bool whole = stream->Read(buffer, bytes) == bytes;
  text.ReleaseBuffer(whole ? int(count) : 0);
  if (whole) {
    // The id changes only once all its units have arrived; a short read keeps the former one.
    id = text;
  }
  return whole;
}

}  // namespace

S3DModelPoseAnimator::~S3DModelPoseAnimator() {
  delete m_pFading;
  // The chain is deleted link by link, so a long one costs no stack.
  S3DModelPoseAnimator* next = m_pNext;
  while (next != nullptr) {
    S3DModelPoseAnimator* after = next->m_pNext;
    // Unlinked before the delete, so the nested destructor finds no chain: it neither recurses nor
    // deletes the animator kept in after.
    next->m_pNext = nullptr;
    delete next;
    next = after;
  }
}

const char* S3DModelPoseAnimator::GetClassName() const { return "ZorvikGL::S3DModelPoseAnimator"; }

void S3DModelPoseAnimator::SetNext(S3DModelPoseAnimator* next) {
  if (next == m_pNext) {
    return;
  }
  // This deletes the whole former chain, since the destructor follows the links. The early return
  // above keeps an animator that is already set from being deleted and then stored.
  delete m_pNext;
  m_pNext = next;
}

// Passing the animator that is already fading restarts the fade without deleting it; passing null
// drops the former one.
void S3DModelPoseAnimator::FadeFrom(S3DPoseAnimator* fading, double duration) {
  if (fading != m_pFading) {
    delete m_pFading;
    m_pFading = fading;
  }
  fadeTime = 0.0;
  fadeDuration = duration;
}

bool S3DModelPoseAnimator::Advance(S3DPoseAnimatorSet* owner, uint32_t milliseconds) {
  if (m_pFading != nullptr) {
    fadeTime += milliseconds * 0.001;
    if (fadeDuration <= fadeTime) {
      delete m_pFading;
      m_pFading = nullptr;
      fadeTime = fadeDuration;
    }
  }
  if (playing == 0) {
    // A stopped animator reports its end only if it is auto-removed, and not before its fade has
    // run out.
    return IsAutoRemove() && m_pFading == nullptr;
  }
  // Times are in seconds: 500 milliseconds at speed 2 add 1.0.
  const double t = time + milliseconds * speed * 0.001;
  time = t;
  // Reaching endTime exactly does not end the play. Time has to pass it, and is then held at
  // endTime for later Apply calls.
  if (loop == 0 && t > endTime) {
    time = endTime;
    playing = 0;
    if (m_pNext != nullptr && owner != nullptr) {
      S3DModelPoseAnimator* next = m_pNext;
      // The link is cleared before the hand-over, so this animator's destructor does not delete
      // the one given to owner. Without an owner the chain stays attached.
      m_pNext = nullptr;
      owner->InsertAnimator(next);
    }
    return true;
  }
  if (loop != 0 && t >= loopEnd) {
    // The overshoot is dropped: in a loop from 1 to 3, a time of 3.2 restarts at 1, not at 1.2.
    time = loopStart;
  }
  return false;
}

void S3DModelPoseAnimator::Apply(S3DModelBuffer* model) {
  if (pose == nullptr) {
    return;
  }
  double w = weight;
  if (m_pFading != nullptr) {
    m_pFading->Apply(model);
    if (fadeDuration > 0.0) {
      const uint32_t count = fadeCurve.GetLength();
      // The curve is sampled at the elapsed share, so 0.5 s of a 2 s fade gives 0.25. With too few
      // curve values the factor is 0, and the pose adds nothing until Advance ends the fade.
      const double faded =
          count >= kAnimatorLeastCurve ? zglBezierCurveValue(fadeCurve.GetData(), count, fadeTime / fadeDuration) : 0.0;
      w *= faded;
    }
  }
  pose->ApplyTo(model, w, time);
}

void S3DModelPoseAnimator::StopAtEnd() {
  // The chain is left alone: once playing is cleared, Advance returns before it gets to the
  // hand-over.
  if (playing != 0) {
    time = endTime;
    playing = 0;
  }
}

void S3DModelPoseAnimator::Pause() { playing = 0; }

S3DPoseAnimator* S3DModelPoseAnimator::Clone() const {
  auto* copy = new S3DModelPoseAnimator;
  S3DModelPoseAnimator* into = copy;
  for (const S3DModelPoseAnimator* from = this; from != nullptr; from = from->m_pNext) {
    from->CopyBaseFieldsTo(*into);
    into->poseId = from->poseId;
    into->pose = from->pose;
    into->playing = from->playing;
    into->loop = from->loop;
    into->speed = from->speed;
    into->time = from->time;
    into->endTime = from->endTime;
    into->loopStart = from->loopStart;
    into->loopEnd = from->loopEnd;
    into->fadeTime = from->fadeTime;
    into->fadeDuration = from->fadeDuration;
    // The fading animator is cloned because each animator deletes its own; the pose pointer above
    // is shared, being borrowed.
    into->m_pFading = from->m_pFading != nullptr ? from->m_pFading->Clone() : nullptr;
    if (from->m_pNext != nullptr) {
      into->m_pNext = new S3DModelPoseAnimator;
      into = into->m_pNext;
    }
  }
  return copy;
}

int S3DModelPoseAnimator::WriteOne(SSystem::SFileInterface* stream, bool next) const {
  const uint32_t units = poseId.GetLength();
  bool whole = WriteField(stream, priority) && WriteField(stream, flags) && WriteField(stream, weight);
  const bool lengthWritten = whole && WriteField(stream, units);
  whole = lengthWritten;
  if (lengthWritten && units > 0) {
    whole = stream->Write(poseId.GetString(), units * 2) == units * 2;
  }
  const uint32_t state = (playing != 0 ? kAnimatorPlaying : 0) | (loop != 0 ? kAnimatorLoop : 0);
  // After the first failed write the conditions skip all later ones, so no field lands behind a
  // gap.
  whole = whole && WriteField(stream, state);
  for (const double value : {speed, time, endTime, loopStart, loopEnd}) {
    whole = whole && WriteField(stream, value);
  }
  return whole && WriteField(stream, uint32_t{next ? 1u : 0u}) ? 0 : 1;
}

int S3DModelPoseAnimator::WriteBinary(SSystem::SFileInterface* stream) const {
  for (const S3DModelPoseAnimator* animator = this; animator != nullptr; animator = animator->m_pNext) {
    if (animator->WriteOne(stream, animator->m_pNext != nullptr) != 0) {
      return 1;
    }
  }
  return 0;
}

int S3DModelPoseAnimator::ReadOne(S3DModelPoseLibrary* library, SSystem::SFileInterface* stream, bool* next) {
  *next = false;
  uint32_t units = 0;
  if (!ReadField(stream, priority) || !ReadField(stream, flags) || !ReadField(stream, weight) ||
      !ReadField(stream, units)) {
    return 1;
  }
  if (units == kAnimatorEmptyId || units == 0) {
    poseId.Empty();
  } else if (units > SSystem::kMaxModelStringUnits || !UnitsLeft(stream, units) || !ReadUnits(stream, units, poseId)) {
    return 1;
  }
  // Looked up before the state is read, so the pose already belongs to the new id if the record
  // breaks off further on.
  pose = library != nullptr ? library->FindPose(poseId.GetString(), false) : nullptr;
  uint32_t state = 0;
  if (!ReadField(stream, state)) {
    // An animator whose record ends before its state is left stopped, whatever it was doing
    // before.
    playing = loop = 0;
    return 1;
  }
  playing = (state & kAnimatorPlaying) != 0 ? 1 : 0;
  loop = (state & kAnimatorLoop) != 0 ? 1 : 0;
  for (double* field : {&speed, &time, &endTime, &loopStart, &loopEnd}) {
    if (!ReadField(stream, *field)) {
      return 1;
    }
  }
  uint32_t follows = 0;
  if (!ReadField(stream, follows)) {
    return 1;
  }
  *next = follows == 1;
  return 0;
}

int S3DModelPoseAnimator::ReadBinary(S3DModelPoseLibrary* library, SSystem::SFileInterface* stream) {
  S3DModelPoseAnimator* animator = this;
  for (uint32_t chained = 0;; ++chained) {
    bool next = false;
    if (animator->ReadOne(library, stream, &next) != 0) {
      return 1;
    }
    if (!next) {
      return 0;
    }
    // The cap counts this animator too: with a cap of 3, a third record that announces a fourth
    // ends the read with 1.
    if (chained + 1 >= SSystem::kMaxPoseAnimatorChain) {
      return 1;
    }
    auto* following = new S3DModelPoseAnimator;
    // Linked before its record is read, so the chain owns the new animator even when that read
    // fails.
    animator->SetNext(following);
    animator = following;
  }
}

}  // namespace ZorvikGL
