// The XML tree: typed attributes, value tables, lookups and copies.
#include "common/system/s_xml_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_string_parser.h"
#include "common/system/s_xml_records.h"
#include "support/trace_capture.h"
#include "xml_test_support.h"

namespace {

using SSystem::SString;
using SSystem::SXMLDocument;
using ZorvikTest::Dump;

using ZorvikTest::AddChild;

// The attribute must exist: FindAttribute returns null for an unknown name, and the result is used
// without a check.
uint32_t FlagsOf(const SXMLDocument& node, const char16_t* name) {
  return node.FindAttribute(name)->GetFlags();
}

TEST(XMLDocumentAttributes, TypedReadsFollowTheirTextAndCacheOnlySuccess) {
  // The expected readings of one text by four getters. The defaults 7, 9, 5 and 0.25 differ from
  // one another, so a returned default shows which reading failed.
  struct Case {
    const char16_t* text;
    int64_t integer;      // GetAttrInteger(default 7)
    uint64_t hex;         // GetAttrHexInteger(default 9)
    int64_t number;       // GetAttrNumber(default 5)
    double real;          // GetAttrReal(default 0.25)
  };
  // Integer, hexadecimal and real readings need the whole text, so "12x" yields their defaults,
  // whereas the number reading takes the 12 in front. The number reading also knows notations:
  // "0x10" is 16, "1Fh" is 31 and "017" is octal 15, where the integer reading gives 17.
  const Case cases[] = {
      {u"12x", 7, 9, 12, 0.25},
      {u"-42", -42, 9, -42, -42.0},
      {u"ff", 7, 255, 5, 0.25},
      {u"-1", -1, 9, -1, -1.0},
      {u"0x10", 7, 9, 16, 0.25},
      {u"10", 10, 16, 10, 10.0},
      {u"abc", 7, 0xABC, 5, 0.25},
      {u"1Fh", 7, 9, 31, 0.25},
      {u"017", 17, 0x17, 15, 17.0},
      {u"0.5", 7, 9, 0, 0.5},
      {u"FFFFFFFFFFFFFFFF", 7, std::numeric_limits<uint64_t>::max(), 5, 0.25},
      {u"", 7, 9, 5, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ZorvikTest::Utf8(c.text));
    SXMLDocument node;
    node.SetAttrString(u"a", c.text);
    EXPECT_EQ(node.GetAttrInteger(u"a", 7), c.integer);
    EXPECT_EQ(node.GetAttrHexInteger(u"a", 9), c.hex);
    EXPECT_EQ(node.GetAttrNumber(u"a", 5), c.number);
    EXPECT_EQ(node.GetAttrReal(u"a", 0.25), c.real);
    // The expected flags are derived from the table: a value equal to the default counts as a
    // failed reading and sets no bit. A new row whose true reading is 7, 9 or 0.25 would therefore
    // expect the wrong flags. The number reading has no bit here.
    uint32_t expected = SXMLDocument::AttributeValue::flagText;
    expected |= c.integer != 7 ? SXMLDocument::AttributeValue::flagInteger : 0u;
    expected |= c.hex != 9 ? SXMLDocument::AttributeValue::flagHexInteger : 0u;
    expected |= c.real != 0.25 ? SXMLDocument::AttributeValue::flagReal : 0u;
    EXPECT_EQ(FlagsOf(node, u"a"), expected);
    // A second read gives the same answer, from the cache where there is one.
    EXPECT_EQ(node.GetAttrInteger(u"a", 7), c.integer);
  }
  SXMLDocument node;
  EXPECT_EQ(node.GetAttrInteger(u"missing", 3), 3);
  EXPECT_EQ(node.GetAttrString(u"missing", u"dflt"), u"dflt");
  EXPECT_TRUE(node.GetAttrString(u"missing").IsEmpty());
}

TEST(XMLDocumentAttributes, SettersMarkOnlyTheirOwnReadingValid) {
  SXMLDocument node;
  node.SetAttrInteger(u"n", 10);
  EXPECT_EQ(node.GetAttrString(u"n"), u"10");
  // 3 is the text bit 1 plus the integer bit 2. The hexadecimal reading in the next line must not
  // use the cached 10, and gets 16 from the text "10".
  EXPECT_EQ(FlagsOf(node, u"n"), 3u);
  EXPECT_EQ(node.GetAttrHexInteger(u"n", 0), 16u);  // parsed again, as hexadecimal
  node.SetAttrHexInteger(u"n", 0xBEEF);
  EXPECT_EQ(node.GetAttrString(u"n"), u"BEEF");
  // 5 is the text bit 1 plus the hexadecimal bit 4; the integer bit is gone, because the old
  // reading no longer fits the text. The real setter below gives 1 + 8 = 9 in the same way.
  EXPECT_EQ(FlagsOf(node, u"n"), 5u);
  node.SetAttrReal(u"n", 2.5);
  EXPECT_EQ(FlagsOf(node, u"n"), 9u);
  EXPECT_EQ(node.GetAttrReal(u"n", 0), 2.5);
  // A null text empties the attribute but does not remove it, so the default "x" is not used two
  // lines below.
  node.SetAttrString(u"n", nullptr);
  EXPECT_EQ(FlagsOf(node, u"n"), 1u);
  EXPECT_TRUE(node.GetAttrString(u"n", u"x").IsEmpty());
  node.SetAttrHexInteger(u"h", std::numeric_limits<uint64_t>::max());
  // Writing the text back leaves only the text reading valid, so the next line has to parse
  // sixteen digits again. That shows that the full 64 bit range survives the way through the text.
  node.SetAttrString(u"h", SString(node.GetAttrString(u"h")));
  EXPECT_EQ(node.GetAttrHexInteger(u"h", 0), std::numeric_limits<uint64_t>::max());
}

TEST(XMLDocumentAttributes, TableStaysSortedByOrdinalNameWithUniqueNames) {
  SXMLDocument node;
  // "a" comes twice and out of order, so the loop tests both the sorting and the replacing of an
  // existing name.
  for (const char16_t* name : {u"b", u"a", u"B", u"ab", u"\u00e9", u"a"}) {
    node.SetAttrString(name, name);
  }
  std::string order;
  for (unsigned i = 0; i < node.m_arrayAttributes.GetLength(); ++i) {
    order += ZorvikTest::Utf8(node.m_arrayAttributes.GetKeyAt(i)) + ",";
  }
  // The order is that of the code units: "B" (0x42) stands before "a" (0x61), and U+00E9 follows
  // the ASCII letters. The second "a" added no entry, so five names remain of six calls.
  EXPECT_EQ(order, "B,a,ab,b,\xC3\xA9,");
  node.RemoveAttribute(u"ab");
  // Removing an unknown name changes nothing; the count of 4 below is five minus "ab" alone.
  node.RemoveAttribute(u"zz");
  EXPECT_EQ(node.m_arrayAttributes.GetLength(), 4u);
  EXPECT_EQ(node.FindAttribute(u"ab"), nullptr);
}

// A value table ends with an entry whose name is null; without it a walk over the table would not
// find the end.
const SXMLDocument::NAMED_VALUE kFlags[] = {{u"a", 1}, {u"b", 2}, {u"c", 4}, {nullptr, 0}};
const SXMLDocument::NAMED_VALUE kWithNone[] = {{u"none", 0}, {u"a", 1}, {u"b", 2}, {nullptr, 0}};
// The combined name stands before its parts. Flags are written in table order, so 3 becomes "ab"
// and leaves nothing for "a" and "b"; with the parts first it would become "a b".
const SXMLDocument::NAMED_VALUE kCombined[] = {{u"ab", 3}, {u"a", 1}, {u"b", 2}, {nullptr, 0}};

TEST(XMLDocumentAttributes, EnumsAndFlagsReadThroughValueTables) {
  struct Case {
    const char16_t* text;
    uint64_t flags;  // GetAttrFlags(kFlags, default 99)
    uint64_t value;  // GetAttrEnum(kFlags, default 99)
  };
  // Flags are split at blanks, commas and bars in any mixture, and unknown words add nothing, so
  // "c zz" gives 4. An enum needs the whole text to be one name, so "a|b" gives the default. Names
  // are compared with their case. An empty text is an attribute without flags and gives 0, not the
  // default.
  const Case cases[] = {
      {u"a | b,c", 7, 99}, {u"", 0, 99},     {u"b", 2, 2},        {u"c zz", 4, 99},
      {u"a|b", 3, 99},     {u"  c  ", 4, 99}, {u"a,,|b", 3, 99},   {u"B", 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ZorvikTest::Utf8(c.text));
    SXMLDocument node;
    node.SetAttrString(u"f", c.text);
    EXPECT_EQ(node.GetAttrFlags(u"f", kFlags, 99), c.flags);
    EXPECT_EQ(node.GetAttrEnum(u"f", kFlags, 99), c.value);
  }
  SXMLDocument node;
  // Only a missing attribute makes the flags fall back to the default.
  EXPECT_EQ(node.GetAttrFlags(u"f", kFlags, 99), 99u);
  EXPECT_EQ(node.GetAttrEnum(u"f", kFlags, 99), 99u);
}

TEST(XMLDocumentAttributes, EnumsAndFlagsWriteThroughValueTables) {
  struct Case {
    const SXMLDocument::NAMED_VALUE* table;
    uint64_t flags;
    const char16_t* text;
    bool leftOver;
  };
  // leftOver tells whether bits remain that no name covers. With 9 = 1 + 8 the text is "a" and the
  // 8 is left over; with 8 alone the text is empty. The value 0 is written as "none" only where
  // the table has a name for it.
  const Case cases[] = {
      {kWithNone, 0, u"none", false}, {kWithNone, 3, u"a b", false},
      {kWithNone, 8, u"", true},      {kWithNone, 9, u"a", true},
      {kCombined, 3, u"ab", false},   {kFlags, 0, u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    SXMLDocument node;
    EXPECT_EQ(node.SetAttrFlags(u"f", c.table, c.flags), c.leftOver);
    // The default "missing" tells an attribute with empty text from one that was not written at
    // all.
    EXPECT_EQ(node.GetAttrString(u"f", u"missing"), c.text);
  }
  SXMLDocument node;
  EXPECT_EQ(node.SetAttrEnum(u"e", kFlags, 4), 0);
  EXPECT_EQ(node.GetAttrString(u"e"), u"c");
  EXPECT_EQ(node.SetAttrEnum(u"e", kFlags, 5), 1);
  // The value 5 has no name of its own, and the failed call removes the attribute, so the "c"
  // written before does not stay behind as a stale value.
  EXPECT_EQ(node.FindAttribute(u"e"), nullptr);
}

TEST(XMLDocumentLookup, FindChildMatchesKindAndTagAndSkipsNulls) {
  SXMLDocument node;
  AddChild(node, SXMLDocument::nodeElement, u"x");
  // The null child takes index 1, so the text stands at 2 and the second "x" at 3. A search has to
  // step over the gap without losing count.
  node.m_arrayChildren.Add(nullptr);
  AddChild(node, SXMLDocument::nodeText, u"", u"t");
  AddChild(node, SXMLDocument::nodeElement, u"x");
  EXPECT_EQ(node.FindChild(SXMLDocument::nodeText, nullptr, 0), 2);
  // The last argument is the index where the search begins: from 1 the "x" at 0 is passed over. A
  // start past the end, as in the next line, gives -1 and no access.
  EXPECT_EQ(node.FindChild(SXMLDocument::nodeElement, u"x", 1), 3);
  EXPECT_EQ(node.FindChild(SXMLDocument::nodeElement, u"x", 5), -1);
  // A null tag is no wildcard for elements; it fits the text child above, whose tag is empty.
  EXPECT_EQ(node.FindChild(SXMLDocument::nodeElement, nullptr, 0), -1);
  EXPECT_EQ(node.FindChild(SXMLDocument::nodeElement, u"X", 0), -1);
}

TEST(XMLDocumentLookup, GetValueByPathTakesAttributesThenSingleTextChildren) {
  SXMLDocument root;
  SXMLDocument* server = AddChild(root, SXMLDocument::nodeElement, u"server");
  server->SetAttrString(u"password", u"secret");
  AddChild(*AddChild(*server, SXMLDocument::nodeElement, u"name"), SXMLDocument::nodeText, u"",
           u"host");
  AddChild(*AddChild(*server, SXMLDocument::nodeElement, u"data"), SXMLDocument::nodeCDATA, u"",
           u"raw");
  // Two text children make the content ambiguous for a lookup that accepts a single one, so this
  // path must yield the default.
  SXMLDocument* two = AddChild(*server, SXMLDocument::nodeElement, u"two");
  AddChild(*two, SXMLDocument::nodeText, u"", u"a");
  AddChild(*two, SXMLDocument::nodeText, u"", u"b");
  struct Case {
    const char16_t* path;
    const char16_t* expected;
  };
  // The last part of a path is tried as an attribute of the element reached so far, then as a
  // child element. Tags must agree exactly, so "server " with a blank finds nothing, and "server"
  // alone has no text of its own to give.
  const Case cases[] = {
      {u"server\\password", u"secret"}, {u"server\\name", u"host"},
      {u"server\\data", u"raw"},        {u"server\\two", u"dflt"},
      {u"server\\missing", u"dflt"},    {u"nowhere\\password", u"dflt"},
      {u"server \\password", u"dflt"},  {u"server", u"dflt"},
  };
  SString out;
  for (const Case& c : cases) {
    SCOPED_TRACE(ZorvikTest::Utf8(c.path));
    EXPECT_EQ(root.GetValueByPath(out, c.path, u"dflt"), c.expected);
  }
  EXPECT_TRUE(root.GetValueByPath(out, u"server\\missing").IsEmpty());
}

TEST(XMLDocumentLookup, InnerTextJoinsTextAndCDATAButNotComments) {
  SXMLDocument root;
  SXMLDocument* a = AddChild(root, SXMLDocument::nodeElement, u"a");
  AddChild(*a, SXMLDocument::nodeText, u"", u"one ");
  AddChild(*a, SXMLDocument::nodeComment, u"", u"hidden");
  // A null among the children must be passed over when the texts are joined.
  a->m_arrayChildren.Add(nullptr);
  AddChild(*AddChild(*a, SXMLDocument::nodeElement, u"b"), SXMLDocument::nodeCDATA, u"", u"two");
  AddChild(root, SXMLDocument::nodeText, u"", u" three");
  // The parts come in document order and from any depth: "one " from a, "two" from the CDATA
  // inside b, " three" from the root's own text.
  EXPECT_EQ(root.GetInnerText(), u"one two three");
  // Child 1 is the comment; asked directly, it gives no inner text either.
  EXPECT_TRUE(a->m_arrayChildren[1]->GetInnerText().IsEmpty());
}

TEST(XMLDocumentLookup, SetContentTextReusesTheFirstTextChild) {
  SXMLDocument node;
  node.m_nKind = SXMLDocument::nodeElement;
  SXMLDocument* text = node.SetContentText(u"one");
  EXPECT_EQ(node.m_arrayChildren.GetLength(), 1u);
  EXPECT_EQ(text->m_nKind, SXMLDocument::nodeText);
  // The same node is returned, so pointers to the text child stay valid when the content is set
  // again.
  EXPECT_EQ(node.SetContentText(u"two"), text);
  EXPECT_EQ(text->m_strText, u"two");
}

// Counts its destructions, standing for a user's attached object.
struct Attached : VKLObject {
  // Keeps a reference to the counter, which therefore has to outlive the object.
  explicit Attached(int& count) : destroyed(count) {}
  ~Attached() override { ++destroyed; }
  int& destroyed;
};

// Makes children of its own class.
class OwnDocument : public SXMLDocument {
 public:
  // Reading and copying make new nodes through this method, called on the node that receives them.
  // The casts to OwnDocument below check that children and their children get this class.
  SXMLDocument* NewDocument() override { return new OwnDocument; }
};

TEST(XMLDocumentCopy, CopyIsDeepKeepsNullsAndCachesButNotTheAttachedObject) {
  SXMLDocument source;
  SXMLDocument* a = AddChild(source, SXMLDocument::nodeElement, u"a");
  a->SetAttrInteger(u"n", 5);
  source.m_arrayChildren.Add(nullptr);
  AddChild(*a, SXMLDocument::nodeText, u"", u"t");
  int destroyed = 0;
  // The node owns the object from here on; the counter shows when it is deleted.
  source.SetAttachedObject(new Attached(destroyed));

  OwnDocument copy;
  // The target starts with three children where the source has two, so the copy has to replace old
  // contents and also drop the one left over.
  AddChild(copy, SXMLDocument::nodeComment, u"", u"old");
  AddChild(copy, SXMLDocument::nodeComment, u"", u"old");
  AddChild(copy, SXMLDocument::nodeComment, u"", u"dropped");
  copy.CopyFrom(source);
  EXPECT_EQ(Dump(copy), Dump(source));
  EXPECT_EQ(copy.m_arrayChildren[1], nullptr);
  EXPECT_EQ(copy.GetAttachedObject(), nullptr);
  // 3 is text plus integer: the reading cached by SetAttrInteger came along with the text.
  EXPECT_EQ(copy.m_arrayChildren[0]->m_arrayAttributes.GetValueAt(0)->GetFlags(), 3u);
  EXPECT_NE(dynamic_cast<OwnDocument*>(copy.m_arrayChildren[0]), nullptr);
  // Changing the source must not reach the copy, which still reads "5" in the next line.
  a->SetAttrString(u"n", u"changed");
  EXPECT_EQ(copy.m_arrayChildren[0]->GetAttrString(u"n"), u"5");

  SXMLDocument constructed(source);
  EXPECT_EQ(Dump(constructed), Dump(source));
  // Emptying the document also deletes the attached object and leaves a node of the root kind that
  // can be used again.
  source.RemoveContents();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(source.m_arrayChildren.GetLength(), 0u);
  EXPECT_EQ(source.m_nKind, SXMLDocument::nodeRoot);
}

// Records that a reader made stand side by side in blocks the document's
// records share: nodes moved to another document, detached, copied, mixed
// with nodes made one by one, or deleted on another thread, stay whole after
// the document that read them is gone (the sanitizer build poisons released
// records, so a block freed too early shows).
TEST(XMLDocumentRecords, NodesReadOutliveTheirDocumentWhereverTheyGo) {
  std::string text = "<list>";
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    text += "<item id=\"" + n + "\" name=\"n" + n + "\" flags=\"a b\" value=\"" + n +
            ".5\">text " + n + "</item>";
  }
  text += "</list>";
  auto source = std::make_unique<OwnDocument>();
  ASSERT_EQ(ZorvikTest::ReadText(*source, text, nullptr), 0);
  SXMLDocument& list = *source->m_arrayChildren[0];
  ASSERT_EQ(list.m_arrayChildren.GetLength(), 3000u);
  EXPECT_NE(dynamic_cast<OwnDocument*>(list.m_arrayChildren[17]), nullptr);
  EXPECT_NE(dynamic_cast<OwnDocument*>(list.m_arrayChildren[17]->m_arrayChildren[0]), nullptr);

  // Takes a child out without shifting the others. The null left in its place keeps the list from
  // deleting a node that now belongs to the caller.
  const auto detach = [&list](unsigned index) {
    SXMLDocument* node = list.m_arrayChildren[index];
    list.m_arrayChildren[index] = nullptr;
    return node;
  };
  std::unique_ptr<SXMLDocument> first(detach(0));
  std::unique_ptr<SXMLDocument> last(detach(2999));
  std::unique_ptr<SXMLDocument> elsewhere(detach(1500));
  // The dumps are taken while the document lives, to be compared after it is gone.
  const std::string firstDump = Dump(*first);
  const std::string lastDump = Dump(*last);
  SXMLDocument other;
  other.m_arrayChildren.Add(detach(1));
  AddChild(*other.m_arrayChildren[0], SXMLDocument::nodeComment, u"", u"made apart");
  AddChild(list, SXMLDocument::nodeElement, u"added");
  SXMLDocument copy(list);
  // Strings of the tree taken over by callers: their texts lie among the
  // records too.
  SString takenTag;
  // One string is taken by swapping and one by moving, because the two hand over the text in
  // different ways.
  takenTag.Swap(elsewhere->m_strTag);
  SString takenText = std::move(list.m_arrayChildren[2]->m_arrayChildren[0]->m_strText);
  // From here on the detached nodes, the moved one, the copy and the two strings have to live
  // without the document that read them.
  source.reset();

  EXPECT_EQ(firstDump, Dump(*first));
  EXPECT_EQ(lastDump, Dump(*last));
  EXPECT_EQ(first->GetAttrInteger(u"id", -1), 0);
  EXPECT_EQ(last->GetAttrString(u"name"), u"n2999");
  // The value text of item 1 is "1" followed by ".5".
  EXPECT_EQ(other.m_arrayChildren[0]->GetAttrReal(u"value", 0), 1.5);
  EXPECT_EQ(other.m_arrayChildren[0]->GetInnerText(), u"text 1");
  // 3000 places plus the added element. The detached nodes left nulls, which the copy keeps as
  // children.
  EXPECT_EQ(copy.m_arrayChildren.GetLength(), 3001u);
  EXPECT_EQ(copy.m_arrayChildren[2]->GetAttrString(u"name"), u"n2");
  last->SetAttrString(u"name", u"renamed");
  last->RemoveAttribute(u"flags");
  // Both a reading and the deletion take place on another thread. The join comes before anything
  // else runs, so the test is about the change of thread and not about simultaneous access.
  std::thread([&elsewhere] {
    EXPECT_EQ(elsewhere->GetAttrInteger(u"id", -1), 1500);
    elsewhere.reset();
  }).join();
  first.reset();
  EXPECT_EQ(last->FindAttribute(u"flags"), nullptr);
  other.RemoveContents();
  EXPECT_EQ(last->GetAttrString(u"name"), u"renamed");
  EXPECT_EQ(takenTag, u"item");
  EXPECT_EQ(takenText, u"text 2");
  // Growing the taken tag shows that the string can still give up its old storage after the tree
  // has gone.
  takenTag.Append(u"s");
  EXPECT_EQ(takenTag, u"items");
  std::thread([&takenText] { takenText.Empty(); }).join();
}

// A copy carves its nodes, names and values as a read does: it outlives
// the tree it copied (made node by node here), its strings change, move and
// grow as any others, and its parts go from any thread.
TEST(XMLDocumentRecords, ACopyCarvesItsRecordsAndOutlivesWhatItCopied) {
  auto source = std::make_unique<SXMLDocument>();
  SXMLDocument* list = AddChild(*source, SXMLDocument::nodeElement, u"list");
  for (int i = 0; i < 2000; ++i) {
    SXMLDocument* item = AddChild(*list, SXMLDocument::nodeElement, u"item");
    item->SetAttrInteger(u"id", i);
    // Even items get an empty name and odd ones "odd", so the copy meets empty and filled values
    // side by side.
    item->SetAttrString(u"name", i % 2 == 0 ? u"" : u"odd");
    AddChild(*item, SXMLDocument::nodeText, u"", u"some text");
  }
  const std::string dump = Dump(*source);
  auto copy = std::make_unique<SXMLDocument>(*source);
  // The copy is dumped only after its source has been deleted, so a record still shared with the
  // source would show.
  source.reset();
  EXPECT_EQ(Dump(*copy), dump);
  SXMLDocument& copied = *copy->m_arrayChildren[0];
  EXPECT_EQ(copied.m_arrayChildren[7]->GetAttrInteger(u"id", -1), 7) << "the reading cached with the value";
  // The new text is longer than the one copied, so it cannot stay in the room made for "odd".
  copied.m_arrayChildren[3]->SetAttrString(u"name", u"a much longer name than before");
  copied.m_arrayChildren[4]->m_strTag.Append(u"_tail");
  SString taken = std::move(copied.m_arrayChildren[5]->m_arrayChildren[0]->m_strText);
  std::unique_ptr<SXMLDocument> detached(copied.m_arrayChildren[9]);
  // Without this the copy would delete node 9 a second time when it is reset.
  copied.m_arrayChildren[9] = nullptr;
  std::thread([&detached] {
    EXPECT_EQ(detached->GetAttrString(u"name"), u"odd");
    detached.reset();
  }).join();
  // A copy of the copy, made after the changes: the longer name, the appended tag and the null at
  // 9 must all appear in it.
  SXMLDocument again(*copy);
  copy.reset();
  SXMLDocument& twice = *again.m_arrayChildren[0];
  EXPECT_EQ(twice.m_arrayChildren[3]->GetAttrString(u"name"), u"a much longer name than before");
  EXPECT_EQ(twice.m_arrayChildren[4]->m_strTag, u"item_tail");
  EXPECT_EQ(twice.m_arrayChildren[9], nullptr);
  EXPECT_EQ(twice.m_arrayChildren[1999]->GetInnerText(), u"some text");
  EXPECT_EQ(taken, u"some text");
  std::thread([&taken] { taken.Append(u"!"); }).join();
  EXPECT_EQ(taken, u"some text!");
}

// A read gives the tags, attribute names and short values that repeat one
// carved text each, which the strings hold together: a string changed in
// place, by any change, leaves the others of the tree and the ones taken
// over as they were read, and each goes wherever it is moved.
TEST(XMLDocumentRecords, RepeatedNamesAndValuesReadAloneWhateverChangesOne) {
  std::string text = "<list>";
  for (int i = 0; i < 500; ++i) {
    text += "<item flags=\"a b\" value=\"3.5\">t</item>";
  }
  text += "</list>";
  auto source = std::make_unique<SXMLDocument>();
  ASSERT_EQ(ZorvikTest::ReadText(*source, text, nullptr), 0);
  SXMLDocument& list = *source->m_arrayChildren[0];
  ASSERT_EQ(list.m_arrayChildren.GetLength(), 500u);
  const auto item = [&list](unsigned index) { return list.m_arrayChildren[index]; };
  // Gives the string inside the attribute itself, past the setters and their flags. This is sound
  // here because no typed reading has been made yet that a direct change could leave stale. The
  // name must exist, since the result of Find is not checked.
  const auto value = [&item](unsigned index, const char16_t* name) -> SString& {
    SXMLDocument::AttributeTable& attributes = item(index)->m_arrayAttributes;
    return attributes.GetValueAt(static_cast<unsigned>(attributes.Find(name)))->m_strText;
  };
  const std::string untouched = Dump(*item(499));
  // Each of the next changes reaches the text by another method, since each has to part from the
  // shared text first. The raw pointer of GetData is one of them, as the caller writes through it
  // later.
  item(1)->m_strTag.MakeUpper();
  value(2, u"flags").Replace(u' ', u'-');
  value(3, u"value").GetData()[0] = u'4';
  value(4, u"flags").SetLength(1);
  item(5)->m_strTag.Reverse();
  std::vector<SString> taken;
  taken.push_back(std::move(item(6)->m_strTag));
  taken.push_back(std::move(value(6, u"value")));
  taken.push_back(std::move(value(7, u"value")));
  // "3.5" at index 1 becomes "3.50", then the first string is erased and the others move down.
  // That is why the checks below expect "3.50" at 0 and "3.5" at 1.
  std::thread([&taken] {
    taken[1].MakeLower();
    taken[1].Append(u"0");
    taken.erase(taken.begin());
  }).join();
  EXPECT_EQ(item(1)->m_strTag, u"ITEM");
  EXPECT_EQ(value(2, u"flags"), u"a-b");
  EXPECT_EQ(value(3, u"value"), u"4.5");
  // The reading is made from the changed text; the items that shared "3.5" still read 3.5 in the
  // loop below.
  EXPECT_EQ(item(3)->GetAttrReal(u"value", 0), 4.5);
  EXPECT_EQ(value(4, u"flags"), u"a");
  EXPECT_EQ(item(5)->m_strTag, u"meti");
  EXPECT_EQ(taken[0], u"3.50");
  EXPECT_EQ(taken[1], u"3.5");
  for (unsigned index : {0u, 8u, 250u, 499u}) {
    EXPECT_EQ(item(index)->m_strTag, u"item");
    EXPECT_EQ(item(index)->GetAttrString(u"flags"), u"a b");
    EXPECT_EQ(item(index)->GetAttrReal(u"value", 0), 3.5);
  }
  EXPECT_EQ(Dump(*item(499)), untouched);
  std::thread([&source] { source.reset(); }).join();
  EXPECT_EQ(taken[0], u"3.50");
  EXPECT_EQ(taken[1], u"3.5");
  // The last holders of the texts go after the tree and on a different thread from the one that
  // deleted it.
  taken.clear();
}

// A read tree's arrays of children and attributes are records of the read;
// every edit must treat them as it treats those of a tree built by code (the
// same edit on a copy gives the same tree), and both trees must free cleanly.
TEST(XMLDocumentRecords, EditsOfAReadTreeMatchTheSameEditsOfACopy) {
  using Edit = void (*)(SXMLDocument& element);
  // Each edit receives the element <e> of the text below, with the attributes a, b and c and three
  // children: <x/> at 0, the text at 1 and <y> at 2. The indexes and lengths in the edits count on
  // that; setting index 6 goes past the end, and length 5 adds two nulls.
  const struct {
    const char* name;
    Edit edit;
  } cases[] = {
      {"child added", [](SXMLDocument& e) { AddChild(e, SXMLDocument::nodeElement, u"z"); }},
      {"child inserted first",
       [](SXMLDocument& e) {
         auto* node = new SXMLDocument;
         node->m_nKind = SXMLDocument::nodeComment;
         node->m_strText = u"first";
         e.m_arrayChildren.InsertAt(0, node);
       }},
      {"first child removed", [](SXMLDocument& e) { e.m_arrayChildren.RemoveBetween(0, 1); }},
      {"child replaced", [](SXMLDocument& e) { e.m_arrayChildren.SetAt(1, new SXMLDocument); }},
      {"set past the end", [](SXMLDocument& e) { e.m_arrayChildren.SetAt(6, new SXMLDocument); }},
      {"shortened", [](SXMLDocument& e) { e.m_arrayChildren.SetLength(1); }},
      {"lengthened with nulls", [](SXMLDocument& e) { e.m_arrayChildren.SetLength(5); }},
      {"expanded and reserved",
       [](SXMLDocument& e) {
         e.m_arrayChildren.Expand(4);
         e.m_arrayChildren.Reserve(40);
       }},
      {"child detached",
       [](SXMLDocument& e) {
         // The child is deleted when the lambda ends, so its place must be null by then or the
         // tree would delete it again.
         std::unique_ptr<SXMLDocument> taken(e.m_arrayChildren[0]);
         e.m_arrayChildren[0] = nullptr;
       }},
      {"children removed", [](SXMLDocument& e) { e.m_arrayChildren.RemoveAll(); }},
      {"renamed",
       [](SXMLDocument& e) {
         e.m_strTag = u"renamed";
         e.m_arrayChildren[2]->m_strTag.Append(u"y");
         e.m_arrayChildren[1]->m_strText = u"other text";
       }},
      {"attribute added", [](SXMLDocument& e) { e.SetAttrString(u"aa", u"new"); }},
      {"attribute set", [](SXMLDocument& e) { e.SetAttrInteger(u"b", 22); }},
      {"attribute removed", [](SXMLDocument& e) { e.RemoveAttribute(u"a"); }},
      {"attributes replaced",
       [](SXMLDocument& e) {
         e.m_arrayAttributes.RemoveAll();
         e.SetAttrString(u"only", u"one");
       }},
      {"table entry set", [](SXMLDocument& e) {
         // The first call replaces the value of an existing name and the second adds a new one, so
         // the table has to release one value that came from the read.
         e.m_arrayAttributes.SetAt(u"c", new SXMLDocument::AttributeValue);
         e.m_arrayAttributes.SetAt(u"d", new SXMLDocument::AttributeValue);
       }},
      {"contents removed", [](SXMLDocument& e) { e.RemoveContents(); }},
      {"copied over",
       [](SXMLDocument& e) {
         // The source dies with the lambda, so whatever the element keeps of it has to be its own.
         SXMLDocument source;
         ZorvikTest::ReadText(source, "<n k=\"1\"><o/>t</n>", nullptr);
         e.CopyFrom(*source.m_arrayChildren[0]);
       }},
      {"children copied",
       [](SXMLDocument& e) {
         SXMLDocument other;
         AddChild(other, SXMLDocument::nodeText, u"", u"copied");
         e.m_arrayChildren.Copy(other.m_arrayChildren);
       }},
      {"children swapped",
       [](SXMLDocument& e) {
         SXMLDocument other;
         ZorvikTest::ReadText(other, "<p/><q/><s/>", nullptr);
         // The three new children now belong to the element, and its old array is destroyed with
         // the local document while the read document still lives.
         e.m_arrayChildren.Swap(other.m_arrayChildren);
       }},
      {"more read into it",
       [](SXMLDocument& e) {
         SSystem::SStringParser parser;
         // The parser is attached to this string's text, which has to exist until the parsing is
         // over. The "</e>" at its end closes the element that is being read into.
         const SString more(u"<m1/><m2 k=\"w\"/></e>");
         parser.AttachString(more.GetString(), static_cast<int>(more.GetLength()));
         SXMLDocument::EntityTable entities;
         EXPECT_EQ(e.ParseContents(parser, entities, nullptr), 0);
       }},
  };
  const std::string text =
      "<r><e b=\"2\" a=\"1\" c=\"3\"><x/>text &amp; more<y k=\"v\"/></e><f/></r>";
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    auto read = std::make_unique<SXMLDocument>();
    ASSERT_EQ(ZorvikTest::ReadText(*read, text, nullptr), 0);
    // The copy is taken before any edit, so both trees start equal, which the next line confirms;
    // a later difference comes from the edit.
    auto built = std::make_unique<SXMLDocument>(*read);
    ASSERT_EQ(Dump(*read), Dump(*built));
    test.edit(*read->m_arrayChildren[0]->m_arrayChildren[0]);
    test.edit(*built->m_arrayChildren[0]->m_arrayChildren[0]);
    EXPECT_EQ(Dump(*read), Dump(*built));
    EXPECT_EQ(ZorvikTest::WriteText(*read), ZorvikTest::WriteText(*built));
    // The edited element outlives its document, and goes on taking edits.
    std::unique_ptr<SXMLDocument> element(read->m_arrayChildren[0]->m_arrayChildren[0]);
    // The place is cleared before the document is reset, so the element has one owner and is
    // deleted once.
    read->m_arrayChildren[0]->m_arrayChildren[0] = nullptr;
    read.reset();
    AddChild(*element, SXMLDocument::nodeText, u"", u"late");
    element->SetAttrString(u"late", u"1");
    EXPECT_EQ(element->GetAttrString(u"late"), u"1");
  }
}

