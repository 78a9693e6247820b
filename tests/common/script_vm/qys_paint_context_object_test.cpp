// Paint contexts from scripts: each drawing made through a module's calls
// gives the pixels of the same calls made on a software painter directly,
// and the calls' edge cases (the identity of a new context, flags, the
// paint parameter record, meshes counted in 64 bits).
#include "common/script_vm/qys_paint_context_object.h"

#include <functional>

#include "common/script_vm/qys_image_object.h"
#include "common/script_vm/qys_synchronism_object.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "qys_host_fixture.h"

namespace {

using QYSZorvik2::QYSImageObject;
using ZorvikGL::S2DVector;
using ZorvikGL::ZGLAffine;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLPaintBuffer;
using ZorvikGL::ZGLPaintParam;

// Runs the script-facing paint calls and checks what they draw and what they answer. The fixture
// starts the graphics library, forwards each call with its argument count and supplies script
// memory. One test plays each case twice, through Call on a script context and directly on a
// ZGLPaintBuffer, and compares the two 24 x 24 targets. The other invokes the entry points
// themselves and reads the accumulator and the returned error text. Pointers given to a script
// call are script addresses, so host data goes through Record or Host first.
constexpr int kPaintSide = 24;

// The 56-byte paint parameter record as scripts lay it out.
struct ScriptPaintParam {
  uint64_t flags;
  int32_t x;
  int32_t y;
  uint32_t transparency;
  float z;
  uint32_t color;
  // Fills bytes 28 to 31, so that the 64-bit affine starts at offset 32 with no hidden padding.
  uint32_t unused;
  // A script address, such as Record returns, and not a host pointer; the direct side's pAffine
  // takes the host pointer instead.
  uint64_t affine;
  uint64_t vertices;
  uint32_t count;
  uint32_t unused2;
};
static_assert(sizeof(ScriptPaintParam) == 56, "the script's record");

class PaintContexts : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    ZorvikGL::Initialize();
    HostTest::SetUp();
    // The number is the count of argument words, context included, and has to agree with the lists
    // given to Call below: FillRectangle takes the context, four coordinates, a color and two more
    // words, which makes 8.
    for (const auto& [name, count] : std::initializer_list<std::pair<const char*, uint32_t>>{
             {"ZorvikGL::PaintContext::NewContext", 0},
             {"ZorvikGL::PaintContext::AttachTargetImage", 4},
             {"ZorvikGL::PaintContext::FillClearTarget", 3},
             {"ZorvikGL::PaintContext::FillRectangle", 8},
             {"ZorvikGL::PaintContext::FillPolygon", 6},
             {"ZorvikGL::PaintContext::PushTransformation", 1},
             {"ZorvikGL::PaintContext::PopTransformation", 1},
             {"ZorvikGL::PaintContext::AppendTransformation", 3},
             {"ZorvikGL::PaintContext::SetTransformation", 3},
             {"ZorvikGL::PaintContext::DrawImage", 4},
             {"ZorvikGL::PaintContext::DrawMesh", 8},
             {"ZorvikGL::PaintContext::Flush", 1},
             {"ZorvikGL::PaintContext::DetachTargetImage", 1}}) {
      Forward(name, count);
    }
    Load();
  }
  // Undoes SetUp in reverse order, so the host's teardown still runs while the graphics library is
  // initialized.
  void TearDown() override {
    HostTest::TearDown();
    ZorvikGL::Finalize();
  }

  // A script image of the painting's size, cleared to 0.
  uint64_t NewTarget() {
    auto* image = new QYSImageObject;
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so
    // compiles only in a void function.
    EXPECT_EQ(image->CreateBuffer(kPaintSide, kPaintSide, ZorvikGL::formatARGB, 32), 0);
    return Register(image);
  }
  // A source image of 8 x 8 in a pattern.
  static void FillPattern(ZorvikGL::ZGLImageObject& image) {
    ASSERT_EQ(image.CreateBuffer(8, 8, ZorvikGL::formatARGB, 32), 0);
    ZGLImageInfo info{};
    uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        // Each pixel gets its own color, so a shifted or swapped sample changes the result. The
        // largest step, 7 * 30 = 210, fits its byte and never carries into the next one. For x = 2
        // and y = 3 the value is 0x803C5A40.
        const uint32_t value = 0x80000000u | uint32_t(x * 30) << 16 | uint32_t(y * 30) << 8 | 0x40;
        // Rows are found by the pitch that the lock reported, since a line may be longer than its
        // 8 * 4 = 32 bytes of pixels.
        std::memcpy(pixels + y * info.pitchLine + x * 4, &value, 4);
      }
    }
    image.UnlockBuffer(ZorvikGL::lockWrite);
  }
  static std::vector<uint32_t> Pixels(ZorvikGL::ZGLImageObject& image) {
    std::vector<uint32_t> all;
    // Row by row, so an index in a mismatch report can be turned back into a position: 100 is 4 *
    // 24 + 4, the pixel at x = 4, y = 4.
    for (int y = 0; y < kPaintSide; ++y) {
      for (int x = 0; x < kPaintSide; ++x) {
        uint32_t value = 0;
        image.GetPixel(&value, static_cast<unsigned>(x), static_cast<unsigned>(y));
        all.push_back(value);
      }
    }
    return all;
  }
  // Places a host value in script memory by copying its bytes into a new block of exactly that
  // size, so T must be trivially copyable. An array binds by reference and keeps its length:
  // Record(triangle) copies all three points, not a pointer.
  template <class T>
  uint64_t Record(const T& value) {
    const uint64_t block = Block(sizeof value);
    std::memcpy(Host(block, sizeof value), &value, sizeof value);
    return block;
  }
  // Argument words are integers, so a double travels as its bit pattern: 0.5 becomes
  // 0x3FE0000000000000. Zero needs no conversion, as the pattern of 0.0 is 0.
  static uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
};

