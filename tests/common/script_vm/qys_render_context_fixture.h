// Render contexts of scripts on a machine of the host tests, and the lit,
// fogged, textured cube that a module of the machine draws and the same
// calls made in C++ draw, for any renderer kind: the script host's tests
// draw it with the software renderer, the OpenGL tests with the OpenGL one.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "common/script_vm/qys_image_object.h"
#include "common/script_vm/qys_material_object.h"
#include "common/script_vm/qys_paint_context_object.h"
#include "common/script_vm/qys_render_context_natives.h"
#include "common/script_vm/qys_render_context_owner_object.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "qys_host_fixture.h"
#include "qys_processor_fixture.h"

namespace ZorvikTest {

// Runs a host machine on top of an initialized graphics engine and draws one fixed scene along two
// paths. The scene lives in plain structs: the script path copies them into machine blocks and
// passes addresses, object references and double bits in 64-bit slots, while the direct path hands
// the same structs to the engine. Both paths set up, draw and finish in the same order, so a
// difference in pixels points to the script calls between. The engine starts before the machine
// and ends after it.
class RenderContextObjects : public HostTest {
 protected:
  void SetUp() override {
    ZorvikGL::Initialize();
    HostTest::SetUp();
  }
  void TearDown() override {
    HostTest::TearDown();
    ReleaseBeforeFinalize();
    // The default renderer is a global that outlives the test. Without this line a test that chose
    // the software renderer would change what kind 0 and the default constructor make in the next
    // one.
    ZorvikGL::g_typeDefaultRenderer = ZorvikGL::s3dRendererOpenGL;
    ZorvikGL::Finalize();
  }
  // What a test keeps beyond the machine, released before the engine ends.
  virtual void ReleaseBeforeFinalize() {}
  // A registered owner of a renderer of the kind.
  uint64_t NewContext(int32_t kind) {
    Invoke(qys_nakedcall_ZorvikGL_RenderContext_NewContext, {static_cast<uint64_t>(kind)});
    return Acc();
  }
  uint64_t NewSoftware() { return NewContext(ZorvikGL::s3dRendererSoftware); }
  // Null has two meanings here: no wrapper was found for the reference, or the wrapper holds no
  // context. Tests that use the result directly rely on a context made just before.
  ZorvikGL::S3DRenderContextInterface* EngineOf(uint64_t reference) {
    auto* wrapper = ObjectAt<QYSZorvik2::RenderContextObject>(reference);
    return wrapper != nullptr ? wrapper->GetRenderContext() : nullptr;
  }
  template <class T>
  uint64_t Record(const T& value) {
    // The block is exactly as long as the value, and T may be an array: a float[3] gives 12 bytes.
    // The bytes are copied, so T must be trivially copyable and later changes to the value don't
    // reach the machine.
    const uint64_t block = Block(sizeof value);
    std::memcpy(Host(block, sizeof value), &value, sizeof value);
    return block;
  }
  // DeleteObject is given the upper 32 bits of the reference alone: 0x0000000500000010 would
  // become 0x0000000500000000.
  void Delete(uint64_t reference) { machine->DeleteObject(reference & 0xFFFFFFFF00000000ull, machine->main_thread); }
};

// ---- the cube scene

constexpr int kSceneSide = 48;
// The pixel comparison counts a pixel as drawn when its low 24 bits differ from 0x102030, so a new
// colour here must be changed there too.
constexpr uint32_t kSceneClear = 0xFF102030;

// 24 vertices (four a face, each face with its normal), 12 triangles.
struct CubeMesh {
  ZorvikGL::S3DVertexPosition positions[24];
  ZorvikGL::S3DVertexPosition normals[24];
  float uv[48];
  ZorvikGL::S3DVertexColorPair colors[24];
  uint32_t indices[36];

