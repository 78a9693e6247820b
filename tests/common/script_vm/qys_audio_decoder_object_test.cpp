// Audio decoder objects of scripts: the PCM a module decodes from the test's
// WAV and WVZ files equals what the decoder gives when called directly; the
// optional information's texts lie behind the object's handle, each ending
// with a zero; the edge cases of the calls; and a decoder over a File object
// that the script deletes stops answering instead of reading a freed file.
#include "common/script_vm/qys_audio_decoder_object.h"

#include <fstream>
#include <string>

#include "common/codec/oxmir_media_file_writer.h"
#include "common/codec/sound_test_support.h"
#include "common/script_vm/qys_file_object.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_vibrator_object.h"
#include "common/system/s_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_initialize.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_audio_decoder_interface.h"
#include "common/zorvikgl/zgl_audio_decoder_manager.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "qys_host_fixture.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/wvz_sound_file.h"

namespace {

using QYSZorvik2::AudioDecoderObject;

// Turns each char into one UTF-16 unit without decoding, so the text must be plain ASCII.
std::u16string DecoderTestWide(const std::string& text) { return {text.begin(), text.end()}; }

// A WVZ file of the samples whose header carries the description text.
std::string WvzWithDescription(const std::vector<int16_t>& samples, const char16_t* description) {
  OXMIR::SOUND_INFORMATION info = SoundTest::SoundFormat(OXMIR::kSoundLappedTransform, OXMIR::kSoundOXMIR, 2);
  info.nFrequency = 48000;
  SSystem::SSmartBuffer file;
  OXMIR::ZGLMediaFileWriter writer;
  // The calls follow the order of the file's parts: header, sound information, description, end of
  // header, stream. The chain stops at the first one that fails, and written then keeps the later
  // steps from running.
  bool written = writer.Create(&file, OXMIR::ZGLMediaFileWriter::kindSound, false) == 0 &&
                 writer.WriteHeader(0, 0, 1) == 0 && writer.WriteSoundInfo(info) == 0 &&
                 writer.WriteDescription(description) == 0 && writer.EndHeader() == 0 && writer.BeginStream() == 0;
  const auto frames = static_cast<uint32_t>(samples.size() / 2);
  // Samples are interleaved in pairs, so a frame is two values and the pointer moves by first * 2.
  // The last block may be shorter: 5000 frames go as 2048, 2048 and 904.
  for (uint32_t first = 0; written && first < frames; first += 2048) {
    written = writer.WriteSoundData(samples.data() + size_t{first} * 2, std::min(2048u, frames - first)) == 0;
  }
  written = written && writer.EndStream(0) == 0;
  // Closed even after a failure, and before the bytes are read back from the buffer it wrote to.
  writer.Close();
  std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  written = written && file.Read(bytes.data(), static_cast<unsigned>(bytes.size())) == bytes.size();
  // An empty string tells the caller that some step failed, since a written file is never empty.
  return written ? bytes : std::string();
}

class ScriptAudioDecoders : public ZorvikTest::HostTest {
 protected:
  // The files are made once for all tests, which only read them. Failures are gathered in s_made,
  // and SetUp then fails each test with it.
  static void SetUpTestSuite() {
    s_folder = new ZorvikTest::TempDirectory;
    s_made = ZorvikTest::WriteToneFile(PathOf("tone.wav"), 1000, 0.7);
    const std::string wvz = WvzWithDescription(ZorvikTest::StereoTones({{1000, 0.3}, {440, 0.3}}),
                                               u"#rewind-point\r\n1200, 9800\r\n#title\r\nSong\r\n#composer\r\nA. Writer\r\n");
    s_made = s_made && !wvz.empty();
    Write(PathOf("tagged.wvz"), wvz);
    // Content that no decoder accepts, for the test of a failing Open.
    Write(PathOf("noise.bin"), std::string(3000, '\x33'));
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  // The system is initialized before the host fixture builds on it, and TearDown undoes the two in
  // reverse order.
  void SetUp() override {
    SSystem::Initialize();
    HostTest::SetUp();
    ASSERT_TRUE(s_made);
  }
  void TearDown() override {
    HostTest::TearDown();
    SSystem::Finalize();
  }
  // Binary mode keeps the bytes as they are on every platform. The stream is a temporary, so the
  // file is closed and complete when this returns.
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string PathOf(const std::string& name) { return *s_folder / name; }
  uint64_t PathText(const std::string& name) { return ScriptText(DecoderTestWide(PathOf(name))); }
  // For calls that must succeed: Invoke returns null when the call raised no error, and the result
  // is then read from the accumulator. Calls that must fail use Invoke directly and compare its
  // text.
  uint64_t Answer(Native native, std::initializer_list<uint64_t> slots) {
    EXPECT_EQ(Invoke(native, slots), nullptr);
    return Acc();
  }
  // Returns the handle of a script File object that has the named test file open for reading, as
  // AudioDecoder::Create expects it.
  uint64_t NewFileObject(const std::string& name) {
    const std::u16string path = DecoderTestWide(PathOf(name));
    auto* object = new QYSZorvik2::FileObject;
    object->TakeFile(SSystem::SFile::NewOpenFile(path.c_str(), SSystem::modeRead), path.c_str(), SSystem::modeRead,
                     true);
    return Register(object);
  }

  // The whole PCM as a script reads it: DecodeNext, then the block in reads
  // of at most 1000 bytes at increasing offsets.
  std::string ScriptPcm(uint64_t decoder) {
    // The buffer is reused for every read. A decoded block of 2500 bytes, for example, comes as
    // 1000, 1000 and 500 bytes at the offsets 0, 1000 and 2000; a DecodeNext that gives 0 ends the
    // sound.
    const uint64_t buffer = Block(1000);
    std::string pcm;
    for (;;) {
      const auto bytes = static_cast<uint32_t>(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_DecodeNext, {decoder}));
      if (bytes == 0) {
        return pcm;
      }
      for (uint32_t offset = 0; offset < bytes;) {
        const auto read = static_cast<uint32_t>(
            Answer(qys_nakedcall_ZorvikGL_AudioDecoder_ReadDecodedBuffer, {decoder, buffer, 1000, offset}));
        // Without this way out, a read that gives nothing would leave offset where it is and the
        // loop would never end.
        if (read == 0) {
          ADD_FAILURE() << "a read inside the block gave nothing";
          return pcm;
        }
        pcm.append(reinterpret_cast<const char*>(Host(buffer, read)), read);
        offset += read;
      }
    }
  }
  // The same from the decoder called directly.
  static std::string DirectPcm(const std::string& name, ZorvikGL::ZGLSoundFormat& format) {
    // Also fills format from the decoder. An empty result means that the file did not open, and
    // format is then left as it was.
    const std::u16string path = DecoderTestWide(PathOf(name));
    ZorvikGL::ZGLAudioDecoderInterface* decoder = ZorvikGL::ZGLAudioDecoderManager::OpenAudioFile(path.c_str(), nullptr);
    std::string pcm;
    if (decoder == nullptr) {
      ADD_FAILURE() << name;
      return pcm;
    }
    decoder->GetFormat(&format);
    for (unsigned bytes; (bytes = decoder->DecodeNext()) != 0;) {
      std::string block(bytes, '\0');
      // One read takes the whole block here, while the script's way splits it, so equal results
      // also prove the handling of offsets.
      EXPECT_EQ(decoder->ReadDecodedBuffer(block.data(), bytes, 0), bytes);
      pcm += block;
    }
    // The caller owns the decoder that OpenAudioFile returns.
    delete decoder;
    return pcm;
  }

