// OXMIR::ZGLMediaFile::TagInfo.
#include "common/codec/oxmir_media_tag_info.h"

#include "common/system/s_string_parser.h"

namespace OXMIR {

namespace {

// Turns description text into an ordered list of tag and contents pairs, writes the list back as
// text, and looks up single values in it. CreateTagInfo and FormatDescription mirror each other:
// the first strips the extra "#" from contents lines, the second puts it back. Lookups by standard
// index go through GetStandardTag and FindTag, so a bad index ends as null or -1. Loop points are
// parsed from the stored text at the time of the call. This table is indexed by StandardTag and
// must keep that enum's order.
const char16_t* const kStandardMediaTags[ZGLMediaFile::TagInfo::standardTagCount] = {
    u"title",        u"vocal-player",   u"composer", u"arranger",   u"source",
    u"track",        u"release-date",   u"genre",    u"rewind-point", u"end-loop-point",
    u"hot-spot",     u"resolution",     u"comment",  u"words",      u"reference-file",
};

// Line ends are left out so that a "#" alone on its line gives an empty tag instead of taking its
// name from the next line.
bool IsTagLineSpace(char16_t c) { return c != u'\r' && c != u'\n' && SSystem::SStringParser::IsSpaceCharacter(c); }

// Passes spaces and tabs, but not the line end.
void PassLineSpace(SSystem::SStringParser& parser) {
  while (!parser.IsAtEnd() && IsTagLineSpace(parser.CurrentCharacter())) {
    parser.SetIndex(parser.GetIndex() + 1);
  }
}

void AppendRange(SSystem::SString& out, const char16_t* pText, unsigned nStart, unsigned nEnd) {
  if (nEnd > nStart) {
    out.Append(pText + nStart, nEnd - nStart);
  }
}

// Reads one integer where the parser stands: -1 when none is there.
int64_t ReadTagNumber(SSystem::SStringParser& parser) {
  parser.PassSpace();
  const int nType = parser.IsNextNumber();
  if (nType == SSystem::SStringParser::numberInvalid) {
    return -1;
  }
  return parser.NextInteger(nType);
}

}  // namespace

const char16_t* ZGLMediaFile::TagInfo::GetStandardTag(int nIndex) {
  return nIndex >= 0 && nIndex < standardTagCount ? kStandardMediaTags[nIndex] : nullptr;
}

// Pairs are separate heap objects held by pointer, so the returned reference stays valid while the
// list grows.
ZGLMediaFile::TagInfo::TagPair& ZGLMediaFile::TagInfo::AppendPair() {
  auto* pPair = new TagPair;
  m_pairs.Add(pPair);
  return *pPair;
}

void ZGLMediaFile::TagInfo::CreateTagInfo(const char16_t* pText) {
  m_pairs.RemoveAll();
  if (pText == nullptr) {
    return;
  }
  SSystem::SStringParser parser(pText);
  const char16_t* pUnits = parser.GetText();
  while (!parser.IsAtEnd() && parser.CurrentCharacter() == 0xFEFF) {
    parser.SetIndex(parser.GetIndex() + 1);
  }
  if (parser.CurrentCharacter() != u'#') {
    TagPair& pair = AppendPair();
    pair.tag.Assign(kStandardMediaTags[tagComment]);
    AppendRange(pair.contents, pUnits, parser.GetIndex(), parser.GetTextLength());
    return;
  }
  for (;;) {
    parser.PassSpace();
    if (parser.IsAtEnd() || parser.CurrentCharacter() != u'#') {
      return;
    }
    parser.SetIndex(parser.GetIndex() + 1);
    TagPair& pair = AppendPair();
    PassLineSpace(parser);
    const unsigned nTagStart = parser.GetIndex();
    // The tag ends at the first white space and the rest of its line is dropped: "#title x"
    // followed by the line "Song" gives tag "title" and contents "Song".
    while (!parser.IsAtEnd() && !SSystem::SStringParser::IsSpaceCharacter(parser.CurrentCharacter())) {
      parser.SetIndex(parser.GetIndex() + 1);
    }
    AppendRange(pair.tag, pUnits, nTagStart, parser.GetIndex());
    parser.SeekToNextLine();
    unsigned nStart = parser.GetIndex();
    while (!parser.IsAtEnd()) {
      const unsigned nLine = parser.GetIndex();
      if (parser.CurrentCharacter() == u'#') {
        if (parser.OffsetAt(1) != u'#') {
          break;
        }
        // Flushes the text before the doubled "#" and restarts one unit later. With contents
        // "a\n##b\n" starting at 0, nLine is 2: "a\n" is appended, nStart becomes 3 and the final
        // append adds "#b\n".
        AppendRange(pair.contents, pUnits, nStart, nLine);
        nStart = nLine + 1;  // the second "#" starts the kept text
      }
      parser.SeekToNextLine();
    }
    AppendRange(pair.contents, pUnits, nStart, parser.GetIndex());
  }
}

void ZGLMediaFile::TagInfo::FormatDescription(SSystem::SString& out) const {
  out.Empty();
  out.Append(char16_t{0xFEFF});
  for (unsigned i = 0; i < m_pairs.GetLength(); ++i) {
    const TagPair& pair = *m_pairs[i];
    out.Append(u'#');
    out.Append(pair.tag);
    out.Append(u"\r\n");
    const char16_t* pContents = pair.contents.GetData();
    const unsigned nLength = pair.contents.GetLength();
    // Every contents line that begins with "#" gets a second one, the first
    // line too, and after any line end the reader knows (CR, LF or both):
    // otherwise it would read back as a tag line of its own.
    for (unsigned k = 0; k < nLength; ++k) {
      const bool bLineStart = k == 0 || pContents[k - 1] == u'\n' || pContents[k - 1] == u'\r';
      if (bLineStart && pContents[k] == u'#') {
        out.Append(u'#');
      }
      out.Append(pContents[k]);
    }
    // The next pair's "#" must begin a line, so contents without a closing CR LF get one, and
    // "Song" reads back as "Song\r\n". Empty contents add nothing, because the tag line already
    // ended in CR LF.
    const unsigned nOut = out.GetLength();
    if (nOut < 2 || out.GetData()[nOut - 2] != u'\r' || out.GetData()[nOut - 1] != u'\n') {
      out.Append(u"\r\n");
    }
  }
}

int ZGLMediaFile::TagInfo::AddTag(int nStandardIndex, const char16_t* pContents) {
  const char16_t* pTag = GetStandardTag(nStandardIndex);
  if (pTag == nullptr) {
    return -1;
  }
  // An existing pair with the same tag is not replaced; lookups go on finding the earlier one.
  TagPair& pair = AppendPair();
  pair.tag.Assign(pTag);
  pair.contents.Assign(pContents);
  return static_cast<int>(m_pairs.GetLength() - 1);
}

const ZGLMediaFile::TagInfo::TagPair* ZGLMediaFile::TagInfo::FindTag(const char16_t* pTag) const {
  if (pTag == nullptr) {
    return nullptr;
  }
  for (unsigned i = 0; i < m_pairs.GetLength(); ++i) {
    if (m_pairs[i]->tag == pTag) {
      return m_pairs[i];
    }
  }
  return nullptr;
}

const SSystem::SString* ZGLMediaFile::TagInfo::GetTagContents(int nStandardIndex) const {
  const TagPair* pPair = FindTag(GetStandardTag(nStandardIndex));
  return pPair != nullptr ? &pPair->contents : nullptr;
}

int64_t ZGLMediaFile::TagInfo::GetRewindPoint(unsigned n) const {
  const SSystem::SString* pContents = GetTagContents(tagRewindPoint);
  if (pContents == nullptr) {
    return -1;
  }
  SSystem::SStringParser parser(pContents->GetString());
  // Passes n commas. For "100, 200" and n = 1 the parser stops after the comma, and ReadTagNumber
  // skips the space and returns 200.
  for (unsigned i = 0; i < n; ++i) {
    if (!parser.SeekString(u",")) {
      return -1;
    }
    parser.SetIndex(parser.GetIndex() + 1);
  }
  return ReadTagNumber(parser);
}

int64_t ZGLMediaFile::TagInfo::GetEndLoopPoint() const {
  const SSystem::SString* pContents = GetTagContents(tagEndLoopPoint);
  if (pContents == nullptr) {
    // The fallback applies only when the tag is missing; a tag that holds no number gives -1.
    return GetRewindPoint(1);
  }
  SSystem::SStringParser parser(pContents->GetString());
  return ReadTagNumber(parser);
}

}  // namespace OXMIR
