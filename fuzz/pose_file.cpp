// Reads arbitrary bytes as a pose or a pose library: the first byte picks
// the binary pose file, the pose XML form, the pose library file or the
// pose library XML form; the rest is the input. Reading must end without
// reading outside the input or allocating past the caps; a pose that reads
// is evaluated at a few times and written again: its binary form must read
// back and write the same number of bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using ZorvikGL::S3DModelPose;

std::vector<uint8_t> Saved(S3DModelPose& pose) {
  SSystem::SSmartBuffer buffer;
  FUZZ_CHECK(pose.SaveStream(&buffer) == 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  FUZZ_CHECK(buffer.Read(bytes.data(), unsigned(bytes.size())) == bytes.size());
  return bytes;
}

void Exercise(S3DModelPose& pose) {
  for (unsigned i = 0; i < pose.GetJointCount(); ++i) {
    const S3DModelPose::Joint* joint = pose.GetJoint(i);
    for (double time : {-1.0, 0.0, 0.37, 1.0, 1e12}) {
      ZorvikGL::S3DModelBoneSpace::Orientation rotation;
      ZorvikGL::S3DVector offset{0, 0, 0};
      double blend = 0;
      pose.EvaluateJoint(rotation, offset, blend, *joint, time);
    }
  }
  const std::vector<uint8_t> first = Saved(pose);
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(first.data()), unsigned(first.size()));
  S3DModelPose again;
  FUZZ_CHECK(again.LoadStream(&file) == 0);
  // Equal names come back in the other order, so only the size must hold.
  FUZZ_CHECK(Saved(again).size() == first.size());
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  FUZZ_CHECK(pose.WriteXML(element) == 0);
}

const SSystem::SXMLDocument* FirstElement(const SSystem::SXMLDocument& document) {
  for (const SSystem::SXMLDocument* child : document.m_arrayChildren) {
    if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
      return child;
    }
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const uint8_t mode = data[0] % 4;
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(data + 1), unsigned(size - 1));
  if (mode == 0) {
    S3DModelPose pose;
    const int result = pose.LoadStream(&input);
    FUZZ_CHECK(result == 0 || result == 1);
    if (result == 0) {
      Exercise(pose);
    }
    return 0;
  }
  if (mode == 2) {
    ZorvikGL::S3DModelPoseLibrary library;
    const int result = library.LoadBinaryFile(&input);
    FUZZ_CHECK(result == 0 || result == 1);
    for (unsigned i = 0; i < library.GetPoseCount(); ++i) {
      FUZZ_CHECK(library.FindPose(library.GetPoseIdAt(i), true) != nullptr);
      Exercise(*library.GetPoseAt(i));
    }
    return 0;
  }
  SSystem::SXMLDocument document;
  if (document.ReadDocument(data + 1, size - 1, nullptr) != 0) {
    return 0;
  }
  const SSystem::SXMLDocument* root = FirstElement(document);
  if (root == nullptr) {
    return 0;
  }
  if (mode == 1) {
    S3DModelPose pose;
    FUZZ_CHECK(pose.ReadXML(*root) == 0);
    Exercise(pose);
    return 0;
  }
  ZorvikGL::S3DModelPoseLibrary library;
  FUZZ_CHECK(library.ReadXML(*root) == 0);
  SSystem::SXMLDocument out;
  out.m_nKind = SSystem::SXMLDocument::nodeElement;
  FUZZ_CHECK(library.WriteXML(out) == 0);
  for (unsigned i = 0; i < library.GetPoseCount(); ++i) {
    Exercise(*library.GetPoseAt(i));
  }
  return 0;
}