// What most nodes and values never use stands apart and is made on first use:
// a read makes none of it, a typed reading or an attached object on a read
// node makes it, a copy carries the readings and the node class but not the
// object, and all of it goes with the node, after its document or with it.
const VKLRuntimeClass kOtherNodeClass = {"other node", nullptr, nullptr};

TEST(XMLDocumentRecords, PartsMadeOnFirstUseOfAReadNodeGoWithIt) {
  auto read = std::make_unique<SXMLDocument>();
  ASSERT_EQ(ZorvikTest::ReadText(*read, "<r><e a=\"12\" b=\"x\">t</e><f/></r>", nullptr), 0);
  SXMLDocument& e = *read->m_arrayChildren[0]->m_arrayChildren[0];
  EXPECT_EQ(e.GetAttachedObject(), nullptr);
  EXPECT_EQ(e.GetNodeClass(), &SXMLDocument::m_RuntimeClass);
  // Null means that no typed reading was ever stored. Reading the text leaves it null, and so does
  // the failed integer reading of "x" below.
  EXPECT_EQ(e.FindAttribute(u"a")->m_pReadings, nullptr);
  EXPECT_EQ(e.GetAttrString(u"a"), u"12");
  EXPECT_EQ(e.FindAttribute(u"a")->m_pReadings, nullptr);
  EXPECT_EQ(e.GetAttrInteger(u"b", -1), -1);
  EXPECT_EQ(e.FindAttribute(u"b")->m_pReadings, nullptr);
  EXPECT_EQ(e.GetAttrInteger(u"a", -1), 12);
  EXPECT_EQ(e.GetAttrReal(u"a", -1), 12.0);
  // 11 is the text bit 1, the integer bit 2 and the real bit 8: the second typed reading was added
  // beside the first.
  EXPECT_EQ(FlagsOf(e, u"a"), 11u);
  // Multibyte copies of a read node's carved strings go with the tree too.
  EXPECT_STREQ(e.m_strTag.GetMultiByte(), "e");
  EXPECT_STREQ(e.m_arrayAttributes.GetKeyAt(0).GetMultiByte(), "a");
  EXPECT_STREQ(e.FindAttribute(u"a")->m_strText.GetMultiByte(), "12");
  EXPECT_STREQ(e.m_arrayChildren[0]->m_strText.GetMultiByte(), "t");
  SXMLDocument& f = *read->m_arrayChildren[0]->m_arrayChildren[1];
  EXPECT_STREQ(f.m_strTag.GetMultiByte(), "f");

  const std::u16string longer(300, u'w');
  e.SetAttrString(u"b", longer.c_str());
  int destroyed = 0;
  EXPECT_EQ(e.SetAttachedObject(new Attached(destroyed)), nullptr);
  // Setting an object returns the previous one, which then belongs to the caller and is deleted
  // here. That accounts for the first destruction; the new object stays with e.
  delete e.SetAttachedObject(new Attached(destroyed));
  EXPECT_EQ(destroyed, 1);
  e.SetNodeClass(&kOtherNodeClass);
  read->m_arrayChildren[0]->m_arrayChildren[1]->SetAttachedObject(new Attached(destroyed));

  SXMLDocument copy(e);
  EXPECT_EQ(copy.GetAttachedObject(), nullptr);
  EXPECT_EQ(copy.GetNodeClass(), &kOtherNodeClass);
  EXPECT_EQ(FlagsOf(copy, u"a"), 11u);
  // The copy has the same cached values in a part of its own; with a shared one, deleting either
  // node would break the other.
  EXPECT_NE(copy.FindAttribute(u"a")->m_pReadings, e.FindAttribute(u"a")->m_pReadings);
  EXPECT_EQ(copy.GetAttrInteger(u"a", -1), 12);
  EXPECT_EQ(copy.GetAttrString(u"b"), longer.c_str());

  // e is still a valid reference after this, but its owner changes. The place in the tree has to
  // be cleared before the document is reset.
  std::unique_ptr<SXMLDocument> element(&e);
  read->m_arrayChildren[0]->m_arrayChildren[0] = nullptr;
  read.reset();
  // The second destruction is that of the object on <f/>, which went with the document. The object
  // on e went along with e.
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(element->GetAttrReal(u"a", -1), 12.0);
  EXPECT_EQ(element->GetAttrString(u"b"), longer.c_str());
  EXPECT_EQ(ZorvikTest::WriteText(*element), ZorvikTest::WriteText(copy));
  element->RemoveContents();
  // Emptying the element deletes its object, the third, but the node class stays, as the check
  // below shows.
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(element->GetAttachedObject(), nullptr);
  EXPECT_EQ(element->GetNodeClass(), &kOtherNodeClass);
  element->SetAttachedObject(new Attached(destroyed));
  element.reset();
  EXPECT_EQ(destroyed, 4);
}

