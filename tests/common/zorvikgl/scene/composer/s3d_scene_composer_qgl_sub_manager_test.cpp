// The documents' message-script managers, which lend each other the
// modules of imported documents and open module files only where the
// document may read, and the tracer through which a composition's host
// hears the diagnostics of its scripts.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_source_parser.h"
#include "common/quillasteen/qgl_module.h"
#include "common/system/s_file_interface.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_import_entry.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_qgl_sub_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_debug_tracer.h"
#include "composer_recording_support.h"
#include "composer_test_support.h"
#include "support/temp_directory.h"

namespace ComposerTest {
namespace ModuleManagerTest {

using QuillasteenGL::QGLModule;
using QGLSubManager = S3DSceneComposer::QGLSubManager;
using ZorvikGL::S3DCompositionManager;
using ZorvikGL::S3DSceneDebugTracer;
using ZorvikTest::TempDirectory;

// The commands go in unescaped, so they must be well-formed XML themselves.
std::string Module(const std::string& commands) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qglx_script><code>" + commands + "</code></qglx_script>\n";
}

// Returns by value. In Text(...).GetString() the string lives until the end of the full
// expression, so the pointer is used within the call and not stored.
SSystem::SString Text(const std::string& utf8) { return SSystem::SString(utf8.c_str()); }

class ModuleManagerTest : public ::testing::Test {
 protected:
  // The document and its import share the folder "doc". The files "secret.xmlqgl" and
  // "shared/common.xmlqgl" lie outside it but do exist, so a failure to open them is a refusal and
  // not a missing file.
  void SetUp() override {
    WriteText(dir / "doc/lib.xml", "<scene/>");
    WriteText(dir / "doc/one.xml", "<scene><imports><import src='lib.xml'/></imports></scene>");
    WriteText(dir / "doc/intro.xmlqgl", Module("<nop/>"));
    WriteText(dir / "doc/sub/deep.xmlqgl", Module("<nop/><nop/>"));
    WriteText(dir / "secret.xmlqgl", Module("<nop/>"));
    WriteText(dir / "shared/common.xmlqgl", Module("<nop/>"));
    ASSERT_EQ(document.Load(Text(dir / "doc/one.xml").GetString()), 0);
    // Imported() dereferences import 0 unchecked, so a test must not start without it.
    ASSERT_EQ(document.GetImportCount(), 1u);
  }
  QGLSubManager& Own() { return document.GetAssets().GetModuleManager(); }
  QGLSubManager& Imported() { return document.GetImport(0)->m_pComposer->GetAssets().GetModuleManager(); }

