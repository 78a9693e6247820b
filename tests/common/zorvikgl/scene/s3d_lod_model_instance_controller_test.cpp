// The LOD instance renderer ("lod_instance_renderer"): its rows, the
// near/far split of draw requests at and around the switching distance,
// the billboard test and rewrite against lod_split_reference.py, what the
// request is left with, the caller's arrays left alone, the work arrays
// kept from frame to frame, the LOD model of the document, and a
// "multi_model" item drawing through it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../render3d/model_test_support.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_instancing_draw_list.h"
#include "common/zorvikgl/scene/s3d_lod_model_instance_controller.h"
#include "common/zorvikgl/scene/s3d_multi_model_serializer.h"
#include "composer/composer_document_support.h"
#include "support/null_render_context.h"
#include "support/python_script.h"

namespace s3d_lod_model_instance_controller_test {

using namespace ComposerTest;
using ZorvikGL::S3DInstancingDrawList;
using ZorvikGL::S3DInstancingDrawRange;
using ZorvikGL::S3DItemInstancingSerializer;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DMultiModelSerializer;
using ZorvikGL::S3DVector;
using ZorvikGL::S3DVertexBufferInterface;
using ZorvikGL::S3DVertexColorPair;
using ZorvikGL::S4DMatrix;
using ZorvikGL::ZGLColorEffect;
using Lod = ZorvikGL::S3DLODModelInstanceController;

// rows: the 3 × 3 part by rows; t: the translation.
S4DMatrix Instance(const double rows[3][3], const double t[3]) {
  // Value-initialising the matrix leaves m41 to m43 at zero, so just the 3 × 3 part, the
  // translation and m44 need writing.
  S4DMatrix m{};
  // The sixteen floats are addressed as one row-major run from m11: element (r, c) is e[r * 4 +
  // c], so the translation goes to e[3], e[7] and e[11], which are m14, m24 and m34.
  float* e = &m.m11;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      e[r * 4 + c] = float(rows[r][c]);
    }
    e[r * 4 + 3] = float(t[r]);
  }
  m.m44 = 1.0f;
  return m;
}

// With an unturned, unscaled instance and the eye at the origin, the viewing distance is simply
// the length of (x, y, z), which lets the tests read it off the arguments.
S4DMatrix At(float x, float y, float z) {
  const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const double t[3] = {x, y, z};
  return Instance(identity, t);
}

// A request over caller-owned instances, one range over all of them.
struct Request {
  // The vectors own the storage and the list holds raw pointers into them, so they must not grow
  // after the constructor, and a copied Request would still point at the original's arrays.
  std::vector<S4DMatrix> matrices;
  std::vector<S3DVertexColorPair> colours;
  std::vector<S3DItemInstancingSerializer::DepthKey> keys;
  // The size has to agree with the rangeLimit of 16 set in the constructor, which tells the
  // renderer how many entries it may write.
  S3DInstancingDrawRange ranges[16] = {};
  S3DInstancingDrawList list;

  explicit Request(std::vector<S4DMatrix> m, bool withKeys = false) : matrices(std::move(m)) {
    for (uint32_t i = 0; i < matrices.size(); ++i) {
      // Each colour and key carries its instance's index, so a test can tell where a moved entry
      // came from: instance 3 gets rgbMul 0xFF000003 and key position 3. The top byte of rgbAdd
      // starts at zero, which leaves it free to show a rotation code.
      colours.push_back({0xFF000000u | i, 0x00102030u + i});
      keys.push_back({float(i), i});
    }
    list.instanceCount = uint32_t(matrices.size());
    list.matrices = matrices.data();
    list.colors = colours.data();
    list.depthKeys = withKeys ? keys.data() : nullptr;
    list.rangeCount = 1;
    list.rangeLimit = 16;
    list.ranges = ranges;
    ranges[0] = {0, list.instanceCount};
  }
};

S3DMatrix Identity() {
  S3DMatrix m;
  m.SetIdentity();
  return m;
}

const S3DVector kOrigin{0.0, 0.0, 0.0};

