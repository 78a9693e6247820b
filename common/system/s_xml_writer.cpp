// SSystem::SXMLDocument: writing the tree as XML text.
//
// Text is collected line by line and handed to the stream in blocks; every
// block must be taken whole, or the write reports failure. The escaping is
// the reader's mirror: whatever the reader would drop or change (white space
// at line ends, line breaks, markup characters, a byte-order mark at a line
// start, units that UTF-8 cannot carry) is written as a reference. What the
// text form cannot hold at all is refused rather than written as something
// else: a tag or attribute name the reader would not take back, a comment
// holding "-->". Two text nodes side by side, which the reader would join,
// are kept apart by an instruction that it skips; an empty text node has no
// text form and is left out, as the reader never makes one.
#include "common/system/s_xml_document.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "common/system/s_charset.h"
#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_stream.h"
#include "common/system/s_text_units.h"

namespace SSystem {

namespace {

// Pending text is handed on once a line ends beyond this many units.
constexpr unsigned kFlushUnits = 0x8000;

// The units being written: an array grown by half again when it fills and
// kept from one block of lines to the next, with inline appends (a call per
// unit was most of the writer's time).
class XMLWriteBuffer {
 public:
  unsigned GetLength() const { return m_nLength; }
  const char16_t* GetData() const { return m_arrayUnits.GetData(); }
  char16_t Last() const { return m_arrayUnits[m_nLength - 1]; }
  void Clear() { m_nLength = 0; }
  char16_t* Room(unsigned count) {
    if (count > m_arrayUnits.GetLimit() - m_nLength) {
      m_arrayUnits.Reserve(m_nLength + count);
    }
    return m_arrayUnits.GetData() + m_nLength;
  }
  void Put(char16_t unit) {
    *Room(1) = unit;
    ++m_nLength;
  }
  void Put(const char16_t* units, unsigned count) {
    if (count != 0) {
      std::memcpy(Room(count), units, sizeof(char16_t) * count);
      m_nLength += count;
    }
  }
  void Put(const SString& text) { Put(text.GetString(), text.GetLength()); }
  template <size_t N>
  void PutLiteral(const char16_t (&text)[N]) {
    Put(text, N - 1);
  }
  // Puts units in front of what stands from position on.
  void Insert(unsigned position, const char16_t* units, unsigned count) {
    char16_t* end = Room(count);
    char16_t* at = m_arrayUnits.GetData() + position;
    std::memmove(at + count, at, sizeof(char16_t) * static_cast<size_t>(end - at));
    std::memcpy(at, units, sizeof(char16_t) * count);
    m_nLength += count;
  }
  void PutTabs(int depth) {
    if (depth > 0) {
      char16_t* at = Room(static_cast<unsigned>(depth));
      std::fill(at, at + depth, u'\t');
      m_nLength += static_cast<unsigned>(depth);
    }
  }

