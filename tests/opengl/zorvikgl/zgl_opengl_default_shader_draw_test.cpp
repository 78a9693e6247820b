// Draw calls of the default shader on Mesa's software renderer, each image
// compared with a reference rasterised in the test (±2 per channel, pixels
// on an edge left out): triangle lists and strips from client memory,
// meshes of render buffers morphed and skinned on the GPU and on the CPU,
// a hundred instances with colours of their own, the level of detail's
// choice of index list, and the draws the mended faults refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_pixel_pair.h"
#include "default_shader_drawing.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "vertex_buffer_fixture.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::ShaderTestTarget;

// At 64 pixels for 4 view units a pixel is 0.0625 units wide, so a shape 1 unit wide covers 16
// pixels.
constexpr int kDrawSide = 64;
// View x and y from -2 to 2 fill the target; z = -5 is mid-depth.
constexpr S4DMatrix kDrawOrtho{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, -1, 0, 0, 0, 1};
constexpr double kDrawIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct DrawPoint {
  double x, y;
};
// A triangle of the reference in view x, y with its colour (0xAARRGGBB).
struct DrawTriangle {
  // Either winding will do, since Inside accepts both. The three corners must differ, because
  // Inside divides by the squared length of each side.
  DrawPoint a, b, c;
  // The top byte is ignored: the reference writes alpha 255 for covered pixels, so 0xFF0000 and
  // 0xFFFF0000 give the same red.
  uint32_t color;
};

// The reference image (RGBA rows from the bottom up) and which pixels lie
// within a pixel of an edge.
struct DrawReference {
  // Pixels no triangle covers stay 0 in all four channels, alpha included, which matches a target
  // cleared to zeros.
  std::vector<uint8_t> pixels;
  // Marks gather over all triangles, so the diagonal shared by the two halves of a rectangle is
  // left out as well as its outline.
  std::vector<bool> edge;

  // Paints the triangles in list order, testing every pixel centre against each; where two
  // overlap, the later one's colour stands. An edge hidden under a later triangle still marks its
  // pixels.
  explicit DrawReference(const std::vector<DrawTriangle>& triangles) : pixels(kDrawSide * kDrawSide * 4, 0),
                                                                        edge(kDrawSide * kDrawSide, false) {
    const double unit = 4.0 / kDrawSide;  // view units per pixel
    for (int y = 0; y < kDrawSide; ++y) {
      for (int x = 0; x < kDrawSide; ++x) {
        // The sample lies at the pixel's centre: x = 0 gives -2 + 0.5 × 0.0625 = -1.96875. Row 0
        // is the bottom one, the order in which OpenGL reads pixels back.
        const DrawPoint p{-2 + (x + 0.5) * unit, -2 + (y + 0.5) * unit};
        for (const DrawTriangle& t : triangles) {
          // Starts afresh for each triangle, as Inside only ever lowers it.
          double nearest = 1e9;
          const bool inside = Inside(t, p, nearest);
          // 1.2 pixels are 0.075 view units. Within that band rasteriser rounding may decide a
          // pixel either way, so it is not compared.
          if (nearest < 1.2 * unit) {
            edge[y * kDrawSide + x] = true;
          }
          if (inside) {
            uint8_t* out = &pixels[(y * kDrawSide + x) * 4];
            out[0] = uint8_t(t.color >> 16);
            out[1] = uint8_t(t.color >> 8);
            out[2] = uint8_t(t.color);
            out[3] = 255;
          }
        }
      }
    }
  }
  // Finds on which side of each directed edge the point lies and lowers `nearest` to its distance
  // from the closest edge. The caller must set `nearest` to a large value first.
  static bool Inside(const DrawTriangle& t, const DrawPoint& p, double& nearest) {
    const DrawPoint v[3] = {t.a, t.b, t.c};
    int positive = 0, negative = 0;
    for (int i = 0; i < 3; ++i) {
      const DrawPoint& s = v[i];
      const DrawPoint& e = v[(i + 1) % 3];
      const double dx = e.x - s.x, dy = e.y - s.y;
      // Positive to the left of the edge, negative to the right. A zero counts as negative below,
      // which may put a point on an edge in or out; its distance is 0, so the pixel is marked as
      // an edge anyway.
      const double cross = dx * (p.y - s.y) - dy * (p.x - s.x);
      (cross > 0 ? positive : negative) += 1;
      const double length = std::hypot(dx, dy);
      // Clamping keeps the foot of the perpendicular on the edge itself. Without it, pixels far
      // from the triangle but in line with one of its edges would be marked too.
      const double along = std::clamp(((p.x - s.x) * dx + (p.y - s.y) * dy) / (length * length), 0.0, 1.0);
      nearest = std::min(nearest, std::hypot(p.x - (s.x + along * dx), p.y - (s.y + along * dy)));
    }
    // Three equal signs mean inside, all positive for a counter-clockwise triangle and all
    // negative for a clockwise one.
    return positive == 3 || negative == 3;
  }
  // Pixels of two images that differ by more than 2 in a channel.
  static int Count(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int bad = 0;
    // Compares as many whole pixels as both images have; it does not report a difference in size.
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
      for (int k = 0; k < 4; ++k) {
        if (std::abs(int(a[i + k]) - int(b[i + k])) > 2) {
          ++bad;
          // One channel out of range is enough, so a pixel counts once however many of its
          // channels differ.
          break;
        }
      }
    }
    return bad;
  }
  // Pixels off the edges that differ by more than 2 in a channel.
  int Mismatches(const std::vector<uint8_t>& image) const {
    int bad = 0;
    // The image must hold 64 × 64 × 4 bytes, as its size is not checked here.
    for (int i = 0; i < kDrawSide * kDrawSide; ++i) {
      if (edge[i]) {
        continue;
      }
      for (int k = 0; k < 4; ++k) {
        if (std::abs(int(image[i * 4 + k]) - int(pixels[i * 4 + k])) > 2) {
          ++bad;
          break;
        }
      }
    }
    return bad;
  }
};

// Splits the rectangle along the diagonal from (x0, y0) to (x1, y1). With x0 < x1 and y0 < y1 both
// halves run counter-clockwise.
std::vector<DrawTriangle> DrawRectangle(double x0, double y0, double x1, double y1, uint32_t color) {
  return {{{x0, y0}, {x1, y0}, {x1, y1}, color}, {{x0, y0}, {x1, y1}, {x0, y1}, color}};
}

