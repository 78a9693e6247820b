// The lightning generator: its rows, the spawn counts and ageing of its
// bolts, the bolt shapes, the widths and alphas of the ribbons it builds,
// bolts and ribbons against thunder_reference.py, and the update and the
// build on two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_common_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_thunder_mesh_controller.h"
#include "generator_test_support.h"
#include "mesh_item_test_support.h"
#include "support/python_script.h"

namespace {

using namespace MeshItemTest;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DPathRecord;
using ZorvikGL::S3DThunderMeshController;
using ZorvikGL::S3DVector;
using Thunder = S3DThunderMeshController;

// One zigzag vertex of a built ribbon: its centre, width and alpha (the
// ribbon's sections are 7 vertices, the centre in the middle and the
// outer edge one whole width away).
struct RibbonVertex {
  double x, y, z, width;
  uint32_t alpha;
};
using Ribbon = std::vector<RibbonVertex>;

// Turns the recorded meshes back into centre lines, one ribbon for each mesh, so that the tests
// can check widths and alphas without knowing the section layout. The remainder check reports a
// mesh that is not made of whole sections, and the loop bound then leaves the odd vertices unread.
std::vector<Ribbon> Ribbons(ZorvikGL::S3DRenderBuffer& buffer) {
  std::vector<Ribbon> out;
  for (const auto& mesh : generator_test::Recorded(buffer)) {
    EXPECT_EQ(mesh.vertices.size() % 7, 0u);
    Ribbon ribbon;
    for (size_t base = 0; base + 7 <= mesh.vertices.size(); base += 7) {
      const auto& centre = mesh.vertices[base + 3];
      const auto& edge = mesh.vertices[base + 6];
      const double width = std::hypot(edge.px - centre.px, edge.py - centre.py, edge.pz - centre.pz);
      // The alpha is the top byte of the multiplier colour, so it can't exceed 255 here.
      ribbon.push_back({centre.px, centre.py, centre.pz, width, centre.mul >> 24});
    }
    out.push_back(std::move(ribbon));
  }
  return out;
}

std::vector<uint8_t> PathBlock(const std::vector<S3DPathRecord>& records) {
  ZorvikGL::S3DEncodedTransformArray value;
  value.SetRecords(uint32_t(records.size()), records.data());
  // The first call, with no buffer, gives the size in bytes; the second one fills the block.
  std::vector<uint8_t> block(value.GetBinary(nullptr, 0));
  value.GetBinary(block.data(), uint32_t(block.size()));
  return block;
}

// Builds a path record from a point and its two handles, in the order point, in, out. They are
// narrowed to single precision, so a coordinate such as 0.3 is stored rounded. The remaining
// fields are the same constants in all test records.
S3DPathRecord Record(S3DVector p, S3DVector in, S3DVector out) {
  const auto f = [](const S3DVector& v) { return ZorvikGL::S3DFloatVector{float(v.x), float(v.y), float(v.z)}; };
  return {f(p), f(in), f(out), {1, 1, 1}, 0, 0xFFFFFFFFu, 0};
}

struct ThunderMesh : ::testing::Test {
  EngineScope engine;
  // Held by pointer so that a test can swap in a new controller halfway and start again without
  // bolts and with default rows.
  std::unique_ptr<Thunder> controller = std::make_unique<Thunder>();