// The copy of carved texts and arrays: every length, at every offset of the
// source, gives exactly its bytes and writes nothing past them.
TEST(XMLDocumentRecords, ShortCopiesGiveExactlyTheirBytes) {
  unsigned char source[64];
  for (unsigned i = 0; i < sizeof(source); ++i) {
    // Since 7 is odd, the 64 values differ from one another modulo 256, so bytes copied from the
    // wrong place cannot pass for the right ones.
    source[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  for (size_t offset = 0; offset < 4; ++offset) {
    // The limit of 48 keeps the copied range inside both arrays of 64 and leaves guard bytes
    // behind the target.
    for (size_t bytes = 0; bytes + offset <= 48; ++bytes) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes from " << offset);
      unsigned char target[64];
      std::memset(target, 0xEE, sizeof(target));
      // Starting at target + 1 leaves one guard byte in front and gives the copy an odd offset in
      // the target.
      SSystem::SXMLRecords::CopyShort(target + 1, source + offset, bytes);
      EXPECT_EQ(target[0], 0xEE);
      EXPECT_EQ(std::memcmp(target + 1, source + offset, bytes), 0);
      for (size_t i = bytes + 1; i < sizeof(target); ++i) {
        ASSERT_EQ(target[i], 0xEE) << "written at " << i;
      }
    }
  }
}

// Records carved together (as an attribute's are) are records like any other:
// each at alignment 8 with room of its own, none overlapping another, each
// released on its own in any order, on any thread, after the read is over;
// those that do not fit the open block, or that come outside a read, take
// the one-by-one way. The sanitizer build poisons what lies between them.
TEST(XMLDocumentRecords, RecordsCarvedTogetherStandApartAndGoOneByOne) {
  namespace Records = SSystem::SXMLRecords;
  constexpr unsigned kTogether = 3;
  struct Carved {
    void* records[kTogether];
    size_t sizes[kTogether];
  };
  const auto carve = [](std::vector<Carved>& out, unsigned count, size_t large) {
    for (unsigned n = 0; n < count; ++n) {
      // The second size runs through the even values from 2 to 82, so the records that follow need
      // padding to reach alignment 8. Every fifth group gets the large size as its third.
      Carved c{{}, {32, 2 * (n % 41 + 1), n % 5 == 0 ? large : 32}};
      Records::AllocateSeveral(c.records, c.sizes);
      for (unsigned r = 0; r < kTogether; ++r) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c.records[r]) % 8, 0u);
        // The mark is taken from the group's position before it is added, so the check below can
        // work it out again from i and r. Neighbouring records get different marks, and an overlap
        // shows as a wrong byte.
        std::memset(c.records[r], static_cast<int>((out.size() * kTogether + r) & 0xFF),
                    c.sizes[r]);
      }
      out.push_back(c);
    }
  };
  std::vector<Carved> carved;
  {
    // The scope covers the carving alone. The records are checked and released after it has ended.
    const Records::ReadingScope reading;
    carve(carved, 3000, 32);
    carve(carved, 40, 1000);  // three that together pass what one record may take
  }
  carve(carved, 20, 32);     // outside a read: blocks of their own
  // Checked only after all groups are carved, so that damage done by a later group to an earlier
  // one is seen too.
  for (size_t i = 0; i < carved.size(); ++i) {
    for (unsigned r = 0; r < kTogether; ++r) {
      const auto* bytes = static_cast<const unsigned char*>(carved[i].records[r]);
      const auto mark = static_cast<unsigned char>((i * kTogether + r) & 0xFF);
      for (size_t b = 0; b < carved[i].sizes[r]; ++b) {
        ASSERT_EQ(bytes[b], mark) << "record " << i << "." << r << " overwritten at " << b;
      }
    }
  }
  std::vector<void*> all;
  for (const Carved& c : carved) {
    all.insert(all.end(), std::begin(c.records), std::end(c.records));
  }
  // The fixed seed repeats the same shuffled order on every run of a build, so a failure can be
  // reproduced.
  std::shuffle(all.begin(), all.end(), std::mt19937(7));
  // 3060 groups of three make 9180 records, of which 4590 are released on the other thread. The
  // join comes before the rest, so the two halves do not run at the same time.
  const size_t half = all.size() / 2;
  std::thread([&all, half] {
    for (size_t i = 0; i < half; ++i) {
      Records::Release(all[i]);
    }
  }).join();
  for (size_t i = half; i < all.size(); ++i) {
    Records::Release(all[i]);
  }
}

