// The shadow-map pass's view against the table that
// shadow_map_view_reference.py computes from the formulas: the record and
// the projection screen, z clip range and camera given to the context, for
// vector, point and spot lights, pitch and yaw, the near-limit rule, a zero
// direction and a light that casts no shadow map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"
#include "support/python_script.h"

namespace {

using namespace ZorvikGL;
using Values = std::vector<double>;

// Records the three calls the view setup makes.
class ViewTaker : public S3DRenderParameterContext {
 public:
  // The drawing calls are not part of the view setup, so these overrides report success and leave
  // nothing in calls.
  int FillClearTarget(uint32_t, uint64_t) override { return 0; }
  int FillRectangle(int32_t, int32_t, int32_t, int32_t, uint32_t, double, unsigned) override { return 0; }
  int FillPolygon(const S2DVector*, unsigned, uint32_t, double, unsigned) override { return 0; }
  int DrawImage(const ZGLPaintParam*, ZGLImageObject*, const ZGLImageRect*) override { return 0; }
  int Flush() override { return 0; }
  int Finish() override { return 0; }
  int SetProjectionScreen(const float screen[3], double zScale, double aspect) override {
    calls.push_back("screen");
    projection = {screen[0], screen[1], screen[2], zScale};
    // The aspect is checked here on each call because the table has no column for it; zScale is
    // kept as the fourth projection value.
    EXPECT_EQ(aspect, 1.0);
    return 0;
  }
  int SetZClipRange(double zMin, double zMax) override {
    calls.push_back("clip");
    clip = {zMin, zMax};
    return 0;
  }
  void SetCamera(const S3DMatrix& matrix, const S3DVector& position) override {
    calls.push_back("camera");
    camera.clear();
    for (int k = 0; k < 9; ++k) {
      // The matrix is flattened row by row: k = 5 reads row 1, column 2. The table's camera
      // columns must use the same order.
      camera.push_back(matrix.At(k / 3, k % 3));
    }
    // The position follows the nine matrix values, which makes the 12 numbers compared as the
    // camera.
    camera.insert(camera.end(), {position.x, position.y, position.z});
  }

