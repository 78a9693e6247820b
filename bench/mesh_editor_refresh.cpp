// One refresh of a "mesh_editor" item holding one patch of 200 × 100 quads
// (a wavy open grid), subdivided 2 × 2 along Bezier curves and built with
// normals shared everywhere ("all_smooth") into its slot buffer, against
// assimp's post-processing (aiProcess_Triangulate |
// aiProcess_GenSmoothNormals) of the same subdivided quads, which assimp
// reads again from its own binary form before each run (untimed), since its
// steps change the scene they work on.
#include <benchmark/benchmark.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"

namespace {

using namespace ZorvikGL;
using Patch = S3DMeshEditor::Patch;

// Compares two routes to smooth normals on one sheet. The engine benchmark subdivides and builds
// inside its timed loop, while assimp gets quads that TheBlob has already subdivided, so its time
// covers only triangulation and normals. Both start from NewSheet, and the 2 × 2 division must
// agree in three places: the item's parameters, TheBlob's BuildParam and assimp's triangle
// counter. TheBlob does its work on the first call and keeps the result, even a null one, for
// later calls.
constexpr uint32_t kQuadColumns = 200, kQuadLines = 100;

// The source patch: (kQuadColumns + 1) × (kQuadLines + 1) points of a wavy
// sheet, with texture coordinates.
Patch* NewSheet(S3DMeshEditor& mesh) {
  const uint32_t columns = kQuadColumns + 1, lines = kQuadLines + 1;
  // Neither caller deletes the patch: each hands it to InsertPatch of the same mesh whose seam
  // sets it was built with.
  auto* patch = new Patch(&mesh.SeamSets());
  patch->InsertVertices(0, columns * lines);
  patch->InsertFaces(0, columns * lines);
  patch->SetGridSize(columns, lines);
  for (uint32_t l = 0; l < lines; ++l) {
    for (uint32_t c = 0; c < columns; ++c) {
      // Dividing by the quad count, not the point count, lets u and v reach exactly 1 at the last
      // column and line. Neighbouring points lie 0.1 apart in x and z, since 20 / 200 = 10 / 100 =
      // 0.1.
      const float u = float(c) / kQuadColumns, v = float(l) / kQuadLines;
      patch->Positions()[l * columns + c] = {u * 20, 0.5f * std::sin(u * 13) * std::cos(v * 7), v * 10};
      patch->SetTexCoord(c, l, {u, v});
    }
  }
  return patch;
}

void BM_Engine_MeshEditorRefresh(benchmark::State& state) {
  SSystem::Initialize();
  {
    // The item lives in an inner block so that it is destroyed before Finalize runs.
    std::unique_ptr<S3DMeshEditorSerializer> item(
        static_cast<S3DMeshEditorSerializer*>(vkl_cast<S3DScene::Item>(S3DMeshEditorSerializer::CreateObject())));
    item->SetCommandParameter(S3DMeshEditorSerializer::rowEdgeMethod, u"all_smooth");
    item->SetCommandParameter(S3DMeshEditorSerializer::rowDivMethod, u"bezier");
    item->SetIntegerParameter(S3DMeshEditorSerializer::rowDivHorz, 2);
    item->SetIntegerParameter(S3DMeshEditorSerializer::rowDivVert, 2);
    S3DMeshEditor& mesh = item->GetMeshHolder();
    Patch* sheet = NewSheet(mesh);
    mesh.InsertPatch(0, sheet);
    for (auto _ : state) {
      // An edit marks the sheet, as one between frames does.
      sheet->MarkGeometryDirty();
      mesh.SetUpdateNeeded();
      item->RefreshMesh(nullptr);
      benchmark::DoNotOptimize(item->GetSlotBuffer(0)->CountOfTotalPolygons());
    }
    state.counters["triangles"] = double(item->GetSlotBuffer(0)->CountOfTotalPolygons());
  }
  SSystem::Finalize();
}
BENCHMARK(BM_Engine_MeshEditorRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sheet subdivided as the item subdivides it, as assimp's binary file
// of one mesh of quads.
const aiExportDataBlob* TheBlob() {
  // An exported blob belongs to its exporter, so the exporter has to be static as well; a local
  // one would leave the kept pointer dangling.
  static std::unique_ptr<Assimp::Exporter> exporter;
  static const aiExportDataBlob* blob = [] {
    SSystem::Initialize();
    const aiExportDataBlob* written = nullptr;
    {
      S3DMeshEditor source;
      source.InsertPatch(0, NewSheet(source));
      S3DMeshEditor::BuildParam param;
      param.flags = S3DMeshEditor::buildAllSmooth;
      param.horizontalDivision = param.verticalDivision = 2;
      param.divisionMethod = 1;
      source.Update(param);
      S3DMeshEditor finer;
      if (finer.Subdivide(source, param) != 0) {
        SSystem::Finalize();
        return written;
      }
      const Patch& p = *finer.GetPatch(0);
      const uint32_t columns = p.GetColumns(), lines = p.GetLines();
      aiScene scene;
      // aiScene's destructor deletes the node, material, mesh and their arrays, so all of them
      // must come from new or new[] and are not deleted here.
      scene.mRootNode = new aiNode;
      scene.mRootNode->mNumMeshes = 1;
      scene.mRootNode->mMeshes = new unsigned[1]{0};
      scene.mNumMaterials = 1;
      scene.mMaterials = new aiMaterial*[1]{new aiMaterial};
      scene.mNumMeshes = 1;
      auto* mesh = new aiMesh;
      scene.mMeshes = new aiMesh*[1]{mesh};
      // The triangulation step passes over a mesh whose type flags lack POLYGON, so quads must be
      // declared this way.
      mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON;
      mesh->mNumVertices = columns * lines;
      // No normals are filled in: assimp's smooth normals step leaves a mesh that already has them
      // unchanged, and there would be nothing to time.
      mesh->mVertices = new aiVector3D[mesh->mNumVertices];
      mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
      mesh->mNumUVComponents[0] = 2;
      for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        mesh->mVertices[v] = {p.Positions()[v].x, p.Positions()[v].y, p.Positions()[v].z};
        mesh->mTextureCoords[0][v] = {p.TexCoords()[v].u, p.TexCoords()[v].v, 0};
      }
      mesh->mNumFaces = (columns - 1) * (lines - 1);
      mesh->mFaces = new aiFace[mesh->mNumFaces];
      // f is declared with the outer loop so that it keeps counting from line to line.
      for (uint32_t l = 0, f = 0; l + 1 < lines; ++l) {
        for (uint32_t c = 0; c + 1 < columns; ++c, ++f) {
          const unsigned a = l * columns + c;
          mesh->mFaces[f].mNumIndices = 4;
          // The corners go around the quad, not in zigzag. With 401 columns the first quad is 0,
          // 401, 402, 1.
          mesh->mFaces[f].mIndices = new unsigned[4]{a, a + columns, a + columns + 1, a + 1};
        }
      }
      exporter = std::make_unique<Assimp::Exporter>();
      written = exporter->ExportToBlob(&scene, "assbin");
    }
    SSystem::Finalize();
    return written;
  }();
  return blob;
}

void BM_Assimp_TriangulateGenSmoothNormals(benchmark::State& state) {
  const aiExportDataBlob* blob = TheBlob();
  if (blob == nullptr) {
    state.SkipWithError("assimp wrote no binary scene");
    return;
  }
  // The importer owns the scene it reads and frees the previous one at the next read, which falls
  // in the paused part of the loop.
  Assimp::Importer importer;
  for (auto _ : state) {
    state.PauseTiming();
    const aiScene* scene = importer.ReadFileFromMemory(blob->data, blob->size, 0, "assbin");
    state.ResumeTiming();
    if (scene == nullptr || importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_GenSmoothNormals) == nullptr) {
      state.SkipWithError(importer.GetErrorString());
      return;
    }
    benchmark::DoNotOptimize(importer.GetScene()->mMeshes[0]->mNormals);
  }
  // Computed, not counted from the scene: two triangles for each of 400 × 200 quads, 160,000.
  state.counters["triangles"] = double(TheBlob() != nullptr ? 2 * (2 * kQuadColumns) * (2 * kQuadLines) : 0);
}
BENCHMARK(BM_Assimp_TriangulateGenSmoothNormals)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
