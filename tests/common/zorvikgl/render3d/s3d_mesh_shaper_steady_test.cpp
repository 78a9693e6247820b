// Effects rebuilt every frame reach a steady state: once their arrays have
// grown to size, a rebuild makes no call to the engine's memory hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/zorvikgl/image_test_support.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "support/allocation_meter.h"

namespace mesh_steady_test {

using namespace ZorvikGL;
using Shaper = S3DMeshShaper;

// One frame's effects: a ribbon of 64 points, 500 billboards, a capped tube
// and a line of letters, each recorded into the buffer.
struct Effects {
  // The path is a helix of radius 5 that climbs 0.2 per point. Billboards lie 25 to a row, so
  // index 499 is at (24, 19, 10), and each carries its index in the low colour bits. Build reads
  // these arrays without resizing them, so the sizes set here stay the same from frame to frame.
  Effects() {
    image.CreateBuffer(16, 8, formatARGB, 32);
    view.SetIdentity();
    for (int i = 0; i < 64; ++i) {
      path.push_back({std::cos(i * 0.1f) * 5, float(i) * 0.2f, std::sin(i * 0.1f) * 5, 0});
    }
    widths.assign(path.size(), 0.5f);
    alphas.assign(path.size(), 200);
    for (int i = 0; i < 500; ++i) {
      billboards.push_back({float(i % 25), float(i / 25), 10, 0});
      colors.push_back({0xFF000000u | uint32_t(i), 0});
    }
    for (int i = 0; i < 40; ++i) {
      Shaper::LETTER_QUAD letter{};
      letter.width = 6;
      letter.height = 10;
      letter.x = float(i) * 7;
      letter.rgbMul = 0xFFFFFFFF;
      letter.scaleX = letter.scaleY = 1;
      letters.push_back(letter);
    }
    letterStyle.viewRotation = view;
  }

  // The tube goes through the static functions step by step: start vector, layout, arrays from the
  // buffer, vertices, indices, then recording. The layout must come first because it sizes the
  // arrays.
  int Tube(S3DRenderBuffer& buffer) const {
    const Shaper::TUBE_STYLE style = {Shaper::tubeStartCap | Shaper::tubeEndCap, 0.25f, 12, 4, 1, 1, 0, 0, 1,
                                      0xFFFFFFFF, 0};
    const uint32_t points = 16;
    S3DFloatVector start;
    Shaper::GetTubeStartVector(start, points, path.data());
    Shaper::GRID_LAYOUT layout;
    // gridWrapU adds the column that joins the last vertex of a ring to the first, hence segments
    // - 1. Here that is 11 columns and 15 + 8 = 23 rows, giving 12 * 24 = 288 vertices and 12 * 23
    // * 2 = 552 triangles.
    Shaper::CalcGridLayout(layout, Shaper::gridWrapU, style.segments - 1, points - 1 + 2 * style.capRings);
    Shaper::PRIMITIVE_ARRAYS arrays;
    const uint32_t indexCount = layout.triangleCount * 3;
    // A nonzero result goes back to Build, whose assertion fails on it, before anything is written
    // through the arrays.
    if (const int result = buffer.AllocatePrimitiveBuffer(arrays, primitiveTriangle, indexCount, layout.vertexCount)) {
      return result;
    }
    Shaper::FillTubeVertices(arrays, style, start, points, path.data(), nullptr, nullptr);
    Shaper::FillGridIndices(Shaper::gridWrapU, style.segments - 1, layout, arrays.pIndexedList);
    return buffer.AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, arrays, indexCount, layout.vertexCount);
  }

