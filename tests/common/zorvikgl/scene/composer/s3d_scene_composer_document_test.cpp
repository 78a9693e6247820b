// The scene document: loading plain and archived documents, reading and
// writing them back, imports and their cycles, assets and the procedures
// that generate them, the composition manager's registries and cache, and
// documents that try to reach files outside their folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_byte_buffer.h"
#include "common/system/s_file.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_camera_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_import_entry.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_light_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_model_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_procedure.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "composer_recording_support.h"
#include "composer_test_support.h"
#include "support/temp_directory.h"

namespace ComposerTest {
namespace {

using ZorvikGL::S3DCompositionManager;
using ZorvikTest::TempDirectory;
using ResourceAssets = S3DSceneComposer::ResourceAssets;
using ResourceContainer = S3DSceneComposer::ResourceContainer;
using ResourceProcedure = S3DSceneComposer::ResourceProcedure;

// Callers mostly write Text(path).GetString() inside a call's argument list. The temporary lives
// until the end of that full expression, so the pointer is good for the call itself but must not
// be kept in a variable.
SSystem::SString Text(const std::string& utf8) { return SSystem::SString(utf8.c_str()); }

std::string ReadText(SSystem::SByteBuffer* buffer) {
  if (buffer == nullptr) {
    return "<none>";
  }
  std::string bytes(static_cast<size_t>(buffer->GetLength()), '\0');
  // The rewind makes the result independent of where an earlier read or write left the position,
  // so the same asset can be read more than once.
  buffer->Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer->Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// A procedure that produces a byte buffer holding its "text" once the asset
// named by "needs" (if any) has an object; "never" keeps it waiting.
class TestProcedure : public ResourceProcedure {
 public:
  void SetComposer(S3DSceneComposer* composer) override { m_composer = composer; }
  // The three options steer Execute: an empty "needs" means no waiting on another asset, and
  // "never" counts only when it is exactly "true".
  int ReadXML(SSystem::SXMLDocument& options) override {
    m_needs = options.GetAttrString(u"needs");
    m_text = options.GetAttrString(u"text");
    m_never = options.GetAttrString(u"never") == u"true";
    return 0;
  }
  int WriteXML(SSystem::SXMLDocument& options) override {
    options.SetAttrString(u"text", m_text.GetString());
    return 0;
  }
  // A waiting run returns before it touches *object, so the caller's pointer is set only together
  // with resultDone. The store is asked again on each run, which is how a later run sees an asset
  // that an earlier one missed.
  int Execute(VKLObject** object, ResourceAssets* store) override {
    // Counted ahead of the readiness check, so runs that end in resultNotReady are included.
    // AssetTable's total of 14 depends on this.
    ++executions;
    if (m_never || (!m_needs.IsEmpty() && store->GetBinary(m_needs.GetString()) == nullptr)) {
      return resultNotReady;
    }
    // The buffer is not freed here. It leaves through *object, and from then on it belongs to the
    // caller's side.
    auto* buffer = new SSystem::SByteBuffer;
    const std::string bytes = m_text.GetMultiByte();
    buffer->SetLength(static_cast<unsigned>(bytes.size()));
    buffer->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    *object = static_cast<SSystem::SFileOpener*>(buffer);
    return resultDone;
  }
  // Static because the manager creates the procedures and a test holds no pointer to them. The
  // count therefore runs across instances and also across tests, which is why SetUp sets it back
  // to zero.
  static inline int executions = 0;

 private:
  S3DSceneComposer* m_composer = nullptr;
  SSystem::SString m_needs;
  SSystem::SString m_text;
  bool m_never = false;
};

// Replaces two factories of the real manager. Documents that the manager creates for itself, such
// as imports, also become RecordingComposer objects, and the static_casts in the import cycle test
// rely on that.
class TestManager : public S3DCompositionManager {
 public:
  S3DSceneComposer* CreateComposer() override { return new RecordingComposer(this); }
  // Only "test_proc" is taken over. Other tags go on to the base class, so the built-in procedures
  // stay reachable.
  ResourceProcedure* CreateResourceProcedure(const char16_t* tag) override {
    return std::u16string(tag) == u"test_proc" ? new TestProcedure : S3DCompositionManager::CreateResourceProcedure(tag);
  }
};

// Shared fixture in which each test gets its own engine scope, temporary folder and manager.
// Documents hold a pointer to the manager, so they must be gone before the fixture is. The tests
// ensure this by keeping them in local unique_ptrs or releasing them through the manager.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named here but not created, and the result is not looked at. The script test,
    // which really writes there, creates the folder and sets it again with a check.
    manager.SetWritableFolder(Text(dir / "writable").GetString());
    TestProcedure::executions = 0;
  }
  std::unique_ptr<RecordingComposer> NewDocument() { return std::make_unique<RecordingComposer>(&manager); }
  // The document written as text with base as the save folder.
  static std::string Written(S3DSceneComposer& document, const std::string& base) {
    SSystem::SXMLDocument node;
    // Asset paths are written relative to the save folder, so two written texts can be compared
    // only if both were made with the same base.
    EXPECT_EQ(document.WriteDocument(node, Text(base).GetString(), nullptr), 0);
    return XMLText(node);
  }
  // Uses EXPECT because googletest's fatal assertions need a function returning void. The document
  // is returned even after a failed load. A result of 0 does not mean that each asset opened:
  // refused assets are recorded in the document's errors while Load still returns 0.
  std::unique_ptr<RecordingComposer> Loaded(const std::string& path) {
    auto document = NewDocument();
    EXPECT_EQ(document->Load(Text(path).GetString()), 0) << path;
    return document;
  }

