// SSystem::SXMLDocument: writing the tree as XML text.
//
// Text is collected line by line and handed to the stream in blocks; every
// block must be taken whole, or the write reports failure. The escaping is
// the reader's mirror: whatever the reader would drop or change (white space
// at line ends, line breaks, markup characters, a byte-order mark at a line
// start, units that UTF-8 cannot carry) is written as a reference.
#include "common/system/s_xml_document.h"

#include <string>

#include "common/system/s_charset.h"
#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_stream.h"
#include "common/system/s_text_units.h"

namespace SSystem {

namespace {

// Pending text is handed on once a line ends beyond this many units.
constexpr unsigned kFlushUnits = 0x8000;

void AppendLiteral(SString& out, const char16_t* text) {
  out.Append(text, static_cast<unsigned>(std::char_traits<char16_t>::length(text)));
}

void AppendReference(SString& out, unsigned value) {
  char16_t digits[8];
  unsigned count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.Append(u'&');
  out.Append(u'#');
  while (count > 0) {
    out.Append(digits[--count]);
  }
  out.Append(u';');
}

void AppendTabs(SString& out, int depth) {
  for (int i = 0; i < depth; ++i) {
    out.Append(u'\t');
  }
}

// Appends text escaped (see SXMLDocument::EncodeEntities).
void AppendEncoded(SString& out, const char16_t* text, unsigned length, int depth) {
  unsigned start = out.GetLength();
  for (unsigned i = 0; i < length; ++i) {
    char16_t c = text[i];
    if (c > 0xA0) {
      if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
        out.Append(text + i, 2);
        ++i;
      } else if (c == 0xFEFF || IsHighSurrogate(c) || IsLowSurrogate(c)) {
        AppendReference(out, c);
      } else {
        out.Append(c);
      }
      continue;
    }
    if (c > 0x20) {
      switch (c) {
        case u'<': AppendLiteral(out, u"&lt;"); break;
        case u'>': AppendLiteral(out, u"&gt;"); break;
        case u'"': AppendLiteral(out, u"&quot;"); break;
        case u'&': AppendLiteral(out, u"&amp;"); break;
        // A reference other parsers know without a declaration.
        case 0xA0: AppendLiteral(out, u"&#160;"); break;
        default: out.Append(c); break;
      }
      continue;
    }
    // A single space between visible units survives the reader's trimming.
    if (c == u' ' && out.GetLength() > start && out[out.GetLength() - 1] > 0x20 &&
        i + 1 < length && text[i + 1] > 0x20) {
      out.Append(c);
      continue;
    }
    AppendReference(out, c);
    if (c == u'\n' && i + 1 < length && depth >= 0) {
      AppendLiteral(out, u"\r\n");
      AppendTabs(out, depth);
    }
  }
}

// Appends text with every "]]>" split over two CDATA sections.
void AppendCDATA(SString& out, const SString& text) {
  AppendLiteral(out, u"<![CDATA[");
  unsigned from = 0;
  for (int at; (at = text.Find(u"]]>", from)) >= 0; from = static_cast<unsigned>(at) + 2) {
    out.Append(text.GetString() + from, static_cast<unsigned>(at) + 2 - from);
    AppendLiteral(out, u"]]><![CDATA[");
  }
  out.Append(text.GetString() + from, text.GetLength() - from);
  AppendLiteral(out, u"]]>");
}

// A comment cannot hold "-->"; it is written as "--&gt;".
void AppendComment(SString& out, const SString& text) {
  AppendLiteral(out, u"<!--");
  unsigned from = 0;
  for (int at; (at = text.Find(u"-->", from)) >= 0; from = static_cast<unsigned>(at) + 3) {
    out.Append(text.GetString() + from, static_cast<unsigned>(at) - from);
    AppendLiteral(out, u"--&gt;");
  }
  out.Append(text.GetString() + from, text.GetLength() - from);
  AppendLiteral(out, u"-->");
}

class XMLWriter {
 public:
  XMLWriter(SOutputStream* stream, int charset) : m_pStream(stream), m_nCharset(charset) {}

  SString& Line() { return m_strPending; }
  // Width of the line being written, in units.
  unsigned LineWidth() const { return m_strPending.GetLength() - m_nLineStart; }
  void EndLine() {
    AppendLiteral(m_strPending, u"\r\n");
    m_nLineStart = m_strPending.GetLength();
    if (m_strPending.GetLength() >= kFlushUnits) {
      Flush();
    }
  }
  void WriteNode(const SXMLDocument& node, int depth);
  // Hands the pending text to the stream; false once any write fell short.
  bool Flush();

 private:
  void WriteElement(const SXMLDocument& node, int depth);