// Every case runs once through the script calls and once on a painter of
// its own, each on a fresh target; the targets must match pixel for pixel.
TEST_F(PaintContexts, ScriptDrawingsMatchThePainterCalledDirectly) {
  auto* sourceObject = new QYSImageObject;
  FillPattern(*sourceObject);
  const uint64_t source = Register(sourceObject);
  // A second image with the same pattern, so the direct painter samples equal pixels without
  // touching the script's object.
  ZorvikGL::ZGLMultiImage directSource;
  FillPattern(directSource);
  const ZGLAffine scale = {1.5f, 0.25f, -0.25f, 1.5f, 6.0f, 3.0f};
  const S2DVector triangle[3] = {{2.0f, 2.0f}, {20.0f, 5.0f}, {9.0f, 21.0f}};
  // A mesh of 2 x 2 cells has 3 x 3 corner points. These span the 8 x 8 source image evenly, while
  // the warped ones spread the same corners unevenly over the target.
  const S2DVector grid[9] = {{0, 0}, {4, 0}, {8, 0}, {0, 4}, {4, 4},
                             {8, 4}, {0, 8}, {4, 8}, {8, 8}};
  const S2DVector warped[9] = {{1, 1},   {12, 2}, {23, 1},  {2, 11}, {13, 12},
                               {22, 10}, {1, 22}, {11, 23}, {23, 21}};
  // The two functions must issue the same drawing. Their lambdas capture the test's locals by
  // reference, so they may run only inside this test.
  struct Case {
    const char* name;
    std::function<void(uint64_t painter)> script;
    std::function<void(ZGLPaintBuffer& painter)> direct;
  };
  const Case cases[] = {
      {"clear",
       [&](uint64_t p) {
         Call("ZorvikGL::PaintContext::FillClearTarget", {p, 0xFF102030, 0});
       },
       [&](ZGLPaintBuffer& p) { p.FillClearTarget(0xFF102030, 0); }},
      {"rectangle",
       [&](uint64_t p) {
         Call("ZorvikGL::PaintContext::FillRectangle", {p, 3, 4, 10, 7, 0xC0FF8000, Bits(0.5), 0});
       },
       [&](ZGLPaintBuffer& p) { p.FillRectangle(3, 4, 10, 7, 0xC0FF8000, 0.5, 0); }},
      {"polygon",
       [&](uint64_t p) {
         Call("ZorvikGL::PaintContext::FillPolygon", {p, Record(triangle), 3, 0xFF00FF00, 0, 0});
       },
       [&](ZGLPaintBuffer& p) { p.FillPolygon(triangle, 3, 0xFF00FF00, 0, 0); }},
      {"transformed rectangle",
       [&](uint64_t p) {
         Call("ZorvikGL::PaintContext::PushTransformation", {p});
         Call("ZorvikGL::PaintContext::AppendTransformation", {p, Record(scale), 64});
         Call("ZorvikGL::PaintContext::FillRectangle", {p, 0, 0, 8, 8, 0xFFFFFFFF, 0, 0});
         Call("ZorvikGL::PaintContext::PopTransformation", {p});
         // Drawn after the pop: if the transformation were still in force, this small rectangle
         // would land elsewhere than the direct one.
         Call("ZorvikGL::PaintContext::FillRectangle", {p, 0, 0, 3, 3, 0xFF0000FF, 0, 0});
       },
       [&](ZGLPaintBuffer& p) {
         p.PushTransformation();
         p.AppendTransformation(&scale, 64);
         p.FillRectangle(0, 0, 8, 8, 0xFFFFFFFF, 0, 0);
         p.PopTransformation();
         p.FillRectangle(0, 0, 3, 3, 0xFF0000FF, 0, 0);
       }},
      {"image through an affine, flag bits above 32 dropped",
       [&](uint64_t p) {
         ScriptPaintParam param{};
         // The low half is the 0x10 that the direct side uses. The upper half is all ones, so the
         // pixels are to agree with those bits ignored.
         param.flags = 0xFFFFFFFF00000010ull;
         param.x = 5;
         param.y = 2;
         param.transparency = 32;
         param.affine = Record(scale);
         Call("ZorvikGL::PaintContext::DrawImage", {p, Record(param), source, 0});
       },
       [&](ZGLPaintBuffer& p) {
         ZGLPaintParam param{};
         param.nFlags = 0x10;
         param.ptPaint = {5, 2};
         param.nTransparency = 32;
         param.pAffine = &scale;
         p.DrawImage(&param, &directSource, nullptr);
       }},
      {"mesh",
       [&](uint64_t p) {
         ScriptPaintParam param{};
         param.affine = Record(scale);  // never read for meshes
         Call("ZorvikGL::PaintContext::DrawMesh",
              {p, Record(warped), Record(grid), 2, 2, Record(param), source, 0});
       },
       [&](ZGLPaintBuffer& p) {
         // No affine is set here although the script's record carries one; equal pixels show that
         // the mesh call ignores it.
         ZGLPaintParam param{};
         p.DrawMesh(warped, grid, 2, 2, &param, &directSource, nullptr);
       }},
  };
  for (const Case& c : cases) {
    const uint64_t target = NewTarget();
    const uint64_t painter = Call("ZorvikGL::PaintContext::NewContext", {});
    ASSERT_NE(painter, 0u);
    ASSERT_EQ(Call("ZorvikGL::PaintContext::AttachTargetImage", {painter, target, 0, 0}), 0u)
        << c.name;
    c.script(painter);
    Call("ZorvikGL::PaintContext::DetachTargetImage", {painter});

    ZorvikGL::ZGLMultiImage directTarget;
    ASSERT_EQ(directTarget.CreateBuffer(kPaintSide, kPaintSide, ZorvikGL::formatARGB, 32), 0);
    ZGLPaintBuffer direct;
    ASSERT_EQ(direct.AttachTargetImage(&directTarget, nullptr, nullptr), 0);
    c.direct(direct);
    direct.DetachTargetImage();
    const std::vector<uint32_t> expected = Pixels(directTarget);
    EXPECT_EQ(Pixels(*ObjectAt<QYSImageObject>(target)), expected) << c.name;
    // Two blank targets would also compare equal, so at least one of the 576 pixels must differ
    // from the cleared 0.
    EXPECT_NE(std::count(expected.begin(), expected.end(), 0u), kPaintSide * kPaintSide)
        << c.name << " painted";
  }
  EXPECT_TRUE(raised.texts.empty());
}

