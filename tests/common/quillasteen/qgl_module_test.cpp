// Modules: cache keys, the extension rule, the released list, code blocks
// with their label tables and index paths, the object record, and the policy
// on module names that leave the scenario's folder.
#include <filesystem>
#include <fstream>

#include "common/quillasteen/qgl_module_ptr.h"
#include "common/system/s_memory_reference_file.h"
#include "qgl_test_support.h"
#include "support/temp_directory.h"

namespace QuillasteenTest {
namespace {

using QuillasteenGL::QGLModule;

TEST(QuillasteenModuleManager, KeysComeFromTheLastPathPartInLowerCase) {
  MemoryModuleManager manager;
  // The two files differ in their number of commands, so the child count tells later which one was
  // loaded.
  manager.files["Scene\\Intro.xmlqgl"] = Module("<nop/>");
  manager.files["intro.xmlqgl"] = Module("<nop/><nop/>");
  QGLModule* first = manager.LoadModule(u"Scene\\Intro");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(u"intro", ZorvikTest::Text(first->m_strName));
  EXPECT_EQ(u"intro", ZorvikTest::Text(first->m_strTitle));
  // The name is tried as given first, and with the extension after that has failed.
  EXPECT_EQ((std::vector<std::string>{"Scene\\Intro", "Scene\\Intro.xmlqgl"}), manager.opened);
  // Another folder and other case, yet the key is again "intro": the cached module comes back with
  // a second reference.
  QGLModule* second = manager.LoadModule(u"other/INTRO");
  EXPECT_EQ(first, second);
  EXPECT_EQ(2u, manager.opened.size()) << "a cached key reads no file";
  // An extension in the name stays in the key, so "intro.xmlqgl" and "intro" are separate entries.
  QGLModule* withExtension = manager.LoadModule(u"intro.xmlqgl");
  ASSERT_NE(nullptr, withExtension);
  EXPECT_NE(first, withExtension);
  EXPECT_EQ(2u, withExtension->m_pCode->m_arrayChildren.GetLength());
  EXPECT_EQ(2, first->GetRefCount());
  EXPECT_EQ(0, manager.ReleaseModule(first));
  EXPECT_EQ(0, manager.ReleaseModule(second));
  EXPECT_EQ(0, manager.ReleaseModule(withExtension));
  // Two modules, though three references were given back: "intro" joined the list just once, with
  // its last reference.
  EXPECT_EQ(2u, manager.GetReleasedCount());
}

TEST(QuillasteenModuleManager, NamesThatFailToOpen) {
  struct Case {
    const char16_t* name;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {u"intro.", {"intro."}},  // a trailing full stop never gets the extension
      {u"dir.v2/intro", {"dir.v2/intro", "dir.v2/intro.xmlqgl"}},  // only the key's '.' counts
      {u"intro.txt", {"intro.txt"}},
  };
  for (const Case& test : cases) {
    // A new manager for each case, so the list of opened names starts empty.
    MemoryModuleManager manager;
    EXPECT_EQ(nullptr, manager.LoadModule(test.name));
    EXPECT_EQ(test.opened, manager.opened) << ZorvikTest::Utf8(test.name);
  }
}

TEST(QuillasteenModuleManager, RefusesFilesThatAreNoModules) {
  const char* texts[] = {
      "<qglx_script><code><nop></code></qglx_script>",  // XML syntax error
      "<qglx_script><other/></qglx_script>",             // no "code"
      "<script><code/></script>",                        // no "qglx_script"
      "",
  };
  for (const char* text : texts) {
    MemoryModuleManager manager;
    manager.files["bad"] = text;
    EXPECT_EQ(nullptr, manager.LoadModule(u"bad")) << text;
    // A refused file leaves no entry behind that a later load could find.
    EXPECT_EQ(0u, manager.GetCachedCount());
  }
}

TEST(QuillasteenModuleManager, The65thReleaseDeletesTheOldestUnreferencedModule) {
  MemoryModuleManager manager;
  std::vector<QGLModule*> modules;
  // Loads 65 modules, one more than the released list holds, and keeps one reference to each.
  for (int i = 0; i <= 64; ++i) {
    std::string name = "m" + std::to_string(i);
    manager.files[name] = Module("<nop/>");
    modules.push_back(manager.LoadModule(ZorvikTest::Utf16(name).GetString()));
    ASSERT_NE(nullptr, modules.back());
  }
  // Gives back m0 to m63 in this order, which makes m0 the oldest. The list is now full, and
  // nothing has been deleted.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(0, manager.ReleaseModule(modules[i]));
  }
  EXPECT_EQ(64u, manager.GetReleasedCount());
  EXPECT_EQ(65u, manager.GetCachedCount());
  // The release of m64 pushes m0 out: 65 cached modules become 64. From here on modules[0] points
  // to a deleted module and must not be used.
  EXPECT_EQ(0, manager.ReleaseModule(modules[64]));
  EXPECT_EQ(64u, manager.GetCachedCount());
  EXPECT_EQ(nullptr, manager.AcquireModule(u"m0")) << "the oldest went";
  // The key ignores case here too, and the module comes back from the list with its count raised
  // from 0 to 1.
  QGLModule* kept = manager.AcquireModule(u"M1");
  EXPECT_EQ(modules[1], kept);
  EXPECT_EQ(63u, manager.GetReleasedCount()) << "acquiring takes a module off the list";
  EXPECT_EQ(1, kept->GetRefCount());
  manager.ReleaseModule(kept);
}

TEST(QuillasteenModuleManager, AReplacedModuleLivesUntilItsLastReference) {
  MemoryModuleManager manager;
  manager.files["scene"] = Module("<nop/>");
  QGLModule* old = manager.LoadModule(u"scene");
  ASSERT_NE(nullptr, old);
  std::string text = Module("<nop/><nop/>");
  SSystem::SMemoryReferenceFile file(text.data(), static_cast<unsigned>(text.size()));
  // "dir/Scene" has the key "scene", so the new module takes the old one's place in the cache
  // while the test still holds the old one.
  QGLModule* fresh = manager.LoadModuleFromStream(&file, u"dir/Scene");
  ASSERT_NE(nullptr, fresh);
  // Adds a second reference to the new module, which is why it is released twice at the end.
  EXPECT_EQ(fresh, manager.AcquireModule(u"scene"));
  EXPECT_FALSE(manager.ContainsModule(old));
  EXPECT_EQ(1u, old->m_pCode->m_arrayChildren.GetLength()) << "still readable";
  // ReleaseModule returns 1 when it deletes the module and 0 when the module stays cached. Do not
  // touch the old pointer after this call.
  EXPECT_EQ(1, manager.ReleaseModule(old)) << "out of the cache: deleted";
  EXPECT_EQ(0, manager.ReleaseModule(fresh));
  EXPECT_EQ(0, manager.ReleaseModule(fresh));
}

TEST(QuillasteenModuleManager, ModulePointerGivesItsReferenceBack) {
  MemoryModuleManager manager;
  manager.files["a"] = Module("<nop/>");
  QGLModule* module = manager.LoadModule(u"a");
  ASSERT_NE(nullptr, module);
  {
    // The pointer takes over the reference from LoadModule without adding one, so the count stays
    // 1 inside the block and falls to 0 at its end. Another ReleaseModule here would be one too
    // many.
    QuillasteenGL::QGLModulePtr pointer(module, &manager);
    EXPECT_EQ(module, pointer.DynamicCast(&QGLModule::m_RuntimeClass));
    EXPECT_EQ(1, module->GetRefCount());
  }
  EXPECT_EQ(0, module->GetRefCount());
  EXPECT_EQ(1u, manager.GetReleasedCount());
}

TEST(QuillasteenModuleManager, NamesOutsideTheScenarioNeedThePolicy) {
  struct Case {
    const char16_t* name;
    bool plain;
  };
  // Both slashes separate parts, and ".." counts only as a whole part: "..intro" is plain, while
  // "a\..\b" is refused although it would stay inside the folder. A leading separator, a drive, a
  // scheme and an empty name are refused too.
  const Case cases[] = {
      {u"intro", true},          {u"scene/intro.xmlqgl", true}, {u"a\\b", true},   {u"..intro", true},
      {u"/etc/intro", false},    {u"\\\\host\\intro", false},   {u"../intro", false}, {u"a/../../b", false},
      {u"a\\..\\b", false},      {u"C:intro", false},           {u"http://x/intro", false}, {u"", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.plain, QuillasteenGL::QGLModuleManager::IsPlainRelativeName(test.name))
        << ZorvikTest::Utf8(test.name);
  }

  ZorvikTest::TempDirectory folder;
  std::string path = (std::filesystem::path(folder.Path()) / "intro.xmlqgl").string();
  // The unnamed stream closes at the end of this statement, so the file is complete on disk before
  // it is loaded.
  std::ofstream(path) << Module("<nop/>");
  // Cuts the 7 characters of ".xmlqgl", so the load has to add the extension itself.
  SSystem::SString name = ZorvikTest::Utf16(path.substr(0, path.size() - 7));
  QuillasteenGL::QGLModuleManager manager;
  EXPECT_EQ(nullptr, manager.LoadModule(name.GetString())) << "absolute paths are refused by default";
  // An absolute name is accepted once the policy covers the folder it lies in.
  manager.SetPolicy(SSystem::SScriptPolicy::ForDocument(ZorvikTest::Utf16(folder.Path()).GetString(), nullptr));
  QGLModule* module = manager.LoadModule(name.GetString());
  ASSERT_NE(nullptr, module);
  EXPECT_EQ(u"intro", ZorvikTest::Text(module->m_strName));
  manager.ReleaseModule(module);
  manager.SetPolicy(SSystem::SScriptPolicy::ForDocument(u"/nonexistent-folder", nullptr));
  EXPECT_EQ(nullptr, manager.LoadModule(u"/etc/hostname"));
}

class QuillasteenModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests rely on these child indexes: 0 to 2 labels, 3 the "if", 4 the nop, 5 the text, 6
    // the comment, 7 the second "a". Inside the "if", "inner" is 0 and the "while" is 1. Adding a
    // node here shifts the numbers below.
    manager.files["blocks"] = Module(
        "<label/><label id=\"b\"/><label id=\"a\"/>"
        "<if cond=\"1\"><label id=\"inner\"/><while><nop/><label id=\"deep\"/></while></if>"
        "<nop/>text<!-- note --><label id=\"a\"/>");
    module = manager.LoadModule(u"blocks");
    ASSERT_NE(nullptr, module);
  }
  void TearDown() override { manager.ReleaseModule(module); }

  MemoryModuleManager manager;
  QGLModule* module = nullptr;
};