  // Finds the row by its ID and picks the setter by the row's type, so tests can pass plain
  // numbers for integer and scalar rows alike. An unknown ID fails the assertion and returns from
  // this helper alone; the calling test goes on.
  void Set(Thunder& c, const char16_t* id, double value) {
    const int32_t row = c.FindParameterID(id);
    ASSERT_GE(row, 0);
    if (c.GetParameterType(uint32_t(row)) == S3DSceneComposer::typeInteger) {
      c.SetIntegerParameter(uint32_t(row), int32_t(value));
    } else {
      c.SetScalarParameter(uint32_t(row), value);
    }
  }
  void Set(const char16_t* id, double value) { Set(*controller, id, value); }
  // Advances the bolts by one frame of ms milliseconds and returns how many are alive afterwards,
  // so the count includes bolts spawned in this frame and leaves out those that have just expired.
  size_t Update(uint32_t ms) {
    controller->OnUpdate(nullptr, nullptr, ms);
    return controller->GetBolts().size();
  }
  // Builds ribbons from the bolts as they stand, with no item and therefore no camera. The bolts
  // are not aged by this, so a test can change a ribbon setting and build the same bolt again.
  std::vector<Ribbon> Build(Thunder& c) {
    ZorvikGL::S3DRenderBuffer buffer;
    S3DVertexBufferInterface* buffers[] = {&buffer};
    c.BuildMesh(nullptr, nullptr, buffers, 1);
    return Ribbons(buffer);
  }
  std::vector<Ribbon> Build() { return Build(*controller); }
};

TEST_F(ThunderMesh, RowsDefaultsAndTheirStorage) {
  ASSERT_EQ(controller->GetParameterCount(), uint32_t(Thunder::rowCount));
  struct Row {
    uint32_t index;
    const char* id;
    int32_t type;
    uint32_t attributes;
  } rows[] = {{0, "gen_shape", S3DSceneComposer::typeSelector, 0x1d},
              {4, "gen_curve", S3DSceneComposer::typeBinary, 0x1},
              {6, "gen_rotation", S3DSceneComposer::typeRotation, 0},
              {8, "thunder_life", S3DSceneComposer::typeScalar, 0x1040},
              {20, "tip_length", S3DSceneComposer::typeScalar, 0x2041},
              {24, "mul_color0", S3DSceneComposer::typeColor, 0x3001},
              {33, "color_div2", S3DSceneComposer::typeScalar, 0x3041},
              {36, "add_color3", S3DSceneComposer::typeColor, 0x3001}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(Utf8(controller->GetParameterID(row.index)), row.id);
    EXPECT_EQ(controller->GetParameterType(row.index), row.type);
    EXPECT_EQ(controller->GetParameterAttributes(row.index), row.attributes);
  }
  double minimum = 0, maximum = 0;
  // The range describes the row and does not bind the setter: the spawn test sets a life of 100,
  // far above this maximum.
  ASSERT_TRUE(controller->GetParameterRange(Thunder::rowLife, minimum, maximum));
  EXPECT_EQ(minimum, 0.1);
  EXPECT_EQ(maximum, 2.0);
  EXPECT_EQ(Utf8(controller->GetParameterDescription(Thunder::rowGenCount)), "秒間の稲妻生成数");
  EXPECT_EQ(controller->GetFlags() & S3DSceneComposer::Controller::flagFrameUpdate,
            S3DSceneComposer::Controller::flagFrameUpdate);
  EXPECT_EQ(Utf8(controller->GetCategoryName(3)), "稲妻色");

  // Defaults.
  EXPECT_EQ(Utf8(controller->GetCommandParameter(Thunder::rowShape)), "sphere");
  EXPECT_EQ(controller->GetScalarParameter(Thunder::rowGenCount), 1.0);
  EXPECT_EQ(controller->GetIntegerParameter(Thunder::rowMaxCount), 30);
  EXPECT_EQ(controller->GetScalarParameter(Thunder::rowWaveLength), 1.5);
  EXPECT_EQ(controller->GetScalarParameter(Thunder::rowColorDiv1), 0.25);
  EXPECT_EQ(controller->GetScalarParameter(Thunder::rowAlpha0), 1.0);
  EXPECT_EQ(controller->GetScalarParameter(Thunder::rowAlpha3), 0.0);
  const S3DVector add1 = controller->GetVectorParameter(Thunder::rowAddColor1);
  EXPECT_EQ(add1.x, 255.0);
  EXPECT_EQ(add1.y, 255.0);
  EXPECT_EQ(add1.z, 0.0);
  EXPECT_EQ(controller->GetMatrixParameter(Thunder::rowRotation).m22, 1.0);

  // Alphas are the multiplier's alpha byte; colours keep it; adders have none.
  struct Alpha {
    // An alpha is kept as one byte, so it reads back as a multiple of 1/255. 0.5 * 255 = 127.5 is
    // stored as 128, and 0.999 * 255 = 254.7 as 255, which reads 1. Values outside 0 to 1 are held
    // to the ends, and NaN becomes 0.
    double set, read;
  } alphas[] = {{0.5, 128 / 255.0}, {1 / 255.0, 1 / 255.0}, {-1, 0}, {2, 1}, {std::nan(""), 0}, {0.999, 1}};
  for (const Alpha& a : alphas) {
    SCOPED_TRACE(a.set);
    controller->SetScalarParameter(Thunder::rowAlpha2, a.set);
    EXPECT_DOUBLE_EQ(controller->GetScalarParameter(Thunder::rowAlpha2), a.read);
  }
  controller->SetScalarParameter(Thunder::rowAlpha1, 0.5);
  // The colour shares its word with the alpha set just before and must replace the other three
  // bytes only. Its parts are rounded to whole numbers, so 30.4 reads back as 30.
  controller->SetVectorParameter(Thunder::rowMulColor1, {10, 20, 30.4});
  EXPECT_DOUBLE_EQ(controller->GetScalarParameter(Thunder::rowAlpha1), 128 / 255.0) << "the colour keeps it";
  const S3DVector mul1 = controller->GetVectorParameter(Thunder::rowMulColor1);
  EXPECT_EQ(mul1.x, 10.0);
  EXPECT_EQ(mul1.z, 30.0);
  controller->SetVectorParameter(Thunder::rowAddColor0, {1, 2, 3});
  EXPECT_EQ(controller->GetVectorParameter(Thunder::rowAddColor0).y, 2.0);
  controller->SetScalarParameter(Thunder::rowUScale, 0.1);
  EXPECT_EQ(controller->GetScalarParameter(Thunder::rowUScale), double(0.1f)) << "kept in single precision";
  controller->SetScalarParameter(Thunder::rowTipLength, 0.1);
  EXPECT_EQ(controller->GetScalarParameter(Thunder::rowTipLength), 0.1);

  // Shapes: the names, an unknown one, and the rows each shape keeps.
  SSystem::SObjectArray<SSystem::SString> names;
  ASSERT_TRUE(controller->GetParameterEnumeration(Thunder::rowShape, names));
  ASSERT_EQ(names.GetLength(), 6u);
  EXPECT_EQ(Utf8(names[5]->GetString()), "curve");
  EXPECT_FALSE(controller->IsParameterValidation(Thunder::rowCurve));
  EXPECT_TRUE(controller->IsParameterValidation(Thunder::rowRadius));
  controller->SetCommandParameter(Thunder::rowShape, u"curve");
  // An unknown name and a null pointer both leave the shape as it was, so it is still the curve
  // set one line earlier.
  controller->SetCommandParameter(Thunder::rowShape, u"cube");
  controller->SetCommandParameter(Thunder::rowShape, nullptr);
  EXPECT_EQ(controller->GetShape(), Thunder::shapeCurve);
  EXPECT_TRUE(controller->IsParameterValidation(Thunder::rowCurve));
  EXPECT_FALSE(controller->IsParameterValidation(Thunder::rowRadius));
  EXPECT_TRUE(controller->IsParameterValidation(Thunder::rowTipAlpha));
}

// Bolts spawned per update: x = elapsed × rate / 1000, its fraction deciding
// one more; the minimum tops up, the maximum stops spawning while passed.
TEST_F(ThunderMesh, SpawnCountsFollowTheRateTheMinimumAndTheMaximum) {
  Set(u"thunder_life", 100.0);  // nothing expires here
  Set(u"gen_count", 10.0);
  for (size_t frame = 1; frame <= 4; ++frame) {
    // 100 ms at 10 a second is x = 100 * 10 / 1000 = 1 with no fraction, so chance plays no part
    // and the count equals the frame number.
    EXPECT_EQ(Update(100), frame) << "10 a second at 100 ms: one a frame";
  }

  controller = std::make_unique<Thunder>();
  Set(u"thunder_life", 100.0);
  Set(u"gen_count", 2.5);
  // Raised so that the default maximum of 30 can't cut the spawning: ten frames of 2 or 3 bolts
  // come close to it.
  Set(u"gen_max_count", 1000);
  std::set<size_t> steps;
  for (size_t frame = 0, alive = 0; frame < 10; ++frame) {
    const size_t now = Update(1000);
    // No bolt expires within these ten seconds, so the growth of the count is the number spawned
    // in this frame. The set must end up holding both 2 and 3, which shows that the half is
    // decided anew and not just rounded one way.
    steps.insert(now - alive);
    alive = now;
  }
  EXPECT_EQ(steps, (std::set<size_t>{2, 3})) << "2.5 a second at 1000 ms: 2 or 3";

  // The minimum with nothing spawned by the rate, then the maximum of 30 over
  // the bolts the minimum brought: 2 → 5 (3 more), 31 → none, 30 → one.
  struct Minimum {
    // With the rate at 0 the minimum alone brings the bolts, and it may go past the maximum: 31
    // are reached under a limit of 30.
    std::vector<int32_t> minimums;
    size_t regular;  // alive after a regular frame of one bolt
  } minimums[] = {{{2, 5, 31}, 31}, {{30}, 31}};
  for (const Minimum& m : minimums) {
    controller = std::make_unique<Thunder>();
    Set(u"thunder_life", 100.0);
    Set(u"gen_count", 0.0);
    for (int32_t minimum : m.minimums) {
      Set(u"gen_min_count", minimum);
      EXPECT_EQ(Update(100), size_t(minimum));
    }
    // With the minimum out of the way, one bolt is due by rate. At 31 alive it is held back; at 30
    // it still comes and makes 31, so spawning stops above the maximum and not at it.
    Set(u"gen_min_count", 0);
    Set(u"gen_count", 10.0);
    EXPECT_EQ(Update(100), m.regular) << m.minimums.back() << " alive under a maximum of 30";
  }

  // Rates and minimums past the cap keep kMaxThunderBolts alive; odd rates spawn nothing.
  controller = std::make_unique<Thunder>();
  Set(u"thunder_life", 100.0);
  Set(u"gen_max_count", 1 << 30);
  // At such a rate the number due is far outside any integer type, so it has to be limited before
  // it is converted. A second frame finds the cap reached and adds nothing, and neither does a
  // huge minimum.
  Set(u"gen_count", 1e300);
  EXPECT_EQ(Update(1000), SSystem::kMaxThunderBolts);
  EXPECT_EQ(Update(1000), SSystem::kMaxThunderBolts);
  Set(u"gen_min_count", 1 << 30);
  EXPECT_EQ(Update(1000), SSystem::kMaxThunderBolts);
  for (double rate : {-5.0, std::nan(""), -1e300}) {
    controller = std::make_unique<Thunder>();
    Set(u"gen_count", rate);
    EXPECT_EQ(Update(1000), 0u) << rate;
  }
}

// A bolt always survives its first ageing step, however short its life, and
// goes at the next; with the fade longer than the life it is then fully
// faded.
TEST_F(ThunderMesh, ABoltSurvivesItsFirstAgeingStepFadedAndGoesAtTheNext) {
  Set(u"thunder_life", 0.1);
  Set(u"thunder_fadeout", 0.2);
  Set(u"gen_count", 0.0);
  Set(u"gen_min_count", 1);
  // The bolt is spawned by this update and not aged by it: although 150 ms pass, it starts at age
  // 0 with its whole life of 100 ms left.
  ASSERT_EQ(Update(150), 1u);
  auto bolts = controller->GetBolts();
  EXPECT_TRUE(bolts[0].fresh);
  EXPECT_EQ(bolts[0].remaining, 100);
  EXPECT_EQ(bolts[0].age, 0);
  // Copied, because bolts is overwritten after the next update and the points are needed to
  // recognise the same bolt.
  const auto first = bolts[0].points;

  ASSERT_EQ(Update(150), 1u);
  bolts = controller->GetBolts();
  EXPECT_FALSE(bolts[0].fresh);
  EXPECT_EQ(bolts[0].age, 150);
  // The life left stops at 0 instead of going to 100 - 150 = -50. The bolt is still there because
  // it was fresh when this step began.
  EXPECT_EQ(bolts[0].remaining, 0);
  EXPECT_EQ(bolts[0].points[3].x, first[3].x) << "the same bolt";
  const auto ribbons = Build();
  ASSERT_EQ(ribbons.size(), 1u);
  for (const RibbonVertex& v : ribbons[0]) {
    EXPECT_EQ(v.alpha, 0u) << "age past the life: fade 0";
  }

  // The count alone can't tell the old bolt from a new one; the fresh mark and the age of 0 below
  // can.
  ASSERT_EQ(Update(150), 1u) << "the old one went, the minimum brings a new one";
  bolts = controller->GetBolts();
  EXPECT_TRUE(bolts[0].fresh);
  EXPECT_EQ(bolts[0].age, 0);

  // A reset drops every bolt; other seeks keep them.
  controller->OnUpdateFrame(nullptr, 0, S3DSceneComposer::seekJumpReset + 1);
  EXPECT_EQ(controller->GetBolts().size(), 1u);
  controller->OnUpdateFrame(nullptr, 0, S3DSceneComposer::seekJumpReset);
  EXPECT_TRUE(controller->GetBolts().empty());
}

TEST_F(ThunderMesh, ShapesLayTheirPoints) {
  const double radius = 2.0;
  S3DMatrix tilt{};
  tilt.SetIdentity();
  // A turn by 0.7 radians about the x axis. It keeps lengths and leaves opposite points opposite,
  // so the checks below hold whether or not a shape applies it.
  tilt.m22 = tilt.m33 = std::cos(0.7);
  tilt.m23 = -std::sin(0.7);
  tilt.m32 = std::sin(0.7);
  for (const char16_t* shape : {u"sphere", u"sphere_v", u"sphere_h", u"ring"}) {
    SCOPED_TRACE(Utf8(shape));
    controller = std::make_unique<Thunder>();
    controller->SetCommandParameter(Thunder::rowShape, shape);
    Set(u"gen_count", 0.0);
    controller->SetMatrixParameter(Thunder::rowRotation, tilt);
    Set(u"gen_radius", radius);
    Set(u"gen_min_count", 4);
    Set(u"thunder_length", 0.5);
    ASSERT_EQ(Update(10), 4u);
    for (const auto& bolt : controller->GetBolts()) {
      ASSERT_EQ(bolt.points.size(), 16u);
      for (const S3DVector& p : bolt.points) {
        EXPECT_NEAR(std::hypot(p.x, p.y, p.z), radius, 1e-12) << "gen_tip_shrink 1: on the sphere";
      }
      // A thunder_length of 0.5 makes half a turn, so the two ends cancel out when added. The
      // "sphere_h" shape is not held to this.
      if (Utf8(shape) != "sphere_h") {
        const S3DVector &a = bolt.points.front(), &b = bolt.points.back();
        EXPECT_NEAR(a.x + b.x, 0.0, 1e-12) << "half a turn: the ends are opposite";
        EXPECT_NEAR(a.y + b.y, 0.0, 1e-12);
        EXPECT_NEAR(a.z + b.z, 0.0, 1e-12);
      }
    }
    Set(u"gen_tip_shrink", 0.6);
    // Settings act on bolts spawned afterwards. Raising the minimum from 4 to 5 brings exactly one
    // bolt with the new shrink, and it is the last in the list; its ends lie at 0.6 * 2 = 1.2 from
    // the centre.
    Set(u"gen_min_count", 5);
    ASSERT_EQ(Update(10), 5u);
    const auto bolt = controller->GetBolts().back();
    EXPECT_NEAR(bolt.points.front().Length(), 0.6 * radius, 1e-12) << "the ends at gen_tip_shrink × R";
  }

  // A ray from the centre, the same whatever the rotation.
  Thunder turned, plain;
  turned.SetMatrixParameter(Thunder::rowRotation, tilt);
  for (Thunder* c : {&turned, &plain}) {
    c->SetCommandParameter(Thunder::rowShape, u"radial");
    Set(*c, u"gen_count", 0.0);
    Set(*c, u"gen_min_count", 3);
    Set(*c, u"gen_radius", 4.0);
    Set(*c, u"thunder_length", 0.5);
    c->OnUpdate(nullptr, nullptr, 10);
  }
  const auto a = turned.GetBolts(), b = plain.GetBolts();
  ASSERT_EQ(a.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(a[i].points.size(), 3u);
    EXPECT_EQ(a[i].points[0].Length(), 0.0);
    const double length = a[i].points[2].Length();
    EXPECT_GE(length, 2.0 - 1e-12);
    EXPECT_LE(length, 6.0 + 1e-12);
    // The three points are the centre, the middle and the tip, so the second one lies at half the
    // ray's length.
    EXPECT_NEAR(a[i].points[1].Length(), length / 2, 1e-12);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(a[i].points[k].x, b[i].points[k].x);
      EXPECT_EQ(a[i].points[k].z, b[i].points[k].z);
    }
  }

