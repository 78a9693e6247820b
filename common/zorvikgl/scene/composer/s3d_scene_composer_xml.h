// Small element helpers shared by the composer's readers and writers.
#pragma once

#include "common/system/s_xml_document.h"

namespace ZorvikGL::S3DComposerXML {

// A new element named tag, from parent's own node factory, appended to it.
inline SSystem::SXMLDocument* AppendElement(SSystem::SXMLDocument& parent, const char16_t* tag) {
  SSystem::SXMLDocument* child = parent.NewDocument();
  child->m_nKind = SSystem::SXMLDocument::nodeElement;
  child->m_strTag = tag;
  parent.m_arrayChildren.Add(child);
  return child;
}

// The first element child of node named tag, or null.
inline SSystem::SXMLDocument* FirstChildElement(SSystem::SXMLDocument& node, const char16_t* tag) {
  const int found = node.FindChild(SSystem::SXMLDocument::nodeElement, tag);
  return found >= 0 ? node.m_arrayChildren[static_cast<unsigned>(found)] : nullptr;
}

// The first element child named tag, appended when there is none.
inline SSystem::SXMLDocument* ProvideChildElement(SSystem::SXMLDocument& node, const char16_t* tag) {
  SSystem::SXMLDocument* found = FirstChildElement(node, tag);
  return found != nullptr ? found : AppendElement(node, tag);
}

// Asks the memory for the child after index of node, with the bytes behind
// it: a read tree carves an element's attribute records and texts right
// after its node, so that a walk over the children of a large document,
// which would wait for each of them, finds the next one on its way.
inline void FetchNextChild(const SSystem::SXMLDocument& node, unsigned index) {
  constexpr unsigned kFetchedBytes = 384;
  if (index + 1 >= node.m_arrayChildren.GetLength()) {
    return;
  }
  if (const SSystem::SXMLDocument* next = node.m_arrayChildren[index + 1]) {
    const auto* bytes = reinterpret_cast<const char*>(next);
    for (unsigned at = 0; at < kFetchedBytes; at += 64) {
      __builtin_prefetch(bytes + at);
    }
  }
}

}  // namespace ZorvikGL::S3DComposerXML
