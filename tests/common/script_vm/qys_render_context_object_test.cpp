// Render contexts of scripts: the owning objects the constructors and
// NewContext make, the calls' edge cases on a software renderer, the
// window-style borrowed wrapper, and a lit, fogged, textured cube drawn by a
// module of the machine pixel for pixel as the same calls made in C++ draw
// it.
#include "common/script_vm/qys_render_context_natives.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/script_vm/qys_image_object.h"
#include "common/script_vm/qys_material_object.h"
#include "common/script_vm/qys_render_context_owner_object.h"
#include "common/script_vm/qys_vertex_buffer_object.h"
#include "common/zorvikgl/render3d/s3d_hybrid_render_context.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "qys_render_context_fixture.h"

namespace {

using QYSZorvik2::QYSImageObject;
using QYSZorvik2::RenderContextObject;
using QYSZorvik2::RenderContextOwnerObject;
using ZorvikGL::S3DRenderContextInterface;
using ZorvikGL::S3DVertexPosition;
using ZorvikTest::CubeMesh;
using ZorvikTest::CubeScene;
using ZorvikTest::DoubleBits;
using ZorvikTest::kSceneSide;
using ZorvikTest::PaintTexture;
using ZorvikTest::RenderContextObjects;
using ZorvikTest::CubeSceneState;

// Calls the natives with raw 64-bit slots and checks three things: the text Invoke returns (null
// when the call is accepted), the accumulator, and the engine context behind the wrapper. Where
// the engine's state has to be seen, small subclasses of the render context record what reaches
// them and are lent to a wrapper or owned by one. The later tests draw frames and compare pixels,
// or delete objects that a context still names. Those depend on order: attach a target, begin,
// add, end, finish, and the deletions fall at chosen points between.
TEST_F(RenderContextObjects, ConstructorsAndNewContextMakeOwnersOfTheFactorysRenderers) {
  ZorvikGL::g_typeDefaultRenderer = ZorvikGL::s3dRendererSoftware;
  const uint64_t byKind = NewSoftware();
  ASSERT_NE(byKind, 0u);
  const uint64_t byDefault = Register(qys_new_object_ZorvikGL_RenderContext());
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_NewContext, {0});
  const uint64_t kindZero = Acc();
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_NewContext, {ZorvikGL::s3dRendererHybrid});
  const uint64_t hybrid = Acc();
  const uint64_t hybridByConstructor = Register(qys_new_object_ZorvikGL_HybridRenderContext());
  for (uint64_t made : {byKind, byDefault, kindZero}) {
    ASSERT_NE(ObjectAt<RenderContextOwnerObject>(made), nullptr);
    EXPECT_EQ(std::u16string(ObjectAt<RenderContextOwnerObject>(made)->GetScriptClassName()),
              u"ZorvikGL::RenderContext");
    EXPECT_EQ(static_cast<ZorvikGL::ZGLPaintContextInterface*>(EngineOf(made))->GetRuntimeClass(),
              static_cast<ZorvikGL::ZGLPaintContextInterface*>(EngineOf(byKind))->GetRuntimeClass());
  }
  for (uint64_t made : {hybrid, hybridByConstructor}) {
    ASSERT_NE(ObjectAt<RenderContextOwnerObject>(made), nullptr);
    EXPECT_EQ(std::u16string(ObjectAt<RenderContextOwnerObject>(made)->GetScriptClassName()),
              u"ZorvikGL::HybridRenderContext");
    EXPECT_NE(vkl_cast<ZorvikGL::S3DHybridRenderContext>(
                  static_cast<ZorvikGL::ZGLPaintContextInterface*>(EngineOf(made))),
              nullptr);
  }
}