  CubeMesh() {
    const float axes[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (int f = 0; f < 6; ++f) {
      const float* n = axes[f];
      // Two axes across the face.
      const float u[3] = {n[1] != 0 ? 1.0f : 0.0f, 0, n[1] != 0 ? 0.0f : (n[0] != 0 ? -n[0] : n[2])};
      const float v[3] = {0, n[1] != 0 ? 0.0f : 1.0f, n[1] != 0 ? n[1] : 0.0f};
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int c = 0; c < 4; ++c) {
        const int i = f * 4 + c;
        positions[i] = {n[0] + corners[c][0] * u[0] + corners[c][1] * v[0],
                        n[1] + corners[c][0] * u[1] + corners[c][1] * v[1],
                        n[2] + corners[c][0] * u[2] + corners[c][1] * v[2], 1};
        normals[i] = {n[0], n[1], n[2], 0};
        // Maps a corner from -1..1 to 0..1, so each face takes the whole texture: corner (1, -1)
        // becomes (1, 0). Vertex i owns the floats at i * 2 and i * 2 + 1.
        uv[i * 2] = (corners[c][0] + 1) / 2;
        uv[i * 2 + 1] = (corners[c][1] + 1) / 2;
        colors[i] = {0xFF000000u | uint32_t(0x40 * (c + 1)) << 16 | uint32_t(0x30 * (f + 1)) << 8 | 0xC0,
                     uint32_t(0x101010 * f)};
      }
      const uint32_t base = uint32_t(f * 4);
      // Two triangles share the diagonal from the face's corner 0 to corner 2. For face 2 the base
      // is 8 and the indices are 8, 9, 10, 8, 10, 11, stored from position 12.
      const uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
      std::memcpy(indices + f * 6, quad, sizeof quad);
    }
  }
};

// The scene's state, the same for both paths.
struct CubeSceneState {
  ZorvikGL::S3DSurfaceAttribute front;
  ZorvikGL::S3DSurfaceAttribute back;
  ZorvikGL::S3DMatrix camera = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ZorvikGL::S3DVector eye = {0, 0, -5};
  ZorvikGL::S3DMatrix spin;
  ZorvikGL::S3DVector place = {0.2, -0.1, 0.5};
  float screen[3] = {kSceneSide / 2.0f, kSceneSide / 2.0f, 40};
  // One light of each type: a test expects exactly one vector and one point light in the renderer,
  // and both drawing paths pass the count 2 as a literal. A third entry needs all of these
  // changed.
  ZorvikGL::S3DLightEntry lights[2] = {
      {ZorvikGL::lightTypeVector, 0xFFE0C0, 1.0f, 0, {}, {0.3f, -0.5f, 0.8f, 0}, 0, 0, {}},
      {ZorvikGL::lightTypePoint, 0x4060FF, 0.8f, 1.0f, {-3, 2, -4, 1}, {}, 0, 0, {}}};

  CubeSceneState() {
    front.flagsShading = ZorvikGL::shadingMethodGouraud | ZorvikGL::shadingTextureMapping;
    front.colorBase = {0xFFFFFFFF, 0x00101010};
    front.nDiffusion = 200;
    front.nAmbient = 40;
    // Copied after the front is filled and before the back gets its own colours, so both sides
    // share shading flags, diffusion and ambient and differ only in colorBase.
    back = front;
    back.colorBase = {0xFF8080FF, 0};
    // Radians, as std::cos and std::sin take them: about 34 degrees here and 23 for b.
    const double a = 0.6;
    const double b = 0.4;
    // A turn about y, then about x.
    spin = {std::cos(a), 0, std::sin(a), std::sin(a) * std::sin(b), std::cos(b), -std::cos(a) * std::sin(b),
            -std::sin(a) * std::cos(b), std::sin(b), std::cos(a) * std::cos(b)};
  }
};

// An 8 × 8 checker of two colours.
inline void PaintTexture(ZorvikGL::ZGLImageObject& image) {
  // A failed ASSERT leaves only this function; the caller goes on with an unpainted image, though
  // the test is already marked failed.
  ASSERT_EQ(image.CreateBuffer(8, 8, ZorvikGL::formatARGB, 32), 0);
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint32_t value = ((x ^ y) & 1) != 0 ? 0xFFF0E020u : 0xFF2040A0u;
      // Rows are found by the pitch that the lock reports, which need not be the 8 * 4 = 32 bytes
      // a row of pixels fills.
      std::memcpy(pixels + y * info.pitchLine + x * 4, &value, 4);
    }
  }
  image.UnlockBuffer(ZorvikGL::lockWrite);
}

