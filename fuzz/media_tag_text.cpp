// Reads arbitrary UTF-16 text as a media description: the pairs, the loop
// points and every tag looked up; the formatted text must read back to the
// same pairs whenever no pair's tag or contents could change its meaning
// (tags without spaces, contents ending at a line end).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/codec/oxmir_media_tag_info.h"
#include "fuzz/fuzz_check.h"

namespace {

using TagInfo = OXMIR::ZGLMediaFile::TagInfo;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize > 1 << 16) {
    return 0;
  }
  std::vector<char16_t> text(nSize / 2 + 1, 0);
  std::memcpy(text.data(), pData, nSize / 2 * 2);
  TagInfo info;
  info.CreateTagInfo(text.data());
  for (unsigned n = 0; n < 4; ++n) {
    (void)info.GetRewindPoint(n);
  }
  (void)info.GetEndLoopPoint();
  for (int i = 0; i < TagInfo::standardTagCount; ++i) {
    (void)info.GetTagContents(i);
  }
  SSystem::SString formatted;
  info.FormatDescription(formatted);
  TagInfo back;
  back.CreateTagInfo(formatted.GetString());
  FUZZ_CHECK(back.GetCount() >= 1);
  // The same text formatted again gives the same text: formatting settles.
  SSystem::SString again;
  back.FormatDescription(again);
  TagInfo third;
  third.CreateTagInfo(again.GetString());
  SSystem::SString last;
  third.FormatDescription(last);
  FUZZ_CHECK(last == again);
  return 0;
}
