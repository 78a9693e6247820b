// Built-in texts: the tagged segment of each language, the default, and the
// fall-backs at the end of the text.
#include "common/system/s_language_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SSystem::LANGUAGE_ENGLISH;
using SSystem::LANGUAGE_JAPANESE;
using SSystem::SelectLanguageText;

// A string cannot be built from a null pointer, so null is turned into a visible marker that also
// stays distinct from an empty text.
std::u16string SelectedLanguageText(const char16_t* text, SSystem::LanguageType language) {
  const char16_t* selected = SelectLanguageText(text, language);
  return selected != nullptr ? selected : u"(null)";
}

TEST(LanguageTextTest, SegmentsByLanguage) {
  // Each literal ends with the zero of its last segment and the empty
  // segment that ends the run.
  const struct {
    const char* title;
    // A run of zero-terminated segments, so its end is the empty segment and not the first zero.
    const char16_t* text;
    const char16_t* japanese;
    const char16_t* english;
  } cases[] = {
      {"both tagged, then the default", u"\x1B[en]Copy\0\x1B[jp]JP copy\0Default\0", u"JP copy",
       u"Copy"},
      {"English only, then the default", u"\x1B[en]Copy\0Default\0", u"Default", u"Copy"},
      {"untagged only", u"Plain\0", u"Plain", u"Plain"},
      {"tags only: the last jp, else the whole text", u"\x1B[jp]one\0\x1B[jp]two\0\x1B[fr]x\0",
       u"one", u"two"},
      {"tags without jp and no default", u"\x1B[fr]Copie\0", u"\x1B[fr]Copie", u"\x1B[fr]Copie"},
      {"a tag is searched only before the default", u"Default\0\x1B[en]Late\0", u"Default",
       u"Default"},
      {"an escape without a closed tag is a default", u"\x1B[en\0", u"\x1B[en", u"\x1B[en"},
      {"empty", u"\0", u"", u""},
  };
  // In the tags-only case Japanese takes the first jp segment, one, while English finds neither
  // its own tag nor a default and falls back to the last jp segment, two.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(SelectedLanguageText(c.text, LANGUAGE_JAPANESE), c.japanese);
    EXPECT_EQ(SelectedLanguageText(c.text, LANGUAGE_ENGLISH), c.english);
  }
  EXPECT_EQ(SelectLanguageText(nullptr, LANGUAGE_ENGLISH), nullptr);
}

TEST(LanguageTextTest, EngineLanguage) {
  // The target language is global to the process, so it is put back at the end for the tests that
  // run later.
  const SSystem::LanguageType saved = SSystem::g_languageTarget;
  const char16_t text[] = u"\x1B[en]English\0\x1B[jp]Japanese\0";
  // The call without a language reads the global at the time of the call, so the same text gives a
  // different segment after each change.
  SSystem::g_languageTarget = LANGUAGE_ENGLISH;
  EXPECT_EQ(std::u16string(SelectLanguageText(text)), u"English");
  SSystem::g_languageTarget = LANGUAGE_JAPANESE;
  EXPECT_EQ(std::u16string(SelectLanguageText(text)), u"Japanese");
  SSystem::g_languageTarget = saved;
}

}  // namespace

