// Command lines of the streaming protocol over arbitrary UTF-8 bytes, as the
// command thread reads them: the split must end without reading outside the
// line; the word and every value are runs without spaces, no key repeats;
// the numbers and the sound rules built on them stay in range; and each
// value read as a "sent_sound" id is 0 or a number that prints back to it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_streaming_command.h"
#include "common/system/s_string_parser.h"

namespace {

void CommandCheck(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

bool HoldsSpace(const SSystem::SString& text) {
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    if (SSystem::SStringParser::IsSpaceCharacter(text[i])) {
      return true;
    }
  }
  return false;
}

using FuzzInstance = ZorvikGL::ZGLMediaStreamingServer::Instance;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) {
    return 0;
  }
  SSystem::SString line;
  line.FromMultiByte(reinterpret_cast<const char*>(data), static_cast<int>(size));
  SSystem::SString word;
  ZorvikGL::StreamingCommandArguments arguments;
  if (!ZorvikGL::ParseStreamingCommand(line, word, arguments)) {
    CommandCheck(word.IsEmpty() && arguments.GetLength() == 0);
    return 0;
  }
  CommandCheck(!word.IsEmpty() && !HoldsSpace(word));
  for (unsigned i = 0; i < arguments.GetLength(); ++i) {
    const SSystem::SString& key = arguments.GetKeyAt(i);
    const SSystem::SString& value = arguments.GetValueAt(i);
    CommandCheck(!key.IsEmpty() && !value.IsEmpty() && !HoldsSpace(value));
    CommandCheck(i == 0 || arguments.GetKeyAt(i - 1).Compare(key) < 0);
    const int32_t number = ZorvikGL::GetCommandInteger(arguments, key, 0);
    const int preset = FuzzInstance::ChooseSoundPreset(number, 22050, 2);
    CommandCheck(preset >= 0 && preset <= 8);
    for (unsigned degree = 8; degree <= 12; ++degree) {
      const unsigned frames = FuzzInstance::GetSoundPacketFrames(static_cast<unsigned>(number), degree);
      CommandCheck(frames >= (1u << degree) && frames <= FuzzInstance::kMaxSoundPacketFrames &&
                   frames % (1u << degree) == 0);
    }
    const uint64_t id = FuzzInstance::ParseSoundId(value);
    if (id != 0) {
      SSystem::SString digits;
      digits.FromHexadecimal(id);
      CommandCheck(FuzzInstance::ParseSoundId(digits) == id);
    }
  }
  return 0;
}