TEST(LODInstanceControllerTest, MadeByItsTagWithItsRowsAndDefaults) {
  EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<Controller> made(manager.CreateController(u"lod_instance_renderer"));
  // The object is made through the manager by its tag and then cast back, which checks the
  // registration as well as the class.
  auto* lod = vkl_cast<Lod>(made.get());
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(Utf8(made->GetTag()), "lod_instance_renderer");
  auto* renderer = vkl_cast<S3DItemInstancingSerializer::MultiRenderer>(made.get());
  ASSERT_NE(renderer, nullptr);
  // Comparing as void pointers exposes the raw addresses. A second base normally lies at an offset
  // inside the object, so a cast that returned the unadjusted address would differ from the
  // static_cast and fail here.
  EXPECT_EQ(static_cast<void*>(renderer),
            static_cast<void*>(static_cast<S3DItemInstancingSerializer::MultiRenderer*>(lod)))
      << "the cast yields the second base";
  EXPECT_EQ(made->GetFlags(), 0u) << "no hooks";

  const struct {
    const char* id;
    int32_t type;
    uint32_t attributes;
  } rows[] = {
      {"lod_model", S3DSceneComposer::typeCommand, 0x5},       {"lod_scale", S3DSceneComposer::typeZoom, 0x1},
      {"lod_distance", S3DSceneComposer::typeScalar, 0x1},     {"lod_both_band", S3DSceneComposer::typeScalar, 0x1},
      {"lod_billboard", S3DSceneComposer::typeBoolean, 0x1},   {"billboard_rot_alpha", S3DSceneComposer::typeBoolean, 0x1},
      {"billboard_top", S3DSceneComposer::typeDirection, 0x1}, {"billboard_front", S3DSceneComposer::typeDirection, 0x201},
      {"billboard_dip", S3DSceneComposer::typeScalar, 0x41},
  };
  // The order of the rows is part of the contract, because the accessors below address parameters
  // by plain index. The count is asserted first so that the loop stays within both tables.
  ASSERT_EQ(made->GetParameterCount(), 9u);
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(Utf8(made->GetParameterID(i)), rows[i].id);
    EXPECT_EQ(made->GetParameterType(i), rows[i].type) << i;
    EXPECT_EQ(made->GetParameterAttributes(i), rows[i].attributes) << i;
  }
  // Both start at -1, a value outside the expected range, so a call that returned true without
  // writing its outputs would still be caught.
  double low = -1, high = -1;
  EXPECT_TRUE(made->GetParameterRange(8, low, high)) << "the slider's range";
  EXPECT_EQ(low, 0.0);
  EXPECT_EQ(high, 1.0);
  EXPECT_EQ(Utf8(made->GetCommandParameter(0)), "");
  // The scale row is read through the vector accessor although its type is typeZoom; each row
  // answers to one form of accessor.
  EXPECT_EQ(made->GetVectorParameter(1).y, 1.0);
  EXPECT_EQ(made->GetScalarParameter(2), 100.0);
  EXPECT_EQ(made->GetScalarParameter(3), 0.0);
  EXPECT_FALSE(made->GetBooleanParameter(4));
  EXPECT_FALSE(made->GetBooleanParameter(5));
  EXPECT_EQ(made->GetVectorParameter(6).y, -1.0);
  EXPECT_EQ(made->GetVectorParameter(7).z, -1.0);
  EXPECT_EQ(made->GetScalarParameter(8), 45.0);
  // Other indices of each accessor read as zero and ignore writes.
  made->SetScalarParameter(1, 5.0);
  made->SetVectorParameter(2, S3DVector{1, 2, 3});
  made->SetBooleanParameter(8, true);
  // Row 1 is the scale, whose vector default has y = 1, so a zero here shows that the scalar
  // accessor neither reads that vector nor kept the 5.0 just written.
  EXPECT_EQ(made->GetScalarParameter(1), 0.0);
  EXPECT_EQ(made->GetVectorParameter(2).x, 0.0);
  EXPECT_FALSE(made->GetBooleanParameter(8));
  // A row that holds no text gives null, whereas row 0 gives an empty string while it is unset;
  // callers can tell the two apart.
  EXPECT_EQ(made->GetCommandParameter(1), nullptr);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(made->GetParameterEnumeration(0, names)) << "also without an owner";
  EXPECT_FALSE(made->GetParameterEnumeration(1, names));
}

