// The audio decoding player: static and streamed sounds, loops and clones.
#include "common/zorvikgl/zgl_audio_decoding_player.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_file_interface.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/zgl_audio_decoder_interface.h"
#include "common/zorvikgl/zgl_audio_decoder_manager.h"
#include "common/zorvikgl/zgl_audio_optional_info.h"
#include "common/zorvikgl/zgl_media_optional_info.h"
#include "common/zorvikgl/zgl_threading_audio_decoder.h"
#include "common/zorvikgl/zgl_wave_form_audio_decoder.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAudioBufferReader, "ZorvikGL::ZGLAudioBufferReader", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAudioDecodingPlayer, "ZorvikGL::ZGLAudioDecodingPlayer", ZGLAudioPlayerInterface)

namespace {

using DecodingPlayerLock = SSystem::SCriticalSection::Scope;

constexpr unsigned kDecodingPlayerMaxVolumes = 16;
// A streamed sound's output buffer: long enough that the sound server can
// be given four seconds ahead (the output hands it at most a quarter of its
// buffer) and render about two of them at once, as a player of files does.
// Each call of OnStream offers at most half of it, which the first sound
// waits for.
constexpr uint64_t kDecodingPlayerStreamSeconds = 16;
// The most stored PCM read straight into the output at once (the output's
// lock is held meanwhile).
constexpr unsigned kDecodingPlayerReadBytes = 256 * 1024;

// The file image as a file the decoder owns (the image outlives it).
SSystem::SFileInterface* DecodingPlayerImageFile(const std::vector<uint8_t>& image) {
  return new SSystem::SMemoryReferenceFile(const_cast<uint8_t*>(image.data()), static_cast<unsigned>(image.size()));
}

// The decoder when its portions are a wave file's stored samples, each a
// file read; else null.
ZGLWaveFormAudioDecoder* DecodingPlayerStoredPCM(ZGLAudioDecoderInterface* decoder) {
  auto* wave = static_cast<ZGLWaveFormAudioDecoder*>(decoder->DynamicCast(&ZGLWaveFormAudioDecoder::m_RuntimeClass));
  return wave != nullptr && wave->HandsOutStoredPCM() ? wave : nullptr;
}

}  // namespace

ZGLAudioDecodingPlayer::ZGLAudioDecodingPlayer() : m_pSharedMutex(SSystem::g_mutexGlobal) {
  std::fill(std::begin(m_volumes), std::end(m_volumes), 1.0f);
}

ZGLAudioDecodingPlayer::~ZGLAudioDecodingPlayer() { Close(); }

unsigned ZGLAudioDecodingPlayer::StreamBufferBytes() const {
  const uint64_t bytes = kDecodingPlayerStreamSeconds * m_format.frequency * m_format.GetBlockAlign();
  return static_cast<unsigned>(std::min<uint64_t>(bytes, UINT32_MAX / 2));
}

uint64_t ZGLAudioDecodingPlayer::FramesToBytes(int64_t frames) const {
  return static_cast<uint64_t>(std::max<int64_t>(frames, 0)) * m_format.GetBlockAlign();
}

int ZGLAudioDecodingPlayer::Open(const char16_t* path, int64_t nFlags, SSystem::SEnvironmentInterface* environment) {
  Close();
  ZGLAudioDecoderInterface* decoder = ZGLAudioDecoderManager::OpenAudioFile(path, environment);
  if (decoder == nullptr) {
    return 1;
  }
  m_pDecoder = decoder;
  m_strPath = path;
  m_pEnvironment = environment;
  m_nMode = heldNone;
  // Opening by path never reads the file into memory.
  const int64_t request = nFlags == modeOpenAutoStatic        ? modeOpenAuto
                          : nFlags == modeOpenDynamicOnMemory ? modeOpenDynamicRead
                                                              : nFlags;
  return PrepareDecoder(request);
}

