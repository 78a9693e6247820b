// Helpers of the targets that write trees read from arbitrary text: trees
// no text can give back, a node's text as the writer makes it, the first
// element of a text the writer made, and the comparison of two texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/system/s_stream.h"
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

class XMLTextOutput : public SSystem::SOutputStream {
 public:
  unsigned Write(const void* data, unsigned size) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    text.insert(text.end(), bytes, bytes + size);
    return size;
  }
  std::vector<uint8_t> text;
};

// The text of a document holding a copy of element.
inline std::vector<uint8_t> XMLElementText(const SSystem::SXMLDocument& element) {
  SSystem::SXMLDocument document;
  document.m_arrayChildren.Add(new SSystem::SXMLDocument(element));
  XMLTextOutput out;
  document.WriteDocument(&out);
  return out.text;
}

// document = text read; its first element. A text the writer made from a
// tree that was read without errors always reads (strict), so anything else
// is a fault; a tree read with errors may hold nodes the writer cannot spell
// (a tag made of "<"), and then null ends the check.
inline SSystem::SXMLDocument* ReadWrittenElement(SSystem::SXMLDocument& document, const std::vector<uint8_t>& text,
                                                 bool strict) {
  if (document.ReadDocument(text.data(), text.size(), nullptr) == 0 && document.m_arrayChildren.GetLength() != 0 &&
      document.m_arrayChildren[0] != nullptr) {
    return document.m_arrayChildren[0];
  }
  if (strict) {
    std::fprintf(stderr, "written text that does not read:\n%.*s\n", static_cast<int>(text.size()),
                 reinterpret_cast<const char*>(text.data()));
    std::abort();
  }
  return nullptr;
}

// Aborts, showing both texts, when a text written again differs.
inline void CheckSameText(const std::vector<uint8_t>& first, const std::vector<uint8_t>& again) {
  if (first != again) {
    std::fprintf(stderr, "written:\n%.*s\nagain:\n%.*s\n", static_cast<int>(first.size()),
                 reinterpret_cast<const char*>(first.data()), static_cast<int>(again.size()),
                 reinterpret_cast<const char*>(again.data()));
    std::abort();
  }
}

}  // namespace ZorvikFuzz
