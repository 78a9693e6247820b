// SString: storage, conversion, comparison, substrings and paths.
#include "common/system/s_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_xml_records.h"
#include "support/string_conversions.h"

namespace {

using SSystem::SString;

using ZorvikTest::Text;

// Counts the blocks handed out through the allocation hook.
class HookCounter {
 public:
  HookCounter() {
    s_count = 0;
    m_previous = vkl_stub_malloc;
    vkl_stub_malloc = [](size_t size) {
      ++s_count;
      return std::malloc(size);
    };
  }
  ~HookCounter() { vkl_stub_malloc = m_previous; }
  static inline int s_count = 0;

 private:
  void* (*m_previous)(size_t);
};

TEST(SStringTest, DefaultStringHasNoBufferAndReadsEmpty) {
  SString string;
  EXPECT_EQ(string.GetData(), nullptr);
  EXPECT_EQ(string.GetLength(), 0u);
  EXPECT_EQ(string.GetLimit(), 0u);
  EXPECT_EQ(string.GetString()[0], 0);
  EXPECT_STREQ(SString::m_RuntimeClass.m_pszClassName, "SSystem::SString");
}

TEST(SStringTest, StringsAndTheirBuffersComeFromTheHooks) {
  HookCounter counter;
  SString* string = new SString(u"abc");
  EXPECT_EQ(HookCounter::s_count, 2);  // the object and its text
  EXPECT_STREQ(string->GetMultiByte(), "abc");
  EXPECT_EQ(HookCounter::s_count, 3);  // the multibyte copy
  delete string;
}

// Counts every call of the release hook, a null block included, while it
// lives; the blocks it releases come from std::malloc (the allocation hook
// is pointed there too), so nothing made outside its scope may go inside it.
class ReleaseCounter {
 public:
  ReleaseCounter() : m_previousMalloc(vkl_stub_malloc), m_previousFree(vkl_stub_free) {
    s_calls = 0;
    s_blocks = 0;
    vkl_stub_malloc = std::malloc;
    vkl_stub_free = [](void* block) {
      ++s_calls;
      s_blocks += block != nullptr ? 1 : 0;
      std::free(block);
    };
  }
  ~ReleaseCounter() {
    vkl_stub_malloc = m_previousMalloc;
    vkl_stub_free = m_previousFree;
  }
  ReleaseCounter(const ReleaseCounter&) = delete;
  ReleaseCounter& operator=(const ReleaseCounter&) = delete;
  static inline int s_calls = 0;
  static inline int s_blocks = 0;

