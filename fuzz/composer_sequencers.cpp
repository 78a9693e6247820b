// Checks arbitrary text as scene-document elements of keyframe tracks and
// controllers: every "sequencer" element is read by a sequencer of each
// type code, evaluated at frames taken from its keyframes and from the
// ends of the number range, copied, written and read again; every other
// element is read as the element of a controller with a parameter of each
// type code, whose sequencers are then applied in every seek mode, and
// written. Reading must end without overreads, leaks or undefined
// arithmetic however the elements are broken, and no table may grow past
// the caps.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_matrix_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_rotation_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_scalar_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_vector_sequencer.h"
#include "engine_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DSceneComposer;
using Controller = S3DSceneComposer::Controller;
using Sequencer = S3DSceneComposer::Sequencer;

// Writing a table this long would only time the formatter.
constexpr int64_t kMaxWrittenFrames = 1 << 14;

const char16_t* const kRowNames[16] = {u"matrix",  u"position", u"direction", u"zoom",   u"rotation", u"color",
                                       u"scalar",  u"integer",  u"boolean",   u"selector", u"command", u"pose",
                                       u"binary",  u"matrix4",  u"vector4",   u"vector2"};

// A controller with one parameter of each type code, whose owner's pose
// library holds "walk" and "run".
class FuzzController : public Controller {
 public:
  FuzzController() : Controller(u"fuzz") {
    for (int32_t type = 0; type < 16; ++type) {
      AddParameterDescriptor(kRowNames[type], type, 0, nullptr);
    }
    AddParameterDescriptor(u"locked", S3DSceneComposer::typeScalar, S3DSceneComposer::attrReadOnlyParam, nullptr);
  }
};

class FuzzOwner : public Controller {
 public:
  FuzzOwner() : Controller(u"owner") {
    m_library.AddPose(u"walk", new ZorvikGL::S3DModelPose);
    m_library.AddPose(u"run", new ZorvikGL::S3DModelPose);
  }
  ZorvikGL::S3DModelPoseLibrary* GetPoseLibrary() override { return &m_library; }
  uint32_t FindPose(const char16_t* name) override {
    return S3DSceneComposer::POSE_PARAMETER::HandleOf(m_library.FindPose(name, false));
  }

 private:
  ZorvikGL::S3DModelPoseLibrary m_library;
};

