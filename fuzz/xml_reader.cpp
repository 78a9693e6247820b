// Reads arbitrary bytes as an XML document: no crash, overread or runaway
// memory whatever the input. Whatever tree the reader made, errors or not,
// the writer either refuses it, for a piece the text form cannot hold (a name
// the reader would not take back, a comment holding "-->", a lone surrogate
// in a comment or CDATA section), or writes a text that reads back without a
// report into the same tree and is written again byte for byte: the round
// trip holds from the first round. ReadDocument's own scanning of plain tags
// must give what the general path gives (the parse entry points on a parser of
// the target's own): the same tree and the same reports at the same places.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/system/s_limits.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_stream.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "xml_fuzz_support.h"

namespace {

class StringOutput : public SSystem::SOutputStream {
 public:
  unsigned Write(const void* data, unsigned size) override {
    bytes.append(static_cast<const char*>(data), size);
    return size;
  }
  std::string bytes;
};

std::string Write(SSystem::SXMLDocument& document) {
  StringOutput out;
  if (document.WriteDocument(&out) != 0) {
    abort();
  }
  return out.bytes;
}

bool HasLoneSurrogate(const SSystem::SString& text) {
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.GetLength() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// Whether the tree holds a piece that the writer must refuse.
bool HasUnwritablePiece(const SSystem::SXMLDocument& node) {
  switch (node.m_nKind) {
    case SSystem::SXMLDocument::nodeElement:
      if (!SSystem::SXMLDocument::IsReadableTag(node.m_strTag)) {
        return true;
      }
      for (unsigned i = 0; i < node.m_arrayAttributes.GetLength(); ++i) {
        if (!SSystem::SXMLDocument::IsReadableName(node.m_arrayAttributes.GetKeyAt(i))) {
          return true;
        }
      }
      break;
    case SSystem::SXMLDocument::nodeComment:
      if (node.m_strText.Find(u"-->") >= 0) {
        return true;
      }
      [[fallthrough]];
    case SSystem::SXMLDocument::nodeCDATA:
      if (HasLoneSurrogate(node.m_strText)) {
        return true;
      }
      break;
    default:
      break;
  }
  for (const SSystem::SXMLDocument* child : node.m_arrayChildren) {
    if (child != nullptr && HasUnwritablePiece(*child)) {
      return true;
    }
  }
  return false;
}

// Reads text that the writer made; it must read without a report unless
// the tree holds tags the error recovery made (they read back with theirs).
void ReadWritten(SSystem::SXMLDocument& document, const std::string& text, bool quiet) {
  SSystem::SParserErrorLogger log;
  const int result = document.ReadDocument(text.data(), text.size(), &log);
  if (quiet && (result != 0 || log.m_arrayErrors.GetLength() != 0 || log.m_arrayWarnings.GetLength() != 0)) {
    abort();
  }
}

bool HasRecoveredTag(const SSystem::SXMLDocument& node) {
  if (node.m_nKind == SSystem::SXMLDocument::nodeElement && !SSystem::SXMLDocument::IsReadableName(node.m_strTag)) {
    return true;
  }
  for (const SSystem::SXMLDocument* child : node.m_arrayChildren) {
    if (child != nullptr && HasRecoveredTag(*child)) {
      return true;
    }
  }
  return false;
}

bool SameTree(const SSystem::SXMLDocument* a, const SSystem::SXMLDocument* b) {
  if (a == nullptr || b == nullptr) {
    return a == b;
  }
  const unsigned attributes = a->m_arrayAttributes.GetLength();
  const unsigned children = a->m_arrayChildren.GetLength();
  if (a->m_nKind != b->m_nKind || a->m_strTag != b->m_strTag || a->m_strText != b->m_strText ||
      attributes != b->m_arrayAttributes.GetLength() || children != b->m_arrayChildren.GetLength()) {
    return false;
  }
  for (unsigned i = 0; i < attributes; ++i) {
    if (a->m_arrayAttributes.GetKeyAt(i) != b->m_arrayAttributes.GetKeyAt(i) ||
        a->m_arrayAttributes.GetValueAt(i)->m_strText != b->m_arrayAttributes.GetValueAt(i)->m_strText) {
      return false;
    }
  }
  for (unsigned i = 0; i < children; ++i) {
    if (!SameTree(a->m_arrayChildren[i], b->m_arrayChildren[i])) {
      return false;
    }
  }
  return true;
}

bool SameReports(const SSystem::SObjectArray<SSystem::SParserErrorLogger::ErrorRecord>& a,
                 const SSystem::SObjectArray<SSystem::SParserErrorLogger::ErrorRecord>& b) {
  if (a.GetLength() != b.GetLength()) {
    return false;
  }
  for (unsigned i = 0; i < a.GetLength(); ++i) {
    if (a[i]->m_nLine != b[i]->m_nLine || a[i]->m_nColumn != b[i]->m_nColumn ||
        a[i]->m_strMessage != b[i]->m_strMessage) {
      return false;
    }
  }
  return true;
}

// Whether ReadDocument reads these bytes as UTF-8 from their start, as the
// general path below does: no UTF-16 signature, no declaration on the first
// line (passed over when its line holds "?>" at all).
bool ReadAsPlainUTF8(const uint8_t* data, size_t size) {
  if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF) ||
                    (size >= 4 && (std::memcmp(data, "<\0?\0", 4) == 0 ||
                                   std::memcmp(data, "\0<\0?", 4) == 0)))) {
    return false;
  }
  for (size_t i = 0; i + 1 < size && data[i] != '\r' && data[i] != '\n'; ++i) {
    if (data[i] == '?' && data[i + 1] == '>') {
      return false;
    }
  }
  return true;
}

void CompareWithTheGeneralPath(const uint8_t* data, size_t size, int result,
                               const SSystem::SXMLDocument& document,
                               const SSystem::SParserErrorLogger& log) {
  SSystem::SString text;
  text.DecodeText(SSystem::SString::CHARSET_UTF8, data, static_cast<int>(size));
  SSystem::SStringParser parser;
  parser.AttachString(text.GetString(), static_cast<int>(text.GetLength()));
  SSystem::SXMLDocument general;
  SSystem::SParserErrorLogger generalLog;
  SSystem::SXMLDocument::EntityTable entities;
  const int generalResult = general.ParseContents(parser, entities, &generalLog) == 0 ? 0 : 1;
  if (result != generalResult || !SameTree(&document, &general) ||
      !SameReports(log.m_arrayErrors, generalLog.m_arrayErrors) ||
      !SameReports(log.m_arrayWarnings, generalLog.m_arrayWarnings)) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SSystem::SXMLDocument document;
  SSystem::SParserErrorLogger log;
  const int result = document.ReadDocument(data, size, &log);
  if (size <= SSystem::kMaxXMLDocumentBytes && ReadAsPlainUTF8(data, size)) {
    CompareWithTheGeneralPath(data, size, result, document, log);
  }
  StringOutput out;
  const bool refused = document.WriteDocument(&out) != 0;
  if (refused != HasUnwritablePiece(document)) {
    abort();
  }
  if (refused) {
    return 0;
  }
  SSystem::SXMLDocument second;
  ReadWritten(second, out.bytes, !HasRecoveredTag(document));
  if (!SameTree(&document, &second) || Write(second) != out.bytes) {
    abort();
  }
  return 0;
}