 private:
  void* (*m_previousMalloc)(size_t);
  void (*m_previousFree)(void*);
};

// A string's destructor releases what it holds and nothing else: a cache of
// the multibyte form that was never filled (or was emptied by a change, which
// keeps its block) costs no call of the release hook.
TEST(SStringTest, DestructionReleasesExactlyTheBlocksHeld) {
  const struct {
    const char* name;
    void (*make)(std::optional<SString>& string);
    int blocks;
  } cases[] = {
      {"no buffer", [](std::optional<SString>& s) { s.emplace(); }, 0},
      {"emptied", [](std::optional<SString>& s) { s.emplace(u"abc").Empty(); }, 0},
      {"text", [](std::optional<SString>& s) { s.emplace(u"abc"); }, 1},
      {"empty cache read", [](std::optional<SString>& s) { s.emplace().GetMultiByte(); }, 0},
      {"cache filled",
       [](std::optional<SString>& s) { EXPECT_STREQ(s.emplace(u"abc").GetMultiByte(), "abc"); },
       2},
      {"cache filled, then the text changed",
       [](std::optional<SString>& s) {
         s.emplace(u"abc").GetMultiByte();
         s->Append(u'd');
         EXPECT_STREQ(s->GetMultiByte(), "abcd");
       },
       2},
      {"cache filled, then emptied",
       [](std::optional<SString>& s) {
         s.emplace(u"abc").GetMultiByte();
         s->Empty();
       },
       1},
      {"cache swapped away",
       [](std::optional<SString>& s) {
         SString other(u"xy");
         other.GetMultiByte();
         s.emplace(u"abc").Swap(other);
         EXPECT_STREQ(s->GetMultiByte(), "xy");
       },
       2},
      {"moved from",
       [](std::optional<SString>& s) {
         SString from(u"abc");
         from.GetMultiByte();
         s.emplace(std::move(from));
       },
       2},
      {"carved", [](std::optional<SString>& s) { s.emplace().AssignCarved(u"abc", 3); }, 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const ReleaseCounter counter;
    std::optional<SString> string;
    test.make(string);
    const int callsBefore = ReleaseCounter::s_calls;
    const int blocksBefore = ReleaseCounter::s_blocks;
    string.reset();
    EXPECT_EQ(ReleaseCounter::s_blocks - blocksBefore, test.blocks);
    EXPECT_EQ(ReleaseCounter::s_calls - callsBefore, test.blocks);
  }
}

TEST(SStringTest, AssignCopiesExactlyAndNullReleases) {
  SString string;
  string.Assign(u"hello", 3);
  EXPECT_EQ(Text(string), u"hel");
  EXPECT_EQ(string.GetLimit(), 4u);  // exactly length + 1
  string.Assign(u"hi");
  EXPECT_EQ(Text(string), u"hi");
  EXPECT_EQ(string.GetLimit(), 4u);  // a fitting text keeps the buffer
  string.Assign(nullptr);
  EXPECT_EQ(string.GetData(), nullptr);
  EXPECT_EQ(string.GetLimit(), 0u);
  // A source without buffer empties the target and releases its buffer.
  SString target(u"xyz");
  target = SString();
  EXPECT_EQ(target.GetData(), nullptr);
}

TEST(SStringTest, AssignAndAppendSurviveTheirOwnText) {
  SString string(u"abcdef");
  string.Assign(string.GetData() + 2);
  EXPECT_EQ(Text(string), u"cdef");
  SString growing(u"abc");
  ASSERT_EQ(growing.GetLimit(), 4u);
  growing.Append(growing.GetString());  // the source moves when the buffer grows
  EXPECT_EQ(Text(growing), u"abcabc");
  growing.Append(growing.GetString() + 4, 2);
  EXPECT_EQ(Text(growing), u"abcabcbc");
}

// A carved text (the strings of a document being read) goes through every
// change as a text in a block of its own does, and each buffer goes back
// where it came from (the sanitizer and the engine heap's checks catch a
// carved buffer freed or reallocated as a heap block). A read shares one
// carved text among strings of the same units: a change of one, even one
// that needs no room, must leave the others as they were.
TEST(SStringTest, CarvedTextChangesAsAnyText) {
  struct Case {
    const char* name;
    std::function<void(SString&)> change;
  };
  const Case cases[] = {
      {"nothing", [](SString&) {}},
      {"append a unit", [](SString& s) { s.Append(u'g'); }},
      {"append its own text", [](SString& s) { s.Append(s.GetString() + 1, 3); }},
      {"assign its own tail", [](SString& s) { s.Assign(s.GetString() + 2); }},
      {"assign overlapping", [](SString& s) { s.AssignOverlapping(s.GetString() + 1, 100); }},
      {"cut", [](SString& s) { s.SetLength(2); }},
      {"extend", [](SString& s) { s.SetLength(8); }},
      {"write into a buffer",
       [](SString& s) {
         char16_t* buffer = s.GetBuffer(12);
         buffer[6] = u'x';
         buffer[7] = 0;
         s.ReleaseBuffer();
       }},
      {"release the buffer as it is", [](SString& s) { s.ReleaseBuffer(); }},
      {"reserve", [](SString& s) { s.Reserve(40); }},
      {"empty", [](SString& s) { s.Empty(); }},
      {"copy another", [](SString& s) { s = SString(u"other"); }},
      {"decode bytes", [](SString& s) { s.FromMultiByte("bytes"); }},
      {"in place", [](SString& s) {
         s.MakeUpper();
         s.Reverse();
       }},
      {"lower case", [](SString& s) { s.MakeLower(); }},
      {"replace a unit", [](SString& s) { s.Replace(u'b', u'x'); }},
      {"write through the data", [](SString& s) { s.GetData()[1] = u'z'; }},
      {"release the buffer shorter", [](SString& s) { s.ReleaseBuffer(3); }},
      {"carve again", [](SString& s) { s.AssignCarved(u"again", 5); }},
  };
  for (const bool reading : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (reading ? ", while reading" : ", alone"));
      SString plain(u"abcdef");
      c.change(plain);
      std::optional<SSystem::SXMLRecords::ReadingScope> scope;
      if (reading) {
        scope.emplace();
      }
      SString carved;
      carved.AssignCarved(u"abcdef", 6);
      EXPECT_EQ(carved.GetLimit(), 0u);
      c.change(carved);
      EXPECT_EQ(Text(carved), Text(plain));
      EXPECT_EQ(carved.GetLength(), plain.GetLength());
      SString copy(carved);
      EXPECT_EQ(Text(copy), Text(plain));
      SSystem::SXMLRecords::SharedTexts shared;
      SString first;
      SString second;
      first.AttachCarved(shared.Carve(u"abcdef", 6), 6);
      second.AttachCarved(shared.Carve(u"abcdef", 6), 6);
      EXPECT_EQ(first.GetString() == second.GetString(), reading);
      c.change(first);
      EXPECT_EQ(Text(first), Text(plain));
      EXPECT_EQ(Text(second), u"abcdef");
    }
  }
}