  static ZorvikTest::TempDirectory* s_folder;
  static bool s_made;
};
ZorvikTest::TempDirectory* ScriptAudioDecoders::s_folder = nullptr;
bool ScriptAudioDecoders::s_made = false;

// Runs each file through both ways in, Open with a path and Create with a File object, and
// compares every result with that of the decoder used directly.
TEST_F(ScriptAudioDecoders, ScriptsDecodeWhatTheDecoderGivesDirectly) {
  for (const char* name : {"tone.wav", "tagged.wvz"}) {
    ZorvikGL::ZGLSoundFormat expectedFormat{};
    const std::string expected = DirectPcm(name, expectedFormat);
    ASSERT_FALSE(expected.empty()) << name;
    for (bool fromFile : {false, true}) {
      const uint64_t decoder = Register(new AudioDecoderObject);
      const uint64_t file = fromFile ? NewFileObject(name) : 0;
      ASSERT_EQ(fromFile ? Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Create, {decoder, file})
                         : Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Open, {decoder, PathText(name)}),
                0u)
          << name;
      const uint64_t record = Block(16);
      ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_GetFormat, {decoder, record}), 0u);
      // The script's record has the same 16 bytes as the native format structure, so the two can
      // be compared as memory.
      EXPECT_EQ(std::memcmp(Host(record, 16), &expectedFormat, 16), 0) << name;
      // The length counts sample frames and not bytes: 4000 bytes at a block align of 4 would be
      // 1000.
      EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_GetTotalLength, {decoder}),
                expected.size() / expectedFormat.GetBlockAlign());
      // Compared inside EXPECT_TRUE, so a failure prints the name and not the whole PCM of both
      // sides.
      EXPECT_TRUE(ScriptPcm(decoder) == expected) << name << (fromFile ? " from a File object" : " by path");
      // Back to the start: the same again.
      ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_SeekPosition, {decoder, 0}), 0u);
      EXPECT_TRUE(ScriptPcm(decoder) == expected) << name << " after the seek";
      EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Close, {decoder}), 0u);
      // Close drops the decoder but not the script object: the handle stays valid, and calls that
      // need a decoder report an invalid this pointer.
      EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioDecoder_DecodeNext, {decoder})),
                "invalid this pointer at AudioDecoder::DecodeNext");
    }
  }
  EXPECT_TRUE(raised.texts.empty());
}