  // A curve needs two records; with them a whole-length bolt runs end to end.
  controller = std::make_unique<Thunder>();
  controller->SetCommandParameter(Thunder::rowShape, u"curve");
  Set(u"gen_min_count", 2);
  auto block = PathBlock({Record({1, 2, 3}, {0, 2, 3}, {2, 2, 3})});
  // The setter returns the number of bytes it took. The block with a single record is accepted as
  // data; it is the spawning that refuses it, even though the minimum asks for two bolts.
  ASSERT_EQ(controller->SetBinaryParameter(Thunder::rowCurve, block.data(), uint32_t(block.size())), block.size());
  EXPECT_EQ(Update(100), 0u) << "one record spawns nothing";
  block = PathBlock({Record({0, 0, 0}, {-1, 0, 0}, {1, 1, 0}), Record({4, 0, 0}, {3, -1, 0}, {5, 0, 0}),
                     Record({4, 4, 0}, {5, 3, 0}, {3, 5, 0})});
  ASSERT_EQ(controller->SetBinaryParameter(Thunder::rowCurve, block.data(), uint32_t(block.size())), block.size());
  ASSERT_EQ(Update(100), 2u);
  const auto bolt = controller->GetBolts()[0];
  ASSERT_EQ(bolt.points.size(), 24u) << "((3 − 1)·1 + 1)·8";
  // The bolt starts on the first record's point and ends on the last one's, (4, 4, 0), so a length
  // of 1 covers the whole curve.
  EXPECT_EQ(bolt.points.front().x, 0.0);
  EXPECT_NEAR(bolt.points.back().x, 4.0, 1e-12);
  EXPECT_NEAR(bolt.points.back().y, 4.0, 1e-12);
}

