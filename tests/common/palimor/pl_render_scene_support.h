// A small 3D scene drawn two ways for the render-context tests: by a script
// through "RenderContext", "Material", "VertexBuffer" and their structures,
// and by the same engine calls made in C++. A lit, fogged, textured cube
// (a primitive list of 24 vertices with normals, texture coordinates and
// colour pairs, 12 triangles), then a coloured quad recorded in a vertex
// buffer and added through it. Every number is one a 32-bit float holds
// exactly (the script structures hold floats), so both paths hand the
// engine the same values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace PalimorTest {

// The script can't read this constant: it writes 48 in createImage and 24, half of it, as the
// projection centre, and DrawSceneDirectly repeats the 24. A new side has to be entered in all of
// these places.
constexpr int kSceneSide = 48;
// Only DrawSceneDirectly uses the constant. The script's fillClearTarget holds the same number as
// a literal, so the two change together or each background pixel differs.
constexpr uint32_t kSceneClear = 0xFF102030;

// The scene as a script: it draws into the global `target` (kSceneSide
// square, ARGB) and sets `result` to the number of failed calls.
inline std::string SceneScript() {
  // This is a raw string, so no C++ constant reaches it, and a change to a number here needs its
  // twin in SceneCube, PaintSceneTexture or DrawSceneDirectly. A failed check only raises `failed`
  // and the script draws on. Calls outside check, such as setCamera, setLightEntries and setFog,
  // are not counted, so a result of 0 says nothing about them. The variables are declared at the
  // top level because the tests look up the global `target` after the run to read its pixels.
  return R"(
var failed = 0;
function check(ok) { if (!ok) { failed = failed + 1; } }
var target = new Image(); check(target.createImage(48, 48, Image.formatARGB, 32));
var texture = new Image(); check(texture.createImage(8, 8, Image.formatARGB, 32));
var info = new Image.BufferInfo(); var texels = texture.lockBuffer(info);
for (var y = 0; y < 8; y++) { var row = new Uint32Pointer(texels.getBuffer(), texels.getOffset() + y * info.pitchLine);
  for (var x = 0; x < 8; x++) { row[x] = ((x ^ y) & 1) != 0 ? 0xFFF0E020 : 0xFF2040A0; } }
texture.unlockBuffer();

var cube = new Material(); var face = new SurfaceAttribute(); cube.getSurfaceAttribute(face);
face.flagsShading = Material.shadingMethodGouraud | Material.shadingTextureMapping;
face.colorBase.rgbMul = 0xFFFFFFFF; face.colorBase.rgbAdd = 0x101010; face.nDiffusion = 200; face.nAmbient = 40;
cube.setSurfaceAttribute(face); face.colorBase.rgbMul = 0xFF8080FF; face.colorBase.rgbAdd = 0;
cube.setBackSurfaceAttribute(face); cube.enableBackSurfaceAttribute(true); cube.setTexture(texture, 0);

var axes = [[0, 0, -1], [0, 0, 1], [-1, 0, 0], [1, 0, 0], [0, -1, 0], [0, 1, 0]];
var corners = [[-1, -1], [1, -1], [1, 1], [-1, 1]];
var pos = new Vector3D4(new ArrayBuffer(384)); var nor = new Vector3D4(new ArrayBuffer(384));
var uv = new Vector2D(new ArrayBuffer(192)); var col = new Color3D(new ArrayBuffer(192));
var ix = new Uint32Pointer(new ArrayBuffer(144));
var fp = new Float32Pointer(pos); var fn = new Float32Pointer(nor); var fu = new Float32Pointer(uv);
var fc = new Uint32Pointer(col);
for (var f = 0; f < 6; f++) {
  var n = axes[f];
  var u0 = n[1] != 0 ? 1 : 0; var u2 = n[1] != 0 ? 0 : (n[0] != 0 ? -n[0] : n[2]);
  var v1 = n[1] != 0 ? 0 : 1; var v2 = n[1] != 0 ? n[1] : 0;
  for (var c = 0; c < 4; c++) {
    var i = f * 4 + c; var a = corners[c][0]; var b = corners[c][1];
    fp[i * 4] = n[0] + a * u0; fp[i * 4 + 1] = n[1] + b * v1; fp[i * 4 + 2] = n[2] + a * u2 + b * v2; fp[i * 4 + 3] = 1;
    fn[i * 4] = n[0]; fn[i * 4 + 1] = n[1]; fn[i * 4 + 2] = n[2];
    fu[i * 2] = (a + 1) / 2; fu[i * 2 + 1] = (b + 1) / 2;
    fc[i * 2] = 0xFF000000 | ((0x40 * (c + 1)) << 16) | ((0x30 * (f + 1)) << 8) | 0xC0; fc[i * 2 + 1] = 0x101010 * f;
  }
  var base = f * 4;
  ix[f * 6] = base; ix[f * 6 + 1] = base + 1; ix[f * 6 + 2] = base + 2;
  ix[f * 6 + 3] = base; ix[f * 6 + 4] = base + 2; ix[f * 6 + 5] = base + 3;
}

var plain = new Material(); var flat = new SurfaceAttribute(); plain.getSurfaceAttribute(flat);
flat.flagsShading = Material.shadingMethodGouraud; flat.colorBase.rgbMul = 0xFFC04020; flat.nDiffusion = 160;
flat.nAmbient = 60; plain.setSurfaceAttribute(flat);
var quad = new VertexBuffer(); var qp = new Vector3D4(new ArrayBuffer(64)); var qn = new Vector3D4(new ArrayBuffer(64));
var fq = new Float32Pointer(qp); var fqn = new Float32Pointer(qn);
for (var k = 0; k < 4; k++) { fq[k * 4] = corners[k][0] * 0.5; fq[k * 4 + 1] = corners[k][1] * 0.5; fq[k * 4 + 3] = 1;
  fqn[k * 4 + 2] = -1; }
var qi = new Uint32Pointer(new ArrayBuffer(24)); qi[0] = 0; qi[1] = 1; qi[2] = 2; qi[3] = 0; qi[4] = 2; qi[5] = 3;
check(quad.addPrimitiveList(plain, 0, RenderBuffer.primitiveTriangle, 6, 4, qp, qn, null, null, qi));

var lights = new RenderContext.Light(new ArrayBuffer(128)); var lf = new Float32Pointer(lights);
var li = new Uint32Pointer(lights);
li[0] = RenderContext.lightTypeVector; li[1] = 0xFFE0C0; lf[2] = 1; lf[8] = 0.25; lf[9] = -0.5; lf[10] = 0.75;
li[16] = RenderContext.lightTypePoint; li[17] = 0x4060FF; lf[18] = 0.75; lf[19] = 1;
lf[20] = -3; lf[21] = 2; lf[22] = -4; lf[23] = 1;

var rc = new RenderContext();
check(rc.attachTargetImage(target, null)); check(rc.fillClearTarget(0xFF102030, 0));
check(rc.setProjectionScreen(new Vector3D(24, 24, 40), 1.0, 1.0));
var camera = new Matrix3D(); camera.m[0] = 1; camera.m[4] = 1; camera.m[8] = 1;
rc.setCamera(camera, new Vector3D(0, 0, -5));
rc.setLightEntries(lights, 2); rc.setFog(0x506070, 3.0, 9.0); rc.enableFog(true);
check(rc.begin3DRenderer(0));
var spin = new Matrix3D(); spin.m[0] = 0.8; spin.m[2] = 0.6; spin.m[4] = 1; spin.m[6] = -0.6; spin.m[8] = 0.8;
rc.pushTransformation();
rc.appendMatrixTransformation(spin, new Vector3D(0.25, -0.125, 0.5));
check(rc.addPrimitiveList(cube, 0, RenderBuffer.primitiveTriangle, 36, 24, pos, nor, uv, col, ix));
rc.popTransformation();
rc.appendMatrixTransformation(null, new Vector3D(-1.5, 1.25, -1));
check(rc.addVertexBuffer(0, quad));
check(rc.end3DRenderer(0));
check(rc.finish()); check(rc.detachTargetImage());
result = failed;
)";
}