// The addresses of the record translate to the texts, each ending with a
// zero unit; absent texts leave their 8 bytes alone.
TEST_F(ScriptAudioDecoders, InfoTextsLieBehindTheHandleEachWithItsEnd) {
  // The 56-byte record holds the flags at 0, the loop's start and end at 8 and 16, and four text
  // addresses of 8 bytes each from 24 on.
  const uint64_t decoder = Register(new AudioDecoderObject);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Open, {decoder, PathText("tagged.wvz")}), 0u);
  const uint64_t record = Block(56);
  // A fill that no answer would produce, so that fields the call leaves alone can be told from
  // fields it wrote.
  std::memset(Host(record, 56), 0xEE, 56);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_GetOptinalInfo, {decoder, record}), 0u);
  uint8_t bytes[56];
  std::memcpy(bytes, Host(record, 56), 56);
  uint32_t flags;
  int64_t loopStart;
  int64_t loopEnd;
  std::memcpy(&flags, bytes, 4);
  std::memcpy(&loopStart, bytes + 8, 8);
  std::memcpy(&loopEnd, bytes + 16, 8);
  // The whole word is compared, so the sum must be exactly 23 and a bit for an absent text would
  // fail here.
  EXPECT_EQ(flags, 1u | 2u | 4u | 16u);
  EXPECT_EQ(loopStart, 1200);
  EXPECT_EQ(loopEnd, 9800);
  uint64_t title;
  uint64_t composer;
  std::memcpy(&title, bytes + 24, 8);
  std::memcpy(&composer, bytes + 40, 8);
  // The upper half of an address names the object and the lower half is the offset into its text
  // area, so the script reads the texts through the decoder's own handle.
  EXPECT_EQ(title >> 32, decoder >> 32) << "the object's own handle";
  SSystem::SString text;
  ASSERT_TRUE(machine->ReadScriptText(title, text));
  EXPECT_TRUE(std::u16string(text.GetString()) == u"Song\r\n");
  ASSERT_TRUE(machine->ReadScriptText(composer, text));
  EXPECT_TRUE(std::u16string(text.GetString()) == u"A. Writer\r\n");
  // The composer's text starts right after the title's zero.
  EXPECT_EQ(static_cast<uint32_t>(composer), 7u * 2);
  // The composer's text has 11 units and its zero, so the area is (7 + 12) * 2 = 38 bytes, with no
  // gap between the texts.
  EXPECT_EQ(ObjectAt<AudioDecoderObject>(decoder)->GetTextBytes(), (7u + 12u) * 2);
  // The slots at 32 and 48 belong to texts that the file does not have, so they keep the fill.
  for (const int absent : {32, 48}) {
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(bytes[absent + i], 0xEE) << absent;
    }
  }
  // Asked again: the area is filled afresh from its start.
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_GetOptinalInfo, {decoder, record}), 0u);
  uint64_t again;
  std::memcpy(&again, Host(record + 24, 8), 8);
  // The same address shows that the second call does not append behind the first one's texts.
  EXPECT_EQ(again, title);
  ASSERT_TRUE(machine->ReadScriptText(again, text));
  EXPECT_TRUE(std::u16string(text.GetString()) == u"Song\r\n");

  // A wave file has no texts: flags 0, offsets 24-55 untouched.
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Open, {decoder, PathText("tone.wav")}), 0u);
  // Filled again, because the calls before wrote addresses into the record that would hide an
  // untouched slot.
  std::memset(Host(record, 56), 0xEE, 56);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_GetOptinalInfo, {decoder, record}), 0u);
  std::memcpy(bytes, Host(record, 56), 56);
  std::memcpy(&flags, bytes, 4);
  EXPECT_EQ(flags, 0u);
  for (int i = 24; i < 56; ++i) {
    EXPECT_EQ(bytes[i], 0xEE) << i;
  }
  // The object still exists, but its text area has no bytes now, so an address from the earlier
  // answer no longer translates.
  EXPECT_FALSE(machine->ReadScriptText(title, text)) << "the area is empty now";
}