  EngineScope engine;
  TempDirectory dir;
  S3DCompositionManager manager;
  // Declared last and so destroyed first, while the manager it points to and the folder it was
  // loaded from still exist.
  RecordingComposer document{&manager};
};

TEST_F(ModuleManagerTest, ImportedModulesAreLentAndGivenBack) {
  EXPECT_EQ(Own().GetLinkedCount(), 1u) << "the import's store is linked, and its manager with it";
  QGLModule* loaded = Imported().LoadModule(u"intro");
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(Imported().ContainsModule(loaded));
  // The capital letter is deliberate: the key matches "intro" whatever the case.
  QGLModule* lent = Own().AcquireModule(u"Intro");
  EXPECT_EQ(lent, loaded) << "the importing document finds the import's module by key";
  // Lending does not make the borrower a holder; ContainsModule answers for the manager's own
  // modules.
  EXPECT_FALSE(Own().ContainsModule(lent));
  EXPECT_EQ(Own().ReleaseModule(lent), 0) << "given back to the manager that holds it";
  // Two references were taken, one by loading and one by lending. The module moves to the released
  // list when the second goes back.
  EXPECT_EQ(Imported().ReleaseModule(loaded), 0) << "the last reference: kept in the released list";
  EXPECT_EQ(Imported().GetReleasedCount(), 1u);
  QGLModule stray;
  // The result 1 means that neither this manager nor a linked one holds the module.
  EXPECT_EQ(Own().ReleaseModule(&stray), 1) << "a module nobody holds";
  EXPECT_EQ(Own().AcquireModule(u"nothing"), nullptr);

  // The importing document loads a module of its own; after the store is
  // cleared the import lends nothing any more.
  QGLModule* own = Own().LoadModule(u"sub/deep");
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(Own().ContainsModule(own));
  EXPECT_EQ(Own().ReleaseModule(own), 0);
  // Clearing the store also drops the links, so "intro", which was found above, can no longer be
  // reached.
  document.GetAssets().Clear();
  EXPECT_EQ(Own().GetLinkedCount(), 0u);
  EXPECT_EQ(Own().AcquireModule(u"intro"), nullptr);
}

TEST_F(ModuleManagerTest, ModuleFilesOpenOnlyWhereTheDocumentMayRead) {
  struct Case {
    std::string path;
    bool opens;
  };
  // Relative paths start at the document's folder, and a backslash counts as a separator. An
  // absolute path opens if it lies inside that folder; paths that leave it, URLs and the empty
  // path give null.
  const Case cases[] = {
      {"intro.xmlqgl", true},
      {"sub/deep.xmlqgl", true},
      {"sub\\deep.xmlqgl", true},
      {dir / "doc/intro.xmlqgl", true},
      {"../secret.xmlqgl", false},
      {dir / "secret.xmlqgl", false},
      {"/etc/passwd", false},
      {"http://127.0.0.1:9/intro.xmlqgl", false},
      {dir / "shared/common.xmlqgl", false},
      {"", false},
  };
  for (const Case& test : cases) {
    // The caller owns the opened file, and the unique_ptr frees it in each round.
    std::unique_ptr<SSystem::SFileInterface> file(Own().OpenModuleFile(Text(test.path).GetString()));
    EXPECT_EQ(file != nullptr, test.opens) << test.path;
  }
  // Loading by name keeps to the same boundary as opening by path: the file exists one folder up
  // and is still refused.
  EXPECT_EQ(Own().LoadModule(u"../secret"), nullptr);
  // The same file was refused in the table above; the added folder takes effect on the document
  // that is already loaded.
  ASSERT_TRUE(manager.AddReadableFolder(Text(dir / "shared").GetString()));
  std::unique_ptr<SSystem::SFileInterface> shared(
      Own().OpenModuleFile(Text(dir / "shared/common.xmlqgl").GetString()));
  EXPECT_NE(shared, nullptr) << "a folder the host added";

  // A manager without document opens what the policy its host set allows.
  QGLSubManager alone(nullptr);
  std::unique_ptr<SSystem::SFileInterface> refused(alone.OpenModuleFile(Text(dir / "shared/common.xmlqgl").GetString()));
  EXPECT_EQ(refused, nullptr) << "nothing by default";
  // The policy covers "shared" alone, so the file beside that folder stays closed below.
  alone.SetPolicy(SSystem::SScriptPolicy::ForDocument(Text(dir / "shared").GetString(), nullptr));
  std::unique_ptr<SSystem::SFileInterface> opened(alone.OpenModuleFile(Text(dir / "shared/common.xmlqgl").GetString()));
  EXPECT_NE(opened, nullptr);
  std::unique_ptr<SSystem::SFileInterface> secret(alone.OpenModuleFile(Text(dir / "secret.xmlqgl").GetString()));
  EXPECT_EQ(secret, nullptr);
}

// Threads that run message scripts find modules through the links while
// the document's thread unlinks and links the import's manager.
TEST_F(ModuleManagerTest, LinksChangeWhileOtherThreadsLookModulesUp) {
  // This reference is held through the whole test, so the module stays loaded while the links come
  // and go.
  QGLModule* loaded = Imported().LoadModule(u"intro");
  ASSERT_NE(loaded, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> found{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        // Null is a normal answer here, whenever the lookup falls between unlinking and linking.
        if (QGLModule* module = Own().AcquireModule(u"intro")) {
          found.fetch_add(1);
          // The link may have been dropped since the module was acquired; the reference must find
          // its way back to the import's manager even then.
          Own().ReleaseModule(module);
        }
      }
    });
  }
  // Each round ends with the link in place, so the readers can find the module once the loop is
  // over.
  for (int round = 0; round < 2000; ++round) {
    Own().UnlinkAll();
    Own().LinkManager(&Imported());
  }
  // The rounds may finish before a reader has run at all. Waiting for one hit makes sure that
  // lending really took place.
  while (found.load() == 0) {
    std::this_thread::yield();
  }
  stop.store(true);
  // The threads use stop and found by reference, so they must end before these go out of scope.
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(Imported().ReleaseModule(loaded), 0);
  // A reference still out would keep the module from the released list, and the count would not be
  // 1.
  EXPECT_EQ(Imported().GetReleasedCount(), 1u) << "every lent reference came back";
}

