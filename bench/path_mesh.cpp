// The path mesh generator against the same frame chain and vertex placement
// written with glm: a bent 40-record loop (scales, twists and colours per
// record) sampled 64 steps a segment, and a 12-vertex strip laid 10,000
// times along it. The engine builds through S3DMeshBezierPathController
// into a render buffer that is cleared each time; the peer keeps its frames
// in glm 0.9.9 vectors and quaternions (glm::rotation for the turn between
// tangents, glm::quat_cast for the orientation, an nlerp between frames)
// and writes the same vertices into vectors whose capacity it keeps. Both
// lay the same number of units, checked before the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <glm/glm.hpp>
#include <string>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_common_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_bezier_path_controller.h"

namespace {

using ZorvikGL::S3DMeshBezierPathController;
using ZorvikGL::S3DPathRecord;
using ZorvikGL::S3DSceneComposer;

constexpr uint32_t kRecords = 40;
// The strips to lay; the unit length is derived from this, and a run that gives another count is
// refused before timing.
constexpr uint32_t kUnits = 10000;
constexpr float kZs[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};

std::vector<S3DPathRecord> Loop() {
  std::vector<S3DPathRecord> records;
  for (uint32_t i = 0; i < kRecords; ++i) {
    const float a = float(i) * 0.4f, r = 20.0f + 3.0f * std::sin(float(i));
    const float x = r * std::cos(a), y = 2.0f * std::sin(3.0f * a), z = r * std::sin(a);
    const float tx = -std::sin(a) * 2.5f, tz = std::cos(a) * 2.5f;
    // The handles lie equally far on opposite sides of the point, so the tangent keeps its
    // direction from one segment into the next. Scale z stays 1, so a unit covers exactly its own
    // length of arc, which the unit count relies on. The colour step never carries between
    // channels: the fastest one ends at 128 + 39 * 3 = 245.
    records.push_back({{x, y, z}, {x - tx, y, z - tz}, {x + tx, y, z + tz},
                       {1.0f + 0.1f * float(i % 3), 1.0f + 0.05f * float(i % 2), 1.0f}, float(i % 5) * 10.0f,
                       0xFF808080u + i * 0x010203u, 0});
  }
  return records;
}

ZorvikGL::S3DModelBuffer* Strip() {
  static ZorvikGL::S3DModelBuffer* model = [] {
    auto* m = new ZorvikGL::S3DModelBuffer;
    std::vector<ZorvikGL::S3DVertexPosition> positions, normals;
    // Vertices go in by ascending z, two per step; Glm::Place repeats this layout and depends on
    // the order.
    for (float z : kZs) {
      positions.push_back({-0.5f, 0.1f, z, 1.0f});
      positions.push_back({0.5f, 0.1f, z, 1.0f});
      normals.push_back({0, 1, 0, 0});
      normals.push_back({0, 1, 0, 0});
    }
    std::vector<uint32_t> indices;
    for (uint32_t k = 0; k + 1 < std::size(kZs); ++k) {
      // Two triangles per quad between neighbouring z steps: k = 0 gives 0, 1, 2 and 1, 3, 2.
      indices.insert(indices.end(), {2 * k, 2 * k + 1, 2 * k + 2, 2 * k + 1, 2 * k + 3, 2 * k + 2});
    }
    m->AddIndexedTriangleList(nullptr, 0, unsigned(indices.size() / 3), unsigned(positions.size()), positions.data(),
                              normals.data(), nullptr, nullptr, indices.data());
    m->m_mapMeshGroup.Insert(u"strip", ZorvikGL::S3DModelBuffer::MeshGroup{0, 1, {0, 0, 0}});
    return m;
  }();
  return model;
}

class StripDocument : public S3DSceneComposer {
 public:
  // Ignores the name, so whatever model the controller asks this document for is the strip.
  ZorvikGL::S3DModelBuffer* GetAssetModel(const char16_t*) override { return Strip(); }
};
// Stands in for a scene item: it carries its own document, so the controller can reach the strip
// without a loaded scene.
class StripItem : public S3DSceneComposer::ItemBasicSerializer {
 public:
  StripItem() : ItemBasicSerializer(u"item", &S3DSceneComposer::ItemCommonSerializer::kItemTable) {}
  S3DSceneComposer* GetComposer() override { return &document; }
  StripDocument document;
};

// The arc length of the loop, for a unit length that gives kUnits units.
double ArcLength(const std::vector<S3DPathRecord>& records) {
  ZorvikGL::S3DEncodedTransformArray path;
  path.SetRecords(uint32_t(records.size()), records.data());
  std::vector<S3DMeshBezierPathController::Frame> frames;
  S3DMeshBezierPathController::BuildFrames(path, frames);
  return frames.back().arc;
}

struct Engine {
  StripItem* item = new StripItem;  // owns the controller
  S3DMeshBezierPathController* controller = new S3DMeshBezierPathController;
  ZorvikGL::S3DRenderBuffer buffer;