// The scene's frame drawn by a module of the machine through its natives,
// and by the same calls on the engine.
class CubeScene : public RenderContextObjects {
 protected:
  void SetUp() override {
    RenderContextObjects::SetUp();
    // Each count is the number of 64-bit slots, the object itself included: SetFog has 4, the
    // context, a colour and two distances. DrawByScript calls by these names, so a native it
    // starts to use needs an entry here.
    const std::pair<const char*, uint32_t> natives[] = {
        {"ZorvikGL::Material::SetSurfaceAttribute", 2},
        {"ZorvikGL::Material::SetBackSurfaceAttribute", 2},
        {"ZorvikGL::Material::EnableBackSurfaceAttribute", 2},
        {"ZorvikGL::Material::SetTexture", 6},
        {"ZorvikGL::PaintContext::AttachTargetImage", 4},
        {"ZorvikGL::PaintContext::FillClearTarget", 3},
        {"ZorvikGL::PaintContext::Finish", 1},
        {"ZorvikGL::PaintContext::DetachTargetImage", 1},
        {"ZorvikGL::RenderContext::SetProjectionScreen", 4},
        {"ZorvikGL::RenderContext::SetCamera", 3},
        {"ZorvikGL::RenderContext::SetLightEntries", 3},
        {"ZorvikGL::RenderContext::SetFog", 4},
        {"ZorvikGL::RenderContext::EnableFog", 2},
        {"ZorvikGL::RenderContext::Begin3DRenderer", 2},
        {"ZorvikGL::RenderContext::AppendMatrixTransformation", 5},
        {"ZorvikGL::RenderContext::AddIndexedTriangleList", 10},
        {"ZorvikGL::RenderContext::End3DRenderer", 2},
    };
    for (const auto& [name, count] : natives) {
      Forward(name, count);
    }
    Load();
  }

  template <class T>
  uint64_t Array(const T* data, size_t count) {
    const uint32_t bytes = static_cast<uint32_t>(sizeof(T) * count);
    const uint64_t block = Block(bytes);
    std::memcpy(Host(block, bytes), data, bytes);
    return block;
  }

