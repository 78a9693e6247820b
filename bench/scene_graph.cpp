// One frame's walk over a scene graph of about 100,000 nodes: a root with
// ten spaces, each with ten, each with ten (1,111 spaces, every one rotated
// and moved), and 99 items under each of the 1,000 deepest spaces (99,000
// items, each rotated and moved). Ours: the space tree's update (every item
// asks for its per-frame hook) and the walk that hands every item its
// global transformation.
// The peer: OpenSceneGraph's update traversal and cull traversal (a camera
// that sees the whole graph, so every leaf's model-view matrix is formed
// and its drawable put in a render bin) over the same tree of
// MatrixTransform groups, each item a MatrixTransform over one shared
// geode (argument 1: with the default small-feature culling, which drops
// the small leaves before binning). The counters give the nodes walked and
// a checksum of the item positions, the same on both sides.
#include <benchmark/benchmark.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>
#include <osgUtil/UpdateVisitor>

#include <cmath>
#include <memory>
#include <vector>

#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace {

using namespace ZorvikGL;

constexpr int kFanOut = 10;
constexpr int kLevels = 3;
constexpr int kItemsPerLeaf = 99;

// A rotation about a tilted axis and a translation, from an index.
struct Placement {
  S3DMatrix matrix;
  S3DVector position;
};

Placement PlacementOf(int index, double spread) {
  const double angle = 0.37 * index;
  const double c = std::cos(angle), s = std::sin(angle);
  // About z, then a fixed tilt about x (column vectors: tilt × turn).
  const S3DMatrix turn{c, -s, 0, s, c, 0, 0, 0, 1};
  const double tc = std::cos(0.3), ts = std::sin(0.3);
  const S3DMatrix tilt{1, 0, 0, 0, tc, -ts, 0, ts, tc};
  Placement placement;
  tilt.Multiply(placement.matrix, turn);
  placement.position = {spread * std::sin(1.7 * index), spread * std::cos(2.3 * index), spread * 0.5};
  return placement;
}

osg::Matrixd OsgMatrixOf(const Placement& placement) {
  // OpenSceneGraph's matrices act on row vectors: the transpose, with the
  // translation in the last row.
  const S3DMatrix& m = placement.matrix;
  const S3DVector& p = placement.position;
  return osg::Matrixd(m.m11, m.m21, m.m31, 0, m.m12, m.m22, m.m32, 0, m.m13, m.m23, m.m33, 0, p.x, p.y, p.z, 1);
}

// An item that takes part in the update.
class UpdatedItem : public S3DScene::Item {
 public:
  UpdatedItem() { m_flags = flagDraw | flagUpdate; }
  void Update(S3DScene*, uint32_t elapsedMs) override { m_nListenerValue += elapsedMs; }
};

struct EngineTree {
  std::vector<std::unique_ptr<S3DScene::Space>> spaces;
  std::vector<std::unique_ptr<UpdatedItem>> items;

  EngineTree() {
    spaces.push_back(std::make_unique<S3DScene::Space>());
    Grow(spaces.front().get(), 0, 0);
  }
  void Grow(S3DScene::Space* space, int level, int index) {
    if (level == kLevels) {
      for (int i = 0; i < kItemsPerLeaf; ++i) {
        auto item = std::make_unique<UpdatedItem>();
        const Placement placement = PlacementOf(index * kItemsPerLeaf + i, 5.0);
        item->m_transform.matRotation = placement.matrix;
        item->m_transform.vPosition = placement.position;
        space->AddItem(item.get());
        items.push_back(std::move(item));
      }
      return;
    }
    for (int i = 0; i < kFanOut; ++i) {
      auto child = std::make_unique<S3DScene::Space>();
      const Placement placement = PlacementOf(index * kFanOut + i, 50.0 / (level + 1));
      child->m_transform.matRotation = placement.matrix;
      child->m_transform.vPosition = placement.position;
      space->AddChildSpace(child.get());
      S3DScene::Space* raw = child.get();
      spaces.push_back(std::move(child));
      Grow(raw, level + 1, index * kFanOut + i);
    }
  }
};

void BM_EngineUpdateAndGlobalTransforms(benchmark::State& state) {
  EngineTree tree;
  S3DScene scene;
  S3DScene::Space& root = *tree.spaces.front();
  double checksum = 0.0;
  for (auto _ : state) {
    root.Update(&scene, 16);
    checksum = 0.0;
    root.VisitGlobalTransformations(
        [](void* context, S3DScene::Item*, const S3DSceneTransform& global) {
          *static_cast<double*>(context) += global.position.x + global.position.y + global.position.z;
        },
        &checksum);
    benchmark::DoNotOptimize(checksum);
  }
  state.counters["nodes"] = double(tree.spaces.size() + tree.items.size());
  state.counters["checksum"] = checksum;
}