  explicit Engine(const std::vector<S3DPathRecord>& records, double unit) {
    item->AddController(controller);
    controller->SetCommandParameter(S3DMeshBezierPathController::rowRefModel, u"strip");
    controller->SetCommandParameter(S3DMeshBezierPathController::rowFirstMesh, u"strip");
    controller->SetScalarParameter(S3DMeshBezierPathController::rowUnitLength, unit);
    ZorvikGL::S3DEncodedTransformArray path;
    path.SetRecords(uint32_t(records.size()), records.data());
    // The first call, without a buffer, only yields the size; the second fills the block.
    std::vector<uint8_t> block(path.GetBinary(nullptr, 0));
    path.GetBinary(block.data(), uint32_t(block.size()));
    controller->SetBinaryParameter(S3DMeshBezierPathController::rowPath, block.data(), uint32_t(block.size()));
  }
  void Run() {
    // Without clearing, the vertices of earlier runs would stay in the buffer and Build would
    // count their units too.
    buffer.ClearBuffer();
    ZorvikGL::S3DVertexBufferInterface* buffers[] = {&buffer};
    controller->BuildMesh(nullptr, item, buffers, 1);
  }
  uint64_t Build() {
    Run();
    return buffer.CountOfTotalVertices() / (2 * std::size(kZs));
  }
};

struct Glm {
  // One sample of the path. "arc" is the length from the path's start to this point, "piece" the
  // straight distance to the next sample and "direction" the way there. The final frame has no
  // next sample: its piece stays 0 and its direction stays the tangent.
  struct Frame {
    glm::vec3 point, direction;
    double piece, arc;
    glm::quat q;
    glm::vec3 scale;
    uint32_t colour;
  };
  std::vector<S3DPathRecord> records;
  double unit;
  std::vector<Frame> frames;
  std::vector<glm::vec4> positions, normals;
  std::vector<uint32_t> colours, indices;

  Glm(const std::vector<S3DPathRecord>& r, double u) : records(r), unit(u) {}