// Accepted calls answer null from Invoke, and a result, where there is one, is read from the
// accumulator right after, before the next call can replace it.
TEST_F(RenderContextObjects, CallEdgeCases) {
  const uint64_t rc = NewSoftware();
  // The derived perspective matrix is filled and answered with all bits.
  const uint64_t matrix = Block(64);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetPerspectiveMatrix, {rc, matrix}), nullptr);
  EXPECT_EQ(Acc(), ~uint64_t{0});
  float values[16];
  std::memcpy(values, Host(matrix, 64), 64);
  // Only asks that something was written to the 16 floats; the values themselves depend on the
  // renderer's default projection.
  bool any = false;
  for (float v : values) {
    any = any || v != 0;
  }
  EXPECT_TRUE(any);
  // 64-bit shading flags come back whole.
  const uint64_t flags = 0x8000000100000002ull;
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadingFlag, {rc, flags}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetShadingFlag, {rc}), nullptr);
  EXPECT_EQ(Acc(), EngineOf(rc)->GetShadingFlag());
  // The upper half must survive as 0x80000001. A path that cut the flags to 32 bits would lose it,
  // and the check against the engine above could still pass if both had lost it.
  EXPECT_EQ(Acc() >> 32, flags >> 32);
  // The parallax as a double, the view as a sign-extended int.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetParallax,
                   {rc, DoubleBits(0.125), DoubleBits(0.5), DoubleBits(2.0)}),
            nullptr);
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetParallax, {rc});
  // Doubles travel as their bit pattern, so the comparison is on bits and allows no rounding.
  EXPECT_EQ(Acc(), DoubleBits(EngineOf(rc)->GetParallax()));
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_CurrentParallaxView, {rc});
  // Through int64_t first, so the sign fills the upper half: a view of -1 is expected as
  // 0xFFFFFFFFFFFFFFFF, not 0x00000000FFFFFFFF.
  EXPECT_EQ(Acc(), static_cast<uint64_t>(static_cast<int64_t>(EngineOf(rc)->CurrentParallaxView())));
  // Projection screen and camera round trip bit for bit.
  const float screen[3] = {32, 24, 48.5f};
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetProjectionScreen,
                   {rc, Record(screen), DoubleBits(1.5), DoubleBits(0.75)}),
            nullptr);
  const uint64_t screenOut = Block(12);
  const uint64_t zScale = Block(8);
  const uint64_t aspect = Block(8);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetProjectionScreen, {rc, screenOut, zScale, aspect}),
            nullptr);
  // A byte comparison works because the record is three floats without padding, 12 bytes, and the
  // engine gives them back as it got them.
  EXPECT_EQ(std::memcmp(Host(screenOut, 12), screen, 12), 0);
  EXPECT_EQ(*reinterpret_cast<uint64_t*>(Host(zScale, 8)), DoubleBits(1.5));
  // A quarter turn about z. Its entries are 0, 1 and -1, nine doubles in 72 bytes, and the
  // position takes three more in 24.
  const ZorvikGL::S3DMatrix turn = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  const ZorvikGL::S3DVector at = {1, 2, -3};
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetCamera, {rc, Record(turn), Record(at)}), nullptr);
  const uint64_t turnOut = Block(72);
  const uint64_t atOut = Block(24);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetCamera, {rc, turnOut, atOut}), nullptr);
  EXPECT_EQ(std::memcmp(Host(turnOut, 72), &turn, 72), 0);
  EXPECT_EQ(std::memcmp(Host(atOut, 24), &at, 24), 0);
}

// Every record the engine reads or writes is refused whole when it is
// missing or short, before the engine is called.
TEST_F(RenderContextObjects, BadObjectsAndRecordsAreRefused) {
  const uint64_t rc = NewSoftware();
  // These are live objects of known classes, so the cases can put a valid reference of the wrong
  // class into a slot, such as an image where a material or vertex buffer belongs, or a material
  // as the context.
  const uint64_t image = Register(new QYSImageObject);
  const uint64_t material = Register(new QYSZorvik2::MaterialObject);
  const uint64_t buffer = Register(new QYSZorvik2::VertexBufferObject(ZorvikGL::s3dRendererSoftware));
  // Slots a case doesn't list are zero by aggregate initialization, so a short list also passes
  // null addresses and zero counts.
  struct Case {
    Native native;
    uint64_t slots[9];
    const char* text;
  };
  // The short blocks are one byte below what the call needs, the closest a length check can miss:
  // 71 for a matrix of 72 bytes, 23 for a vector of 24, 63 for 16 floats. With a count the need is
  // multiplied, so two lights of 64 bytes meet a block of 127. SetShadowMap is refused because an
  // image is given without its description; without an image that call is a valid removal.
  const Case cases[] = {
      {qys_nakedcall_ZorvikGL_RenderContext_AddIndexedTriangleList, {rc, image},
       "invalid object pointer at RenderContext::AddIndexedTriangleList"},
      {qys_nakedcall_ZorvikGL_RenderContext_AddVertexBuffer, {rc, material, 0, image},
       "invalid object pointer at RenderContext::AddVertexBuffer"},
      {qys_nakedcall_ZorvikGL_RenderContext_AddVertexBuffer, {rc, material, 0, buffer, 0, 0, 2, BlockAtEnd(127)},
       "invalid pointer for RenderContext::AddVertexBuffer"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetCamera, {rc, BlockAtEnd(71), Block(24)},
       "invalid pointer for RenderContext::SetCamera"},
      {qys_nakedcall_ZorvikGL_RenderContext_GetCamera, {rc, Block(72), 0}, "invalid pointer for RenderContext::GetCamera"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetLightEntries, {rc, BlockAtEnd(127), 2},
       "invalid pointer for RenderContext::SetLightEntries"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {rc, 0, image, 0},
       "invalid pointer for RenderContext::SetShadowMap"},
      {qys_nakedcall_ZorvikGL_RenderContext_GetPerspectiveMatrix, {rc, BlockAtEnd(63)},
       "invalid pointer for RenderContext::GetPerspectiveMatrix"},
      {qys_nakedcall_ZorvikGL_RenderContext_GetProjectionScreen, {rc, Block(12), Block(8), 0},
       "invalid pointer for RenderContext::GetProjectionScreen"},
      {qys_nakedcall_ZorvikGL_RenderContext_GetRenderingCapacity, {rc, BlockAtEnd(127)},
       "invalid pointer for RenderContext::GetRenderingCapacity"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetRayTracingParameter, {rc, BlockAtEnd(19)},
       "invalid pointer for RenderContext::SetRayTracingParameter"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingMatrix, {rc, BlockAtEnd(47)},
       "invalid pointer for RenderContext::SetEnvironmentMappingMatrix"},
      {qys_nakedcall_ZorvikGL_RenderContext_AppendMatrixTransformation, {rc, Block(72), BlockAtEnd(23)},
       "invalid pointer for RenderContext::AppendMatrixTransformation"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetFog, {material}, "invalid this pointer at RenderContext::SetFog"},
      {qys_nakedcall_ZorvikGL_RenderContext_Begin3DRenderer, {buffer},
       "invalid this pointer at RenderContext::Begin3DRenderer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const uint64_t* v = c.slots;
    // All nine slots are passed whatever the native takes. EXPECT lets the loop go on, so one
    // wrong case doesn't hide the others, and the trace names the case.
    EXPECT_EQ(Utf8(Invoke(c.native, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]})), c.text);
    // The marker still in the accumulator shows that the refusal wrote no result, so a script
    // can't take an old or half-made answer for one.
    EXPECT_EQ(Acc(), kUntouched);
  }
}

