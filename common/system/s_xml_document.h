// SSystem::SXMLDocument: the engine's XML tree, one class for the document
// (a node of kind root) and for every node below it.
//
// A node owns its attributes, its children (recursively) and its attached
// object. Children may hold null entries; every operation skips them. The
// attribute table stays sorted by name (ordinal comparison) with unique
// names, so lookups are binary searches; typed reads parse a value once and
// cache it beside the attribute's record. What most nodes and values never
// use (the attached object, the node class, the typed readings) stands in a
// record of its own made on first use, so that a read tree's records hold
// little but their texts and links.
//
// The text form (s_xml_reader.cpp, s_xml_writer.cpp): read in the encoding
// that the declaration names (UTF-8 without one), written as UTF-8 with a
// declaration, TAB indentation and CR LF line ends. The writer escapes text so
// that the reader gives back the same tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_object.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"

namespace SSystem {

class SInputStream;
class SOutputStream;
class SStringParser;

class ZORVIK_API SXMLDocument : public SObject, public SParserErrorTracer {
  VKL_DECLARE_RUNTIME_CLASS(SXMLDocument, SObject, SParserErrorTracer)

 public:
  enum NodeKind : int {
    nodeRoot = 0,     // the document itself: only children
    nodeElement = 1,  // tag, attributes, children
    nodeText = 2,     // text
    nodeCDATA = 3,    // text of a CDATA section
    nodeComment = 4,  // text of a comment
  };

  // The memory of the tree's records (nodes, attribute entries and values):
  // those a reader makes are carved side by side from blocks shared by the
  // document's records (with the texts of its strings), any other is a block
  // of its own. A record is deleted
  // as any object is, from any thread, in any document or none: its block
  // goes when the last record carved from it does.
  struct ZORVIK_API RecordMemory {
    static void* Allocate(size_t size);
    static void Release(void* block);
  };

  // One attribute's value: the text as it stands in the document (entities
  // decoded) and the typed readings of it made so far.
  struct ZORVIK_API AttributeValue {
    enum : uint32_t {
      flagText = 1,         // always set
      flagInteger = 2,      // the readings hold the decimal reading
      flagHexInteger = 4,   // the readings hold the hexadecimal reading
      flagReal = 8,         // the readings hold the real reading
    };
    // The typed readings and the flags of those made, a record of their own
    // made by the first reading that succeeds or the first typed write: most
    // values of a document are only ever read as text, and these fields
    // would double their record.
    struct Readings {
      static void* operator new(size_t size) { return RecordMemory::Allocate(size); }
      static void operator delete(void* block) { RecordMemory::Release(block); }
      uint32_t nFlags = flagText;
      int64_t nInteger = 0;
      uint64_t nHexInteger = 0;
      double rReal = 0.0;
    };
    static void* operator new(size_t size) { return RecordMemory::Allocate(size); }
    static void operator delete(void* block) { RecordMemory::Release(block); }

    AttributeValue() = default;
    AttributeValue(const AttributeValue& other);
    AttributeValue& operator=(const AttributeValue& other);
    ~AttributeValue() {
      if (m_pReadings != nullptr) {
        delete m_pReadings;
      }
    }
    // The readings, made (text only, all 0) when there are none yet.
    Readings& ProvideReadings();
    // Which readings are valid: flagText and the flags of the typed ones.
    uint32_t GetFlags() const { return m_pReadings != nullptr ? m_pReadings->nFlags : flagText; }
    // The text changed: no typed reading is valid any more.
    void ForgetReadings() {
      if (m_pReadings != nullptr) {
        m_pReadings->nFlags = flagText;
      }
    }

    Readings* m_pReadings = nullptr;  // owned; null until a typed reading
    SString m_strText;
  };

  // Attributes by name, each entry owning its value record. A read carves
  // the array of entries beside the records (AppendEntries); a change that
  // could grow or release it first moves it to a block of the hooks.
  class ZORVIK_API AttributeTable : public SStrSortObjectArray<AttributeValue, RecordMemory> {
    using Base = SStrSortObjectArray<AttributeValue, RecordMemory>;

   public:
    AttributeTable() = default;
    // A node's teardown empties the table before its members go: the
    // emptied table makes no call.
    ~AttributeTable() {
      if (m_arrayEntries.GetData() != nullptr) {
        RemoveAll();
      }
    }