// Runs of many records (as a start tag's attributes and their array are
// carved) keep to the same rules: each record has room of its own and goes
// on its own; runs that the open block cannot take go to a new one, and
// runs with a record too large to carve, or outside a read, go record by
// record.
TEST(XMLDocumentRecords, RunsOfRecordsStandApartAcrossBlocksAndGoOneByOne) {
  namespace Records = SSystem::SXMLRecords;
  struct Run {
    std::vector<void*> records;
    std::vector<size_t> sizes;
  };
  std::vector<Run> runs;
  const auto carve = [&runs](unsigned count, unsigned seed, size_t large) {
    Run run;
    for (unsigned i = 0; i < count; ++i) {
      // The large size, if there is one, goes to the middle record, so it has ordinary neighbours
      // on both sides in the longer runs. The others take even sizes from 2 to 600.
      run.sizes.push_back(i == count / 2 && large != 0 ? large : 2 * ((seed + i * 7) % 300 + 1));
    }
    run.records.resize(count);
    Records::AllocateSeveral(run.records.data(), run.sizes.data(), count);
    for (unsigned i = 0; i < count; ++i) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(run.records[i]) % 8, 0u);
      std::memset(run.records[i], static_cast<int>((runs.size() + i) & 0xFF), run.sizes[i]);
    }
    runs.push_back(std::move(run));
  };
  {
    const Records::ReadingScope reading;
    for (unsigned n = 0; n < 400; ++n) {
      // Runs hold 1 to 97 records. Every fiftieth gets a record of 3000 bytes; for n = 0 the run
      // consists of that record alone.
      carve(1 + n % 97, n, n % 50 == 0 ? 3000 : 0);
    }
  }
  carve(20, 3, 0);  // outside a read: blocks of their own
  std::vector<void*> all;
  for (size_t r = 0; r < runs.size(); ++r) {
    for (size_t i = 0; i < runs[r].records.size(); ++i) {
      const auto* bytes = static_cast<const unsigned char*>(runs[r].records[i]);
      const auto mark = static_cast<unsigned char>((r + i) & 0xFF);
      for (size_t b = 0; b < runs[r].sizes[i]; ++b) {
        ASSERT_EQ(bytes[b], mark) << "run " << r << " record " << i << " overwritten at " << b;
      }
      all.push_back(runs[r].records[i]);
    }
  }
  std::shuffle(all.begin(), all.end(), std::mt19937(11));
  const size_t half = all.size() / 2;
  std::thread([&all, half] {
    // The first half is released inside this scope and the second half without it, so both ways of
    // releasing meet records from the same runs.
    const Records::ReleasingScope releasing;
    for (size_t i = 0; i < half; ++i) {
      Records::Release(all[i]);
    }
  }).join();
  for (size_t i = half; i < all.size(); ++i) {
    Records::Release(all[i]);
  }
}

