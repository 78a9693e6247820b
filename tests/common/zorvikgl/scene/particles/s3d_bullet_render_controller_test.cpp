// The "beam_renderer" controller: bands and tubes built into a mesh buffer
// against beam_reference.py (counts, widths, opacities, colour levels),
// the profile, lightning strands grown with their bullets (offsets of two
// renderers, stopped bullets, a bullet without a free attachment slot), a
// moved target, the caps on document values and the parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bullet_test_support.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/mesh/generator_test_support.h"

namespace {

using namespace BulletTest;
using R = ZorvikGL::S3DBulletRenderController;
using ZorvikGL::S3DMeshBufferItemSerializer;

// One case of the reference: per mesh its counts and the (width, opacity)
// of each strip point.
struct ReferenceMesh {
  // Both totals include the cap vertices of a tube, whereas points lists just the strip, one entry
  // per trail point in order.
  uint32_t vertices = 0, indices = 0;
  std::vector<std::pair<double, int>> points;
};
struct ReferenceCase {
  std::string name;
  std::vector<ReferenceMesh> meshes;
};

std::vector<ReferenceCase> ReadReference() {
  std::string output;
  // A failing script is reported here, but its output is still parsed. The caller stops on the
  // number of cases it gets.
  EXPECT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikgl/scene/particles/beam_reference.py"), {}, output),
            0)
      << output;
  std::vector<ReferenceCase> cases;
  std::istringstream lines(output);
  std::string line;
  // Each line starts with its kind: "case name", "mesh vertices indices" or "p width opacity". A
  // line belongs to the latest case and mesh opened before it, so the script has to print them in
  // that order; back() on an empty list is undefined. Lines of another kind are skipped.
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "case") {
      cases.emplace_back();
      words >> cases.back().name;
    } else if (kind == "mesh") {
      cases.back().meshes.emplace_back();
      words >> cases.back().meshes.back().vertices >> cases.back().meshes.back().indices;
    } else if (kind == "p") {
      double width = 0;
      int opacity = 0;
      words >> width >> opacity;
      cases.back().meshes.back().points.emplace_back(width, opacity);
    }
  }
  return cases;
}

// The settings of each reference case, as document parameters. Cap
// divisions are set in code: documents neither write nor read the row.
std::string CaseParameters(const std::string& name) {
  // The names have to match those the script prints. "band" runs on the renderer's defaults, and a
  // name that is not listed here fails the test instead of quietly running on defaults too.
  if (name == "band") return "";
  if (name == "band_head0") return "<head_index value='0'/><top_alpha value='0.25'/>";
  if (name == "band_two_levels") return "<color_division value='2'/><end_index value='3'/>";
  if (name == "tube_caps") return "<shape_type value='tube'/><h_division value='8'/>";
  if (name == "tube_plain")
    return "<shape_type value='tube'/><h_division value='6'/><top_cap value='false'/><tail_cap value='false'/>";
  if (name == "tube_top_cap")
    return "<shape_type value='tube'/><h_division value='5'/><tail_cap value='false'/>";
  if (name == "end_one") return "<end_index value='1'/>";
  ADD_FAILURE() << "no parameters for case " << name;
  return "";
}

double Distance(const generator_test::Vertex& a, double x, double y, double z) {
  return std::hypot(a.px - x, a.py - y, a.pz - z);
}

// As the raw pointers belong to the latest composition, a second Make replaces the buffer as well.
// Meshes recorded for one case therefore do not mix with those of the next.
struct BeamRenderer : ::testing::Test {
  EngineScope engine;
  BulletComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;
  S3DMeshBufferItemSerializer* buffer = nullptr;
  S3DBulletItemSerializer* item = nullptr;
  R* renderer = nullptr;

