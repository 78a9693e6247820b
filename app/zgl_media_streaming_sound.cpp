// The sound stream of one client: begin_sound and end_sound, the sound
// thread's packet rounds, and the acknowledgements that end resending.
#include <algorithm>
#include <cstring>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_streaming_byte_output.h"
#include "app/zgl_streaming_datagram.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_coding_presets.h"
#include "common/system/s_stream.h"
#include "common/system/s_string_parser.h"

namespace ZorvikGL {

using SSystem::SCriticalSection;
using SSystem::SString;

// The sound thread: a packet round, then a pause, while sound is on.
class ZGLMediaStreamingServer::SoundProcedure : public VKLObject, public SSystem::SProcedure {
  VKL_DECLARE_RUNTIME_CLASS(SoundProcedure, VKLObject, SSystem::SProcedure)

 public:
  explicit SoundProcedure(Instance* client) : m_pClient(client) {}
  void Run() override {
    while (m_pClient->IsSoundOn()) {
      m_pClient->SendSoundPacket();
      m_pClient->m_evSoundStop.Wait(Instance::kSoundRoundMilliseconds);
    }
  }
  void OnEnd() override { delete this; }

  Instance* m_pClient;
};

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMediaStreamingServer::SoundProcedure,
                            "ZorvikGL::ZGLMediaStreamingServer::SoundProcedure", VKLObject)

