// SSystem::SelectLanguageText over the segments of a built-in text.
#include "common/system/s_language_text.h"

#include <string_view>

namespace SSystem {

namespace {

constexpr char16_t kLanguageEscape = 0x1B;

// The tag of a tagged segment and its text after the closing bracket; false
// for an untagged one.
bool SplitLanguageSegment(const char16_t* segment, std::u16string_view& tag, const char16_t*& body) {
  if (segment[0] != kLanguageEscape || segment[1] != u'[') {
    return false;
  }
  for (const char16_t* p = segment + 2; *p != 0; ++p) {
    if (*p == u']') {
      tag = std::u16string_view(segment + 2, static_cast<size_t>(p - segment - 2));
      body = p + 1;
      return true;
    }
  }
  return false;
}

}  // namespace

const char16_t* SelectLanguageText(const char16_t* text, LanguageType language) {
  if (text == nullptr) {
    return nullptr;
  }
  const std::u16string_view wanted = language == LANGUAGE_JAPANESE ? u"jp" : u"en";
  const char16_t* japanese = nullptr;
  const char16_t* segment = text;
  std::u16string_view tag;
  const char16_t* body = nullptr;
  while (SplitLanguageSegment(segment, tag, body)) {
    if (tag == wanted) {
      return body;
    }
    japanese = tag == u"jp" ? body : japanese;
    segment = std::u16string_view(segment).data() + std::u16string_view(segment).size() + 1;
  }
  if (segment[0] != 0) {
    return segment;
  }
  return japanese != nullptr ? japanese : text;
}

const char16_t* SelectLanguageText(const char16_t* text) {
  return SelectLanguageText(text, g_languageTarget);
}

}  // namespace SSystem