    unsigned Insert(const char16_t* key, AttributeValue* value);
    unsigned SetAt(const char16_t* key, AttributeValue* value);
    void RemoveAll();

    // Appends an entry without keeping the order; SortAppended restores it.
    void Append(SString&& name, AttributeValue* value);
    // Appends count entries (the table owns them); into an empty table the
    // array is carved as a record: carved when given (a record of count
    // entries that the caller carved with the entries' records), else one
    // carved here. A table that holds entries already releases carved.
    void AppendEntries(ENTRY* const* entries, unsigned count, void* carved = nullptr);
    // Takes count entries (the table owns them) into an empty table, in
    // carved: a record of count entries that the caller carved with the
    // entries' records and filled.
    void AdoptCarvedEntries(ENTRY** carved, unsigned count) {
      m_arrayEntries.AttachBuffer(carved, count, 0);
    }
    // Sorts the entries from first on into the sorted ones before them. Of
    // entries with the same name the one that came first is kept; returns
    // how many were dropped, and in duplicate the first name that stood twice.
    unsigned SortAppended(unsigned first, SString* duplicate = nullptr);
    // The entries in their order, for a reader that compares them as a whole.
    ENTRY* const* GetEntries() const { return m_arrayEntries.GetData(); }

   private:
    friend class SXMLDocument;
    // RemoveAll for a table that holds a buffer.
    void RemoveAllRecords();
  };

  // Children, owned. A read carves the array beside the nodes' records
  // (AppendChildren); a change that could grow or release it first moves it
  // to a block of the hooks.
  class ZORVIK_API ChildArray : public SObjectArray<SXMLDocument> {
    using Base = SObjectArray<SXMLDocument>;

   public:
    ChildArray() = default;
    // As for the attributes: an emptied array makes no call.
    ~ChildArray() {
      if (m_pArray != nullptr) {
        RemoveAll();
      }
    }

    unsigned Add(SXMLDocument* child) {
      KeepOwnBuffer();
      return Base::Add(child);
    }
    unsigned InsertAt(unsigned index, SXMLDocument* child) {
      KeepOwnBuffer();
      return Base::InsertAt(index, child);
    }
    void SetLength(unsigned length) {
      KeepOwnBuffer();
      Base::SetLength(length);
    }
    SXMLDocument** Expand(unsigned length) {
      KeepOwnBuffer();
      return Base::Expand(length);
    }
    void Reserve(unsigned needed) {
      KeepOwnBuffer();
      Base::Reserve(needed);
    }
    void SetAt(unsigned index, SXMLDocument* child) {
      KeepOwnBuffer();
      Base::SetAt(index, child);
    }
    void Copy(const SObjectArray<SXMLDocument>& other) {
      KeepOwnBuffer();
      Base::Copy(other);
    }
    void Swap(ChildArray& other) noexcept {
      KeepOwnBuffer();
      other.KeepOwnBuffer();
      Base::Swap(other);
    }
    void RemoveAll();
    // Appends count children (the array owns them); into an empty array the
    // array is carved as a record.
    void AppendChildren(SXMLDocument* const* children, unsigned count);

   private:
    // A carved array moves to a block of the hooks.
    void KeepOwnBuffer() {
      if (m_nLimit == 0 && m_pArray != nullptr) {
        MoveToOwnBuffer();
      }
    }
    void MoveToOwnBuffer();
  };

  // Entities defined by a document's "<!ENTITY" declarations, by name.
  using EntityTable = SStrSortObjectArray<SString>;

  // A row of the value tables of the enum and flag operations; a table ends
  // with a row whose text is null.
  struct NAMED_VALUE {
    const char16_t* pwszText;
    uint64_t nValue;
  };

  // Nodes are records (RecordMemory).
  static void* operator new(size_t size) { return RecordMemory::Allocate(size); }
  static void* operator new(size_t size, const char*, int) { return RecordMemory::Allocate(size); }
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void* block) { RecordMemory::Release(block); }
  static void operator delete(void* block, const char*, int) { RecordMemory::Release(block); }
  static void operator delete(void*, void*) noexcept {}

  SXMLDocument();
  // A deep copy of source (CopyFrom).
  SXMLDocument(const SXMLDocument& source);
  SXMLDocument& operator=(const SXMLDocument&) = delete;
  ~SXMLDocument() override;