TEST_F(ScriptAudioDecoders, EdgeCasesOfTheCalls) {
  const uint64_t decoder = Register(new AudioDecoderObject);
  const uint64_t record = Block(56);
  // A fresh object: the decoder's calls find no decoder.
  const std::pair<Native, const char*> decoderCalls[] = {
      {qys_nakedcall_ZorvikGL_AudioDecoder_GetFormat, "invalid this pointer at AudioDecoder::GetFormat"},
      {qys_nakedcall_ZorvikGL_AudioDecoder_GetTotalLength, "invalid this pointer at AudioDecoder::GetTotalLength"},
      {qys_nakedcall_ZorvikGL_AudioDecoder_SeekPosition, "invalid this pointer at AudioDecoder::SeekPosition"},
      {qys_nakedcall_ZorvikGL_AudioDecoder_DecodeNext, "invalid this pointer at AudioDecoder::DecodeNext"},
      {qys_nakedcall_ZorvikGL_AudioDecoder_ReadDecodedBuffer, "invalid this pointer at AudioDecoder::ReadDecodedBuffer"},
  };
  // One set of slots serves all five calls, as the absent decoder is reported before the arguments
  // matter.
  for (const auto& [native, text] : decoderCalls) {
    EXPECT_EQ(Utf8(Invoke(native, {decoder, record, 0, 0})), text);
  }
  // Unlike the five calls above, this one answers 1 without a decoder and raises no error.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_GetOptinalInfo, {decoder, record}), 1u);
  // One byte less than the 56 of the record is left before the end of the block, so the address is
  // refused even though it is valid itself.
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioDecoder_GetOptinalInfo, {decoder, BlockAtEnd(55)})),
            "invalid pointer for AudioDecoder::GetOptinalInfo");
  // Closing an object that holds no decoder succeeds.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Close, {decoder}), 0u);

  // A file no decoder takes: 1, the decoder held before stays.
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Open, {decoder, PathText("tone.wav")}), 0u);
  // Remembered to show that a failed Open leaves the very same decoder in place and does not close
  // it first.
  auto* held = ObjectAt<AudioDecoderObject>(decoder)->GetDecoder();
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Open, {decoder, PathText("noise.bin")}), 1u);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Open, {decoder, PathText("missing.wav")}), 1u);
  // A null path is an ordinary failure with answer 1, while an address that does not translate, as
  // in the call further below, raises an error.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Open, {decoder, 0}), 1u);
  EXPECT_EQ(ObjectAt<AudioDecoderObject>(decoder)->GetDecoder(), held);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioDecoder_Open, {decoder, 0x7F00000000000000ull})),
            "invalid pointer for pszFilePath at AudioDecoder::Open");

  // Reads at or past the decoded block give nothing; a count past the
  // script's buffer is refused.
  const auto bytes = static_cast<uint32_t>(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_DecodeNext, {decoder}));
  ASSERT_GT(bytes, 0u);
  const uint64_t buffer = Block(64);
  // The first offset is just past the last byte. With the largest one, offset + 64 would wrap to
  // 63 in 32 bits, so a bounds check on such a sum would let it pass.
  const uint32_t offsets[] = {bytes, bytes + 1, 0xFFFFFFFFu};
  for (const uint32_t offset : offsets) {
    EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_ReadDecodedBuffer, {decoder, buffer, 64, offset}), 0u)
        << offset;
  }
  // Only 10 bytes are left from here, so a request for 64 is cut short and not refused.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_ReadDecodedBuffer, {decoder, buffer, 64, bytes - 10}), 10u);
  // With a count of 0 nothing is written, so even an address that does not translate is accepted.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_ReadDecodedBuffer, {decoder, 0x7F00000000000000ull, 0, 0}),
            0u);
  // The block ends after 64 bytes, so a count of 65 reaches one byte too far.
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioDecoder_ReadDecodedBuffer, {decoder, BlockAtEnd(64), 65, 0})),
            "invalid pointer for AudioDecoder::ReadDecodedBuffer");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioDecoder_GetFormat, {decoder, 0})),
            "invalid pointer for AudioDecoder::GetFormat");

  // A live object of another class: its handle is valid, so only a check of the type can refuse
  // it.
  const uint64_t vibrator = Register(new QYSZorvik2::VibratorObject);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioDecoder_Create, {decoder, vibrator})),
            "invalid object pointer at pFile of AudioDecoder::Create");
  // Both arguments are of the wrong class, and the message names the this pointer, so that one is
  // checked first.
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioDecoder_Create, {vibrator, vibrator})),
            "invalid this pointer at AudioDecoder::Create");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioDecoder_Open, {vibrator, 0})),
            "invalid this pointer at AudioDecoder::Open");
}

