/*
 * Converts between a state element and a length-prefixed binary record. Writing asks SaveState of
 * the derived class to fill an element, renders it as text and puts the byte length in front;
 * reading checks the length, collects the bytes, parses them and passes the node to LoadState.
 * Relink is a separate step for the caller to take after reading.
 */
#include "common/quillasteen/qgl_object.h"

#include <vector>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"

namespace QuillasteenGL {

VKL_IMPLEMENT_RUNTIME_CLASS(QGLObject, "QuillasteenGL::QGLObject", ZorvikGL::ZGLObject)

int QGLObject::WriteObject(SSystem::SFileInterface* file) {
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  element.m_strTag = GetClassName();
  // The record is written whatever SaveState returns, so the stream stays in step for a reader;
  // the result is only passed on.
  int result = SaveState(&element, GetKernel());
  SSystem::SSmartBuffer text;
  element.WriteNode(&text, 0);
  uint32_t length = static_cast<uint32_t>(text.GetLength());
  // Lowest byte first: a length of 4660 (0x1234) becomes 34 12 00 00 in hex.
  unsigned char header[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                             static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  file->GetOutputStream()->Write(header, 4);
  // Filling the buffer left its position behind the text, so it is rewound before copying.
  text.Seek(0, SSystem::SFileInterface::SeekBegin);
  text.WriteToStream(file->GetOutputStream(), -1);
  return result;
}

int QGLObject::ReadObject(SSystem::SFileInterface* file) {
  unsigned char header[4];
  if (file->GetInputStream()->Read(header, 4) != 4) {
    return 1;
  }
  // The top byte is widened to unsigned first, since shifting a value of 128 or more by 24 would
  // not fit a signed int.
  uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
  if (length > SSystem::kMaxXMLDocumentBytes) {
    return 1;
  }
  // Read in pieces: a stated length is only believed as far as bytes arrive.
  std::vector<unsigned char> bytes;
  constexpr uint32_t kPiece = 0x10000;
  while (bytes.size() < length) {
    size_t have = bytes.size();
    // A record of 150000 bytes arrives as 65536, 65536 and 18928. A false length thus costs at
    // most one piece of memory beyond the bytes received.
    uint32_t want = std::min<uint32_t>(kPiece, length - static_cast<uint32_t>(have));
    bytes.resize(have + want);
    if (file->GetInputStream()->Read(bytes.data() + have, want) != want) {
      return 1;
    }
  }
  SSystem::SString text;
  text.DecodeText(SSystem::SString::CHARSET_UTF8, bytes.data(), static_cast<int>(bytes.size()));
  SSystem::SStringParser parser(text.GetString());
  SSystem::SXMLDocument::EntityTable entities;
  SSystem::SParserErrorTracer tracer;
  SSystem::SXMLDocument node;
  node.ParseNode(parser, entities, &tracer);
  return LoadState(&node, GetKernel());
}

int QGLObject::Relink() { return ApplyState(GetKernel()); }

// The child is already linked when it is returned, so callers fill in its attributes in place.
SSystem::SXMLDocument* QGLObject::AppendElement(SSystem::SXMLDocument* parent, const char16_t* tag) {
  SSystem::SXMLDocument* child = parent->NewDocument();
  child->m_nKind = SSystem::SXMLDocument::nodeElement;
  child->m_strTag = tag;
  parent->m_arrayChildren.Add(child);
  return child;
}

}  // namespace QuillasteenGL
