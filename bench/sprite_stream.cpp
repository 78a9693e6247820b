// A stored sprite tree against Boost.Serialization: 10,000 sprites (a root,
// 100 children with 99 children each... 10,000 in all), each with an ID, a
// parameter block, three vertices and an action with a four-point move
// curve, written through the object stream into memory and read back,
// against Boost's binary archive writing and reading an equivalent tree of
// plain structs (the same fields, the children held by value).
#include <benchmark/benchmark.h>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_action.h"

namespace {

using namespace ZorvikGL;

// Times writing and reading back one sprite tree in two formats and reports the stored size of
// each. MakeTree and MakeNodeTree number their sprites in the same order, parent before children,
// and derive the values from that number, so sprite n matches on both sides. Each tree is built
// once, before the timed loop; each iteration starts with an empty buffer, writes, notes the size
// and reads back. A field or count changed on one side has to change on the other, or the results
// stop being comparable.
constexpr int kBranches = 100;
constexpr int kLeaves = 99;

// ---- The engine's tree ----

ZGLSprite* MakeSprite(int index) {
  auto* sprite = new ZGLSprite;
  const std::string id = "sprite" + std::to_string(index);
  sprite->SetID(std::u16string(id.begin(), id.end()).c_str());
  ZGLSprite::Parameter p = sprite->GetParameter();
  p.vDst = {index * 1.5, index * 0.25, 0};
  // Both wrap with the sprite's number: sprite 300 gets angle 300 and transparency 44.
  p.zAngle = index % 360;
  p.nTransparency = index % 256;
  const S2DVector vertices[3] = {{0, 0}, {16, 0}, {0, 16}};
  p.countVertex = 3;
  // The array lives on this call's stack, so the pointer is good only until the return.
  p.pVertices = const_cast<S2DVector*>(vertices);
  sprite->SetParameter(p);
  auto* action = new ZGLSpriteAction;
  action->m_msecDuration = 1000;
  action->m_type = ZGLSprite::Action::typeLoop;
  action->m_flagsSet = ZGLSprite::Action::flagMove;
  action->m_curveMove.SetLength(4);
  for (unsigned i = 0; i < 4; ++i) {
    // Sprite 2 gets the points (2, 0), (12, 5), (22, 10) and (32, 15).
    action->m_curveMove[i] = {index + 10.0 * i, 5.0 * i, 0.0};
  }
  sprite->AddAction(action);
  return sprite;
}

std::unique_ptr<ZGLSprite> MakeTree() {
  SSystem::Initialize();
  std::unique_ptr<ZGLSprite> root(MakeSprite(0));
  int index = 1;
  for (int b = 0; b < kBranches; ++b) {
    // Numbers run on across branches: the first branch is sprite 1 with leaves 2 to 100, the
    // second is sprite 101, and the last leaf is 10000.
    ZGLSprite* branch = MakeSprite(index++);
    for (int l = 0; l < kLeaves; ++l) {
      branch->AddOwnedChild(MakeSprite(index++));
    }
    root->AddOwnedChild(branch);
  }
  return root;
}

// ---- The same tree as plain structs for Boost ----

struct Curve3 {
  std::vector<double> points;  // x, y, z each
  template <class Archive>
  void serialize(Archive& archive, unsigned) {
    archive& points;
  }
};

struct Action {
  uint32_t type = 0, delay = 0, time = 0, wait = 0, duration = 0, set = 0, add = 0;
  Curve3 move;
  std::vector<double> center, zoom, angle, transparency, filter;
  template <class Archive>
  void serialize(Archive& archive, unsigned) {
    // operator& writes with an output archive and reads with an input one, so this one list fixes
    // the stored order for both directions. Vectors that MakeNode leaves empty still store their
    // counts.
    archive& type& delay& time& wait& duration& set& add& move& center& zoom& angle& transparency& filter;
  }
};

struct Parameter {
  uint32_t flags = 16, spriteFlags = 0;
  double x = 0, y = 0, z = 0, cx = 0, cy = 0, angle = 0, cross = 90;
  int32_t transparency = 0, filter = 0, filter2 = 0;
  uint32_t color = 0;
  std::vector<float> vertices;
  template <class Archive>
  void serialize(Archive& archive, unsigned) {
    archive& flags& spriteFlags& x& y& z& cx& cy& angle& cross& transparency& filter& filter2& color& vertices;
  }
};

struct Node {
  Parameter param, base;
  uint64_t flagsUI = 0;
  int32_t rect[4] = {0, 0, 0, 0};
  uint32_t visible = 1;
  int32_t priority = 0;
  std::vector<uint16_t> id;
  std::vector<Action> actions;
  // A vector may be declared with the enclosing type while that is still incomplete, which lets
  // the tree nest by value.
  std::vector<Node> children;
  template <class Archive>
  void serialize(Archive& archive, unsigned) {
    archive& param& flagsUI& rect& visible& priority& id& actions& base& children;
  }
};

Node MakeNode(int index) {
  Node node;
  const std::string id = "sprite" + std::to_string(index);
  node.id.assign(id.begin(), id.end());
  node.param.x = index * 1.5;
  node.param.y = index * 0.25;
  node.param.angle = index % 360;
  node.param.transparency = index % 256;
  node.param.vertices = {0, 0, 16, 0, 0, 16};
  // Copied only once param is filled in; any earlier and base would keep the defaults.
  node.base = node.param;
  Action action;
  action.duration = 1000;
  action.type = 1;
  action.set = 7;
  for (int i = 0; i < 4; ++i) {
    action.move.points.insert(action.move.points.end(), {index + 10.0 * i, 5.0 * i, 0.0});
  }
  node.actions.push_back(action);
  return node;
}

Node MakeNodeTree() {
  Node root = MakeNode(0);
  int index = 1;
  for (int b = 0; b < kBranches; ++b) {
    Node branch = MakeNode(index++);
    for (int l = 0; l < kLeaves; ++l) {
      branch.children.push_back(MakeNode(index++));
    }
    // Moved, since a copy would duplicate all 99 leaves.
    root.children.push_back(std::move(branch));
  }
  return root;
}

void BM_SpriteStream(benchmark::State& state) {
  std::unique_ptr<ZGLSprite> tree = MakeTree();
  uint64_t bytes = 0;
  for (auto _ : state) {
    SSystem::SSmartBuffer file;
    ZGLObject::WriteObjectToStream(tree.get(), &file);
    bytes = file.GetLength();
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    // Owned by the iteration, so freeing the tree just read is timed as well.
    std::unique_ptr<ZGLObject> read(ZGLObject::ReadObjectFromStream(&file));
    if (read == nullptr) {
      state.SkipWithError("the tree did not read back");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_BoostBinaryArchive(benchmark::State& state) {
  const Node tree = MakeNodeTree();
  uint64_t bytes = 0;
  for (auto _ : state) {
    std::stringstream stream;
    {
      // The inner block destroys the archive, completing its output, before the stream is measured
      // and read.
      boost::archive::binary_oarchive out(stream);
      out << tree;
    }
    bytes = stream.str().size();
    Node read;
    boost::archive::binary_iarchive in(stream);
    in >> read;
    benchmark::DoNotOptimize(read.children.size());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_SpriteStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoostBinaryArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
