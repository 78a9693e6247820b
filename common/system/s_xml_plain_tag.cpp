// SSystem::XMLReading::XMLReader: a start tag in its plain form, read in
// place: its name, its attributes and their entries in the tree.
#include <algorithm>
#include <new>

#include "common/system/s_xml_reader.h"

namespace SSystem::XMLReading {

// The plain form: a name; attributes name="value" or name='value' (names
// as element names are, white space around '=' allowed) separated by white
// space; then white space up to '/', '>' or '?'. Values with references are
// decoded here only while the document defines no entities of its own, whose
// expansion the general path counts against its cap.
bool XMLReader::ReadPlainTag(SXMLDocument& node, int& count) {
  using Span = AttributeSpan;
  Span spans[kPlainTagAttributes];
  unsigned found = 0;
  const char16_t* text = m_parser.GetText();
  const unsigned end = m_parser.GetTextLength();
  const unsigned start = m_parser.GetIndex();
  unsigned tagSlot = 0;
  unsigned nameEnd = m_repeatedNames.MatchTag(text, start, end, tagSlot);
  const bool tagMatched = nameEnd != start;
  if (!tagMatched) {
    nameEnd = ScanXMLName(text, start, end);
  }
  if (nameEnd == start) {
    return false;
  }
  unsigned i = SkipXMLSpace(text, nameEnd, end);
  for (;;) {
    if (i >= end) {
      return false;
    }
    const char16_t c = text[i];
    if (c == u'/' || c == u'>' || c == u'?') {
      break;
    }
    if (found == kPlainTagAttributes) {
      return false;
    }
    Span& span = spans[found];
    span.nameStart = i;
    span.nameEnd = m_repeatedNames.Match(found, text, i, end);
    span.matched = span.nameEnd != i;
    if (!span.matched) {
      span.nameEnd = ScanXMLName(text, i, end);
    }
    if (span.nameEnd == i) {
      return false;
    }
    i = SkipXMLSpace(text, span.nameEnd, end);
    if (i >= end || text[i] != u'=') {
      return false;
    }
    i = SkipXMLSpace(text, i + 1, end);
    if (i >= end || (text[i] != u'"' && text[i] != u'\'')) {
      return false;
    }
    // One scan finds the closing quote or the first reference before it.
    span.valueStart = i + 1;
    const unsigned stop = FindEitherUnit(text, span.valueStart, end, text[i], u'&');
    span.references = stop < end && text[stop] == u'&';
    span.valueEnd = span.references ? FindUnit(text, stop + 1, end, text[i]) : stop;
    if (span.valueEnd == end) {
      return false;
    }
    if (span.references && m_entities.GetLength() != 0) {
      return false;
    }
    ++found;
    i = SkipXMLSpace(text, span.valueEnd + 1, end);
  }
  // Values are carved beside their element's records; tag and attribute
  // names, which a document repeats, are shared.
  const unsigned tagLength = nameEnd - start;
  node.m_strTag.AttachCarved(
      m_repeatedNames.CarveTag(m_sharedTexts, tagSlot, tagMatched, text + start, tagLength),
      tagLength);
  SXMLDocument::AttributeTable& attributes = node.m_arrayAttributes;
  const unsigned first = attributes.GetLength();
  // The records of the values without references and the array of the
  // entries are carved together.
  using Run = SXMLRecords::RecordRun;
  const bool carveArray = first == 0 && found != 0;
  size_t bytes = carveArray ? Run::Room(sizeof(AttributeEntry*) * found) : 0;
  size_t largest = carveArray ? sizeof(AttributeEntry*) * found : 0;
  unsigned records = carveArray ? 1 : 0;
  for (unsigned a = 0; a < found; ++a) {
    if (!spans[a].references) {
      const size_t valueBytes = PlainValueBytes(spans[a]);
      bytes += Run::Room(sizeof(SXMLDocument::AttributeValue)) + Run::Room(valueBytes) +
               Run::Room(sizeof(AttributeEntry));
      largest = std::max(largest, valueBytes);
      records += 3;
    }
  }
  Run run(bytes, records, std::max(largest, sizeof(SXMLDocument::AttributeValue)));
  const unsigned long long serial = SXMLRecords::t_openBlockShares.nSerial;
  // Into an empty table the entries go straight into their carved array.
  AttributeEntry* appended[kPlainTagAttributes];
  AttributeEntry** entries =
      carveArray ? static_cast<AttributeEntry**>(run.Next(sizeof(AttributeEntry*) * found))
                 : appended;
  for (unsigned a = 0; a < found; ++a) {
    const Span& span = spans[a];
    entries[a] = span.references ? NewDecodedAttribute(text, span, a)
                                 : NewPlainAttribute(text, span, a, run);
  }
  if (carveArray) {
    attributes.AdoptCarvedEntries(entries, found);
  } else if (found != 0) {
    attributes.AppendEntries(entries, found);
  }
  m_parser.SetIndex(i);
  if (first != 0) {
    count += SortPlainTag(attributes, first);
    return true;
  }
  if (serial == SXMLRecords::t_openBlockShares.nSerial &&
      m_repeatedNames.Repeats(entries, found)) {
    return true;
  }
  // One attribute alone stands sorted and is given once.
  if (found > 1) {
    count += SortPlainTag(attributes, first);
  }
  m_repeatedNames.Keep(attributes.GetEntries(), attributes.GetLength(), serial);
  return true;
}

// A name given twice is an error; the first value stays.
int XMLReader::SortPlainTag(SXMLDocument::AttributeTable& attributes, unsigned first) {
  SString duplicate;
  if (attributes.SortAppended(first, &duplicate) == 0) {
    return 0;
  }
  return Error(SString(u"タグ属性 \"") + duplicate + u"\" が重複しています");
}

size_t XMLReader::PlainValueBytes(const AttributeSpan& span) {
  return sizeof(char16_t) * (size_t{span.valueEnd - span.valueStart} + 1);
}

XMLReader::AttributeEntry* XMLReader::NewPlainAttribute(const char16_t* text,
                                                        const AttributeSpan& span,
                                                        unsigned index,
                                                        SXMLRecords::RecordRun& run) {
  const unsigned valueLength = span.valueEnd - span.valueStart;
  const unsigned nameLength = span.nameEnd - span.nameStart;
  static_assert(alignof(SXMLDocument::AttributeValue) <= 8 && alignof(AttributeEntry) <= 8);
  auto* value = ::new (run.Next(sizeof(SXMLDocument::AttributeValue))) SXMLDocument::AttributeValue;
  auto* carvedValue = static_cast<char16_t*>(run.Next(PlainValueBytes(span)));
  SXMLRecords::CopyShort(carvedValue, text + span.valueStart, sizeof(char16_t) * valueLength);
  carvedValue[valueLength] = 0;
  value->m_strText.AttachCarved(carvedValue, valueLength);
  auto* entry = ::new (run.Next(sizeof(AttributeEntry))) AttributeEntry{SString(), value};
  entry->key.AttachCarved(
      m_repeatedNames.Carve(m_sharedTexts, index, span.matched, text + span.nameStart,
                            nameLength), nameLength);
  return entry;
}

XMLReader::AttributeEntry* XMLReader::NewDecodedAttribute(const char16_t* text,
                                                          const AttributeSpan& span,
                                                          unsigned index) {
  auto* value = new SXMLDocument::AttributeValue;
  DecodeCarved(value->m_strText, text + span.valueStart, span.valueEnd - span.valueStart);
  const unsigned nameLength = span.nameEnd - span.nameStart;
  auto* entry = new AttributeEntry{SString(), value};
  entry->key.AttachCarved(
      m_repeatedNames.Carve(m_sharedTexts, index, span.matched, text + span.nameStart,
                            nameLength), nameLength);
  return entry;
}

}  // namespace SSystem::XMLReading
