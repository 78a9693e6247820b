// Checks arbitrary text as model markers and bone physics parameters: every
// element of the text (to a small depth) is read as a marker and as a
// "phys_material" record, written back, read and written again. Reading
// must end without overreads or leaks however the element is broken; the
// second and third texts written must be the same, and a record read back
// from its own text must equal it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_bone_physics_parameter.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "xml_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DBonePhysicsParameter;
using ZorvikGL::S3DModelMarker;

using ZorvikFuzz::ReadWrittenElement;
using ZorvikFuzz::XMLElementText;

// The tag and attributes of a kept element: what the marker writes. Its
// children are kept as the XML tree has them, and adjacent texts may merge
// on a trip through text, which is the writer's matter, not the marker's.
std::vector<uint8_t> AttributesText(const SXMLDocument& element) {
  SXMLDocument bare(element);
  bare.m_arrayChildren.RemoveAll();
  return XMLElementText(bare);
}

// Written, read and written again: the same attributes and fields.
void CheckMarker(const SXMLDocument& element, bool strict) {
  S3DModelMarker marker;
  marker.ReadXML(element);
  marker.WriteXML();
  SXMLDocument document;
  const SXMLDocument* read = ReadWrittenElement(document, XMLElementText(marker.GetElement()), strict);
  if (read == nullptr) {
    return;
  }
  S3DModelMarker again;
  again.ReadXML(*read);
  S3DModelMarker copy(again);
  copy.WriteXML();
  const std::vector<uint8_t> second = XMLElementText(copy.GetElement());
  SXMLDocument document2;
  S3DModelMarker third;
  third.ReadXML(*ReadWrittenElement(document2, second, true));
  third.WriteXML();
  ZorvikFuzz::CheckSameText(AttributesText(copy.GetElement()), AttributesText(third.GetElement()));
  if (third.kind != copy.kind || third.shape != copy.shape || third.collider_index != copy.collider_index ||
      !(third.ref_bone == copy.ref_bone)) {
    std::abort();
  }
}

std::vector<uint8_t> PhysicsText(const S3DBonePhysicsParameter& parameter) {
  SXMLDocument element;
  element.m_nKind = SXMLDocument::nodeElement;
  element.m_strTag = u"phys_material";
  parameter.WriteXML(element);
  return XMLElementText(element);
}

// The record's own attributes always read back.
void CheckPhysics(const SXMLDocument& source) {
  SXMLDocument element(source);
  S3DBonePhysicsParameter parameter;
  parameter.ReadXML(element);
  const std::vector<uint8_t> first = PhysicsText(parameter);
  SXMLDocument document;
  S3DBonePhysicsParameter again;
  again.ReadXML(*ReadWrittenElement(document, first, true));
  ZorvikFuzz::CheckSameText(first, PhysicsText(again));
  if (again.ex_flags1 != parameter.ex_flags1 || again.ex_flags2 != parameter.ex_flags2) {
    std::abort();
  }
}

void CheckElements(const SXMLDocument& node, int depth, bool strict) {
  for (const SXMLDocument* child : node.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    CheckMarker(*child, strict);
    CheckPhysics(*child);
    if (depth < 3) {
      CheckElements(*child, depth + 1, strict);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) {
    return 0;
  }
  std::vector<uint8_t> bytes(data, data + size);  // exactly size bytes, so an overread is caught
  SXMLDocument document;
  // Only a tree read without errors, and without an element named like an
  // instruction, always comes back through its text.
  const bool clean = document.ReadDocument(bytes.data(), bytes.size(), nullptr) == 0 &&
                     !ZorvikFuzz::HasInstructionLikeTag(document);
  CheckElements(document, 0, clean);
  return 0;
}
