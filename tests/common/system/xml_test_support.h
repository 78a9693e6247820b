// Helpers of the XML tests: memory streams, reading from text, and a
// canonical dump of a tree for comparisons.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "common/system/s_stream.h"
#include "common/system/s_xml_document.h"
#include "support/source_path.h"
#include "support/string_conversions.h"

namespace ZorvikTest {

// Bytes of a string, handed out at most piece bytes per read.
class MemoryInput : public SSystem::SInputStream {
 public:
  explicit MemoryInput(std::string bytes, unsigned piece = 0x10000)
      : m_bytes(std::move(bytes)), m_nPiece(piece) {}
  unsigned Read(void* buffer, unsigned size) override {
    size_t count = std::min<size_t>({size, m_nPiece, m_bytes.size() - m_nAt});
    std::copy_n(m_bytes.data() + m_nAt, count, static_cast<char*>(buffer));
    m_nAt += count;
    return static_cast<unsigned>(count);
  }

 private:
  std::string m_bytes;
  unsigned m_nPiece;
  size_t m_nAt = 0;
};

// Collects what is written; takes at most capacity bytes in all (a full disk).
class MemoryOutput : public SSystem::SOutputStream {
 public:
  explicit MemoryOutput(size_t capacity = std::string::npos) : m_nCapacity(capacity) {}
  unsigned Write(const void* data, unsigned size) override {
    size_t count = std::min<size_t>(size, m_nCapacity - bytes.size());
    bytes.append(static_cast<const char*>(data), count);
    ++writes;
    return static_cast<unsigned>(count);
  }
  std::string bytes;
  unsigned writes = 0;

 private:
  size_t m_nCapacity;
};

// A fixture of tests/data/xml.
inline std::string ReadFixture(const char* name) {
  std::ifstream file(SourcePath(std::string("tests/data/xml/") + name), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

inline std::string Repeat(const std::string& piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  while (count-- > 0) {
    out += piece;
  }
  return out;
}

inline SSystem::SXMLDocument* AddChild(SSystem::SXMLDocument& parent, int kind,
                                       const char16_t* tag = u"",
                                       const SSystem::SString& text = SSystem::SString()) {
  auto* child = new SSystem::SXMLDocument;
  child->m_nKind = kind;
  child->m_strTag = tag;
  child->m_strText = text;
  parent.m_arrayChildren.Add(child);
  return child;
}

inline int ReadText(SSystem::SXMLDocument& document, const std::string& bytes,
                    SSystem::SParserErrorInterface* errors) {
  return document.ReadDocument(bytes.data(), bytes.size(), errors);
}

inline std::string WriteText(SSystem::SXMLDocument& document) {
  MemoryOutput out;
  document.WriteDocument(&out);
  return out.bytes;
}

// Every unit of a text as a visible code, so that dumps show white space,
// controls and surrogates exactly.
inline std::string Escaped(const SSystem::SString& text) {
  std::string result;
  for (char16_t unit : text) {
    if (unit >= 0x21 && unit < 0x7F && unit != u'\\') {
      result += static_cast<char>(unit);
    } else {
      char code[8];
      snprintf(code, sizeof code, "\\%04X", unsigned{unit});
      result += code;
    }
  }
  return result;
}

// Kind, tag, attributes (in table order, with their texts) and text of each
// node, indented by depth; null children as "null".
inline void Dump(const SSystem::SXMLDocument* node, std::string& out, int depth = 0) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  if (node == nullptr) {
    out += "null\n";
    return;
  }
  out += std::to_string(node->m_nKind) + " <" + Escaped(node->m_strTag) + ">";
  for (unsigned i = 0; i < node->m_arrayAttributes.GetLength(); ++i) {
    out += " " + Escaped(node->m_arrayAttributes.GetKeyAt(i)) + "=[" +
           Escaped(node->m_arrayAttributes.GetValueAt(i)->m_strText) + "]";
  }
  if (!node->m_strText.IsEmpty()) {
    out += " text=[" + Escaped(node->m_strText) + "]";
  }
  out += "\n";
  for (const SSystem::SXMLDocument* child : node->m_arrayChildren) {
    Dump(child, out, depth + 1);
  }
}

inline std::string Dump(const SSystem::SXMLDocument& node) {
  std::string out;
  Dump(&node, out);
  return out;
}

}  // namespace ZorvikTest