class DefaultShaderDrawTest : public ZorvikTest::VertexBufferFixture {
 protected:
  using Shader = ZorvikTest::OwnedShaderProgram<ZGLOpenGLDefaultShader>;

  // A non-shading program for the context as it stands (after SetMultiVariant).
  void Build() {
    // The old program is destroyed before the new one is made. Assigning alone would construct the
    // new one first and have both alive for a moment.
    m_shader.reset();
    m_shader = std::make_unique<Shader>(m_context.get());
    // ASSERT returns from Build alone, which is why Build must return void. Lines a test puts
    // after Build, such as restoring a setting, therefore run even when the program fails to
    // build.
    ASSERT_EQ(m_shader->CreateProgram(ZGLDefaultShaderVariant::shadingNone, nullptr), 0)
        << m_shader->GetBuildLog().GetMultiByte();
    // Rendering begins before the matrix and the material are handed over, so tests can draw as
    // soon as Build returns.
    ASSERT_EQ(m_shader->BeginRendering(), 0);
    m_shader->SetPerspectiveMatrix(kDrawOrtho);
    m_shader->ApplyMaterial(&m_material, false, 0, 0, 0, 0);
  }
  void TearDown() override {
    // The program was given the raw pointer of m_context, so it goes before the base class takes
    // down what it set up. Left to the destructor, it would outlive that TearDown.
    m_shader.reset();
    VertexBufferFixture::TearDown();
  }
  // Draws into a cleared target and reads it back.
  template <class Draw>
  std::vector<uint8_t> Render(Draw draw) {
    // Cleared to zeros, the value DrawReference gives to uncovered pixels. The target must live
    // until Read has run.
    ShaderTestTarget target(kDrawSide, 0, 0, 0, 0);
    // EXPECT rather than ASSERT, as a function that returns a value cannot hold an ASSERT.
    EXPECT_TRUE(target.IsComplete());
    draw();
    // Reports an error raised by the draw, but also one still pending from earlier GL calls.
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
    return target.Read();
  }
  // A bar of quads from x0 to x1 (y from -h to h) at z = -5 in steps.
  static void Bar(double x0, double x1, double h, int steps, std::vector<S3DVertexPosition>& p,
                  std::vector<uint32_t>& indices) {
    // Column i adds vertex 2i at the bottom and 2i + 1 at the top, so 4 steps make 5 columns and
    // 10 vertices.
    for (int i = 0; i <= steps; ++i) {
      const float x = float(x0 + (x1 - x0) * i / steps);
      p.push_back({x, float(-h), -5, 1});
      p.push_back({x, float(h), -5, 1});
    }
    // Indices count from 0 whatever `p` already held, so a caller that appends a second bar to the
    // same vertices must shift them. Quad 1 is 2, 4, 5 and 2, 5, 3, both counter-clockwise.
    for (int i = 0; i < steps; ++i) {
      const uint32_t b = uint32_t(i * 2);
      indices.insert(indices.end(), {b, b + 2, b + 3, b, b + 3, b + 1});
    }
  }
  // Gives every vertex the same colour and sets no normals in the source. The mesh points at
  // m_material, a member of the fixture, which outlives buffers local to a test.
  int AddMesh(S3DRenderBuffer& buffer, const std::vector<S3DVertexPosition>& p, const std::vector<uint32_t>& indices,
              uint32_t color) {
    std::vector<S3DVertexColorPair> colors(p.size(), S3DVertexColorPair{color, 0});
    S3DRenderBuffer::MeshSource s;
    s.material = &m_material;
    s.vertexCount = uint32_t(p.size());
    s.positions = p.data();
    s.colors = colors.data();
    s.indexCount = uint32_t(indices.size());
    s.indices = indices.data();
    return buffer.AddMesh(s);
  }
  // Draws mesh 0 with no transparency. With the default arguments it is a plain draw without
  // instances; a test that needs a transparency, or the GL state as the draw left it, calls
  // DrawRenderBuffer itself.
  std::vector<uint8_t> DrawBuffer(S3DRenderBuffer& buffer, uint32_t instances = 0, const S4DMatrix* matrices = nullptr,
                                  const ZGLPixelPair* colors = nullptr, S3DVertexVariantBuffer* const* variants = nullptr,
                                  const double* modelView = kDrawIdentity) {
    return Render([&] {
      EXPECT_EQ(m_shader->DrawRenderBuffer(modelView, nullptr, 0, &buffer, 0, -1, instances, matrices, colors,
                                           variants),
                0);
      // Runs inside the lambda, so Render's error check covers it as well as the draw.
      m_shader->BeginUse();
    });
  }

  // Shared by address among the meshes AddMesh makes, so a change here would reach all of them.
  S3DMaterial m_material;
  std::unique_ptr<Shader> m_shader;
};

