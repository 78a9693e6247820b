// QYSZorvik2::AudioDecoderObject and the natives of "ZorvikGL::AudioDecoder".
#include "common/script_vm/qys_audio_decoder_object.h"

#include <cstring>
#include <vector>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_retirement.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/zorvikgl/zgl_audio_decoder_interface.h"
#include "common/zorvikgl/zgl_audio_decoder_manager.h"
#include "common/zorvikgl/zgl_audio_optional_info.h"
#include "common/zorvikgl/zgl_sound_format.h"

namespace QYSZorvik2 {

using ZorvikGL::ZGLAudioDecoderInterface;

// Lets a script open a sound file, query it and pull decoded blocks out of it, through one decoder
// that a script object holds. Open and Create put a decoder into the object. Format, length, seek
// and decode calls are then forwarded straight to it through ForwardTarget, while Open, Create,
// Close and GetOptinalInfo run on the wrapper itself. GetOptinalInfo copies the decoder's texts
// into a memory block behind the object's handle, so that the script receives script addresses and
// not native pointers. That block is shared with the interpreters, so it is swapped under the
// global mutex and the old one is retired.
S_IMPLEMENT_FORWARDING_CLASS(AudioDecoderObject, "QYSZorvik2::AudioDecoderObject", QYSVolatileObject,
                             ForwardTarget)

namespace {

// Matches the new uint8_t[] of GetOptinalInfo. The cast is needed because deleting an array
// through void* is undefined.
void ReleaseDecoderTexts(void* bytes) { delete[] static_cast<uint8_t*>(bytes); }

// The largest text area: the block of a script address is 32 bits long.
constexpr uint64_t kMaxDecoderTextBytes = 0x7FFFFFFF;

// Ties a flag bit to the record field that takes the text's script address and to the member of
// the decoder's info that supplies the text.
struct DecoderInfoText {
  uint32_t flag;
  uint32_t recordOffset;
  const char16_t* ZorvikGL::ZGLAudioOptionalInfo::*text;
};
// The offsets are kInfoTextOffset plus 8 for each row: 24, 32, 40, 48. The last address ends at
// byte 56, which is kInfoRecordBytes, so a further row needs a larger record and larger local
// arrays in GetOptinalInfo.
constexpr DecoderInfoText kDecoderInfoTexts[] = {
    {0x04, 24, &ZorvikGL::ZGLAudioOptionalInfo::pwszTitle},
    {0x08, 32, &ZorvikGL::ZGLAudioOptionalInfo::pwszVocalPlayer},
    {0x10, 40, &ZorvikGL::ZGLAudioOptionalInfo::pwszComposer},
    {0x20, 48, &ZorvikGL::ZGLAudioOptionalInfo::pwszArranger},
};

}  // namespace

AudioDecoderObject::~AudioDecoderObject() {
  Close();
  // Close leaves the text area alone, so it is freed here.
  delete[] m_pTexts;
  m_pTexts = nullptr;
}

const char* AudioDecoderObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* AudioDecoderObject::GetScriptClassName() { return u"ZorvikGL::AudioDecoder"; }

bool AudioDecoderObject::GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block) {
  // Pointer and size must come from the same area. ReplaceTexts changes both under this mutex, so
  // a reader never pairs a new pointer with an old size.
  SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  if (m_pTexts == nullptr) {
    return false;
  }
  block.offsetBase = 0;
  block.sizeBlock = m_nTextBytes;
  block.ptrData = m_pTexts;
  return true;
}

ZGLAudioDecoderInterface* AudioDecoderObject::GetDecoder() const {
  // The stale decoder stays in m_pDecoder until Close or the next successful OpenDecoder; this
  // test is what keeps callers from reaching it.
  if (m_file.IsGone()) {
    return nullptr;
  }
  return m_pDecoder;
}

// Goes through GetDecoder and not m_pDecoder, so forwarded natives also stop answering when the
// borrowed file is gone.
VKLObject* AudioDecoderObject::ForwardTarget() const { return GetDecoder(); }

