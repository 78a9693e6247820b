// Helpers shared by the editable-mesh tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "support/python_script.h"

namespace mesh_editor_test {

// The degenerate members of a patch, in member order.
inline std::vector<uint32_t> Members(const ZorvikGL::S3DMeshEditor::Patch& p) {
  return {p.DegenerateMembers().begin(), p.DegenerateMembers().end()};
}

// One case of s3d_mesh_editor_curve_reference.py: the ends a and b with
// their normals (values 0-5 and 6-11) and the expected point (12-14) at t.
struct CurveCase {
  std::string name;
  double t;
  double v[15];
};

// The reference cases; a failure is reported and leaves the list empty.
inline std::vector<CurveCase> CurveReference() {
  std::string output;
  const int status = ZorvikTest::RunPythonScript(
      ZorvikTest::TestSourceFile("common/zorvikgl/scene/mesh/s3d_mesh_editor_curve_reference.py"), {}, output);
  EXPECT_EQ(status, 0) << output;
  std::vector<CurveCase> cases;
  std::istringstream lines(status == 0 ? output : std::string());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    CurveCase c;
    fields >> c.name >> c.t;
    for (double& x : c.v) {
      fields >> x;
    }
    EXPECT_FALSE(fields.fail()) << line;
    cases.push_back(c);
  }
  return cases;
}

}  // namespace mesh_editor_test