  const char* GetClassName() const override;
  // "xml parser": a document may be handed to a reader as its own error sink.
  const char* GetParserName() const override;

  // Every node the reader or CopyFrom creates comes from here, so that a
  // subclass can make children of its own class. The caller owns the node.
  virtual SXMLDocument* NewDocument();

  // Deep copy of kind, tag, text, node class record, attributes (with their
  // caches) and children; null children stay null. The attached object is
  // neither copied nor changed.
  void CopyFrom(const SXMLDocument& source);
  // Back to an empty root: kind 0, no tag, text, attributes, children or
  // attached object.
  void RemoveContents();

  // Attribute reads; a missing attribute, or a typed value that does not
  // parse, gives the default.
  const AttributeValue* FindAttribute(const char16_t* name) const;
  SString GetAttrString(const char16_t* name, const char16_t* defaultText = nullptr) const;
  int64_t GetAttrInteger(const char16_t* name, int64_t defaultValue);
  uint64_t GetAttrHexInteger(const char16_t* name, uint64_t defaultValue);
  // C notation or a radix suffix ("0x1F", "1Fh", "017"); not cached.
  int64_t GetAttrNumber(const char16_t* name, int64_t defaultValue) const;
  double GetAttrReal(const char16_t* name, double defaultValue);
  // The value of the first row whose text equals the whole attribute text.
  uint64_t GetAttrEnum(const char16_t* name, const NAMED_VALUE* table,
                       uint64_t defaultValue) const;
  // The OR of the rows named in the text (separated by spaces, ',' or '|');
  // unknown names add nothing, an empty text gives 0.
  uint64_t GetAttrFlags(const char16_t* name, const NAMED_VALUE* table,
                        uint64_t defaultValue) const;

  // Attribute writes; a missing attribute is created in its sorted place.
  // Each sets the text and marks only its own typed reading valid.
  void SetAttrString(const char16_t* name, const char16_t* text);
  void SetAttrInteger(const char16_t* name, int64_t value);
  void SetAttrHexInteger(const char16_t* name, uint64_t value);
  void SetAttrReal(const char16_t* name, double value);
  // 0 when value has a row (its text is written); 1 when it has none (the
  // attribute is then removed).
  int SetAttrEnum(const char16_t* name, const NAMED_VALUE* table, uint64_t value);
  // Writes the names of the rows that cover flags, greedily in table order;
  // true when bits are left over that no row names.
  bool SetAttrFlags(const char16_t* name, const NAMED_VALUE* table, uint64_t flags);
  // Removes the attribute when present.
  void RemoveAttribute(const char16_t* name);

  // Index of the first non-null child at or after start with that kind and
  // tag (null matches an empty tag only), or -1.
  int FindChild(int kind, const char16_t* tag, unsigned start = 0) const;
  // The first text child with an empty tag gets text; without one a new text
  // child is appended. Returns that child.
  SXMLDocument* SetContentText(const char16_t* text);
  // path: element names separated by '\', the last naming an attribute or a
  // child element whose only child is a text or CDATA node. out = that text,
  // else defaultText (empty when null). Returns out.
  SString& GetValueByPath(SString& out, const char16_t* path,
                          const char16_t* defaultText = nullptr) const;
  // Text and CDATA: the text; root and element: the inner texts of the
  // children joined; comments: empty.
  SString GetInnerText() const;

