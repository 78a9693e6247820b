// The sprite's transformation against an independent reference
// (sprite_transform_reference.py): affines of every placement, rectangles
// mapped into the parent, and what a draw-image list holds for children.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "sprite_test_support.h"
#include "support/python_script.h"

namespace sprite_transform_test {

using namespace ZorvikGL;

class SpriteTransformTest : public sprite_test::SpriteFixture {};

// ToPlacement fills this by position, so the order of the members is the order of the numbers in
// the reference's lines. Moving a member would compile and quietly mix up the values.
struct Placement {
  double x, y, z, cx, cy, ox, oy, zx, zy, angle, cross;
};

// A sprite placed as the reference's placement, with an image whose origin
// is (ox, oy).
class PlacedSprite {
 public:
  // The origin is stored in the image as whole numbers, so a fractional ox or oy would be cut: 2.5
  // becomes 2.
  explicit PlacedSprite(const Placement& p) : m_image(sprite_test::MakeImage(64, 64, 0xFF808080)) {
    m_image->SetImageOrigin(static_cast<int>(p.ox), static_cast<int>(p.oy));
    m_sprite.SetImage(m_image.get(), nullptr);
    // Start from the sprite's current parameter, so that the fields a placement does not name keep
    // their defaults.
    ZGLSprite::Parameter param = m_sprite.GetParameter();
    param.vDst = {p.x, p.y, p.z};
    param.vCenter = {p.cx, p.cy};
    param.vZoom = {p.zx, p.zy};
    param.zAngle = p.angle;
    param.xyCross = p.cross;
    m_sprite.SetParameter(param);
  }
  ZGLSprite& operator*() { return m_sprite; }
  ZGLSprite* operator->() { return &m_sprite; }