// The split along +x seen from the origin, identity item.
struct SplitCase {
  const char* what;
  double distance, band;
  bool billboard;
  S4DMatrix instance;
  // The counts can both be 1 for a single instance, since the band puts it into the far and the
  // near list at once.
  uint32_t far, near;
};

TEST(LODInstanceControllerTest, TheSplitAtAndAroundTheSwitchingDistance) {
  EngineScope engine;
  // An instance is far once its distance exceeds the limit, and near up to the limit or while it
  // is below limit + band. With 10 and 2, distance 11 is in both lists and 12 is far only. Both
  // slanted billboard cases are 50 away, so the angle to the default axis (0, -1, 0) decides: cos
  // = 40/50 gives about 37°, inside the default 45°, and cos = 30/50 gives about 53°, outside it.
  const SplitCase cases[] = {
      {"exactly at the distance is near", 10, 0, false, At(10, 0, 0), 0, 1},
      {"just past it is far only without a band", 10, 0, false, At(10.5f, 0, 0), 1, 0},
      {"inside a positive band both", 10, 2, false, At(11, 0, 0), 1, 1},
      {"at the band's end far only", 10, 2, false, At(12, 0, 0), 1, 0},
      {"beyond the band far only", 10, 2, false, At(0, 0, -13), 1, 0},
      {"a billboard seen along its axis stays near", 10, 2, true, At(30, 40, 0), 0, 1},
      {"a billboard seen across its axis is far", 10, 2, true, At(40, 30, 0), 1, 0},
      {"straight along the axis", 10, 0, true, At(0, -50, 0), 0, 1},
  };
  // A fresh controller for each case keeps parameters and work arrays from leaking into the next
  // one.
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    Lod lod;
    lod.SetScalarParameter(Lod::rowDistance, c.distance);
    lod.SetScalarParameter(Lod::rowBothBand, c.band);
    lod.SetBooleanParameter(Lod::rowBillboard, c.billboard);
    Request request({c.instance});
    // The far count is the return value; the near count has to be asked for afterwards, as it
    // belongs to the latest split.
    EXPECT_EQ(lod.SplitInstances(request.list, Identity(), kOrigin, kOrigin), c.far);
    EXPECT_EQ(lod.GetNearCount(), c.near);
  }
}

TEST(LODInstanceControllerTest, TheDipAngleDecidesTheBillboardTest) {
  EngineScope engine;
  // Seen 60° off the axis: near once the valid angle takes it in.
  const float s = float(std::sin(60.0 * M_PI / 180.0)), k = float(std::cos(60.0 * M_PI / 180.0));
  // The viewing angle is fixed at 60° and the dip varies: 45 and 59 leave it outside the valid
  // angle, so the card is used, while 61 and 80 take it in and the full model stays. One degree on
  // either side keeps float rounding out of the result.
  for (const auto& [dip, far] : {std::pair{45.0, 1u}, std::pair{59.0, 1u}, std::pair{61.0, 0u}, std::pair{80.0, 0u}}) {
    Lod lod;
    // The instance is 50 away, far beyond this limit, so distance alone would always make it far
    // and the angle is the one thing under test.
    lod.SetScalarParameter(Lod::rowDistance, 1.0);
    lod.SetBooleanParameter(Lod::rowBillboard, true);
    lod.SetScalarParameter(Lod::rowDip, dip);
    // The point is about (43.3, -25, 0). Its part along the default axis (0, -1, 0) is 25 of 50, a
    // cosine of 0.5 and hence 60°.
    Request request({At(50 * s, -50 * k, 0)});
    EXPECT_EQ(lod.SplitInstances(request.list, Identity(), kOrigin, kOrigin), far) << dip;
  }
}