  // Members are destroyed in reverse order: the manager first, then the temporary folder, and the
  // engine last. Moving engine below the others would have them destroyed after it has shut down.
  EngineScope engine;
  TempDirectory dir;
  TestManager manager;
};

// The root may be given as the element or as the document node around it, with a declaration and a
// comment in front. A <scene> nested in some other root does not count, and the read returns 1 in
// both forms.
TEST_F(DocumentTest, RootFormsAndRefusedRoots) {
  struct Case {
    const char* text;
    bool asElement;  // hand the root element itself rather than the document node
    int result;
  };
  const Case cases[] = {
      {"<scene assets_base_dir='x'><styles><s style_id='a'/></styles></scene>", true, 0},
      {"<scene assets_base_dir='x'><styles><s style_id='a'/></styles></scene>", false, 0},
      {"<?xml version='1.0'?><!-- c --><scene assets_base_dir='x'><styles><s style_id='a'/></styles></scene>", false, 0},
      {"<other><scene/></other>", true, 1},
      {"<other><scene/></other>", false, 1},
  };
  for (const Case& c : cases) {
    std::unique_ptr<SSystem::SXMLDocument> parsed = ParseXML(c.text);
    SSystem::SXMLDocument& node = c.asElement ? *FirstElement(*parsed) : *parsed;
    auto document = NewDocument();
    EXPECT_EQ(document->ReadDocument(node, Text(dir.Path()).GetString()), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_NE(document->FindStyle(u"a"), nullptr) << c.text;
      // A relative assets_base_dir is joined to the folder passed to ReadDocument, so 'x' becomes
      // the temporary folder plus "x".
      EXPECT_EQ(Utf8(document->GetAssetsBaseDirectory().GetString()), dir / "x") << c.text;
    }
  }
}

// Reads two documents into one object. The first fills imports, styles, compositions and assets;
// the second is an empty scene, so whatever is still found afterwards would be left over from the
// first.
TEST_F(DocumentTest, RereadingEmptiesTheDocumentAndJoinsTheOldAssetsFolder) {
  WriteText(dir / "lib.xml", "<scene/>");
  WriteText(dir / "one.bin", "1");
  auto document = NewDocument();
  // Both src values are resolved from the assets folder 'sub', so '../one.bin' leads back to the
  // one.bin written next to it, and '../lib.xml' likewise.
  std::unique_ptr<SSystem::SXMLDocument> first = ParseXML(
      "<scene assets_base_dir='sub'><imports><import src='../lib.xml'/></imports><styles><s style_id='a'/></styles>"
      "<compositions><composition id='c'/></compositions><assets><binary id='b' src='../one.bin'/></assets></scene>");
  ASSERT_EQ(document->ReadDocument(*first, Text(dir.Path()).GetString()), 0);
  EXPECT_EQ(document->GetImportCount(), 1u);
  EXPECT_EQ(document->GetCompositionCount(), 1u);
  EXPECT_EQ(ReadText(document->GetAssets().GetBinary(u"b")), "1");
  // This scene has no assets_base_dir, so the folder checked at the end can only come from the
  // earlier read.
  std::unique_ptr<SSystem::SXMLDocument> second = ParseXML("<scene/>");
  ASSERT_EQ(document->ReadDocument(*second, Text(dir.Path()).GetString()), 0);
  EXPECT_EQ(document->GetImportCount(), 0u);
  EXPECT_EQ(document->GetCompositionCount(), 0u);
  EXPECT_EQ(document->FindStyle(u"a"), nullptr);
  EXPECT_EQ(document->GetAssets().GetCount(), 0u);
  // The previous folder (already absolute) is the default and stays.
  EXPECT_EQ(Utf8(document->GetAssetsBaseDirectory().GetString()), dir / "sub");
  EXPECT_EQ(manager.GetCachedCount(), 0u) << "the import went back to the manager";
}

// A duplicate id is no error and drops nothing: three compositions go in and three are counted,
// although two of them are named 'c'.
TEST_F(DocumentTest, CompositionsSharingAnIdBothSurvive) {
  WriteText(dir / "a.xml",
            "<scene><compositions><composition id='c' screen_width='100'/><composition id='c' screen_width='200'/>"
            "<composition id='d'/></compositions></scene>");
  auto document = Loaded(dir / "a.xml");
  EXPECT_EQ(document->GetCompositionCount(), 3u);
  S3DSceneComposer::CompositionInfo* found = document->FindComposition(u"c", false);
  ASSERT_NE(found, nullptr);
  // Which of the two a lookup returns is left open, so either width passes. Code that needs a
  // particular one cannot rely on its id.
  EXPECT_TRUE(found->m_nScreenWidth == 100 || found->m_nScreenWidth == 200);
  SSystem::SObjectArray<SSystem::SString> ids;
  document->ListCompositionIds(ids, false);
  ASSERT_EQ(ids.GetLength(), 3u);
  // Joining the three ids checks the order and the duplicate in one comparison: "c", "c" and "d"
  // give "ccd".
  EXPECT_EQ(Utf8(ids[0]->GetString()) + Utf8(ids[1]->GetString()) + Utf8(ids[2]->GetString()), "ccd");
}

// Covers the asset forms that a save must keep: 'b' has both a src and a path, 'n' lies two
// folders deep, 'f' carries options but no file, and 'empty' has neither src nor options.
constexpr const char* kFullDocument =
    "<scene><imports><import src='lib.xml'/></imports>"
    "<styles><item style_id='s1' a='1'/></styles>"
    "<compositions><composition id='c' screen_width='640'><space id='root'/></composition></compositions>"
    "<assets><binary id='b' src='data/b.bin' path='p'/><binary id='n' src='a/b/c.png'/>"
    "<folder id='f' path='x'><options note='kept'/></folder><image id='empty' path='q'/></assets></scene>";

// Equality is judged on written text: the original is written once, then each saved copy is loaded
// again. The plain copy must give the same text, and the packed one must give back the same asset
// bytes.
TEST_F(DocumentTest, PlainAndPackedSavesLoadBackEqual) {
  WriteText(dir / "doc/lib.xml", "<scene><compositions><composition id='lc'/></compositions></scene>");
  WriteText(dir / "doc/data/b.bin", "bee");
  WriteText(dir / "doc/a/b/c.png", "nested");
  WriteText(dir / "doc/a.xml", kFullDocument);
  auto original = Loaded(dir / "doc/a.xml");
  EXPECT_EQ(original->errors, std::vector<std::string>{});
  EXPECT_EQ(ReadText(original->GetAssets().GetBinary(u"b")), "bee");
  // Passing true extends the search to imported documents. The id 'lc' exists only in lib.xml, so
  // finding it shows that the import was loaded.
  ASSERT_NE(original->FindComposition(u"lc", true), nullptr) << "found in the import";
  const std::string text = Written(*original, dir / "doc");

  // Plain: saved beside the original, so the relative paths stay.
  ASSERT_EQ(original->SaveXML(Text(dir / "doc/copy.xml").GetString()), 0);
  auto plain = Loaded(dir / "doc/copy.xml");
  EXPECT_EQ(Written(*plain, dir / "doc"), text);

  // Packed: the archive carries the asset files under their relative paths.
  ASSERT_EQ(original->SaveArchive(Text(dir / "out/packed.arc").GetString()), 0);
  EXPECT_EQ(original->errors, std::vector<std::string>{});
  auto packed = NewDocument();
  // The archive is saved in "out" while lib.xml stays in "doc", so "doc" has to be made readable
  // before the load for the import to be reachable.
  manager.AddReadableFolder(Text(dir / "doc").GetString());  // the import stays outside the archive
  ASSERT_EQ(packed->Load(Text(dir / "out/packed.arc").GetString()), 0);
  EXPECT_EQ(ReadText(packed->GetAssets().GetBinary(u"b")), "bee");
  EXPECT_EQ(ReadText(packed->GetAssets().GetBinary(u"n")), "nested");

  // Opens the archive directly, without the composer, to show that src 'a/b/c.png' was stored as
  // real nested directories and not as one flat name.
  SSystem::SFile file;
  ASSERT_EQ(file.Open(Text(dir / "out/packed.arc").GetString(), SSystem::modeRead), 0);
  OXMIR::ZGLArchiveFile archive;
  ASSERT_EQ(archive.Open(&file, false, SSystem::modeRead, nullptr), 0);
  // Directories are entered one level at a time, each descent starting from the current one, so
  // the order has to be a, then b, then the file.
  ASSERT_EQ(archive.DescendDirectory(u"a", nullptr), 0);
  ASSERT_EQ(archive.DescendDirectory(u"b", nullptr), 0);
  ASSERT_EQ(archive.DescendFile(u"c.png", nullptr, false), 0);
  // The array starts zeroed and the entry is 6 bytes long, so the bytes after "nested" act as the
  // terminator when a std::string is built from it.
  char bytes[16] = {};
  EXPECT_EQ(archive.Read(bytes, sizeof(bytes)), 6u);
  EXPECT_EQ(std::string(bytes), "nested");
  archive.Close();
}

TEST_F(DocumentTest, ArchivesWithoutTheDocumentEntryFailAndFileNamesFallBack) {
  // Builds a flat archive from name and content pairs, in two passes over the same list. ASSERT
  // inside the lambda leaves only the lambda, so a failed write shows up as a test failure while
  // the test body carries on.
  auto writeArchive = [](const std::string& path, const std::vector<std::pair<std::u16string, std::string>>& files) {
    OXMIR::ZGLArchiveFile::Directory root;
    for (const auto& file : files) {
      OXMIR::ZGLArchiveFile::ENTRY_INFO info = {};
      info.year = 2026;
      info.month = 1;
      info.day = 1;
      root.AddEntry(file.first.c_str(), info, nullptr);
    }
    SSystem::SFile disk;
    ASSERT_EQ(disk.Open(Text(path).GetString(), SSystem::modeCreate | SSystem::modeWrite), 0);
    OXMIR::ZGLArchiveFile archive;
    // The directory tree is handed over when the archive is opened for writing, so the entries
    // must already have been added to root. The loop below then fills each one by descending into
    // it, writing and ascending again.
    ASSERT_EQ(archive.Open(&disk, false, SSystem::modeCreate | SSystem::modeWrite, &root), 0);
    for (const auto& file : files) {
      ASSERT_EQ(archive.DescendFile(file.first.c_str(), nullptr, false), 0);
      archive.Write(file.second.data(), static_cast<unsigned>(file.second.size()));
      ASSERT_EQ(archive.AscendFile(), 0);
    }
    archive.Close();
  };
  // The archive is well formed but has no "__default.xmlprs" entry, so there is no document to
  // read and Load returns 1.
  writeArchive(dir / "none.arc", {{u"other.xml", "<scene/>"}});
  auto missing = NewDocument();
  EXPECT_EQ(missing->Load(Text(dir / "none.arc").GetString()), 1);

  // The asset asks for 'textures/x.png' but the archive holds just 'x.png' at its root. The bare
  // file name is enough to find it, and no error is recorded.
  writeArchive(dir / "flat.arc", {{u"__default.xmlprs", "<scene><assets><binary id='x' src='textures/x.png'/></assets></scene>"},
                                  {u"x.png", "pixels"}});
  auto flat = Loaded(dir / "flat.arc");
  EXPECT_EQ(ReadText(flat->GetAssets().GetBinary(u"x")), "pixels");
  EXPECT_EQ(flat->errors, std::vector<std::string>{});
}

// Loads the same file twice with only AddReadableFolder in between, so the change from refused to
// opened comes from that call alone.
TEST_F(DocumentTest, AbsoluteAssetsFolderOpensOnlyInsideAReadableFolder) {
  WriteText(dir / "shared/s.bin", "shared");
  WriteText(dir / "doc/a.xml", "<scene assets_base_dir='" + (dir / "shared") + "'><assets><binary id='s' src='s.bin'/></assets></scene>");
  auto refused = Loaded(dir / "doc/a.xml");
  EXPECT_EQ(refused->GetAssets().GetBinary(u"s"), nullptr);
  // The message carries the src as the document spells it, "s.bin", and not the full path that was
  // tried.
  EXPECT_EQ(refused->errors, std::vector<std::string>{"s.bin : 開けませんでした"});
  ASSERT_TRUE(manager.AddReadableFolder(Text(dir / "shared").GetString()));
  auto allowed = Loaded(dir / "doc/a.xml");
  EXPECT_EQ(ReadText(allowed->GetAssets().GetBinary(u"s")), "shared");
  EXPECT_EQ(Utf8(allowed->GetAssetsBaseDirectory().GetString()), dir / "shared");
}

// Three ways of pointing outside the document's folder sit beside one good asset: a parent path,
// an absolute path and a URL. Each bad one is refused on its own, and 'ok' still loads after them.
TEST_F(DocumentTest, AssetsOutsideTheFolderAreRefusedAndNotPacked) {
  // This file really exists one level above "doc", so the failure of '../x.png' cannot be put down
  // to a missing file.
  WriteText(dir / "x.png", "outside");
  const std::string url = "http://127.0.0.1:9/x.png";
  WriteText(dir / "doc/a.xml", "<scene><assets><binary id='up' src='../x.png'/><binary id='abs' src='/etc/passwd'/>"
                               "<binary id='url' src='" + url + "'/><binary id='ok' src='ok.bin'/></assets></scene>");
  WriteText(dir / "doc/ok.bin", "ok");
  auto document = Loaded(dir / "doc/a.xml");
  EXPECT_EQ(document->GetAssets().GetBinary(u"up"), nullptr);
  EXPECT_EQ(document->GetAssets().GetBinary(u"abs"), nullptr);
  EXPECT_EQ(document->GetAssets().GetBinary(u"url"), nullptr);
  EXPECT_EQ(ReadText(document->GetAssets().GetBinary(u"ok")), "ok");
  EXPECT_EQ(document->errors, (std::vector<std::string>{"../x.png : 開けませんでした", "/etc/passwd : 開けませんでした",
                                                        url + " : 開けませんでした"}));
  // Clears the load errors so that the next count covers the save alone: three refused assets give
  // three path errors, while SaveArchive still returns 0.
  document->errors.clear();
  ASSERT_EQ(document->SaveArchive(Text(dir / "out/a.arc").GetString()), 0);
  EXPECT_EQ(document->CountErrors("のパスが不正です"), 3) << ::testing::PrintToString(document->errors);
  SSystem::SFile file;
  ASSERT_EQ(file.Open(Text(dir / "out/a.arc").GetString(), SSystem::modeRead), 0);
  OXMIR::ZGLArchiveFile archive;
  ASSERT_EQ(archive.Open(&file, false, SSystem::modeRead, nullptr), 0);
  SSystem::SObjectArray<SSystem::SString> names;
  archive.ListFiles(names, u"");
  std::vector<std::string> listed;
  for (unsigned i = 0; i < names.GetLength(); ++i) {
    listed.push_back(Utf8(names[i]->GetString()));
  }
  // Sorted so that the comparison does not depend on the order in which ListFiles returns the
  // names.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"__default.xmlprs", "ok.bin"}));
  archive.Close();
  // The refused elements keep their "src".
  const std::string text = Written(*document, dir / "doc");
  EXPECT_NE(text.find("src=\"../x.png\""), std::string::npos) << text;
  // Only the end of the path is compared, so the check holds whether the absolute path is written
  // as it was or relative to the save folder.
  EXPECT_NE(text.find("etc/passwd\""), std::string::npos) << text;
  EXPECT_NE(text.find("src=\"" + url + "\""), std::string::npos) << "a URL is never made relative: " << text;
}

// The chain runs a, b, c and back to a. Loading has to stop at c's import of a, keep all three
// documents usable and report the loop in c, where it closes.
TEST_F(DocumentTest, ImportCyclesAreReportedOnceAndEveryDocumentLoads) {
  WriteText(dir / "a.xml", "<scene><imports><import src='b.xml'/></imports><compositions><composition id='ca'/></compositions></scene>");
  WriteText(dir / "b.xml", "<scene><imports><import src='c.xml'/></imports><compositions><composition id='cb'/></compositions></scene>");
  WriteText(dir / "c.xml", "<scene><imports><import src='a.xml'/></imports><compositions><composition id='cc'/></compositions></scene>");
  WriteText(dir / "self.xml", "<scene><imports><import src='self.xml'/></imports></scene>");
  // Loaded through the manager and not with Loaded, so that a itself is in the cache. The two
  // imports join it, which makes three.
  S3DSceneComposer* a = manager.LoadComposer(Text(dir / "a.xml").GetString(), nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(manager.GetCachedCount(), 3u);
  ASSERT_NE(a->FindComposition(u"cb", true), nullptr);
  S3DSceneComposer* b = a->GetImport(0)->m_pComposer;
  ASSERT_NE(b, nullptr);
  S3DSceneComposer* c = b->GetImport(0)->m_pComposer;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetImport(0)->m_pComposer, nullptr) << "the import that closes the cycle gets no document";
  int reports = 0;
  for (S3DSceneComposer* document : {a, b, c}) {
    // The sum over the three documents shows that exactly one of them reports the cycle; the next
    // check shows that it is c.
    reports += static_cast<RecordingComposer*>(document)->CountErrors("インポートが循環しています");
  }
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(static_cast<RecordingComposer*>(c)->errors, std::vector<std::string>{"a.xml : インポートが循環しています"});
  // The import entry stays and is written back.
  EXPECT_NE(Written(*c, dir.Path()).find("src=\"a.xml\""), std::string::npos);

  // The shortest cycle is a document that imports itself. This one is created by the test and not
  // by LoadComposer, yet the import is still recognised as the document being loaded.
  auto self = Loaded(dir / "self.xml");
  EXPECT_EQ(self->errors, std::vector<std::string>{"self.xml : インポートが循環しています"});
  // One release of a empties the cache from 3 to 0, because b and c were held only through the
  // chain of imports. None of the three pointers may be used after this line.
  EXPECT_EQ(manager.ReleaseComposer(a), 0);
  EXPECT_EQ(manager.GetCachedCount(), 0u);
}

// Each tag is tried in both registries, which shows that items and controllers are kept apart: a
// tag known to one gives null from the other, and an unknown tag gives null from both.
TEST_F(DocumentTest, ManagerRegistriesAndCache) {
  struct Case {
    const char16_t* tag;
    bool item;
    bool controller;
  };
  const Case cases[] = {
      {u"space", true, false},           {u"light", true, false},  {u"camera", true, false},
      {u"model", true, false},           {u"collider_controller", false, true},
      {u"timeline_controller", false, true}, {u"dynamic_camera", true, false},
      {u"camera_hmd_position", false, true}, {u"vr_hand_controller", false, false},
      {u"vr_controller_model", true, false},
      {u"nothing", false, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<S3DSceneComposer::ItemSerializer> item(manager.CreateItem(c.tag));
    std::unique_ptr<S3DSceneComposer::Controller> controller(manager.CreateController(c.tag));
    EXPECT_EQ(item != nullptr, c.item) << Utf8(c.tag);
    EXPECT_EQ(controller != nullptr, c.controller) << Utf8(c.tag);
  }
  std::unique_ptr<S3DSceneComposer::ItemSerializer> space(manager.CreateItem(u"space"));
  EXPECT_NE(vkl_cast<S3DSceneComposer::SpaceSerializer>(space.get()), nullptr);

  // The two paths differ in folder and in letter case, and the second file has no composition.
  // Getting the first document back shows that the cache matches on the file name alone, ignoring
  // case.
  WriteText(dir / "one/x.xml", "<scene><compositions><composition id='first'/></compositions></scene>");
  WriteText(dir / "two/X.XML", "<scene/>");
  S3DSceneComposer* first = manager.LoadComposer(Text(dir / "one/x.xml").GetString(), nullptr);
  S3DSceneComposer* second = manager.LoadComposer(Text(dir / "two/X.XML").GetString(), nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->GetUseCount(), 2);
  EXPECT_EQ(manager.LoadComposer(Text(dir / "none.xml").GetString(), nullptr), nullptr);
  // A document made with the same manager but never loaded through it is not in the cache, so its
  // release is turned down with 1.
  S3DSceneComposer stranger(&manager);
  EXPECT_EQ(manager.ReleaseComposer(&stranger), 1);
  // Two loads raised the use count to 2, so the first release leaves the document cached and the
  // second removes it. Each successful LoadComposer needs its own ReleaseComposer.
  EXPECT_EQ(manager.ReleaseComposer(first), 0);
  EXPECT_EQ(manager.GetCachedCount(), 1u);
  EXPECT_EQ(manager.ReleaseComposer(first), 0);
  EXPECT_EQ(manager.GetCachedCount(), 0u);
}

// A tag is found again through the registry's guess of its place, which
// registrations made since may have moved (a tag sorted in front of the
// others) or replaced: each step's tag makes the class registered under it
// at that step, or nothing. Tags near the registered ones (other case, one
// unit more or less) share the guesses' slots with them.
TEST_F(DocumentTest, RepeatedTagsMakeTheClassRegisteredUnderThemAtEachStep) {
  using Registration = S3DCompositionManager::Registration;
  // Classes are told apart by the address of their runtime class object, so a step can compare the
  // created item's class with a plain pointer comparison.
  const VKLRuntimeClass* const kSpace = &S3DSceneComposer::SpaceSerializer::m_RuntimeClass;
  const VKLRuntimeClass* const kLight = &S3DSceneComposer::LightSerializer::m_RuntimeClass;
  const VKLRuntimeClass* const kCamera = &S3DSceneComposer::CameraSerializer::m_RuntimeClass;
  const VKLRuntimeClass* const kModel = &S3DSceneComposer::ModelSerializer::m_RuntimeClass;
  // Registrations are passed by pointer. These are declared ahead of the registry, so they are
  // destroyed after it and stay valid for its whole life.
  const Registration inFront = {u"a_tag_in_front", kCamera};
  const Registration lightAsModel = {u"model", kLight};
  const Registration nearModel = {u"mode", kSpace};
  // A step first registers, if registered is set, and then looks the tag up. A null made means
  // that the tag must give no item.
  struct Step {
    const Registration* registered;
    const char16_t* tag;
    const VKLRuntimeClass* made;
  };
  // The order of the rows matters, since each lookup sees the registrations of the rows before it.
  // For example, "mode" gives nothing until nearModel is registered and a space item afterwards,
  // while "model" changes from kModel to kLight once lightAsModel replaces it.
  const Step steps[] = {
      {nullptr, u"model", kModel},        {nullptr, u"model", kModel},   {nullptr, u"light", kLight},
      {nullptr, u"camera", kCamera},      {nullptr, u"space", kSpace},   {nullptr, u"mode", nullptr},
      {nullptr, u"models", nullptr},      {nullptr, u"Model", nullptr},  {nullptr, u"lighT", nullptr},
      {nullptr, u"camer", nullptr},       {nullptr, u"spacE", nullptr},  {nullptr, u"", nullptr},
      {nullptr, u"model", kModel},        {nullptr, u"light", kLight},   {nullptr, u"camera", kCamera},
      {&inFront, u"model", kModel},       {nullptr, u"light", kLight},   {nullptr, u"camera", kCamera},
      {nullptr, u"space", kSpace},        {nullptr, u"a_tag_in_front", kCamera},
      {&lightAsModel, u"model", kLight},  {nullptr, u"model", kLight},   {nullptr, u"mode", nullptr},
      {&nearModel, u"mode", kSpace},      {nullptr, u"model", kLight},   {nullptr, u"mode", kSpace},
      {nullptr, u"models", nullptr},      {nullptr, u"camera", kCamera},
  };
  // One registry serves all the steps, so what earlier lookups left behind is still there for
  // later ones. It is separate from the fixture's manager, which keeps its own registrations.
  S3DCompositionManager registry;
  unsigned number = 0;
  for (const Step& step : steps) {
    ++number;
    if (step.registered != nullptr) {
      registry.RegisterItem(step.registered);
    }
    std::unique_ptr<S3DSceneComposer::ItemSerializer> item(registry.CreateItem(step.tag));
    EXPECT_EQ(item != nullptr ? item->GetRuntimeClass() : nullptr, step.made)
        << "step " << number << " " << Utf8(step.tag);
  }
}

// One document holds the asset table's special cases: a repeated id, an asset with no src, an
// unknown kind, and procedures that finish at once, finish after a wait or never finish.
TEST_F(DocumentTest, AssetTable) {
  WriteText(dir / "one.bin", "one");
  WriteText(dir / "two.bin", "two");
  WriteText(dir / "a.xml",
            "<scene><assets>"
            "<binary id='same' src='one.bin'/><binary id='same' src='two.bin'/>"
            "<image id='nosrc' path='p'><options format='rgb'/></image>"
            "<strange id='u' src='u.bin'/>"
            "<binary id='a_late' path='gen'><options proc_id='test_proc' needs='b_early' text='L'/></binary>"
            "<binary id='b_early'><options proc_id='test_proc' text='E'/></binary>"
            "<binary id='stuck'><options proc_id='test_proc' never='true'/></binary>"
            "</assets></scene>");
  auto document = Loaded(dir / "a.xml");
  ResourceAssets& assets = document->GetAssets();
  EXPECT_EQ(ReadText(assets.GetBinary(u"same")), "two") << "the later asset of an id replaces the earlier";
  ResourceContainer* nosrc = assets.FindContainer(u"nosrc");
  ASSERT_NE(nosrc, nullptr);
  EXPECT_EQ(nosrc->GetObject(), nullptr);
  // The exact match also shows what is not reported: neither the image without a src nor the
  // procedure that never finishes adds an error.
  EXPECT_EQ(document->errors, std::vector<std::string>{"strange : 未定義のアセット種別です"});
  // a_late runs first and waits for b_early, which finishes in the same run.
  EXPECT_EQ(ReadText(assets.GetBinary(u"b_early")), "E");
  EXPECT_EQ(ReadText(assets.GetBinary(u"a_late")), "L") << "finished in a later pass";
  EXPECT_FALSE(assets.FindContainer(u"a_late")->m_bPending);
  ResourceContainer* stuck = assets.FindContainer(u"stuck");
  ASSERT_NE(stuck, nullptr);
  // A procedure that gives up waiting leaves its container in the table, pending and without an
  // object, so callers must expect null from GetObject.
  EXPECT_TRUE(stuck->m_bPending);
  EXPECT_EQ(stuck->GetObject(), nullptr);
  // b_early 1, a_late 2 (one wait), stuck 11 (the first run and ten passes).
  EXPECT_EQ(TestProcedure::executions, 14);
  const std::string text = Written(*document, dir.Path());
  EXPECT_NE(text.find("<image id=\"nosrc\" path=\"p\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<options format=\"rgb\"/>"), std::string::npos) << text;
}

// Document scripts run in the manager's machine under the document policy:
// no programs, no network, writes only inside the writable folder. What a
// script cannot do is reported and the document still loads; a script file
// name compiles once per machine.
TEST_F(DocumentTest, DocumentScriptsRunUnderThePolicyAndCompileOnce) {
  std::filesystem::create_directories(dir / "writable");
  // Set again now that the folder exists, and this time the result is checked, since the script
  // that writes inside it depends on this.
  ASSERT_TRUE(manager.SetWritableFolder(Text(dir / "writable").GetString()));
  const std::string outside = dir / "outside.txt";
  const std::string inside = dir / "writable/inside.txt";
  // Palimor strings take double quotes.
  WriteText(dir / "doc/program.pl", "if (!System.shellOpenFile(\"/bin/true\")) throw new Exception(\"no program\");\n");
  WriteText(dir / "doc/network.pl",
            "var s = new HttpInputStream();\n"
            "if (!s.openURL(\"http://127.0.0.1:9/x\", null)) throw new Exception(\"no network\");\n");
  WriteText(dir / "doc/outside.pl", "var o = new OutputStream(\"" + outside + "\"); o.writeInt(1); o.close();\n");
  WriteText(dir / "doc/inside.pl", "var w = new OutputStream(\"" + inside + "\"); w.writeInt(7); w.close();\n");
  WriteText(dir / "doc/broken.pl", "var = ;\n");
  // Both documents use the same assets text, and so the same script file names, which is what
  // makes the second load a test of compiling once. The asset 'after' reads program.pl as plain
  // bytes and stands last to show that the failed scripts do not stop the list.
  const std::string assets =
      "<assets><script_palimor id='p' src='program.pl'/><script_palimor id='n' src='network.pl'/>"
      "<script_palimor id='o' src='outside.pl'/><script_palimor id='i' src='inside.pl'/>"
      "<script_palimor id='b' src='broken.pl'/><binary id='after' src='program.pl'/></assets>";
  WriteText(dir / "doc/a.xml", "<scene>" + assets + "<compositions><composition id='c'/></compositions></scene>");
  WriteText(dir / "doc/again.xml", "<scene>" + assets + "</scene>");
  auto document = Loaded(dir / "doc/a.xml");
  EXPECT_EQ(document->GetCompositionCount(), 1u);
  EXPECT_NE(document->GetAssets().GetBinary(u"after"), nullptr) << "the assets after the scripts load";
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(inside)) << "the writable folder takes the script's file: "
                                               << ::testing::PrintToString(document->errors);
  // Each refusal is reported: the program, the socket, the outside file,
  // and the syntax error.
  EXPECT_EQ(document->CountErrors("no program"), 1) << ::testing::PrintToString(document->errors);
  EXPECT_EQ(document->CountErrors("no network"), 1) << ::testing::PrintToString(document->errors);
  // This script throws nothing itself. The error has to come from the refused OutputStream, so it
  // is recognised by the path it names.
  EXPECT_EQ(document->CountErrors(outside), 1) << ::testing::PrintToString(document->errors);
  EXPECT_GE(document->errors.size(), 4u) << ::testing::PrintToString(document->errors);
  ResourceContainer* first = document->GetAssets().FindContainer(u"i");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->GetObject(), nullptr);