  // Reading (s_xml_reader.cpp). The results of the parse operations are error
  // counts; errors and warnings go to errors (null: nowhere).
  //
  // Opens path for reading in the default order (environment, URL opener,
  // disk) and reads it: 0 when no error was reported, 1 when the path cannot
  // be opened (the document is then unchanged) or on errors.
  int ReadFile(const char16_t* path, SParserErrorInterface* errors);
  // Replaces this node's contents with the document read (this node becomes
  // the root). 0 when no error was reported, else 1. Input larger than
  // kMaxXMLDocumentBytes is refused with a reported error and leaves the
  // document unchanged.
  int ReadDocument(SInputStream* stream, SParserErrorInterface* errors);
  // The same with a smaller cap, for documents from the network.
  int ReadDocumentUpTo(SInputStream* stream, size_t maxBytes, SParserErrorInterface* errors);
  int ReadDocument(const void* bytes, size_t length, SParserErrorInterface* errors);
  // The children of this node up to its end tag (or the end of the text).
  int ParseContents(SStringParser& parser, EntityTable& entities, SParserErrorInterface* errors);
  // One node into this node (left empty for declarations, instructions and
  // white space).
  int ParseNode(SStringParser& parser, EntityTable& entities, SParserErrorInterface* errors);
  int ParseName(SString& name, SStringParser& parser, SParserErrorInterface* errors);
  int ParseAttributes(SStringParser& parser, EntityTable& entities,
                      SParserErrorInterface* errors);
  int ParseAttributeValue(SString& value, SStringParser& parser, EntityTable& entities,
                          SParserErrorInterface* errors);
  // A document-type declaration, entered with the index at the '!' after
  // '<'; "<!ENTITY" declarations inside it fill entities.
  int ParseDeclaration(SStringParser& parser, EntityTable& entities,
                       SParserErrorInterface* errors);
  // Replaces character and entity references in text. Unknown references and
  // numeric ones beyond U+10FFFF are kept as written.
  static void DecodeEntities(SString& text, const EntityTable& entities);
  // Whether the reader takes name back as written, without a report, as a
  // tag or attribute name: tokens of name units joined by single ':' or '-',
  // the first unit neither '?' nor space, and no surrogate outside a pair.
  // The writer refuses an attribute with any other name.
  static bool IsReadableName(const SString& name);
  // The same for a tag, which may also be one that the reader's error
  // recovery made and gives back unchanged (with its report), such as a run
  // of marks ("<-/>"). The writer refuses an element with any other tag.
  static bool IsReadableTag(const SString& tag);

  // Writing (s_xml_writer.cpp). 0 on success, 1 when the stream took fewer
  // bytes than it was given or when the tree holds what the text form cannot
  // (a tag or attribute name that IsReadableTag or IsReadableName refuses, a
  // comment holding "-->", a lone
  // surrogate in a comment or CDATA section); the writing stops there.
  //
  // Creates or replaces path (missing directories are made) through the
  // default opening order and writes the document; 1 also when the path
  // cannot be opened. A file cut short (a full disk) gives 1.
  int WriteFile(const char16_t* path);
  // The declaration, then this node (or, for a root, each child).
  int WriteDocument(SOutputStream* stream);
  // This node and its children at depth TABs (none for depth <= 0), in
  // charset (a charset code of SString; 1 is UTF-8).
  int WriteNode(SOutputStream* stream, int depth, int charset = SString::CHARSET_UTF8);
  // out = text escaped for the writer: markup characters, and white space
  // that the reader would drop or change, as references. depth >= 0 breaks
  // lines after each escaped LF and indents the next by depth TABs.
  static void EncodeEntities(SString& out, const SString& text, int depth);

  // The attached object: owned, deleted with the node or by RemoveContents.
  VKLObject* GetAttachedObject() const {
    return m_pRarelyUsed != nullptr ? m_pRarelyUsed->pAttachedObject : nullptr;
  }
  // The node owns object from now on; the one attached before goes back to
  // the caller (returned, not deleted).
  VKLObject* SetAttachedObject(VKLObject* object);
  // The node class record that CopyFrom carries over; this class's own by
  // default.
  const VKLRuntimeClass* GetNodeClass() const {
    return m_pRarelyUsed != nullptr ? m_pRarelyUsed->pNodeClass : &m_RuntimeClass;
  }
  void SetNodeClass(const VKLRuntimeClass* nodeClass);

  int m_nKind = nodeRoot;
  SString m_strTag;
  SString m_strText;
  AttributeTable m_arrayAttributes;
  ChildArray m_arrayChildren;

 private:
  // What few nodes hold, a record of its own made on the first write: a
  // read tree's nodes, most of them, carry one pointer for it.
  struct RarelyUsed {
    static void* operator new(size_t size) { return RecordMemory::Allocate(size); }
    static void operator delete(void* block) { RecordMemory::Release(block); }
    VKLObject* pAttachedObject = nullptr;
    const VKLRuntimeClass* pNodeClass = &m_RuntimeClass;
  };

  RarelyUsed& ProvideRarelyUsed();

  RarelyUsed* m_pRarelyUsed = nullptr;  // owned
  void DeleteChildren();
  static void DeleteNode(SXMLDocument* node);
  AttributeValue* FindValue(const char16_t* name) const;
  // The record of name, created empty in its sorted place when missing.
  AttributeValue* ProvideValue(const char16_t* name);
};

}  // namespace SSystem