namespace {

// Sound payload: [u32 0x101][u32 frames][40-byte format record][coded].
constexpr uint32_t kSoundPayloadFlags = 0x101;
constexpr unsigned kSoundPayloadHeaderBytes = 8 + OXMIR::SOUND_INFORMATION::kSize;
// Bytes read from the recorder at a time, and the bit stream's buffer.
constexpr unsigned kSoundReadPiece = 65536;
constexpr unsigned kSoundCoderBuffer = 65536;
// Steps of the preset choice, from the finest preset to the coarsest.
constexpr int kPresetSteps[OXMIR::kSoundPresetCount] = {235, 176, 156, 141, 128, 117, 94, 78, 70};

void WriteLittleEndian32(unsigned char* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

uint64_t DatagramSequence(const SSystem::SArray<unsigned char>& datagram) {
  uint64_t sequence = 0;
  for (int i = 7; i >= 0; --i) {
    sequence = sequence << 8 | datagram[kServerSequenceOffset + static_cast<unsigned>(i)];
  }
  return sequence;
}

}  // namespace

int ZGLMediaStreamingServer::Instance::ChooseSoundPreset(int rate, int freq, int ch) {
  const int base = (freq * ch * 256) / 88200;
  for (int i = 0; i < OXMIR::kSoundPresetCount; ++i) {
    if (rate >= (base * kPresetSteps[i]) / 256) {
      return i;
    }
  }
  return OXMIR::kSoundPresetCount - 1;
}

unsigned ZGLMediaStreamingServer::Instance::GetSoundPacketFrames(unsigned buf, unsigned degree) {
  const unsigned block = 1u << degree;
  // Capped before the rounding, so that no request wraps the count to 0.
  const unsigned capped = std::min(buf, kMaxSoundPacketFrames);
  const unsigned rounded = (capped + block - 1) / block * block;
  return std::clamp(rounded, block, std::max(block, kMaxSoundPacketFrames));
}

uint64_t ZGLMediaStreamingServer::Instance::ParseSoundId(const SString& text) {
  const char16_t* at = text.GetString();
  const char16_t* end = at + text.GetLength();
  while (at < end && SSystem::SStringParser::IsSpaceCharacter(*at)) {
    ++at;
  }
  while (end > at && SSystem::SStringParser::IsSpaceCharacter(end[-1])) {
    --end;
  }
  if (end - at >= 2 && at[0] == u'0' && (at[1] == u'x' || at[1] == u'X')) {
    at += 2;
  }
  if (at == end) {
    return 0;
  }
  uint64_t value = 0;
  for (; at < end; ++at) {
    const int digit = SSystem::SStringParser::HexDigitValue(*at);
    // Not a number, or beyond 64 bits: no datagram has that number.
    if (digit < 0 || value >> 60 != 0) {
      return 0;
    }
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

bool ZGLMediaStreamingServer::Instance::IsSoundOn() const {
  return __atomic_load_n(&m_bSoundOn, __ATOMIC_ACQUIRE);
}

int ZGLMediaStreamingServer::Instance::FindRecordingDevice() {
  const int index = m_recorder.FindDevice(m_pServer->m_strRecDevice);
  return index >= 0 ? index : 0;
}

bool ZGLMediaStreamingServer::Instance::SetUpSoundCoding(int rate, unsigned buf, int freq, int ch) {
  OXMIR::SOUND_INFORMATION info{};
  info.nChannels = static_cast<uint32_t>(ch);
  info.nFrequency = static_cast<uint32_t>(freq);
  info.nBitsPerSample = 16;
  OXMIR::SOUND_CODING_PARAMETERS parameters;
  if (OXMIR::SetSoundPreset(ChooseSoundPreset(rate, freq, ch), parameters, info) != 0) {
    return false;
  }
  // Clients decode the gamma coder's blocks.
  info.nArchitecture = OXMIR::kSoundGamma;
  info.Write(m_soundRecord);
  if (m_encoder.Initialize(info) != 0) {
    return false;
  }
  m_encoder.m_parameters = parameters;
  m_nSamplesPerPacket = GetSoundPacketFrames(buf, info.nSubbandDegree);
  return true;
}

bool ZGLMediaStreamingServer::Instance::BeginSound(int rate, unsigned buf, int freq, int ch) {
  // The values come from the network: only what the encoder and the sound
  // arithmetic take.
  if (IsSoundOn() || freq < kMinSoundFrequency || freq > kMaxSoundFrequency ||
      (ch != 1 && ch != 2)) {
    return false;
  }
  const int device = FindRecordingDevice();
  m_formatPCM = {formatSoundLinearPCM, static_cast<uint32_t>(freq), static_cast<uint32_t>(ch), 16};
  if (!SetUpSoundCoding(rate, buf, freq, ch) || m_recorder.Open(device, &m_formatPCM) != 0 ||
      m_recorder.PrepareStream(0) != 0) {
    return false;
  }
  // Samples of an earlier stream are of another moment and maybe another
  // format.
  m_queuePCM.RemoveBlocks(0, m_queuePCM.GetBlockCount());
  if (m_recorder.Start(0) != 0) {
    return false;
  }
  {
    SCriticalSection::Scope scope(m_lockSound);
    m_arrayResend.RemoveAll();
  }
  m_evSoundStop.ResetSignal();
  __atomic_store_n(&m_bSoundOn, true, __ATOMIC_RELEASE);
  m_threadSound.Close();
  m_threadSound.SetName(u"stream sound");
  auto* procedure = new SoundProcedure(this);
  if (m_threadSound.Begin(procedure) != 0) {
    delete procedure;
    __atomic_store_n(&m_bSoundOn, false, __ATOMIC_RELEASE);
    m_recorder.Stop();
    return false;
  }
  return true;
}

void ZGLMediaStreamingServer::Instance::EndSound() {
  if (!IsSoundOn()) {
    return;
  }
  __atomic_store_n(&m_bSoundOn, false, __ATOMIC_RELEASE);
  m_evSoundStop.SetSignal();
  m_threadSound.Wait(SSystem::WAIT_INFINITE);
  m_threadSound.Close();
  m_recorder.Stop();
  {
    SCriticalSection::Scope scope(m_lockSound);
    m_arrayResend.RemoveAll();
  }
  m_queuePCM.RemoveBlocks(0, m_queuePCM.GetBlockCount());
}

void ZGLMediaStreamingServer::Instance::DrainRecorder() {
  for (;;) {
    unsigned char* tail = m_queuePCM.AllocateWrite(kSoundReadPiece);
    if (tail == nullptr) {
      return;
    }
    const unsigned read = m_recorder.Read(tail, kSoundReadPiece);
    m_queuePCM.CommitWrite(read);
    if (read == 0) {
      return;
    }
  }
}

bool ZGLMediaStreamingServer::Instance::ResendOldestSound() {
  SCriticalSection::Scope scope(m_lockSound);
  if (m_arrayResend.GetLength() == 0) {
    return false;
  }
  if (m_swResend.GetMilliSec() >= m_nResendInterval) {
    const SSystem::SArray<unsigned char>& oldest = *m_arrayResend[0];
    if (SendToClient(oldest.GetData(), oldest.GetLength())) {
      m_swResend.Start();
    }
  }
  return true;
}

bool ZGLMediaStreamingServer::Instance::CodeSoundPayload(const unsigned char* samples,
                                                          unsigned frames) {
  m_arrayPayload.SetLength(kSoundPayloadHeaderBytes);
  unsigned char* header = m_arrayPayload.GetData();
  WriteLittleEndian32(header, kSoundPayloadFlags);
  WriteLittleEndian32(header + 4, frames);
  std::memcpy(header + 8, m_soundRecord, OXMIR::SOUND_INFORMATION::kSize);
  // The payload's first word is the block header with its reset flag: every
  // datagram decodes alone.
  OXMIR::SOUND_BLOCK_HEADER block;
  block.Read(header);
  ZGLStreamingByteOutput output(m_arrayPayload);
  OXMIR::ZGLEncodeBitStream bits(kSoundCoderBuffer);
  bits.AttachOutputStream(&output);
  return m_encoder.EncodeSoundBlock(bits, block, samples) == 0;
}

void ZGLMediaStreamingServer::Instance::QueueSoundDatagram() {
  auto* datagram = new SSystem::SArray<unsigned char>;
  BuildServerDatagram(kDatagramSound, ++m_nSoundSequence, m_arrayPayload.GetData(),
                      m_arrayPayload.GetLength(), *datagram);
  if (datagram->GetLength() > kMaxServerDatagramBytes) {
    // No network carries it: it would be resent for ever.
    SSystem::Trace("ZGLMediaStreamingServer: sound datagram of %u bytes dropped.\n",
                   datagram->GetLength());
    delete datagram;
    return;
  }
  SCriticalSection::Scope scope(m_lockSound);
  m_arrayResend.Add(datagram);
  if (m_arrayResend.GetLength() == 1) {
    const bool sent = SendToClient(datagram->GetData(), datagram->GetLength());
    m_nResendInterval = sent ? m_nSamplesPerPacket * 1000 / m_formatPCM.frequency / 3 : 0;
    m_swResend.Start();
  }
}

void ZGLMediaStreamingServer::Instance::SendSoundPacket() {
  DrainRecorder();
  const bool pending = ResendOldestSound();
  const unsigned frameBytes = m_formatPCM.channels * 2;
  const unsigned queuedFrames = m_queuePCM.GetQueuedLength() / frameBytes;
  if (queuedFrames < m_nSamplesPerPacket) {
    return;
  }
  if (pending) {
    SCriticalSection::Scope scope(m_lockSound);
    while (m_arrayResend.GetLength() >= kMaxSoundResend) {
      m_arrayResend.RemoveBetween(0, 1);
    }
  }
  // Whole packets, and no more of them than one datagram can carry.
  const unsigned mostFrames = std::max(m_nSamplesPerPacket, kMaxSoundPacketFrames / m_nSamplesPerPacket * m_nSamplesPerPacket);
  const unsigned frames = std::min(queuedFrames / m_nSamplesPerPacket * m_nSamplesPerPacket, mostFrames);
  unsigned size = frames * frameBytes;
  const unsigned char* samples = m_queuePCM.LockReadBuffer(size);
  if (CodeSoundPayload(samples, frames)) {
    QueueSoundDatagram();
  }
  // Taken also when the coding failed: those samples are lost.
  m_queuePCM.UnlockReadBuffer(static_cast<int>(size));
}

void ZGLMediaStreamingServer::Instance::OnSoundAcknowledged(const SString& id) {
  const uint64_t sequence = ParseSoundId(id);
  SCriticalSection::Scope scope(m_lockSound);
  for (unsigned i = 0; i < m_arrayResend.GetLength(); ++i) {
    if (DatagramSequence(*m_arrayResend[i]) == sequence) {
      m_arrayResend.RemoveBetween(i, 1);
      m_nResendInterval = 0;
      return;
    }
  }
}

unsigned ZGLMediaStreamingServer::Instance::GetSoundResendCount() {
  SCriticalSection::Scope scope(m_lockSound);
  return m_arrayResend.GetLength();
}

uint64_t ZGLMediaStreamingServer::Instance::GetSoundResendSequence(unsigned index) {
  SCriticalSection::Scope scope(m_lockSound);
  return index < m_arrayResend.GetLength() ? DatagramSequence(*m_arrayResend[index]) : 0;
}

uint32_t ZGLMediaStreamingServer::Instance::GetSoundResendInterval() {
  SCriticalSection::Scope scope(m_lockSound);
  return m_nResendInterval;
}

void ZGLMediaStreamingServer::Instance::RunBeginSound(const StreamingCommandArguments& arguments) {
  const int freq = GetCommandInteger(arguments, u"freq", 22050);
  const int ch = GetCommandInteger(arguments, u"ch", 2);
  const int rate = GetCommandInteger(arguments, u"rate", 40000);
  int buf = GetCommandInteger(arguments, u"buf", 1024);
  if (buf < 1) {
    buf = 1024;
  }
  SendLine(BeginSound(rate, static_cast<unsigned>(buf), freq, ch) ? u"100 successed to begin sound."
                                                                  : u"900 failed to begin sound.");
}

void ZGLMediaStreamingServer::Instance::RunEndSound(const StreamingCommandArguments& arguments) {
  EndSound();
  SendLine(u"100 successed to end sound.");
}

}  // namespace ZorvikGL