  SOutputStream* m_pStream;
  int m_nCharset;
  SString m_strPending;
  unsigned m_nLineStart = 0;
  SArray<unsigned char> m_arrayBytes;
  SString m_strValue;
  bool m_bStarted = false;
  bool m_bFailed = false;
};

bool XMLWriter::Flush() {
  unsigned length = m_strPending.GetLength();
  if (length != 0 && !m_bFailed) {
    const unsigned char* data;
    unsigned size;
    if (m_nCharset == SString::CHARSET_UTF8 || m_nCharset < 0 || m_nCharset > 4) {
      // A unit never takes more than three bytes (a pair takes four).
      m_arrayBytes.Reserve(length * 3);
      size = EncodeUTF8(m_strPending.GetString(), static_cast<int>(length),
                        reinterpret_cast<char*>(m_arrayBytes.GetData()), length * 3);
      data = m_arrayBytes.GetData();
    } else {
      size = SString::EncodeText(m_arrayBytes, m_nCharset, m_strPending.GetString(),
                                 static_cast<int>(length));
      data = m_arrayBytes.GetData();
      // Each piece of UTF-16 comes with a byte-order mark; only the first keeps it.
      if (m_nCharset == SString::CHARSET_UTF16 && m_bStarted) {
        data += 2;
        size -= 2;
      }
    }
    m_bStarted = true;
    if (m_pStream == nullptr || m_pStream->Write(data, size) != size) {
      m_bFailed = true;
    }
  }
  m_strPending.SetLength(0);
  m_nLineStart = 0;
  return !m_bFailed;
}

void XMLWriter::WriteElement(const SXMLDocument& node, int depth) {
  SString& line = Line();
  AppendTabs(line, depth);
  line.Append(u'<');
  line.Append(node.m_strTag);
  const SXMLDocument::AttributeTable& attributes = node.m_arrayAttributes;
  bool attributeOnLine = false;
  for (unsigned i = 0; i < attributes.GetLength(); ++i) {
    const SXMLDocument::AttributeValue* value = attributes.GetValueAt(i);
    if (value == nullptr) {
      continue;
    }
    const SString& name = attributes.GetKeyAt(i);
    m_strValue.SetLength(0);
    AppendEncoded(m_strValue, value->m_strText.GetString(), value->m_strText.GetLength(), -1);
    if (attributeOnLine && name.GetLength() + m_strValue.GetLength() + LineWidth() + 5 > 79) {
      EndLine();
      AppendTabs(line, depth);
      AppendLiteral(line, u"  ");
    }
    line.Append(u' ');
    line.Append(name);
    AppendLiteral(line, u"=\"");
    line.Append(m_strValue);
    line.Append(u'"');
    attributeOnLine = true;
  }
  const SXMLDocument* only = nullptr;
  unsigned children = 0;
  for (const SXMLDocument* child : node.m_arrayChildren) {
    if (child != nullptr) {
      only = child;
      ++children;
    }
  }
  if (children == 0) {
    AppendLiteral(line, u"/>");
    EndLine();
    return;
  }
  if (children == 1 && only->m_nKind == SXMLDocument::nodeText &&
      only->m_strText.Find(u'\n') < 0) {
    line.Append(u'>');
    AppendEncoded(line, only->m_strText.GetString(), only->m_strText.GetLength(), -1);
    AppendLiteral(line, u"</");
    line.Append(node.m_strTag);
    line.Append(u'>');
    EndLine();
    return;
  }
  line.Append(u'>');
  EndLine();
  for (const SXMLDocument* child : node.m_arrayChildren) {
    if (child != nullptr) {
      WriteNode(*child, depth + 1);
    }
  }
  AppendTabs(line, depth);
  AppendLiteral(line, u"</");
  line.Append(node.m_strTag);
  line.Append(u'>');
  EndLine();
}

void XMLWriter::WriteNode(const SXMLDocument& node, int depth) {
  SString& line = Line();
  switch (node.m_nKind) {
    case SXMLDocument::nodeElement:
      WriteElement(node, depth);
      return;
    case SXMLDocument::nodeText:
      AppendTabs(line, depth);
      AppendEncoded(line, node.m_strText.GetString(), node.m_strText.GetLength(), depth);
      EndLine();
      return;
    case SXMLDocument::nodeCDATA:
      AppendCDATA(line, node.m_strText);
      EndLine();
      return;
    case SXMLDocument::nodeComment:
      AppendComment(line, node.m_strText);
      EndLine();
      return;
    default:
      for (const SXMLDocument* child : node.m_arrayChildren) {
        if (child != nullptr) {
          WriteNode(*child, depth);
        }
      }
      return;
  }
}

}  // namespace

void SXMLDocument::EncodeEntities(SString& out, const SString& text, int depth) {
  out.SetLength(0);
  AppendEncoded(out, text.GetString(), text.GetLength(), depth);
}

// A disk file is written beside the old one and replaces it only once it is
// complete and on the disk: a full disk leaves the old document as it was.
int SXMLDocument::WriteFile(const char16_t* path) {
  SFileInterface* file = SFileInterface::OpenDefaultFile(
      path, modeCreate | modeWrite | modeCreateDirectory | modeReplace);
  if (file == nullptr) {
    return 1;
  }
  int result = WriteDocument(file->GetOutputStream());
  if (SFile* disk = vkl_cast<SFile>(static_cast<SFileOpener*>(file))) {
    if (result == 0) {
      result = disk->Commit();
    } else {
      disk->Discard();
    }
  }
  delete file;
  return result;
}

int SXMLDocument::WriteDocument(SOutputStream* stream) {
  XMLWriter writer(stream, SString::CHARSET_UTF8);
  AppendLiteral(writer.Line(), u"<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  writer.EndLine();
  writer.WriteNode(*this, 0);
  return writer.Flush() ? 0 : 1;
}

int SXMLDocument::WriteNode(SOutputStream* stream, int depth, int charset) {
  XMLWriter writer(stream, charset);
  writer.WriteNode(*this, depth);
  return writer.Flush() ? 0 : 1;
}

}  // namespace SSystem