// A path normalized in place leaves the strings that share its carved text
// as they were; a text carved while no block is open is for one string alone.
TEST(SStringTest, SharedCarvedPathNormalizesApart) {
  SSystem::SXMLRecords::SharedTexts shared;
  SString alone;
  alone.AttachCarved(shared.Carve(u"a/./b/", 6), 6);
  std::optional<SSystem::SXMLRecords::ReadingScope> scope;
  scope.emplace();
  SString first;
  SString second;
  first.AttachCarved(shared.Carve(u"a/./b/", 6), 6);
  second.AttachCarved(shared.Carve(u"a/./b/", 6), 6);
  EXPECT_NE(first.GetString(), alone.GetString());
  ASSERT_EQ(first.GetString(), second.GetString());
  first.NormalizePath();
  EXPECT_EQ(Text(first), u"a/b/");
  EXPECT_EQ(Text(second), u"a/./b/");
  scope.reset();
  // The block went from the open ones: a new read shares nothing with it.
  const SSystem::SXMLRecords::ReadingScope again;
  SString third;
  third.AttachCarved(shared.Carve(u"a/./b/", 6), 6);
  EXPECT_NE(third.GetString(), second.GetString());
  EXPECT_EQ(Text(third), u"a/./b/");
}

// Carved texts of one read lie side by side, and outlive the read and the
// thread that read them wherever they are moved.
TEST(SStringTest, CarvedTextsLieTogetherAndGoAnywhere) {
  std::vector<SString> taken;
  std::thread([&taken] {
    const SSystem::SXMLRecords::ReadingScope scope;
    SString tag;
    SString value;
    tag.AssignCarved(u"item", 4);
    value.AssignCarved(u"12", 2);
    EXPECT_LT(value.GetString() - tag.GetString(), 32);
    EXPECT_GT(value.GetString(), tag.GetString());
    for (int i = 0; i < 2000; ++i) {
      SString text;
      text.AssignCarved(u"text of a node", static_cast<unsigned>(4 + i % 10));
      taken.push_back(std::move(text));
    }
    taken.push_back(std::move(tag));
    SString swapped(u"plain");
    swapped.Swap(value);
    taken.push_back(std::move(swapped));
  }).join();
  ASSERT_EQ(taken.size(), 2002u);
  EXPECT_EQ(Text(taken[2000]), u"item");
  EXPECT_EQ(Text(taken[2001]), u"12");
  EXPECT_EQ(Text(taken[1999]), std::u16string(u"text of a node").substr(0, 4 + 1999 % 10));
  taken[5].Append(u" grown");
  EXPECT_EQ(Text(taken[5]), u"text of a grown");
  std::thread([&taken] { taken.erase(taken.begin(), taken.begin() + 1000); }).join();
  taken.clear();
}

TEST(SStringTest, AssignOverlappingStaysInTheBuffer) {
  SString string(u"0123456789");
  char16_t* buffer = string.GetData();
  string.AssignOverlapping(buffer + 4, 100);  // cut to what the buffer holds
  EXPECT_EQ(string.GetData(), buffer);
  EXPECT_EQ(Text(string), u"456789");
  string.AssignOverlapping(string.GetData() + 1);
  EXPECT_EQ(Text(string), u"56789");
  string.AssignOverlapping(u"outside");
  EXPECT_EQ(Text(string), u"outside");
}