// The offset border's coefficients reach the renderer as floats, and a
// context lent to a wrapper (as a window lends its own) takes every call
// and outlives the wrapper's deletion; a wrapper with nothing lent refuses.
class BorderSpy : public ZorvikGL::S3DRenderContext {
 public:
  // The spy wraps a real software renderer, so calls it doesn't override work as on any context;
  // the test uses this for EnableFog and Begin3DRenderer.
  BorderSpy() : S3DRenderContext(S3DRenderContext::CreateRenderer(ZorvikGL::s3dRendererSoftware), true) {}
  void SetOffsetBorderCoefficient(float a, float b) override {
    first = a;
    second = b;
  }
  // Both start at 0, a value the test never sends, so its checks can't pass without the call.
  float first = 0;
  float second = 0;
};

TEST_F(RenderContextObjects, ABorrowedContextTakesTheCallsAndOutlivesItsWrapper) {
  // This context lives on the stack, so the wrapper must never delete it: ownership stays with the
  // test.
  BorderSpy lent;
  const uint64_t wrapper = Register(new RenderContextObject(&lent, u"ZorvikGL::Window::RenderContext"));
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetOffsetBorderCoefficient,
                   {wrapper, DoubleBits(1.0 / 3.0), DoubleBits(1e40)}),
            nullptr);
  // Expects the nearest float to 1/3, not the double. The second value, 1e40, lies beyond the
  // largest float, about 3.4e38, and so arrives as infinity instead of being refused.
  EXPECT_EQ(lent.first, static_cast<float>(1.0 / 3.0));
  EXPECT_TRUE(std::isinf(lent.second));
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_EnableFog, {wrapper, 1}), nullptr);
  machine->DeleteObject(wrapper & 0xFFFFFFFF00000000ull, machine->main_thread);
  // Uses the lent context after its wrapper is gone. The expected result comes from a fresh
  // context, so the test doesn't fix what Begin3DRenderer returns without a target.
  EXPECT_EQ(lent.Begin3DRenderer(0), EngineOf(NewSoftware())->Begin3DRenderer(0));

  const uint64_t empty = Register(new RenderContextObject(nullptr, u"ZorvikGL::Window::RenderContext"));
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetParallax, {empty})),
            "invalid this pointer at RenderContext::GetParallax");
}

// ---- the cube scene

std::vector<uint32_t> Pixels(ZorvikGL::ZGLImageObject& image) {
  // Pixels come row by row, so pixel (5, 2) is entry 2 * 48 + 5 = 101. The image must be at least
  // kSceneSide in both directions. Going through GetPixel keeps the result free of row pitch, so
  // images of different classes can be compared.
  std::vector<uint32_t> all;
  for (int y = 0; y < kSceneSide; ++y) {
    for (int x = 0; x < kSceneSide; ++x) {
      uint32_t value = 0;
      image.GetPixel(&value, static_cast<unsigned>(x), static_cast<unsigned>(y));
      all.push_back(value);
    }
  }
  return all;
}

// An owner whose renderer could not be made (the factory gives none only
// when memory runs out, so the test hands the owner none): every call of
// both classes on it is refused with its invalid-this text before anything
// is read or noted, and deleting it frees nothing twice. An owner given a
// renderer frees it once.
class CountedRenderer : public ZorvikGL::S3DRenderContext {
 public:
  explicit CountedRenderer(int* deleted)
      : S3DRenderContext(S3DRenderContext::CreateRenderer(ZorvikGL::s3dRendererSoftware), true),
        m_deleted(deleted) {}
  // Counts in an int of the test, since the object can't be asked once it is gone. That int must
  // outlive the renderer.
  ~CountedRenderer() override { ++*m_deleted; }

