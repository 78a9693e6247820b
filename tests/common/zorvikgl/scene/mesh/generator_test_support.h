// What the generator tests share: the cases a reference script of the
// generators' formulas prints (the parameters it applies and the triangle
// lists it expects), and the triangle lists a generator recorded into a
// render buffer.
//
// Script format, one line each:
//   case NAME
//   set KEY VALUE...
//   mesh VERTICES INDICES
//   v PX PY PZ NX NY NZ U V MUL ADD     (VERTICES lines)
//   i INDEX...
//   end
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "support/python_script.h"

namespace generator_test {

struct Vertex {
  double px, py, pz, nx, ny, nz, u, v;
  uint32_t mul, add;
};

struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
};

struct Case {
  std::string name;
  std::vector<std::pair<std::string, std::vector<double>>> settings;
  std::map<std::string, std::string> texts;  // each setting's values as written
  std::vector<Mesh> meshes;
};

inline std::vector<Case> ReadCases(const std::string& script, const std::vector<std::string>& args = {}) {
  std::string output;
  EXPECT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/scene/mesh/" + script), args,
                                        output),
            0)
      << output;
  std::vector<Case> cases;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "case") {
      cases.emplace_back();
      words >> cases.back().name;
    } else if (kind == "set") {
      std::string key;
      words >> key;
      std::string text;
      std::getline(words >> std::ws, text);
      cases.back().texts[key] = text;
      words.clear();
      words.str(text);
      std::vector<double> values;
      for (double x; words >> x;) {
        values.push_back(x);
      }
      cases.back().settings.emplace_back(key, values);
    } else if (kind == "mesh") {
      cases.back().meshes.emplace_back();
    } else if (kind == "v") {
      Vertex v{};
      words >> v.px >> v.py >> v.pz >> v.nx >> v.ny >> v.nz >> v.u >> v.v >> v.mul >> v.add;
      cases.back().meshes.back().vertices.push_back(v);
    } else if (kind == "i") {
      for (uint32_t k; words >> k;) {
        cases.back().meshes.back().indices.push_back(k);
      }
    }
  }
  return cases;
}

// Every triangle list recorded into buffer, in order; generated positions
// and normals carry w = 0 unless copied from elsewhere (zeroW false).
inline std::vector<Mesh> Recorded(ZorvikGL::S3DRenderBuffer& buffer, bool zeroW = true) {
  std::vector<Mesh> meshes;
  for (unsigned m = 0; m < buffer.GetMeshCount(); ++m) {
    ZorvikGL::S3DVertexBufferInterface::MeshInfo info{};
    EXPECT_EQ(0, buffer.GetMeshInfoAt(info, m, 0, 0, 0));
    const unsigned n = info.countVertex;
    std::vector<ZorvikGL::S3DVertexPosition> positions(n), normals(n);
    std::vector<ZorvikGL::S2DVector> uv(n);
    std::vector<ZorvikGL::S3DVertexColorPair> colors(n);
    Mesh mesh;
    mesh.indices.resize(size_t(info.countPrimitive) * 3);
    info.pvVertex = positions.data();
    info.pvNormal = normals.data();
    info.pvUVMap = uv.data();
    info.pColor = colors.data();
    info.pIndexedList = mesh.indices.data();
    if (n > 0) {
      EXPECT_EQ(0, buffer.GetMeshInfoAt(info, m, n, 0, 0));
    }
    for (unsigned i = 0; i < n; ++i) {
      if (zeroW) {
        EXPECT_EQ(positions[i].w, 0.0f);
        EXPECT_EQ(normals[i].w, 0.0f);
      }
      mesh.vertices.push_back({positions[i].x, positions[i].y, positions[i].z, normals[i].x, normals[i].y,
                               normals[i].z, uv[i].x, uv[i].y, colors[i].rgbMul, colors[i].rgbAdd});
    }
    meshes.push_back(std::move(mesh));
  }
  return meshes;
}

// Compares what was built with what the reference expects: the same lists,
// indices and colours exactly, the rest within tolerance (single against
// double precision).
inline void ExpectSameMeshes(const std::vector<Mesh>& expected, const std::vector<Mesh>& actual,
                             double tolerance = 2e-5) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t m = 0; m < expected.size(); ++m) {
    const Mesh& e = expected[m];
    const Mesh& a = actual[m];
    ASSERT_EQ(a.vertices.size(), e.vertices.size()) << "mesh " << m;
    EXPECT_EQ(a.indices, e.indices) << "mesh " << m;
    for (size_t i = 0; i < e.vertices.size(); ++i) {
      const Vertex& x = e.vertices[i];
      const Vertex& y = a.vertices[i];
      const double scale = std::max({1.0, std::fabs(x.px), std::fabs(x.py), std::fabs(x.pz)});
      const double ex[] = {x.px, x.py, x.pz, x.nx, x.ny, x.nz, x.u, x.v};
      const double got[] = {y.px, y.py, y.pz, y.nx, y.ny, y.nz, y.u, y.v};
      for (int k = 0; k < 8; ++k) {
        const double limit = tolerance * (k < 3 ? scale : std::max(1.0, std::fabs(ex[k])));
        ASSERT_NEAR(got[k], ex[k], limit) << "mesh " << m << " vertex " << i << " component " << k;
      }
      ASSERT_EQ(y.mul, x.mul) << "mesh " << m << " vertex " << i;
      ASSERT_EQ(y.add, x.add) << "mesh " << m << " vertex " << i;
    }
  }
}

// Applies the settings a generator shares: "position", "rotation" and
// "zoom", then "atlas" and "uv_scale" when given; false for another key.
inline bool ApplyPlacement(const std::string& key, const std::vector<double>& v, ZorvikGL::S3DVector& position,
                           ZorvikGL::S3DMatrix& rotation, ZorvikGL::S3DVector& zoom, int32_t* atlas = nullptr,
                           double* uvScale = nullptr) {
  if (key == "position") {
    position = {v[0], v[1], v[2]};
  } else if (key == "rotation") {
    rotation = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
  } else if (key == "zoom") {
    zoom = {v[0], v[1], v[2]};
  } else if (key == "atlas" && atlas != nullptr) {
    for (int k = 0; k < 4; ++k) {
      atlas[k] = int32_t(v[k]);
    }
  } else if (key == "uv_scale" && uvScale != nullptr) {
    uvScale[0] = v[0], uvScale[1] = v[1];
  } else {
    return false;
  }
  return true;
}

// Runs every case of script (at least atLeast of them) on a new
// Controller: apply(controller, key, values) takes each setting, Build
// records into a render buffer, and what it recorded must be what the
// reference expects; a build that adds nothing answers 1.
template <class Controller, class Apply>
void ExpectReferenceCases(const std::string& script, size_t atLeast, Apply apply) {
  const std::vector<Case> cases = ReadCases(script);
  ASSERT_GE(cases.size(), atLeast);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Controller controller;
    for (const auto& [key, values] : c.settings) {
      apply(controller, key, values);
    }
    ZorvikGL::S3DRenderBuffer buffer;
    const int result = controller.Build(&buffer);
    EXPECT_EQ(result != 0, c.meshes.empty()) << result;
    ExpectSameMeshes(c.meshes, Recorded(buffer));
  }
}

}  // namespace generator_test