  // A dynamic mesh buffer "m" (with the given parameters) and a bullet item
  // "b" of trail capacity 16 whose controllers are given whole.
  void MakeWith(const std::string& controllers, const std::string& bufferParameters = "") {
    // The trail capacity of 16 leaves room for the longest trail the tests write by hand, which
    // has a count of 12.
    compositions.emplace_back(document.Instantiate(CompositionWith(
        "<mesh_buffer id='m'><dynamic_mesh value='dynamic'/>" + bufferParameters +
        "</mesh_buffer><bullet id='b'><max_track_count value='16'/><controllers>" + controllers +
        "</controllers></bullet>")));
    ASSERT_NE(compositions.back(), nullptr);
    buffer = vkl_cast<S3DMeshBufferItemSerializer>(compositions.back()->FindItem(u"m"));
    item = vkl_cast<S3DBulletItemSerializer>(compositions.back()->FindItem(u"b"));
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(item, nullptr);
  }
  // One renderer "r" drawing into "m".
  void Make(const std::string& parameters, const std::string& bufferParameters = "") {
    MakeWith("<beam_renderer id='r'><render_target value='m'/>" + parameters + "</beam_renderer>",
             bufferParameters);
    renderer = vkl_cast<R>(item->GetControllerByID(u"r"));
    ASSERT_NE(renderer, nullptr);
    // The path must already be bound here, or the tests that expect an empty buffer would pass for
    // the wrong reason.
    ASSERT_EQ(renderer->GetMeshBuffer(), buffer);
  }
  // A bullet with trail points k = (0.5k, 0.25k, 20 + k) for k up to
  // trailCount, point 0 its position.
  Bullet* Spawn(uint32_t trailCount, float thickness = 1.0f, uint32_t opacity = 255) {
    // The bullet is launched through the pool, then its trail is overwritten. The points lie
    // behind the flight direction −z, and trailCount must stay within the item's capacity of 16.
    Bullet* b = item->GetPool().SpawnBullet({0, 0, 20}, {0, 0, -1}, thickness, nullptr);
    // An ASSERT returns without a value and so cannot be used in a function that returns one. The
    // same holds for Built below.
    EXPECT_NE(b, nullptr);
    b->trailCount = trailCount;
    for (uint32_t k = 0; k <= trailCount; ++k) {
      b->Trail()[k] = {0.5 * k, 0.25 * k, 20.0 + k};
    }
    b->opacity = opacity;
    return b;
  }
  // What the renderer built into the buffer's slot 0.
  std::vector<generator_test::Mesh> Built() {
    ZorvikGL::S3DRenderBuffer* inner = ZorvikGL::S3DRenderBufferOf(buffer->GetSlotBuffer(0));
    EXPECT_NE(inner, nullptr);
    return inner != nullptr ? generator_test::Recorded(*inner) : std::vector<generator_test::Mesh>{};
  }
  // Empties the slot, so that the next Built shows just what is drawn after this call.
  void ClearBuffer() { buffer->GetSlotBuffer(0)->ClearBuffer(); }
  void Update(float seconds = 0.05f) {
    S3DMatrix identity;
    identity.SetIdentity();
    item->GetPool().UpdateBullets(nullptr, identity, {0, 0, 0}, seconds);
  }
};