 private:
  // Declared before the sprite, so it is destroyed after it: the sprite holds a plain pointer to
  // this image.
  std::unique_ptr<ZGLMultiImage> m_image;
  ZGLSprite m_sprite;
};

// Records the list's affine and transparency when it is asked to draw.
class ListProbe : public ZGLSprite {
 public:
  // It adds nothing to the list and does not call the base class, so the one entry counted later
  // comes from the parent sprite.
  void DrawToImageList(ZGLDrawImageParamList* list, const Projection* projection, int view) override {
    seenAffine = list->m_affine;
    seenTransparency = list->m_nTransparency;
  }
  ZGLAffine seenAffine{};
  uint32_t seenTransparency = 0;
};

// Reads up to count words and returns fewer if the line ends early, so callers rely on complete
// lines. strtod also takes hexadecimal floating-point text, and turns a word that is no number
// into 0.
std::vector<double> ReadValues(std::istringstream& in, std::string& word, int count) {
  std::vector<double> values;
  for (int i = 0; i < count && in >> word; ++i) {
    values.push_back(std::strtod(word.c_str(), nullptr));
  }
  return values;
}

// Needs eleven values from index at onward. The placement starts at 0 in the A and R lines and at
// 7 in the L lines, behind the list's affine and transparency.
Placement ToPlacement(const std::vector<double>& v, size_t at) {
  return {v[at], v[at + 1], v[at + 2], v[at + 3], v[at + 4], v[at + 5], v[at + 6], v[at + 7], v[at + 8], v[at + 9],
          v[at + 10]};
}

TEST_F(SpriteTransformTest, MatchesTheReference) {
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikglx/sprite/sprite_transform_reference.py"), {}, output),
            0)
      << output;
  std::istringstream lines(output);
  std::string line;
  int affines = 0, rects = 0, lists = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string kind, word;
    in >> kind;
    // An A line holds the eleven placement values, a separator and the six coefficients expected.
    if (kind == "A") {
      const std::vector<double> v = ReadValues(in, word, 11);
      in >> word;  // ":"
      const std::vector<double> expected = ReadValues(in, word, 6);
      PlacedSprite sprite(ToPlacement(v, 0));
      ZGLPaintParam param{};
      ZGLAffine a;
      ASSERT_TRUE(sprite->GetTransform(&param, &a, nullptr, ZGLSprite::viewMono));
      // The reference gives the coefficients column by column: a11, a21, then a12, a22, then the
      // translation a13, a23.
      const float got[6] = {a.a11, a.a21, a.a12, a.a22, a.a13, a.a23};
      for (int i = 0; i < 6; ++i) {
        // The comparison is exact after the expected double is rounded to float, so even a
        // reordered calculation in the sprite can fail here.
        EXPECT_EQ(got[i], static_cast<float>(expected[i])) << line << " coefficient " << i;
      }
      EXPECT_EQ(param.nFlags, 16u | 0x100u);
      // The record points at the caller's affine, so that affine has to live as long as the record
      // is used.
      EXPECT_EQ(param.pAffine, &a);
      ++affines;
    } else if (kind == "R") {
      // An R line holds the placement, then left, top, right and bottom at 11 to 14, then the four
      // expected edges as integers. The rectangle is mapped in place.
      const std::vector<double> v = ReadValues(in, word, 15);
      in >> word;
      int expected[4];
      in >> expected[0] >> expected[1] >> expected[2] >> expected[3];
      PlacedSprite sprite(ToPlacement(v, 0));
      ZGLRect rect = {static_cast<int32_t>(v[11]), static_cast<int32_t>(v[12]), static_cast<int32_t>(v[13]),
                      static_cast<int32_t>(v[14])};
      ASSERT_TRUE(sprite->TransformRectToParent(&rect));
      EXPECT_EQ(rect.left, expected[0]) << line;
      EXPECT_EQ(rect.top, expected[1]) << line;
      EXPECT_EQ(rect.right, expected[2]) << line;
      EXPECT_EQ(rect.bottom, expected[3]) << line;
      ++rects;
    } else if (kind == "L") {
      // An L line holds the list's affine at 0 to 5, its transparency at 6, the placement at 7 to
      // 17 and the sprite's transparency at 18. The affine and transparency expected for the child
      // follow.
      const std::vector<double> v = ReadValues(in, word, 19);
      in >> word;
      const std::vector<double> expected = ReadValues(in, word, 6);
      uint32_t expectedTransparency;
      in >> expectedTransparency;
      PlacedSprite sprite(ToPlacement(v, 7));
      sprite->SetTransparency(static_cast<int>(v[18]));
      ListProbe probe;
      sprite->AddChild(&probe);
      ZGLDrawImageParamList list;
      list.m_affine = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                       static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[5])};
      list.m_nTransparency = static_cast<uint32_t>(v[6]);
      const ZGLAffine before = list.m_affine;
      // While the sprite draws its children, the list carries the combined affine and
      // transparency. The probe notes them at that moment, because they are gone once this call
      // returns.
      sprite->DrawToImageList(&list, nullptr, ZGLSprite::viewMono);
      const float got[6] = {probe.seenAffine.a11, probe.seenAffine.a21, probe.seenAffine.a12,
                            probe.seenAffine.a22, probe.seenAffine.a13, probe.seenAffine.a23};
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(got[i], static_cast<float>(expected[i])) << line << " coefficient " << i;
      }
      EXPECT_EQ(probe.seenTransparency, expectedTransparency) << line;
      // The sprite's own draw went in; the list's state is back.
      EXPECT_EQ(list.GetCount(), 1u);
      EXPECT_EQ(list.m_affine.a13, before.a13);
      EXPECT_EQ(list.m_affine.a11, before.a11);
      // The incoming transparency comes back capped at 256: 300 would read 256 afterwards, while
      // 100 stays 100.
      EXPECT_EQ(list.m_nTransparency, std::min<uint32_t>(static_cast<uint32_t>(v[6]), 256));
      ++lists;
    }
  }
  // Lines of an unknown kind are skipped and empty output runs no checks, so these minimums keep
  // the test from passing without having compared anything.
  EXPECT_GE(affines, 10);
  EXPECT_GE(rects, 40);
  EXPECT_GE(lists, 6);
}

