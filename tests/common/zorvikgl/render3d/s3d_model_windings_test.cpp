// Triangle windings: the recording flag 0x800 turns the triangles of an
// indexed list that face away from their vertex normals, and only those.
#include <gtest/gtest.h>

#include <vector>

#include "common/zorvikgl/render3d/s3d_model_buffer.h"

namespace s3d_model_windings_test {

using namespace ZorvikGL;

TEST(ModelWindings, TheFixFlagTurnsTrianglesFacingAwayFromTheirNormals) {
  const S3DVertexPosition v[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
  const S3DVertexPosition up[] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
  // (0 1 2) faces +z, (1 2 3) faces -z.
  const uint32_t triangles[] = {0, 1, 2, 1, 2, 3};
  const uint32_t lines[] = {0, 1, 1, 2};
  const struct {
    const char* what;
    uint32_t flags;
    bool list;  // AddIndexedPrimitiveList with the triangle type
    std::vector<uint32_t> expected;
  } cases[] = {
      {"without the flag nothing turns", 0, false, {0, 1, 2, 1, 2, 3}},
      {"the flag turns the second", kRecordFixWinding, false, {0, 1, 2, 1, 3, 2}},
      {"a primitive list of triangles too", kRecordFixWinding, true, {0, 1, 2, 1, 3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    S3DModelBuffer model;
    const int result = c.list ? model.AddIndexedPrimitiveList(nullptr, c.flags, primitiveTriangle, 6, 4, v, up, nullptr,
                                                              nullptr, triangles)
                              : model.AddIndexedTriangleList(nullptr, c.flags, 2, 4, v, up, nullptr, nullptr, triangles);
    ASSERT_EQ(result, 0);
    const auto& indices = model.GetMeshEntry(0)->arrayIndex;
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), c.expected);
  }
  S3DModelBuffer model;
  ASSERT_EQ(model.AddIndexedPrimitiveList(nullptr, kRecordFixWinding, primitiveLine, 4, 4, v, up, nullptr, nullptr,
                                          lines),
            0);
  const auto& indices = model.GetMeshEntry(0)->arrayIndex;
  EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), (std::vector<uint32_t>{0, 1, 1, 2}))
      << "lines have no winding";

  // A strip's indices are no triples: (0 1 2) (1 2 3) share their middle
  // pair, and the strip alternates its winding by itself. Against these
  // normals its first three indices would face away as a triple.
  const S3DVertexPosition down[] = {{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
  const uint32_t strip[] = {0, 1, 2, 3};
  S3DModelBuffer stripModel;
  ASSERT_EQ(stripModel.AddIndexedPrimitiveList(nullptr, kRecordFixWinding, primitiveTriangleStrip, 4, 4, v, down, nullptr,
                                               nullptr, strip),
            0);
  const auto& stripIndices = stripModel.GetMeshEntry(0)->arrayIndex;
  EXPECT_EQ(std::vector<uint32_t>(stripIndices.begin(), stripIndices.end()), (std::vector<uint32_t>{0, 1, 2, 3}))
      << "a strip keeps its order";
}

}  // namespace s3d_model_windings_test
