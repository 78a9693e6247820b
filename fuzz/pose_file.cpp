// Reads arbitrary bytes as a pose or a pose library: the first byte picks
// the binary pose file, the pose XML form, the pose library file or the
// pose library XML form; the rest is the input. Reading must end without
// reading outside the input or allocating past the caps; a pose that reads
// is evaluated at a few times and written in both forms from the first
// round: the binary form, and the XML form as text, each read back and
// written again give the same bytes (entries of one name keep their order).
// A pose the forms cannot hold (weights filling part of a frame) must be
// refused by both writers; the XML form refuses numbers its text cannot hold.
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

std::vector<uint8_t> BytesOf(SSystem::SSmartBuffer& buffer) {
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  FUZZ_CHECK(buffer.Read(bytes.data(), unsigned(bytes.size())) == bytes.size());
  return bytes;
}

// The binary form; result is what SaveStream answered.
std::vector<uint8_t> Saved(S3DModelPose& pose, int& result) {
  SSystem::SSmartBuffer buffer;
  result = pose.SaveStream(&buffer);
  return BytesOf(buffer);
}

// The XML form as a document's text; result is what WriteXML answered.
std::vector<uint8_t> XMLText(S3DModelPose& pose, int& result) {
  SSystem::SXMLDocument document;
  auto* element = new SSystem::SXMLDocument;
  element->m_nKind = SSystem::SXMLDocument::nodeElement;
  element->m_strTag = u"pose";
  document.m_arrayChildren.Add(element);
  result = pose.WriteXML(*element);
  SSystem::SSmartBuffer text;
  FUZZ_CHECK(document.WriteDocument(text.GetOutputStream()) == 0);
  return BytesOf(text);
}

bool HoldsPartFrames(S3DModelPose& pose) {
  for (unsigned i = 0; i < pose.GetMorphingCount(); ++i) {
    const S3DModelPose::Morphing* entry = pose.GetMorphing(i);
    const unsigned names = entry->targets.GetLength();
    if (names != 0 && entry->weights.GetLength() % names != 0) {
      return true;
    }
  }
  return false;
}

void CheckBinaryForm(S3DModelPose& pose, bool refused) {
  int result = 0;
  const std::vector<uint8_t> first = Saved(pose, result);
  FUZZ_CHECK(result == (refused ? 1 : 0));
  if (refused) {
    return;
  }
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(first.data()), unsigned(first.size()));
  S3DModelPose again;
  FUZZ_CHECK(again.LoadStream(&file) == 0);
  FUZZ_CHECK_SAME_BYTES(first, Saved(again, result));
  FUZZ_CHECK(result == 0);
}

// The XML form also refuses an entry whose numbers have no text that reads
// back (not finite, or past what the engine's number text holds).
void CheckXMLForm(S3DModelPose& pose, bool refused) {
  int result = 0;
  const std::vector<uint8_t> first = XMLText(pose, result);
  FUZZ_CHECK(!refused || result == 1);
  if (result != 0) {
    return;
  }
  SSystem::SXMLDocument document;
  FUZZ_CHECK(document.ReadDocument(first.data(), first.size(), nullptr) == 0);
  FUZZ_CHECK(document.m_arrayChildren.GetLength() == 1);
  S3DModelPose again;
  FUZZ_CHECK(again.ReadXML(*document.m_arrayChildren[0]) == 0);
  FUZZ_CHECK_SAME_BYTES(first, XMLText(again, result));
  FUZZ_CHECK(result == 0);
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
  const bool refused = HoldsPartFrames(pose);
  CheckBinaryForm(pose, refused);
  CheckXMLForm(pose, refused);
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
  bool refused = false;
  for (unsigned i = 0; i < library.GetPoseCount(); ++i) {
    refused = refused || HoldsPartFrames(*library.GetPoseAt(i));
  }
  const int written = library.WriteXML(out);
  FUZZ_CHECK(!refused || written == 1);
  for (unsigned i = 0; i < library.GetPoseCount(); ++i) {
    Exercise(*library.GetPoseAt(i));
  }
  return 0;
}
