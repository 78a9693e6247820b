// Small element helpers shared by the composer's readers and writers.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace ZorvikGL::S3DComposerXML {

// Stores an item's own text (its identity, an asset id): while a
// composition is read (CreateComposition opens the carving), the texts of
// its items are carved side by side and cost no heap block each; a record
// goes back with its string, wherever the item goes, and the string moves
// to a block of its own before any change in place. Outside a read the
// text is a block of its own. Null or empty text empties the string.
inline void AssignItemText(SSystem::SString& to, const char16_t* text) {
  const size_t length = text != nullptr ? std::char_traits<char16_t>::length(text) : 0;
  if (length == 0) {
    to.Empty();
    return;
  }
  to.AssignCarved(text, static_cast<unsigned>(length));
}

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

// The attribute name of element, or null. The elements a composition reads
// mostly hold one attribute ("value" of a parameter, "id" of an item),
// which is then compared in place; any other table is searched as
// FindAttribute searches it.
template <size_t kSize>
const SSystem::SXMLDocument::AttributeValue* FindNamedAttribute(const SSystem::SXMLDocument& element,
                                                                const char16_t (&name)[kSize]) {
  constexpr unsigned kLength = kSize - 1;
  const SSystem::SXMLDocument::AttributeTable& attributes = element.m_arrayAttributes;
  if (attributes.GetLength() != 1) {
    return element.FindAttribute(name);
  }
  const SSystem::SString& key = attributes.GetKeyAt(0);
  return key.GetLength() == kLength && std::memcmp(key.GetString(), name, sizeof(char16_t) * kLength) == 0
             ? attributes.GetValueAt(0)
             : nullptr;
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
