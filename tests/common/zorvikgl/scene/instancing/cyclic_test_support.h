// Fixtures of the cyclic controllers' tests: path records and blocks made
// by the test, and a document that also knows the cyclic tags.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "common/codec/oxmir_byte_order.h"
#include "common/zorvikgl/scene/s3d_cyclic_instance_controller.h"
#include "common/zorvikgl/scene/s3d_cyclic_matrix_controller.h"
#include "common/zorvikgl/scene/s3d_encoded_transform_array.h"
#include "instancing_test_support.h"

namespace CyclicTest {

using namespace InstancingTest;
using ZorvikGL::S3DFloatVector;
using ZorvikGL::S3DPathRecord;

// A record with its point and handles; scale 1, twist 0, white, slot 0.
inline S3DPathRecord Record(S3DFloatVector point, S3DFloatVector incoming, S3DFloatVector outgoing) {
  return {point, incoming, outgoing, {1, 1, 1}, 0.0f, 0xFFFFFFFFu, 0};
}

// count records on the x axis, 3 apart, with handles a third of the way:
// straight segments whose points move linearly in t.
inline std::vector<S3DPathRecord> StraightPath(int count) {
  std::vector<S3DPathRecord> path;
  for (int i = 0; i < count; ++i) {
    const float x = 3.0f * i;
    path.push_back(Record({x, 0, 0}, {x - 1, 0, 0}, {x + 1, 0, 0}));
  }
  return path;
}

// The binary block of records, with a chosen tag, stated count and third
// word.
inline std::vector<uint8_t> Block(const std::vector<S3DPathRecord>& records, uint32_t tag = 768, int64_t count = -1,
                           uint32_t third = 0xFFFFFFFFu) {
  const auto n = static_cast<uint32_t>(count < 0 ? records.size() : count);
  std::vector<uint8_t> out(32 + records.size() * 60);
  OXMIR::StoreLittleEndian32(out.data(), tag);
  OXMIR::StoreLittleEndian32(out.data() + 8, third == 0xFFFFFFFFu ? n * 60 + 16 : third);
  OXMIR::StoreLittleEndian32(out.data() + 16, n);
  std::memcpy(out.data() + 32, records.data(), records.size() * 60);
  return out;
}

// A document that also knows the cyclic controllers.
class CyclicComposer : public InstancingComposer {
 public:
  Controller* CreateController(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"cyclic_instance") {
      return vkl_cast<Controller>(ZorvikGL::S3DCyclicInstanceController::CreateObject());
    }
    if (name == u"cyclic_matrix") {
      return vkl_cast<Controller>(ZorvikGL::S3DCyclicMatrixController::CreateObject());
    }
    return InstancingComposer::CreateController(tag);
  }
};

}  // namespace CyclicTest