// The scenario of lod_split_reference.py.
TEST(LODInstanceControllerTest, BillboardMatricesAndRotationCodesMatchTheReference) {
  EngineScope engine;
  std::string output;
  // The script receives no arguments, so it must hold the same scenario as the code below; a
  // change to any number here needs the same change there. Its output goes into the failure
  // message when it exits with an error.
  ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/scene/lod_split_reference.py"),
                                        {}, output),
            0)
      << output;
  // An array parameter decays to a pointer, so the result is built in a local array and copied,
  // with sizeof taken from that local, where it is the full nine doubles.
  auto turnY = [](double degrees, double out[3][3]) {
    const double a = degrees * M_PI / 180.0;
    const double m[3][3] = {{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}};
    std::memcpy(out, m, sizeof m);
  };
  // Each column is multiplied by its own factor, which is the matrix times a diagonal: the scale
  // acts along the instance's own axes before the rotation.
  auto scaled = [](const double m[3][3], const double s[3], double out[3][3]) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        out[r][c] = m[r][c] * s[c];
      }
    }
  };
  double r0[3][3], r1[3][3], r2[3][3], r3[3][3], x20[3][3], y70[3][3], m[3][3];
  const double one[3] = {1, 1, 1}, two[3] = {2, 2, 2}, thin[3] = {1, 0.5, 1};
  // m is scratch space: the turn is written to it and scaled out of it within one statement, so
  // the next line may overwrite it.
  turnY(10, m), scaled(m, one, r0);
  turnY(40, m), scaled(m, one, r1);
  turnY(-100, m), scaled(m, two, r2);
  const double a = 20 * M_PI / 180.0;
  const double x[3][3] = {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
  std::memcpy(x20, x, sizeof x);
  turnY(70, y70);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // This is the product y70 · x20, so the instance is tilted about x first and then turned
      // about y. Its axis is therefore no longer parallel to the item's, unlike that of the other
      // three.
      m[r][c] = y70[r][0] * x20[0][c] + y70[r][1] * x20[1][c] + y70[r][2] * x20[2][c];
    }
  }
  // Halving just the y column makes the scale uneven, so the rewrite is also checked against
  // columns of different lengths.
  scaled(m, thin, r3);
  const double t0[3] = {2, 0, 1}, t1[3] = {30, 1, 0}, t2[3] = {-10, 0, 40}, t3[3] = {0, 3, -50};
  Request request({Instance(r0, t0), Instance(r1, t1), Instance(r2, t2), Instance(r3, t3)});
  // Copies taken before the split serve twice: as the source of the expected colours and, at the
  // end, as proof that the caller's arrays did not change.
  const std::vector<S4DMatrix> before = request.matrices;
  const std::vector<S3DVertexColorPair> coloursBefore = request.colours;

  Lod lod;
  lod.SetScalarParameter(Lod::rowDistance, 20.0);
  lod.SetBooleanParameter(Lod::rowBillboard, true);
  lod.SetBooleanParameter(Lod::rowRotationAlpha, true);
  lod.SetVectorParameter(Lod::rowScale, S3DVector{2.0, 1.5, 1.0});
  S3DMatrix item;
  double turn[3][3];
  turnY(30, turn);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      item.At(r, c) = turn[r][c];
    }
  }
  // Stopping on a wrong count matters here, because the loop below reads three entries from the
  // far arrays.
  ASSERT_EQ(lod.SplitInstances(request.list, item, S3DVector{5, 0, -3}, S3DVector{0, 2, 10}), 3u);
  EXPECT_EQ(lod.GetNearCount(), 1u);
  std::istringstream expected(output);
  // For each far instance the script prints a rotation code followed by sixteen matrix elements,
  // 17 numbers in all, and they must be consumed in exactly that order.
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    uint32_t code = 0;
    ASSERT_TRUE(expected >> code);
    // Instance 0 is the near one, so far entry k stems from instance k + 1; the far list keeps the
    // order of the request.
    const S3DVertexColorPair& colour = lod.GetFarColours()[k];
    EXPECT_EQ(colour.rgbAdd >> 24, code);
    EXPECT_EQ(colour.rgbAdd & 0xFFFFFFu, coloursBefore[k + 1].rgbAdd & 0xFFFFFFu) << "only the alpha byte";
    EXPECT_EQ(colour.rgbMul, coloursBefore[k + 1].rgbMul);
    const float* e = &lod.GetFarMatrices()[k].m11;
    for (int i = 0; i < 16; ++i) {
      double reference = 0;
      ASSERT_TRUE(expected >> reference);
      EXPECT_NEAR(e[i], reference, 2e-5) << "element " << i;
    }
  }
  EXPECT_EQ(std::memcmp(before.data(), request.matrices.data(), before.size() * sizeof(S4DMatrix)), 0);
  // The rotation codes are written into the colours' alpha bytes, so this would fail if they went
  // into the caller's array and not into the controller's own copy.
  EXPECT_EQ(std::memcmp(coloursBefore.data(), request.colours.data(), coloursBefore.size() * 8), 0);
}