 private:
  int* m_deleted;
};

TEST_F(RenderContextObjects, AnOwnerWithoutARendererRefusesEveryCallAndIsFreedOnce) {
  struct Case {
    Native native;
    const char* name;
  };
// Builds the function and the expected name from one token, so they can't drift apart:
// QYS_RC_CASE(SetFog) gives qys_nakedcall_ZorvikGL_RenderContext_SetFog with
// "RenderContext::SetFog".
#define QYS_RC_CASE(Name) {qys_nakedcall_ZorvikGL_RenderContext_##Name, "RenderContext::" #Name}
#define QYS_PC_CASE(Name) {qys_nakedcall_ZorvikGL_PaintContext_##Name, "PaintContext::" #Name}
  // A list kept by hand: a new native of either class is covered only once it is added here.
  const Case cases[] = {
      QYS_RC_CASE(AppendMatrixTransformation), QYS_RC_CASE(SetMatrixTransformation),
      QYS_RC_CASE(GetMatrixTransformation),    QYS_RC_CASE(SetProjectionScreen),
      QYS_RC_CASE(GetProjectionScreen),        QYS_RC_CASE(GetPerspectiveMatrix),
      QYS_RC_CASE(SetPerspectiveMatrix),       QYS_RC_CASE(EnablePerspectiveMatrix),
      QYS_RC_CASE(SetCamera),                  QYS_RC_CASE(GetCamera),
      QYS_RC_CASE(SetParallax),                QYS_RC_CASE(GetParallax),
      QYS_RC_CASE(SetZClipRange),              QYS_RC_CASE(CurrentParallaxView),
      QYS_RC_CASE(SelectParallaxView),         QYS_RC_CASE(SetLightEntries),
      QYS_RC_CASE(SetShadowMap),               QYS_RC_CASE(SetFog),
      QYS_RC_CASE(EnableFog),                  QYS_RC_CASE(SetRayTracingParameter),
      QYS_RC_CASE(SetEnvironmentMappingImage), QYS_RC_CASE(SetEnvironmentMappingMatrix),
      QYS_RC_CASE(SetShadingFlag),             QYS_RC_CASE(GetShadingFlag),
      QYS_RC_CASE(SetOffsetBorderColor),       QYS_RC_CASE(SetOffsetBorderCoefficient),
      QYS_RC_CASE(SetOptionalFeature),         QYS_RC_CASE(GetRenderingCapacity),
      QYS_RC_CASE(SetRenderingBufferSize),     QYS_RC_CASE(Begin3DRenderer),
      QYS_RC_CASE(End3DRenderer),              QYS_RC_CASE(AddIndexedTriangleList),
      QYS_RC_CASE(AddTriangleStrip),           QYS_RC_CASE(AddIndexedPrimitiveList),
      QYS_RC_CASE(AddVertexBuffer),            QYS_PC_CASE(AttachTargetImage),
      QYS_PC_CASE(FillClearTarget),            QYS_PC_CASE(Finish),
      QYS_PC_CASE(DetachTargetImage),
  };
#undef QYS_RC_CASE
#undef QYS_PC_CASE
  // Image, material, vertex buffer and block are all valid, which leaves the missing renderer as
  // the one reason for a refusal.
  auto* imageObject = new QYSImageObject;
  ASSERT_EQ(imageObject->CreateBuffer(8, 8, ZorvikGL::formatARGB, 32), 0);
  const uint64_t image = Register(imageObject);
  const uint64_t material = Register(new QYSZorvik2::MaterialObject);
  const uint64_t buffer = Register(new QYSZorvik2::VertexBufferObject(ZorvikGL::s3dRendererSoftware));
  const uint64_t block = Block(kOwnBufferBytes);
  for (const char16_t* className : {u"ZorvikGL::RenderContext", u"ZorvikGL::HybridRenderContext"}) {
    // The owner is registered like any other and can be found by its reference; only the context
    // inside is null. That tells this case from a reference of the wrong class, though the text is
    // the same.
    auto* ownerObject = new RenderContextOwnerObject(nullptr, className);
    const uint64_t owner = Register(ownerObject);
    ASSERT_EQ(ownerObject->GetRenderContext(), nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The same ten slots serve every native, so for some of them an argument has the wrong class
      // or meaning. The invalid-this text must still win, which shows that the object is checked
      // before its arguments.
      EXPECT_EQ(Utf8(Invoke(c.native, {owner, material, image, image, buffer, block, block, block, block, block})),
                std::string("invalid this pointer at ") + c.name);
      EXPECT_EQ(Acc(), kUntouched);
    }
    Delete(owner);
    // The reference must stop resolving after the deletion, so a script that kept it finds nothing
    // rather than a dead owner.
    EXPECT_EQ(ObjectAt<RenderContextOwnerObject>(owner), nullptr);
  }
  // What the refused calls named goes after the owners without reaching
  // them.
  Delete(image);
  Delete(material);
  Delete(buffer);
  // Read only after Delete has destroyed the renderer, so nothing is left to write to this local
  // when the machine is torn down.
  int deleted = 0;
  const uint64_t owner = Register(new RenderContextOwnerObject(new CountedRenderer(&deleted), u"ZorvikGL::RenderContext"));
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_EnableFog, {owner, 1}), nullptr);
  Delete(owner);
  EXPECT_EQ(deleted, 1);
}