// Band vertices: the sections of 2n − 1, the centre in the middle, level j
// at distance j from it; tube vertices: rings of the divisions, the start
// cap's first.
TEST_F(BeamRenderer, BandsAndTubesAsTheReferenceBuildsThem) {
  const std::vector<ReferenceCase> cases = ReadReference();
  // Guards against a script that stopped early or gained a case without parameters here.
  ASSERT_EQ(cases.size(), 7u);
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Make(CaseParameters(c.name));
    // Set in code because the row is not part of a document. Only the two capped tube cases depend
    // on it, with 3 and 2 rings.
    renderer->SetIntegerParameter(R::rowCapDivision, c.name == "tube_caps" ? 3 : c.name == "tube_top_cap" ? 2 : 4);
    // The four bullets cover different ends of the rules: a short trail at half opacity, one of 12
    // that runs past the default end index of 10 at double thickness, a single point that has no
    // length to draw, and the shortest strip of two points. The reference says how many meshes
    // come out of them.
    Spawn(3, 1.0f, 128);
    Spawn(12, 2.0f, 255);
    Spawn(0);
    Spawn(1, 0.5f, 40);
    item->GetPool().DrawBullets(nullptr);
    const std::vector<generator_test::Mesh> built = Built();
    ASSERT_EQ(built.size(), c.meshes.size());
    const bool tube = Utf8(renderer->GetCommandParameter(R::rowShapeType)) == "tube";
    const uint32_t levels = renderer->GetColorDivision();
    const uint32_t segments = uint32_t(renderer->GetIntegerParameter(R::rowHDivision));
    // The rings of the start cap come before the strip's own in the vertex list. With 8 divisions
    // and 3 cap rings, the ring of trail point 0 starts at vertex (3 + 0) × 8 = 24.
    const uint32_t capRings =
        renderer->GetBooleanParameter(R::rowTopCap) ? uint32_t(renderer->GetIntegerParameter(R::rowCapDivision)) : 0;
    for (size_t m = 0; m < built.size(); ++m) {
      const ReferenceMesh& want = c.meshes[m];
      const generator_test::Mesh& got = built[m];
      ASSERT_EQ(got.vertices.size(), want.vertices) << "mesh " << m;
      ASSERT_EQ(got.indices.size(), want.indices) << "mesh " << m;
      for (size_t i = 0; i < want.points.size(); ++i) {
        // The same formula as in Spawn, so strip point i is expected exactly at trail point i.
        const double x = 0.5 * double(i), y = 0.25 * double(i), z = 20.0 + double(i);
        const double width = want.points[i].first;
        const int opacity = want.points[i].second;
        if (!tube) {
          // A section has 2n − 1 vertices for n levels. With the default of 4 levels that is 7,
          // and the centre of point 2 is vertex 2 × 7 + 3 = 17.
          const size_t centre = i * (2 * levels - 1) + levels - 1;
          EXPECT_NEAR(Distance(got.vertices[centre], x, y, z), 0.0, 1e-4) << "point " << i;
          for (uint32_t j = 0; j < levels; ++j) {
            // A level takes kRowsPerLevel rows: its position at offset 0, the alpha at 1, the
            // multiplied colour at 2 and the added one at 3.
            const double position = renderer->GetScalarParameter(R::rowFirstLevel + R::kRowsPerLevel * j);
            const S3DVector mul = renderer->GetVectorParameter(R::rowFirstLevel + R::kRowsPerLevel * j + 2);
            const S3DVector add = renderer->GetVectorParameter(R::rowFirstLevel + R::kRowsPerLevel * j + 3);
            // The band is symmetric, so level j appears once on each side of the centre. For j = 0
            // both indices name the centre vertex itself.
            for (const size_t at : {centre + j, centre - j}) {
              const generator_test::Vertex& v = got.vertices[at];
              EXPECT_NEAR(Distance(v, got.vertices[centre].px, got.vertices[centre].py, got.vertices[centre].pz),
                          position * width, 1e-4)
                  << "point " << i << " level " << j;
              // Opacities run up to 256, which does not fit into the alpha byte, so a band cuts
              // them at 255.
              EXPECT_EQ(v.mul >> 24, uint32_t(std::min(opacity, 255))) << "point " << i << " level " << j;
              EXPECT_EQ(v.mul & 0xFFFFFF, (uint32_t(mul.x) << 16) | (uint32_t(mul.y) << 8) | uint32_t(mul.z));
              EXPECT_EQ(v.add, (uint32_t(add.x) << 16) | (uint32_t(add.y) << 8) | uint32_t(add.z));
            }
          }
        } else {
          const size_t ring = (capRings + i) * segments;
          for (uint32_t k = 0; k < segments; ++k) {
            const generator_test::Vertex& v = got.vertices[ring + k];
            EXPECT_NEAR(Distance(v, x, y, z), width, 1e-4) << "point " << i << " vertex " << k;
            // A tube scales where a band cuts: opacity × 255 >> 8 turns 256 into 255 and 128 into
            // 127.
            EXPECT_EQ(v.mul, (uint32_t(std::clamp(opacity, 0, 256)) * 255u >> 8) << 24 | 0xFFFFFFu);
            EXPECT_EQ(v.add, 0x808080u);
          }
        }
      }
    }
  }
}

