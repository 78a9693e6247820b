// Helpers shared by the editable-mesh tests.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace mesh_editor_test {

// The degenerate members of a patch, in member order.
inline std::vector<uint32_t> Members(const ZorvikGL::S3DMeshEditor::Patch& p) {
  return {p.DegenerateMembers().begin(), p.DegenerateMembers().end()};
}

}  // namespace mesh_editor_test
