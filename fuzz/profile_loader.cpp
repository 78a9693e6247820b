// Profile files over arbitrary bytes. The first byte picks the mode:
// - even: the rest is a profile file, read under the default key; a file
//   that reads is written again and must read back to the same text;
// - odd: the rest is XML text; a text that parses (into a tree that a text
//   form can give back) is written as a profile,
//   must read back to the same text, and is read once more with one byte
//   (chosen by the second input byte) changed: it must be refused or read
//   as the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_app_profile.h"
#include "xml_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using SSystem::SSmartBuffer;
using ZorvikGL::ZGLAppProfile;

std::string TextOf(ZGLAppProfile& profile) {
  SSmartBuffer buffer;
  FUZZ_CHECK(profile.WriteDocument(buffer.GetOutputStream()) == 0);
  std::string text(static_cast<size_t>(buffer.GetLength()), '\0');
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(text.data(), static_cast<unsigned>(text.size()));
  return text;
}

// Writes profile (which has its profile element) as a file into a buffer
// and reads it back to the same text.
void RoundTrip(ZGLAppProfile& profile, SSmartBuffer& file) {
  FUZZ_CHECK(profile.Write(file.GetOutputStream(), ZGLAppProfile::kDefaultKey) == 0);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLAppProfile again;
  FUZZ_CHECK(again.Read(file.GetInputStream(), ZGLAppProfile::kDefaultKey) == 0);
  FUZZ_CHECK(TextOf(again) == TextOf(profile));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  SSmartBuffer input;
  input.Write(data + 1, static_cast<unsigned>(size - 1));
  input.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLAppProfile profile;
  if ((data[0] & 1) == 0) {
    if (profile.Read(input.GetInputStream(), ZGLAppProfile::kDefaultKey) == 0) {
      SSmartBuffer file;
      RoundTrip(profile, file);
    }
    return 0;
  }
  if (profile.ReadDocument(input.GetInputStream(), nullptr) != 0 ||
      ZorvikFuzz::HasInstructionLikeTag(profile)) {
    return 0;
  }
  // Reading a file appends a missing profile element: round trips start
  // from a profile read once.
  SSmartBuffer first;
  FUZZ_CHECK(profile.Write(first.GetOutputStream(), ZGLAppProfile::kDefaultKey) == 0);
  first.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLAppProfile normal;
  FUZZ_CHECK(normal.Read(first.GetInputStream(), ZGLAppProfile::kDefaultKey) == 0);
  SSmartBuffer file;
  RoundTrip(normal, file);
  // One changed byte of the file.
  const uint64_t at = data[1] % file.GetLength();
  uint8_t byte = 0;
  file.Seek(static_cast<int64_t>(at), SSystem::SFileInterface::SeekBegin);
  file.Read(&byte, 1);
  byte ^= static_cast<uint8_t>(data[size - 1] | 1);
  file.Seek(static_cast<int64_t>(at), SSystem::SFileInterface::SeekBegin);
  file.Write(&byte, 1);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  // A damaged file is refused or reads as the very document saved.
  ZGLAppProfile damaged;
  if (damaged.Read(file.GetInputStream(), ZGLAppProfile::kDefaultKey) == 0) {
    FUZZ_CHECK(TextOf(damaged) == TextOf(normal));
  }
  return 0;
}
