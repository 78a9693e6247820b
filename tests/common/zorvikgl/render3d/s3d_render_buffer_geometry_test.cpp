// Geometry services of the render buffer: normals, texture axes, bounds,
// the buffer's box and sphere, and the float stream transforms, each case
// on the SSE path and on the scalar path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"

namespace {

using namespace ZorvikGL;

// Runs every test once per path: the parameter says whether SSE is on.
class RenderBufferGeometryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    m_saved = SSystem::g_cpuFeatures;
    // Only the SSE bit is set or cleared. The other feature bits keep their detected values, so
    // the two runs of a test differ in this one choice of path.
    SSystem::g_cpuFeatures = GetParam() ? (m_saved | SSystem::CPU_FEATURE_SSE) : (m_saved & ~SSystem::CPU_FEATURE_SSE);
  }
  void TearDown() override {
    SSystem::g_cpuFeatures = m_saved;
    SSystem::Finalize();
  }
  uint64_t m_saved = 0;
};

// The w component is not compared here; tests that care about it check it themselves.
void ExpectVector(const S3DVertexPosition& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-4f) << what;
  EXPECT_NEAR(v.y, y, 1e-4f) << what;
  EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

TEST_P(RenderBufferGeometryTest, NormalsOfEveryHandledKind) {
  const S3DVertexPosition triangle[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const uint32_t indices[3] = {0, 1, 2};
  struct Case {
    const char* name;
    int32_t type;
    const uint32_t* indices;
  };
  const Case cases[] = {{"indexed", primitiveTriangle, indices},
                        {"flat", primitiveTriangle, nullptr},
                        {"strip", primitiveTriangleStrip, nullptr}};
  S3DRenderBuffer::NormalGenerator generator;
  for (const Case& c : cases) {
    // The edges (1,0,0) and (0,1,0) have the cross product (0,0,1), so the winding 0, 1, 2 faces
    // +z. One generator serves all three cases, so each call has to replace the normals of the
    // call before.
    ASSERT_TRUE(generator.Generate(c.type, 1, 3, triangle, c.indices)) << c.name;
    ASSERT_EQ(generator.GetCount(), 3u) << c.name;
    for (unsigned i = 0; i < 3; ++i) {
      ExpectVector(generator.GetNormals()[i], 0, 0, 1, c.name);
      EXPECT_EQ(generator.GetNormals()[i].w, 0.0f);
    }
  }
  // A vertex shared by a +z face and a +x face: unit faces, averaged.
  const S3DVertexPosition bent[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, -5, 1}};
  // The second face has the edges (0,0,-5) and (0,1,0), whose cross product is (5,0,0). It is
  // scaled to (1,0,0) before it is added, so vertex 0 sums to (1,0,1) and normalizes to 0.7071 in
  // x and z. Weighting by area would give about (0.98, 0, 0.20) instead.
  const uint32_t two[6] = {0, 1, 2, 0, 3, 2};
  ASSERT_TRUE(generator.Generate(primitiveTriangle, 2, 4, bent, two));
  ExpectVector(generator.GetNormals()[0], 0.7071f, 0, 0.7071f, "shared");
  ExpectVector(generator.GetNormals()[3], 1, 0, 0, "second face only");
  // Unhandled kinds leave the array alone.
  EXPECT_FALSE(generator.Generate(primitiveLine, 1, 4, bent, nullptr));
  EXPECT_FALSE(generator.Generate(primitiveTriangleStrip, 2, 4, bent, two));
  // Still the four normals of the bent pair: the refused calls neither resized nor emptied the
  // array.
  EXPECT_EQ(generator.GetCount(), 4u);
  // A degenerate triangle adds nothing.
  const S3DVertexPosition line[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
  // The edges (1,0,0) and (2,0,0) are parallel, so their cross product is zero. The normal stays
  // zero instead of becoming NaN through a division by its length.
  ASSERT_TRUE(generator.Generate(primitiveTriangle, 1, 3, line, indices));
  ExpectVector(generator.GetNormals()[1], 0, 0, 0, "degenerate");
}

TEST_P(RenderBufferGeometryTest, TextureAxesAveragePerVertex) {
  const S3DVertexPosition p[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
  const S2DVector uv[4] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}};
  // Triangle 0 is the unit case; triangle 1 has collinear coordinates
  // (0,0), (1,0), (2,0) and gives zero axes that still count.
  const uint32_t indices[6] = {0, 1, 2, 0, 1, 3};
  S3DRenderBuffer::TangentGenerator generator;
  // Vertex 0 is in both triangles and gets ((1,0,0) + (0,0,0)) / 2 = (0.5,0,0), which is not
  // normalized afterwards. Vertex 2 is in the first triangle alone and keeps the whole axis.
  ASSERT_TRUE(generator.Generate(primitiveTriangle, 2, 4, p, uv, indices));
  ExpectVector(generator.GetTangents()[2], 1, 0, 0, "tangent");
  ExpectVector(generator.GetBinormals()[2], 0, 1, 0, "binormal");
  ExpectVector(generator.GetTangents()[0], 0.5f, 0, 0, "half: the collinear triangle counts");
  ExpectVector(generator.GetBinormals()[1], 0, 0.5f, 0, "half");
  ExpectVector(generator.GetTangents()[3], 0, 0, 0, "collinear only");
  // A triangle list needs both indices and texture coordinates here; the strip below does without
  // indices.
  EXPECT_FALSE(generator.Generate(primitiveTriangle, 2, 4, p, uv, nullptr));
  EXPECT_FALSE(generator.Generate(primitiveTriangle, 2, 4, p, nullptr, indices));
  // A strip of one triangle: the unit case again.
  ASSERT_TRUE(generator.Generate(primitiveTriangleStrip, 1, 3, p, uv, nullptr));
  ExpectVector(generator.GetTangents()[0], 1, 0, 0, "strip");
}