// Lights and shadow maps cleared through the calls leave the renderer:
// its state holds none, and a frame drawn after looks as one drawn on a
// context that never had any (and not as the lit one).
TEST_F(RenderContextObjects, ClearedLightsAndShadowMapsLeaveTheRenderer) {
  const CubeSceneState scene;
  const uint64_t rc = NewSoftware();
  auto* software = vkl_cast<ZorvikGL::S3DSoftwareBufferedRenderer>(
      static_cast<ZorvikGL::ZGLPaintContextInterface*>(EngineOf(rc)));
  // vkl_cast gives null when the renderer is of another class. The test stops here, since
  // everything below reads through the pointer.
  ASSERT_NE(software, nullptr);
  // A reference and not a copy, so each check below sees the renderer's state after the latest
  // call. It is good only as long as rc lives.
  const ZorvikGL::S3DSoftwareRenderer& state = software->GetRenderer();
  // Never used as a depth image in a drawing: both maps are removed before the first frame, so its
  // format doesn't matter.
  auto* depthObject = new QYSImageObject;
  ASSERT_EQ(depthObject->CreateBuffer(8, 8, ZorvikGL::formatARGB, 32), 0);
  const uint64_t depth = Register(depthObject);
  const uint64_t info = Record(ZorvikGL::S3DShadowMapInfo{});
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetLightEntries, {rc, Record(scene.lights), 2}), nullptr);
  for (uint64_t light : {0, 1}) {
    ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {rc, light, depth, info, 0}), nullptr);
  }
  // The two entries are sorted by type into separate arrays, while the shadow maps are kept by
  // light number, here 0 and 1.
  ASSERT_EQ(state.m_arrayVectorLights.size(), 1u);
  ASSERT_EQ(state.m_arrayPointLights.size(), 1u);
  ASSERT_EQ(state.m_arrayShadowMaps.size(), 2u);

  // Without an image the light's shadow map goes, the other light keeps its.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {rc, 0, 0, 0, 0}), nullptr);
  ASSERT_EQ(state.m_arrayShadowMaps.size(), 1u);
  // The size alone wouldn't tell which map went. Checking the number and the image shows that the
  // other light's map is the one that stayed.
  EXPECT_EQ(state.m_arrayShadowMaps[0].idLight, 1);
  // The cast turns the object into the base pointer the renderer stores, so the two addresses can
  // be compared.
  EXPECT_EQ(state.m_arrayShadowMaps[0].pShadowDepth, static_cast<ZorvikGL::ZGLImageObject*>(depthObject));
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {rc, 1, 0, 0, 0}), nullptr);
  EXPECT_TRUE(state.m_arrayShadowMaps.empty());

  // A null address and count 0: no light of any type, no ambient colour.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetLightEntries, {rc, 0, 0}), nullptr);
  EXPECT_TRUE(state.m_arrayVectorLights.empty());
  EXPECT_TRUE(state.m_arrayPointLights.empty());
  EXPECT_TRUE(state.m_arrayFogLights.empty());
  EXPECT_EQ(state.m_rgbAmbient, 0u);

  // Draws the same triangle with a new target and material each time, so the only difference
  // between frames is what the given context held before: lights cleared, lights set, or none
  // ever.
  auto draw = [&](uint64_t on) {
    auto* targetObject = new QYSImageObject;
    EXPECT_EQ(targetObject->CreateBuffer(kSceneSide, kSceneSide, ZorvikGL::formatARGB, 32), 0);
    const uint64_t target = Register(targetObject);
    auto* materialObject = new QYSZorvik2::MaterialObject;
    materialObject->front = scene.front;
    // Drops texture mapping from the scene's flags, because this triangle has no texture and no
    // texture coordinates.
    materialObject->front.flagsShading = ZorvikGL::shadingMethodGouraud;
    const uint64_t material = Register(materialObject);
    // Facing the eye, across the middle of the frame.
    const S3DVertexPosition triangle[3] = {{-2, -2, 4, 1}, {2, -2, 4, 1}, {0, 2, 4, 1}};
    // The order 0, 2, 1 reverses the winding of the vertices as listed. No back surface is enabled
    // on this material, so the side turned to the eye matters.
    const uint32_t indices[3] = {0, 2, 1};
    const float screen[3] = {kSceneSide / 2.0f, kSceneSide / 2.0f, 24};
    Invoke(qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage, {on, target, 0, 0});
    Invoke(qys_nakedcall_ZorvikGL_PaintContext_FillClearTarget, {on, 0xFF000000, 0});
    Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetProjectionScreen, {on, Record(screen), DoubleBits(1), DoubleBits(1)});
    Invoke(qys_nakedcall_ZorvikGL_RenderContext_Begin3DRenderer, {on, 0});
    // One triangle of three vertices; the zeros leave out normals, texture coordinates and
    // colours.
    Invoke(qys_nakedcall_ZorvikGL_RenderContext_AddIndexedTriangleList,
           {on, material, 0, 1, 3, Record(triangle), 0, 0, 0, Record(indices)});
    Invoke(qys_nakedcall_ZorvikGL_RenderContext_End3DRenderer, {on, 0});
    Invoke(qys_nakedcall_ZorvikGL_PaintContext_Finish, {on});
    Invoke(qys_nakedcall_ZorvikGL_PaintContext_DetachTargetImage, {on});
    return Pixels(*targetObject);
  };
  const uint64_t lit = NewSoftware();
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetLightEntries, {lit, Record(scene.lights), 2}), nullptr);
  const std::vector<uint32_t> cleared = draw(rc);
  const std::vector<uint32_t> litFrame = draw(lit);
  const std::vector<uint32_t> never = draw(NewSoftware());
  EXPECT_EQ(cleared, never);
  // The control: if the lights made no visible difference to this triangle, the equality above
  // would prove nothing.
  EXPECT_NE(cleared, litFrame);
  EXPECT_TRUE(raised.texts.empty());
}

