// QYSZorvik2::AudioDecoderObject: the script class "ZorvikGL::AudioDecoder",
// a wrapper that holds one sound decoder of the decoder manager (wave, WVZ)
// so that a script decodes a sound file into PCM blocks itself.
//
// The texts of the last GetOptinalInfo lie in the object's text area, which
// is the memory block behind the object's handle: the record hands out
// script addresses (handle:offset) that translate like any other. Each text
// ends with a zero unit. A new area replaces the old one while the
// interpreters are stopped, and the old one is kept until the natives
// running meanwhile have returned.
//
// A decoder made from a File object reads that object's file without
// owning it; the wrapper follows the file with a weak reference, and once
// the file is gone the decoder no longer answers (its calls give their
// invalid-this texts), so no call reads a file that was deleted.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_volatile_object.h"
#include "common/script_vm/qys_held_script_file.h"

namespace SSystem {
class SFileInterface;
}

namespace ZorvikGL {
class ZGLAudioDecoderInterface;
}

namespace QYSZorvik2 {

class ZORVIK_API AudioDecoderObject : public QYSVolatileObject {
  VKL_DECLARE_RUNTIME_CLASS(AudioDecoderObject, QYSVolatileObject)

 public:
  // Offsets of the optional information record (56 bytes).
  static constexpr uint32_t kInfoRecordBytes = 56;
  static constexpr uint32_t kInfoTextOffset = 24;

  AudioDecoderObject() = default;
  ~AudioDecoderObject() override;
  AudioDecoderObject(const AudioDecoderObject&) = delete;
  AudioDecoderObject& operator=(const AudioDecoderObject&) = delete;

  const char* GetClassName() const override;
  // "ZorvikGL::AudioDecoder".
  const char16_t* GetScriptClassName() override;
  // The text area: block start 0, its bytes; none while it is empty.
  bool GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block) override;

  // A decoder for file (owned with ownsFile, else only read); it replaces
  // the held one. 0, or 1 when no decoder accepts the file (the held one
  // stays; a file not owned stays with the caller).
  int OpenDecoder(SSystem::SFileInterface* file, bool ownsFile);
  // Deletes the decoder; 0.
  int Close();
  // Fills the 56-byte record (Algorithms of the class comment): the
  // decoder's result, 1 without a decoder (nothing written).
  int GetOptinalInfo(uint8_t* record);

  // The decoder, null without one or once the file it reads is gone.
  ZorvikGL::ZGLAudioDecoderInterface* GetDecoder() const;
  uint32_t GetTextBytes() const { return m_nTextBytes; }

 private:
  VKLObject* ForwardTarget() const;
  // Makes bytes (owned from then on) the text area.
  void ReplaceTexts(uint8_t* bytes, uint32_t size);

  ZorvikGL::ZGLAudioDecoderInterface* m_pDecoder = nullptr;
  bool m_bOwns = false;
  HeldScriptFile m_file;  // followed: the file a borrowing decoder reads
  uint8_t* m_pTexts = nullptr;
  uint32_t m_nTextBytes = 0;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_AudioDecoder();
#define QYS_AUDIO_DECODER_NATIVE(Name)                                     \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_AudioDecoder_##Name( \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)
// (this, path text) -> int: 0 opened, 1 otherwise. The file is opened
// through the machine, so its script policy applies.
QYS_AUDIO_DECODER_NATIVE(Open);
// (this, File object) -> int: 0 opened, 1 when no decoder accepts it.
QYS_AUDIO_DECODER_NATIVE(Create);
// (this) -> int: 0.
QYS_AUDIO_DECODER_NATIVE(Close);
// (this, 16-byte format record out) -> int.
QYS_AUDIO_DECODER_NATIVE(GetFormat);
// (this, 56-byte record out) -> int.
QYS_AUDIO_DECODER_NATIVE(GetOptinalInfo);
// (this) -> int64: sample frames.
QYS_AUDIO_DECODER_NATIVE(GetTotalLength);
// (this, int64 sample frame) -> int.
QYS_AUDIO_DECODER_NATIVE(SeekPosition);
// (this) -> uint: bytes of the new block, 0 at the end.
QYS_AUDIO_DECODER_NATIVE(DecodeNext);
// (this, buffer, uint count, uint offset) -> uint: bytes copied.
QYS_AUDIO_DECODER_NATIVE(ReadDecodedBuffer);
#undef QYS_AUDIO_DECODER_NATIVE
}