TEST_F(QuillasteenModule, LabelTablesBelongToTheirOwnBlock) {
  QGLModule::CODE_BLOCK* code = module->GetCodeBlock();
  ASSERT_NE(nullptr, code);
  // "b" and both "a" labels; a repeated id is entered again, not merged.
  EXPECT_EQ(3u, code->labels.size()) << "a label without id is not entered";
  // The result is the label's child index in its block: 2 for the first "a", not 7.
  EXPECT_EQ(2, code->FindLabel(u"a")) << "the first of a repeated id";
  EXPECT_EQ(1, code->FindLabel(u"b"));
  EXPECT_EQ(-1, code->FindLabel(u"A"));
  EXPECT_EQ(-1, code->FindLabel(u"inner"));
  QGLModule::CODE_BLOCK* body = module->FindBlock(module->m_pCode->GetChildCode(3));
  ASSERT_NE(nullptr, body);
  EXPECT_EQ(0, body->FindLabel(u"inner"));
  // "deep" belongs to the block of the "while", one level further down; a search does not enter
  // nested blocks.
  EXPECT_EQ(-1, body->FindLabel(u"deep"));
  // The leading 0 stands for the code element itself, and 3 is the index of the "if" in it.
  EXPECT_EQ(u"0,3", ZorvikTest::Text(body->GetPathText()));
  EXPECT_EQ(nullptr, module->FindBlock(module->m_pCode->GetChildCode(4))) << "no children, no block";
  EXPECT_EQ(nullptr, module->FindBlock(nullptr));
}

