// What the platform's recorders share: their device-name lists, and their
// queues of captured frames, which keep only the newest sound so that a
// reader that falls behind loses the oldest instead of letting the queue
// grow without end.
#pragma once

#include <cstddef>
#include <vector>

#include "linux/platform/pf_audio.h"

namespace SSystem {
class SQueueBuffer;
}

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

}  // namespace ZorvikGL