TEST_F(CubeScene, TheSoftwareRendererDrawsTheModulesCubeAsTheEngineCalledDirectly) {
  const CubeSceneState scene;
  const CubeMesh cube;
  // The direct path draws between plain engine images that no machine knows of, while the script
  // path uses registered image objects. Only the pixels are compared, so the class of the image
  // doesn't count.
  ZorvikGL::ZGLMultiImage texture;
  PaintTexture(texture);
  ZorvikGL::ZGLMultiImage target;
  ASSERT_EQ(target.CreateBuffer(kSceneSide, kSceneSide, ZorvikGL::formatARGB, 32), 0);
  DrawDirectly(ZorvikGL::s3dRendererSoftware, scene, cube, target, texture);
  const std::vector<uint32_t> direct = Pixels(target);
  const std::vector<uint32_t> script = Pixels(*DrawByScript(ZorvikGL::s3dRendererSoftware, scene, cube));
  // An ASSERT, because the loop uses one index for both vectors.
  ASSERT_EQ(direct.size(), script.size());
  int differing = 0;
  int drawn = 0;
  for (size_t i = 0; i < direct.size(); ++i) {
    differing += direct[i] != script[i] ? 1 : 0;
    // The mask leaves alpha out, and the number is the clear colour's low 24 bits. More than 48 *
    // 48 / 6 = 384 of the 2304 pixels have to differ from it.
    drawn += (direct[i] & 0xFFFFFF) != 0x102030 ? 1 : 0;
  }
  // No tolerance: both paths use the same renderer and the same input bytes, so even a rounding
  // difference would mean that an argument was changed on the way.
  EXPECT_EQ(differing, 0);
  // The cube covers a good part of the frame, lit and textured: the
  // comparison compares a picture.
  EXPECT_GT(drawn, kSceneSide * kSceneSide / 6);
  EXPECT_GT(std::set<uint32_t>(direct.begin(), direct.end()).size(), 40u);
}

}  // namespace

namespace {

// A material and a vertex buffer deleted in the middle of a frame that
// names them: the context draws what it recorded first, so the frame's
// end reaches no freed memory (ASan).
TEST_F(RenderContextObjects, DeletingObjectsAFrameNamesLeavesNothingDangling) {
  const uint64_t rc = NewSoftware();
  auto* targetObject = new QYSImageObject;
  // The target is 16 pixels square, which puts the projection centre used below, (8, 8), in its
  // middle.
  ASSERT_EQ(targetObject->CreateBuffer(16, 16, ZorvikGL::formatARGB, 32), 0);
  const uint64_t target = Register(targetObject);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage, {rc, target, 0, 0}), nullptr);
  auto* materialObject = new QYSZorvik2::MaterialObject;
  const CubeSceneState scene;
  materialObject->front = scene.front;
  // Gouraud shading without texture mapping, as no texture is set on this material.
  materialObject->front.flagsShading = ZorvikGL::shadingMethodGouraud;
  const uint64_t material = Register(materialObject);
  auto* bufferObject = new QYSZorvik2::VertexBufferObject(ZorvikGL::s3dRendererSoftware);
  const uint64_t buffer = Register(bufferObject);
  // Facing the eye.
  const S3DVertexPosition triangle[3] = {{-1, -1, 4, 1}, {1, -1, 4, 1}, {0, 1, 4, 1}};
  const uint32_t indices[3] = {0, 2, 1};
  // Filled straight through the engine's method, with the buffer's own default material; the frame
  // below then names both this buffer and the script's material.
  ASSERT_EQ(bufferObject->AddIndexedTriangleList(bufferObject->GetDefaultMaterial(), 0, 1, 3, triangle, nullptr,
                                                 nullptr, nullptr, indices),
            0);
  const float screen[3] = {8, 8, 8};
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetProjectionScreen, {rc, Record(screen), DoubleBits(1), DoubleBits(1)});
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetLightEntries, {rc, Record(scene.lights), 2});
  Invoke(qys_nakedcall_ZorvikGL_PaintContext_FillClearTarget, {rc, 0xFF000000, 0});
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_Begin3DRenderer, {rc, 0});
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_AddIndexedTriangleList,
                   {rc, material, 0, 1, 3, Record(triangle), 0, 0, 0, Record(indices)}),
            nullptr);
  EXPECT_EQ(Acc(), 0u);
  // The count and address of the per-copy records are both 0, so none are read; with a count of 2
  // the same call needs 128 bytes there.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_AddVertexBuffer, {rc, material, 0, buffer, 0, ~uint64_t{0}, 0, 0, 0}),
            nullptr);
  EXPECT_EQ(Acc(), 0u);
  // Both go between Begin and End, when the frame has recorded them but not yet finished. Moving
  // these lines after Finish would leave the test passing without testing anything.
  machine->DeleteObject(material & 0xFFFFFFFF00000000ull, machine->main_thread);
  machine->DeleteObject(buffer & 0xFFFFFFFF00000000ull, machine->main_thread);
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_End3DRenderer, {rc, 0});
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_Finish, {rc}), nullptr);
  uint32_t pixel = 0;
  // Column 8 runs through the projection centre and the triangle's tip at x = 0, and row 9 is just
  // beside the centre, so the pixel lies within the triangle. The frame was cleared to black, so
  // any colour here was drawn.
  targetObject->GetPixel(&pixel, 8, 9);
  EXPECT_NE(pixel & 0xFFFFFF, 0u);  // the triangle was drawn before its material went
}