  // Names of the calls in the order they came, so that a test can check the sequence as well as
  // the values.
  std::vector<std::string> calls;
  Values projection, clip, camera;
};

struct ReferenceCase {
  std::string name;
  uint32_t type;
  Values inputs;   // direction, position, target, size, and the nine numbers
  Values outputs;  // result, record, projection, clip, camera
};

std::vector<ReferenceCase> ReferenceCases() {
  std::string output;
  const int status = ZorvikTest::RunPythonScript(
      ZorvikTest::TestSourceFile("common/zorvikgl/render3d/shadow_map_view_reference.py"), {}, output);
  EXPECT_EQ(status, 0) << output.substr(0, 2000);
  std::vector<ReferenceCase> cases;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    ReferenceCase c;
    std::string word;
    words >> c.name >> word;
    c.type = uint32_t(std::strtoull(word.c_str(), nullptr, 10));
    // The count is tested before the read. The other way round, the loop would swallow the 21st
    // word, which is the first output.
    for (int i = 0; i < 20 && words >> word; ++i) {
      c.inputs.push_back(std::strtod(word.c_str(), nullptr));
    }
    // The rest of the line is output of varying length: a refused light needs only the result
    // code, an accepted one has 40 numbers.
    while (words >> word) {
      c.outputs.push_back(std::strtod(word.c_str(), nullptr));
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

void ExpectNear(const Values& actual, const double* expected, size_t count, const char* what) {
  ASSERT_EQ(actual.size(), count) << what;
  for (size_t i = 0; i < count; ++i) {
    // The tolerance is relative for large values and absolute for small ones: an expected 1000
    // allows 0.01, while 0.5 still allows 1e-5.
    EXPECT_NEAR(actual[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i]))) << what << " " << i;
  }
}

TEST(ShadowMapViewTest, MatchesTheReferenceTable) {
  const std::vector<ReferenceCase> cases = ReferenceCases();
  ASSERT_GE(cases.size(), 10u);
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.inputs.size(), 20u);
    const double* in = c.inputs.data();
    S3DLightEntry light{};
    light.typeLight = c.type;
    for (int i = 0; i < 3; ++i) {
      light.vecDirection[i] = float(in[i]);
      light.vecPosition[i] = float(in[3 + i]);
    }
    const S3DVector target{in[6], in[7], in[8]};
    const int size[2] = {int(in[9]), int(in[10])};
    S3DShadowMapInfo info;
    // The record starts full of a pattern, so a field that the setup leaves unwritten does not
    // pass as zero.
    std::memset(&info, 0x5A, sizeof info);
    ViewTaker context;
    const int result = info.SetupShadowMapView(&context, light, target, size, in[11], in[12], in[13], in[14], in[15],
                                               in[16], in[17], in[18], in[19]);
    ASSERT_FALSE(c.outputs.empty());
    EXPECT_EQ(result, int(c.outputs[0]));
    if (result != 0) {
      // When the setup refuses a light, the whole record must be zeroed, byte for byte, and the
      // context must not have been called.
      const S3DShadowMapInfo cleared{};
      EXPECT_EQ(std::memcmp(&info, &cleared, sizeof info), 0);
      EXPECT_TRUE(context.calls.empty());
      continue;
    }
    // 1 result, 21 record values, 4 for the projection, 2 for the clip range and 12 for the camera
    // make 40. The offsets 1, 22, 26 and 28 below follow from these sizes.
    ASSERT_EQ(c.outputs.size(), 40u);
    const float* vectors[5] = {info.vLight, info.vRay, info.vTarget, info.vAxisX, info.vAxisY};
    Values record;
    for (const float* v : vectors) {
      // Three components of each of the five vectors give 15 values; the six scalars added after
      // the loop make the 21. The fourth component is not in the table and must be zero.
      record.insert(record.end(), {v[0], v[1], v[2]});
      EXPECT_EQ(v[3], 0.0f);
    }
    record.insert(record.end(), {info.fpFixErrorGap, info.fpVarErrorGap, info.zPersScreen, info.zPersScale,
                                 info.zPersNear, info.zPersFar});
    ExpectNear(record, &c.outputs[1], 21, "record");
    ExpectNear(context.projection, &c.outputs[22], 4, "projection screen");
    ExpectNear(context.clip, &c.outputs[26], 2, "z clip range");
    ExpectNear(context.camera, &c.outputs[28], 12, "camera");
    // The order counts too: projection screen, then clip range, then camera.
    EXPECT_EQ(context.calls, (std::vector<std::string>{"screen", "clip", "camera"}));
  }
}

// The edge cases the table holds, spelled out.
TEST(ShadowMapViewTest, AVectorLightStandsItsDistanceBackAndTheNearLimitRuleHolds) {
  S3DLightEntry light{};
  light.typeLight = lightTypeVector;
  light.vecDirection[2] = 2.0f;
  const int size[2] = {256, 128};
  S3DShadowMapInfo info;
  ViewTaker context;
  ASSERT_EQ(info.SetupShadowMapView(&context, light, {0, 0, 0}, size, 512, 100, 4, 30, 1000, -10, -12, 0, 0), 0);
  // The direction has length 2 but the light stands 100 back, not 200, so the direction is brought
  // to unit length first.
  EXPECT_FLOAT_EQ(info.vLight[2], -100.0f);
  // The near value is 100 / 4 = 25, below the 30 that was passed.
  EXPECT_FLOAT_EQ(info.zPersNear, 25.0f);
  EXPECT_FLOAT_EQ(info.zPersScale, 0.25f);
  EXPECT_EQ(info.zPersScreen, 0.0f);
  // The target is shifted by half the map size: -256 / 2 here and -128 / 2 for y.
  EXPECT_FLOAT_EQ(info.vTarget[0], -128.0f);
  EXPECT_FLOAT_EQ(info.vTarget[1], -64.0f);
}

TEST(ShadowMapViewTest, WithoutAContextNothingIsTouched) {
  S3DLightEntry light{};
  light.typeLight = lightTypeVector;
  const int size[2] = {16, 16};
  S3DShadowMapInfo info;
  std::memset(&info, 0x5A, sizeof info);
  // A missing context has its own result code, and the record keeps its fill pattern instead of
  // being zeroed as it is for a refused light.
  EXPECT_EQ(info.SetupShadowMapView(nullptr, light, {0, 0, 0}, size, 1, 1, 1, 1, 1, 0, 0, 0, 0), 3);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&info)[0], 0x5A);
}

}  // namespace