TEST_F(DefaultShaderDrawTest, TriangleListsAndStripsFromClientMemory) {
  Build();
  // Corners run counter-clockwise from the bottom left, and the index list splits the square along
  // the same diagonal as DrawRectangle.
  const S3DVertexPosition quad[4] = {{-1, -1, -5, 1}, {1, -1, -5, 1}, {1, 1, -5, 1}, {-1, 1, -5, 1}};
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
  const S3DVertexColorPair red[4] = {{0xFFFF0000, 0}, {0xFFFF0000, 0}, {0xFFFF0000, 0}, {0xFFFF0000, 0}};
  const DrawReference square(DrawRectangle(-1, -1, 1, 1, 0xFF0000));
  EXPECT_EQ(square.Mismatches(Render([&] {
              EXPECT_EQ(m_shader->DrawPrimitives(0, primitiveTriangle, 6, 4, quad, nullptr, nullptr, red, indices), 0);
            })),
            0);
  // A strip of three triangles over a wide bar, without normals or colours: white.
  const S3DVertexPosition strip[6] = {{-1.5, -0.5, -5, 1}, {-1.5, 0.5, -5, 1}, {0, -0.5, -5, 1},
                                      {0, 0.5, -5, 1},     {1.5, -0.5, -5, 1}, {1.5, 0.5, -5, 1}};
  // The strip's points alternate bottom and top at x = -1.5, 0 and 1.5, so its triangles fill two
  // squares side by side and their union is this rectangle.
  const DrawReference bar(DrawRectangle(-1.5, -0.5, 1.5, 0.5, 0xFFFFFF));
  EXPECT_EQ(bar.Mismatches(Render([&] {
              EXPECT_EQ(m_shader->DrawPrimitives(0, primitiveTriangleStrip, 6, 6, strip, nullptr, nullptr, nullptr,
                                                 nullptr),
                        0);
            })),
            0);
  // Without positions there is nothing to draw, and the answer is 3, the same as for the lists
  // refused below.
  EXPECT_EQ(m_shader->DrawPrimitives(0, primitiveTriangle, 6, 4, nullptr, nullptr, nullptr, nullptr, indices), 3);
  // Lists that would read past their vertices are refused, nothing drawn.
  const uint32_t past[6] = {0, 1, 2, 0, 2, 4};
  // Taken after the good draws, so that the check below sees whether a refused call still issued a
  // draw.
  const int drawsBefore = int(m_context->FrameCounters().drawCalls);
  // Index 4 is one past the last of four vertices. The next call has valid indices but no
  // vertices, and the one after asks for 8 strip points out of 6.
  EXPECT_EQ(m_shader->DrawPrimitives(0, primitiveTriangle, 6, 4, quad, nullptr, nullptr, red, past), 3);
  EXPECT_EQ(m_shader->DrawPrimitives(0, primitiveTriangle, 6, 0, quad, nullptr, nullptr, red, indices), 3);
  EXPECT_EQ(m_shader->DrawPrimitives(0, primitiveTriangleStrip, 8, 6, strip, nullptr, nullptr, nullptr, nullptr), 3);
  EXPECT_EQ(int(m_context->FrameCounters().drawCalls), drawsBefore);
  // Lines without normals draw (their normals read the positions).
  EXPECT_EQ(m_shader->DrawPrimitives(0, primitiveLine, 0, 4, quad, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(DefaultShaderDrawTest, ShortIndicesWhereThirtyTwoBitOnesAreMissingAndWideOnesRefused) {
  // Set before Build, so that the program is made and used on a context that offers 16-bit indices
  // alone.
  m_context->Caps().elementIndexUint = false;
  Build();
  // 100 triangles of one square: 300 indices.
  const S3DVertexPosition quad[4] = {{-1, -1, -5, 1}, {1, -1, -5, 1}, {1, 1, -5, 1}, {-1, 1, -5, 1}};
  std::vector<uint32_t> indices;
  for (int i = 0; i < 50; ++i) {
    indices.insert(indices.end(), {0, 1, 2, 0, 2, 3});
  }
  const DrawReference square(DrawRectangle(-1, -1, 1, 1, 0xFFFFFF));
  EXPECT_EQ(square.Mismatches(Render([&] {
              EXPECT_EQ(m_shader->DrawPrimitives(0, primitiveTriangle, 300, 4, quad, nullptr, nullptr, nullptr,
                                                 indices.data()),
                        0);
            })),
            0);
  // 300 indices leave a scratch of 512 entries, so its length is rounded up rather than fitted to
  // the list.
  EXPECT_EQ(m_shader->GetShortIndexScratch().GetLength(), 512u);
  // One more than 16 bits hold; cut to 16 bits it would become 0 and quietly name a real vertex.
  // It also lies past the four vertices, yet the answer is 1 and not 3, so the width has to be
  // judged before the range.
  indices[5] = 65536;
  const int drawsBefore = int(m_context->FrameCounters().drawCalls);
  EXPECT_EQ(m_shader->DrawPrimitives(0, primitiveTriangle, 300, 4, quad, nullptr, nullptr, nullptr, indices.data()), 1);
  EXPECT_EQ(int(m_context->FrameCounters().drawCalls), drawsBefore);
  // A render buffer's mesh with such indices is skipped; the one beside it draws.
  S3DRenderBuffer buffer;
  // 65537 vertices make 65536 a valid index, so its width is the one reason to skip this mesh.
  std::vector<S3DVertexPosition> many(65537, S3DVertexPosition{1.5f, 1.5f, -5, 1});
  // Vertices 0, 1 and 65536 form a triangle above and to the right of the green square. Were it
  // drawn, its red would fall on pixels the reference expects to be empty.
  many[0] = {1, 1, -5, 1};
  many[1] = {1.8f, 1, -5, 1};
  const std::vector<uint32_t> far = {0, 1, 65536};
  AddMesh(buffer, std::vector<S3DVertexPosition>(quad, quad + 4), {0, 1, 2, 0, 2, 3}, 0xFF00FF00);
  AddMesh(buffer, many, far, 0xFFFF0000);
  const DrawReference green(DrawRectangle(-1, -1, 1, 1, 0x00FF00));
  EXPECT_EQ(green.Mismatches(DrawBuffer(buffer)), 0);
}

// One way of deforming a mesh. `multiVariant` goes to SetMultiVariant before Build, as it decides
// which program is made; `cpu` is turned by each test into its own condition.
struct DeformCase {
  const char* name;
  bool multiVariant;  // the vertex data texture does the GPU's work
  bool cpu;           // three active targets, or bones held by the engine
};

TEST_F(DefaultShaderDrawTest, AMeshMorphedSixtyPercentLooksTheSameFromTheGPUAndTheCPU) {
  const DeformCase cases[] = {{"attributes, two targets", false, false},
                              {"attributes, three targets on the CPU", false, true},
                              {"vertex texture, two targets", true, false},
                              {"vertex texture, three targets", true, true}};
  // A square at x -1.5..-0.5 whose target 0 lies 2 to the right (target 1 up).
  std::vector<S3DVertexPosition> p, moved, up;
  // `moved` and `up` are whole shapes, not offsets, with one position for each vertex of `p` in
  // the same order.
  std::vector<uint32_t> indices;
  Bar(-1.5, -0.5, 0.5, 4, p, indices);
  for (const S3DVertexPosition& v : p) {
    moved.push_back({v.x + 2, v.y, v.z, 1});
    up.push_back({v.x, v.y + 1, v.z, 1});
  }
  // 60 percent of a shift by 2 is 1.2, so the square from -1.5 to -0.5 lands at -0.3 to 0.7. Its
  // height stays, as target 1 has weight 0 or is not active at all.
  const DrawReference reference(DrawRectangle(-0.3, -0.5, 0.7, 0.5, 0x4080C0));
  for (const DeformCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetMultiVariant(c.multiVariant);
    // Morph attributes fit the context's sixteen beside four bones and instancing.
    const int32_t bones = GetOpenGLSettings().defaultShader.limitBone;
    // Lowered just for Build and put back at once, because these settings are shared and would
    // otherwise reach later tests.
    GetOpenGLSettings().defaultShader.limitBone = 4;
    Build();
    GetOpenGLSettings().defaultShader.limitBone = bones;
    // With the vertex texture the morphing leaves the attributes, so the program is built without
    // the attribute variant.
    EXPECT_EQ(m_shader->GetVariant().morphing, !c.multiVariant);
    S3DRenderBuffer buffer;
    AddMesh(buffer, p, indices, 0xFF4080C0);
    ASSERT_EQ(buffer.AllocateMorphing(0, 3), 0);
    buffer.SetMorphingTargetMesh(0, 0, moved.data(), nullptr, nullptr, nullptr);
    buffer.SetMorphingTargetMesh(0, 1, up.data(), nullptr, nullptr, nullptr);
    // Target -1 stands for the mesh's own shape. The left edge comes to 0.4 × -1.5 + 0.6 × 0.5 =
    // -0.3.
    const int32_t targets[3] = {-1, 0, 1};
    const float weights[3] = {0.4f, 0.6f, 0.0f};
    // A count of 2 leaves the last entry unread. With 3 the picture stays the same, since that
    // weight is 0, but three active targets are more than the attributes carry.
    ASSERT_EQ(buffer.SetActiveMorphTargets(0, c.cpu ? 3 : 2, targets, weights), 0);
    const std::vector<uint8_t> image = DrawBuffer(buffer);
    EXPECT_EQ(reference.Mismatches(image), 0);
    const uint32_t cpuShapes = m_context->FrameCounters().cpuShapes;
    // Three targets go to the CPU in the attribute program alone; the vertex texture takes them on
    // the GPU.
    EXPECT_EQ(cpuShapes > 0, c.cpu && !c.multiVariant);
    // Zeroed so that the next check counts the second draw by itself.
    m_context->FrameCounters() = {};
    // Drawn again unchanged, the CPU's result stands without a second pass.
    EXPECT_EQ(reference.Mismatches(DrawBuffer(buffer)), 0);
    EXPECT_EQ(m_context->FrameCounters().cpuShapes, 0u);
  }
}

// Bends the bar by each route, holds every image against the computed shape and then against the
// image of the first route.
TEST_F(DefaultShaderDrawTest, ABarOfTwoBonesBentNinetyDegreesAgreesOnTheGPUAndTheCPU) {
  const DeformCase cases[] = {{"bone attributes", false, false},
                              {"bones held by the engine", false, true},
                              {"vertex texture", true, false}};
  // Left half on bone 0 (still), right half on bone 1: a quarter turn about the origin.
  std::vector<S3DVertexPosition> p;
  std::vector<uint32_t> indices;
  Bar(-1.5, 0, 0.25, 3, p, indices);
  const size_t half = p.size();
  std::vector<uint32_t> right;
  // The column at x = 0 exists twice, once in each half, so no triangle spans the two bones and
  // none is stretched by the bend.
  Bar(0, 1.5, 0.25, 3, p, right);
  for (uint32_t& i : right) {
    // Each half has 4 columns and 8 vertices, so the right half's index 0 becomes 8.
    i += uint32_t(half);
  }
  indices.insert(indices.end(), right.begin(), right.end());
  // Weights lie bone by bone, a run of all 16 vertices for bone 0 and then one for bone 1.
  std::vector<float> weights(p.size() * 2, 0.0f);
  for (size_t i = 0; i < p.size(); ++i) {
    // Vertex 3 sets entry 3, in bone 0's run; vertex 10 sets entry 16 + 10 = 26, in bone 1's run.
    weights[(i < half ? 0 : p.size()) + i] = 1.0f;
  }
  // Rows of three axes and a fourth column. Bone 1 maps (x, y) to (-y, x), so the corner (1.5,
  // 0.25) goes to (-0.25, 1.5).
  const float matrices[2][12] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}};
  const float translations[2][3] = {{0, 0, 0}, {0, 0, 0}};
  std::vector<DrawTriangle> shape = DrawRectangle(-1.5, -0.25, 0, 0.25, 0xFFFFFF);
  // The right half stands up from the origin, as wide as the bar was high. It overlaps the left
  // half near the bend, which does not show since both are white.
  const std::vector<DrawTriangle> upright = DrawRectangle(-0.25, 0, 0.25, 1.5, 0xFFFFFF);
  shape.insert(shape.end(), upright.begin(), upright.end());
  const DrawReference reference(shape);
  std::vector<uint8_t> first;
  for (const DeformCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetMultiVariant(c.multiVariant);
    Build();
    S3DRenderBuffer buffer;
    AddMesh(buffer, p, indices, 0xFFFFFFFF);
    ASSERT_EQ(buffer.SetBoneWeightMap(0, 2, 2, weights.data()), 0);
    ASSERT_EQ(buffer.SetBoneMatrices(0, 2, matrices, translations), 0);
    // Chooses the route for this mesh: a value other than 0 marks its bones as the engine's, and
    // the skinning is then expected on the CPU.
    buffer.GetMesh(0)->engineBoneData = c.cpu ? 1 : 0;
    m_context->FrameCounters() = {};
    const std::vector<uint8_t> image = DrawBuffer(buffer);
    EXPECT_EQ(reference.Mismatches(image), 0);
    EXPECT_EQ(m_context->FrameCounters().cpuShapes > 0, c.cpu);
    if (first.empty()) {
      first = image;
    } else {
      // Stricter than the reference, as Count leaves no edges out: the routes must agree on the
      // outline as well.
      EXPECT_EQ(DrawReference::Count(first, image), 0);
    }
  }
}

TEST_F(DefaultShaderDrawTest, AHundredInstancesEachWithItsColour) {
  SetMultiVariant(true);
  Build();
  // Without instancing the same picture would take a hundred draws, and the count below would fail
  // for another reason.
  ASSERT_TRUE(m_shader->GetVariant().instancing);
  S3DRenderBuffer buffer;
  // A square of 0.3 around the origin, placed by each instance on a 10 × 10 grid.
  AddMesh(buffer, {{-0.15f, -0.15f, -5, 1}, {0.15f, -0.15f, -5, 1}, {0.15f, 0.15f, -5, 1}, {-0.15f, 0.15f, -5, 1}},
          {0, 1, 2, 0, 2, 3}, 0xFFFFFFFF);
  std::vector<S4DMatrix> matrices;
  std::vector<ZGLPixelPair> colors;
  std::vector<DrawTriangle> grid;
  for (int i = 0; i < 100; ++i) {
    // Ten columns and ten rows, 0.4 apart. Instance 37 stands at x = -1.8 + 2.8 = 1.0 and y = -1.8
    // + 1.2 = -0.6.
    const float x = -1.8f + 0.4f * float(i % 10), y = -1.8f + 0.4f * float(i / 10);
    matrices.push_back({1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0, 0, 0, 0, 1});
    // Neighbours in a row differ by 2 in red and green, which the tolerance lets pass, so blue
    // moves by 37 to tell them apart. Instance 10 has red 20, green 235 and blue 370 - 256 = 114.
    const uint32_t rgb = (uint32_t(i * 2) << 16) | (uint32_t(255 - i * 2) << 8) | uint32_t((i * 37) & 0xFF);
    colors.push_back({0xFF000000 | rgb, 0});
    const std::vector<DrawTriangle> square = DrawRectangle(x - 0.15, y - 0.15, x + 0.15, y + 0.15, rgb);
    grid.insert(grid.end(), square.begin(), square.end());
  }
  m_context->FrameCounters() = {};
  const DrawReference reference(grid);
  EXPECT_EQ(reference.Mismatches(DrawBuffer(buffer, 100, matrices.data(), colors.data())), 0);
  // A single draw must carry the hundred instances.
  EXPECT_EQ(m_context->FrameCounters().drawCalls, 1u);
  EXPECT_EQ(m_context->FrameCounters().instances, 100u);
}

// One instance's deformation: a morph weight of target 0 and the
// translation of bone 0.
class InstanceVariant : public S3DVertexVariantBuffer {
 public:
  InstanceVariant(float weight, float shift) : m_fWeight(weight), m_fShift(shift) {}
  // Fills slot 0 and returns 0; for any later slot it returns 1 and leaves the outputs as they
  // were, which ends the list after one target.
  int GetMorphingApplication(unsigned, int32_t* target, float* weight, uint32_t slot) override {
    if (slot > 0) {
      return 1;
    }
    *target = 0;
    *weight = m_fWeight;
    return 0;
  }
  // Reports one bone in every case, even with a maximum of 0, when nothing is written. Either
  // output may be null, so a caller can ask for the count, the matrices or the translations
  // separately.
  uint32_t GetBoneMatrix(unsigned, uint32_t maximum, ZorvikGL::S3DFloatMatrix* matrices,
                         ZorvikGL::S3DFloatVector* translations) override {
    if (maximum == 0) {
      return 1;
    }
    if (matrices != nullptr) {
      matrices[0].SetIdentity();
    }
    if (translations != nullptr) {
      translations[0] = {m_fShift, 0, 0};
    }
    return 1;
  }

 private:
  // Share of target 0: 0 keeps the mesh's own shape, 1 gives the target's.
  float m_fWeight;
  // Distance in x by which bone 0 moves the mesh.
  float m_fShift;
};

TEST_F(DefaultShaderDrawTest, InstancesThroughTheVertexTextureMorphAndMoveEachByItsOwnVariant) {
  SetMultiVariant(true);
  Build();
  S3DRenderBuffer buffer;
  // A square of 0.2 whose target 0 lies 0.1 higher; one bone holds all of it.
  AddMesh(buffer, {{-0.1f, -0.1f, -5, 1}, {0.1f, -0.1f, -5, 1}, {0.1f, 0.1f, -5, 1}, {-0.1f, 0.1f, -5, 1}},
          {0, 1, 2, 0, 2, 3}, 0xFFFFFFFF);
  ASSERT_EQ(buffer.AllocateMorphing(0, 1), 0);
  const S3DVertexPosition higher[4] = {{-0.1f, 0, -5, 1}, {0.1f, 0, -5, 1}, {0.1f, 0.2f, -5, 1}, {-0.1f, 0.2f, -5, 1}};
  buffer.SetMorphingTargetMesh(0, 0, higher, nullptr, nullptr, nullptr);
  // One bone with weight 1 at all four vertices, so its translation moves the square as a whole.
  const float weights[4] = {1, 1, 1, 1};
  ASSERT_EQ(buffer.SetBoneWeightMap(0, 1, 1, weights), 0);
  const ZGLOpenGLVertexBuffer::MeshLayout& layout = ZGLOpenGLVertexBuffer::GetDeviceBuffer(&buffer)->GetLayout(0);
  ASSERT_TRUE(layout.vertexTexture);
  ASSERT_EQ(layout.texture.instanceCapacity, 18u);  // so 100 instances take six chunks
  std::vector<S4DMatrix> matrices;
  std::vector<ZGLPixelPair> colors(100, ZGLPixelPair{0xFFFFFFFF, 0});
  // Owns the variants; `variants` holds plain pointers to the same objects, so this vector must
  // outlive the draw.
  std::vector<std::unique_ptr<InstanceVariant>> owned;
  std::vector<S3DVertexVariantBuffer*> variants;
  std::vector<DrawTriangle> expected;
  for (int i = 0; i < 100; ++i) {
    const float x = -1.8f + 0.4f * float(i % 10), y = -1.8f + 0.4f * float(i / 10);
    matrices.push_back({1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0, 0, 0, 0, 1});
    // Weights go 0, 0.5, 1 and shifts 0, 0.05 in turn. Instance 5 has weight 1 and shift 0.05,
    // which moves its centre from (0.2, -1.8) to (0.25, -1.7).
    const float weight = float(i % 3) * 0.5f, shift = float(i % 2) * 0.05f;
    owned.push_back(std::make_unique<InstanceVariant>(weight, shift));
    variants.push_back(owned.back().get());
    const double lift = 0.1 * weight;
    const std::vector<DrawTriangle> square =
        DrawRectangle(x + shift - 0.1, y + lift - 0.1, x + shift + 0.1, y + lift + 0.1, 0xFFFFFF);
    expected.insert(expected.end(), square.begin(), square.end());
  }
  m_context->FrameCounters() = {};
  const DrawReference reference(expected);
  EXPECT_EQ(reference.Mismatches(DrawBuffer(buffer, 100, matrices.data(), colors.data(), variants.data())), 0);
  // 100 instances in chunks of 18 make five full draws of 90 and a sixth with the last 10.
  EXPECT_EQ(m_context->FrameCounters().drawCalls, 6u);
  EXPECT_EQ(m_context->FrameCounters().instances, 100u);
}

// Counts the draw calls of one mesh under each pairing of material and switches; the pictures
// themselves are not compared.
TEST_F(DefaultShaderDrawTest, PassesOfAMeshFollowItsMaterialAndTheRenderersSwitches) {
  Build();
  S3DRenderBuffer buffer;
  AddMesh(buffer, {{-1, -1, -5, 1}, {1, -1, -5, 1}, {1, 1, -5, 1}}, {0, 1, 2}, 0xFFFFFFFF);
  S3DRenderMesh* mesh = buffer.GetMesh(0);
  S3DMaterial twoSided;
  twoSided.m_flagBackSurface = 1;
  S3DMaterial outlined;
  outlined.front.flagsShading = 0x80000;  // drawn with an offset border
  struct Case {
    const char* name;
    S3DMaterial* material;
    int culling;
    bool noBorder;
    // Passes expected: a back surface or an outline adds a second one, and the culling override or
    // the border switch takes it away again.
    uint32_t draws;
  };
  const Case cases[] = {{"plain", &m_material, ZGLOpenGLDefaultShader::faceCullingDefault, false, 1},
                        {"back surface", &twoSided, ZGLOpenGLDefaultShader::faceCullingDefault, false, 2},
                        {"back surface, culling overridden", &twoSided, ZGLOpenGLDefaultShader::faceCullingBack, false, 1},
                        {"outline", &outlined, ZGLOpenGLDefaultShader::faceCullingDefault, false, 2},
                        {"outline switched off", &outlined, ZGLOpenGLDefaultShader::faceCullingDefault, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set on the mesh directly, so one buffer serves every case without being filled again.
    mesh->material = c.material;
    m_shader->m_faceCulling = c.culling;
    m_shader->m_switches.noOffsetBorder = c.noBorder;
    m_context->FrameCounters() = {};
    DrawBuffer(buffer);
    EXPECT_EQ(m_context->FrameCounters().drawCalls, c.draws);
  }
  m_shader->m_faceCulling = ZGLOpenGLDefaultShader::faceCullingDefault;
  // A local transform's transparency joins the draw's: 128 over 128 is 192.
  S3DMeshTransform local{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, {0xFFFFFFFF, 0}, 128};
  // Besides ending the cases, this drops the pointer to a local material, which is destroyed
  // before the buffer.
  mesh->material = &m_material;
  mesh->transform = &local;
  Render([&] {
    // The draw's own 128 lets half through and the local transform's 128 half of that: 0.5 × 0.5 =
    // 0.25, the same as 1 - 192 / 256.
    EXPECT_EQ(m_shader->DrawRenderBuffer(kDrawIdentity, nullptr, 128, &buffer, 0, -1, 0, nullptr, nullptr, nullptr), 0);
  });
  // A value the uniform should not hold, so a query that writes nothing shows up as a failure.
  GLfloat alpha = -1;
  g_gl.glGetUniformfv(m_shader->GetProgram(), m_shader->m_uniformLocations[ZGLDefaultShaderUniform::u_fpEffectAlpha],
                      &alpha);
  EXPECT_FLOAT_EQ(alpha, 0.25f);
  // `local` is destroyed before `buffer`, so the mesh must not keep pointing at it.
  mesh->transform = nullptr;
}

TEST_F(DefaultShaderDrawTest, MorphPairsAndSkippedFullWeightBonesAsTheAttributesSeeThem) {
  SetMultiVariant(false);
  m_context->Caps().vertexArrayObject = false;  // the attributes stay where they can be read
  const int32_t bones = GetOpenGLSettings().defaultShader.limitBone;
  // Twelve bones fill three attributes of four weights. The limit is put back right after Build.
  GetOpenGLSettings().defaultShader.limitBone = 12;
  Build();
  GetOpenGLSettings().defaultShader.limitBone = bones;
  ASSERT_EQ(m_shader->GetVariant().boneLimit, 12u);
  S3DRenderBuffer buffer;
  std::vector<S3DVertexPosition> p;
  std::vector<uint32_t> indices;
  Bar(-1, 1, 0.5, 1, p, indices);
  AddMesh(buffer, p, indices, 0xFFFFFFFF);
  // 20 bones; the first nine weigh 1.0 everywhere.
  const uint32_t v = uint32_t(p.size());
  // Twenty runs of four weights, one run per bone; the fill below covers bones 0 to 8, the first
  // 36 values.
  std::vector<float> weights(20 * v, 0.0f);
  std::fill(weights.begin(), weights.begin() + 9 * v, 1.0f);
  ASSERT_EQ(buffer.SetBoneWeightMap(0, 20, 20, weights.data()), 0);
  // DrawBuffer would call BeginUse before the attributes are looked at, so the draw is made
  // directly and BeginUse comes at the end of the test.
  Render([&] {
    EXPECT_EQ(m_shader->DrawRenderBuffer(kDrawIdentity, nullptr, 0, &buffer, 0, -1, 0, nullptr, nullptr, nullptr), 0);
  });
  const int32_t* a = m_shader->m_attributeLocations;
  const GLuint program = m_shader->GetProgram();
  GLint boneCount = -1;
  g_gl.glGetUniformiv(program, m_shader->m_uniformLocations[ZGLDefaultShaderUniform::u_nBoneCount], &boneCount);
  // Of the 20 bones the program takes 12, so 8 have to be left out.
  EXPECT_EQ(boneCount, 12);
  // Start of the weights within the buffer, in bytes; the pointers read back below are offsets
  // into that buffer.
  const uint32_t boneOffset = ZGLOpenGLVertexBuffer::GetDeviceBuffer(&buffer)->GetLayout(0).boneOffset;
  const int groups[3] = {ZGLDefaultShaderAttribute::a_vVertexBoneWeight0, ZGLDefaultShaderAttribute::a_vVertexBoneWeight4,
                         ZGLDefaultShaderAttribute::a_vVertexBoneWeight8};
  for (int j = 0; j < 3; ++j) {
    // An attribute the program does not use has location -1, which the cast to GLuint would turn
    // into a huge index.
    ASSERT_GE(a[groups[j]], 0);
    void* pointer = nullptr;
    g_gl.glGetVertexAttribPointerv(GLuint(a[groups[j]]), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    // Eight of the nine full-weight bones are skipped, 8 × 4 bytes = 32 for each vertex, and each
    // group of four bones takes 16 more. With 4 vertices the groups begin 128, 192 and 256 bytes
    // after boneOffset, at bones 8, 12 and 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), boneOffset + (32 + 16 * j) * v) << "group " << j;
  }
  m_shader->BeginUse();
}

TEST_F(DefaultShaderDrawTest, TwoActiveTargetsBecomeTheMorphPairAndItsWeight) {
  SetMultiVariant(false);
  const int32_t bones = GetOpenGLSettings().defaultShader.limitBone;
  GetOpenGLSettings().defaultShader.limitBone = 4;
  Build();
  GetOpenGLSettings().defaultShader.limitBone = bones;
  ASSERT_TRUE(m_shader->GetVariant().morphing);
  S3DRenderBuffer buffer;
  std::vector<S3DVertexPosition> p;
  std::vector<uint32_t> indices;
  Bar(-1.5, -0.5, 0.5, 1, p, indices);
  AddMesh(buffer, p, indices, 0xFFFFFFFF);
  ASSERT_EQ(buffer.AllocateMorphing(0, 6), 0);
  // Target t lies 0.25 × t to the right, so the place of the drawn bar tells which targets were
  // read; target 0 equals the mesh's own shape.
  for (uint32_t t = 0; t < 6; ++t) {
    std::vector<S3DVertexPosition> moved;
    for (const S3DVertexPosition& v : p) {
      moved.push_back({v.x + 0.25f * float(t), v.y, v.z, 1});
    }
    buffer.SetMorphingTargetMesh(0, t, moved.data(), nullptr, nullptr, nullptr);
  }
  struct Case {
    const char* name;
    int32_t targets[2];
    float weights[2];
    // Expected value of the blend uniform: the share of the second shape, or 0 when one shape is
    // drawn by itself.
    float application;
    // Left edge expected. Target 3 lies 0.75 away, so 0.6 of it gives -1.5 + 0.45 = -1.05; target
    // 2 lies 0.5 away and is taken whole despite its weight of 0.7, giving -1.
    double x0;
  };
  // (3, -1) with (0.6, 0.4): the mesh's own streams blended 0.6 toward target 3;
  // (2, 5) with (0.7, 0): target 2 unblended.
  const Case cases[] = {{"own streams and target 3", {3, -1}, {0.6f, 0.4f}, 0.6f, -1.5 + 0.6 * 0.75},
                        {"target 2 alone", {2, 5}, {0.7f, 0.0f}, 0.0f, -1.5 + 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(buffer.SetActiveMorphTargets(0, 2, c.targets, c.weights), 0);
    const DrawReference reference(DrawRectangle(c.x0, -0.5, c.x0 + 1, 0.5, 0xFFFFFF));
    EXPECT_EQ(reference.Mismatches(DrawBuffer(buffer)), 0);
    // Starts at -1 so that a query without a result cannot pass for the 0 of the second case.
    GLfloat application = -1;
    g_gl.glGetUniformfv(m_shader->GetProgram(),
                        m_shader->m_uniformLocations[ZGLDefaultShaderUniform::u_fpMorphApplication], &application);
    EXPECT_FLOAT_EQ(application, c.application);
  }
}

TEST_F(DefaultShaderDrawTest, WithoutInstancingEachInstanceIsADrawOfItsOwn) {
  // A program built while the instancing functions are missing.
  SetMultiVariant(false);
  // Clears the entry for the life of the object. The destructor puts it back even when an ASSERT
  // leaves the test early, so later tests find the functions again.
  struct Missing {
    // A reference into the shared table. It is declared before `saved`, as members are initialised
    // in that order and `saved` reads through it.
    uint8_t& flag = g_glEntryGroups[int(ZGLOpenGLEntryGroup::Instancing)];
    uint8_t saved = flag;
    Missing() { flag = 0; }
    ~Missing() { flag = saved; }
  } missing;
  Build();
  ASSERT_FALSE(m_shader->GetVariant().instancing);
  S3DRenderBuffer buffer;
  AddMesh(buffer, {{-0.5f, -0.5f, -5, 1}, {0.5f, -0.5f, -5, 1}, {0.5f, 0.5f, -5, 1}, {-0.5f, 0.5f, -5, 1}},
          {0, 1, 2, 0, 2, 3}, 0xFFFFFFFF);
  // An opaque red instance on the left, a half transparent green one (alpha 127) on the right.
  const S4DMatrix matrices[2] = {{1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                 {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  const ZGLPixelPair colors[2] = {{0xFFFF0000, 0}, {0x7F00FF00, 0}};
  m_context->FrameCounters() = {};
  std::vector<DrawTriangle> expected = DrawRectangle(-1.5, -0.5, -0.5, 0.5, 0xFF0000);
  // Half of full green is 128. The alpha of 127 gives about 127, which the tolerance of 2 accepts.
  const std::vector<DrawTriangle> right = DrawRectangle(0.5, -0.5, 1.5, 0.5, 0x008000);
  expected.insert(expected.end(), right.begin(), right.end());
  DrawReference reference(expected);
  // The green one covers half: premultiplied green 128 with alpha 128.
  for (size_t i = 0; i < reference.pixels.size(); i += 4) {
    // The red square has no green, so a green of 0x80 picks out the right square alone.
    if (reference.pixels[i + 1] == 0x80) {
      reference.pixels[i + 3] = 0x80;
    }
  }
  const std::vector<uint8_t> image = DrawBuffer(buffer, 2, matrices, colors);
  // One draw for each of the two instances, as nothing batches them here.
  EXPECT_EQ(m_context->FrameCounters().drawCalls, 2u);
  EXPECT_EQ(reference.Mismatches(image), 0);
}

TEST_F(DefaultShaderDrawTest, ChangesReachADrawWhileTheBufferStaysBound) {
  Build();
  S3DRenderBuffer buffer;
  AddMesh(buffer, {{-1.5f, -0.5f, -5, 1}, {-0.5f, -0.5f, -5, 1}, {-0.5f, 0.5f, -5, 1}, {-1.5f, 0.5f, -5, 1}},
          {0, 1, 2, 0, 2, 3}, 0xFFFFFFFF);
  // Draws without DrawBuffer, since its BeginUse would come between this draw and the next.
  EXPECT_EQ(DrawReference(DrawRectangle(-1.5, -0.5, -0.5, 0.5, 0xFFFFFF)).Mismatches(Render([&] {
              m_shader->DrawRenderBuffer(kDrawIdentity, nullptr, 0, &buffer, 0, -1, 0, nullptr, nullptr, nullptr);
            })),
            0);
  // Nothing unbinds the buffer between the draws.
  const S3DVertexPosition moved[4] = {{0.5f, -0.5f, -5, 1}, {1.5f, -0.5f, -5, 1}, {1.5f, 0.5f, -5, 1}, {0.5f, 0.5f, -5, 1}};
  // Replaces the four positions of mesh 0, moving the square 2 to the right; the old place must
  // then be empty as well.
  ASSERT_EQ(buffer.UpdateIndexedPrimitiveList(0, 0, 0, 4, moved, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(DrawReference(DrawRectangle(0.5, -0.5, 1.5, 0.5, 0xFFFFFF)).Mismatches(Render([&] {
              m_shader->DrawRenderBuffer(kDrawIdentity, nullptr, 0, &buffer, 0, -1, 0, nullptr, nullptr, nullptr);
            })),
            0);
  // Cleared and filled again: the new record's buffers are drawn.
  buffer.ClearBuffer();
  // Takes index 0 again after the clearing, so a draw that still used the earlier record would
  // show the square at its old place.
  AddMesh(buffer, {{-0.5f, 0.5f, -5, 1}, {0.5f, 0.5f, -5, 1}, {0.5f, 1.5f, -5, 1}, {-0.5f, 1.5f, -5, 1}},
          {0, 1, 2, 0, 2, 3}, 0xFFFFFFFF);
  EXPECT_EQ(DrawReference(DrawRectangle(-0.5, 0.5, 0.5, 1.5, 0xFFFFFF)).Mismatches(DrawBuffer(buffer)), 0);
}

TEST_F(DefaultShaderDrawTest, TheLevelOfDetailPicksItsExtraIndexList) {
  Build();
  S3DRenderBuffer buffer;
  // Main list: the whole square; extra list 1 its left half, list 2 its right half.
  // Placed at z = -5 by the model-view, which the automatic level reads.
  AddMesh(buffer, {{-1, -1, 0, 1}, {0, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {-1, 1, 0, 1}},
          {0, 2, 3, 0, 3, 5}, 0xFFFFFFFF);
  // Row by row with the translation in the fourth column, so the vertices' z = 0 becomes -5.
  const double placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1};
  // Vertices run along the bottom as 0, 1, 2 and back along the top as 3, 4, 5; 1 and 4 are the
  // middle ones, where the two halves meet.
  const uint32_t left[6] = {0, 1, 4, 0, 4, 5};
  const uint32_t right[6] = {1, 2, 3, 1, 3, 4};
  // The lists are numbered from 0 in this call, so 0 here is the extra list 1 of the comment above
  // and 1 is list 2.
  ASSERT_EQ(buffer.UpdateSubIndexedTriangleList(0, 0, 0, 2, left), 0);
  ASSERT_EQ(buffer.UpdateSubIndexedTriangleList(0, 1, 0, 2, right), 0);
  const DrawReference whole(DrawRectangle(-1, -1, 1, 1, 0xFFFFFF));
  const DrawReference leftHalf(DrawRectangle(-1, -1, 0, 1, 0xFFFFFF));
  const DrawReference rightHalf(DrawRectangle(0, -1, 1, 1, 0xFFFFFF));
  S3DRenderMesh* mesh = buffer.GetMesh(0);
  struct Case {
    const char* name;
    int32_t detail;
    float scale;
    const DrawReference* expected;
  };
  // Automatic: q = z / (screen z × scale × w) = -5 / (-1 × scale) with the camera at rest.
  const Case cases[] = {{"setting 0: list 1", 0, 1, &leftHalf},
                        {"setting 1: list 2", 1, 1, &rightHalf},
                        {"setting 5: the highest list below 4", 5, 1, &rightHalf},
                        {"automatic level 2", -1, 2.5f, &rightHalf},
                        {"automatic level 1", S3DRenderMesh::kAutomaticDetail, 4.0f, &leftHalf},
                        {"automatic level 0: the main list", -1, 10.0f, &whole},
                        {"no finite level: the main list", -1, 0.0f, &whole}};
  // Sets the screen z that the automatic cases divide by, so it has to come before the draws.
  m_shader->SetScreenParameters(0, 0, -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mesh->detail = c.detail;
    mesh->detailScale = c.scale;
    EXPECT_EQ(c.expected->Mismatches(DrawBuffer(buffer, 0, nullptr, nullptr, nullptr, placed)), 0);
  }
}

TEST_F(DefaultShaderDrawTest, AVertexTextureWithoutRoomForAnInstanceDrawsNothingAndEnds) {
  SetMultiVariant(true);
  Build();
  S3DRenderBuffer buffer;
  AddMesh(buffer, {{-1, -1, -5, 1}, {1, -1, -5, 1}, {1, 1, -5, 1}}, {0, 1, 2}, 0xFFFFFFFF);
  ZGLOpenGLVertexBuffer* device = ZGLOpenGLVertexBuffer::GetDeviceBuffer(&buffer);
  // A copy, so the changes below stay out of the buffer's own layout.
  ZGLOpenGLVertexBuffer::MeshLayout layout = device->GetLayout(0);
  layout.vertexTexture = true;
  // A loop that advances by this capacity would never get through the five instances; the test
  // ends only if DrawEntry returns.
  layout.texture.instanceCapacity = 0;
  ZGLOpenGLDefaultShader::DrawState state{};
  state.layout = &layout;
  state.mesh = layout.mesh;
  state.instancedTexture = true;
  state.instanceCount = 5;
  m_context->FrameCounters() = {};
  // Called directly, as the state is made up by hand and does not come from DrawRenderBuffer.
  m_shader->DrawEntry(state, GL_TRIANGLES, 3, 0);
  EXPECT_EQ(m_context->FrameCounters().drawCalls, 0u);
}

}  // namespace