int AudioDecoderObject::OpenDecoder(SSystem::SFileInterface* file, bool ownsFile) {
  // The new decoder is made before the held one is closed, so a null or refused file returns 1 and
  // changes nothing. On failure the file remains the caller's to delete, even with ownsFile.
  ZGLAudioDecoderInterface* decoder =
      file != nullptr ? ZorvikGL::ZGLAudioDecoderManager::OpenAudioStream(file, ownsFile) : nullptr;
  if (decoder == nullptr) {
    return 1;
  }
  Close();
  m_pDecoder = decoder;
  m_bOwns = true;
  // Only a borrowed file can vanish under its decoder, so only that one is followed.
  m_file.Follow(ownsFile ? nullptr : file);
  return 0;
}

// A decoder whose borrowed file is gone is deleted without being closed:
// closing a file it does not own touches nothing, but its own close paths
// are not written for a file that is gone.
int AudioDecoderObject::Close() {
  // The text area is not touched: addresses handed out by GetOptinalInfo still translate after
  // Close, until the next GetOptinalInfo on a decoder or the end of the object.
  ZGLAudioDecoderInterface* decoder = m_pDecoder;
  m_pDecoder = nullptr;
  if (m_bOwns) {
    delete decoder;
  }
  m_bOwns = false;
  m_file.Release();
  return 0;
}

void AudioDecoderObject::ReplaceTexts(uint8_t* bytes, uint32_t size) {
  // Interpreters cache the block of a handle: they are stopped for the
  // change. An object no script can reach (no handle) needs no stop.
  const bool reachable = handle != 0;
  if (reachable) {
    QYSZorvik2Processor::AssertLock();
  }
  uint8_t* previous;
  {
    // The interpreter stop does not replace this mutex, because GetMemoryBlock takes only the
    // mutex. The scope ends before the interpreters resume.
    SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    previous = m_pTexts;
    m_pTexts = bytes;
    m_nTextBytes = size;
  }
  // With no handle, no script address can point into the old bytes, so they are freed at once.
  if (!reachable) {
    delete[] previous;
    return;
  }
  QYSZorvik2Processor::AssertUnlock();
  // A native that translated an address before the stop may still be using the old bytes, so they
  // are retired and not deleted here.
  if (previous != nullptr) {
    QYSZorvik2Processor::RetireMemory(previous, ReleaseDecoderTexts);
  }
}