  // The frame drawn by the module's calls into a script image of the
  // machine, which the test reads.
  QYSZorvik2::QYSImageObject* DrawByScript(int32_t kind, const CubeSceneState& scene, const CubeMesh& cube) {
    // Once registered, the images and the material are left to the machine. The returned target is
    // therefore a borrowed pointer, good until the machine deletes the object.
    auto* textureObject = new QYSZorvik2::QYSImageObject;
    PaintTexture(*textureObject);
    const uint64_t texture = Register(textureObject);
    auto* targetObject = new QYSZorvik2::QYSImageObject;
    // EXPECT and not ASSERT, because an ASSERT can't return from a function that yields a value.
    EXPECT_EQ(targetObject->CreateBuffer(kSceneSide, kSceneSide, ZorvikGL::formatARGB, 32), 0);
    const uint64_t target = Register(targetObject);
    const uint64_t material = Register(qys_new_object_ZorvikGL_Material());
    const uint64_t rc = NewContext(kind);

    Call("ZorvikGL::Material::SetSurfaceAttribute", {material, Array(&scene.front, 1)});
    Call("ZorvikGL::Material::SetBackSurfaceAttribute", {material, Array(&scene.back, 1)});
    Call("ZorvikGL::Material::EnableBackSurfaceAttribute", {material, 1});
    Call("ZorvikGL::Material::SetTexture", {material, texture, 0, 0, DoubleBits(1.0), DoubleBits(0.0)});
    Call("ZorvikGL::PaintContext::AttachTargetImage", {rc, target, 0, 0});
    Call("ZorvikGL::PaintContext::FillClearTarget", {rc, kSceneClear, 0});
    Call("ZorvikGL::RenderContext::SetProjectionScreen",
         {rc, Array(scene.screen, 3), DoubleBits(1.0), DoubleBits(1.0)});
    Call("ZorvikGL::RenderContext::SetCamera", {rc, Array(&scene.camera, 1), Array(&scene.eye, 1)});
    Call("ZorvikGL::RenderContext::SetLightEntries", {rc, Array(scene.lights, 2), 2});
    Call("ZorvikGL::RenderContext::SetFog", {rc, 0x506070, DoubleBits(3.0), DoubleBits(9.0)});
    Call("ZorvikGL::RenderContext::EnableFog", {rc, 1});
    Call("ZorvikGL::RenderContext::Begin3DRenderer", {rc, 0});
    Call("ZorvikGL::RenderContext::AppendMatrixTransformation",
         {rc, Array(&scene.spin, 1), Array(&scene.place, 1), 0, 0});
    // The counts are 12 triangles and 24 vertices. The array lengths follow from them: 24 * 2 = 48
    // texture floats and 12 * 3 = 36 indices.
    const uint64_t added = Call("ZorvikGL::RenderContext::AddIndexedTriangleList",
                                {rc, material, 0, 12, 24, Array(cube.positions, 24), Array(cube.normals, 24),
                                 Array(cube.uv, 48), Array(cube.colors, 24), Array(cube.indices, 36)});
    EXPECT_EQ(added, 0u);
    Call("ZorvikGL::RenderContext::End3DRenderer", {rc, 0});
    Call("ZorvikGL::PaintContext::Finish", {rc});
    Call("ZorvikGL::PaintContext::DetachTargetImage", {rc});
    // Checked after the last call, so one look covers errors raised by any step of the frame.
    EXPECT_TRUE(raised.texts.empty());
    return targetObject;
  }

  // The same frame by the same calls made on the engine, into target
  // (kSceneSide square, ARGB) with texture (painted by PaintTexture).
  static void DrawDirectly(int32_t kind, const CubeSceneState& scene, const CubeMesh& cube, ZorvikGL::ZGLImageObject& target,
                           ZorvikGL::ZGLImageObject& texture) {
    // Declared before the context, so it is destroyed after it and stays alive as long as the
    // context may name it.
    ZorvikGL::S3DMaterial material;
    material.front = scene.front;
    material.back = scene.back;
    material.m_flagBackSurface = 1;
    material.Textures(false)[0].pImage = &texture;
    material.Textures(false)[0].fpApply = 1.0f;
    ZorvikGL::S3DRenderContext rc(ZorvikGL::S3DRenderContext::CreateRenderer(kind), true);
    rc.AttachTargetImage(&target, nullptr, nullptr);
    rc.FillClearTarget(kSceneClear, 0);
    rc.SetProjectionScreen(scene.screen, 1.0, 1.0);
    rc.SetCamera(scene.camera, scene.eye);
    rc.SetLightEntries(scene.lights, 2);
    rc.SetFog(0x506070, 3.0, 9.0);
    rc.EnableFog(true);
    rc.Begin3DRenderer(0);
    // The counterpart of the script's AppendMatrixTransformation, made inside the Begin and End
    // pair as there; the buffer interface has it under this name.
    static_cast<ZorvikGL::S3DRenderBufferInterface&>(rc).AddMatrixTransformation(scene.spin, scene.place, nullptr,
                                                                                   0);
    // The cast relies on S2DVector being laid out as two floats, which makes the 48 values 24
    // vectors.
    EXPECT_EQ(rc.AddIndexedTriangleList(&material, 0, 12, 24, cube.positions, cube.normals,
                                        reinterpret_cast<const ZorvikGL::S2DVector*>(cube.uv), cube.colors,
                                        cube.indices),
              0);
    rc.End3DRenderer(0);
    rc.Finish();
    rc.DetachTargetImage();
  }
};

}  // namespace ZorvikTest
