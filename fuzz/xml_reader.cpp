// Reads arbitrary bytes as an XML document: no crash, overread or runaway
// memory whatever the input. When the input reads without error, what the
// writer makes of the tree must read without error too, and writing settles
// after one more round (a text form is its own fixed point). The first round
// may still change the tree: text nodes that stood apart around a skipped
// instruction are read back as one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/system/s_parser_error.h"
#include "common/system/s_stream.h"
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

// Reads text that the writer made; it must read without a report.
void ReadWritten(SSystem::SXMLDocument& document, const std::string& text) {
  SSystem::SParserErrorLogger log;
  if (document.ReadDocument(text.data(), text.size(), &log) != 0 ||
      log.m_arrayErrors.GetLength() != 0 || log.m_arrayWarnings.GetLength() != 0) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SSystem::SXMLDocument document;
  SSystem::SParserErrorLogger log;
  if (document.ReadDocument(data, size, &log) != 0 || ZorvikFuzz::HasInstructionLikeTag(document)) {
    return 0;
  }
  std::string first = Write(document);
  SSystem::SXMLDocument second;
  ReadWritten(second, first);
  std::string written = Write(second);
  SSystem::SXMLDocument third;
  ReadWritten(third, written);
  if (Write(third) != written) {
    abort();
  }
  return 0;
}