// Works in two passes: gather the present texts into one area and publish it, then fill the
// record. Each successful pass through here replaces the area, so addresses from an earlier call
// no longer lead to their texts.
int AudioDecoderObject::GetOptinalInfo(uint8_t* record) {
  ZGLAudioDecoderInterface* decoder = GetDecoder();
  if (decoder == nullptr) {
    return 1;
  }
  ZorvikGL::ZGLAudioOptionalInfo info;
  const int result = decoder->GetOptinalInfo(&info);
  std::vector<char16_t> area;
  uint64_t addresses[4] = {};
  bool present[4] = {};
  for (size_t i = 0; i < std::size(kDecoderInfoTexts); ++i) {
    const char16_t* text = info.*kDecoderInfoTexts[i].text;
    // A text counts only when its flag is set and its pointer is not null. The address field of a
    // skipped text is not written and keeps the bytes the script had there.
    if ((info.dwFlags & kDecoderInfoTexts[i].flag) == 0 || text == nullptr) {
      continue;
    }
    const size_t units = std::char_traits<char16_t>::length(text);
    // The sum includes the zero unit and counts two bytes a unit. A text that would pass the limit
    // is skipped, and a shorter later one may still fit.
    if ((area.size() + units + 1) * 2 > kMaxDecoderTextBytes) {
      continue;
    }
    // Handle in the upper 32 bits, byte offset in the lower. With handle 5 and a first text of two
    // units, that text takes 6 bytes with its zero unit, so the second text gets
    // 0x0000000500000006.
    addresses[i] = uint64_t{handle} << 32 | (area.size() * 2);
    present[i] = true;
    area.insert(area.end(), text, text + units);
    area.push_back(0);
  }
  uint8_t* bytes = nullptr;
  if (!area.empty()) {
    bytes = new uint8_t[area.size() * 2];
    std::memcpy(bytes, area.data(), area.size() * 2);
  }
  // Published before the record is filled, so the addresses written below already translate. With
  // no texts the area becomes null and GetMemoryBlock reports no block.
  ReplaceTexts(bytes, static_cast<uint32_t>(area.size() * 2));
  // The fixed fields fill bytes 0 to 23 and are written whatever the decoder's result was.
  std::memcpy(record, &info.dwFlags, 4);
  std::memcpy(record + 4, &info.dwReserved, 4);
  std::memcpy(record + 8, &info.nLoopStart, 8);
  std::memcpy(record + 16, &info.nLoopEnd, 8);
  for (size_t i = 0; i < std::size(kDecoderInfoTexts); ++i) {
    if (present[i]) {
      std::memcpy(record + kDecoderInfoTexts[i].recordOffset, &addresses[i], 8);
    }
  }
  return result;
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::AudioDecoderObject;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2Processor::Context;
using ZorvikGL::ZGLAudioDecoderInterface;

// A typed null: the lambdas below return either this or an error text, and a plain nullptr would
// give their return statements conflicting types.
const char16_t* const kAudioDecoderNoError = nullptr;

// Read with shared read, as every decoder opens its files.
constexpr unsigned kAudioDecoderOpenFlags = SSystem::modeRead | SSystem::shareRead;

}  // namespace

// The new object holds no decoder, so the forwarded natives give their invalid-this texts until
// Open or Create succeeds.
QYSZorvik2::Object* qys_new_object_ZorvikGL_AudioDecoder() { return new AudioDecoderObject; }