  // Deleting the file first gives the later check its meaning: if the script ran a second time,
  // the file would be back.
  std::filesystem::remove(inside);
  auto again = Loaded(dir / "doc/again.xml");
  ResourceContainer* second = again->GetAssets().FindContainer(u"i");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetObject(), nullptr) << "compiled once per machine";
  EXPECT_FALSE(std::filesystem::exists(inside)) << "and not run again";
  EXPECT_FALSE(std::filesystem::exists(outside));
}

// Builds one style more than the cap allows. The read still returns 0, the last style within the
// cap is found, and the one past it is left out and reported.
TEST_F(DocumentTest, PartsPastTheirCapsAreReportedAndTheRestLoads) {
  // Ids in sorted order, so that the styles are appended.
  std::string styles;
  char id[16];
  // The <= is deliberate: with a cap of 65536 the loop runs from 0 to 65536, which makes 65537
  // styles.
  for (uint32_t i = 0; i <= SSystem::kMaxSceneDocumentStyles; ++i) {
    // Padding to six digits makes text order equal number order. Without it "10" would sort before
    // "9" and the ids would no longer arrive in order.
    std::snprintf(id, sizeof(id), "%06u", static_cast<unsigned>(i));
    styles += std::string("<s style_id='") + id + "'/>";
  }
  std::unique_ptr<SSystem::SXMLDocument> parsed = ParseXML("<scene><styles>" + styles + "</styles></scene>");
  auto document = NewDocument();
  ASSERT_EQ(document->ReadDocument(*parsed, Text(dir.Path()).GetString()), 0);
  EXPECT_NE(document->FindStyle(u"065535"), nullptr);
  EXPECT_EQ(document->FindStyle(u"065536"), nullptr);
  // The error names the section and the limit, not the style that was dropped.
  EXPECT_EQ(document->CountErrors("<styles> : 65536"), 1);
}

}  // namespace
}  // namespace ComposerTest