// The host's side of the tracer: every error as parts and as text.
class RecordingListener : public S3DSceneDebugTracer::Listener {
 public:
  void OnScriptError(const char16_t* message, const char16_t* source, int line, const char16_t* lineText) override {
    errors.push_back(Utf8(message) + "|" + Utf8(source) + "|" + std::to_string(line) + "|" + Utf8(lineText));
  }
  void OnScriptText(const char16_t* text) override { texts.push_back(Utf8(text)); }
  std::vector<std::string> errors;
  std::vector<std::string> texts;
};

TEST(SceneDebugTracerTest, ErrorsAndMessagesReachTheListener) {
  EngineScope engine;
  Palimor::PLSourceParser parser(u"first line\nsecond = line;\r\nthird");
  parser.SetSourceName(u"timeline.txt");
  // The first line takes 11 characters with its line break, so index 14 is offset 3 on the second
  // line, which counts as column 4.
  parser.SetIndex(14);  // "con|d" on the second line, column 4
  RecordingListener listener;
  S3DSceneDebugTracer tracer(&listener);
  // One error calls the listener twice, once with the parts and once with the finished text.
  tracer.OnError(&parser, u"構文エラー");
  ASSERT_EQ(listener.errors.size(), 1u);
  // The line text ends before the "\r\n". The column is not among the parts; it appears in the
  // text alone.
  EXPECT_EQ(listener.errors[0], "構文エラー|timeline.txt|2|second = line;");
  ASSERT_EQ(listener.texts.size(), 1u);
  EXPECT_EQ(listener.texts[0], "error:構文エラー\ntimeline.txt(2行 4桁):second = line;\n");
  tracer.OnWarning(&parser, u"注意");
  ASSERT_EQ(listener.texts.size(), 2u);
  // The same layout as an error, without the "error:" prefix.
  EXPECT_EQ(listener.texts[1], "注意\ntimeline.txt(2行 4桁):second = line;\n");
  EXPECT_EQ(listener.errors.size(), 1u) << "a message is text only";

  // Without a parser there is no line to show; a null message is empty.
  tracer.OnError(nullptr, nullptr);
  EXPECT_EQ(listener.texts.back(), "error:\n");
  // With no parser the source and the line text are empty and the line number is 0.
  EXPECT_EQ(listener.errors.back(), "||0|");

  // Without a listener nothing is reported; a host value stands for one.
  S3DSceneDebugTracer silent(S3DSceneDebugTracer::ListenerOf(nullptr));
  silent.OnError(&parser, u"x");
  silent.OnWarning(&parser, u"y");
  // The three are the error, the warning and the error without a parser; the silent tracer added
  // none.
  EXPECT_EQ(listener.texts.size(), 3u);
  // The listener goes in as the host's value and comes out as the same object, which then receives
  // the text "z".
  S3DSceneDebugTracer hosted(S3DSceneDebugTracer::ListenerOf(static_cast<S3DSceneDebugTracer::Listener*>(&listener)));
  hosted.OnWarning(nullptr, u"z");
  EXPECT_EQ(listener.texts.back(), "z\n");
}

}  // namespace ModuleManagerTest
}  // namespace ComposerTest