std::vector<double> FramesOf(Sequencer& sequencer) {
  std::vector<double> frames = {0.0, 0.5, -1.5, 1e12, -1e12, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  const uint32_t count = sequencer.GetKeyFrameCount();
  const uint32_t picks[] = {0, count / 2, count > 0 ? count - 1 : 0};
  for (uint32_t k : picks) {
    Sequencer::KeyFrameParam key;
    if (sequencer.GetKeyFrameParameter(k, key)) {
      frames.push_back(key.iFrame);
      frames.push_back(key.iFrame + 0.25);
      frames.push_back(key.iFrame - 0.5);
    }
  }
  return frames;
}

void Evaluate(Sequencer& sequencer) {
  double sink = 0;
  for (double frame : FramesOf(sequencer)) {
    const ZorvikGL::S3DMatrix m = sequencer.GetMatrixAt(frame);
    const ZorvikGL::S3DVector v = sequencer.GetVectorAt(frame);
    sink += m.m11 + v.x + sequencer.GetScalarAt(frame) + sequencer.GetIntegerAt(frame) + sequencer.GetBooleanAt(frame);
    for (int32_t mode = 0; mode < 4; ++mode) {
      const char16_t* text = sequencer.GetCommandAt(frame, mode);
      sink += text != nullptr ? text[0] : 0;
    }
    sink += sequencer.GetPoseAt(frame).dBlend;
    double values[16];
    for (uint32_t n : {2u, 4u, 16u}) {
      sink += sequencer.GetBinaryAt(values, n * 8, frame) != 0 ? values[0] : 0;
    }
  }
  (void)sink;
}

// Whether writing stays cheap: few keyframes and no long per-frame table.
bool SmallEnoughToWrite(Sequencer& sequencer) {
  int64_t frames = 0;
  if (auto* matrix = vkl_cast<S3DSceneComposer::MatrixSequencer>(&sequencer)) {
    frames = matrix->GetFrameTable().GetCount();
  } else if (auto* rotation = vkl_cast<S3DSceneComposer::RotationSequencer>(&sequencer)) {
    frames = rotation->GetFrameTable().GetCount();
  } else if (auto* vector = vkl_cast<S3DSceneComposer::VectorSequencer>(&sequencer)) {
    frames = vector->GetFrameTable().GetCount();
  } else if (auto* scalar = vkl_cast<S3DSceneComposer::ScalarSequencer>(&sequencer)) {
    frames = scalar->GetFrameTable().GetCount();
  }
  return sequencer.GetKeyFrameCount() < 4096 && frames <= kMaxWrittenFrames;
}

void RoundTrip(Sequencer& sequencer, int32_t type, FuzzOwner& owner) {
  if (!SmallEnoughToWrite(sequencer)) {
    return;
  }
  SXMLDocument written;
  written.m_nKind = SXMLDocument::nodeElement;
  written.m_strTag = u"sequencer";
  sequencer.WriteXML(written, type, 1);
  std::unique_ptr<Sequencer> again(Sequencer::CreateSequencer(type));
  again->SetOwner(&owner);
  again->ReadXML(written, type);
  Evaluate(*again);
}

void ReadSequencer(SXMLDocument& element, FuzzOwner& owner) {
  for (int32_t type = 0; type < 16; ++type) {
    std::unique_ptr<Sequencer> sequencer(Sequencer::CreateSequencer(type));
    if (sequencer == nullptr) {
      continue;
    }
    sequencer->SetOwner(&owner);
    sequencer->ReadXML(element, type);
    if (sequencer->GetKeyFrameCount() > SSystem::kMaxSequencerKeyFrames) {
      std::abort();
    }
    Evaluate(*sequencer);
    sequencer->ResolveReferences(nullptr, nullptr, 0xF);
    std::unique_ptr<Sequencer> copy(sequencer->Duplicate());
    Evaluate(*copy);
    sequencer->OrderKeyFrames();
    sequencer->UpdateAllFrameValues();
    Evaluate(*sequencer);
    RoundTrip(*sequencer, type, owner);
  }
}

void ReadController(SXMLDocument& element, FuzzOwner& owner) {
  FuzzController controller;
  controller.SetOwner(&owner);
  controller.ReadXML(nullptr, nullptr, element);
  bool small = true;
  for (uint32_t i = 0; i < controller.GetParameterCount(); ++i) {
    if (Sequencer* sequencer = controller.GetParameterSequencer(i)) {
      small = small && SmallEnoughToWrite(*sequencer);
    }
  }
  for (double frame : {0.0, 3.5, 1e9, -7.0}) {
    for (int32_t mode = 0; mode < 4; ++mode) {
      controller.ApplySequencers(frame, mode);
    }
  }
  controller.ResolveReferences(nullptr, nullptr, 0xF);
  if (!small) {
    return;
  }
  for (uint32_t flags : {0u, 1u}) {
    SXMLDocument written;
    written.m_nKind = SXMLDocument::nodeElement;
    controller.WriteXML(nullptr, written, flags);
    FuzzController again;
    again.SetOwner(&owner);
    again.ReadXML(nullptr, nullptr, written);
  }
}

void ReadElements(SXMLDocument& node, FuzzOwner& owner, int depth) {
  for (SXMLDocument* child : node.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    if (child->m_strTag.Compare(u"sequencer") == 0) {
      ReadSequencer(*child, owner);
    } else {
      ReadController(*child, owner);
      if (depth < 3) {
        ReadElements(*child, owner, depth + 1);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 16) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  SXMLDocument document;
  document.ReadDocument(bytes.data(), bytes.size(), nullptr);
  FuzzOwner owner;
  ReadElements(document, owner, 0);
  return 0;
}