struct OsgTree {
  osg::ref_ptr<osg::MatrixTransform> root = new osg::MatrixTransform;
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  size_t nodes = 1;

  OsgTree() {
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back({0, 0, 0});
    vertices->push_back({0.1f, 0, 0});
    vertices->push_back({0, 0.1f, 0});
    geometry->setVertexArray(vertices);
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, 3));
    geode->addDrawable(geometry);
    Grow(root, 0, 0);
  }
  void Grow(osg::Group* group, int level, int index) {
    if (level == kLevels) {
      for (int i = 0; i < kItemsPerLeaf; ++i) {
        osg::ref_ptr<osg::MatrixTransform> item = new osg::MatrixTransform;
        item->setMatrix(OsgMatrixOf(PlacementOf(index * kItemsPerLeaf + i, 5.0)));
        item->addChild(geode);
        group->addChild(item);
        ++nodes;
      }
      return;
    }
    for (int i = 0; i < kFanOut; ++i) {
      osg::ref_ptr<osg::MatrixTransform> child = new osg::MatrixTransform;
      child->setMatrix(OsgMatrixOf(PlacementOf(index * kFanOut + i, 50.0 / (level + 1))));
      group->addChild(child);
      ++nodes;
      Grow(child, level + 1, index * kFanOut + i);
    }
  }
};

// Sums the world positions of the leaves' geode placements, as the engine
// side sums its items' positions (for the checksum only, outside timing).
double OsgChecksum(osg::MatrixTransform* root) {
  double sum = 0.0;
  std::vector<std::pair<osg::Node*, osg::Matrixd>> stack = {{root, root->getMatrix()}};
  while (!stack.empty()) {
    auto [node, world] = stack.back();
    stack.pop_back();
    auto* group = node->asGroup();
    const bool leaf = group->getNumChildren() == 1 && group->getChild(0)->asGeode() != nullptr;
    if (leaf) {
      const osg::Vec3d p = world.getTrans();
      sum += p.x() + p.y() + p.z();
      continue;
    }
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
      auto* child = static_cast<osg::MatrixTransform*>(group->getChild(i));
      stack.emplace_back(child, child->getMatrix() * world);
    }
  }
  return sum;
}

void BM_OsgUpdateAndCull(benchmark::State& state) {
  OsgTree tree;
  osg::ref_ptr<osg::FrameStamp> frame = new osg::FrameStamp;
  osg::ref_ptr<osgUtil::UpdateVisitor> update = new osgUtil::UpdateVisitor;
  update->setFrameStamp(frame);
  osg::ref_ptr<osgUtil::CullVisitor> cull = new osgUtil::CullVisitor;
  osg::ref_ptr<osgUtil::StateGraph> graph = new osgUtil::StateGraph;
  osg::ref_ptr<osgUtil::RenderStage> stage = new osgUtil::RenderStage;
  osg::ref_ptr<osg::Viewport> viewport = new osg::Viewport(0, 0, 640, 480);
  stage->setViewport(viewport);
  cull->setStateGraph(graph);
  cull->setRenderStage(stage);
  cull->setFrameStamp(frame);
  cull->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
  // Every leaf is in view. With argument 0 none is dropped as too small, so
  // each one is placed and binned; with 1 the default small-feature culling
  // drops the leaves (a few pixels each) before they are binned.
  if (state.range(0) == 0) {
    cull->setCullingMode(cull->getCullingMode() & ~osg::CullSettings::SMALL_FEATURE_CULLING);
  }
  osg::ref_ptr<osg::RefMatrix> projection =
      new osg::RefMatrix(osg::Matrixd::perspective(90.0, 640.0 / 480.0, 1.0, 100000.0));
  osg::ref_ptr<osg::RefMatrix> view =
      new osg::RefMatrix(osg::Matrixd::lookAt(osg::Vec3d(0, 0, 400), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0)));
  unsigned traversal = 0;
  size_t leaves = 0;
  for (auto _ : state) {
    frame->setFrameNumber(++traversal);
    update->setTraversalNumber(traversal);
    tree.root->accept(*update);
    cull->reset();
    graph->clean();
    stage->reset();
    cull->setTraversalNumber(traversal);
    cull->pushViewport(viewport);
    cull->pushProjectionMatrix(projection);
    cull->pushModelViewMatrix(view, osg::Transform::ABSOLUTE_RF);
    tree.root->accept(*cull);
    cull->popModelViewMatrix();
    cull->popProjectionMatrix();
    cull->popViewport();
    leaves = graph->_leaves.size();
    for (const auto& child : graph->_children) {
      leaves += child.second->_leaves.size();
    }
    benchmark::DoNotOptimize(leaves);
  }
  state.counters["nodes"] = double(tree.nodes);
  state.counters["checksum"] = OsgChecksum(tree.root);
  state.counters["culled_in"] = double(leaves);
}

BENCHMARK(BM_EngineUpdateAndGlobalTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OsgUpdateAndCull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