TEST(LODInstanceControllerTest, CardsFacingAwayTurnHalfAboutTheirAxis) {
  EngineScope engine;
  Lod lod;
  lod.SetScalarParameter(Lod::rowDistance, 10.0);
  lod.SetBooleanParameter(Lod::rowBillboard, true);
  lod.SetVectorParameter(Lod::rowScale, S3DVector{2.0, 3.0, 4.0});
  // Behind the front: the eye lies along +z of the card, whose front is −z.
  Request request({At(0, 0, -50), At(0, 0, 50)});
  // Both cards are seen at right angles to the axis, well outside the 45° in which the full model
  // would be kept, so both become billboards.
  ASSERT_EQ(lod.SplitInstances(request.list, Identity(), kOrigin, kOrigin), 2u);
  const S4DMatrix& away = lod.GetFarMatrices()[0];
  // A half turn about y is diag(-1, 1, -1). Multiplied by the scale (2, 3, 4) it gives -2, 3 and
  // -4, so the signs show the turn and the magnitudes show the scale.
  EXPECT_NEAR(away.m11, -2.0f, 1e-6f);
  EXPECT_NEAR(away.m22, 3.0f, 1e-6f) << "upright: the half turn is about the axis";
  EXPECT_NEAR(away.m33, -4.0f, 1e-6f);
  EXPECT_NEAR(away.m13, 0.0f, 1e-6f);
  EXPECT_EQ(away.m34, -50.0f) << "the place is kept";
  const S4DMatrix& facing = lod.GetFarMatrices()[1];
  // This card's front already points at the eye, so no turn is added and the scale alone remains.
  EXPECT_NEAR(facing.m11, 2.0f, 1e-6f);
  EXPECT_NEAR(facing.m33, 4.0f, 1e-6f);

  // A zero axis is used as it is: the card turns its front straight at the eye.
  Lod loose;
  loose.SetScalarParameter(Lod::rowDistance, 10.0);
  loose.SetBooleanParameter(Lod::rowBillboard, true);
  // With no axis there is no direction to measure the dip angle against, and the instance must
  // still come out far.
  loose.SetVectorParameter(Lod::rowTop, S3DVector{0.0, 0.0, 0.0});
  Request side({At(50, 0, 0)});
  ASSERT_EQ(loose.SplitInstances(side.list, Identity(), kOrigin, kOrigin), 1u);
  const S4DMatrix& m = loose.GetFarMatrices()[0];
  // The front (0, 0, −1) turned: −(m13, m23, m33) points at the eye, −x.
  EXPECT_NEAR(-m.m13, -1.0f, 1e-5f);
  EXPECT_NEAR(-m.m23, 0.0f, 1e-5f);
  EXPECT_NEAR(-m.m33, 0.0f, 1e-5f);
}

