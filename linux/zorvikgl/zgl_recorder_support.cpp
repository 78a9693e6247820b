// Device-name lists and bounded queues of captured frames.
#include "linux/zorvikgl/zgl_recorder_support.h"

#include <algorithm>

#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_sound_recorder_interface.h"

namespace ZorvikGL {

namespace {

// Room on the stack for the bytes dropped at a time.
constexpr unsigned kRecordedDropPiece = 4096;

void DropOldestBytes(SSystem::SQueueBuffer& queue, unsigned bytes) {
  unsigned char scratch[kRecordedDropPiece];
  while (bytes > 0) {
    const unsigned moved = queue.Read(scratch, std::min(bytes, kRecordedDropPiece));
    if (moved == 0) {
      return;
    }
    bytes -= moved;
  }
}

}  // namespace

unsigned WriteDeviceNameList(const std::vector<ZPlatform::AudioSourceInfo>& devices,
                             char16_t* pwNameBuf, unsigned length) {
  unsigned used = 0;
  unsigned count = 0;
  for (const ZPlatform::AudioSourceInfo& device : devices) {
    SSystem::SString name;
    name.FromMultiByte(device.description.c_str(), static_cast<int>(device.description.size()));
    if (!ZGLSoundRecorderInterface::AppendDeviceName(pwNameBuf, length, used, name.GetString(),
                                                     name.GetLength())) {
      break;
    }
    ++count;
  }
  return count;
}

void AppendRecordedFrames(SSystem::SQueueBuffer& queue, const void* frames, size_t bytes,
                          unsigned frameBytes, unsigned limit) {
  limit -= limit % (frameBytes != 0 ? frameBytes : 1);
  if (frameBytes == 0 || limit == 0) {
    return;
  }
  const auto* data = static_cast<const unsigned char*>(frames);
  size_t size = bytes - bytes % frameBytes;
  if (size > limit) {
    data += size - limit;
    size = limit;
  }
  const unsigned queued = queue.GetQueuedLength();
  if (queued + size > limit) {
    const auto excess = static_cast<unsigned>(queued + size - limit);
    DropOldestBytes(queue, (excess + frameBytes - 1) / frameBytes * frameBytes);
  }
  queue.Write(data, static_cast<unsigned>(size));
}

void ZGLRecordedFrameQueue::SetFormat(unsigned frameBytes, unsigned frequency) {
  const uint64_t limit = uint64_t{frameBytes} * frequency * kSeconds;
  SSystem::SCriticalSection::Scope scope(m_lock);
  m_nFrameBytes = frameBytes;
  m_nLimit = static_cast<unsigned>(std::min<uint64_t>(limit, SSystem::SQueueBuffer::MAX_QUEUED / 2));
  m_queue.RemoveBlocks(0, m_queue.GetBlockCount());
}

void ZGLRecordedFrameQueue::Clear() {
  SSystem::SCriticalSection::Scope scope(m_lock);
  m_queue.RemoveBlocks(0, m_queue.GetBlockCount());
}

void ZGLRecordedFrameQueue::Append(const void* frames, size_t bytes) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  AppendRecordedFrames(m_queue, frames, bytes, m_nFrameBytes, m_nLimit);
}

unsigned ZGLRecordedFrameQueue::Read(void* buffer, unsigned bytes) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  return m_queue.Read(buffer, bytes);
}

unsigned ZGLRecordedFrameQueue::GetQueuedBytes() {
  SSystem::SCriticalSection::Scope scope(m_lock);
  return m_queue.GetQueuedLength();
}

}  // namespace ZorvikGL
