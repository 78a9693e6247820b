// Fakes of the item tests: a vertex buffer of given meshes that logs what
// it is asked to draw (and with which state of its target), a resource
// target that logs what it is handed, and a listener that counts the
// render hooks.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"

namespace ZorvikTest {

class LoggingMeshes : public ZorvikGL::S3DVertexBufferInterface {
 public:
  struct Draw {
    int first, end;
    uint32_t low, high;
    uint64_t shading;
    ZorvikGL::S3DCustomShader* shader;
  };

  // One mesh per entry; null: a mesh without material.
  std::vector<ZorvikGL::S3DMaterial*> meshes;
  bool visible = true;
  // Adds one triangle into the target on each draw (for collision meshes).
  bool emitTriangle = false;
  std::vector<Draw> draws;
  int visibilityQueries = 0;

  unsigned GetMeshCount() override { return static_cast<unsigned>(meshes.size()); }
  int GetMeshInfoAt(MeshInfo& info, unsigned mesh, uint32_t, uint32_t, uint32_t) override {
    if (mesh >= meshes.size()) {
      return 1;
    }
    info.pMaterial = meshes[mesh];
    return 0;
  }
  bool IsIntoView(ZorvikGL::S3DRenderContextInterface*, double a, double b) override {
    ++visibilityQueries;
    lastScale = a;
    lastMargin = b;
    return visible;
  }
  int RenderBufferTo(ZorvikGL::S3DRenderBufferInterface* target, uint32_t low, uint32_t high, int first, int end,
                     unsigned, const ZorvikGL::S4DMatrix*, const ZorvikGL::S3DVertexColorPair*) override {
    draws.push_back({first, end, low, high, target->GetShadingFlag(), target->GetCustomShader()});
    if (emitTriangle) {
      static const ZorvikGL::S3DVertexPosition corners[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
      static const uint32_t indices[3] = {0, 1, 2};
      target->AddIndexedTriangleList(nullptr, 0, 1, 3, corners, nullptr, nullptr, nullptr, indices);
    }
    return 0;
  }

  double lastScale = 0;
  double lastMargin = 0;
};

class LoggingResources : public ZorvikGL::S3DScene::ResourceTarget {
 public:
  struct Entry {
    void* resource;
    int kind;
  };
  int PrepareImage(ZorvikGL::ZGLImageObject* image, int kind, int) override {
    images.push_back({image, kind});
    return 0;
  }
  int PrepareBuffer(ZorvikGL::S3DVertexBufferInterface* buffer, int kind, int) override {
    buffers.push_back({buffer, kind});
    return 0;
  }
  std::vector<Entry> images;
  std::vector<Entry> buffers;
};

class CountingListener : public ZorvikGL::S3DScene::ItemEventListener {
 public:
  int OnSetRenderMode(int) override { return 0; }
  int OnPrepareResources(ZorvikGL::S3DScene::ResourceTarget*, int) override { return ++prepares, 0; }
  void OnPrepareClass(ZorvikGL::S3DScene*, int) override {}
  void OnBuildCollision(ZorvikGL::S3DScene*, ZorvikGL::S3DRenderBufferInterface*) override {}
  int OnRender(ZorvikGL::S3DScene*, ZorvikGL::S3DRenderContextInterface*, int a, int b) override {
    renders.push_back({a, b});
    return 0;
  }
  void OnBeforeDraw(ZorvikGL::S3DScene*, ZorvikGL::S3DRenderContextInterface*, int, int) override {}
  void OnAfterDraw(ZorvikGL::S3DScene*, ZorvikGL::S3DRenderContextInterface*, int, int) override {}

  std::vector<std::pair<int, int>> renders;
  int prepares = 0;
};

}  // namespace ZorvikTest
