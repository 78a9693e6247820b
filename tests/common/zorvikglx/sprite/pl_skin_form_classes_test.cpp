// The script classes "SkinManager" and "BasicFormParser" over skin archives
// and basic-form documents the test writes with the engine's own archive
// writer: pages and forms become sprite trees whose ids and texts a script
// reads back; the files a document names open through its own folder or
// package; paths outside the readable folders, damaged archives and
// documents read as false and leave nothing of themselves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_script_policy.h"
#include "skin_test_support.h"
#include "script_result.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"

namespace pl_skin_form_classes_test {

// Binary mode keeps archive and PNG bytes unchanged. The stream closes when the function returns,
// so a script run afterwards finds the whole file on disk.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The tests count on this layout: page "all" has two children with the text first, so
// getChildCount gives 2 and getChildAt(0) has the id "text". Style "txt" supplies the 12 that a
// script reads back as nSize.
constexpr const char* kSystemInf =
    "<skin><resource><image id=\"sheet\" src=\"sheet.png\"/></resource>"
    "<declare_style><style id=\"txt\"><font size=\"12\"/></style></declare_style>"
    "<page id=\"all\" buffered=\"false\">"
    "<static_text id=\"text\" style=\"txt\" width=\"80\" height=\"20\" text=\"hello\"/>"
    "<rectangle id=\"rect\" width=\"30\" height=\"10\" color=\"0x80102030\"/></page></skin>";

// A form "main" with one image item of the id, and an image resource of
// that id and "pic" read from "pic.png" through the document's opener.
std::string FormDocument(const std::string& text) {
  // The id tells which copy of a document was loaded, since the disk and the package both hold a
  // "form.xml". For example "disk" gives the item "disk" and the resource "diskpic", while
  // "packed" gives "packed" and "packedpic".
  return "<zkt4_basic_form><resources><image id=\"" + text + "pic\" src=\"pic.png\"/></resources>"
         "<forms><form id=\"main\" x=\"5\" y=\"6\" width=\"100\" height=\"60\">"
         "<image id=\"" + text + "\" x=\"3\" y=\"4\" width=\"8\" height=\"8\"/></form></forms></zkt4_basic_form>";
}

// Gives each test a folder the script policy names, a second folder it does not name, and a fresh
// machine and context. Globals live as long as the context, so a later Run in the same test can go
// on using objects an earlier one made.
class PLSkinFormTest : public skin_test::SkinFixture {
 protected:
  void SetUp() override {
    SkinFixture::SetUp();
    skin_test::WarmFontConfig();
    // 64 pixels wide, against 8 for the "pic.png" on disk: the width a script reads shows which of
    // the two files an image came from.
    const std::vector<uint8_t> png = skin_test::Png(64, 32, 0xFF336699);
    WriteFile(m_folder / "skin.zkt", skin_test::SkinBytes(kSystemInf, {skin_test::Entry{u"sheet.png", png}}));
    WriteFile(m_folder / "form.xml", skin_test::TextBytes(FormDocument("disk")));
    WriteFile(m_folder / "pic.png", skin_test::Png(8, 8, 0xFF00FF00));
    // The entries bear the same names as the files on disk, so a bare "form.xml" and the "pic.png"
    // it refers to can be traced to the package.
    WriteFile(m_folder / "package.zkt",
              skin_test::ArchiveBytes({{u"form.xml", skin_test::TextBytes(FormDocument("packed"))},
                                       {u"pic.png", png}}));
    // Both archives outside are complete and well formed, so a false from loading them comes from
    // where they lie and not from what they hold.
    WriteFile(m_outside / "package.zkt", skin_test::ArchiveBytes({{u"form.xml", skin_test::TextBytes(FormDocument("far"))}}));
    WriteFile(m_outside / "skin.zkt", skin_test::SkinBytes(kSystemInf, {skin_test::Entry{u"sheet.png", png}}));
    machine = new Palimor::PLVirtualMachine;
    // A failure here leaves SetUp early, yet TearDown still runs: the context is then still null,
    // which delete accepts, and the machine already exists.
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x51));
    // Joining with an empty name gives the folder's path with a separator at its end, the same
    // form that Run shortens by one character.
    const std::string folder = m_folder / "";
    machine->SetPolicy(SSystem::SScriptPolicy::ForDocument(ZorvikTest::Utf16(folder).GetString(),
                                                           ZorvikTest::Utf16(folder).GetString()));
    context = new Palimor::PLContext(machine);
    // Declares the global that the scripts below assign their answer to.
    Run("var result;");
  }
  // The context goes before the machine it was made on, and the machine is shut down before its
  // reference is dropped. The temporary folders are members, so they outlast both.
  void TearDown() override {
    delete context;
    machine->Shutdown();
    Palimor::PLObject::Release(machine);
    SkinFixture::TearDown();
  }
  // $D stands for the readable folder, $O for one outside it.
  std::string Run(std::string source) {
    // Each mark is replaced until none is left, with the final separator cut off: "$D/skin.zkt"
    // becomes the folder, one slash and the name. The search restarts from the beginning each
    // time, so a folder's path must not itself contain its mark.
    for (const auto& [mark, folder] : {std::pair{std::string("$D"), m_folder / ""},
                                       std::pair{std::string("$O"), m_outside / ""}}) {
      for (size_t at = source.find(mark); at != std::string::npos; at = source.find(mark)) {
        source.replace(at, 2, folder.substr(0, folder.size() - 1));
      }
    }
    return ZorvikTest::RunScriptForResult(machine, context, std::move(source));
  }

  ZorvikTest::TempDirectory m_folder;
  ZorvikTest::TempDirectory m_outside;
  Palimor::PLVirtualMachine* machine = nullptr;
  Palimor::PLContext* context = nullptr;
};