 private:
  SArray<char16_t> m_arrayUnits;
  unsigned m_nLength = 0;
};

void PutReference(XMLWriteBuffer& out, unsigned value) {
  char16_t digits[8];
  unsigned count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  char16_t reference[12] = {u'&', u'#'};
  unsigned length = 2;
  while (count > 0) {
    reference[length++] = digits[--count];
  }
  reference[length++] = u';';
  out.Put(reference, length);
}

// Units written as they stand: visible ASCII but the markup characters,
// U+0080 to U+009F, and everything above U+00A0 but U+FEFF and surrogates
// (a well-formed pair is written as it stands too, apart).
constexpr auto kPlainASCII = [] {
  std::array<bool, 0x80> plain{};
  for (unsigned c = 0x21; c < 0x80; ++c) {
    plain[c] = c != u'<' && c != u'>' && c != u'"' && c != u'&';
  }
  return plain;
}();

bool IsPlainUnit(char16_t c) {
  if (c < 0x80) {
    return kPlainASCII[c];
  }
  return c != 0xA0 && c != 0xFEFF && !IsHighSurrogate(c) && !IsLowSurrogate(c);
}

// Appends text escaped (see SXMLDocument::EncodeEntities): runs of units that
// stand as they are go in one piece.
void PutEncoded(XMLWriteBuffer& out, const char16_t* text, unsigned length, int depth) {
  const unsigned start = out.GetLength();
  unsigned run = 0;
  for (unsigned i = 0; i < length; ++i) {
    while (i < length && text[i] < 0x80 && kPlainASCII[text[i]]) {
      ++i;
    }
    if (i == length) {
      break;
    }
    const char16_t c = text[i];
    if (IsPlainUnit(c)) {
      continue;
    }
    if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      ++i;
      continue;
    }
    // A single space between visible units survives the reader's trimming.
    // What stands before it is the run's last unit, or what was written.
    if (c == u' ' && i + 1 < length && text[i + 1] > 0x20 &&
        (i > run || (out.GetLength() > start && out.Last() > 0x20))) {
      continue;
    }
    out.Put(text + run, i - run);
    run = i + 1;
    switch (c) {
      case u'<': out.PutLiteral(u"&lt;"); break;
      case u'>': out.PutLiteral(u"&gt;"); break;
      case u'"': out.PutLiteral(u"&quot;"); break;
      case u'&': out.PutLiteral(u"&amp;"); break;
      // A reference other parsers know without a declaration.
      case 0xA0: out.PutLiteral(u"&#160;"); break;
      default:
        PutReference(out, c);
        if (c == u'\n' && i + 1 < length && depth >= 0) {
          out.PutLiteral(u"\r\n");
          out.PutTabs(depth);
        }
        break;
    }
  }
  out.Put(text + run, length - run);
}

// Appends text with every "]]>" split over two CDATA sections.
void PutCDATA(XMLWriteBuffer& out, const SString& text) {
  out.PutLiteral(u"<![CDATA[");
  unsigned from = 0;
  for (int at; (at = text.Find(u"]]>", from)) >= 0; from = static_cast<unsigned>(at) + 2) {
    out.Put(text.GetString() + from, static_cast<unsigned>(at) + 2 - from);
    out.PutLiteral(u"]]><![CDATA[");
  }
  out.Put(text.GetString() + from, text.GetLength() - from);
  out.PutLiteral(u"]]>");
}

// A comment is written as it stands: the reader decodes nothing in it.
void PutComment(XMLWriteBuffer& out, const SString& text) {
  out.PutLiteral(u"<!--");
  out.Put(text);
  out.PutLiteral(u"-->");
}

// Ends one text node where another follows, which the reader would join
// with it: an instruction, which the reader skips.
constexpr char16_t kTextSplit[] = u"<?split?>";

// A node the writer puts into the text: an empty text node has no form.
bool IsWritten(const SXMLDocument* node) {
  return node != nullptr && (node->m_nKind != SXMLDocument::nodeText || !node->m_strText.IsEmpty());
}

// Text written raw (comments, CDATA): the reader gives back exactly what
// is written, as long as UTF-8 carries every unit; a comment must not close
// early either.
bool IsWritableRawText(const SXMLDocument& node) {
  return !HasLoneSurrogate(node.m_strText.GetString(), node.m_strText.GetLength()) &&
         (node.m_nKind != SXMLDocument::nodeComment || node.m_strText.Find(u"-->") < 0);
}

class XMLWriter {
 public:
  XMLWriter(SOutputStream* stream, int charset) : m_pStream(stream), m_nCharset(charset) {}

  XMLWriteBuffer& Line() { return m_bufferPending; }
  // Width of the line being written, in units.
  unsigned LineWidth() const { return m_bufferPending.GetLength() - m_nLineStart; }
  void EndLine() {
    m_bufferPending.PutLiteral(u"\r\n");
    m_nLineStart = m_bufferPending.GetLength();
    if (m_bufferPending.GetLength() >= kFlushUnits) {
      Flush();
    }
  }
  void WriteNode(const SXMLDocument& node, int depth);
  // Hands the pending text to the stream; false once any write fell short
  // or a node was refused.
  bool Flush();