int ZGLAudioDecodingPlayer::Create(SSystem::SFileInterface* file, bool ownsFile, int64_t nFlags) {
  Close();
  if (file == nullptr) {
    return 1;
  }
  const uint64_t length = file->GetLength();
  const bool intoMemory = nFlags == modeOpenAutoStatic || nFlags == modeOpenDynamicOnMemory ||
                          (nFlags == modeOpenAuto && length <= staticThreshold);
  SSystem::SFileInterface* source = file;
  bool sourceOwned = ownsFile;
  if (intoMemory && length <= UINT32_MAX) {
    auto image = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(length));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    const unsigned read = image->empty() ? 0 : file->Read(image->data(), static_cast<unsigned>(image->size()));
    image->resize(read);
    if (ownsFile) {
      delete file;
    }
    m_pFileImage = std::move(image);
    source = DecodingPlayerImageFile(*m_pFileImage);
    sourceOwned = true;
    m_nMode = heldStreamOnMemory;
  }
  ZGLAudioDecoderInterface* decoder = ZGLAudioDecoderManager::OpenAudioStream(source, sourceOwned);
  if (decoder == nullptr) {
    // A refused stream stays with its owner: the file image's reader is
    // ours, and so is a file handed over to be streamed.
    if (sourceOwned) {
      delete source;
    }
    ReleaseSource();
    m_nMode = heldNone;
    return 1;
  }
  m_pDecoder = decoder;
  m_pStreamFile = m_nMode == heldStreamOnMemory ? nullptr : file;
  return PrepareDecoder(nFlags);
}

int ZGLAudioDecodingPlayer::PrepareDecoder(int64_t modeRequest) {
  ZGLAudioOptionalInfo info;
  if (m_pDecoder->GetFormat(&m_format) != 0 || m_format.GetBlockAlign() == 0 || m_format.frequency == 0) {
    Close();
    return 1;
  }
  if (m_pDecoder->GetOptinalInfo(&info) != 0) {
    info = ZGLAudioOptionalInfo{};
  }
  m_nInfoFlags = info.dwFlags;
  m_nInfoLoopStart = info.nLoopStart;
  m_nInfoLoopEnd = info.nLoopEnd;
  m_strTitle = (info.dwFlags & ZGLMediaOptionalInfo::flagTitle) && info.pwszTitle ? info.pwszTitle : u"";
  m_strVocalPlayer =
      (info.dwFlags & ZGLMediaOptionalInfo::flagVocalPlayer) && info.pwszVocalPlayer ? info.pwszVocalPlayer : u"";
  m_strComposer = (info.dwFlags & ZGLMediaOptionalInfo::flagComposer) && info.pwszComposer ? info.pwszComposer : u"";
  m_strArranger = (info.dwFlags & ZGLMediaOptionalInfo::flagArranger) && info.pwszArranger ? info.pwszArranger : u"";
  m_nTotalLength = m_pDecoder->GetTotalLength();
  m_nDecodePosition = 0;
  // Computed so that no product can wrap: a frame count past this bound is
  // far above every cap anyway.
  const uint64_t bytes = m_nTotalLength <= (uint64_t{1} << 40) ? m_nTotalLength * m_format.GetBlockAlign() : UINT64_MAX;
  const bool automatic = modeRequest == modeOpenAuto || modeRequest == modeOpenAutoStatic;
  const bool held = (modeRequest == modeOpenStatic && bytes <= staticCap) ||
                    (automatic && bytes < (uint64_t{1} << 32) && bytes <= staticThreshold);
  if (held) {
    return DecodeWhole(bytes);
  }
  if (m_nMode == heldNone) {
    m_nMode = heldStreamFromFile;
  }
  // Decoding runs a portion ahead on another thread, but for a wave file's
  // stored PCM, whose portions are file reads: handing each to another
  // thread cost more than the read.
  m_pStoredPCM = DecodingPlayerStoredPCM(m_pDecoder);
  if (m_pStoredPCM == nullptr) {
    m_pDecoder = new ZGLThreadingAudioDecoder(m_pDecoder, true);
  }
  return 0;
}

