// The animator's stored file name: a record read back opens the name only
// through the opener of the document being read (never the working folder
// or any other path on disk), and an image the caller decoded itself and
// attached with its name comes back under that caller's opener.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/system/opener_test_support.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_standard_file_opener.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite_animator.h"
#include "common/zorvikglx/sprite/zglx_stored_path.h"
#include "sprite_test_support.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

namespace sprite_animator_test {

using namespace ZorvikGL;

class SpriteAnimatorTest : public sprite_test::SpriteFixture {
 protected:
  // folder/doc/pic.png (12 x 8) is the document's; folder/stray.png (20 x 4)
  // lies outside it, in the working folder of the tests that move there.
  void SetUp() override {
    SpriteFixture::SetUp();
    std::filesystem::create_directory(m_folder / "doc");
    ASSERT_EQ(paint_test::MakePaintImage(12, 8, 0xFF102030)->SaveImageFile(Wide(m_folder / "doc/pic.png").c_str()), 0);
    ASSERT_EQ(paint_test::MakePaintImage(20, 4, 0xFF405060)->SaveImageFile(Wide(Stray()).c_str()), 0);
    m_opener = std::make_unique<SSystem::SOffsetFileOpener>(Wide(m_folder / "doc").c_str(), u'/',
                                                            new SSystem::SStandardFileOpener, true);
  }
  void TearDown() override {
    m_opener.reset();
    SpriteFixture::TearDown();
  }

  static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
  std::string Stray() const { return m_folder / "stray.png"; }

  ZorvikTest::TempDirectory m_folder;
  std::unique_ptr<SSystem::SOffsetFileOpener> m_opener;
};

// An animator's record: the name, then the six loop words.
std::unique_ptr<SSystem::SSmartBuffer> StoredAnimator(const std::u16string& name) {
  auto file = std::make_unique<SSystem::SSmartBuffer>();
  ZGLRecordWriter writer;
  writer.String(SSystem::SString(name.c_str())).U32(3).U32(1).U32(2).U32(900).U32(40).U32(1);
  writer.WriteTo(file.get());
  file->Seek(0, SSystem::SFileInterface::SeekBegin);
  return file;
}

std::vector<uint8_t> Bytes(SSystem::SSmartBuffer& file) {
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  return bytes;
}

TEST_F(SpriteAnimatorTest, AStoredNameOpensOnlyThroughTheDocumentsOpener) {
  OpenerTest::ScopedWorkingDirectory here(m_folder.Path());
  ASSERT_TRUE(here.Changed());
  ZGLStoredPathScope document(m_opener.get(), false);
  struct Case {
    std::u16string name;
    int width;  // 0: nothing loads
  };
  const std::vector<Case> cases = {
      {u"pic.png", 12},
      // Beside the working folder, but not the document's.
      {u"stray.png", 0},
      {u"../stray.png", 0},
      {Wide(Stray()), 0},
      {u"file://" + Wide(Stray()), 0},
  };
  for (const Case& c : cases) {
    const std::string label(c.name.begin(), c.name.end());
    ZorvikTest::TraceCapture trace;
    ZGLSpriteAnimator animator;
    ASSERT_EQ(animator.ReadObject(StoredAnimator(c.name).get()), 0) << label;
    // The loop words are read whether or not the image came.
    EXPECT_EQ(animator.m_nLoopCount, 3) << label;
    EXPECT_EQ(animator.m_msecPass, 900u) << label;
    EXPECT_EQ(animator.m_nPosition, 1u) << label;
    if (c.width == 0) {
      EXPECT_EQ(animator.GetMainImage(), nullptr) << label;
      EXPECT_TRUE(animator.GetFileName().IsEmpty()) << label;
      EXPECT_TRUE(trace.Contains("failed to load image")) << label << ": " << trace.All();
      continue;
    }
    if (animator.GetMainImage() == nullptr || animator.GetSecondImage() == nullptr) {
      ADD_FAILURE() << label << " did not load";
      continue;
    }
    EXPECT_EQ(animator.GetMainImage()->GetWidth(), c.width) << label;
    EXPECT_TRUE(animator.GetFileName() == SSystem::SString(c.name.c_str())) << label;
    EXPECT_FALSE(trace.Contains("failed to load image")) << label;
  }
}

TEST_F(SpriteAnimatorTest, AnAttachedImageKeepsTheNameItWasOpenedBy) {
  std::unique_ptr<SSystem::SFileInterface> opened(m_opener->OpenFile(u"pic.png", SSystem::modeRead));
  ASSERT_NE(opened, nullptr);
  auto image = std::make_unique<ZGLImage>();
  image->SetImageObject(new ZGLMultiImage, true);
  ASSERT_EQ(image->DecodeImageFile(opened.get(), u"pic.png"), 0);

  ZGLSpriteAnimator named;
  named.AttachNamedImage(image.get(), u"pic.png");
  ASSERT_NE(named.GetMainImage(), nullptr);
  named.m_nLoopCount = 2;
  named.m_msecPass = 700;
  SSystem::SSmartBuffer file;
  ASSERT_EQ(named.WriteObject(&file), 0);
  const std::vector<uint8_t> bytes = Bytes(file);
  // The name's length word and its seven units, then the six loop words.
  ASSERT_EQ(bytes.size(), 4u + 2 * 7 + 24);
  EXPECT_EQ(bytes[0], 7u);
  EXPECT_EQ(bytes[4], 'p');

  {
    ZGLStoredPathScope document(m_opener.get(), false);
    ZGLSpriteAnimator restored;
    ASSERT_EQ(restored.ReadObject(&file), 0);
    ASSERT_NE(restored.GetMainImage(), nullptr);
    EXPECT_EQ(restored.GetMainImage()->GetWidth(), 12);
    EXPECT_EQ(restored.GetMainImage()->GetHeight(), 8);
    EXPECT_EQ(restored.m_nLoopCount, 2);
    EXPECT_EQ(restored.m_msecPass, 700u);
    std::unique_ptr<ZGLSpriteAnimator> copy(static_cast<ZGLSpriteAnimator*>(restored.Duplicate()));
    EXPECT_TRUE(copy->GetFileName() == SSystem::SString(u"pic.png"));
  }
  {
    // Another document's reader does not find it.
    SSystem::SOffsetFileOpener elsewhere(Wide(m_folder.Path()).c_str(), u'/', new SSystem::SStandardFileOpener, true);
    ZGLStoredPathScope document(&elsewhere, false);
    ZorvikTest::TraceCapture trace;
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    ZGLSpriteAnimator restored;
    ASSERT_EQ(restored.ReadObject(&file), 0);
    EXPECT_EQ(restored.GetMainImage(), nullptr);
    EXPECT_TRUE(trace.Contains("failed to load image")) << trace.All();
  }

  // Without a name, or without an image, the record names nothing.
  ZGLSpriteAnimator plain;
  plain.AttachImage(image.get(), nullptr);
  ZGLSpriteAnimator none;
  none.AttachNamedImage(nullptr, u"pic.png");
  for (ZGLSpriteAnimator* animator : {&plain, &none}) {
    SSystem::SSmartBuffer empty;
    ASSERT_EQ(animator->WriteObject(&empty), 0);
    EXPECT_EQ(empty.GetLength(), 4u + 24);
    EXPECT_TRUE(animator->GetFileName().IsEmpty());
  }
  // Attaching another image without a name forgets the old one.
  named.AttachImage(image.get(), nullptr);
  EXPECT_TRUE(named.GetFileName().IsEmpty());
}

}  // namespace sprite_animator_test
