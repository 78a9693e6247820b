// SSystem::XMLReading::XMLReader: one read of XML text into the tree.
// Inside the XML reader only: s_xml_reader.cpp reads the nodes,
// s_xml_plain_tag.cpp the start tags in their plain form.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/system/s_xml_plain_tag.h"
#include "common/system/s_xml_records.h"

namespace SSystem::XMLReading {

// One read: the parser, the entity table, the error sink and what the read
// has spent of its bounds.
class XMLReader {
 public:
  // plain: the parser is the read's own SStringParser, whose operations the
  // reader may take for granted and do itself on the text (a parser handed
  // in from outside may be a subclass that passes space its own way).
  XMLReader(SStringParser& parser, SXMLDocument::EntityTable& entities,
            SParserErrorInterface* errors, bool plain = false)
      : m_parser(parser), m_entities(entities), m_pErrors(errors), m_bPlain(plain) {}

  // The children of node up to its end tag, appended to those it has.
  // plainTag: ReadPlainTag read node's start tag.
  int ParseContents(SXMLDocument& node, bool plainTag = false);
  // fresh: node comes new from NewDocument, with nothing to remove.
  int ParseNode(SXMLDocument& node, bool fresh = false);
  int ParseName(SString& name);
  int ParseAttributes(SXMLDocument& node);
  int ParseAttributeValue(SString& value);
  int ParseDeclaration();

  // Reports an error and returns 1 (the count it adds). Past the cap the
  // read stops: the index goes to the end, where every loop ends.
  int Error(const char16_t* message);
  int Error(const SString& message) { return Error(message.GetString()); }
  void Warning(const char16_t* message);
  void WarnUnclosedAtEnd(const SXMLDocument& node);
  // Ends the read: the index moves to the end of the text.
  void Stop() { m_parser.SetIndex(m_parser.GetTextLength()); }

 private:
  // The parser's PassSpace and HasToComeString, done here on the text when
  // the parser is the read's own: the calls between the nodes of a large
  // document would otherwise go through the parser's table once each.
  bool PassSpace();
  template <unsigned kSize>
  bool HasToCome(const char16_t (&text)[kSize]);
  // The steps between the nodes of ParseChildren, where the index stands
  // past white space: HasToCome(u"</"), and whether ParseNode would read
  // an element there (then the '<' is passed). For the read's own parser
  // they look at the units in place.
  bool PassEndTagOpener();
  bool PassElementOpener();
  // After a start tag that ReadPlainTag read, which leaves the index at
  // its '/', '>' or '?': passes "/>" (first '/') or ">" (first '>').
  bool PassPlainTagEnd(char16_t first);
  int ParseSection(SXMLDocument& node, int kind, const char16_t* opener, const char16_t* closer,
                   const char16_t* notClosed);
  int ParseElement(SXMLDocument& node);
  // ParseContents' reading: the children go to m_arrayPending.
  int ParseChildren(SXMLDocument& node, bool plainTag);
  // A start tag's name and attributes in their plain form (see the
  // definition); false, with the index and the node untouched, for anything
  // else. On true the index stands where ParseName and ParseAttributes would
  // leave it, and count holds what they would count.
  bool ReadPlainTag(SXMLDocument& node, int& count);
  // Sorts a plain tag's attributes from first on; counts a name given twice.
  int SortPlainTag(SXMLDocument::AttributeTable& attributes, unsigned first);
  // Where a plain start tag's attribute stands in the text.
  struct AttributeSpan {
    unsigned nameStart, nameEnd, valueStart, valueEnd;
    bool references;  // the value holds a reference, to be decoded
    bool matched;     // the name is the last plain tag's at the same place
  };
  using AttributeEntry = SXMLDocument::AttributeTable::ENTRY;
  // A plain tag's attribute as the tree holds it: its entry, name, value
  // record and value text. Without references the value record, its text
  // and the entry come from run, which counted them (the text's
  // PlainValueBytes); the name is shared with the names of the same text
  // before (SXMLRecords::SharedTexts).
  // Inline in ReadPlainTag, its one caller, beside which it is defined.
  [[gnu::always_inline]] inline AttributeEntry* NewPlainAttribute(const char16_t* text,
                                                                  const AttributeSpan& span,
                                                                  unsigned index,
                                                                  SXMLRecords::RecordRun& run);
  static size_t PlainValueBytes(const AttributeSpan& span);
  AttributeEntry* NewDecodedAttribute(const char16_t* text, const AttributeSpan& span,
                                      unsigned index);
  // An end tag that names tag and closes at once ("item>"), read with the
  // "</" already passed; false, with the index untouched, for anything else.
  // plainTag: ReadPlainTag read the tag, which is a whole name then.
  bool ReadPlainEndTag(const SString& tag, bool plainTag);
  // The content of an element whose start tag ReadPlainTag read, when it is
  // a text (or nothing) and the element's end tag; false, with the index
  // and the node untouched, for anything else.
  // Inline in ParseChildren, its one caller.
  [[gnu::always_inline]] inline bool ReadPlainText(SXMLDocument& node);
  void KeepTagEnd(SString& name);
  int ParseText(SXMLDocument& node);
  // Appends text decoded; counts an error when the expansion cap was met.
  int Decode(SString& out, const char16_t* text, unsigned length);
  // The same into out, an empty string of the tree, as a carved text: the
  // units are decoded in a buffer the reader keeps and then carved.
  int DecodeCarved(SString& out, const char16_t* text, unsigned length);
  // Carves the decoded units into out (appended when out holds text already).
  void CarveDecoded(SString& out);
  // Decodes the text from start to end into out, an empty string of the
  // tree, as ParseText joins its lines: for a document without entities of
  // its own.
  void CarveText(SString& out, const char16_t* text, unsigned start, unsigned end);

  SStringParser& m_parser;
  SXMLDocument::EntityTable& m_entities;
  SParserErrorInterface* m_pErrors;
  const bool m_bPlain;
  SString m_strEndName;
  SString m_strDecoded;  // see DecodeCarved
  SXMLRecords::SharedTexts m_sharedTexts;
  RepeatedNames m_repeatedNames;
  // The children read so far of every open element, each element's after
  // its parent's: an element's array is carved once, at its exact length.
  SPointerArray<SXMLDocument> m_arrayPending;
  unsigned m_nDepth = 0;
  uint64_t m_nExpanded = 0;
  unsigned m_nErrors = 0;
  unsigned m_nWarnings = 0;
};

}  // namespace SSystem::XMLReading