TEST_P(RenderBufferGeometryTest, BoundsOfArraysAndTheBuffersBoxAndSphere) {
  const S3DVertexPosition v[2] = {{1, 2, 3, 0}, {-1, 5, 0, 0}};
  S3DVertexPosition hi{}, lo{};
  // The maximum comes before the minimum in the arguments, the reverse of
  // GetCircumscribedParallelepiped further down.
  S3DRenderBuffer::CalcVertexArrayBounds(v, 2, hi, lo);
  ExpectVector(hi, 1, 5, 3, "maximum");
  ExpectVector(lo, -1, 2, 0, "minimum");
  S3DVertexPosition copy[2] = {};
  S3DRenderBuffer::CopyVectorsWithBounds(hi, lo, copy, v, 2);
  EXPECT_EQ(std::memcmp(copy, v, sizeof v), 0);
  ExpectVector(hi, 1, 5, 3, "copied maximum");
  // With no vertices both bounds are written as zero; hi still held (1,5,3) from the copy above.
  S3DRenderBuffer::CalcVertexArrayBounds(v, 0, hi, lo);
  ExpectVector(hi, 0, 0, 0, "empty");
  // -0 lies below +0 on the scalar path and equals it on the vector path.
  const S3DVertexPosition zeros[2] = {{0.0f, -0.0f, 0, 0}, {-0.0f, 0.0f, 0, 0}};
  S3DRenderBuffer::CalcVertexArrayBounds(zeros, 2, hi, lo);
  EXPECT_EQ(hi.x, 0.0f);
  EXPECT_EQ(lo.y, 0.0f);

  S3DRenderBuffer buffer;
  // The 9s show that a failing query on an empty buffer still overwrites both corners with zeros.
  float minimum[3] = {9, 9, 9}, maximum[3] = {9, 9, 9};
  EXPECT_FALSE(buffer.GetCircumscribedParallelepiped(minimum, maximum));
  EXPECT_EQ(minimum[0], 0.0f);
  EXPECT_EQ(maximum[2], 0.0f);
  const S3DVertexPosition box[3] = {{0, 0, 0, 1}, {2, 2, 0, 1}, {0, 2, 2, 1}};
  // No vertex is a corner of the box, but together they reach 0 and 2 on each axis. The box is
  // (0,0,0) to (2,2,2), its centre (1,1,1) and its diagonal √12 = 2√3.
  ASSERT_EQ(buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, box, nullptr, nullptr, nullptr,
                                           nullptr),
            0);
  S3DVector centre;
  EXPECT_NEAR(buffer.GetCircumscribedSphere(&centre), 2 * std::sqrt(3.0), 1e-9) << "the whole diagonal";
  EXPECT_EQ(centre.x, 1.0);
  EXPECT_EQ(centre.z, 1.0);
}