int ZGLAudioDecodingPlayer::DecodeWhole(uint64_t bytes) {
  auto decoded = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(bytes));
  size_t filled = 0;
  m_pDecoder->SeekPosition(0);
  while (filled < decoded->size()) {
    const unsigned available = m_pDecoder->DecodeNext();
    if (available == 0) {
      break;
    }
    const auto wanted = static_cast<unsigned>(std::min<size_t>(available, decoded->size() - filled));
    filled += m_pDecoder->ReadDecodedBuffer(decoded->data() + filled, wanted, 0);
  }
  // A decoder that ends early ends the sound there.
  filled -= filled % m_format.GetBlockAlign();
  decoded->resize(filled);
  m_nTotalLength = filled / m_format.GetBlockAlign();
  delete m_pDecoder;
  m_pDecoder = nullptr;
  ReleaseSource();
  m_pDecoded = std::move(decoded);
  m_nReadOffset = 0;
  m_nMode = heldStatic;
  return 0;
}

void ZGLAudioDecodingPlayer::ReleaseSource() {
  m_strPath.Empty();
  m_pEnvironment = nullptr;
  m_pStreamFile = nullptr;
  m_pFileImage.reset();
}

ZGLAudioDecoderInterface* ZGLAudioDecodingPlayer::OpenCloneDecoder() {
  if (m_nMode == heldStreamOnMemory && m_pFileImage != nullptr) {
    SSystem::SFileInterface* file = DecodingPlayerImageFile(*m_pFileImage);
    ZGLAudioDecoderInterface* decoder = ZGLAudioDecoderManager::OpenAudioStream(file, true);
    if (decoder == nullptr) {
      delete file;
    }
    return decoder;
  }
  if (!m_strPath.IsEmpty()) {
    return ZGLAudioDecoderManager::OpenAudioFile(m_strPath, m_pEnvironment);
  }
  SSystem::SFileInterface* duplicate = m_pStreamFile != nullptr ? m_pStreamFile->Duplicate() : nullptr;
  if (duplicate == nullptr) {
    return nullptr;
  }
  duplicate->Seek(0, SSystem::SFileInterface::SeekBegin);  // it starts where the source's decoder is
  ZGLAudioDecoderInterface* decoder = ZGLAudioDecoderManager::OpenAudioStream(duplicate, true);
  if (decoder == nullptr) {
    delete duplicate;
  }
  return decoder;
}

ZGLAudioPlayerInterface* ZGLAudioDecodingPlayer::ClonePlayer() {
  if (m_nMode == heldNone) {
    return nullptr;
  }
  auto* clone = new ZGLAudioDecodingPlayer;
  clone->m_pSharedMutex = m_pSharedMutex;
  if (m_nMode == heldStatic) {
    clone->m_format = m_format;
    clone->m_nInfoFlags = m_nInfoFlags;
    clone->m_nInfoLoopStart = m_nInfoLoopStart;
    clone->m_nInfoLoopEnd = m_nInfoLoopEnd;
    clone->m_strTitle = m_strTitle;
    clone->m_strVocalPlayer = m_strVocalPlayer;
    clone->m_strComposer = m_strComposer;
    clone->m_strArranger = m_strArranger;
    clone->m_nTotalLength = m_nTotalLength;
    clone->m_pDecoded = m_pDecoded;
    clone->m_nMode = heldStatic;
    clone->PrepareSoundPlayer();
    return clone;
  }
  ZGLAudioDecoderInterface* decoder = OpenCloneDecoder();
  if (decoder == nullptr) {
    delete clone;
    return nullptr;
  }
  clone->m_pDecoder = decoder;
  clone->m_nMode = m_nMode;
  clone->m_pFileImage = m_pFileImage;
  clone->m_strPath = m_strPath;
  clone->m_pEnvironment = m_pEnvironment;
  if (clone->PrepareDecoder(m_nMode == heldStreamOnMemory ? modeOpenDynamicOnMemory : modeOpenDynamicRead) != 0) {
    delete clone;
    return nullptr;
  }
  return clone;
}

