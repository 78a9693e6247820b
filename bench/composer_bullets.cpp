// A bullet item of 1,000 live bullets (trails of 10 points) drawn once per
// frame by a "bullet_drawer" (one point a bullet handed to a target that
// copies the arrays) and a band "beam_renderer" (a camera-facing ribbon of
// four colour levels along each trail, built into a dynamic mesh buffer
// emptied every frame), against the same point arrays and ribbon vertex
// and index arrays computed with glm in this file: the profile of every
// trail point, the facing from the point nearest to the camera, sections
// of seven vertices (positions, normals, texture coordinates, colours) and
// the grid's triangles, appended to arrays that keep their storage.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/s3d_bullet_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"
#include "particle_hand_over.h"

namespace {

using ZorvikGL::S3DBulletItemInterface;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DParticleRenderTarget;
using ZorvikGL::S3DParticleVector;
using ZorvikGL::S3DSceneComposer;
using ZorvikGL::S3DVector;
using ZorvikGL::ZGLColorEffect;
using Bullet = S3DBulletItemInterface::Bullet;

// Times one frame of bullet drawing in two ways over the same live bullets, which sit in a
// composition built once and shared by both cases. The engine case empties the mesh slot and lets
// the bullet pool draw through its controllers into the point target and the mesh buffer. The
// other case reads the bullets directly, fills plain arrays, and runs Profile and AddRibbon for
// each trail. Both hand their points to the same copying type, so that cost is in both times. The
// loops only draw and never spawn or move a bullet, so the work stays the same from frame to
// frame.
constexpr uint32_t kBullets = 1000;
// Has to agree with max_track_count in kDocument.
constexpr uint32_t kTrail = 10;

using Copied = particle_hand_over::CopiedParticles;

// Tag "bench_points": a point target at the origin that copies every array.
class BenchPoints : public S3DSceneComposer::ItemBasicSerializer, public S3DParticleRenderTarget {
  VKL_DECLARE_RUNTIME_CLASS(BenchPoints, S3DSceneComposer::ItemBasicSerializer, S3DParticleRenderTarget)

 public:
  using ZorvikGL::S3DScene::Item::operator new;
  using ZorvikGL::S3DScene::Item::operator delete;
  BenchPoints() : ItemBasicSerializer(u"bench_points", &ItemCommonSerializer::kItemTable) {}
  // Converts by way of Item, so the object is returned through its item base and not through the
  // render target base. The caller receives a raw new object.
  static VKLObject* Create() { return static_cast<ZorvikGL::S3DScene::Item*>(new BenchPoints); }

  bool GetAnimationDuration(double&) override { return false; }
  int32_t GetAnimationFrameCount() override { return 1; }
  void GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) override {
    matrix.SetIdentity();
    position = {0, 0, 0};
  }
  // Drops the last two arrays and copies the same four that DrawGlm passes to Take, which keeps
  // the two copies equal in work.
  void AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t* frames,
                       const ZGLColorEffect* colours, const float* sizes, const S3DParticleVector*,
                       const float*) override {
    copied.Take(count, positions, frames, colours, sizes);
  }
  // Goes with the empty AppendParticleInstances below: points handed over as instances would never
  // reach the copied arrays that DrawEngine reads.
  bool IsInstanceTarget() override { return false; }
  void AppendParticleInstances(uint32_t, const S3DParticleVector*, const ZorvikGL::S3DParticleInstanceEntry*,
                               const int32_t*, const ZGLColorEffect*, const ZorvikGL::S3DFloatMatrix*) override {}

  Copied copied;
};

const VKLRuntimeClass BenchPoints::m_RuntimeClass = {
    "BenchPoints", &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass, &BenchPoints::Create};
const VKLRuntimeClass* BenchPoints::GetRuntimeClass() const { return &m_RuntimeClass; }
// The const_cast only serves the call to the cast helper; the result is compared with null and
// nothing is written through it.
bool BenchPoints::IsKindOf(const VKLRuntimeClass* c) const {
  return VKLCastFrom(const_cast<BenchPoints*>(this), c) != nullptr;
}
void* BenchPoints::DynamicCast(const VKLRuntimeClass* c) { return VKLCastFrom(this, c); }