// Records carved side by side with texts of any length still stand at their
// type's alignment, a node class that needs 16 bytes included.
class WideDocument : public SXMLDocument {
 public:
  SXMLDocument* NewDocument() override { return new WideDocument; }
  // The member raises the alignment of the whole class to at least 16, more than the 8 that the
  // tests above ask of ordinary records.
  alignas(16) long double m_rWide = 0;
};

TEST(XMLDocumentRecords, CarvedRecordsKeepTheirTypesAlignment) {
  std::string text = "<list>";
  for (int i = 0; i < 200; ++i) {
    // One to seven letters, used in tags, attribute names, values and texts, so the records that
    // follow start after texts of changing length.
    const std::string n(static_cast<size_t>(1 + i % 7), 'x');
    text += "<i" + n + " a" + n + "=\"" + n + "\" b=\"" + n + n + "\">" + n + "</i" + n + ">";
  }
  text += "</list>";
  WideDocument document;
  ASSERT_EQ(ZorvikTest::ReadText(document, text, nullptr), 0);
  const SXMLDocument& list = *document.m_arrayChildren[0];
  ASSERT_EQ(list.m_arrayChildren.GetLength(), 200u);
  const auto alignedTo = [](const void* record, size_t alignment) {
    return reinterpret_cast<uintptr_t>(record) % alignment == 0;
  };
  for (const SXMLDocument* item : list.m_arrayChildren) {
    // Elements and their text children are made by NewDocument and need the wide alignment;
    // attribute values are asked only for that of their own type.
    ASSERT_TRUE(alignedTo(item, alignof(WideDocument)));
    ASSERT_TRUE(alignedTo(item->m_arrayChildren[0], alignof(WideDocument)));
    for (unsigned a = 0; a < item->m_arrayAttributes.GetLength(); ++a) {
      ASSERT_TRUE(alignedTo(item->m_arrayAttributes.GetValueAt(a),
                            alignof(SXMLDocument::AttributeValue)));
    }
  }
}