TEST_F(PLSkinFormTest, SkinPagesComeBackAsSpriteTreesWithTheirIdsAndTexts) {
  // The two failing loads come first, which also shows that the same object can still load a good
  // skin after them. The 64 is the width of "sheet.png", read out of the archive.
  EXPECT_EQ(Run("var skin = new SkinManager(); var missing = skin.loadSkinFile('$D/none.zkt');"
                "var outside = skin.loadSkinFile('$O/skin.zkt'); var loaded = skin.loadSkinFile('$D/skin.zkt');"
                "var page = skin.createFormedPage('all'); var style = skin.getTextStyleAs('txt');"
                "result = '' + missing + ' ' + outside + ' ' + loaded + ' ' + page.getSpriteText('text') + ' ' +"
                "page.getChildCount() + ' ' + page.getChildAt(0).getID() + ' ' + style.font.nSize + ' ' +"
                "skin.getImageAs('sheet').getImageSize().w + ' ' + (skin.getImageAs('none') == null) + ' ' +"
                "(skin.createFormedPage('none') == null) + ' ' + (skin.getTextStyleAs('none') == null);"),
            "false false true hello 2 text 12 64 true true true");
  EXPECT_EQ(Run("var streamed = new SkinManager(); var ok = streamed.readSkinFile(new InputStream('$D/skin.zkt'));"
                "result = '' + ok + ' ' + streamed.createFormedPage('all').getSpriteText('text');"),
            "true hello");
  // An error the script does not catch comes back as its message after a "!", in place of a
  // result.
  EXPECT_EQ(Run("result = streamed.readSkinFile(null);"), "!SkinManager.readSkinFile の引数が InputStream ではありません");
}

TEST_F(PLSkinFormTest, ADamagedSkinReadsAsFalseAndLeavesNoPages) {
  std::vector<uint8_t> bytes = skin_test::SkinBytes(kSystemInf, {});
  // Only the first half of a valid archive is kept, so the file begins like a real one and breaks
  // off partway.
  std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
  WriteFile(m_folder / "damaged.zkt", damaged);
  WriteFile(m_folder / "text.zkt", skin_test::TextBytes("<skin><page id=\"all\"/></skin>"));
  // The good skin is loaded first so that there is something to lose: after the failed reads
  // neither its page "all" nor its image "sheet" is found. A form parser behaves differently and
  // keeps its earlier forms.
  EXPECT_EQ(Run("var skin = new SkinManager(); var first = skin.loadSkinFile('$D/skin.zkt');"
                "var damaged = skin.readSkinFile(new InputStream('$D/damaged.zkt'));"
                "var plain = skin.readSkinFile(new InputStream('$D/text.zkt'));"
                "result = '' + first + ' ' + damaged + ' ' + plain + ' ' + (skin.createFormedPage('all') == null) +"
                "' ' + (skin.getImageAs('sheet') == null);"),
            "true false false true true");
}