int ZGLAudioDecodingPlayer::Close() {
  Stop();
  if (m_bPrepared) {
    m_output.Close();
    m_output.SetListener(nullptr);
    m_bPrepared = false;
  }
  DecodingPlayerLock lock(m_lock);
  delete m_pDecoder;
  m_pDecoder = nullptr;
  m_pStoredPCM = nullptr;
  ReleaseSource();
  m_nMode = heldNone;
  m_nDecodePosition = m_nPlayBase = m_nLoopBase = m_nPlayedFrames = 0;
  m_nTotalLength = 0;
  DropPending();
  m_pDecoded.reset();
  m_nReadOffset = 0;
  return 0;
}

int ZGLAudioDecodingPlayer::PrepareSoundPlayer() {
  if (m_bPrepared) {
    return 0;
  }
  if (m_nMode == heldNone || m_output.Open(&m_format) != 0) {
    return 1;
  }
  if (m_nMode == heldStatic) {
    const std::vector<uint8_t>& decoded = *m_pDecoded;
    size_t start = 0;
    size_t end = decoded.size();
    if (m_bLooping) {
      start = static_cast<size_t>(std::min<uint64_t>(FramesToBytes(m_nLoopStart), decoded.size()));
      end = static_cast<size_t>(std::min<uint64_t>(FramesToBytes(m_nLoopEnd), decoded.size()));
    }
    if (end <= start) {  // an empty loop range plays the whole sound
      start = 0;
      end = decoded.size();
    }
    m_output.SetListener(nullptr);
    if (m_output.WriteStatic(decoded.data() + start, static_cast<unsigned>(end - start)) != 0) {
      m_output.Close();
      return 1;
    }
  } else {
    if (m_output.PrepareStream(StreamBufferBytes()) != 0) {
      m_output.Close();
      return 1;
    }
    m_output.SetListener(this);
  }
  m_output.SetVolume(m_volumes, std::min(m_format.channels, kDecodingPlayerMaxVolumes));
  m_bPrepared = true;
  return 0;
}

int ZGLAudioDecodingPlayer::Play(int64_t /*nFlags*/) {
  if (m_bPlaying) {
    Stop();
  }
  if (m_nMode == heldNone || PrepareSoundPlayer() != 0) {
    return 1;
  }
  if (m_nMode == heldStatic) {
    if (m_output.Play(m_bLooping ? 1 : 0) != 0) {
      return 1;
    }
    m_nPlayBase = m_nLoopBase = m_nPlayedFrames = 0;
  } else {
    {
      DecodingPlayerLock lock(m_lock);
      m_nPlayBase = m_nLoopBase = m_nDecodePosition;
      m_nPlayedFrames = 0;
      m_bEndHanded = false;
    }
    m_bPlaying = true;  // the output's prefill already asks for data
    if (m_output.Play(0) != 0) {
      m_bPlaying = false;
      return 1;
    }
    DecodingPlayerLock lock(m_lock);
    if (m_pBufferListener != nullptr) {
      m_pBufferListener->OnBeginBuffer(this);
    }
  }
  m_bPlaying = true;
  m_bPaused = false;
  return 0;
}

int ZGLAudioDecodingPlayer::Stop() {
  // Once: the caller and the end of the stream may stop at the same time.
  if (!m_bPlaying.exchange(false)) {
    return 0;
  }
  m_output.Stop();
  DecodingPlayerLock lock(m_lock);
  m_bEndHanded = false;
  if (m_nMode != heldStatic) {
    DropPending();
    if (m_pDecoder != nullptr && m_pDecoder->SeekPosition(0) == 0) {
      m_nDecodePosition = 0;
    }
  }
  m_bPaused = false;
  if (m_pBufferListener != nullptr) {
    m_pBufferListener->OnEndBuffer(this);
  }
  return 0;
}