TEST_F(SpriteTransformTest, TheIdentityPlacementShiftsTheImageRectangle) {
  // Rotation 0, zoom 1, axis angle 90 and no origin: a12 is cos 90° rounded
  // to single precision, not 0, yet the rectangle takes the translation path.
  Placement p = {10.5, -2.25, 0, 3, 1, 0, 0, 1, 1, 0, 90};
  PlacedSprite sprite(p);
  ZGLPaintParam param{};
  ZGLAffine a;
  ASSERT_TRUE(sprite->GetTransform(&param, &a, nullptr, ZGLSprite::viewMono));
  EXPECT_EQ(a.a11, 1.0f);
  EXPECT_EQ(a.a22, 1.0f);
  EXPECT_NE(a.a12, 0.0f);
  EXPECT_LT(std::fabs(a.a12), 1e-15f);
  ZGLRect rect;
  // Edges are inclusive, so the 64-pixel image covers 0 to 63 before the shift. Floor and
  // truncation agree for 7.5, which gives 64 columns from 7 to 70. They differ for -3.25, which
  // gives 65 rows from -4 to 60.
  ASSERT_TRUE(sprite->GetUpdateRect(&rect));
  // x - cx = 7.5: left floor 7, right 63 + trunc 7; y - cy = -3.25: top
  // floor -4, bottom 63 + trunc -3.
  EXPECT_EQ(rect.left, 7);
  EXPECT_EQ(rect.right, 70);
  EXPECT_EQ(rect.top, -4);
  EXPECT_EQ(rect.bottom, 60);
}

TEST_F(SpriteTransformTest, ZScaledSpritesArePlacedThroughTheParentsProjection) {
  ZGLSprite parent;
  const float screen[3] = {320.0f, 240.0f, 512.0f};
  parent.SetProjectionScreen(screen, 1.0f, 1.0f);  // parallax 10, eye at 0 looking along +z
  ZGLSprite child;
  ZGLSprite::Parameter param = child.GetParameter();
  param.nSpriteFlags = ZGLSprite::flagZScale;
  param.vDst = {100.0, 50.0, 256.0};
  child.SetParameter(param);
  parent.AddChild(&child);
  struct Case {
    int view;
    float a11, a13, a23, depth;
  } cases[] = {
      // D = 256, d = 512 / 256 = 2: X = (100 - 320) * 2 + 320 = -120,
      // Y = (50 - 240) * 2 + 240 = -140; a right eye (view 0) moves X by
      // (256 - 512) * 10 / 256 = -10, a left eye by +10.
      {ZGLSprite::viewMono, 2.0f, -120.0f, -140.0f, 256.0f},
      {ZGLSprite::viewRight, 2.0f, -130.0f, -140.0f, 256.0f},
      {ZGLSprite::viewLeft, 2.0f, -110.0f, -140.0f, 256.0f},
  };
  for (const Case& c : cases) {
    ZGLPaintParam record{};
    ZGLAffine a;
    // The projection is the parent's and is passed in by hand, as no draw of the parent is running
    // here.
    ASSERT_TRUE(child.GetTransform(&record, &a, parent.GetProjection(), c.view));
    EXPECT_EQ(a.a11, c.a11) << c.view;
    EXPECT_EQ(a.a22, c.a11) << c.view;
    EXPECT_EQ(a.a13, c.a13) << c.view;
    EXPECT_EQ(a.a23, c.a23) << c.view;
    // The record gets the depth from the eye, which is the same 256 for all three views: the
    // stereo shift moves X alone.
    EXPECT_EQ(record.zOrder, c.depth) << c.view;
  }
  // Looking the other way, the sprite is behind the eye: not placed, so
  // neither drawn nor given an update rectangle.
  parent.SetViewPoint({0.0, 0.0, 0.0}, {0.0, 0.0, -512.0});
  ZGLPaintParam record{};
  ZGLAffine a;
  EXPECT_FALSE(child.GetTransform(&record, &a, parent.GetProjection(), ZGLSprite::viewMono));
  ZGLRect rect;
  auto image = sprite_test::MakeImage(8, 8, 0xFFFFFFFF);
  // With an image set, the false result below comes from the placement and not from having nothing
  // to show.
  child.SetImage(image.get(), nullptr);
  EXPECT_FALSE(child.GetUpdateRect(&rect));
  paint_test::RecordingPainter painter;
  parent.Draw(&painter, nullptr, ZGLSprite::viewMono);
  EXPECT_TRUE(painter.draws.empty());
  // A sprite without flagZScale but with depth moves by the stereo parallax.
  param.nSpriteFlags = 0;
  param.vDst = {100.0, 50.0, 1024.0};
  child.SetParameter(param);
  ASSERT_TRUE(child.GetTransform(&record, &a, parent.GetProjection(), ZGLSprite::viewRight));
  // The shift is 512 * 10 / 1024 = 5, so X is 105. Behind the screen plane at 512 the right eye's
  // shift is positive, while the child at depth 256 above moved by -10.
  EXPECT_EQ(a.a13, 100.0f + (1024.0f - 512.0f) * 10.0f / 1024.0f);
}

}  // namespace sprite_transform_test