TEST_P(RenderBufferGeometryTest, TransformsOfStreams) {
  // The rows turn (x, y, z) into (-y, x, 2z). The source (1,2,3) becomes (-2,1,6), and the offset
  // moves it to (8,21,36).
  S3DFloatMatrix m{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0};
  const S3DVertexPosition source[2] = {{1, 2, 3, 7}, {0, 0, 1, 8}};
  S3DVertexPosition out[2];
  S3DFloatMatrix::TransformVectors(m, out, source, 2, {10, 20, 30});
  ExpectVector(out[0], 8, 21, 36, "rotated and moved");
  EXPECT_EQ(out[0].w, 7.0f) << "w kept";
  const float weights[2] = {0.5f, 0.0f};
  // The weighted form adds to what the call above left in out, and the weight covers the offset
  // too: 8 + 0.5 * 8 = 12, 21 + 10.5 = 31.5, 36 + 18 = 54.
  S3DFloatMatrix::TransformVectorsWeighted(m, out, source, weights, 2, {10, 20, 30});
  ExpectVector(out[0], 12, 31.5f, 54, "half added");
  ExpectVector(out[1], 10, 20, 32, "zero weight skipped");
  // Source and destination are the same array. The new y is the old x, so a vertex has to be read
  // whole before its x is overwritten: (12, 31.5, 54) gives (-31.5, 12, 108).
  S3DFloatMatrix::TransformVectors(m, out, out, 1, {0, 0, 0});
  ExpectVector(out[0], -31.5f, 12, 108, "in place");
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderBufferGeometryTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "SSE" : "Scalar"; });

// Both paths give the same bits in x, y, z.
TEST(RenderBufferGeometryPaths, AgreeExactlyOnRandomVertices) {
  // This test needs both paths in one run to compare them, so it does the fixture's setup and
  // restoring itself.
  SSystem::Initialize();
  const uint64_t saved = SSystem::g_cpuFeatures;
  std::mt19937 random(73);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  std::vector<S3DVertexPosition> source(100000);
  std::vector<float> weights(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = {value(random), value(random), value(random), 1};
    // Weights lie between -1 and 1, so negative ones are covered as well.
    weights[i] = value(random) / 1000.0f;
  }
  S3DFloatMatrix m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      m.At(r, c) = value(random) / 100.0f;
    }
  }
  const S3DFloatVector offset{value(random), value(random), value(random)};
  std::vector<S3DVertexPosition> results[2][2];
  S3DVertexPosition bounds[2][2];
  for (int path = 0; path < 2; ++path) {
    SSystem::g_cpuFeatures = path == 0 ? (saved | SSystem::CPU_FEATURE_SSE) : (saved & ~SSystem::CPU_FEATURE_SSE);
    results[path][0].resize(source.size());
    // The weighted transform accumulates, so both paths have to start from the same contents.
    results[path][1].assign(source.size(), S3DVertexPosition{1, 2, 3, 0});
    S3DFloatMatrix::TransformVectors(m, results[path][0].data(), source.data(), unsigned(source.size()), offset);
    S3DFloatMatrix::TransformVectorsWeighted(m, results[path][1].data(), source.data(), weights.data(),
                                             unsigned(source.size()), offset);
    // Each path takes the bounds of its own transformed vertices.
    S3DRenderBuffer::CalcVertexArrayBounds(results[path][0].data(), unsigned(source.size()), bounds[path][0],
                                           bounds[path][1]);
  }
  SSystem::g_cpuFeatures = saved;
  for (int k = 0; k < 2; ++k) {
    for (size_t i = 0; i < source.size(); ++i) {
      // Twelve bytes are x, y and z; w is left out of the comparison.
      ASSERT_EQ(std::memcmp(&results[0][k][i], &results[1][k][i], 12), 0) << "transform " << k << " vertex " << i;
    }
    // For the bounds all 16 bytes have to match, w included.
    EXPECT_EQ(std::memcmp(&bounds[0][k], &bounds[1][k], 16), 0);
  }
  SSystem::Finalize();
}

}  // namespace