// Widths: (random × thickness_random + 1) × thickness, narrowed towards the
// tips to tip_thickness. Alphas take tip_alpha where the width is whole and
// all of it within tip_length of either end (the blend weight g is 0 at the
// tips), and fade with age past life − fadeout.
TEST_F(ThunderMesh, TipsAndFadeShapeTheWidthsAndAlphas) {
  // Without the random share the width is exactly 0.2, and 0.2 * 0.5 = 0.1 at the tips, so the
  // build can be checked against fixed numbers.
  Set(u"thickness_random", 0.0);
  Set(u"thunder_thickness", 0.2);
  Set(u"tip_thickness", 0.5);
  Set(u"tip_alpha", 0.5);
  Set(u"gen_count", 0.0);
  Set(u"gen_min_count", 1);
  Set(u"thunder_length", 0.5);
  Set(u"joint_length", 0.05);  // four zigzag steps a bolt segment
  ASSERT_EQ(Update(100), 1u);

  // The tip settings are read when the ribbon is built, so the same bolt gives a different ribbon
  // without another update.
  Set(u"tip_length", 0.0);
  auto ribbons = Build();
  ASSERT_EQ(ribbons.size(), 1u);
  // The bolt has 16 points and so 15 segments; at four steps each that makes 15 * 4 + 1 = 61
  // zigzag vertices.
  ASSERT_EQ(ribbons[0].size(), 61u);
  for (const RibbonVertex& v : ribbons[0]) {
    EXPECT_NEAR(v.width, 0.1, 1e-6) << "tip_length 0: every vertex at tip_thickness";
    EXPECT_EQ(v.alpha, 255u) << "and alpha factor 1 (256, kept to 255 by the ribbon)";
  }

  Set(u"tip_length", 0.5);
  ribbons = Build();
  const Ribbon& r = ribbons[0];
  EXPECT_NEAR(r.front().width, 0.1, 1e-6);
  EXPECT_NEAR(r.back().width, 0.1, 1e-6);
  EXPECT_EQ(r.front().alpha, 255u);
  // Halfway along, the blend has left the tip: the width is the full 0.2 and the alpha has gone
  // over to tip_alpha, 0.5 * 256 = 128.
  EXPECT_NEAR(r[r.size() / 2].width, 0.2, 1e-6) << "full width away from the tips";
  EXPECT_EQ(r[r.size() / 2].alpha, 128u) << "tip_alpha there";

  // Fade: life 0.5 with fadeout 0.2 halves the alpha at age 400; fadeout 0
  // keeps it whole within the life.
  Set(u"tip_length", 0.0);
  // With the minimum and the rate both at 0 the following updates only age the one bolt, by 4 *
  // 100 ms. The tip length of 0 keeps the tip blend out, so the alpha shows the fade alone.
  Set(u"gen_min_count", 0);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(Update(100), 1u);
  }
  ASSERT_EQ(controller->GetBolts()[0].age, 400);
  // The fade is the life left over the fade time: (500 - 400) / 200 = 0.5, which gives 128. At age
  // 450 it is 50 / 200 = 0.25, which gives 64.
  EXPECT_EQ(Build()[0][5].alpha, 128u);
  // A fade time of 0 must not end up as a divisor: the alpha stays whole until the bolt's life is
  // over.
  Set(u"thunder_fadeout", 0.0);
  EXPECT_EQ(Build()[0][5].alpha, 255u);
  ASSERT_EQ(Update(50), 1u);
  EXPECT_EQ(Build()[0][5].alpha, 255u) << "age 450";
  Set(u"thunder_fadeout", 0.2);
  EXPECT_EQ(Build()[0][5].alpha, 64u) << "age 450: a quarter";
}