TEST_F(QuillasteenModule, IndexPathsNameElements) {
  QuillasteenGL::QGLCode* code = module->m_pCode;
  QuillasteenGL::QGLCode* ifElement = code->GetChildCode(3);
  struct Case {
    const char16_t* path;
    QuillasteenGL::QGLCode* element;
  };
  // "0,3,1,1" goes from the code element to the "if", its "while" and the label "deep".
  // "0,3,1,0,0" asks for a child of a nop and gives null, as do an index past the end, a negative
  // one and one too large for an integer.
  const Case cases[] = {
      {u"0", code},
      {nullptr, code},
      {u"0,3", ifElement},
      {u"0,3,1", ifElement->GetChildCode(1)},
      {u"0,3,1,1", ifElement->GetChildCode(1)->GetChildCode(1)},
      {u"0,99", nullptr},
      {u"0,-1", nullptr},
      {u"0,3,1,0,0", nullptr},
      {u"0,3x,1", ifElement},  // reading stops at anything else
      {u"0,5", code->GetChildCode(5)},
      {u"0,99999999999999999999", nullptr},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.element, module->FindElementByPath(test.path)) << (test.path ? ZorvikTest::Utf8(test.path) : "null");
  }
  EXPECT_EQ(6u + 2u, code->m_arrayChildren.GetLength()) << "text and comment nodes are children too";
}

