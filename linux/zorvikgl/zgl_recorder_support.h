// What the platform's recorders share: their device-name lists, and their
// queues of captured frames, which keep only the newest sound so that a
// reader that falls behind loses the oldest instead of letting the queue
// grow without end.
#pragma once

#include <cstddef>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_queue_buffer.h"
#include "linux/platform/pf_audio.h"

namespace ZorvikGL {

// Writes the devices' descriptions (UTF-8 made UTF-16) as a device-name list
// into pwNameBuf of length characters; returns the names written whole.
unsigned WriteDeviceNameList(const std::vector<ZPlatform::AudioSourceInfo>& devices,
                             char16_t* pwNameBuf, unsigned length);

// Appends the whole frames (frameBytes each) of bytes at frames to queue,
// which then holds at most limit bytes (a multiple of frameBytes): the
// oldest frames are dropped first, and of a delivery larger than limit only
// its newest frames stay. Called under the lock that guards the queue.
void AppendRecordedFrames(SSystem::SQueueBuffer& queue, const void* frames, size_t bytes,
                          unsigned frameBytes, unsigned limit);

// A recorder's queue of captured frames, shared with the thread that
// captures them under a lock of its own: it keeps the newest kSeconds of
// sound at the most.
class ZGLRecordedFrameQueue {
 public:
  static constexpr unsigned kSeconds = 2;

  // Frames of frameBytes, frequency a second, from now on; the queue is
  // emptied (its frames had another format).
  void SetFormat(unsigned frameBytes, unsigned frequency);
  void Clear();
  // The capturing thread's delivery: its whole frames are appended.
  void Append(const void* frames, size_t bytes);
  // Up to bytes from the head of the queue.
  unsigned Read(void* buffer, unsigned bytes);
  unsigned GetQueuedBytes();
  // For a reader that converts frames where they are queued: the queue,
  // used under the lock.
  SSystem::SCriticalSection& GetLock() { return m_lock; }
  SSystem::SQueueBuffer& GetQueue() { return m_queue; }

 private:
  SSystem::SCriticalSection m_lock;
  SSystem::SQueueBuffer m_queue;
  unsigned m_nFrameBytes = 0;
  unsigned m_nLimit = 0;
};

}  // namespace ZorvikGL