int ZGLAudioDecodingPlayer::SetLoop(bool loop, int64_t nLoopStart, int64_t nLoopEnd) {
  if (loop) {
    const bool open = m_nMode != heldNone;
    if (nLoopStart < 0) {
      nLoopStart = open && (m_nInfoFlags & ZGLMediaOptionalInfo::flagLoopStart) ? m_nInfoLoopStart : 0;
    }
    if (nLoopEnd < 0) {
      nLoopEnd = open && (m_nInfoFlags & ZGLMediaOptionalInfo::flagLoopEnd) ? m_nInfoLoopEnd
                                                                            : static_cast<int64_t>(m_nTotalLength);
    }
  }
  // A static output holds only the loop range while it loops: it is written
  // again whenever the loop or its range changes, in either direction.
  const bool rewrite = m_nMode == heldStatic && m_bPrepared &&
                       (loop != m_bLooping || (loop && (nLoopStart != m_nLoopStart || nLoopEnd != m_nLoopEnd)));
  if (rewrite) {
    Stop();
    m_output.Close();
    m_bPrepared = false;
  }
  {
    // The output's thread reads the loop while it decodes, under the lock.
    DecodingPlayerLock lock(m_lock);
    if (loop) {
      m_nLoopStart = nLoopStart;
      m_nLoopEnd = nLoopEnd;
    }
    m_bLooping = loop;
  }
  if (rewrite) {
    PrepareSoundPlayer();
  }
  return 0;
}

int ZGLAudioDecodingPlayer::Pause() {
  if (!m_bPlaying || m_output.Pause() != 0) {
    return 1;
  }
  m_bPaused = true;
  return 0;
}

int ZGLAudioDecodingPlayer::Restart() {
  if (!m_bPaused || m_output.Restart() != 0) {
    return 1;
  }
  m_bPaused = false;
  return 0;
}

int ZGLAudioDecodingPlayer::GetVolume(float* pVolumes, unsigned count) {
  count = std::min(count, kDecodingPlayerMaxVolumes);
  if (m_bPrepared) {
    m_output.GetVolume(m_volumes, std::min(m_format.channels, kDecodingPlayerMaxVolumes));
  }
  std::copy_n(m_volumes, count, pVolumes);
  return 0;
}

int ZGLAudioDecodingPlayer::SetVolume(const float* pVolumes, unsigned count) {
  count = std::min(count, kDecodingPlayerMaxVolumes);
  std::copy_n(pVolumes, count, m_volumes);
  return m_bPrepared ? m_output.SetVolume(pVolumes, count) : 0;
}

bool ZGLAudioDecodingPlayer::IsPlaying() { return m_bPlaying && m_output.IsPlaying(); }

bool ZGLAudioDecodingPlayer::IsPaused() { return m_bPaused; }

unsigned ZGLAudioDecodingPlayer::GetSampleFrequency() { return m_format.frequency; }

uint64_t ZGLAudioDecodingPlayer::GetTotalLength() { return m_nTotalLength; }

uint64_t ZGLAudioDecodingPlayer::GetPosition() {
  if (!m_bPlaying) {
    DecodingPlayerLock lock(m_lock);
    return static_cast<uint64_t>(m_nDecodePosition);
  }
  return m_output.GetPlayingPosition() + static_cast<uint64_t>(m_nPlayBase);
}

int ZGLAudioDecodingPlayer::SeekPosition(int64_t nPosition) {
  if (m_nMode == heldNone) {
    return 0;
  }
  if (m_nMode == heldStatic) {
    if (PrepareSoundPlayer() != 0) {
      return 1;
    }
    return m_output.SeekPosition(FramesToBytes(nPosition));
  }
  if (SeekAudio(nPosition) != 0) {
    return 1;
  }
  if (m_bPlaying && !m_bPaused) {
    // The output drops what it holds of the old place and starts again
    // from the new one, which is heard at once.
    m_output.Stop();
    {
      DecodingPlayerLock lock(m_lock);
      m_nPlayBase = m_nLoopBase = m_nDecodePosition;
      m_nPlayedFrames = 0;
    }
    m_output.Play(0);
  }
  return 0;
}