TEST(SStringTest, ReleaseBufferCutsToTheLimit) {
  struct Case {
    int length;
    bool zeroAtSix;
    const char16_t* expected;
  };
  const Case cases[] = {
      {3, false, u"abc"},  {-1, true, u"abcdef"}, {-1, false, u"abcdefghij"},
      {0, false, u""},     {11, false, u"abcdefghij"}, {500, false, u"abcdefghij"},
  };
  for (const Case& c : cases) {
    SString string;
    char16_t* buffer = string.GetBuffer(10);
    ASSERT_EQ(string.GetLimit(), 11u);
    for (int i = 0; i < 11; ++i) {
      buffer[i] = static_cast<char16_t>(u'a' + i);  // no terminator anywhere
    }
    if (c.zeroAtSix) {
      buffer[6] = 0;
    }
    string.ReleaseBuffer(c.length);
    EXPECT_EQ(Text(string), c.expected) << c.length;
    EXPECT_EQ(string.GetString()[string.GetLength()], 0);
  }
  SString none;
  none.ReleaseBuffer(5);  // without buffer nothing happens
  EXPECT_EQ(none.GetLength(), 0u);
}

TEST(SStringTest, MultiByteIsUtf8AndTheCopyFollowsChanges) {
  SString string("日本語 text");
  EXPECT_EQ(Text(string), u"日本語 text");
  SSystem::SArray<char> out;
  const char* bytes = string.ConvertToMultiByte(out);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(out.GetLength(), 14u);
  EXPECT_EQ(bytes[14], 0);
  EXPECT_EQ(std::string(bytes), "日本語 text");
  string.ToMultiByteString(out);
  EXPECT_EQ(out.GetLength(), 15u);  // the terminator counts

  EXPECT_STREQ(string.GetMultiByte(), "日本語 text");
  string.Append(u'!');
  EXPECT_STREQ(string.GetMultiByte(), "日本語 text!");
  string.MakeUpper();
  EXPECT_STREQ(string.GetMultiByte(), "日本語 TEXT!");

  SString empty;
  EXPECT_EQ(empty.ConvertToMultiByte(out), nullptr);
  EXPECT_EQ(out.GetLength(), 0u);
  EXPECT_EQ(empty.ToMultiByteString(out).GetLength(), 0u);
  EXPECT_STREQ(empty.GetMultiByte(), "");

  SString cut("abcdef", 3);
  EXPECT_EQ(Text(cut), u"abc");
  cut.FromMultiByte(nullptr);
  EXPECT_EQ(cut.GetData(), nullptr);
}

TEST(SStringTest, AppendingIgnoresNullAndGrowsGeometrically) {
  SString string(u"a");
  string.Append(static_cast<const char16_t*>(nullptr));
  string.Append(u"");
  string.Append(static_cast<const char*>(nullptr));
  string.Append(SString());
  EXPECT_EQ(Text(string), u"a");
  string.Append("bc");
  string.Append(SString(u"d"));
  string.Append(u'e');
  EXPECT_EQ(Text(string), u"abcde");
  EXPECT_EQ(Text(string + u"f"), u"abcdef");
  EXPECT_EQ(Text(string + SString(u"g")), u"abcdeg");

  HookCounter counter;  // counts fresh blocks; growth goes through realloc
  SString built;
  unsigned changes = 0;
  unsigned limit = 0;
  for (int i = 0; i < 10000; ++i) {
    built.Append(u'x');
    if (built.GetLimit() != limit) {
      ++changes;
      limit = built.GetLimit();
    }
  }
  EXPECT_EQ(built.GetLength(), 10000u);
  EXPECT_LT(changes, 40u);
}

TEST(SStringTest, RepeatReverseAndMultiply) {
  struct Case {
    const char16_t* text;
    int count;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"ab", 3, u"ababab"}, {u"ab", 1, u"ab"},  {u"ab", -2, u"baba"},
      {u"ab", -1, u"ba"},    {u"ab", 0, u""},    {u"", 5, u""},
  };
  for (const Case& c : cases) {
    SString string(c.text);
    EXPECT_EQ(Text(string * c.count), c.expected) << c.count;
    string.Repeat(c.count);
    EXPECT_EQ(Text(string), c.expected) << c.count;
    if (c.count == 0) {
      EXPECT_EQ(string.GetData(), nullptr);
    }
  }
  SString string(u"abc");
  string.Reverse();
  EXPECT_EQ(Text(string), u"cba");
}

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(SStringTest, StaticComparisonsAreOrdinalWithNullRules) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int sign;
    int noCaseSign;
  };
  const Case cases[] = {
      {nullptr, u"", 0, 0},     {u"", nullptr, 1, 1},     {nullptr, nullptr, 0, 0},
      {nullptr, u"a", -1, -1},  {u"abc", u"abc", 0, 0},   {u"abc", u"abd", -1, -1},
      {u"ab", u"abc", -1, -1},  {u"abc", u"ABC", 1, 0},   {u"\xFF00", u"a", 1, 1},
      {u"a_", u"A_", 1, 0},     {u"[", u"a", -1, 1},  // '[' sorts after 'A' once folded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(SString::Compare(c.a, c.b)), c.sign);
    EXPECT_EQ(Sign(SString::CompareNoCase(c.a, c.b)), c.noCaseSign);
  }
  EXPECT_EQ(SString::Compare(u"abc", u"abd"), u'c' - u'd');
}