 private:
  void WriteElement(const SXMLDocument& node, int depth);
  void WriteText(const SXMLDocument& node, int depth);
  // A node that the text form cannot hold: nothing more is written.
  void Refuse(const char* what, const SString& text);
  // Breaks the line in front of position, where an attribute begins: it
  // continues on a line of its own, indented by depth TABs and two spaces.
  void BreakLineBefore(unsigned position, int depth);

  SOutputStream* m_pStream;
  int m_nCharset;
  XMLWriteBuffer m_bufferPending;
  unsigned m_nLineStart = 0;
  SArray<unsigned char> m_arrayBytes;
  bool m_bStarted = false;
  bool m_bFailed = false;
  bool m_bAfterText = false;  // the last node written was a text node
};

void XMLWriter::Refuse(const char* what, const SString& text) {
  if (!m_bFailed) {
    Trace("XML writer: %s '%s' has no text form\n", what, text.GetMultiByte());
  }
  m_bFailed = true;
}

bool XMLWriter::Flush() {
  unsigned length = m_bufferPending.GetLength();
  if (length != 0 && !m_bFailed) {
    const unsigned char* data;
    unsigned size;
    if (m_nCharset == SString::CHARSET_UTF8 || m_nCharset < 0 || m_nCharset > 4) {
      // A unit never takes more than three bytes (a pair takes four).
      m_arrayBytes.Reserve(length * 3);
      size = EncodeUTF8(m_bufferPending.GetData(), static_cast<int>(length),
                        reinterpret_cast<char*>(m_arrayBytes.GetData()), length * 3);
      data = m_arrayBytes.GetData();
    } else {
      size = SString::EncodeText(m_arrayBytes, m_nCharset, m_bufferPending.GetData(),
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
  m_bufferPending.Clear();
  m_nLineStart = 0;
  return !m_bFailed;
}

void XMLWriter::WriteElement(const SXMLDocument& node, int depth) {
  if (!SXMLDocument::IsReadableTag(node.m_strTag)) {
    Refuse("the tag", node.m_strTag);
    return;
  }
  m_bAfterText = false;
  XMLWriteBuffer& line = Line();
  line.PutTabs(depth);
  line.Put(u'<');
  line.Put(node.m_strTag);
  const SXMLDocument::AttributeTable& attributes = node.m_arrayAttributes;
  bool attributeOnLine = false;
  for (unsigned i = 0; i < attributes.GetLength(); ++i) {
    const SXMLDocument::AttributeValue* value = attributes.GetValueAt(i);
    if (value == nullptr) {
      continue;
    }
    // Written in place; whether it still fits the line is known once its
    // value is encoded.
    const SString& name = attributes.GetKeyAt(i);
    if (!SXMLDocument::IsReadableName(name)) {
      Refuse("the attribute name", name);
      return;
    }
    const unsigned width = LineWidth();
    const unsigned begin = line.GetLength();
    line.Put(u' ');
    line.Put(name);
    line.PutLiteral(u"=\"");
    const unsigned valueStart = line.GetLength();
    PutEncoded(line, value->m_strText.GetString(), value->m_strText.GetLength(), -1);
    const unsigned encoded = line.GetLength() - valueStart;
    line.Put(u'"');
    if (attributeOnLine && name.GetLength() + encoded + width + 5 > 79) {
      BreakLineBefore(begin, depth);
    }
    attributeOnLine = true;
  }
  const SXMLDocument* only = nullptr;
  unsigned children = 0;
  for (const SXMLDocument* child : node.m_arrayChildren) {
    if (IsWritten(child)) {
      only = child;
      ++children;
    }
  }
  if (children == 0) {
    line.PutLiteral(u"/>");
    EndLine();
    return;
  }
  if (children == 1 && only->m_nKind == SXMLDocument::nodeText &&
      std::char_traits<char16_t>::find(only->m_strText.GetString(), only->m_strText.GetLength(),
                                       u'\n') == nullptr) {
    line.Put(u'>');
    PutEncoded(line, only->m_strText.GetString(), only->m_strText.GetLength(), -1);
    line.PutLiteral(u"</");
    line.Put(node.m_strTag);
    line.Put(u'>');
    EndLine();
    return;
  }
  line.Put(u'>');
  EndLine();
  for (const SXMLDocument* child : node.m_arrayChildren) {
    if (child != nullptr && !m_bFailed) {
      WriteNode(*child, depth + 1);
    }
  }
  m_bAfterText = false;
  line.PutTabs(depth);
  line.PutLiteral(u"</");
  line.Put(node.m_strTag);
  line.Put(u'>');
  EndLine();
}

void XMLWriter::BreakLineBefore(unsigned position, int depth) {
  XMLWriteBuffer indent;
  indent.PutLiteral(u"\r\n");
  indent.PutTabs(depth);
  indent.PutLiteral(u"  ");
  m_bufferPending.Insert(position, indent.GetData(), indent.GetLength());
  m_nLineStart = position + 2;
}

void XMLWriter::WriteText(const SXMLDocument& node, int depth) {
  if (node.m_strText.IsEmpty()) {
    return;
  }
  XMLWriteBuffer& line = Line();
  if (m_bAfterText) {
    line.PutTabs(depth);
    line.PutLiteral(kTextSplit);
    EndLine();
  }
  line.PutTabs(depth);
  PutEncoded(line, node.m_strText.GetString(), node.m_strText.GetLength(), depth);
  EndLine();
  m_bAfterText = true;
}

void XMLWriter::WriteNode(const SXMLDocument& node, int depth) {
  XMLWriteBuffer& line = Line();
  switch (node.m_nKind) {
    case SXMLDocument::nodeElement:
      WriteElement(node, depth);
      return;
    case SXMLDocument::nodeText:
      WriteText(node, depth);
      return;
    case SXMLDocument::nodeCDATA:
    case SXMLDocument::nodeComment:
      if (!IsWritableRawText(node)) {
        Refuse(node.m_nKind == SXMLDocument::nodeCDATA ? "the CDATA text" : "the comment", node.m_strText);
        return;
      }
      if (node.m_nKind == SXMLDocument::nodeCDATA) {
        PutCDATA(line, node.m_strText);
      } else {
        PutComment(line, node.m_strText);
      }
      EndLine();
      m_bAfterText = false;
      return;
    default:
      for (const SXMLDocument* child : node.m_arrayChildren) {
        if (child != nullptr && !m_bFailed) {
          WriteNode(*child, depth);
        }
      }
      return;
  }
}

}  // namespace

void SXMLDocument::EncodeEntities(SString& out, const SString& text, int depth) {
  XMLWriteBuffer encoded;
  PutEncoded(encoded, text.GetString(), text.GetLength(), depth);
  out.Assign(encoded.GetData(), static_cast<int>(encoded.GetLength()));
}

// A disk file is written beside the old one and replaces it only once it is
// complete and on the disk: a full disk leaves the old document as it was.
int SXMLDocument::WriteFile(const char16_t* path) {
  SFileInterface* file = SFileInterface::OpenDefaultFile(
      path, modeCreate | modeWrite | modeCreateDirectory | modeReplace);
  if (file == nullptr) {
    return 1;
  }
  return FinishSavedFile(file, WriteDocument(file->GetOutputStream()));
}

int SXMLDocument::WriteDocument(SOutputStream* stream) {
  XMLWriter writer(stream, SString::CHARSET_UTF8);
  writer.Line().PutLiteral(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>");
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