ZGLAudioInputStream* ZGLAudioDecodingPlayer::GetAudioInputStream() { return this; }

void ZGLAudioDecodingPlayer::SetReservedPointer(void* /*pointer*/) {}

void ZGLAudioDecodingPlayer::SetSharedMutex(SSystem::SSharableMutex* mutex) { m_pSharedMutex = mutex; }

int ZGLAudioDecodingPlayer::GetAudioFormat(ZGLSoundFormat* format) {
  if (m_nMode == heldNone) {
    return 1;
  }
  *format = m_format;
  return 0;
}

int ZGLAudioDecodingPlayer::GetAudioOptinalInfo(ZGLMediaOptionalInfo* info) {
  if (m_nMode == heldNone) {
    return 1;
  }
  info->m_nFlags = m_nInfoFlags;
  if (m_nInfoFlags & ZGLMediaOptionalInfo::flagLoopStart) {
    info->m_nLoopStart = m_nInfoLoopStart;
  }
  if (m_nInfoFlags & ZGLMediaOptionalInfo::flagLoopEnd) {
    info->m_nLoopEnd = m_nInfoLoopEnd;
  }
  const struct {
    uint64_t flag;
    const SSystem::SString* from;
    SSystem::SString* to;
  } texts[] = {{ZGLMediaOptionalInfo::flagTitle, &m_strTitle, &info->m_strTitle},
               {ZGLMediaOptionalInfo::flagVocalPlayer, &m_strVocalPlayer, &info->m_strPlayer},
               {ZGLMediaOptionalInfo::flagComposer, &m_strComposer, &info->m_strComposer},
               {ZGLMediaOptionalInfo::flagArranger, &m_strArranger, &info->m_strArranger}};
  for (const auto& text : texts) {
    if (m_nInfoFlags & text.flag) {
      *text.to = *text.from;
    }
  }
  return 0;
}

uint64_t ZGLAudioDecodingPlayer::GetAudioLength() { return m_nTotalLength; }

unsigned ZGLAudioDecodingPlayer::ReadAudio(void* buffer, unsigned frames) {
  const unsigned frameBytes = m_format.GetBlockAlign();
  if (m_nMode == heldNone || frameBytes == 0) {
    return 0;
  }
  const uint64_t wanted = uint64_t{frames} * frameBytes;
  auto* out = static_cast<uint8_t*>(buffer);
  if (m_nMode == heldStatic) {
    const uint64_t size = m_pDecoded->size();
    const uint64_t copied = m_nReadOffset < size ? std::min(wanted, size - m_nReadOffset) : 0;
    std::memcpy(out, m_pDecoded->data() + m_nReadOffset, static_cast<size_t>(copied));
    m_nReadOffset += copied;
    return static_cast<unsigned>(copied / frameBytes);
  }
  DecodingPlayerLock lock(m_lock);
  uint64_t copied = 0;
  while (copied < wanted && m_pDecoder != nullptr) {
    if (m_nPendingOffset >= m_pending.size()) {
      DropPending();
      const unsigned decoded = m_pDecoder->DecodeNext();
      if (decoded == 0) {
        break;
      }
      m_pending.resize(decoded);
      m_pending.resize(m_pDecoder->ReadDecodedBuffer(m_pending.data(), decoded, 0));
      m_nDecodePosition += static_cast<int64_t>(m_pending.size() / frameBytes);
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(wanted - copied, m_pending.size() - m_nPendingOffset));
    std::memcpy(out + copied, m_pending.data() + m_nPendingOffset, take);
    m_nPendingOffset += take;
    copied += take;
  }
  return static_cast<unsigned>(copied / frameBytes);
}

