// Reads pose animator records from the input with a small pose library: a
// record must read or fail without overreads, stack growth or allocations
// sized by the input, keep at most kMaxPoseAnimatorChain animators, and, when
// it reads, write back bytes that read again into the same record. The
// animators read are then played for a few frames in a set (chained ones
// entering it) and applied to a model.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_animator.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/render3d/s3d_pose_animator_set.h"
#include "engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using ZorvikGL::S3DModelPoseAnimator;

std::vector<uint8_t> Written(const S3DModelPoseAnimator& animator) {
  SSystem::SSmartBuffer buffer;
  FUZZ_CHECK(animator.WriteBinary(&buffer) == 0);
  std::vector<uint8_t> bytes(size_t(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  FUZZ_CHECK(buffer.Read(bytes.data(), unsigned(bytes.size())) == bytes.size());
  return bytes;
}

unsigned ChainLength(const S3DModelPoseAnimator& animator) {
  unsigned count = 0;
  for (const S3DModelPoseAnimator* a = &animator; a != nullptr; a = a->GetNext()) {
    ++count;
  }
  return count;
}

struct Library {
  ZorvikGL::S3DModelPoseLibrary poses;
  Library() {
    poses.AddPose(u"walk", new ZorvikGL::S3DModelPose);
    poses.AddPose(u"run", new ZorvikGL::S3DModelPose);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A library of each input's own: a pose keeps its binding to the last
  // model it was applied to, which must go with the input.
  Library library;
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(data), unsigned(size));
  auto* animator = new S3DModelPoseAnimator;
  const int result = animator->ReadBinary(&library.poses, &input);
  FUZZ_CHECK(result == 0 || result == 1);
  FUZZ_CHECK(ChainLength(*animator) <= SSystem::kMaxPoseAnimatorChain);
  if (result == 0) {
    const std::vector<uint8_t> first = Written(*animator);
    SSystem::SMemoryReferenceFile again(const_cast<uint8_t*>(first.data()), unsigned(first.size()));
    S3DModelPoseAnimator copy;
    FUZZ_CHECK(copy.ReadBinary(&library.poses, &again) == 0);
    FUZZ_CHECK(Written(copy) == first);
  }
  ZorvikGL::S3DModelBuffer model;
  ZorvikGL::S3DPoseAnimatorSet set;
  set.AddAnimator(animator);
  for (uint32_t frame = 0; frame < 4 && set.GetAnimatorCount() > 0; ++frame) {
    set.AdvanceAnimators(frame * 250);
    set.ApplyAnimators(&model);
  }
  return 0;
}