  static glm::vec3 G(const ZorvikGL::S3DFloatVector& v) { return {v.x, v.y, v.z}; }
  static uint32_t Blend(uint32_t s, uint32_t r, double t) {
    // With t in steps of 1/64 the two weights are exact and add up to 256. Each product is cut
    // down separately: channels 128 and 131 at t = 0.25 give (128 * 192 >> 8) + (131 * 64 >> 8) =
    // 96 + 32 = 128.
    const uint32_t ws = uint32_t((1.0 - t) * 256.0), wr = uint32_t(t * 256.0);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      out |= std::min(255u, (((s >> shift) & 255) * ws >> 8) + (((r >> shift) & 255) * wr >> 8)) << shift;
    }
    return out;
  }
  // Samples the segments into frames, giving 39 * 64 + 1 = 2497 for the 40 records. With fewer
  // than two records there are no frames, and Build needs at least one.
  void Chain() {
    frames.clear();
    glm::quat f(1, 0, 0, 0);
    glm::vec3 previous(0, 0, 1);
    double arc = 0;
    for (uint32_t k = 0; k + 1 < records.size(); ++k) {
      const S3DPathRecord &s = records[k], &r = records[k + 1];
      const glm::vec3 p0 = G(s.point), p1 = G(s.outgoing), p2 = G(r.incoming), p3 = G(r.point);
      // Sample 0 of a later segment is sample 64 of the one before, so it is skipped; a repeated
      // point would add a piece of length 0.
      for (uint32_t i = k == 0 ? 0 : 1; i <= 64; ++i) {
        const float t = float(i) / 64, u = 1 - t;
        const glm::vec3 point = p0 * (u * u * u) + p1 * (3 * t * u * u) + p2 * (3 * t * t * u) + p3 * (t * t * t);
        glm::vec3 tangent = (p1 - p0) * (u * u) + (p2 - p1) * (2 * t * u) + (p3 - p2) * (t * t);
        // A vanishing tangent cannot be normalized; the previous one is used instead, which makes
        // the turn below an identity.
        if (glm::length(tangent) < 1e-5f) {
          tangent = previous;
        }
        const glm::vec3 dir = glm::normalize(tangent);
        // Adds the smallest turn from the old tangent to the new one, so the frame gains no roll
        // of its own. The twist goes into q only: put into f, it would pile up from sample to
        // sample.
        f = frames.empty() ? glm::rotation(glm::vec3(0, 0, 1), dir) : glm::rotation(glm::normalize(previous), dir) * f;
        const float twist = (s.twist + (r.twist - s.twist) * t) * float(M_PI / 180);
        const glm::quat q = f * glm::angleAxis(twist, glm::vec3(0, 0, 1));
        if (!frames.empty()) {
          // The previous frame's piece is known only now that the next point exists, and must be
          // added to arc before this frame is stored.
          Frame& last = frames.back();
          last.piece = glm::length(point - last.point);
          if (last.piece > 0) {
            last.direction = (point - last.point) / float(last.piece);
          }
          arc += last.piece;
        }
        const glm::vec3 scale = glm::mix(G(s.scale), G(r.scale), t);
        // The orientation's sign may flip on its way through the matrix, which Place allows for.
        // Scale z is kept positive because Place and Build divide by it.
        frames.push_back({point, dir, 0.0, arc, glm::quat_cast(glm::mat3_cast(q)),
                          {scale.x, scale.y, std::max(std::fabs(scale.z), 1e-5f)}, Blend(s.colour, r.colour, t)});
        previous = tangent;
      }
    }
  }
  // Lays one strip from arc position b, which lies in the piece of frame a. The pair z0, a0 says
  // that model height z0 sits at arc a0, and it moves on at each frame passed. Say b = 0, the next
  // frame is at arc 0.3 and the scales are 2, then 1: z = 0.2 first gives 0.4, past 0.3, so z0
  // becomes 0.15, a0 becomes 0.3 and the vertex lands at 0.35. The walk only goes forward.
  void Place(uint32_t a, double b) {
    const uint32_t last = uint32_t(frames.size() - 1);
    uint32_t f = a;
    double z0 = 0, a0 = b;
    for (uint32_t v = 0; v < 2 * std::size(kZs); ++v) {  // the strip's vertices are in ascending z
      const float z = kZs[v / 2], x = v % 2 == 0 ? -0.5f : 0.5f;
      double at = (z - z0) * frames[f].scale.z + a0;
      while (f < last && at > frames[f + 1].arc) {
        z0 += (frames[f + 1].arc - a0) / frames[f].scale.z;
        a0 = frames[++f].arc;
        at = (z - z0) * frames[f].scale.z + a0;
      }
      // On the final frame h and n are the same and t is 0, so vertices beyond the path's end run
      // straight on along its tangent.
      const Frame &h = frames[f], &n = frames[std::min(f + 1, last)];
      const double along = at - h.arc;
      const float t = h.piece > 0 ? float(std::clamp(along / h.piece, 0.0, 1.0)) : 0.0f;
      // q and -q are the same rotation; negating one when the dot product is negative blends along
      // the shorter way.
      const glm::quat q = glm::normalize(glm::dot(h.q, n.q) < 0 ? n.q * t - h.q * (1 - t) : n.q * t + h.q * (1 - t));
      const glm::mat3 m = glm::mat3_cast(q);
      const glm::vec3 s = glm::mix(h.scale, n.scale, t);
      positions.emplace_back(m * glm::vec3(s.x * x, s.y * 0.1f, 0) + h.point + h.direction * float(along), 0);
      normals.emplace_back(m * glm::vec3(0, 1, 0), 0);
      colours.push_back(h.colour);
    }
    for (uint32_t k = 0; k + 1 < std::size(kZs); ++k) {
      indices.insert(indices.end(), {2 * k, 2 * k + 1, 2 * k + 2, 2 * k + 1, 2 * k + 3, 2 * k + 2});
    }
  }
  void Run() { Build(); }
  uint64_t Build() {
    positions.clear(), normals.clear(), colours.clear(), indices.clear();
    Chain();
    const double total = frames.back().arc;
    const uint32_t last = uint32_t(frames.size() - 1);
    uint32_t a = 0, units = 0;
    double b = 0;
    for (;;) {
      double remaining = unit, position = b;
      uint32_t j = a;
      // Uses up the unit's model length piece by piece, each at its own frame's scale, until the
      // rest fits into piece j. The next unit then starts there, at arc e.
      while (j < last && remaining * frames[j].scale.z > frames[j].arc + frames[j].piece - position) {
        remaining -= (frames[j].arc + frames[j].piece - position) / frames[j].scale.z;
        position = frames[++j].arc;
      }
      const double e = position + remaining * frames[j].scale.z;
      Place(a, b);
      ++units;
      // The unit that reaches or crosses the end is still laid and counted.
      if (!(e < total)) {
        return units;
      }
      a = j, b = e;
    }
  }
};

template <class Subject>
void BM_PathMesh(benchmark::State& state) {
  SSystem::Initialize();
  const std::vector<S3DPathRecord> records = Loop();
  // The half unit keeps rounding from changing the count: 9,999 units end just short of the path's
  // end, and the 10,000th starts before it and ends half a unit past it.
  const double unit = ArcLength(records) / (kUnits - 0.5);
  // Both subjects are built on the first call and kept, so later calls of this instantiation reuse
  // them and the capacity of their vectors.
  static Engine* engine = new Engine(records, unit);
  static Glm* glm = new Glm(records, unit);
  const uint64_t a = engine->Build(), b = glm->Build();
  if (a != b || a != kUnits) {
    state.SkipWithError(("the subjects lay different unit counts: " + std::to_string(a) + " and " + std::to_string(b)).c_str());
    return;
  }
  Subject* subject = nullptr;
  // Resolved at compile time, since the branch for the other type would not compile.
  if constexpr (std::is_same_v<Subject, Engine>) {
    subject = engine;
  } else {
    subject = glm;
  }
  for (auto _ : state) {
    subject->Run();
    benchmark::ClobberMemory();
  }
  state.counters["units"] = double(a);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_PathMesh, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PathMesh, Glm)->Unit(benchmark::kMillisecond);