// The ids tie things together: the controllers name t and m as their render targets, and Setup
// looks up t, m and b with FindItem. Renaming one means changing both places.
const char kDocument[] =
    "<composition frames_per_sec='60' frame_scale='1'><space><children>"
    "<bench_points id='t'/><mesh_buffer id='m'><dynamic_mesh value='dynamic'/></mesh_buffer>"
    "<bullet id='b'><max_track_count value='10'/><bullet_life value='100000'/><controllers>"
    "<bullet_drawer id='d'><render_target value='t'/></bullet_drawer>"
    "<beam_renderer id='r'><render_target value='m'/></beam_renderer>"
    "</controllers></bullet></children></space></composition>";

// Bullet k's trail: a line away from the camera, each bullet beside the last.
glm::vec3 TrailPoint(uint32_t k, uint32_t i) {
  // Forty bullets to a row and 25 rows for 1,000 bullets. Bullet 41 at point 2 gives x = 1 - 20 +
  // 0.2 = -18.8, y = 1 - 12.5 + 0.1 = -11.4 and z = 41.
  return {float(k % 40) - 20.0f + 0.1f * float(i), float(k / 40) - 12.5f + 0.05f * float(i), 40.0f + 0.5f * float(i)};
}

// The composition with its 1,000 bullets, built once.
struct Setup {
  Setup() {
    SSystem::Initialize();
    // Static, so the address given to the manager outlives the manager. The tag must be registered
    // before CreateComposition, which meets bench_points in the document.
    static const ZorvikGL::S3DCompositionManager::Registration tag = {u"bench_points", &BenchPoints::m_RuntimeClass};
    manager.RegisterItem(&tag);
    SSystem::SXMLDocument document;
    // The size leaves out the literal's terminating zero.
    document.ReadDocument(reinterpret_cast<const uint8_t*>(kDocument), sizeof(kDocument) - 1, nullptr);
    for (SSystem::SXMLDocument* child : document.m_arrayChildren) {
      // Takes the first element child as the composition and passes over empty slots and other
      // kinds of node.
      if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
        info.ReadXML(*child);
        break;
      }
    }
    composer = std::make_unique<S3DSceneComposer>(&manager);
    composition.reset(composer->CreateComposition(&info, nullptr, false));
    // The three pointers found here are borrowed; the composition owns the items.
    points = vkl_cast<BenchPoints>(composition->FindItem(u"t"));
    buffer = vkl_cast<ZorvikGL::S3DMeshBufferItemSerializer>(composition->FindItem(u"m"));
    bullets = vkl_cast<ZorvikGL::S3DBulletItemSerializer>(composition->FindItem(u"b"));
    for (uint32_t k = 0; k < kBullets; ++k) {
      const glm::vec3 p = TrailPoint(k, 0);
      Bullet* b = bullets->GetPool().SpawnBullet({p.x, p.y, p.z}, {0, 0, -1}, 1.0f + 0.001f * float(k), nullptr);
      b->trailCount = kTrail;
      // Runs from 200 to 255, so trails differ in opacity while each value still fits in a byte.
      b->opacity = 200 + k % 56;
      // Writes eleven points, one more than trailCount. DrawGlm reads the first ten of them.
      for (uint32_t i = 0; i <= kTrail; ++i) {
        const glm::vec3 q = TrailPoint(k, i);
        b->Trail()[i] = {q.x, q.y, q.z};
      }
    }
  }
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer::CompositionInfo info;
  std::unique_ptr<S3DSceneComposer> composer;
  std::unique_ptr<S3DSceneComposer::Composition> composition;
  BenchPoints* points = nullptr;
  ZorvikGL::S3DMeshBufferItemSerializer* buffer = nullptr;
  ZorvikGL::S3DBulletItemSerializer* bullets = nullptr;
};

Setup& TheSetup() {
  // Allocated and never deleted, so no engine object is torn down during static destruction at
  // exit.
  static Setup* setup = new Setup;
  return *setup;
}

void DrawEngine(benchmark::State& state) {
  Setup& s = TheSetup();
  ZorvikGL::S3DVertexBuffer* slot = s.buffer->GetSlotBuffer(0);
  for (auto _ : state) {
    // Without this the ribbons of each frame would pile up behind those of the last, and the
    // vertex counter would grow with the iterations.
    slot->ClearBuffer();
    s.bullets->GetPool().DrawBullets(nullptr);
    benchmark::DoNotOptimize(s.points->copied.positions.data());
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] = double(slot->CountOfTotalVertices());
  state.SetItemsProcessed(int64_t(state.iterations()) * kBullets);
}