TEST(SStringTest, MemberComparisons) {
  SString abc(u"abc");
  SString empty;
  EXPECT_EQ(abc.Compare(u"abc"), 0);
  EXPECT_EQ(abc.Compare(u"abcd"), -1);
  EXPECT_GT(abc.Compare(u"ab"), 0);
  EXPECT_EQ(abc.Compare(static_cast<const char16_t*>(nullptr)), 1);
  EXPECT_EQ(empty.Compare(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(empty.Compare(u"x"), -1);
  EXPECT_EQ(empty.Compare(u""), 0);
  // A zero unit inside the string ends the text compared, never read past.
  const SString embedded(u"ab\0cd", 5);
  EXPECT_GT(embedded.Compare(u"ab"), 0);
  EXPECT_GT(embedded.CompareNoCase(u"AB"), 0);
  EXPECT_EQ(abc.CompareNoCase(u"ABC"), 0);
  EXPECT_EQ(abc.CompareNoCase(SString(u"AB")), 1);
  EXPECT_EQ(abc.CompareNoCase(SString(u"ABCDE")), -2);
  EXPECT_LT(abc.CompareNoCase(SString(u"ABD")), 0);
  EXPECT_EQ(abc.Compare("abc"), 0);
  EXPECT_LT(abc.Compare("abd"), 0);
  EXPECT_EQ(abc.ComparePrefix(u"ab"), 0);
  EXPECT_EQ(abc.ComparePrefix(nullptr), 0);
  EXPECT_EQ(abc.ComparePrefix(u"abcd"), -static_cast<int>(u'd'));  // the terminator counts
  EXPECT_EQ(abc.ComparePrefixNoCase(u"AB"), 0);
  EXPECT_NE(abc.ComparePrefix(u"AB"), 0);
  EXPECT_TRUE(abc == SString(u"abc"));
  EXPECT_FALSE(abc == SString(u"ab"));
  EXPECT_TRUE(abc == u"abc");
}

TEST(SStringTest, FindAndSubstrings) {
  SString string(u"abcabc");
  EXPECT_EQ(string.Find(u'c'), 2);
  EXPECT_EQ(string.Find(u'c', 3), 5);
  EXPECT_EQ(string.Find(u'c', 6), -1);
  EXPECT_EQ(string.Find(u'z'), -1);
  EXPECT_EQ(string.Find(u"ca"), 2);
  EXPECT_EQ(string.Find(u"bc", 2), 4);
  EXPECT_EQ(string.Find(u"cab", 3), -1);
  EXPECT_EQ(string.FindLast(u'a'), 3);
  EXPECT_EQ(Text(string.Left(2)), u"ab");
  EXPECT_EQ(Text(string.Left(100)), u"abcabc");
  EXPECT_EQ(Text(string.Right(2)), u"bc");
  EXPECT_EQ(Text(string.Right(100)), u"abcabc");
  EXPECT_EQ(Text(SString(u"ab").Middle(3)), u"");
  EXPECT_EQ(Text(SString(u"abc").Middle(1, 100)), u"bc");
  EXPECT_EQ(Text(SString(u"abc").Middle(1, 1)), u"b");
  EXPECT_EQ(Text(SString(u"abc").Middle(0)), u"abc");
  string.Replace(u'a', u'x');
  EXPECT_EQ(Text(string), u"xbcxbc");
  SString mixed(u"MiXeD-Ä");
  mixed.MakeLower();
  EXPECT_EQ(Text(mixed), u"mixed-Ä");  // ASCII only
}

TEST(SStringTest, PathParts) {
  struct Case {
    const char16_t* path;
    const char16_t* directory;
    const char16_t* title;
    const char16_t* drive;
  };
  const Case cases[] = {
      {u"dir/name.tar.gz", u"dir/", u"name.tar", u""},
      {u"dir/name", u"dir/", u"name", u""},
      {u"c:\\data\\x.txt", u"c:\\data\\", u"x", u"c:"},
      {u"file://host/a.b/c", u"file://host/a.b/", u"c", u"file:"},
      {u"name.", u"", u"name", u""},
      {u"a/b:c", u"a/", u"b:c", u""},  // ':' after a separator is no drive
  };
  for (const Case& c : cases) {
    SString path(c.path);
    EXPECT_EQ(Text(path.GetFileDirectoryPart()), c.directory) << Text(path).size();
    EXPECT_EQ(Text(path.GetFileTitlePart()), c.title);
    EXPECT_EQ(Text(path.GetDrivePart()), c.drive);
  }
  EXPECT_EQ(SString(u"a|b").GetFileNamePosition(u'|'), 2u);
}

TEST(SStringTest, CombinePath) {
  struct Case {
    const char16_t* directory;
    const char16_t* path;
    char16_t separator;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"c:\\data", u"x.txt", u'\\', u"c:\\data\\x.txt"},
      {u"c:\\data", u"d:\\y", u'\\', u"d:\\y"},
      {u"assets://pack/dir/", u"/a", u'/', u"assets://a"},
      {u"c:\\data\\", u"\\y", u'\\', u"c:\\y"},
      {u"/home/user", u"file.txt", u'/', u"/home/user/file.txt"},
      {u"/home/user/", u"file.txt", u'/', u"/home/user/file.txt"},
      {u"/home/user", u"/etc/x", u'/', u"/etc/x"},
      {u"", u"x", u'/', u"x"},
      {u"dir", nullptr, u'/', u"dir"},
      {u"dir", u"", u'/', u"dir"},
      {u"dir", u"http://h/x", u'/', u"http://h/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(SString(c.directory).CombinePath(c.path, c.separator)), c.expected);
  }
  EXPECT_EQ(Text(SString(u"c:\\dir").CombineWildcard()), u"c:\\dir\\*.*");
  EXPECT_EQ(Text(SString(u"dir/").CombineWildcard()), u"dir/*.*");
  EXPECT_EQ(Text(SString().CombineWildcard()), u"*.*");
}

TEST(SStringTest, NormalizePath) {
  struct Case {
    const char16_t* path;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"a/./b/../c/", u"a/c/"}, {u"a/..", u"a/.."},         {u"../x/", u"x/"},
      {u"./a/", u"a/"},          {u"a/b/c/../../d", u"a/d"}, {u"a\\.\\b\\", u"a\\b\\"},
      {u"", u""},                {u"x/y/../", u"x/"},
  };
  for (const Case& c : cases) {
    SString path(c.path);
    path.NormalizePath();
    EXPECT_EQ(Text(path), c.expected);
    EXPECT_EQ(path.GetString()[path.GetLength()], 0);
  }
}

TEST(SStringTest, GetRelativePath) {
  struct Case {
    const char16_t* directory;
    const char16_t* path;
    unsigned maxUp;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"a/b/", u"a/b/c/x", 5, u"c/x"},   {u"a/b/c/", u"a/x/y", 2, u"../../x/y"},
      {u"a/b/c/", u"a/x/y", 1, u"a/x/y"}, {u"a/b/", u"a/x", 5, u"../x"},
      {u"a/b/", u"a/b", 5, u""},          {u"a/b/", nullptr, 5, u""},
      {u"a/b", u"a/b/c", 5, u"c"},        {u"x/", u"y/z", 1, u"../y/z"},
      {u"x/", u"y/z", 0, u"y/z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(SString(c.directory).GetRelativePath(c.path, c.maxUp)), c.expected)
        << SString(c.directory).GetMultiByte() << " " << SString(c.path).GetMultiByte();
  }
}

TEST(SStringTest, ReplaceByTable) {
  SString::REPLACE_PAIR pairs[] = {
      {u"&lt;", u"<"}, {u"&amp;", u"&"}, {u"&gt;", u">"}, {u"&quot;", u"\""},
  };
  SString::SortReplaceTable(pairs, 4);
  for (int i = 0; i + 1 < 4; ++i) {
    EXPECT_LT(SString::Compare(pairs[i].pszKey, pairs[i + 1].pszKey), 0);
  }
  EXPECT_EQ(Text(SString(u"a&lt;b&amp;").ReplaceByTable(pairs, 4)), u"a<b&");
  EXPECT_EQ(Text(SString(u"&quot;&gt&").ReplaceByTable(pairs, 4)), u"\"&gt&");
  EXPECT_EQ(Text(SString(u"plain").ReplaceByTable(pairs, 4)), u"plain");
}

}  // namespace