TEST_F(BeamRenderer, TheProfile) {
  Make("<top_thickness value='0.5'/><top_alpha value='0.5'/><tail_alpha value='0.25'/>");
  // Here x counts trail points from the head and may lie between two of them, width is relative to
  // the bullet's thickness, and alpha runs from 0 to 256. The index rows keep their defaults: head
  // 1, tail 4, end 10. The width goes from 0.5 to 1, then to 0.8, then to 0, so x = 2.5 gives 0.9
  // and x = 7 gives 0.4. The opacity at x = 7 is halfway from 1 to 0.25: 0.625 × 256 = 160.
  struct Case {
    double x;
    uint32_t opacity;
    double width;
    int32_t alpha;
    const char* what;
  };
  const Case cases[] = {
      {0.0, 255, 0.5, 128, "the head: top thickness, top opacity × 256"},
      {0.5, 255, 0.75, 192, "halfway to the head index"},
      {1.0, 255, 1.0, 256, "the head index"},
      {2.5, 127, 0.9, 128, "inside the body, the bullet's opacity + 1"},
      {4.0, 255, 0.8, 256, "the tail index"},
      {7.0, 255, 0.4, 160, "halfway along the tail"},
      {10.0, 255, 0.0, 64, "the end index"},
      {10.5, 255, 0.0, 256, "beyond the end"},
      {1.0, 4000000000u, 1.0, 256, "a huge opacity counts as 255"},
  };
  for (const Case& c : cases) {
    // The opacity has to be cut to 255 before 1 is added and it becomes signed. The case of
    // 4000000000 would otherwise leave the signed range.
    const R::Profile p = renderer->GetProfile(c.x, c.opacity);
    EXPECT_NEAR(p.width, c.width, 1e-12) << c.what;
    EXPECT_EQ(p.opacity, c.alpha) << c.what;
  }
  // With a head index of 0 the first segment has no length, and interpolating along it would
  // divide 0 by 0. Opacity 99 gives 99 + 1 = 100, without the top opacity of 0.5.
  renderer->SetIntegerParameter(R::rowHeadIndex, 0);
  const R::Profile first = renderer->GetProfile(0.0, 99);
  EXPECT_EQ(first.width, 1.0) << "an empty first segment takes the head's width";
  EXPECT_EQ(first.opacity, 100) << "and the full opacity, no 0 / 0";
}

TEST_F(BeamRenderer, WithoutStrandsNothingIsSteppedOrKept) {
  Make("");
  Bullet* b = Spawn(2);
  b->velocity = {0, 0, 10};
  // The trail grows from 2 to 3 in this one update. A renderer that also stepped the bullet would
  // show as a second point.
  Update(0.1f);
  EXPECT_EQ(b->trailCount, 3u) << "the pool's own step only";
  EXPECT_EQ(R::FindThunderInstance(b), nullptr);
  EXPECT_EQ(b->attachmentCount, 0u);
}

TEST_F(BeamRenderer, StrandsGrowWithTheirBullets) {
  Make("<thunder_count value='3'/><thunder_joint value='0.25'/>");
  Bullet* b = Spawn(0);
  // The bullet covers 10 × 0.1 = 1 unit a frame, which is four joints of 0.25. More than six
  // strand points after six frames therefore shows that the path between trail points is divided.
  b->velocity = {0, 0, 10};
  for (int frame = 0; frame < 6; ++frame) {
    Update(0.1f);
  }
  R::ThunderInstance* instance = R::FindThunderInstance(b);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(b->attachmentCount, 1u);
  ASSERT_EQ(instance->GetStrandCount(), 3u);
  for (uint32_t s = 0; s < 3; ++s) {
    // Asserted first, because the next two lines use the strand.
    ASSERT_NE(instance->Find(s), nullptr);
    EXPECT_GT(instance->Find(s)->m_points.GetLength(), 6u) << "a strand joint every quarter unit at least";
    EXPECT_EQ(instance->Find(s)->m_nSourceCount, b->trailCount + 1) << "one source point per trail point";
  }
  EXPECT_NE(instance->Find(0)->m_points[3].x, instance->Find(1)->m_points[3].x) << "each strand zigzags its own way";
  item->GetPool().DrawBullets(nullptr);
  // The three strands replace the band along the trail; there is no fourth mesh for it.
  EXPECT_EQ(Built().size(), 3u) << "one band a strand";

  // A stopped bullet that the renderer steps loses a point here and one
  // more in the pool's own walk.
  const uint32_t before = b->trailCount;
  b->state |= Pool::stateStopped;
  Update(0.1f);
  EXPECT_EQ(b->trailCount, before - 2);
}