// Invoke returns null when the call raised nothing and otherwise the error text; a call's result
// is read separately through Acc.
TEST_F(PaintContexts, CallEdgeCases) {
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_NewContext, {}), nullptr);
  const uint64_t painter = Acc();
  const uint64_t affine = Block(24);
  // Filled with a pattern that is not the identity, so the comparison below passes only if the
  // call wrote all 24 bytes.
  std::memset(Host(affine, 24), 0x7F, 24);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_CurrentAffine, {painter, affine}), nullptr);
  EXPECT_EQ(Acc(), 1u) << "a new context has no transformation";
  ZGLAffine current;
  std::memcpy(&current, Host(affine, 24), 24);
  EXPECT_EQ(std::memcmp(&current, &ZorvikGL::kIdentityAffine, 24), 0);

  EXPECT_EQ(
      Invoke(qys_nakedcall_ZorvikGL_PaintContext_SetPaintFlags, {painter, 0x1234567800000010ull}),
      nullptr);
  EXPECT_EQ(Acc(), kUntouched);
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_GetPaintFlags, {painter}), nullptr);
  // The context's own flags come back with all 64 bits, unlike those in a paint parameter record,
  // whose upper half has no effect.
  EXPECT_EQ(Acc(), 0x1234567800000010ull);

  // A count of 0 reaches the painter with no points whatever the address.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_FillPolygon,
                   {painter, 0xDEAD000000000000ull, 0, 0xFFFFFFFF, 0, 0}),
            nullptr);
  EXPECT_EQ(Acc(), 3u);
  // The 16 bytes hold two points of 8 bytes each, while three points need 24.
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_PaintContext_FillPolygon,
                        {painter, BlockAtEnd(16), 3, 0xFFFFFFFF, 0, 0})),
            "invalid pointer for PaintContext::FillPolygon");

  // An object that is no image attaches nothing; the painter answers.
  const uint64_t event = Register(new QYSZorvik2::SignalEventObject);
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage, {painter, event, 0, 0}),
            nullptr);
  EXPECT_EQ(Acc(), 3u);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_PaintContext_Flush, {event})),
            "invalid this pointer at PaintContext::Flush");

  // Mesh sizes are counted in 64 bits: a side of 2^31 - 1 asks for 2^65
  // bytes, which wrap to 0 in 64 bits and would pass a 32-bit check.
  const uint64_t params = Block(56);
  // Exactly the 9 points of a 2 x 2 mesh, 9 * 8 = 72 bytes.
  const uint64_t mesh = BlockAtEnd(72);
  // The second pair has 2^32 points per row, a count that would be 0 in 32 bits. The third is an
  // ordinary overrun: 4 * 3 points take 96 bytes, more than the 72 there are.
  for (const auto& [width, height] : std::initializer_list<std::pair<uint64_t, uint64_t>>{
           {0x7FFFFFFF, 0x7FFFFFFF}, {0xFFFFFFFF, 1}, {3, 2}}) {
    EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_PaintContext_DrawMesh,
                          {painter, mesh, mesh, width, height, params, 0, 0})),
              "invalid pointer for PaintContext::DrawMesh")
        << width << " x " << height;
  }
  // The same block is accepted when the mesh ends exactly at its last byte, so the limit itself is
  // allowed.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_DrawMesh,
                   {painter, mesh, mesh, 2, 2, params, 0, 0}),
            nullptr);
  // One byte short of the 56-byte record.
  EXPECT_EQ(
      Utf8(Invoke(qys_nakedcall_ZorvikGL_PaintContext_DrawImage, {painter, BlockAtEnd(55), 0, 0})),
      "invalid pointer for PaintContext::DrawImage");

  const uint64_t target = NewTarget();
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage, {painter, target, 0, 0}),
            nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_GetTargetImage, {painter}), nullptr);
  // The context hands back the script's own address for the image, and 0 once it is detached.
  EXPECT_EQ(Acc(), target);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_DetachTargetImage, {painter}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_GetTargetImage, {painter}), nullptr);
  EXPECT_EQ(Acc(), 0u);
}

}  // namespace