// A renderer that keeps its shadow maps and environment images as the
// engine's parameter context does, so a test can read them back.
class MapSpy : public ZorvikGL::S3DRenderContext {
 public:
  // The image pointers are borrowed and never followed by the spy; the test only compares them.
  struct Map {
    int32_t light;
    ZorvikGL::ZGLImageObject* depth;
    ZorvikGL::ZGLImageObject* second;
    float bias;
  };
  MapSpy() : S3DRenderContext(S3DRenderContext::CreateRenderer(ZorvikGL::s3dRendererSoftware), true) {}
  int SetShadowMap(int32_t light, ZorvikGL::ZGLImageObject* depth, const ShadowMapInfo* info,
                   ZorvikGL::ZGLImageObject* second) override {
    // Without a depth image all maps of the light go, not one of them. Through this call a single
    // map can therefore be dropped only by clearing its light and setting the others again.
    if (depth == nullptr) {
      std::erase_if(maps, [light](const Map& map) { return map.light == light; });
      return 0;
    }
    float bias = 0;
    if (info != nullptr) {
      // The bias is taken as the first four bytes of the description, and the test writes it to
      // the same place.
      std::memcpy(&bias, info, sizeof bias);
    }
    // Appends without replacing, so two calls for light 1 leave two maps, in the order of the
    // calls.
    maps.push_back({light, depth, second, bias});
    return 0;
  }
  void SetEnvironmentMappingImage(ZorvikGL::ZGLImageObject* image, uint32_t flags) override {
    // The higher flag wins: 0 picks slot 0, 0x100 slot 1, and 0x200 slot 2 even when 0x100 is set
    // too. A null image empties the slot.
    environment[(flags & 0x200) != 0 ? 2 : (flags & 0x100) != 0 ? 1 : 0] = image;
  }
  std::vector<Map> maps;
  ZorvikGL::ZGLImageObject* environment[3] = {};
};