// An item whose scene's camera looks along its orientation's third column.
class CameraItem : public S3DSceneComposer::ItemBasicSerializer {
 public:
  CameraItem() : ItemBasicSerializer(u"item", &S3DSceneComposer::ItemCommonSerializer::kItemTable) {}
  // Hands out the item's own scene, which is how the build reaches the camera; the test sets the
  // camera's orientation directly on that member.
  ZorvikGL::S3DScene* GetScene() override { return &scene; }
  ZorvikGL::S3DScene scene;
};

// Ribbons face the scene's camera: their normals point back along its z
// axis, (0, 0, 1) without a scene.
TEST_F(ThunderMesh, RibbonsFaceTheScenesCamera) {
  Set(u"gen_count", 0.0);
  Set(u"gen_min_count", 2);
  ASSERT_EQ(Update(100), 2u);
  CameraItem item;
  item.scene.m_matCameraOrientation = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // z axis onto (1, 0, 0)
  const S3DVector views[] = {{0, 0, 1}, {1, 0, 0}};
  // Both rounds build the same bolts, since no update runs in between, so a change in the normals
  // can only come from the item passed in. The first round passes none and expects the default
  // view.
  for (int withScene = 0; withScene < 2; ++withScene) {
    SCOPED_TRACE(withScene);
    ZorvikGL::S3DRenderBuffer buffer;
    S3DVertexBufferInterface* buffers[] = {&buffer};
    controller->BuildMesh(nullptr, withScene != 0 ? &item : nullptr, buffers, 1);
    const auto meshes = generator_test::Recorded(buffer);
    ASSERT_EQ(meshes.size(), 2u);
    for (const auto& v : meshes[0].vertices) {
      EXPECT_NEAR(v.nx, -views[withScene].x, 1e-6);
      EXPECT_NEAR(v.ny, -views[withScene].y, 1e-6);
      EXPECT_NEAR(v.nz, -views[withScene].z, 1e-6);
    }
  }
}