  // Clearing first makes each call a full rebuild, and without it the mesh count would pass 4 on
  // the second frame. A failed ASSERT leaves only this function, so callers in a loop have to look
  // at HasFatalFailure themselves.
  void Build(S3DRenderBuffer& buffer, Shaper& shaper) {
    buffer.ClearBuffer();
    const Shaper::RIBBON_STYLE ribbon = {0, 1, 0.1f, 0, 0, ribbonColors, 3, nullptr};
    ASSERT_EQ(0, Shaper::AddRibbon(&buffer, {0, 0, 1}, ribbon, uint32_t(path.size()), path.data(), widths.data(),
                                   alphas.data()));
    const Shaper::BILLBOARD_IMAGE billboard = {&image, 8, 4, 0.1f, 0.1f, 15, 0.5f};
    ASSERT_EQ(0, shaper.AddBillboardQuads(&buffer, view, {0, 0, 0}, 0, 0, billboard, uint32_t(billboards.size()),
                                          billboards.data(), colors.data(), nullptr, nullptr, nullptr));
    ASSERT_EQ(0, Tube(buffer));
    ASSERT_EQ(0, shaper.AddLetterQuads(&buffer, letterStyle, &image, uint32_t(letters.size()), nullptr,
                                       letters.data()));
    // One mesh each for the ribbon, the billboards, the tube and the letters; an effect that was
    // dropped or merged into its neighbour would show here.
    ASSERT_EQ(4u, buffer.GetMeshCount());
  }

  ZGLMultiImage image;
  S3DFloatMatrix view;
  std::vector<S3DVertexPosition> path, billboards;
  std::vector<float> widths;
  std::vector<uint32_t> alphas;
  std::vector<S3DVertexColorPair> colors;
  std::vector<Shaper::LETTER_QUAD> letters;
  Shaper::LETTER_STYLE letterStyle{};
  // Colours run from the centre line outwards, one for each of the three steps that halfCount 3
  // asks for.
  const S3DVertexColorPair ribbonColors[3] = {{0xFFFFFFFF, 0}, {0x80FFFFFF, 0}, {0x00FFFFFF, 0}};
};

class MeshShaperSteadyState : public image_test::ImageMemoryFixture {};

TEST_F(MeshShaperSteadyState, RebuildingTheSameEffectsAllocatesNothing) {
  Effects effects;
  S3DRenderBuffer buffer;
  Shaper shaper;
  // The first build is left outside the meter because this is where the arrays grow to size.
  effects.Build(buffer, shaper);
  AllocationMeter meter;
  for (int frame = 0; frame < 100; ++frame) {
    effects.Build(buffer, shaper);
    // Stops at the first broken frame; otherwise the loop would go on after an assertion inside
    // Build had cut that frame short.
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_EQ(0u, meter.Total()) << "largest request " << meter.Largest();
}

TEST_F(MeshShaperSteadyState, WorkArraysOnlyGrow) {
  Effects effects;
  S3DRenderBuffer buffer;
  Shaper shaper;
  const Shaper::BILLBOARD_IMAGE billboard = {&effects.image, 0, 0, 1, 1, 0, 0};
  auto draw = [&](uint32_t count) {
    buffer.ClearBuffer();
    return shaper.AddBillboardQuads(&buffer, effects.view, {0, 0, 0}, 0, 0, billboard, count,
                                    effects.billboards.data(), nullptr, nullptr, nullptr, nullptr);
  };
  ASSERT_EQ(0, draw(500));
  // Kept to compare after the smaller batch: an array that was freed and taken again could sit at
  // another address.
  const S3DVertexPosition* positions = shaper.GetPositions();
  {
    AllocationMeter meter;
    ASSERT_EQ(0, draw(100));
    ASSERT_EQ(0, draw(512));  // 2048 vertices: the array grew to 2048 for 500 quads
    EXPECT_EQ(0u, meter.Total()) << "a smaller batch, and one within the same 256 elements";
  }
  EXPECT_EQ(positions, shaper.GetPositions());
  effects.billboards.resize(600, {0, 0, 0, 0});
  AllocationMeter meter;
  ASSERT_EQ(0, draw(600));
  // 600 quads need 2400 vertices, and 2400 / 256 = 9.4 rounds up to 10 blocks, or 2560 elements.
  // Checking the largest request leaves room for smaller ones made in the same call.
  EXPECT_EQ(2560 * sizeof(S3DVertexPosition), meter.Largest()) << "2400 vertices, rounded up to 256";
}

}  // namespace mesh_steady_test