int ZGLAudioDecodingPlayer::SeekAudio(int64_t frame) {
  if (m_nMode == heldStatic) {
    m_nReadOffset = std::min<uint64_t>(FramesToBytes(frame), m_pDecoded->size());
    return 0;
  }
  DecodingPlayerLock lock(m_lock);
  if (m_pDecoder == nullptr) {
    return 1;
  }
  if (m_pDecoder->SeekPosition(frame) == 0) {
    m_nDecodePosition = frame;
  }
  DropPending();
  m_bEndHanded = false;
  return 0;
}

int ZGLAudioDecodingPlayer::GetBufferFormat(ZGLSoundFormat* format) { return GetAudioFormat(format); }

unsigned ZGLAudioDecodingPlayer::GetBufferLength() {
  return m_nMode == heldStatic ? static_cast<unsigned>(m_pDecoded->size()) : 0;
}

unsigned ZGLAudioDecodingPlayer::ReadBuffer(void* destination, unsigned offset, unsigned count) {
  if (m_nMode != heldStatic || offset >= m_pDecoded->size()) {
    return 0;
  }
  const auto copied = static_cast<unsigned>(std::min<size_t>(count, m_pDecoded->size() - offset));
  std::memcpy(destination, m_pDecoded->data() + offset, copied);
  return copied;
}

bool ZGLAudioDecodingPlayer::SetBufferListener(ZGLAudioBufferListener* listener) {
  DecodingPlayerLock lock(m_lock);
  m_pBufferListener = listener;
  return m_nMode == heldStatic;
}

void ZGLAudioDecodingPlayer::DropPending() {
  m_pending.clear();
  m_nPendingOffset = 0;
}

unsigned ZGLAudioDecodingPlayer::OfferToOutput(const uint8_t* from, unsigned count) {
  const unsigned taken = count == 0 ? 0 : m_output.Write(from, count);
  if (taken > 0 && m_pBufferListener != nullptr) {
    m_pBufferListener->OnBufferData(this, from, taken);
  }
  return taken;
}

bool ZGLAudioDecodingPlayer::WritePending() {
  const auto count = static_cast<unsigned>(m_pending.size() - m_nPendingOffset);
  m_nPendingOffset += OfferToOutput(m_pending.data() + m_nPendingOffset, count);
  return m_nPendingOffset == m_pending.size();
}

// Under the lock, with nothing pending: decodes the next portion (from the
// loop start again at a loop's end) and offers it to the output. The bytes
// offered; 0 at the end of the sound.
unsigned ZGLAudioDecodingPlayer::DecodeIntoOutput() {
  const unsigned frameBytes = m_format.GetBlockAlign();
  unsigned bytes = m_pDecoder->DecodeNext();
  if (bytes == 0 && m_bLooping && m_pDecoder->SeekPosition(m_nLoopStart) == 0) {
    m_nDecodePosition = m_nLoopStart;
    bytes = m_pDecoder->DecodeNext();
  }
  if (bytes == 0) {
    return 0;
  }
  int64_t frames = bytes / frameBytes;
  bool wrap = false;
  if (m_bLooping && m_nLoopEnd > m_nDecodePosition && m_nDecodePosition + frames >= m_nLoopEnd) {
    frames = m_nLoopEnd - m_nDecodePosition;
    bytes = static_cast<unsigned>(FramesToBytes(frames));
    wrap = true;
  }
  m_nDecodePosition += frames;
  m_nPlayedFrames += frames;
  if (m_pStoredPCM != nullptr) {
    // Offered where the decoder read it: only what the output leaves is kept.
    const uint8_t* portion = m_pStoredPCM->GetDecodedBytes();
    const unsigned taken = OfferToOutput(portion, bytes);
    m_pending.assign(portion + taken, portion + bytes);
  } else {
    m_pending.resize(bytes);
    m_pending.resize(m_pDecoder->ReadDecodedBuffer(m_pending.data(), bytes, 0));
    WritePending();
  }
  if (wrap && m_pDecoder->SeekPosition(m_nLoopStart) == 0) {
    m_nDecodePosition = m_nLoopStart;
  }
  return bytes;
}