// Paths go through the machine, so its script policy decides.
TEST_F(ScriptAudioDecoders, PathsOutsideTheScriptPolicyOpenNothing) {
  ZorvikTest::TempDirectory elsewhere;
  const std::string readable = elsewhere / "";
  // The policy is made for another folder, so the test file lies outside it although it exists and
  // can be decoded.
  machine->SetScriptPolicy(SSystem::SScriptPolicy::ForDocument(DecoderTestWide(readable).c_str(), nullptr));
  const uint64_t decoder = Register(new AudioDecoderObject);
  // The refusal looks to the script like a missing file: answer 1, with no error raised.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Open, {decoder, PathText("tone.wav")}), 1u);
  EXPECT_EQ(ObjectAt<AudioDecoderObject>(decoder)->GetDecoder(), nullptr);
}

// The script deletes the File object a decoder reads: the decoder's calls
// then find no decoder rather than a freed file.
TEST_F(ScriptAudioDecoders, ADecoderOverADeletedFileObjectStopsAnswering) {
  const uint64_t decoder = Register(new AudioDecoderObject);
  const uint64_t file = NewFileObject("tone.wav");
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Create, {decoder, file}), 0u);
  // Decoding works while the file is there, so the failure after the deletion can only come from
  // the deletion.
  ASSERT_GT(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_DecodeNext, {decoder}), 0u);
  // Only the File object goes away. The decoder object keeps its handle, and it must notice the
  // loss before it next touches the file.
  machine->DeleteObject(file, machine->main_thread);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioDecoder_DecodeNext, {decoder})),
            "invalid this pointer at AudioDecoder::DecodeNext");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioDecoder_SeekPosition, {decoder, 0})),
            "invalid this pointer at AudioDecoder::SeekPosition");
  // Answers as a fresh object does: 1 and no error.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_GetOptinalInfo, {decoder, Block(56)}), 1u);
  // Opening another file works as before.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_Open, {decoder, PathText("tagged.wvz")}), 0u);
  // The object is not spoiled by the loss: with a new decoder from Open it decodes again.
  EXPECT_GT(Answer(qys_nakedcall_ZorvikGL_AudioDecoder_DecodeNext, {decoder}), 0u);
}

}  // namespace
