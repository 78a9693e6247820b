// Palimor::PLSourceParser: the tokenizer's string parser.
#include "common/palimor/pl_source_parser.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLSourceParser, "Palimor::PLSourceParser", SSystem::SStringParser)

namespace {

// Whether text at index continues with candidate.
bool Follows(const char16_t* text, unsigned index, unsigned length, const char16_t* candidate) {
  for (; *candidate != 0; ++candidate, ++index) {
    // The bounds test comes first, so a candidate that would run past the end of the text fails
    // without a read beyond length.
    if (index >= length || text[index] != *candidate) {
      return false;
    }
  }
  return true;
}

}  // namespace

int PLSourceParser::PassToken() {
  const char16_t* text = m_pwszText;
  unsigned i = m_nIndex;
  unsigned length = m_nTextLength;
  if (i + 1 < length && ((text[i] == u'-' && text[i + 1] == u'>') || (text[i] == u'.' && text[i + 1] == u'*'))) {
    m_nIndex = i + 2;
    return tokenPunctuation;
  }
  if (i < length && (text[i] == u'<' || text[i] == u'>')) {
    static const char16_t* const kAfterLess[] = {u"<=", u"<", u"="};
    // Each entry is what follows the first character, longest first because the first match wins:
    // for ">>=5" the rest is ">=5", so ">>=" and ">>" fail, ">=" matches and the index moves by 1
    // + 2.
    static const char16_t* const kAfterGreater[] = {u">>=", u">>", u">=", u">", u"="};
    bool less = text[i] == u'<';
    const char16_t* const* candidates = less ? kAfterLess : kAfterGreater;
    unsigned count = less ? 3 : 5;
    for (unsigned k = 0; k < count; ++k) {
      const char16_t* candidate = candidates[k];
      if (Follows(text, i + 1, length, candidate)) {
        m_nIndex = i + 1 + SSystem::StringLength(candidate);
        return tokenPunctuation;
      }
    }
  }
  // m_nIndex is still unchanged here, so the base scan starts at the same character, including a
  // '<' or '>' that no candidate follows.
  return SStringParser::PassToken();
}

}  // namespace Palimor
