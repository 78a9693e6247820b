// Font objects of scripts: the face list, the metrics and glyph of a
// character as the font facade gives them, and the style a loaded font
// selects again.
#include "common/script_vm/qys_font_object.h"

#include <memory>
#include <set>

#include "common/script_vm/qys_environment_vm.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "qys_host_fixture.h"

// Loading fontconfig's configuration (the fonts' faces come from it) leaves
// blocks of its own that only it can reach.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by its exact name, hence the C linkage, the default
  // visibility and the used attribute. The pattern drops leaks whose stack passes through
  // libfontconfig.so; leaks elsewhere are still reported.
  return "leak:libfontconfig.so\n";
}
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  // Without this, LeakSanitizer prints a table of the suppressions it matched at the end of a run.
  return "print_suppressions=0";
}

namespace {

using QYSZorvik2::FontObject;
using ZorvikGL::ZGLGlyphMetrics;

constexpr char16_t kHiraganaA = u'\u3042';

class FontObjects : public ZorvikTest::HostTest {
 protected:
  // The font library comes up before the base fixture and goes down after it, so whatever the
  // machine creates or destroys in its own set-up and tear-down runs while the library is
  // initialised.
  void SetUp() override {
    ZorvikGL::Initialize();
    HostTest::SetUp();
  }
  void TearDown() override {
    HostTest::TearDown();
    ZorvikGL::Finalize();
  }

  // The 16-byte style record of scripts.
  uint64_t StyleRecord(uint32_t styles, int32_t size, const std::u16string& face) {
    // Styles lie at offset 0, the size at 4 and the 64-bit address of the name at 8. An empty face
    // is stored as address 0, not as the address of an empty text.
    const uint64_t record = Block(16);
    const uint64_t name = face.empty() ? 0 : ScriptText(face);
    std::memcpy(Host(record, 4), &styles, 4);
    std::memcpy(Host(record + 4, 4), &size, 4);
    std::memcpy(Host(record + 8, 8), &name, 8);
    return record;
  }
  ZGLGlyphMetrics MetricsAt(uint64_t record) {
    ZGLGlyphMetrics metrics;
    std::memcpy(&metrics, Host(record, 40), 40);
    return metrics;
  }
};

TEST_F(FontObjects, TheFaceListHoldsTheInstalledFaces) {
  const uint64_t list = StringRecord();
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Font_EnumerateFonts, {list}), nullptr);
  EXPECT_EQ(Acc(), kUntouched);
  // In this record the length counts elements, not characters: the buffer is an array of 8-byte
  // addresses, each naming a string record of its own.
  const QYSZorvik2::SCRIPT_STRING array = RecordAt(list);
  std::set<std::u16string> faces;
  for (uint32_t i = 0; i < array.length; ++i) {
    uint64_t element;
    std::memcpy(&element, Host(array.buffer + 8 * i, 8), 8);
    faces.insert(StringAt(element));
  }
  // The face must be installed where the test runs; its name is accepted with or without the
  // space.
  EXPECT_TRUE(faces.count(u"IPAGothic") == 1 || faces.count(u"IPA Gothic") == 1)
      << array.length << " faces";
  // A string record takes 16 bytes and only 8 remain before the block ends, so the native refuses
  // the address with a text instead of writing past the block.
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_Font_EnumerateFonts, {BlockAtEnd(8)})),
            "invalid pointer for listFonts at Font::EnumerateFonts");
}

// U+3042 at 24 pixels: the same metrics and glyph as the facade called
// directly; nothing before a style is set.
TEST_F(FontObjects, MetricsAndGlyphsMatchTheFontCalledDirectly) {
  const uint64_t font = Register(new FontObject);
  const uint64_t metrics = Block(40);
  // A non-zero fill tells a record that was never written from one that was written with zeros.
  std::memset(Host(metrics, 40), 0x33, 40);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Font_GetMetrics, {font, 0, 0, metrics, kHiraganaA}),
            nullptr);
  // Two results are kept apart: the returned text is a script exception, null here, while acc
  // carries the facade's own code, 1 for no font and 0 for success.
  EXPECT_EQ(Acc(), 1u) << "no font selected yet";
  EXPECT_EQ(Host(metrics, 40)[0], 0x33) << "the record stays untouched";

  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Font_SetStyle, {font, StyleRecord(0, 24, u"IPAGothic")}),
            nullptr);
  EXPECT_EQ(Acc(), 0u);
  // The slot is 64 bits wide but the character is its low 16: 0xFFFF3042 must give the metrics of
  // 0x3042, which the direct call below asks for.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Font_GetMetrics,
                   {font, 0, 0, metrics, 0xFFFF0000u | kHiraganaA}),
            nullptr);
  ASSERT_EQ(Acc(), 0u);
  const ZGLGlyphMetrics scripted = MetricsAt(metrics);

  ZorvikGL::ZGLFont direct;
  const ZorvikGL::ZGLFontStyle style = {0, 24, u"IPAGothic"};
  ASSERT_EQ(direct.SetStyle(&style), 0);
  ZGLGlyphMetrics expected{};
  ASSERT_EQ(direct.GetMetrics(nullptr, 0, &expected, kHiraganaA), 0);
  // The whole record is compared. It was filled with 0x33 while expected starts as zeros, so a
  // field the native failed to write would differ.
  EXPECT_EQ(std::memcmp(&scripted, &expected, sizeof expected), 0);
  EXPECT_GT(expected.boxWidth, 0);

  // The glyph takes one byte per pixel of its box. The buffer ends exactly where its block ends,
  // so asking for glyphBytes + 1 further down reaches one byte outside.
  const uint32_t glyphBytes = static_cast<uint32_t>(expected.boxWidth * expected.boxHeight);
  const uint64_t glyph = BlockAtEnd(glyphBytes);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Font_GetMetrics,
                   {font, glyph, glyphBytes, metrics, kHiraganaA}),
            nullptr);
  std::vector<uint8_t> bitmap(glyphBytes);
  ASSERT_EQ(direct.GetMetrics(bitmap.data(), glyphBytes, &expected, kHiraganaA), 0);
  EXPECT_TRUE(std::equal(bitmap.begin(), bitmap.end(), Host(glyph, glyphBytes)));
  // A glyph buffer past script memory is left out, not refused.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Font_GetMetrics,
                   {font, glyph, glyphBytes + 1, metrics, kHiraganaA}),
            nullptr);
  // The call still succeeds, unlike the metrics record below, where a block one byte short of 40
  // is refused with a text.
  EXPECT_EQ(Acc(), 0u);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_Font_GetMetrics,
                        {font, 0, 0, BlockAtEnd(39), kHiraganaA})),
            "invalid pointer for metrics at Font::GetMetrics");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_Font_SetStyle, {font, 0})),
            "invalid pointer for style at Font::SetStyle");
}

