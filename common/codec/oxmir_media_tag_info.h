// OXMIR::ZGLMediaFile::TagInfo: the description text of media files as
// {tag, contents} pairs.
//
// Text syntax (UTF-16): a line "#tag" opens a tag; the lines after it, line
// ends included, up to the next line that begins with a single "#", are its
// contents. A contents line that begins with "#" is stored with the "#"
// doubled. Text that does not begin with "#" (after byte-order marks) is
// one "comment". Tags compare case-sensitively.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_media_file.h"
#include "common/system/s_array.h"
#include "common/system/s_string.h"

namespace OXMIR {

class ZORVIK_API ZGLMediaFile::TagInfo {
 public:
  enum StandardTag {
    tagTitle,
    tagVocalPlayer,
    tagComposer,
    tagArranger,
    tagSource,
    tagTrack,
    tagReleaseDate,
    tagGenre,
    tagRewindPoint,
    tagEndLoopPoint,
    tagHotSpot,
    tagResolution,
    tagComment,
    tagWords,
    tagReferenceFile,
    standardTagCount
  };

  struct TagPair {
    SSystem::SString tag;
    SSystem::SString contents;
  };

  // The standard tag's name ("title", …), or null outside the table.
  static const char16_t* GetStandardTag(int nIndex);

  // Replaces the pairs by those of text; null leaves the list empty.
  void CreateTagInfo(const char16_t* pText);
  // The text of every pair, beginning with U+FEFF.
  void FormatDescription(SSystem::SString& out) const;
  // Appends (standard tag, contents): the new pair's index, or -1 for an
  // index outside the table.
  int AddTag(int nStandardIndex, const char16_t* pContents);
  // The contents of the first pair with the standard tag, or null.
  const SSystem::SString* GetTagContents(int nStandardIndex) const;
  // The first pair whose tag is text, or null.
  const TagPair* FindTag(const char16_t* pTag) const;
  // The n-th number of the comma-separated "rewind-point" list; -1 when the
  // tag is missing, the list is shorter or the item is not a number.
  int64_t GetRewindPoint(unsigned n) const;
  // "end-loop-point", else the second rewind number; -1 when not a number.
  int64_t GetEndLoopPoint() const;

  unsigned GetCount() const { return m_pairs.GetLength(); }
  const TagPair& GetPair(unsigned i) const { return *m_pairs[i]; }
  void RemoveAll() { m_pairs.RemoveAll(); }

 private:
  TagPair& AppendPair();

  SSystem::SObjectArray<TagPair> m_pairs;
};

}  // namespace OXMIR