// The reference's frames for every shape, and the same frames with the
// update and the build each on a thread of its own.
struct ThunderReference {
  struct Bolt {
    int32_t age, remaining;
    bool fresh;
    std::vector<double> points;
  };
  // One frame read from the script. An "update" step fills ms and bolts, a "build" step fills
  // ribbons; word is the random state expected after either kind.
  struct Step {
    std::string kind;
    uint32_t ms = 0;
    int32_t word = 0;
    std::vector<Bolt> bolts;
    std::vector<Ribbon> ribbons;
  };
  S3DMatrix rotation{};
  std::vector<S3DPathRecord> path;
  std::map<std::string, std::vector<Step>> shapes;

  // Runs the script and reads its output line by line, with the first word of a line naming its
  // kind. Lines build on those before them: a shape opens a list of steps, an update or build
  // opens a step, bolts and ribbons join the latest step, and "v" lines join the latest ribbon. A
  // script that printed them in another order would break this parser.
  static ThunderReference Read() {
    std::string output;
    // EXPECT and not ASSERT, because this function returns a value. A failed run is reported here,
    // and the comparison test then stops at its check for six shapes.
    EXPECT_EQ(ZorvikTest::RunPythonScript(
                  ZorvikTest::TestSourceFile("common/zorvikgl/scene/mesh/thunder_reference.py"), {}, output),
              0)
        << output;
    ThunderReference r;
    std::vector<Step>* steps = nullptr;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string kind;
      words >> kind;
      if (kind == "rotation") {
        for (int i = 0; i < 9; ++i) words >> r.rotation.At(i / 3, i % 3);
      } else if (kind == "path") {
        // The path line holds nine numbers for each record, in the order point, in, out. The loop
        // ends when a full set of nine can no longer be read.
        for (double x[9]; words >> x[0] >> x[1] >> x[2] >> x[3] >> x[4] >> x[5] >> x[6] >> x[7] >> x[8];) {
          r.path.push_back(Record({x[0], x[1], x[2]}, {x[3], x[4], x[5]}, {x[6], x[7], x[8]}));
        }
      } else if (kind == "shape") {
        std::string name;
        words >> name;
        // The pointer stays valid when later shapes are added, because a std::map does not move
        // its elements.
        steps = &r.shapes[name];
      } else if (kind == "update" || kind == "build") {
        Step step;
        step.kind = kind;
        if (kind == "update") words >> step.ms;
        words >> step.word;
        steps->push_back(step);
      } else if (kind == "bolt") {
        Bolt bolt;
        int fresh = 0;
        size_t n = 0;
        words >> bolt.age >> bolt.remaining >> fresh >> n;
        bolt.fresh = fresh != 0;
        // The points are flat, three numbers each, so point p starts at index 3 * p; the
        // comparison relies on this.
        bolt.points.resize(3 * n);
        for (double& c : bolt.points) words >> c;
        steps->back().bolts.push_back(bolt);
      } else if (kind == "ribbon") {
        steps->back().ribbons.emplace_back();
      } else if (kind == "v") {
        RibbonVertex v{};
        words >> v.x >> v.y >> v.z >> v.width >> v.alpha;
        steps->back().ribbons.back().push_back(v);
      }
    }
    return r;
  }

  // Gives a controller the settings the frames belong to. The numbers have to agree with those in
  // the script, so a change in one needs the same change in the other. All rows in the table are
  // scalar and are set directly; rotation and path come from the script's output.
  void Configure(Thunder& c, const std::string& shape) const {
    const std::pair<const char16_t*, double> values[] = {
        {u"gen_count", 10.0},      {u"gen_radius", 2.0},       {u"gen_tip_shrink", 0.6},
        {u"thunder_life", 0.5},    {u"thunder_fadeout", 0.2},  {u"thunder_length", 0.7},
        {u"joint_amp", 0.1},       {u"joint_length", 0.25},    {u"wave_amp", 0.3},
        {u"wave_length", 1.2},     {u"thunder_thickness", 0.2}, {u"thickness_random", 0.3},
        {u"tip_length", 0.5},      {u"tip_thickness", 0.1},    {u"tip_alpha", 0.25}};
    for (const auto& [id, value] : values) {
      c.SetScalarParameter(uint32_t(c.FindParameterID(id)), value);
    }
    // Widens the name character by character, which is enough because the shape names are plain
    // ASCII.
    const std::u16string name(shape.begin(), shape.end());
    c.SetCommandParameter(Thunder::rowShape, name.c_str());
    c.SetMatrixParameter(Thunder::rowRotation, rotation);
    const auto block = PathBlock(path);
    c.SetBinaryParameter(Thunder::rowCurve, block.data(), uint32_t(block.size()));
  }
};