// Deleting an image a render context holds as a shadow map, an environment
// map or its target empties that slot in the renderer: a light keeps its
// other maps (its second image dropped when that went), other lights and
// slots stay. Then a frame drawn on a software owner after its maps went
// touches no freed image (ASan).
TEST_F(RenderContextObjects, DeletingAnImageEmptiesTheRenderersSlotsThatHoldIt) {
  MapSpy spy;
  const uint64_t rc = Register(new RenderContextObject(&spy, u"ZorvikGL::Window::RenderContext"));
  uint64_t images[4];
  QYSImageObject* objects[4];
  for (int i = 0; i < 4; ++i) {
    objects[i] = new QYSImageObject;
    ASSERT_EQ(objects[i]->CreateBuffer(8, 8, ZorvikGL::formatARGB, 32), 0);
    images[i] = Register(objects[i]);
  }
  // The names follow the array: gone is 0, kept 1, second 2 and target 3. The engine pointers in
  // objects use the same numbers, which image(i) relies on.
  const auto [gone, kept, second, target] = images;
  ZorvikGL::S3DShadowMapInfo info{};
  const float bias = 0.25f;
  std::memcpy(&info, &bias, sizeof bias);
  const uint64_t record = Record(info);
  // Covers the image as one of two maps of a light, as a light's only map, and as a second image.
  // When it goes, light 1 keeps its first map, light 2 has none, and light 3 keeps its depth but
  // loses its second image.
  for (const auto& [light, depth, with] : std::vector<std::tuple<int, uint64_t, uint64_t>>{
           {1, kept, second}, {1, gone, 0}, {2, gone, kept}, {3, kept, gone}}) {
    ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {rc, uint64_t(light), depth, record, with}),
              nullptr);
  }
  // The image to be deleted sits in slots 0 and 2, with the kept one between them, so clearing too
  // much shows as well as clearing too little.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingImage, {rc, gone, 0}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingImage, {rc, kept, 0x100}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingImage, {rc, gone, 0x200}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage, {rc, target, 0, 0}), nullptr);
  ASSERT_EQ(spy.maps.size(), 4u);

  auto image = [&](int i) { return static_cast<ZorvikGL::ZGLImageObject*>(objects[i]); };
  machine->DeleteObject(gone & 0xFFFFFFFF00000000ull, machine->main_thread);
  ASSERT_EQ(spy.maps.size(), 2u) << "light 2 lost its only map";
  // A surviving map of an affected light has to be set again after the light is cleared, so its
  // description must be remembered along with its images. A bias of 0 here would mean it was lost.
  for (const MapSpy::Map& map : spy.maps) {
    EXPECT_NE(map.depth, image(0));
    EXPECT_NE(map.second, image(0));
    EXPECT_EQ(map.bias, bias) << "the map comes back with its description";
  }
  EXPECT_EQ(spy.maps[0].light, 1);
  EXPECT_EQ(spy.maps[0].second, image(2));
  EXPECT_EQ(spy.maps[1].light, 3);
  EXPECT_EQ(spy.maps[1].depth, image(1));
  // The second image is dropped alone: the map goes on with its depth image, since only a missing
  // depth makes it useless.
  EXPECT_EQ(spy.maps[1].second, nullptr);
  EXPECT_EQ(spy.environment[0], nullptr);
  EXPECT_EQ(spy.environment[1], image(1));
  EXPECT_EQ(spy.environment[2], nullptr);

  // A light's maps removed by the script are not brought back later.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {rc, 1, 0, 0, 0}), nullptr);
  machine->DeleteObject(second & 0xFFFFFFFF00000000ull, machine->main_thread);
  // The deleted image was the second one of light 1's map, which the script had removed by then.
  // Had the map still been remembered, the deletion would have set it again and the size would be
  // 2.
  ASSERT_EQ(spy.maps.size(), 1u);
  EXPECT_EQ(spy.maps[0].light, 3);
  machine->DeleteObject(target & 0xFFFFFFFF00000000ull, machine->main_thread);
  EXPECT_EQ(spy.GetTargetImage(), nullptr) << "the target went as well";
  machine->DeleteObject(rc & 0xFFFFFFFF00000000ull, machine->main_thread);
  machine->DeleteObject(kept & 0xFFFFFFFF00000000ull, machine->main_thread);
  // The map of light 3 still holds the deleted image's address, because the wrapper that would
  // have cleared it went first. Only the count is read here; the pointer must not be followed.
  EXPECT_EQ(spy.maps.size(), 1u) << "a deleted wrapper no longer speaks for the lent context";

  const uint64_t owner = NewSoftware();
  auto* drawnObject = new QYSImageObject;
  ASSERT_EQ(drawnObject->CreateBuffer(16, 16, ZorvikGL::formatARGB, 32), 0);
  const uint64_t drawn = Register(drawnObject);
  auto* mapObject = new QYSImageObject;
  ASSERT_EQ(mapObject->CreateBuffer(16, 16, ZorvikGL::formatARGB, 32), 0);
  const uint64_t map = Register(mapObject);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage, {owner, drawn, 0, 0}), nullptr);
  // One image serves as depth, second image and, in the next call, environment map, so a single
  // deletion must empty three places.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {owner, 0, map, record, map}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingImage, {owner, map, 0}), nullptr);
  machine->DeleteObject(map & 0xFFFFFFFF00000000ull, machine->main_thread);
  const CubeSceneState scene;
  const S3DVertexPosition triangle[3] = {{-1, -1, 4, 1}, {1, -1, 4, 1}, {0, 1, 4, 1}};
  const uint32_t indices[3] = {0, 2, 1};
  auto* materialObject = new QYSZorvik2::MaterialObject;
  materialObject->front = scene.front;
  const uint64_t material = Register(materialObject);
  const float screen[3] = {8, 8, 8};
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetProjectionScreen, {owner, Record(screen), DoubleBits(1), DoubleBits(1)});
  // The lights are set after the image went, so light 0, which had the map, takes part in this
  // frame. A map left behind would be read while it is drawn.
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetLightEntries, {owner, Record(scene.lights), 2});
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_Begin3DRenderer, {owner, 0});
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_AddIndexedTriangleList,
                   {owner, material, 0, 1, 3, Record(triangle), 0, 0, 0, Record(indices)}),
            nullptr);
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_End3DRenderer, {owner, 0});
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_Finish, {owner}), nullptr);
}

}  // namespace