// The cube's arrays as the script computes them.
struct SceneCube {
  // There are four vertices for each of the six axes, because a vertex carries its own normal and
  // colours and so is not shared between axes. Vertex c of axis f sits at f * 4 + c in all four
  // vertex arrays.
  ZorvikGL::S3DVertexPosition positions[24];
  ZorvikGL::S3DVertexPosition normals[24];
  ZorvikGL::S2DVector uv[24];
  ZorvikGL::S3DVertexColorPair colors[24];
  uint32_t indices[36];

  // The formulas mirror the script's loop term by term and must change with it. For f = 4, c = 1
  // the axis is (0, -1, 0), so u0 = 1, u2 = 0, v1 = 0 and v2 = -1. With a = 1 and b = -1, vertex
  // 17 becomes (1, -1, 1).
  SceneCube() {
    const int axes[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    const int corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int f = 0; f < 6; ++f) {
      const int* n = axes[f];
      const int u0 = n[1] != 0 ? 1 : 0, u2 = n[1] != 0 ? 0 : (n[0] != 0 ? -n[0] : n[2]);
      const int v1 = n[1] != 0 ? 0 : 1, v2 = n[1] != 0 ? n[1] : 0;
      for (int c = 0; c < 4; ++c) {
        const int i = f * 4 + c, a = corners[c][0], b = corners[c][1];
        positions[i] = {float(n[0] + a * u0), float(n[1] + b * v1), float(n[2] + a * u2 + b * v2), 1.0f};
        normals[i] = {float(n[0]), float(n[1]), float(n[2]), 0.0f};
        // The integer division loses nothing: a and b are -1 or 1, so the sums are 0 or 2 and the
        // coordinates exactly 0 or 1.
        uv[i] = {float((a + 1) / 2), float((b + 1) / 2)};
        // For f = 1, c = 1 the pair is 0xFF8060C0 and 0x101010. The products may exceed a byte and
        // run into the next one: f = 5, c = 3 gives 0x120 and 0x100, hence 0xFF0120C0. The script
        // combines the same bits, so both sides agree.
        colors[i] = {0xFF000000u | uint32_t(0x40 * (c + 1)) << 16 | uint32_t(0x30 * (f + 1)) << 8 | 0xC0u,
                     uint32_t(0x101010 * f)};
      }
      const uint32_t base = uint32_t(f * 4);
      // Two triangles share the diagonal from corner 0 to corner 2. For f = 2 the indices are 8,
      // 9, 10 and 8, 10, 11.
      const uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
      // The offset counts elements while the size counts bytes, 24 per round. The last round fills
      // indices 30 to 35, the end of the array.
      std::memcpy(indices + f * 6, quad, sizeof quad);
    }
  }
};

