// Built-in texts in several languages: a run of segments, each ended by a
// zero character, the run ended by an empty segment. A segment that begins
// with ESC (0x1B) and "[tag]" is that language's text ("jp" Japanese, "en"
// English); the first segment without a tag is the default:
//   u"\x1B[en]Copying...\0\x1B[jp]...\0default text\0"
#pragma once

#include "common/system/s_platform_services.h"

namespace SSystem {

// The text to show in language: the first segment tagged with its tag among
// the tagged segments at the start; else the default segment when there is
// one; else the last "jp" segment seen, or the whole text when there was
// none. Null for null.
ZORVIK_API const char16_t* SelectLanguageText(const char16_t* text, LanguageType language);
// The same in the engine's language (g_languageTarget).
ZORVIK_API const char16_t* SelectLanguageText(const char16_t* text);

}  // namespace SSystem
