// Helpers of the targets that write trees read from arbitrary text.
#pragma once

#include "common/system/s_xml_document.h"

namespace ZorvikFuzz {

// "< ?x>" reads as an element named "?x", which no text form can give back:
// written, it opens an instruction.
inline bool HasInstructionLikeTag(const SSystem::SXMLDocument& node) {
  if (node.m_strTag.GetLength() != 0 && node.m_strTag[0] == u'?') {
    return true;
  }
  for (const SSystem::SXMLDocument* child : node.m_arrayChildren) {
    if (child != nullptr && HasInstructionLikeTag(*child)) {
      return true;
    }
  }
  return false;
}

}  // namespace ZorvikFuzz