// Under the lock, with nothing pending, for stored PCM with no observer:
// reads the next frames (from the loop start again at a loop's end)
// straight into the output's buffer. The bytes read, 0 at the end of the
// sound, -1 when the output takes nothing now or cannot be written in
// place.
int64_t ZGLAudioDecodingPlayer::ReadIntoOutput() {
  unsigned room = 0;
  auto* place = static_cast<uint8_t*>(m_output.BeginWrite(kDecodingPlayerReadBytes, &room));
  if (place == nullptr) {
    return -1;
  }
  const unsigned frameBytes = m_format.GetBlockAlign();
  int64_t frames = room / frameBytes;
  bool wrap = false;
  if (m_bLooping && m_nLoopEnd > m_nDecodePosition && m_nDecodePosition + frames >= m_nLoopEnd) {
    frames = m_nLoopEnd - m_nDecodePosition;
    wrap = true;
  }
  unsigned read = m_pStoredPCM->ReadStoredPCM(place, static_cast<unsigned>(FramesToBytes(frames)));
  if (read == 0 && m_bLooping && m_pDecoder->SeekPosition(m_nLoopStart) == 0) {
    // The end of the sound closes the loop (also one whose end lies past it).
    m_nDecodePosition = m_nLoopStart;
    wrap = false;
    frames = room / frameBytes;
    if (m_nLoopEnd > m_nDecodePosition && m_nDecodePosition + frames >= m_nLoopEnd) {
      frames = m_nLoopEnd - m_nDecodePosition;
      wrap = true;
    }
    read = m_pStoredPCM->ReadStoredPCM(place, static_cast<unsigned>(FramesToBytes(frames)));
  }
  m_output.EndWrite(read);
  m_nDecodePosition += read / frameBytes;
  m_nPlayedFrames += read / frameBytes;
  if (wrap && m_nDecodePosition >= m_nLoopEnd && m_pDecoder->SeekPosition(m_nLoopStart) == 0) {
    m_nDecodePosition = m_nLoopStart;
  }
  return read;
}

void ZGLAudioDecodingPlayer::OnStream(ZGLSoundPlayerInterface* /*player*/) {
  bool endHanded = false;
  {
    DecodingPlayerLock lock(m_lock);
    if (m_pDecoder == nullptr || !m_bPlaying) {
      return;
    }
    if (!m_bEndHanded) {
      // As much as the output takes (it asks again only a few times for
      // each of its halves), but never more than one of them.
      uint64_t offered = 0;
      for (;;) {
        if (!WritePending()) {
          return;
        }
        DropPending();
        if (offered >= StreamBufferBytes() / 2) {
          return;
        }
        // Stored PCM is read straight into the output where it can be
        // (when the output takes nothing now, a portion is read and kept
        // pending, as for any decoder).
        int64_t portion = m_pStoredPCM != nullptr && m_pBufferListener == nullptr ? ReadIntoOutput() : -1;
        if (portion < 0) {
          portion = DecodeIntoOutput();
        }
        if (portion == 0) {
          break;
        }
        offered += static_cast<uint64_t>(portion);
      }
      // The end of the sound: the output plays out what it was given and
      // then stops, and asks once more.
      m_bEndHanded = m_output.EndStream() == 0;
      if (m_bEndHanded) {
        return;
      }
    }
    endHanded = m_bEndHanded;
  }
  // Stopped once the output has played the sound out (an output that cannot
  // end its stream, once its position reaches the sound's length).
  if (endHanded ? !m_output.IsPlaying() : GetPosition() >= m_nTotalLength) {
    Stop();
  }
}

}  // namespace ZorvikGL