// The peer's vertex arrays, one set for every ribbon of a frame.
struct Ribbons {
  // The four vertex arrays grow in step, one entry each per vertex. AddRibbon relies on this when
  // it takes the first index of a ribbon from the size of positions alone.
  std::vector<glm::vec4> positions, normals;
  std::vector<glm::vec2> uvs;
  std::vector<ZGLColorEffect> colours;
  std::vector<uint32_t> indices;
  void Clear() {
    positions.clear(), normals.clear(), uvs.clear(), colours.clear(), indices.clear();
  }
};

// The beam's default profile at trail point x: width and opacity.
void Profile(float x, uint32_t opacity, float& width, uint32_t& alpha) {
  // Scales opacity to 256 steps: 200 becomes 201 and 255 becomes 256. The result can thus exceed a
  // byte, and AddRibbon caps it.
  const double a = double(std::min(opacity + 1, 256u));
  // Width grows from 0 to 1 over the first step, eases to 0.8 at x = 4 and falls to 0 at x = 10,
  // with alpha fading over that last stretch only. For opacity 255 at x = 7, t is 0.5, so the
  // width is 0.4 and alpha is 128.
  if (x <= 1.0f) {
    width = x;
    alpha = uint32_t(std::nearbyint(a));
  } else if (x <= 4.0f) {
    width = 1.0f + (x - 1.0f) / 3.0f * -0.2f;
    alpha = uint32_t(a);
  } else {
    const double t = (x - 4.0) / 6.0;
    width = float(0.8 + t * -0.8);
    alpha = uint32_t(std::nearbyint((1.0 - t) * a));
  }
}

constexpr uint32_t kLevels = 4;
// Distances from the centre line as fractions of the half width, centre first and edge last.
constexpr float kLevelPositions[kLevels] = {0.0f, 0.25f, 0.5f, 1.0f};
// The top byte of each first word does not reach the output, because AddRibbon replaces it with
// the alpha of the trail point. The levels then differ in the second word only.
constexpr ZGLColorEffect kLevelColours[kLevels] = {
    {0xFFFFFFFFu, 0x00FFFFFFu}, {0xFFFFFFFFu, 0x0000FFFFu}, {0xFFFFFFFFu, 0x000000FFu}, {0x00FFFFFFu, 0u}};