TEST_F(PLSkinFormTest, FormsLoadThroughTheirFolderOrPackageAndBuildFormedSprites) {
  // The "5." is the form's x of 5 printed as a floating-point number. A sprite is unbuffered
  // unless the second argument asks for it, hence false and then true.
  EXPECT_EQ(Run("var forms = new BasicFormParser(); var outside = forms.loadForm('$O/form.xml');"
                "var loaded = forms.loadForm('$D/form.xml'); var sprite = forms.createFormedSprite('main');"
                "var buffered = forms.createFormedSprite('main', true);"
                "var r = sprite.getSpriteRectangle('disk');"
                "result = '' + outside + ' ' + loaded + ' ' + (r != null) + ' ' + sprite.getPosition().x + ' ' +"
                "sprite.isBuffered() + ' ' + buffered.isBuffered() + ' ' + (forms.createFormedSprite('absent') == null) +"
                "' ' + forms.getImageAs('diskpic').getImageSize().w + ' ' + forms.buildImageAtlas();"),
            "false true true 5. false true true 8 0");
  // A package entry wins over the file of the same name on disk.
  EXPECT_EQ(Run("var packed = new BasicFormParser(); var notArchive = packed.openPackage('$D/form.xml');"
                "var fromDisk = packed.loadForm('$D/form.xml'); var opened = packed.openPackage('$D/package.zkt');"
                "var fromPackage = packed.loadForm('form.xml'); var s = packed.createFormedSprite('main');"
                "result = '' + notArchive + ' ' + fromDisk + ' ' + opened + ' ' + fromPackage + ' ' +"
                "(s.getSpriteRectangle('packed') != null) + ' ' + packed.getImageAs('packedpic').getImageSize().w;"),
            "false true true true true 64");
  // With the package closed the bare name no longer loads, so the earlier success with it came
  // from the package's entry.
  EXPECT_EQ(Run("packed.closePackage(); result = '' + packed.loadForm('form.xml');"), "false");
  // A package outside the readable folders opens nothing, and the one open
  // before it is closed: its entries no longer load.
  EXPECT_EQ(Run("var again = packed.openPackage('$D/package.zkt');"
                "var far = packed.openPackage('$O/package.zkt');"
                "result = '' + again + ' ' + far + ' ' + packed.loadForm('form.xml');"),
            "true false false");
}

// Every method checks its `this`: called on an object that is no parser,
// each raises the null-pointer text and answers nothing.
TEST_F(PLSkinFormTest, MethodsCalledOnAnotherObjectRaiseTheNullPointerText) {
  Palimor::PLClass* type = machine->FindClass(u"BasicFormParser");
  ASSERT_NE(type, nullptr);
  // The number is how many arguments are passed, not how many a method can take:
  // createFormedSprite gets only the form's name here.
  const std::pair<const char16_t*, int> methods[] = {{u"openPackage", 1},        {u"closePackage", 0},
                                                     {u"loadForm", 1},           {u"createFormedSprite", 1},
                                                     {u"getImageAs", 1},         {u"buildImageAtlas", 0}};
  for (const auto& [name, count] : methods) {
    Palimor::PLObject* member = type->FindFunction(name);
    ASSERT_NE(member, nullptr) << ZorvikTest::Utf8(name);
    // A string object serves as the `this` that is no parser. Both objects are made anew for each
    // method and released at the end of the round.
    Palimor::PLObject* other = context->NewString(u"x");
    Palimor::PLObject* argument = context->NewString(u"form.xml");
    Palimor::PLObject* const args[] = {argument};
    Palimor::PLFunctionPrototype* prototype = static_cast<Palimor::PLFunctionObject*>(member)->GetPrototype(0);
    Palimor::PLObject* result = context->CallPrototype(prototype, other, args, count, true);
    EXPECT_EQ(result, nullptr) << ZorvikTest::Utf8(name);
    context->ReleaseObject(result);
    // The exception is taken out of the context and released after its text is read. Clearing the
    // context then lets the next method start with no exception pending.
    Palimor::PLObject* exception = context->TakeException();
    SSystem::SString message;
    EXPECT_TRUE(exception != nullptr && exception->ToString(message)) << ZorvikTest::Utf8(name);
    EXPECT_EQ(ZorvikTest::Utf8(message), "this ポインタが null です") << ZorvikTest::Utf8(name);
    context->ReleaseObject(exception);
    context->ClearException();
    context->ReleaseObject(argument);
    context->ReleaseObject(other);
  }
}

TEST_F(PLSkinFormTest, ADamagedDocumentReadsAsFalseAndKeepsTheFormsBefore) {
  // The text breaks off after the start tag of form "other", so the parser has already met a form
  // when it reaches the error. The script then checks that "other" was not taken over and that
  // "main" from the first document is still there.
  WriteFile(m_folder / "broken.xml", skin_test::TextBytes("<zkt4_basic_form><forms><form id=\"other\">< not xml"));
  EXPECT_EQ(Run("var forms = new BasicFormParser(); var loaded = forms.loadForm('$D/form.xml');"
                "var broken = forms.loadForm('$D/broken.xml');"
                "result = '' + loaded + ' ' + broken + ' ' + (forms.createFormedSprite('main') != null) + ' ' +"
                "(forms.createFormedSprite('other') == null);"),
            "true false true true");
}

}  // namespace pl_skin_form_classes_test