TEST_F(BeamRenderer, TwoRenderersOwnConsecutiveStrands) {
  MakeWith("<beam_renderer id='r1'><render_target value='m'/><thunder_count value='2'/></beam_renderer>"
           "<beam_renderer id='r2'><render_target value='m'/><thunder_count value='3'/></beam_renderer>");
  auto* first = vkl_cast<R>(item->GetControllerByID(u"r1"));
  auto* second = vkl_cast<R>(item->GetControllerByID(u"r2"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Two bullets show that the strand offset counts renderers and does not grow from bullet to
  // bullet.
  Bullet* a = Spawn(0);
  Bullet* b = Spawn(0);
  a->velocity = b->velocity = {1, 0, 5};
  Update(0.1f);
  Update(0.1f);
  EXPECT_EQ(first->GetStrandOffset(), 0u);
  // The second renderer starts where the first one's two strands end. Strand indices are shared by
  // both within one instance, so without the offset they would write to the same strands.
  EXPECT_EQ(second->GetStrandOffset(), 2u);
  for (Bullet* bullet : {a, b}) {
    R::ThunderInstance* instance = R::FindThunderInstance(bullet);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(bullet->attachmentCount, 1u) << "both renderers share the bullet's instance";
    ASSERT_EQ(instance->GetStrandCount(), 5u) << "strands 0-1 and 2-4";
    for (uint32_t s = 0; s < 5; ++s) {
      EXPECT_NE(instance->Find(s), nullptr) << s;
    }
  }
  // Two updates give two trail points. Each renderer with strands needs the bullet moved on, so
  // the step has to be made by one of them and skipped by the other.
  EXPECT_EQ(a->trailCount, 2u) << "stepped once a frame although two renderers step it";
}

// Counts deletions of the attachments that fill a bullet's slots.
struct Filler : VKLObject {
  // The counter outlives a single test, so the test sets it to 0 before it attaches anything.
  static inline int deleted = 0;
  ~Filler() override { ++deleted; }
};

TEST_F(BeamRenderer, ABulletWithoutAFreeSlotGetsNoLastingStrands) {
  Make("<thunder_count value='2'/>");
  Bullet* b = Spawn(0);
  b->velocity = {0, 0, 10};
  Filler::deleted = 0;
  // Fills the slots to the last one. A successful Attach hands the object over to the bullet, so
  // the test does not delete it.
  for (uint32_t k = 0; k < Pool::kMaxAttachments; ++k) {
    ASSERT_TRUE(b->Attach(new Filler));
  }
  Update(0.1f);
  // The second update would meet anything the first one left behind on the bullet.
  Update(0.1f);
  EXPECT_EQ(R::FindThunderInstance(b), nullptr) << "used for the frame, then deleted (the leak check sees it)";
  // Making room by dropping someone else's attachment would be wrong, and it would show here as a
  // deletion.
  EXPECT_EQ(Filler::deleted, 0);
  item->GetPool().DrawBullets(nullptr);
  EXPECT_TRUE(Built().empty()) << "nothing to draw for the bullet";
}

TEST_F(BeamRenderer, AMovedTargetShowsTheSamePicture) {
  // The same strands and trails, drawn into a buffer at the origin and one
  // moved and turned; turned back, the vertices agree.
  std::vector<std::vector<generator_test::Mesh>> pictures;
  // The second place turns the target by 90 degrees about z and shifts it by 10 along x.
  for (const std::string& place : {std::string(""), std::string("<position value='10 0 0'/>"
                                                                   "<rotation value='0 -1 0 1 0 0 0 0 1'/>")}) {
    // The pictures come in the order strands and trail at the origin, then strands and trail
    // moved, so k and k + 2 belong together. The comparison needs strands that zigzag the same way
    // after each Make.
    for (const std::string& shape : {std::string("<thunder_count value='2'/>"), std::string("")}) {
      Make(shape, place);
      Bullet* b = Spawn(0);
      b->velocity = {1, 2, 10};
      Update(0.1f);
      Update(0.1f);
      Update(0.1f);
      // Leaves the explicit draw below as the sole source of the meshes that are recorded.
      ClearBuffer();
      item->GetPool().DrawBullets(nullptr);
      pictures.push_back(Built());
    }
  }
  ASSERT_EQ(pictures.size(), 4u);
  for (size_t k = 0; k < 2; ++k) {
    const auto& plain = pictures[k];
    const auto& moved = pictures[k + 2];
    ASSERT_EQ(plain.size(), moved.size());
    // Two empty pictures would also be equal, so at least one mesh is required.
    ASSERT_FALSE(plain.empty());
    for (size_t m = 0; m < plain.size(); ++m) {
      ASSERT_EQ(plain[m].vertices.size(), moved[m].vertices.size());
      for (size_t i = 0; i < plain[m].vertices.size(); ++i) {
        // Target point (u, v) is scene point (10 − v, u).
        const generator_test::Vertex& p = plain[m].vertices[i];
        const generator_test::Vertex& q = moved[m].vertices[i];
        // For example, the target point (2, 3) has to lie at scene point (10 − 3, 2) = (7, 2).
        EXPECT_NEAR(p.px, 10.0 - q.py, 1e-3) << m << " " << i;
        EXPECT_NEAR(p.py, q.px, 1e-3) << m << " " << i;
        EXPECT_NEAR(p.pz, q.pz, 1e-3) << m << " " << i;
      }
    }
  }
}

TEST_F(BeamRenderer, DocumentValuesPastTheCapsKeepTheValueBefore) {
  Make("<shape_type value='tube'/><thunder_count value='2'/><h_division value='12'/>");
  renderer->SetIntegerParameter(R::rowCapDivision, 3);
  // Here kept is the value in force before the write. A refused value is dropped and not moved to
  // the nearest limit: one strand more than the maximum leaves 2, not the maximum. Negative values
  // matter because −1 read as unsigned would be 4294967295 and ask for that many.
  struct Case {
    uint32_t row;
    int32_t value;
    int32_t kept;
  };
  const Case cases[] = {
      {R::rowThunderCount, -1, 2},
      {R::rowThunderCount, int32_t(SSystem::kMaxBeamStrands) + 1, 2},
      {R::rowHDivision, -3, 12},
      {R::rowHDivision, int32_t(SSystem::kMaxBeamTubeDivisions) + 1, 12},
      {R::rowCapDivision, INT32_MIN, 3},
      {R::rowCapDivision, int32_t(SSystem::kMaxBeamTubeDivisions) + 1, 3},
      {R::rowColorDivision, -1, 4},
      {R::rowColorDivision, int32_t(SSystem::kMaxBeamColorLevels) + 1, 4},
  };
  for (const Case& c : cases) {
    renderer->SetIntegerParameter(c.row, c.value);
    EXPECT_EQ(renderer->GetIntegerParameter(c.row), c.kept) << "row " << c.row << " value " << c.value;
  }
  // 28 fixed rows and four levels of four rows each. The refused colour divisions have left the
  // row table alone too.
  EXPECT_EQ(renderer->GetParameterCount(), 28u + 4 * 4);
  renderer->SetIntegerParameter(R::rowThunderCount, int32_t(SSystem::kMaxBeamStrands));
  EXPECT_EQ(renderer->GetIntegerParameter(R::rowThunderCount), int32_t(SSystem::kMaxBeamStrands)) << "the cap itself";
}

TEST_F(BeamRenderer, ColourLevelsAreCutAndAppended) {
  Make("<color_level1 value='0.3'/><color_mul1 value='10 20 30'/><color_alpha1 value='0.5'/>");
  EXPECT_EQ(renderer->GetParameterCount(), 44u);
  // Level j starts at offset 4j. Offset 4 is therefore the position of level 1, and 15 = 3 × 4 + 3
  // the added colour of level 3.
  EXPECT_EQ(Utf8(renderer->GetParameterID(R::rowFirstLevel + 4)), "color_level1");
  EXPECT_EQ(Utf8(renderer->GetParameterID(R::rowFirstLevel + 15)), "color_add3");
  EXPECT_NEAR(renderer->GetScalarParameter(R::rowFirstLevel + 4), 0.3, 1e-6);
  // The alpha is stored as a byte, so 0.5 comes back as 128 / 255, about 0.502.
  EXPECT_NEAR(renderer->GetScalarParameter(R::rowFirstLevel + 5), 128.0 / 255.0, 1e-12) << "round(0.5 × 255)";
  EXPECT_EQ(renderer->GetVectorParameter(R::rowFirstLevel + 6).y, 20.0);
  renderer->SetIntegerParameter(R::rowColorDivision, 6);
  // Changing the number of levels changes the number of rows, so a count read earlier no longer
  // holds after the write.
  EXPECT_EQ(renderer->GetParameterCount(), 28u + 24);
  EXPECT_EQ(Utf8(renderer->GetParameterID(R::rowFirstLevel + 20)), "color_level5");
  EXPECT_EQ(renderer->GetScalarParameter(R::rowFirstLevel + 20), 0.0) << "a new level is zero";
  EXPECT_EQ(renderer->GetVectorParameter(R::rowFirstLevel + 22).x, 0.0);
  EXPECT_NEAR(renderer->GetScalarParameter(R::rowFirstLevel + 4), 0.3, 1e-6) << "the kept levels stay";
  // Cutting to one level leaves 2 × 1 − 1 = 1 vertex across the band, which has no width to draw.
  renderer->SetIntegerParameter(R::rowColorDivision, 1);
  EXPECT_EQ(renderer->GetParameterCount(), 32u);
  Spawn(3);
  item->GetPool().DrawBullets(nullptr);
  EXPECT_TRUE(Built().empty()) << "a band needs two levels";
  // Zero levels are accepted as well, and just the 28 fixed rows remain.
  renderer->SetIntegerParameter(R::rowColorDivision, 0);
  EXPECT_EQ(renderer->GetParameterCount(), 28u);
  renderer->SetIntegerParameter(R::rowColorDivision, 3);
  EXPECT_EQ(Utf8(renderer->GetParameterID(R::rowFirstLevel + 11)), "color_add2") << "the texts made once, reused";
}

TEST_F(BeamRenderer, Parameters) {
  Make("<shape_type value='tube'/><top_alpha value='3'/><tail_alpha value='-1'/><base_color_alpha value='0.2'/>"
       "<base_color_mul value='1 2 3'/><v_speed value='2'/>");
  EXPECT_EQ(Utf8(renderer->GetTag()), "beam_renderer");
  EXPECT_EQ(Utf8(renderer->GetCommandParameter(R::rowShapeType)), "tube");
  renderer->SetCommandParameter(R::rowShapeType, u"Band");
  // Names are compared with their case. Unlike the directions of the particle controller, an
  // unknown shape keeps the present one and does not fall back to a default.
  EXPECT_EQ(Utf8(renderer->GetCommandParameter(R::rowShapeType)), "tube") << "another text keeps the shape";
  EXPECT_EQ(renderer->GetScalarParameter(R::rowTopAlpha), 1.0) << "held to 0-1";
  EXPECT_EQ(renderer->GetScalarParameter(R::rowTailAlpha), 0.0);
  // 0.2 × 255 is exactly 51, so this alpha survives the rounding to a byte.
  EXPECT_NEAR(renderer->GetScalarParameter(R::rowBaseColorAlpha), 51.0 / 255.0, 1e-12);
  EXPECT_EQ(renderer->GetVectorParameter(R::rowBaseColorMul).z, 3.0);
  // Availability: a tube has no depth bias, cap divisions or colour levels.
  for (const uint32_t row : {uint32_t(R::rowZBias), uint32_t(R::rowCapDivision), uint32_t(R::rowColorDivision),
                             uint32_t(R::rowFirstLevel)}) {
    EXPECT_FALSE(renderer->IsParameterValidation(row)) << row;
  }
  EXPECT_TRUE(renderer->IsParameterValidation(R::rowHDivision));
  EXPECT_TRUE(renderer->IsParameterValidation(R::rowBaseColorMul));
  renderer->SetCommandParameter(R::rowShapeType, u"band");
  for (const uint32_t row : {R::rowHDivision, R::rowCapDivision, R::rowBaseColorAlpha, R::rowBaseColorMul,
                             R::rowBaseColorAdd}) {
    // The cap divisions are unavailable for the band as well as for the tube, although
    // SetIntegerParameter still accepts the row from code.
    EXPECT_FALSE(renderer->IsParameterValidation(row)) << row;
  }
  EXPECT_TRUE(renderer->IsParameterValidation(R::rowZBias));
  EXPECT_TRUE(renderer->IsParameterValidation(R::rowFirstLevel + 3));
  EXPECT_EQ(renderer->GetParameterAttributes(R::rowBaseColorAlpha), 0x2041u);
  EXPECT_EQ(renderer->GetParameterAttributes(R::rowColorDivision), 0x2011u);
  EXPECT_EQ(renderer->GetParameterAttributes(R::rowThunderCount), 0x1000u);
  EXPECT_EQ(renderer->GetParameterAttributes(R::rowFirstLevel + 1), 0x2041u);
  EXPECT_EQ(renderer->GetParameterAttributes(R::rowFirstLevel + 2), 0x2001u);
  EXPECT_EQ(Utf8(renderer->GetCategoryName(1)), "thunder settings");
  SSystem::SObjectArray<SSystem::SString> targets, shapes;
  ASSERT_TRUE(renderer->GetParameterEnumeration(R::rowRenderTarget, targets));
  ASSERT_EQ(targets.GetLength(), 1u) << "only the mesh buffers";
  EXPECT_EQ(Utf8(targets[0]->GetString()), "m");
  ASSERT_TRUE(renderer->GetParameterEnumeration(R::rowShapeType, shapes));
  EXPECT_EQ(shapes.GetLength(), 2u);

  // A path that names no item is reported; one that names another kind
  // binds but draws into nothing.
  Composition* c = compositions.back().get();
  renderer->SetCommandParameter(R::rowRenderTarget, u"nowhere");
  EXPECT_EQ(renderer->ResolveReferences(c, item, 0x2) & 0x2, 0x2u);
  renderer->SetCommandParameter(R::rowRenderTarget, u"b");
  EXPECT_EQ(renderer->GetMeshBuffer(), nullptr);
  // Bit 0x2 reports just a path without an item. The bullet item exists, so the wrong kind of
  // target goes unreported here and shows in GetMeshBuffer alone.
  EXPECT_EQ(renderer->ResolveReferences(c, item, 0x2) & 0x2, 0u);
  renderer->SetCommandParameter(R::rowRenderTarget, u"");
  EXPECT_EQ(renderer->ResolveReferences(c, item, 0x2) & 0x2, 0u);
  // The target is put back because the text written below has to carry it.
  renderer->SetCommandParameter(R::rowRenderTarget, u"m");

  // What is written reads back the same.
  renderer->SetIntegerParameter(R::rowColorDivision, 5);
  // Offset 16 is the position of level 4, a row that exists only since the division was raised to
  // 5. The two calls cannot be swapped.
  renderer->SetScalarParameter(R::rowFirstLevel + 16, 0.75);
  const std::string text = Written(*item);
  // The written text holds the bullet item alone, so the mesh buffer is added by hand. It names no
  // mode: binding does not ask whether the buffer is dynamic, drawing does.
  compositions.emplace_back(document.Instantiate(CompositionWith("<mesh_buffer id='m'/>" + text)));
  auto* again = vkl_cast<S3DBulletItemSerializer>(compositions.back()->FindItem(u"b"));
  ASSERT_NE(again, nullptr) << text;
  auto* read = vkl_cast<R>(again->GetControllerByID(u"r"));
  ASSERT_NE(read, nullptr) << text;
  EXPECT_EQ(read->GetColorDivision(), 5u) << text;
  EXPECT_NEAR(read->GetScalarParameter(R::rowFirstLevel + 16), 0.75, 1e-6) << text;
  EXPECT_EQ(read->GetScalarParameter(R::rowVSpeed), 2.0);
  EXPECT_NE(read->GetMeshBuffer(), nullptr) << text;
}

TEST_F(BeamRenderer, OnlyADynamicBufferIsDrawnInto) {
  for (const char* mode : {"static", "updatable"}) {
    // MakeWith already writes the dynamic mode. The mode given here comes later in the same
    // element and has to win over it.
    Make("", std::string("<dynamic_mesh value='") + mode + "'/>");
    Spawn(3);
    item->GetPool().DrawBullets(nullptr);
    EXPECT_TRUE(Built().empty()) << mode;
  }
  Make("");
  Spawn(3);
  renderer->SetFlags(renderer->GetFlags() | Controller::flagDisabled);
  item->GetPool().DrawBullets(nullptr);
  EXPECT_TRUE(Built().empty()) << "disabled";
  // The same bullet and buffer now give one mesh, so the empty result before was due to the flag
  // and nothing else.
  renderer->SetFlags(renderer->GetFlags() & ~Controller::flagDisabled);
  item->GetPool().DrawBullets(nullptr);
  EXPECT_EQ(Built().size(), 1u);
}

TEST_F(BeamRenderer, TheTextureScrollsWithTheBulletsAge) {
  Make("<v_speed value='2'/><v_scale value='0.5'/>");
  Bullet* b = Spawn(2);
  // The age is set by hand, as no update runs: 2 × 1.5 gives the offset of 3.
  b->age = 1.5f;
  item->GetPool().DrawBullets(nullptr);
  const auto built = Built();
  ASSERT_EQ(built.size(), 1u);
  // Vertex 3 is the centre of the first section, which has 7 vertices with the default four
  // levels.
  EXPECT_NEAR(built[0].vertices[3].v, 3.0, 1e-5) << "V offset = speed × age";
  // Neighbouring trail points differ by (0.5, 0.25, 1), a distance of about 1.146. At a scale of
  // 0.5 the texture moves on by about 0.573 per point.
  const double step = std::sqrt(0.25 + 0.0625 + 1.0) * 0.5;
  EXPECT_NEAR(built[0].vertices[7 + 3].v, 3.0 + step, 1e-5) << "then v scale × distance";
}

}  // namespace