// Needs at least two points, with no two neighbours equal: p[1] is read unconditionally and each
// segment is divided by its length. A trail that doubles straight back would also give a zero
// tangent to normalize.
void AddRibbon(Ribbons& out, const glm::vec3* p, const float* widths, const uint32_t* alphas, uint32_t m) {
  // The facing: from the camera at the origin to the nearest point, plus
  // its forward axis.
  uint32_t nearest = 0;
  for (uint32_t i = 1; i < m; ++i) {
    if (glm::length(p[i]) < glm::length(p[nearest])) {
      nearest = i;
    }
  }
  const glm::vec3 view = glm::normalize(p[nearest] + glm::vec3(0, 0, 1));
  const glm::vec3 normal = -view;
  // With four levels a section is seven vertices, the centre being shared by both sides. The base
  // offsets the indices past earlier ribbons: with ten points each, the third ribbon starts at
  // vertex 140.
  const uint32_t section = 2 * kLevels - 1, base = uint32_t(out.positions.size());
  glm::vec3 t = glm::normalize(p[1] - p[0]);
  float v = 0.0f;
  for (uint32_t i = 0; i < m; ++i) {
    glm::vec3 tangent = t;
    float length = 0.0f;
    // An inner point takes the normalized sum of the incoming and outgoing directions, so the
    // ribbon bends evenly at a joint. The first point has t equal to its own segment, and the last
    // keeps the incoming direction and a length of 0.
    if (i + 1 < m) {
      glm::vec3 s = p[i + 1] - p[i];
      length = glm::length(s);
      s /= length;
      tangent = glm::normalize(t + s);
      t = s;
    }
    const glm::vec3 side = glm::normalize(glm::cross(view, tangent));
    for (uint32_t k = 0; k < section; ++k) {
      // Maps k = 0 to 6 onto j = -3 to 3, and the level is the distance from the middle: k = 0 is
      // the edge on the negative side, k = 3 the centre and k = 6 the opposite edge.
      const int j = int(k) - int(kLevels - 1);
      const uint32_t level = uint32_t(std::abs(j));
      const glm::vec3 at = p[i] + side * (float(j < 0 ? -1 : 1) * kLevelPositions[level] * widths[i]);
      out.positions.emplace_back(at, 0.0f);
      out.normals.emplace_back(normal, 0.0f);
      out.uvs.emplace_back(float(k) / float(2 * kLevels - 2), v);
      ZGLColorEffect c = kLevelColours[level];
      // The cap matters: Profile can return 256, and 256 shifted left by 24 wraps to 0 in 32 bits,
      // which would make the most opaque point fully transparent.
      c.rgbMul = (c.rgbMul & 0x00FFFFFFu) | (std::min(alphas[i], 255u) << 24);
      out.colours.push_back(c);
    }
    // Added after the section is written, so v is the trail length up to that point. Here each
    // segment is about 0.512 long, and the tenth section gets v of about 4.61.
    v += length;
  }
  for (uint32_t row = 0; row + 1 < m; ++row) {
    for (uint32_t column = 0; column + 1 < section; ++column) {
      // Joins each section to the next: with base 0, the first cell gives triangles 0, 7, 1 and 1,
      // 7, 8. Ten points make 9 × 6 cells, or 324 indices a ribbon.
      const uint32_t a = base + row * section + column, b = a + section;
      out.indices.insert(out.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  }
}

void DrawGlm(benchmark::State& state) {
  Setup& setup = TheSetup();
  // Gathered once outside the timed loop. The pointers hold because the pool is not changed while
  // drawing, and the loop indexes kBullets of them, so the pool must have that many.
  std::vector<const Bullet*> bullets;
  for (const Bullet* b : setup.bullets->GetPool().GetBullets()) {
    bullets.push_back(b);
  }
  Copied copied;
  std::vector<S3DParticleVector> positions(kBullets);
  std::vector<int32_t> frames(kBullets);
  std::vector<ZGLColorEffect> colours(kBullets);
  std::vector<float> sizes(kBullets);
  Ribbons ribbons;
  glm::vec3 points[kTrail + 1];
  float widths[kTrail + 1];
  uint32_t alphas[kTrail + 1];
  for (auto _ : state) {
    ribbons.Clear();
    for (uint32_t k = 0; k < kBullets; ++k) {
      const Bullet& b = *bullets[k];
      positions[k] = {float(b.position.x), float(b.position.y), float(b.position.z), 0.0f};
      frames[k] = 0;
      // Opacity goes into the top byte over white: 200 gives 0xC8FFFFFF.
      colours[k] = {0x00FFFFFFu | (std::min(b.opacity, 255u) << 24), 0u};
      sizes[k] = b.thickness;
    }
    copied.Take(kBullets, positions.data(), frames.data(), colours.data(), sizes.data());
    for (uint32_t k = 0; k < kBullets; ++k) {
      const Bullet& b = *bullets[k];
      // With trailCount at 10 this is min(10, 11) = 10, which also keeps the writes inside the
      // local arrays of eleven.
      const uint32_t m = std::min(kTrail, b.trailCount + 1);
      const S3DVector* trail = const_cast<Bullet&>(b).Trail();
      for (uint32_t i = 0; i < m; ++i) {
        points[i] = {float(trail[i].x), float(trail[i].y), float(trail[i].z)};
        Profile(float(i), b.opacity, widths[i], alphas[i]);
        // Profile gives a relative width; the thickness of the bullet turns it into the half width
        // that AddRibbon uses on either side.
        widths[i] *= b.thickness;
      }
      AddRibbon(ribbons, points, widths, alphas, m);
    }
    benchmark::DoNotOptimize(copied.positions.data());
    benchmark::DoNotOptimize(ribbons.positions.data());
    benchmark::ClobberMemory();
  }
  // Holds the last frame only, since the arrays are cleared at the start of each: 1,000 ribbons ×
  // 10 sections × 7 vertices = 70,000.
  state.counters["vertices"] = double(ribbons.positions.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * kBullets);
}

struct Engine {};
struct Glm {};

template <class Subject>
void BM_DrawBullets(benchmark::State& state) {
  // Only the chosen branch is instantiated, and any subject other than Engine takes the glm path.
  if constexpr (std::is_same_v<Subject, Engine>) {
    DrawEngine(state);
  } else {
    DrawGlm(state);
  }
}

BENCHMARK_TEMPLATE(BM_DrawBullets, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DrawBullets, Glm)->Unit(benchmark::kMillisecond);

}  // namespace
