// "File" through scripts over a temporary folder: state and permission bits
// as the file system has them, names derived from the path, the absolute
// path, deletion, directory creation, renaming, listings with wildcards and
// the last-write time in UTC across a daylight-saving change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pl_stream_test_support.h"
#include "support/scoped_env.h"

namespace {

// Runs short scripts against real files and compares the script's result as text, while the C++
// side prepares the disk with mkdir, chmod and utimensat. In the scripts $D stands for the test's
// folder, and an expected text that starts with "!" is an error message. The table tests call
// TearDown and SetUp before each row so that no script state carries over, but files made ahead of
// the loop are still there for the rows. Listing results are sorted before comparison, because the
// order within directories or within files is not fixed.
class PLFileClassTest : public PalimorTest::StreamClassTest {
 protected:
  // ASSERT_EQ leaves only this helper when mkdir fails; the calling test is marked as failed but
  // goes on. The parent must already exist, so nested folders are made from the outside in.
  void MakeDirectory(const std::string& name) const { ASSERT_EQ(0, mkdir((folder / name).c_str(), 0755)); }
  // The blank-separated words of text in sorted order.
  static std::string Sorted(const std::string& text) {
    std::istringstream in(text);
    // The stream iterators split at any white space and skip runs of it, so the trailing blank the
    // scripts leave adds no empty word. A file name containing a blank would come apart.
    std::vector<std::string> words{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    std::sort(words.begin(), words.end());
    std::string joined;
    for (const std::string& word : words) {
      joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
  }
  // Gives an empty string when getcwd fails, for instance because the path does not fit the
  // buffer.
  static std::string CurrentDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "";
  }
};

TEST_F(PLFileClassTest, MissingPathsAndNames) {
  const Row rows[] = {
      {"var f = new File('$D/none.txt'); result = f.exists() + ',' + f.isFile() + ',' + f.isDirectory() + ','"
       "+ f.canRead() + ',' + f.length() + ',' + f.lastModified();",
       "false,false,false,false,0,0"},
      {"var f = new File('a/b\\\\c.txt'); result = f.getName() + '|' + f.getParent();", "c.txt|a/b"},
      {"var f = new File('c.txt'); result = f.getName() + '|' + f.getParent() + '|' + f;", "c.txt||c.txt"},
      {"var f = new File('\\\\c.txt'); result = f.getName() + '|' + f.getParent() + '|';", "c.txt||"},
      {"var f = new File('dir/'); result = f.getName() + '|' + f.getParent();", "|dir"},
      {"var f = new File(); result = f.exists() + '|' + f.getName() + '|';", "false||"},
      {"result = new File('/x/y').getAbsolutePath();", "/x/y"},
      {"result = new File('http://host/x').getAbsolutePath();", "http://host/x"},
  };
  for (const Row& row : rows) {
    // The framework has already run SetUp once and will run TearDown at the end, so the pair goes
    // in this order to keep the calls balanced.
    TearDown();
    SetUp();
    EXPECT_EQ(row.expected, RunIn(row.source)) << row.source;
  }
  // Relative paths are completed from the process's working directory, not the test's folder, and
  // the file need not exist.
  EXPECT_EQ(CurrentDirectory() + "/c.txt", RunFresh("result = new File('c.txt').getAbsolutePath();"));
  EXPECT_EQ(CurrentDirectory() + "/a/b", Run("result = new File('a/b').getAbsolutePath();", false));
}

TEST_F(PLFileClassTest, StateAndPermissionBits) {
  WriteFile("plain.txt", "12345");
  WriteFile(".hidden", "");
  MakeDirectory("sub");
  struct Case {
    mode_t mode;
    const char* expected;  // canRead, canWrite, canExecute
  };
  // A permission counts as given when the owner, group or others bit is set, whoever runs the
  // test: 0040 has only the group's read bit and still answers canRead with true. A check of what
  // the current user may really do would give other answers here, above all for root.
  const Case cases[] = {
      {0644, "true,true,false"}, {0400, "true,false,false"}, {0040, "true,false,false"},
      {0002, "false,true,false"}, {0100, "false,false,true"}, {0001, "false,false,true"}, {0000, "false,false,false"},
  };
  for (const Case& each : cases) {
    ASSERT_EQ(0, chmod((folder / "plain.txt").c_str(), each.mode));
    // The File is created after the chmod, since its state is taken from the disk at that point
    // and not at each question.
    EXPECT_EQ(each.expected, RunFresh("var f = new File('$D/plain.txt'); result = f.canRead() + ',' + f.canWrite() + ',' + f.canExecute();"))
        << std::oct << each.mode;
  }
  // The last case leaves the file with no permissions at all, so ordinary ones are put back before
  // the checks that follow.
  chmod((folder / "plain.txt").c_str(), 0644);
  EXPECT_EQ("true,true,false,false,5",
            RunFresh("var f = new File('$D/plain.txt'); result = f.exists() + ',' + f.isFile() + ',' + f.isDirectory()"
                     "+ ',' + f.isHidden() + ',' + f.length();"));
  // A directory reports length 0, whatever size the file system records for it.
  EXPECT_EQ("true,false,true,false,0",
            RunFresh("var f = new File('$D/sub'); result = f.exists() + ',' + f.isFile() + ',' + f.isDirectory()"
                     "+ ',' + f.isHidden() + ',' + f.length();"));
  // A leading dot in the name is what makes a file hidden.
  EXPECT_EQ("true", RunFresh("result = new File('$D/.hidden').isHidden();"));
  // The state is what the last refresh found.
  EXPECT_EQ("false,false",
            RunFresh("var f = new File('$D/later.txt'); var o = new OutputStream('$D/later.txt'); o.close();"
                  "result = f.exists() + ',' + f.isFile();"));
}

TEST_F(PLFileClassTest, LastModifiedIsUtcAcrossDaylightSaving) {
  ZorvikTest::ScopedEnv zone("TZ", "Europe/Berlin");
  // The C library must be told to read TZ again; otherwise local times could still use the earlier
  // zone.
  tzset();
  WriteFile("summer.txt", "x");
  WriteFile("epoch.txt", "x");
  // 2021-07-01 12:00:00.250 UTC, when Berlin kept summer time.
  const timespec summer[2] = {{0, UTIME_OMIT}, {1625140800, 250000000}};
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the last
  // write, here at zero.
  const timespec epoch[2] = {{0, UTIME_OMIT}, {0, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, (folder / "summer.txt").c_str(), summer, 0));
  ASSERT_EQ(0, utimensat(AT_FDCWD, (folder / "epoch.txt").c_str(), epoch, 0));
  // 1625140800 seconds and 250000000 ns make 1625140800250 ms. Berlin is two hours ahead of UTC in
  // July, so a mix-up with local time would be off by 7200000.
  EXPECT_EQ("1625140800250", RunFresh("result = new File('$D/summer.txt').lastModified();"));
  // Berlin was one hour ahead at the epoch, so the offset differs from the summer file's and one
  // fixed correction could not satisfy both checks.
  EXPECT_EQ("0", RunFresh("result = new File('$D/epoch.txt').lastModified();"));
  tzset();
}

TEST_F(PLFileClassTest, DeleteMakeAndRename) {
  // These two are made before the loop and used by rows that run after a TearDown and SetUp, so
  // the folder has to outlive that pair.
  WriteFile("a.txt", "abc");
  MakeDirectory("empty");
  // The members that change the disk also refresh the objects involved: f no longer exists after
  // delete or renameTo, and g does. mkdir needs an existing parent, while mkdirs creates the
  // missing ones and also answers true for a folder that is already there. The renamed file has
  // length 4, the size of the one int written. A null target raises an exception that a script can
  // catch by class.
  const Row rows[] = {
      {"var f = new File('$D/a.txt'); result = f.delete() + ',' + f.exists() + ',' + new File('$D/a.txt').exists();",
       "true,false,false"},
      {"var f = new File('$D/empty'); result = f.delete() + ',' + f.exists();", "true,false"},
      {"result = new File('$D/none').delete();", "false"},
      {"var f = new File('$D/one/two'); result = f.mkdir() + ',' + f.exists();", "false,false"},
      {"var f = new File('$D/one/two/three/'); result = f.mkdirs() + ',' + f.isDirectory() + ',' + new File('$D/one/two').isDirectory();",
       "true,true,true"},
      {"result = new File('$D/one').mkdirs() + ',' + new File('$D/one').mkdir();", "true,false"},
      {"var f = new File('$D/solo'); result = f.mkdir() + ',' + f.isDirectory();", "true,true"},
      {"var o = new OutputStream('$D/r1.txt'); o.writeInt(9); o.close(); var f = new File('$D/r1.txt');"
       "var g = new File('$D/r2.txt'); result = f.renameTo(g) + ',' + f.exists() + ',' + g.exists() + ','"
       "+ new File('$D/r2.txt').length();",
       "true,false,false,4"},
      {"result = new File('$D/none').renameTo(new File('$D/other'));", "false"},
      {"new File('$D/a').renameTo(null);", "!renameTo の引数が null です"},
      {"try { new File('$D/a').renameTo(null); } catch (NullPointerException e) { result = 'npe'; }", "npe"},
  };
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(InFolder(row.expected), RunIn(row.source)) << row.source;
  }
}

TEST_F(PLFileClassTest, ListingsPutDirectoriesFirstAndFilter) {
  MakeDirectory("list");
  MakeDirectory("list/d1");
  // A directory with a file's extension shows whether a filter goes by name alone or also by kind.
  MakeDirectory("list/d2.txt");
  WriteFile("list/f1.txt", "");
  WriteFile("list/f2.log", "");
  WriteFile("list/f3.txt", "x");
  // Every directory name comes before every file name.
  EXPECT_EQ("true",
            RunFresh("var n = new File('$D/list').list(); var files = false; var ok = true;"
                     "for (var i = 0; i < n.length(); i++) { var d = new File('$D/list/' + n[i]).isDirectory();"
                     "if (d && files) ok = false; if (!d) files = true; } result = ok;"));
  // Script helper that joins the names with blanks, the form Sorted takes apart again.
  const std::string names = "function names(n) { var t = ''; for (var i = 0; i < n.length(); i++) t += n[i] + ' ';"
                            "return t; }";
  // list() includes the "." and ".." entries, so even an empty directory does not list as empty.
  EXPECT_EQ(". .. d1 d2.txt f1.txt f2.log f3.txt", Sorted(RunFresh(names + "result = names(new File('$D/list').list());")));
  // The pattern is matched against names only, so the directory d2.txt passes as well.
  EXPECT_EQ("d2.txt f1.txt f3.txt", Sorted(RunFresh(names + "result = names(new File('$D/list').list('*.txt'));")));
  // listFiles() leaves directories out, including "." and "..", and returns File objects instead
  // of names.
  EXPECT_EQ("f1.txt f2.log f3.txt",
            Sorted(RunFresh("var n = new File('$D/list').listFiles(); var t = '';"
                            "for (var i = 0; i < n.length(); i++) t += n[i].getName() + ' '; result = t;")));
  // The question mark stands for one character, which selects f1.txt and f3.txt. exists() on an
  // element shows that it carries the folder's path and not just the bare name.
  EXPECT_EQ("2,true", RunFresh("var n = new File('$D/list').listFiles('f?.txt'); result = n.length() + ',' + n[0].exists();"));
  EXPECT_EQ("1", RunFresh("result = new File('$D/list').listFiles('f3*')[0].length();"));
  EXPECT_EQ("0", RunFresh("result = new File('$D/list/d1').listFiles().length();"));
  // A folder that does not exist gives an empty array, so a script can ask for the length without
  // a null check.
  EXPECT_EQ("0", RunFresh("result = new File('$D/none').list().length();"));
}

TEST_F(PLFileClassTest, ThisChecks) {
  for (const char16_t* member : {u"exists", u"lastModified", u"listFiles", u"getAbsolutePath", u"mkdirs"}) {
    Palimor::PLObject* other = context->NewString(u"x");
    // A script's f.exists() would always supply a File, so the member is called directly with a
    // String as its this object.
    EXPECT_EQ("raised: File." + PalimorTest::U8(member) + " 関数の this が File ではありません",
              CallDirectly(u"File", member, other, {}));
    context->ReleaseObject(other);
  }
}

}  // namespace