// A read node deleted twice must not free its block while other records of
// the document still use it: the checked build stops there (the sanitizer
// build already at the read of the released record).
TEST(XMLDocumentRecords, ReleasingARecordTwiceIsFatalInTheCheckedBuild) {
#ifdef ZORVIK_CHECKED_BUILD
  // In this style the child process runs the test program again from its start and does not go on
  // from a fork, which matters because other tests here start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The first delete destroys b and releases its record. The second release calls the class's
  // operator delete directly, so that no destructor runs on the dead node. The other nodes still
  // use the block at that moment. Either message ends the test well: that of the checked build or
  // that of the sanitizer.
  EXPECT_DEATH(
      {
        SXMLDocument document;
        ZorvikTest::ReadText(document, "<a><b/><c/></a>", nullptr);
        SXMLDocument* b = document.m_arrayChildren[0]->m_arrayChildren[0];
        delete b;
        SXMLDocument::operator delete(b);
      },
      "released twice|use-after-poison");
#else
  GTEST_SKIP() << "fatal only in the checked build";
#endif
}

TEST(XMLDocumentClass, AnswersForItsRecordsAndServesAsItsOwnErrorSink) {
  SXMLDocument document;
  EXPECT_STREQ(document.GetClassName(), "SSystem::SXMLDocument");
  EXPECT_STREQ(document.GetParserName(), "xml parser");
  for (const VKLRuntimeClass* record :
       {&SXMLDocument::m_RuntimeClass, &SSystem::SObject::m_RuntimeClass,
        &VKLObject::m_RuntimeClass, &SSystem::SParserErrorInterface::m_RuntimeClass}) {
    EXPECT_TRUE(document.IsKindOf(record)) << record->m_pszClassName;
  }
  // With several bases the error interface may lie at another address than the document itself.
  // The next check compares the result with the language's own conversion, which a plain copy of
  // the document's address could fail.
  auto* sink = static_cast<SSystem::SParserErrorInterface*>(
      document.DynamicCast(&SSystem::SParserErrorInterface::m_RuntimeClass));
  EXPECT_EQ(sink, static_cast<SSystem::SParserErrorInterface*>(&document));
  EXPECT_EQ(vkl_cast<SXMLDocument>(&document), &document);

  ZorvikTest::TraceCapture trace;
  SXMLDocument other;
  // An element still open at the end of the input is no error, so this returns 0. The wrong end
  // tag in the next call is one.
  EXPECT_EQ(ZorvikTest::ReadText(other, "<a>", &document), 0);
  EXPECT_EQ(ZorvikTest::ReadText(other, "<a></b>", &document), 1);
  // The document was passed as the logger of another document's read. The line in the trace begins
  // with the name that GetParserName gave above.
  EXPECT_TRUE(trace.Contains("xml parser error: <a> に対応しない </b> です")) << trace.All();
}

}  // namespace
