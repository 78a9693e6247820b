// ZorvikGL::S3DSceneComposer::POSE_PARAMETER: the process-wide table of pose
// handles.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_parameter.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

namespace {

// Numbers to references (owned) and poses to numbers. An entry whose
// reference has lost its target stays until the next sweep, which runs
// whenever the table has doubled since the last one, so the table keeps at
// most twice the live entries plus a small floor at an amortised constant
// cost per registration.
class PoseHandleTable {
 public:
  uint32_t HandleOf(S3DModelPose* pose) {
    if (pose == nullptr) {
      return 0;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    auto known = m_byPose.find(pose);
    if (known != m_byPose.end()) {
      // The same address may be a newer pose where an older one died.
      if (TargetOf(m_byHandle.at(known->second)) == pose) {
        return known->second;
      }
      Erase(known->second);
      m_byPose.erase(known);
    }
    SweepWhenGrown();
    const uint32_t handle = NextFreeNumber();
    m_byHandle.emplace(handle, new SSystem::SSyncReference(pose));
    m_byPose.emplace(pose, handle);
    return handle;
  }

  S3DModelPose* PoseOf(uint32_t handle) {
    if (handle == 0) {
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    auto entry = m_byHandle.find(handle);
    if (entry == m_byHandle.end()) {
      return nullptr;
    }
    return static_cast<S3DModelPose*>(TargetOf(entry->second));
  }

  unsigned GetSize() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<unsigned>(m_byHandle.size());
  }

 private:
  static constexpr size_t kSweepFloor = 64;

  // Read under the engine-wide lock, which a pose's end takes to clear it.
  static SSystem::SObject* TargetOf(const SSystem::SSyncReference* reference) {
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    return reference->GetTarget();
  }

  void Erase(uint32_t handle) {
    auto entry = m_byHandle.find(handle);
    if (entry == m_byHandle.end()) {
      return;
    }
    delete entry->second;
    m_byHandle.erase(entry);
  }

  void SweepWhenGrown() {
    if (m_byHandle.size() < m_sweepAt) {
      return;
    }
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    for (auto entry = m_byPose.begin(); entry != m_byPose.end();) {
      if (m_byHandle.at(entry->second)->GetTarget() == nullptr) {
        Erase(entry->second);
        entry = m_byPose.erase(entry);
      } else {
        ++entry;
      }
    }
    m_sweepAt = std::max(kSweepFloor, m_byHandle.size() * 2);
  }

  // Counting on from the last number given; 0 and numbers still held are
  // passed over once the counter has wrapped.
  uint32_t NextFreeNumber() {
    do {
      ++m_counter;
    } while (m_counter == 0 || m_byHandle.count(m_counter) != 0);
    return m_counter;
  }

  std::mutex m_lock;
  std::unordered_map<uint32_t, SSystem::SSyncReference*> m_byHandle;
  std::unordered_map<const S3DModelPose*, uint32_t> m_byPose;
  uint32_t m_counter = 0;
  size_t m_sweepAt = kSweepFloor;
};

// Made on first use and kept to the end of the process: poses may outlive
// any static destructor order.
PoseHandleTable& Table() {
  static PoseHandleTable* table = new PoseHandleTable;
  return *table;
}

}  // namespace

uint32_t S3DSceneComposer::POSE_PARAMETER::HandleOf(S3DModelPose* pose) { return Table().HandleOf(pose); }

S3DModelPose* S3DSceneComposer::POSE_PARAMETER::PoseOf(uint32_t handle) { return Table().PoseOf(handle); }

unsigned S3DSceneComposer::POSE_PARAMETER::GetHandleTableSize() { return Table().GetSize(); }

}  // namespace ZorvikGL