// The checker of the script's texture.
inline void PaintSceneTexture(ZorvikGL::ZGLImageObject& image) {
  // ASSERT needs a function that returns void, and it leaves only this function: after a failure
  // here the caller carries on with an unpainted image.
  ASSERT_EQ(image.CreateBuffer(8, 8, ZorvikGL::formatARGB, 32), 0);
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The lowest bit of x ^ y is set when exactly one of the two is odd, so (0, 0) gets
      // 0xFF2040A0 and its neighbour (1, 0) gets 0xFFF0E020.
      const uint32_t value = ((x ^ y) & 1) != 0 ? 0xFFF0E020u : 0xFF2040A0u;
      // Rows are stepped by the pitch the lock reported, not by 8 * 4 bytes, as the script does
      // too. The copy through memcpy asks no alignment of the byte pointer.
      std::memcpy(pixels + y * info.pitchLine + x * 4, &value, 4);
    }
  }
  image.UnlockBuffer(ZorvikGL::lockWrite);
}

// The same frame by the same calls on a render context of the kind, into
// target (kSceneSide square, ARGB).
inline void DrawSceneDirectly(int32_t kind, ZorvikGL::ZGLImageObject& target, ZorvikGL::ZGLImageObject& texture) {
  using namespace ZorvikGL;
  // The materials, mesh and vertex buffer are declared before the render context. Locals are
  // destroyed in reverse order, so the context goes first and the addresses it was given stay
  // valid for its whole life.
  S3DMaterial cube;
  cube.front.flagsShading = shadingMethodGouraud | shadingTextureMapping;
  cube.front.colorBase = {0xFFFFFFFF, 0x101010};
  cube.front.nDiffusion = 200;
  cube.front.nAmbient = 40;
  // The copy has to follow the front's settings and precede the back's colours: the back shares
  // shading, diffusion and ambient with the front and differs in colorBase alone. The script does
  // this by reusing `face`.
  cube.back = cube.front;
  cube.back.colorBase = {0xFF8080FF, 0};
  cube.m_flagBackSurface = 1;
  cube.Textures(false)[0].pImage = &texture;
  S3DMaterial plain;
  plain.front.flagsShading = shadingMethodGouraud;
  plain.front.colorBase.rgbMul = 0xFFC04020;
  plain.front.nDiffusion = 160;
  plain.front.nAmbient = 60;
  const SceneCube mesh;
  S3DVertexBuffer quad;
  // These are the script's corners times 0.5, in the same order, with w set to 1.
  const S3DVertexPosition qp[4] = {{-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, {-0.5f, 0.5f, 0, 1}};
  const S3DVertexPosition qn[4] = {{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
  const uint32_t qi[6] = {0, 1, 2, 0, 2, 3};
  EXPECT_EQ(quad.AddIndexedPrimitiveList(&plain, 0, primitiveTriangle, 6, 4, qp, qn, nullptr, nullptr, qi), 0);
  // The script fills the same two entries by word index. Its second light starts at word 16, so an
  // entry is 64 bytes, and lf[20] to lf[23] are words 4 to 7 of that entry, here {-3, 2, -4, 1}.
  // Its lf[8] to lf[10] are the first light's {0.25, -0.5, 0.75}.
  S3DLightEntry lights[2] = {{lightTypeVector, 0xFFE0C0, 1.0f, 0, {}, {0.25f, -0.5f, 0.75f, 0}, 0, 0, {}},
                             {lightTypePoint, 0x4060FF, 0.75f, 1.0f, {-3, 2, -4, 1}, {}, 0, 0, {}}};

  // A script's `new RenderContext()` names no renderer, so the pictures are comparable only if
  // `kind` is the one it gets by default. The OpenGL tests set g_typeDefaultRenderer for this.
  S3DRenderContext rc(S3DRenderContext::CreateRenderer(kind), true);
  EXPECT_EQ(rc.AttachTargetImage(&target, nullptr, nullptr), 0);
  EXPECT_EQ(rc.FillClearTarget(kSceneClear, 0), 0);
  const float screen[3] = {24, 24, 40};
  EXPECT_EQ(rc.SetProjectionScreen(screen, 1.0, 1.0), 0);
  S3DMatrix identity;
  identity.SetIdentity();
  rc.SetCamera(identity, {0, 0, -5});
  rc.SetLightEntries(lights, 2);
  rc.SetFog(0x506070, 3.0, 9.0);
  rc.EnableFog(true);
  EXPECT_EQ(rc.Begin3DRenderer(0), 0);
  S3DRenderBufferInterface& buffer = rc;
  // The script's matrix holds floats, so its 0.8 is the nearest float. Widening 0.8f gives that
  // same value, whereas a plain double 0.8 would differ slightly and could change pixels. Since
  // 0.8 and 0.6 squared add up to 1, the matrix turns about the y axis without scaling.
  const S3DMatrix spin = {double(0.8f), 0, double(0.6f), 0, 1, 0, -double(0.6f), 0, double(0.8f)};
  // The push and the pop bracket the spin, so it acts on the cube alone. Without them the quad
  // would be turned and shifted by it as well.
  buffer.PushTransformation();
  buffer.AddMatrixTransformation(spin, {0.25, -0.125, 0.5}, nullptr, 0);
  EXPECT_EQ(buffer.AddIndexedPrimitiveList(&cube, 0, primitiveTriangle, 36, 24, mesh.positions, mesh.normals, mesh.uv,
                                           mesh.colors, mesh.indices),
            0);
  buffer.PopTransformation();
  // The identity stands for the null matrix the script passes: the quad is only moved.
  buffer.AddMatrixTransformation(identity, {-1.5, 1.25, -1}, nullptr, 0);
  // The quad's primitives were recorded with `plain`, so that material is still needed here. The
  // further arguments spell out what the script's two-argument addVertexBuffer leaves out.
  EXPECT_EQ(buffer.AddVertexBuffer(S3DVertexBufferInterface::GetEngineDefaultMaterial(), 0, &quad, 0, -1, 0, nullptr,
                                   nullptr),
            0);
  EXPECT_EQ(rc.End3DRenderer(0), 0);
  // The frame is finished while the target is still attached, and only then is the target
  // detached. The checks are EXPECTs, so a failed call is reported and the remaining steps still
  // run.
  EXPECT_EQ(rc.Finish(), 0);
  EXPECT_EQ(rc.DetachTargetImage(), 0);
}

}  // namespace PalimorTest