TEST(LODInstanceControllerTest, WithoutBillboardTheFarCopiesAreOnlyScaled) {
  EngineScope engine;
  Lod lod;
  lod.SetScalarParameter(Lod::rowDistance, 1.0);
  lod.SetBooleanParameter(Lod::rowRotationAlpha, true);
  lod.SetVectorParameter(Lod::rowScale, S3DVector{2.0, 3.0, 4.0});
  const double rows[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  const double t[3] = {10, 20, 30};
  Request request({Instance(rows, t)});
  // The bottom row is normally zero, which would hide what happens to it. Ones make it visible
  // that the scale runs over whole columns, giving 2, 3, 4 there.
  request.matrices[0].m41 = 1.0f, request.matrices[0].m42 = 1.0f, request.matrices[0].m43 = 1.0f;
  ASSERT_EQ(lod.SplitInstances(request.list, Identity(), kOrigin, kOrigin), 1u);
  const S4DMatrix& far = lod.GetFarMatrices()[0];
  // Columns one to three are multiplied by 2, 3 and 4 and the translation column is left alone:
  // the first row 1, 2, 3, 10 becomes 2, 6, 12, 10. The values are small integers, exact in float,
  // so comparing bytes is valid.
  const float expected[16] = {2, 6, 12, 10, 8, 15, 24, 20, 14, 24, 36, 30, 2, 3, 4, 1};
  EXPECT_EQ(std::memcmp(&far, expected, sizeof expected), 0);
  EXPECT_EQ(lod.GetFarColours()[0].rgbAdd, request.colours[0].rgbAdd) << "rotation codes need billboards";
}

class CountingContext : public ZorvikTest::NullRenderContext {
 public:
  int AddVertexBuffer(ZorvikGL::S3DMaterial*, uint32_t, S3DVertexBufferInterface* buffer, int, int, unsigned count,
                      const S4DMatrix* matrices, const S3DVertexColorPair*) override {
    // The matrices are read during the call and just the first x is kept, since the array need not
    // outlive the draw. With a count of zero nothing is read from it.
    draws.push_back({buffer, count, count != 0 ? matrices[0].m14 : 0.0f});
    return 0;
  }
  struct Draw {
    S3DVertexBufferInterface* buffer;
    unsigned count;
    float firstX;
  };
  std::vector<Draw> draws;
};

TEST(LODInstanceControllerTest, WhatTheRequestIsLeftWith) {
  EngineScope engine;
  S3DScene scene;
  scene.m_vEyePoint = S3DVector{0, 0, 0};
  {
    SCOPED_TRACE("near and far with depth keys: the near ones in one range, keys in step");
    Lod lod;
    lod.SetScalarParameter(Lod::rowDistance, 10.0);
    // The near instances sit at indices 1 and 3, one in each range, so the result has to be
    // gathered from both ranges and packed together.
    Request request({At(50, 0, 0), At(1, 0, 0), At(60, 0, 0), At(2, 0, 0)}, true);
    request.list.rangeCount = 2;
    request.ranges[0] = {0, 2};
    request.ranges[1] = {2, 2};
    // The return value tells the caller whether near instances remain for it to draw: 1 here, 0 in
    // the cases where none is left. The context may be null, as in this call.
    EXPECT_EQ(lod.RenderInstances(&scene, nullptr, nullptr, 0, &request.list), 1);
    ASSERT_EQ(request.list.instanceCount, 2u);
    EXPECT_EQ(request.list.rangeCount, 1u);
    EXPECT_EQ(request.ranges[0].start, 0u);
    EXPECT_EQ(request.ranges[0].count, 2u);
    EXPECT_EQ(request.list.matrices[0].m14, 1.0f);
    EXPECT_EQ(request.list.matrices[1].m14, 2.0f);
    // The low byte 3 shows that the colours were packed along with the matrices; a mismatch would
    // tint the wrong instance.
    EXPECT_EQ(request.list.colors[1].rgbMul, 0xFF000003u);
    ASSERT_NE(request.list.depthKeys, nullptr);
    EXPECT_EQ(request.list.depthKeys[0].position, 1u);
    EXPECT_EQ(request.list.depthKeys[1].position, 3u);
    EXPECT_NE(request.list.matrices, request.matrices.data()) << "the caller's array is not rewritten";
  }
  {
    SCOPED_TRACE("every instance far: zero, one empty range");
    Lod lod;
    lod.SetScalarParameter(Lod::rowDistance, 10.0);
    Request request({At(50, 0, 0), At(60, 0, 0)});
    EXPECT_EQ(lod.RenderInstances(&scene, nullptr, nullptr, 0, &request.list), 0);
    EXPECT_EQ(request.list.instanceCount, 0u);
    EXPECT_EQ(request.list.rangeCount, 1u);
    EXPECT_EQ(request.ranges[0].count, 0u);
    EXPECT_EQ(request.list.depthKeys, nullptr) << "a request without keys gets none";
  }
  {
    SCOPED_TRACE("no ranges: nothing drawn, zero, one empty range");
    Lod lod;
    lod.SetScalarParameter(Lod::rowDistance, 10.0);
    Request request({At(50, 0, 0), At(1, 0, 0)});
    // Instances are reached through the ranges alone, so the one at x = 1, though within the
    // distance, is not kept either.
    request.list.rangeCount = 0;
    CountingContext context;
    EXPECT_EQ(lod.RenderInstances(&scene, &context, nullptr, 0, &request.list), 0);
    EXPECT_EQ(lod.GetFarCount(), 0u);
    EXPECT_TRUE(context.draws.empty());
    EXPECT_EQ(request.list.rangeCount, 1u);
    EXPECT_EQ(request.ranges[0].count, 0u);
  }
  {
    SCOPED_TRACE("a range past the instances reads only those there");
    Lod lod;
    lod.SetScalarParameter(Lod::rowDistance, 10.0);
    Request request({At(50, 0, 0), At(1, 0, 0)});
    // The range claims indices 1 to 40 while there are just two instances, so it is cut to index
    // 1. Index 0, the distant one, lies outside the range and must not be counted as far.
    request.ranges[0] = {1, 40};
    EXPECT_EQ(lod.RenderInstances(&scene, nullptr, nullptr, 0, &request.list), 1);
    EXPECT_EQ(lod.GetFarCount(), 0u);
    EXPECT_EQ(request.list.instanceCount, 1u);
  }
  {
    SCOPED_TRACE("the eye is the scene's");
    Lod lod;
    lod.SetScalarParameter(Lod::rowDistance, 10.0);
    S3DScene moved;
    // Moving the eye to x = 50 swaps the roles: the first instance is now at distance 0 and the
    // second at 49, so the first one is kept.
    moved.m_vEyePoint = S3DVector{50, 0, 0};
    Request request({At(50, 0, 0), At(1, 0, 0)});
    EXPECT_EQ(lod.RenderInstances(&moved, nullptr, nullptr, 0, &request.list), 1);
    EXPECT_EQ(request.list.instanceCount, 1u);
    EXPECT_EQ(request.list.matrices[0].m14, 50.0f);
  }
}

TEST(LODInstanceControllerTest, TheWorkArraysAreKeptFromFrameToFrame) {
  EngineScope engine;
  Lod lod;
  lod.SetScalarParameter(Lod::rowDistance, 10.0);
  std::vector<S4DMatrix> instances;
  for (int i = 0; i < 300; ++i) {
    // x runs from 0 to 19 fifteen times. The values 11 to 19 lie past the distance of 10, giving 9
    // × 15 = 135 far, and 0 to 10 give 11 × 15 = 165 near.
    instances.push_back(At(float(i % 20), 0, 0));
  }
  Request request(instances);
  // This first split grows the arrays; the addresses noted after it must then survive later splits
  // of the same size.
  lod.SplitInstances(request.list, Identity(), kOrigin, kOrigin);
  const S4DMatrix* far = lod.GetFarMatrices();
  const S3DVertexColorPair* colours = lod.GetFarColours();
  for (int frame = 0; frame < 5; ++frame) {
    Request again(instances);
    EXPECT_EQ(lod.SplitInstances(again.list, Identity(), kOrigin, kOrigin), 135u);
    EXPECT_EQ(lod.GetNearCount(), 165u);
    EXPECT_EQ(lod.GetFarMatrices(), far) << "no new storage once grown";
    EXPECT_EQ(lod.GetFarColours(), colours);
  }
}

class LodComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    // Constructing a string from a null pointer is undefined, so a null tag is treated as empty
    // and falls through to the base class.
    if (std::u16string(tag != nullptr ? tag : u"") == u"multi_model") {
      return vkl_cast<ItemSerializer>(S3DMultiModelSerializer::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
  Controller* CreateController(const char16_t* tag) override {
    if (std::u16string(tag != nullptr ? tag : u"") == u"lod_instance_renderer") {
      return vkl_cast<Controller>(Lod::CreateObject());
    }
    return TestComposer::CreateController(tag);
  }
};

TEST(LODInstanceControllerTest, AMultiModelDrawsFarInstancesWithTheDocumentsLODModel) {
  EngineScope engine;
  LodComposer document;
  // The buffers are declared before the composition, so it is destroyed first, while the model
  // that its LOD model refers to still exists.
  S3DModelBuffer crowd, card;
  ASSERT_EQ(model_test::AddRow(crowd, 4), 0);
  ASSERT_EQ(model_test::AddRow(card, 3), 0);
  document.models[u"crowd"] = &crowd;
  document.models[u"card"] = &card;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<multi_model id='m'><model value='crowd'/><controllers>"
      "<lod_instance_renderer id='lod'><lod_model value='card'/><lod_distance value='10'/>"
      "<lod_scale value='2 2 2'/></lod_instance_renderer></controllers></multi_model>")));
  ASSERT_NE(composition, nullptr);
  auto* multi = vkl_cast<S3DMultiModelSerializer>(composition->FindItem(u"m"));
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->GetControllerCount(), 1u);
  auto* lod = vkl_cast<Lod>(multi->GetController(0));
  ASSERT_NE(lod, nullptr);
  // The id was resolved to the document's own buffer, as the identical address shows.
  EXPECT_EQ(lod->GetLODModel().GetMaster(), &card);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(lod->GetParameterEnumeration(Lod::rowModel, names));
  ASSERT_EQ(names.GetLength(), 2u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "card");

  S3DScene scene;
  scene.m_vEyePoint = S3DVector{0, 0, 0};
  // Each call runs one whole frame: prepare, append, prepare the class, draw. The second frame
  // below expects the same total as the first, so appended instances must not carry over. The
  // draws are returned by value because the context ends with the lambda.
  auto frame = [&] {
    multi->PrepareFrame(&scene);
    // The distances are 3, 40 and 5 against a limit of 10, so just the middle one goes to the
    // card.
    const S4DMatrix placed[3] = {At(3, 0, 0), At(40, 0, 0), At(0, 0, 5)};
    const ZGLColorEffect colours[3] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    multi->AppendInstances(placed, colours, 3, nullptr);
    multi->PrepareClass(&scene, S3DScene::classPrerender2);
    CountingContext context;
    multi->Render(&scene, &context, 0, 0);
    return context.draws;
  };
  std::vector<CountingContext::Draw> draws = frame();
  // The item's own instance at the origin and the near ones with its model;
  // the far one with the card.
  unsigned own = 0, cards = 0;
  for (const auto& d : draws) {
    // The far draw is recognised by its place: the LOD scale of 2 changes the 3 × 3 part but not
    // the translation, so its x is still 40. Other draws are summed by count, since their
    // instances may be spread over several calls.
    if (d.count == 1 && d.firstX == 40.0f) {
      ++cards;
    } else {
      own += d.count;
    }
  }
  EXPECT_EQ(cards, 1u);
  // One instance is the item itself and two are the near ones that were appended.
  EXPECT_EQ(own, 3u);

  // An unknown id empties the LOD model: far instances vanish.
  lod->SetCommandParameter(Lod::rowModel, u"nothing");
  EXPECT_EQ(lod->GetLODModel().GetMaster(), nullptr);
  draws = frame();
  unsigned drawn = 0;
  for (const auto& d : draws) {
    EXPECT_NE(d.firstX, 40.0f);
    drawn += d.count;
  }
  // Without a model the far instance is dropped and not handed back to the full model, so the
  // total stays at three.
  EXPECT_EQ(drawn, 3u);
  // The same id again changes nothing; a known one loads it.
  lod->SetCommandParameter(Lod::rowModel, u"nothing");
  lod->SetCommandParameter(Lod::rowModel, u"card");
  EXPECT_EQ(lod->GetLODModel().GetMaster(), &card);
}

}  // namespace s3d_lod_model_instance_controller_test
