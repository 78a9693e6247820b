// ZorvikGL::ZGLThreadingAudioDecoder.
#include "common/zorvikgl/zgl_threading_audio_decoder.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_thread.h"

namespace ZorvikGL {

// Keeps an inner decoder one block ahead of the caller by running its DecodeNext on a stock
// thread. m_bRunning says that a block was started and not yet taken, and m_evDone that the worker
// has finished with it. DecodeNext takes the block, copies it into m_buffer and starts the
// following one, so ReadDecodedBuffer touches only the copy and needs no wait. Calls that query,
// seek, reopen or close the inner decoder wait for the worker first.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLThreadingAudioDecoder, "ZorvikGL::ZGLThreadingAudioDecoder", ZGLAudioDecoderInterface)

ZGLThreadingAudioDecoder::ZGLThreadingAudioDecoder(ZGLAudioDecoderInterface* inner, bool owns)
    : m_pInner(inner), m_bOwnsInner(owns) {
  m_evDone.Create(false);
}

ZGLThreadingAudioDecoder::~ZGLThreadingAudioDecoder() {
  // The worker uses both this object and the inner decoder, so it must finish before either goes
  // away.
  CollectWork();
  if (m_pInner != nullptr) {
    m_pInner->Close();
    if (m_bOwnsInner) {
      delete m_pInner;
    }
  }
  m_buffer.RemoveAll();
}

void ZGLThreadingAudioDecoder::DecodeAheadProcedure(void* data) {
  auto* self = static_cast<ZGLThreadingAudioDecoder*>(data);
  // The count is stored before the signal, since the waiting thread reads it as soon as it wakes.
  self->m_nAheadCount = self->m_pInner->DecodeNext();
  self->m_evDone.SetSignal();
}

// Leaves m_bRunning set, so the finished block can still be taken. DecodeNext may then wait a
// second time on the same signal, which therefore has to last until StartWork resets it.
void ZGLThreadingAudioDecoder::WaitForWork() {
  if (m_bRunning) {
    m_evDone.Wait(SSystem::WAIT_INFINITE);
  }
}

void ZGLThreadingAudioDecoder::CollectWork() {
  WaitForWork();
  m_bRunning = false;
}

void ZGLThreadingAudioDecoder::StartWork() {
  // Reset before the thread starts; afterwards it could erase the signal of a quick worker and
  // leave the next wait hanging. If no thread starts, m_bRunning is false and DecodeNext decodes
  // on the calling thread.
  m_evDone.ResetSignal();
  m_bRunning = SSystem::SThread::BeginStockThread(&DecodeAheadProcedure, this) != nullptr;
}

bool ZGLThreadingAudioDecoder::IsSupportedFileExtension(const char16_t* extension) {
  return m_pInner != nullptr && m_pInner->IsSupportedFileExtension(extension);
}

ZGLAudioDecoderInterface* ZGLThreadingAudioDecoder::NewDecoder() {
  ZGLAudioDecoderInterface* inner = m_pInner != nullptr ? m_pInner->NewDecoder() : nullptr;
  // The new wrapper owns its inner decoder whatever this one does. Without an inner decoder it is
  // still created, but its Open returns 1.
  return new ZGLThreadingAudioDecoder(inner, true);
}

bool ZGLThreadingAudioDecoder::PrepareOpen() {
  if (m_pInner == nullptr) {
    return false;
  }
  CollectWork();
  m_buffer.RemoveAll();
  m_pInner->Close();
  return true;
}

int ZGLThreadingAudioDecoder::Open(const char16_t* path, SSystem::SEnvironmentInterface* environment) {
  return PrepareOpen() ? m_pInner->Open(path, environment) : 1;
}

int ZGLThreadingAudioDecoder::OpenStream(SSystem::SFileInterface* file, bool ownsFile) {
  return PrepareOpen() ? m_pInner->OpenStream(file, ownsFile) : 1;
}

int ZGLThreadingAudioDecoder::Close() {
  CollectWork();
  m_buffer.RemoveAll();
  return m_pInner != nullptr ? m_pInner->Close() : 1;
}

int ZGLThreadingAudioDecoder::GetFormat(ZGLSoundFormat* format) {
  WaitForWork();
  return m_pInner != nullptr ? m_pInner->GetFormat(format) : 1;
}

int ZGLThreadingAudioDecoder::GetOptinalInfo(ZGLAudioOptionalInfo* info) {
  WaitForWork();
  return m_pInner != nullptr ? m_pInner->GetOptinalInfo(info) : 1;
}

uint64_t ZGLThreadingAudioDecoder::GetTotalLength() {
  WaitForWork();
  return m_pInner != nullptr ? m_pInner->GetTotalLength() : 1;
}

int ZGLThreadingAudioDecoder::SeekPosition(int64_t frame) {
  if (m_pInner == nullptr) {
    return 1;
  }
  WaitForWork();
  int result = m_pInner->SeekPosition(frame);
  if (result != 0) {
    return result;
  }
  // Drops the block decoded ahead from the old position. A failed seek returns earlier, with that
  // block still pending.
  m_bRunning = false;
  StartWork();
  return 0;
}

unsigned ZGLThreadingAudioDecoder::DecodeNext() {
  if (m_pInner == nullptr) {
    return 0;
  }
  unsigned size = 0;
  if (m_bRunning) {
    m_evDone.Wait(SSystem::WAIT_INFINITE);
    size = m_nAheadCount;
  } else {
    size = m_pInner->DecodeNext();
  }
  m_buffer.SetLength(size);
  if (size != 0) {
    // Copied out before StartWork, because the worker's next DecodeNext runs on the same inner
    // decoder. The second SetLength keeps just the bytes actually read.
    m_buffer.SetLength(m_pInner->ReadDecodedBuffer(m_buffer.GetData(), size, 0));
  }
  m_bRunning = false;
  StartWork();
  return m_buffer.GetLength();
}

unsigned ZGLThreadingAudioDecoder::ReadDecodedBuffer(void* buffer, unsigned count, unsigned offset) {
  unsigned length = m_buffer.GetLength();
  // The offset test also keeps the subtraction below from wrapping. With 1000 bytes held, offset
  // 900 and count 200 copy 100.
  if (m_pInner == nullptr || buffer == nullptr || offset >= length) {
    return 0;
  }
  unsigned copied = std::min(count, length - offset);
  std::memcpy(buffer, m_buffer.GetData() + offset, copied);
  return copied;
}

}  // namespace ZorvikGL
