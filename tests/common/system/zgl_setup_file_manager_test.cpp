// The install log: directories nested under the deepest recorded one, files
// found again whatever their case, and logs loaded from disk.
#include "common/system/zgl_setup_file_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_stream.h"
#include "support/temp_directory.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::ZGLSetupFileManager;

// The log as compact text: directory(path)[children] and file(path); "*"
// after a directory's path marks created="1".
std::string SetupShape(const SXMLDocument& node) {
  std::string text;
  for (unsigned i = 0; i < node.m_arrayChildren.GetLength(); ++i) {
    const SXMLDocument* child = node.m_arrayChildren[i];
    // The null test comes first because child arrays may hold null entries. Anything but an
    // element, such as text, is left out of the shape.
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    text += child->m_strTag.GetMultiByte();
    // The root has no path attribute and so prints as "setup()".
    text += "(" + std::string(child->GetAttrString(u"path").GetMultiByte());
    // Directories from a loaded log without the attribute print no star, which tells them from
    // those that AddFile created: "C:\App" beside "data*".
    text += child->GetAttrString(u"created") == u"1" ? "*" : "";
    text += ")";
    if (child->m_arrayChildren.GetLength() != 0) {
      text += "[" + SetupShape(*child) + "]";
    }
  }
  return text;
}

TEST(SetupFileManagerTest, DirectoriesAndFiles) {
  const struct {
    const char* title;
    const char* log;  // loaded first, or null for an empty log
    // Added in order to one manager. In the second case four names give three file elements, as
    // the last is a.bin in other case. In the Linux case bin and share/a stay side by side, since
    // their common parent /opt/app was never recorded, and top.txt without a directory goes right
    // under setup.
    std::vector<std::u16string> files;
    const char* shape;
  } cases[] = {
      {"an empty log", nullptr, {u"C:\\App\\data\\a.bin"},
       "setup()[directory(C:\\App\\data*)[file(a.bin)]]"},
      {"case does not matter; deeper paths nest", nullptr,
       {u"C:\\App\\data\\a.bin", u"c:\\app\\data\\b.bin", u"C:\\App\\data\\sub\\c.bin",
        u"C:\\APP\\DATA\\A.BIN"},
       "setup()[directory(C:\\App\\data*)[file(a.bin)file(b.bin)directory(sub*)[file(c.bin)]]]"},
      {"a recorded parent holds the new directory",
       "<setup><directory path='C:\\App'><file path='x.exe'/></directory></setup>",
       {u"C:\\App\\data\\a.bin", u"C:/App/x.exe"},
       "setup()[directory(C:\\App)[file(x.exe)directory(data*)[file(a.bin)]]]"},
      {"Linux paths, both separators", nullptr,
       {u"/opt/app/bin/run", u"/opt/app/bin\\tool", u"/opt/app/share/a/b.dat", u"top.txt"},
       "setup()[directory(/opt/app/bin*)[file(run)file(tool)]directory(/opt/app/share/a*)"
       "[file(b.dat)]file(top.txt)]"},
      {"a recorded file with a directory part is found by its name",
       "<setup><directory path='/srv'><file path='old/x.bin'/></directory></setup>",
       {u"/srv/X.BIN"}, "setup()[directory(/srv)[file(old/x.bin)]]"},
      {"a name that only begins like a directory is no child of it",
       "<setup><directory path='/opt/ap'/></setup>", {u"/opt/app/a"},
       "setup()[directory(/opt/ap)directory(/opt/app*)[file(a)]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ZGLSetupFileManager manager;
    // With a null log the document stays empty, and the first AddFile has to make the setup
    // element too.
    if (c.log != nullptr) {
      ASSERT_EQ(manager.m_document.ReadDocument(c.log, std::strlen(c.log), nullptr), 0);
    }
    for (const std::u16string& file : c.files) {
      SXMLDocument* element = manager.AddFile(file.c_str());
      ASSERT_NE(element, nullptr);
      // Comparing pointers demands the very same element, not an equal one. A duplicate would also
      // show up in the shape below.
      EXPECT_EQ(element, manager.AddFile(file.c_str()));  // found again, nothing added
    }
    EXPECT_EQ(SetupShape(manager.m_document), c.shape);
  }
}

TEST(SetupFileManagerTest, RootAndLoading) {
  ZGLSetupFileManager manager;
  SXMLDocument* setup = manager.AddDirectory(u"");
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->m_strTag, u"setup");
  // Null means the same as the empty path: the root element, which the first call created.
  EXPECT_EQ(manager.AddDirectory(nullptr), setup);
  // A path with a trailing slash must also be found again by the second call instead of being
  // added twice.
  EXPECT_EQ(manager.AddDirectory(u"/a/b/"), manager.AddDirectory(u"/a/b/"));

  ZorvikTest::TempDirectory temp;
  const std::string path = temp / "install.log";
  // The unnamed stream is closed at the end of the statement, so Load finds the complete log.
  std::ofstream(path) << "<setup><directory path='/opt/x'><file path='f'/></directory></setup>";
  // A fresh manager, so that /a/b from above cannot appear in the loaded shape.
  ZGLSetupFileManager loaded;
  ASSERT_EQ(loaded.Load(SSystem::SString(path.c_str()).GetString()), 0);
  EXPECT_EQ(loaded.m_strLogPath.GetMultiByte(), path);
  EXPECT_EQ(SetupShape(loaded.m_document), "setup()[directory(/opt/x)[file(f)]]");
  ZGLSetupFileManager missing;
  EXPECT_NE(missing.Load(SSystem::SString((temp / "none.log").c_str()).GetString()), 0);
  // The path is stored after a successful load, as checked above, but stays empty after a failed
  // one.
  EXPECT_TRUE(missing.m_strLogPath.IsEmpty());
}

}  // namespace
