// Command lines of the streaming protocol over arbitrary bytes, read as the
// client's command thread reads one (UTF-8, a leading byte-order mark
// skipped): the split must end without reading outside the line; the word
// and every value are runs without spaces, no key repeats; the numbers and
// the sound rules built on them stay in range; each value read as a
// "sent_sound" id is 0 or a number that prints back to it; and the same
// text read as a coefficient line stores no more numbers than asked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_streaming_command.h"
#include "common/system/s_string_parser.h"
#include "fuzz/fuzz_check.h"

namespace {

bool HoldsSpace(const SSystem::SString& text) {
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    if (SSystem::SStringParser::IsSpaceCharacter(text[i])) {
      return true;
    }
  }
  return false;
}

using FuzzInstance = ZorvikGL::ZGLMediaStreamingServer::Instance;

void CheckArgument(const ZorvikGL::StreamingCommandArguments& arguments, unsigned i) {
  const SSystem::SString& key = arguments.GetKeyAt(i);
  const SSystem::SString& value = arguments.GetValueAt(i);
  FUZZ_CHECK(!key.IsEmpty() && !value.IsEmpty() && !HoldsSpace(value));
  FUZZ_CHECK(i == 0 || arguments.GetKeyAt(i - 1).Compare(key) < 0);
  const int32_t number = ZorvikGL::GetCommandInteger(arguments, key, 0);
  const int preset = FuzzInstance::ChooseSoundPreset(number, 22050, 2);
  FUZZ_CHECK(preset >= 0 && preset <= 8);
  for (unsigned degree = 8; degree <= 12; ++degree) {
    const unsigned frames = FuzzInstance::GetSoundPacketFrames(static_cast<unsigned>(number), degree);
    FUZZ_CHECK(frames >= (1u << degree) && frames <= FuzzInstance::kMaxSoundPacketFrames &&
                 frames % (1u << degree) == 0);
  }
  const uint64_t id = FuzzInstance::ParseSoundId(value);
  if (id != 0) {
    SSystem::SString digits;
    digits.FromHexadecimal(id);
    FUZZ_CHECK(FuzzInstance::ParseSoundId(digits) == id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) {
    return 0;
  }
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bytes.erase(0, 3);
  }
  SSystem::SString line;
  line.FromMultiByte(bytes.data(), static_cast<int>(bytes.size()));

  SSystem::SString word;
  ZorvikGL::StreamingCommandArguments arguments;
  if (ZorvikGL::ParseStreamingCommand(line, word, arguments)) {
    FUZZ_CHECK(!word.IsEmpty() && !HoldsSpace(word));
    for (unsigned i = 0; i < arguments.GetLength(); ++i) {
      CheckArgument(arguments, i);
    }
  } else {
    FUZZ_CHECK(word.IsEmpty() && arguments.GetLength() == 0);
  }

  int16_t values[64 + 1];
  values[64] = 0x5A5A;
  const int count = ZorvikGL::ParseCoefficientLine(line, values, 64);
  FUZZ_CHECK(count >= 0 && count <= 64 && values[64] == 0x5A5A);
  return 0;
}
