// ZorvikGL::S3DSceneComposer::POSE_PARAMETER: the process-wide table of pose
// handles.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_parameter.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

namespace {

// Numbers to entries (a reference, owned, and the address it was made
// for) and addresses to numbers, with the numbers in the order they were
// last looked at. Each registration looks at the oldest number: an entry
// whose pose has died is given to the new pose (its reference and both map
// nodes are reused, so a steady coming and going of poses allocates
// nothing), a live one goes to the back. A sweep of every dead entry runs
// whenever the table has doubled since the last one, so it keeps at most
// twice the live entries plus a small floor.
class PoseHandleTable {
 public:
  uint32_t HandleOf(S3DModelPose* pose) {
    if (pose == nullptr) {
      return 0;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    auto known = m_byPose.find(pose);
    if (known != m_byPose.end()) {
      const Entry& entry = m_byHandle.at(known->second);
      // The same address may be a newer pose where an older one died.
      if (TargetOf(entry) == pose) {
        return known->second;
      }
      m_byPose.erase(known);  // the dead entry is recycled or swept in its turn
    }
    const uint32_t handle = NextFreeNumber();
    if (!Recycle(pose, handle)) {
      SweepWhenGrown();
      m_byHandle.emplace(handle, Entry{new SSystem::SSyncReference(pose), pose});
      m_byPose.emplace(pose, handle);
    }
    m_order.push_back(handle);
    return handle;
  }

  S3DModelPose* PoseOf(uint32_t handle) {
    if (handle == 0) {
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    auto entry = m_byHandle.find(handle);
    return entry != m_byHandle.end() ? static_cast<S3DModelPose*>(TargetOf(entry->second)) : nullptr;
  }

  unsigned GetSize() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<unsigned>(m_byHandle.size());
  }

 private:
  struct Entry {
    SSystem::SSyncReference* reference;
    const S3DModelPose* address;
  };
  static constexpr size_t kSweepFloor = 64;

  // Read under the engine-wide lock, which a pose's end takes to clear it.
  static SSystem::SObject* TargetOf(const Entry& entry) {
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    return entry.reference->GetTarget();
  }

  // The address's own entry in the map of addresses, if it still points
  // to handle (a newer pose at the address has its own).
  std::unordered_map<const S3DModelPose*, uint32_t>::iterator AddressOf(const Entry& entry, uint32_t handle) {
    auto found = m_byPose.find(entry.address);
    return found != m_byPose.end() && found->second == handle ? found : m_byPose.end();
  }

  // Gives the oldest entry to pose under handle when its pose has died;
  // false (the oldest moved to the back when it lives) otherwise.
  bool Recycle(S3DModelPose* pose, uint32_t handle) {
    while (!m_order.empty()) {
      const uint32_t oldest = m_order.front();
      m_order.pop_front();
      auto entry = m_byHandle.find(oldest);
      if (entry == m_byHandle.end()) {
        continue;  // swept already
      }
      if (TargetOf(entry->second) != nullptr) {
        m_order.push_back(oldest);
        return false;
      }
      auto address = AddressOf(entry->second, oldest);
      auto byHandle = m_byHandle.extract(entry);
      byHandle.key() = handle;
      byHandle.mapped().address = pose;
      byHandle.mapped().reference->Attach(pose);
      m_byHandle.insert(std::move(byHandle));
      if (address == m_byPose.end()) {
        m_byPose.emplace(pose, handle);
      } else {
        auto byPose = m_byPose.extract(address);
        byPose.key() = pose;
        byPose.mapped() = handle;
        m_byPose.insert(std::move(byPose));
      }
      return true;
    }
    return false;
  }

  void SweepWhenGrown() {
    if (m_byHandle.size() < m_sweepAt) {
      return;
    }
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    for (auto entry = m_byHandle.begin(); entry != m_byHandle.end();) {
      if (entry->second.reference->GetTarget() != nullptr) {
        ++entry;
        continue;
      }
      auto address = AddressOf(entry->second, entry->first);
      if (address != m_byPose.end()) {
        m_byPose.erase(address);
      }
      delete entry->second.reference;
      entry = m_byHandle.erase(entry);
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
  std::unordered_map<uint32_t, Entry> m_byHandle;
  std::unordered_map<const S3DModelPose*, uint32_t> m_byPose;
  std::deque<uint32_t> m_order;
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