const char16_t* qys_nakedcall_ZorvikGL_AudioDecoder_Open(Context* context, uint64_t* arguments) {
  return CallMethod<AudioDecoderObject>(
      context, arguments, QYS_INVALID_THIS("AudioDecoder::Open"),
      [](const BindingCall& call, AudioDecoderObject& object) {
        SSystem::SString path;
        if (!call.Text(1, path)) {
          return QYS_INVALID_POINTER("pszFilePath", "AudioDecoder::Open");
        }
        QYSZorvik2::StandardVM* machine = call.GetMachine();
        // An empty path or a missing machine leaves file null, which OpenDecoder answers with 1.
        SSystem::SFileInterface* file =
            machine != nullptr && path.GetLength() != 0 ? machine->OpenFile(path.GetString(), kAudioDecoderOpenFlags)
                                                       : nullptr;
        const int result = object.OpenDecoder(file, true);
        if (result != 0) {
          // The file was not taken over, so it is freed here; a null file is harmless.
          delete file;
        }
        call.SetInt(result);
        return kAudioDecoderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioDecoder_Create(Context* context, uint64_t* arguments) {
  return CallMethod<AudioDecoderObject>(
      context, arguments, QYS_INVALID_THIS("AudioDecoder::Create"),
      [](const BindingCall& call, AudioDecoderObject& object) {
        auto* file = call.As<SSystem::SFileInterface>(1);
        // A wrong object is an argument error with a text, while a valid file that no decoder
        // accepts is the ordinary result 1.
        if (file == nullptr) {
          return u"invalid object pointer at pFile of AudioDecoder::Create";
        }
        call.SetInt(object.OpenDecoder(file, false));
        return kAudioDecoderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioDecoder_Close(Context* context, uint64_t* arguments) {
  return CallMethod<AudioDecoderObject>(context, arguments, QYS_INVALID_THIS("AudioDecoder::Close"),
                                        [](const BindingCall& call, AudioDecoderObject& object) {
                                          call.SetInt(object.Close());
                                          return kAudioDecoderNoError;
                                        });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioDecoder_GetFormat(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLAudioDecoderInterface>(
      context, arguments, QYS_INVALID_THIS("AudioDecoder::GetFormat"),
      [](const BindingCall& call, ZGLAudioDecoderInterface& decoder) {
        void* at = nullptr;
        if (!call.Address(1, sizeof(ZorvikGL::ZGLSoundFormat), AddressKind::required, at, true)) {
          return QYS_INVALID_POINTER_AT("AudioDecoder::GetFormat");
        }
        ZorvikGL::ZGLSoundFormat format{};
        const int result = decoder.GetFormat(&format);
        // The script's record is written only on success; after a failure it keeps its former
        // bytes.
        if (result == 0) {
          std::memcpy(at, &format, sizeof format);
        }
        call.SetInt(result);
        return kAudioDecoderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioDecoder_GetOptinalInfo(Context* context,
                                                                  uint64_t* arguments) {
  // Called on the wrapper, not on the decoder: the texts need the object's area and handle.
  // Without a decoder it therefore answers 1 and not an invalid-this text.
  return CallMethod<AudioDecoderObject>(
      context, arguments, QYS_INVALID_THIS("AudioDecoder::GetOptinalInfo"),
      [](const BindingCall& call, AudioDecoderObject& object) {
        void* at = nullptr;
        if (!call.Address(1, AudioDecoderObject::kInfoRecordBytes, AddressKind::required, at, true)) {
          return QYS_INVALID_POINTER_AT("AudioDecoder::GetOptinalInfo");
        }
        call.SetInt(object.GetOptinalInfo(static_cast<uint8_t*>(at)));
        return kAudioDecoderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioDecoder_GetTotalLength(Context* context,
                                                                  uint64_t* arguments) {
  return CallMethod<ZGLAudioDecoderInterface>(
      context, arguments, QYS_INVALID_THIS("AudioDecoder::GetTotalLength"),
      [](const BindingCall& call, ZGLAudioDecoderInterface& decoder) {
        // Stored as a full 64-bit result, since SetInt would not fit the length.
        call.SetResult(decoder.GetTotalLength());
        return kAudioDecoderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioDecoder_SeekPosition(Context* context,
                                                                uint64_t* arguments) {
  return CallMethod<ZGLAudioDecoderInterface>(
      context, arguments, QYS_INVALID_THIS("AudioDecoder::SeekPosition"),
      [](const BindingCall& call, ZGLAudioDecoderInterface& decoder) {
        call.SetInt(decoder.SeekPosition(call.Int64(1)));
        return kAudioDecoderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioDecoder_DecodeNext(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLAudioDecoderInterface>(
      context, arguments, QYS_INVALID_THIS("AudioDecoder::DecodeNext"),
      [](const BindingCall& call, ZGLAudioDecoderInterface& decoder) {
        call.SetUint(decoder.DecodeNext());
        return kAudioDecoderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioDecoder_ReadDecodedBuffer(Context* context,
                                                                     uint64_t* arguments) {
  return CallMethod<ZGLAudioDecoderInterface>(
      context, arguments, QYS_INVALID_THIS("AudioDecoder::ReadDecodedBuffer"),
      [](const BindingCall& call, ZGLAudioDecoderInterface& decoder) {
        void* buffer = nullptr;
        // The whole count from slot 2 is checked as writable before the decoder copies anything.
        // The offset in slot 3 is not part of this check, as it is passed on for the decoder to
        // apply.
        if (!call.Address(1, call.Uint(2), AddressKind::required, buffer, true)) {
          return QYS_INVALID_POINTER_AT("AudioDecoder::ReadDecodedBuffer");
        }
        // A null buffer that passed the check gives 0 bytes without asking the decoder.
        call.SetUint(buffer != nullptr ? decoder.ReadDecodedBuffer(buffer, call.Uint(2), call.Uint(3)) : 0);
        return kAudioDecoderNoError;
      });
}
