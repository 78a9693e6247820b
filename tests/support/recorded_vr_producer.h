// A VR view producer fed from records the test writes: per frame the head
// pose, device poses, role-slot states (buttons) and device components.
// NextFrame plays the next recorded frame through the producer's setters
// (the last frame stays once the records run out); every offset pose a
// camera hands it is kept, in order.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"

namespace ZorvikTest {

class RecordedVRProducer : public ZorvikGL::ZGLVRViewProducer {
 public:
  struct Frame {
    ZorvikGL::S3DVRPose head;
    std::vector<std::pair<unsigned, ZorvikGL::S3DVRPose>> devices;
    std::vector<std::pair<unsigned, DeviceState>> states;
    std::vector<std::pair<unsigned, DEVICE_COMPONENTS>> components;

    Frame() { head.Reset(); }
  };

  void Record(const Frame& frame) { m_frames.push_back(frame); }

  // Plays the next frame; false once every recorded frame was played.
  bool NextFrame() {
    if (m_next >= m_frames.size()) {
      return false;
    }
    const Frame& frame = m_frames[m_next++];
    SSystem::SCriticalSection::Scope hold(GetLock());
    SetHeadPose(frame.head);
    for (const auto& [index, pose] : frame.devices) SetDevicePose(index, pose);
    for (const auto& [slot, state] : frame.states) SetDeviceState(slot, state);
    for (const auto& [slot, record] : frame.components) SetDeviceComponents(slot, record);
    return true;
  }

  void SetOffsetPose(const ZorvikGL::S3DVRPose& pose) override {
    SSystem::SCriticalSection::Scope hold(GetLock());
    ZGLVRViewProducer::SetOffsetPose(pose);
    m_offsets.push_back(pose);
  }

  std::vector<ZorvikGL::S3DVRPose> OffsetPoses() {
    SSystem::SCriticalSection::Scope hold(GetLock());
    return m_offsets;
  }

 private:
  std::vector<Frame> m_frames;
  size_t m_next = 0;
  std::vector<ZorvikGL::S3DVRPose> m_offsets;
};

}  // namespace ZorvikTest
