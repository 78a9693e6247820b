// ZorvikGL::S3DModelMarker: the marker element.
#include "common/zorvikgl/render3d/s3d_model_marker.h"

#include <cfloat>
#include <cmath>

namespace ZorvikGL {

// Copies a marker and moves its fields to and from the XML element it keeps. The two name tables
// translate kind and shape in both directions, and one table of member pointers drives the
// copying, reading and writing of the floats. Reading starts from the current field values, so
// whatever the element lacks keeps its value; writing changes the kept element in place.
const SSystem::SXMLDocument::NAMED_VALUE g_s3dMarkerKindNames[] = {
    {u"position", markerPosition}, {u"bone_collider", markerBoneCollider}, {u"collision", markerCollision},
    {u"collider", markerCollider}, {u"effector", markerEffector},          {nullptr, 0},
};

const SSystem::SXMLDocument::NAMED_VALUE g_s3dMarkerShapeNames[] = {
    {u"sphere", markerShapeSphere},
    {u"cube", markerShapeCube},
    {u"tube", markerShapeTube},
    {nullptr, 0},
};

namespace {

// The fifteen floats in their attribute order.
struct MarkerFloat {
  const char16_t* name;
  float S3DModelMarker::*field;
};
// A float added to the marker needs a row here, or assignment, ReadXML and WriteXML all pass it
// over.
constexpr MarkerFloat kMarkerFloats[] = {
    {u"q0", &S3DModelMarker::q0},         {u"q1", &S3DModelMarker::q1}, {u"q2", &S3DModelMarker::q2},
    {u"q3", &S3DModelMarker::q3},         {u"x", &S3DModelMarker::x},   {u"y", &S3DModelMarker::y},
    {u"z", &S3DModelMarker::z},           {u"dx", &S3DModelMarker::dx}, {u"dy", &S3DModelMarker::dy},
    {u"dz", &S3DModelMarker::dz},         {u"sx", &S3DModelMarker::sx}, {u"sy", &S3DModelMarker::sy},
    {u"sz", &S3DModelMarker::sz},         {u"radius", &S3DModelMarker::radius},
    {u"length", &S3DModelMarker::length},
};

// A real of the text as a float; beyond the float range it saturates to an
// infinity (a plain conversion of such a value is undefined).
float MarkerFloatOf(double value) {
  // A NaN fails both comparisons and reaches the cast, which keeps it a NaN.
  if (value > FLT_MAX) {
    return INFINITY;
  }
  if (value < -FLT_MAX) {
    return -INFINITY;
  }
  return static_cast<float>(value);
}

}  // namespace

S3DModelMarker::S3DModelMarker(const S3DModelMarker& source) { *this = source; }

S3DModelMarker& S3DModelMarker::operator=(const S3DModelMarker& source) {
  if (this == &source) {
    return *this;
  }
  kind = source.kind;
  shape = source.shape;
  collider_index = source.collider_index;
  for (const MarkerFloat& value : kMarkerFloats) {
    this->*value.field = source.*value.field;
  }
  ref_bone = source.ref_bone;
  element.CopyFrom(source.element);
  return *this;
}

int S3DModelMarker::ReadXML(const SSystem::SXMLDocument& source) {
  // A caller may pass the marker's own GetElement(); the element is then read where it is instead
  // of being copied onto itself.
  if (&source != &element) {
    element.CopyFrom(source);
  }
  for (const SSystem::SXMLDocument::NAMED_VALUE* row = g_s3dMarkerKindNames; row->pwszText != nullptr; ++row) {
    if (element.m_strTag.Compare(row->pwszText) == 0) {
      kind = static_cast<uint32_t>(row->nValue);
      break;
    }
  }
  shape = static_cast<uint32_t>(element.GetAttrEnum(u"shape", g_s3dMarkerShapeNames, shape));
  const int64_t index = element.GetAttrInteger(u"collider_index", collider_index);
  // An index that does not fit 32 bits is dropped and the old one kept, since narrowing it could
  // select an unrelated collider.
  collider_index = index < INT32_MIN || index > INT32_MAX ? collider_index : static_cast<int32_t>(index);
  for (const MarkerFloat& value : kMarkerFloats) {
    this->*value.field = MarkerFloatOf(element.GetAttrReal(value.name, this->*value.field));
  }
  // Testing for the attribute first separates an absent "ref_bone", which keeps the bone, from one
  // that is present and replaces it.
  if (element.FindAttribute(u"ref_bone") != nullptr) {
    ref_bone = element.GetAttrString(u"ref_bone");
  }
  return 0;
}

int S3DModelMarker::WriteXML() {
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  // This tag stays when kind matches no row of the table, so such a marker is read back as
  // markerPosition.
  element.m_strTag = u"position";
  for (const SSystem::SXMLDocument::NAMED_VALUE* row = g_s3dMarkerKindNames; row->pwszText != nullptr; ++row) {
    if (row->nValue == kind) {
      element.m_strTag = row->pwszText;
      break;
    }
  }
  element.SetAttrEnum(u"shape", g_s3dMarkerShapeNames, shape);
  element.SetAttrInteger(u"collider_index", collider_index);
  for (const MarkerFloat& value : kMarkerFloats) {
    element.SetAttrReal(value.name, this->*value.field);
  }
  element.SetAttrString(u"ref_bone", ref_bone.GetString());
  return 0;
}

}  // namespace ZorvikGL