// A face-name address of 0 selects the style with an empty name; a saved
// font selects its style again when loaded.
TEST_F(FontObjects, StylesAreRememberedAndSelectedAgain) {
  FontObject unnamed;
  const uint64_t font = Register(new FontObject);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Font_SetStyle,
                   {font, StyleRecord(ZorvikGL::styleBold, 20, u"")}),
            nullptr);
  // A style without a face name still counts as a set style.
  EXPECT_TRUE(ObjectAt<FontObject>(font)->IsStyleSet());
  EXPECT_TRUE(ObjectAt<FontObject>(font)->GetFace().IsEmpty());

  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Font_SetStyle, {font, StyleRecord(0, 24, u"IPAGothic")}),
            nullptr);
  SSystem::SSmartBuffer saved;
  ASSERT_EQ(ObjectAt<FontObject>(font)->SaveObject(&saved, machine.get(), nullptr), 0);
  // Saving leaves the position behind the written data; loading has to start from the front.
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  FontObject loaded;
  ASSERT_EQ(loaded.LoadObject(&saved, machine.get(), nullptr), 0);
  EXPECT_TRUE(loaded.IsStyleSet());
  ZGLGlyphMetrics before{};
  ZGLGlyphMetrics after{};
  ASSERT_EQ(ObjectAt<FontObject>(font)->GetMetrics(nullptr, 0, &before, kHiraganaA), 0);
  ASSERT_EQ(loaded.GetMetrics(nullptr, 0, &after, kHiraganaA), 0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  // This object never had a style, so it answers 1 even though other fonts have one: the selection
  // belongs to the object. The comparison above is done, so after can be reused here.
  EXPECT_EQ(unnamed.GetMetrics(nullptr, 0, &after, kHiraganaA), 1);
  // The cast starts from the script base class, as a caller holding only an Object pointer would,
  // and has to reach the facade.
  EXPECT_NE(vkl_cast<ZorvikGL::ZGLFont>(static_cast<QYSZorvik2::Object*>(&loaded)), nullptr)
      << "the script object is the facade";
}

// The environment machine's whole save: a font registered in its heap comes
// back with its style selected.
TEST_F(FontObjects, TheEnvironmentMachineBringsTheSelectedFontBack) {
  auto saving = std::make_unique<QYSZorvik2::EnvironmentVM>();
  saving->Initialize();
  auto* font = new FontObject;
  // Registration is bracketed by the processor's lock, as in the fixture's Register, which serves
  // only the fixture's own machine.
  QYSZorvik2Processor::AssertLock();
  const uint64_t reference = saving->RegisterObject(font, 0);
  QYSZorvik2Processor::AssertUnlock();
  const ZorvikGL::ZGLFontStyle style = {ZorvikGL::styleBold, 24, u"IPAGothic"};
  ASSERT_EQ(font->SetStyle(&style), 0);
  ZGLGlyphMetrics before{};
  ASSERT_EQ(font->GetMetrics(nullptr, 0, &before, kHiraganaA), 0);
  SSystem::SSmartBuffer state;
  ASSERT_EQ(saving->SaveMachineState(&state), 0);
  // The first machine is gone before the second loads, so the style can only come from the saved
  // bytes. The font pointer is not used from here on.
  saving.reset();

  auto loaded = std::make_unique<QYSZorvik2::EnvironmentVM>();
  loaded->Initialize();
  state.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(loaded->LoadMachineState(&state), 0);
  // The upper 32 bits of a reference are the object's index. The index taken from the first
  // machine is used on the second, so a load must put each object back under its old index.
  auto* back = vkl_cast<FontObject>(loaded->GetObject(static_cast<uint32_t>(reference >> 32)));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsStyleSet());
  EXPECT_EQ(std::u16string(back->GetFace().GetString()), u"IPAGothic");
  ZGLGlyphMetrics after{};
  ASSERT_EQ(back->GetMetrics(nullptr, 0, &after, kHiraganaA), 0) << "a font is selected";
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

}  // namespace