TEST(QuillasteenObjectRecord, AShortRecordFailsAndChangesNothing) {
  MemoryModuleManager manager;
  manager.files["a"] = Module("<wait time=\"5\"/>");
  QuillasteenGL::QGLKernel kernel;
  kernel.Attach(nullptr, nullptr, &manager);
  ASSERT_NE(nullptr, kernel.CreateThread(u"a", nullptr, nullptr, u"main"));
  // The length field, lowest byte first, promises 10 bytes, but 9 follow: "<x/>" and five spaces.
  unsigned char record[4 + 9] = {10, 0, 0, 0, '<', 'x', '/', '>', ' ', ' ', ' ', ' ', ' '};
  SSystem::SMemoryReferenceFile file(record, sizeof(record));
  EXPECT_EQ(1, kernel.ReadObject(&file));
  // The running thread is still there, so a failed read has not cleared the kernel's state.
  EXPECT_EQ(1u, kernel.GetThreadCount());
  // Three bytes cannot even hold the four-byte length.
  unsigned char header[3] = {1, 0, 0};
  SSystem::SMemoryReferenceFile shortHeader(header, sizeof(header));
  EXPECT_EQ(1, kernel.ReadObject(&shortHeader));
  EXPECT_EQ(1u, kernel.GetThreadCount());

  SSystem::SSmartBuffer written;
  EXPECT_EQ(0, kernel.WriteObject(&written));
  // Writing left the position at the end, so the buffer is rewound before each reading.
  written.Seek(0, SSystem::SFileInterface::SeekBegin);
  unsigned char length[4];
  ASSERT_EQ(4u, written.Read(length, 4));
  // The length does not count its own four bytes, hence the 4 taken off the total.
  EXPECT_EQ(written.GetLength() - 4, length[0] | length[1] << 8 | length[2] << 16 | length[3] << 24);
  written.Seek(0, SSystem::SFileInterface::SeekBegin);
  QuillasteenGL::QGLKernel copy;
  // The copy gets the same manager, so the module of the restored thread can be found.
  copy.Attach(nullptr, nullptr, &manager);
  EXPECT_EQ(0, copy.ReadObject(&written));
  ASSERT_EQ(1u, copy.GetThreadCount());
  EXPECT_EQ(u"main", ZorvikTest::Text(copy.GetThreadAt(0)->GetName()));
}

}  // namespace
}  // namespace QuillasteenTest