// What a run of the frames gave: the bolts after each update, the ribbons
// after each build and the word after each.
struct ThunderRun {
  // Gains one entry per step, while bolts grows with updates and ribbons with builds; a step's
  // number therefore indexes this list and not the other two.
  std::vector<int32_t> words;
  std::vector<std::vector<Thunder::Bolt>> bolts;
  std::vector<std::vector<Ribbon>> ribbons;
};

// Runs one step of either kind and records what came out of it. The random word is taken after
// builds as well as updates, so a draw too many in either one shows up at that step and not later
// as shifted points.
void ThunderStep(Thunder& c, const ThunderReference::Step& step, ThunderRun& run) {
  if (step.kind == "update") {
    c.OnUpdate(nullptr, nullptr, step.ms);
    run.bolts.push_back(c.GetBolts());
  } else {
    ZorvikGL::S3DRenderBuffer buffer;
    S3DVertexBufferInterface* buffers[] = {&buffer};
    c.BuildMesh(nullptr, nullptr, buffers, 1);
    run.ribbons.push_back(Ribbons(buffer));
  }
  run.words.push_back(c.GetRandomWord());
}

TEST_F(ThunderMesh, BoltsAndRibbonsMatchTheReference) {
  const ThunderReference reference = ThunderReference::Read();
  ASSERT_EQ(reference.shapes.size(), 6u);
  for (const auto& [shape, steps] : reference.shapes) {
    SCOPED_TRACE(shape);
    Thunder c;
    // A new controller for each shape, so bolts and random state do not carry over and the order
    // of the shapes does not matter.
    reference.Configure(c, shape);
    ThunderRun run;
    size_t updates = 0, builds = 0;
    for (const auto& step : steps) {
      SCOPED_TRACE(testing::Message() << step.kind << " " << run.words.size());
      ThunderStep(c, step, run);
      // Checked before the geometry: if the draws already differ, the point and ribbon differences
      // that follow are a result of that.
      EXPECT_EQ(run.words.back(), step.word) << "the same draws";
      if (step.kind == "update") {
        const auto& bolts = run.bolts[updates++];
        // The size has to match before the loop, which uses the same index in both lists.
        ASSERT_EQ(bolts.size(), step.bolts.size());
        for (size_t b = 0; b < bolts.size(); ++b) {
          EXPECT_EQ(bolts[b].age, step.bolts[b].age);
          EXPECT_EQ(bolts[b].remaining, step.bolts[b].remaining);
          EXPECT_EQ(bolts[b].fresh, step.bolts[b].fresh);
          ASSERT_EQ(bolts[b].points.size() * 3, step.bolts[b].points.size());
          for (size_t p = 0; p < bolts[b].points.size(); ++p) {
            EXPECT_NEAR(bolts[b].points[p].x, step.bolts[b].points[3 * p], 1e-12);
            EXPECT_NEAR(bolts[b].points[p].y, step.bolts[b].points[3 * p + 1], 1e-12);
            EXPECT_NEAR(bolts[b].points[p].z, step.bolts[b].points[3 * p + 2], 1e-12);
          }
        }
      } else {
        const auto& ribbons = run.ribbons[builds++];
        ASSERT_EQ(ribbons.size(), step.ribbons.size());
        for (size_t r = 0; r < ribbons.size(); ++r) {
          ASSERT_EQ(ribbons[r].size(), step.ribbons[r].size()) << "ribbon " << r << ": 7 vertices a zigzag vertex";
          for (size_t v = 0; v < ribbons[r].size(); ++v) {
            SCOPED_TRACE(testing::Message() << "ribbon " << r << " vertex " << v);
            const RibbonVertex &a = ribbons[r][v], &e = step.ribbons[r][v];
            EXPECT_NEAR(a.x, e.x, 2e-6);
            EXPECT_NEAR(a.y, e.y, 2e-6);
            EXPECT_NEAR(a.z, e.z, 2e-6);
            EXPECT_NEAR(a.width, e.width, 2e-6);
            // The reference may give 256 for a whole alpha, while the built vertex holds one byte,
            // so the expected value is limited to 255 first.
            EXPECT_EQ(a.alpha, std::min(e.alpha, 255u));
          }
        }
      }
    }
  }
}

// Compares two runs bit for bit, with no tolerance. The sizes are compared first at each level, so
// the loops can use one index for both runs.
bool SameRuns(const ThunderRun& a, const ThunderRun& b) {
  if (a.words != b.words || a.bolts.size() != b.bolts.size() || a.ribbons.size() != b.ribbons.size()) {
    return false;
  }
  for (size_t i = 0; i < a.bolts.size(); ++i) {
    if (a.bolts[i].size() != b.bolts[i].size()) return false;
    for (size_t k = 0; k < a.bolts[i].size(); ++k) {
      const auto &x = a.bolts[i][k], &y = b.bolts[i][k];
      if (x.age != y.age || x.remaining != y.remaining || x.points.size() != y.points.size()) return false;
      for (size_t p = 0; p < x.points.size(); ++p) {
        if (std::memcmp(&x.points[p], &y.points[p], sizeof(S3DVector)) != 0) return false;
      }
    }
  }
  for (size_t i = 0; i < a.ribbons.size(); ++i) {
    if (a.ribbons[i].size() != b.ribbons[i].size()) return false;
    for (size_t r = 0; r < a.ribbons[i].size(); ++r) {
      const auto &x = a.ribbons[i][r], &y = b.ribbons[i][r];
      if (x.size() != y.size()) return false;
      for (size_t v = 0; v < x.size(); ++v) {
        // The four doubles are copied into plain arrays so that memcmp sees nothing but their
        // bytes: the struct also holds a 32-bit alpha and may have padding after it. Comparing
        // bytes also tells 0.0 from -0.0, which == would not.
        const double a[] = {x[v].x, x[v].y, x[v].z, x[v].width}, b[] = {y[v].x, y[v].y, y[v].z, y[v].width};
        if (std::memcmp(a, b, sizeof a) != 0 || x[v].alpha != y[v].alpha) return false;
      }
    }
  }
  return true;
}

// The same frames give the same bits run after run, and with the update on
// one thread and the build on another; an update and builds racing on two
// threads stay within the lock (run under ThreadSanitizer).
TEST_F(ThunderMesh, UpdateAndBuildOnTwoThreadsGiveTheSameBits) {
  const ThunderReference reference = ThunderReference::Read();
  const auto& steps = reference.shapes.at("curve");
  // Each call starts from a new controller, so equal results show that the random draws begin from
  // the same state and not from a clock or a shared generator.
  const auto once = [&] {
    Thunder c;
    reference.Configure(c, "curve");
    ThunderRun run;
    for (const auto& step : steps) ThunderStep(c, step, run);
    return run;
  };
  const ThunderRun first = once(), second = once();
  EXPECT_TRUE(SameRuns(first, second));

  for (int repeat = 0; repeat < 3; ++repeat) {
    Thunder c;
    reference.Configure(c, "curve");
    ThunderRun run;
    for (const auto& step : steps) {
      // Updates on a thread of their own, builds on this one, in turn.
      if (step.kind == "update") {
        std::thread updater([&] { ThunderStep(c, step, run); });
        // Joined at once, so the steps keep their order and only one thread touches the controller
        // and run at a time. This part checks that results do not depend on which thread does the
        // work.
        updater.join();
      } else {
        ThunderStep(c, step, run);
      }
    }
    EXPECT_TRUE(SameRuns(first, run)) << "repeat " << repeat;
  }

  Thunder c;
  reference.Configure(c, "sphere");
  std::atomic<bool> done{false};
  // From here the two threads do overlap. The updater touches nothing but the controller and the
  // atomic flag, and every 50th update, from the first one on, drops all bolts while a build may
  // be reading them.
  std::thread updater([&] {
    for (int i = 0; i < 200; ++i) {
      c.OnUpdate(nullptr, nullptr, 16);
      if (i % 50 == 0) c.OnUpdateFrame(nullptr, 0, S3DSceneComposer::seekJumpReset);
    }
    done = true;
  });
  size_t built = 0;
  // The number of builds depends on timing and may even be 0, so no exact count is expected from
  // this loop.
  while (!done) {
    ZorvikGL::S3DRenderBuffer buffer;
    S3DVertexBufferInterface* buffers[] = {&buffer};
    c.BuildMesh(nullptr, nullptr, buffers, 1);
    built += buffer.GetMeshCount();
  }
  updater.join();
  // 16 ms at 10 a second is x = 0.16, so an update adds one bolt at most. With up to 30 alive
  // another may still come, which makes 31 the highest count.
  EXPECT_LE(c.GetBolts().size(), 30u + 1u);
  EXPECT_GE(built + c.GetBolts().size(), 1u);
}

// Caps: the points of live bolts and the ribbon vertices of one build.
TEST_F(ThunderMesh, LongCurvesStopAtThePointAndVertexCaps) {
  std::vector<S3DPathRecord> records;
  // Fills the path to its record limit. At the default length a bolt then takes 8 * 65,536 =
  // 524,288 points, so two of them reach the cap and the third one asked for by the minimum is
  // refused.
  for (uint32_t i = 0; i < SSystem::kMaxPathRecords; ++i) {
    const double x = i;
    records.push_back(Record({x, 0, 0}, {x - 0.3, 0, 0}, {x + 0.3, 0, 0}));
  }
  controller->SetCommandParameter(Thunder::rowShape, u"curve");
  const auto block = PathBlock(records);
  ASSERT_EQ(controller->SetBinaryParameter(Thunder::rowCurve, block.data(), uint32_t(block.size())), block.size());
  Set(u"gen_count", 0.0);
  Set(u"gen_min_count", 3);
  ASSERT_EQ(Update(10), 2u) << "two bolts of 8 × 65,536 points fill kMaxThunderPoints";
  EXPECT_EQ(controller->GetBolts()[0].points.size(), 8u * SSystem::kMaxPathRecords);

  // A build cuts its zigzags at kMaxGeneratedVertices ribbon vertices.
  Set(u"joint_length", 1e-3);
  ZorvikGL::S3DRenderBuffer buffer;
  S3DVertexBufferInterface* buffers[] = {&buffer};
  controller->BuildMesh(nullptr, nullptr, buffers, 1);
  EXPECT_EQ(buffer.GetMeshCount(), 1u) << "the first bolt takes the whole budget";
  // Dividing by 7 and multiplying again drops the remainder, so the ribbon is cut after a whole
  // section of 7 vertices and not in the middle of one.
  EXPECT_EQ(buffer.CountOfTotalVertices(), SSystem::kMaxGeneratedVertices / 7 * 7);
}

}  // namespace
