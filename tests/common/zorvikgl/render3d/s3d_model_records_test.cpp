// Bone physics parameters, markers and the bone records: defaults, their
// XML attributes and round trips; the directional scale of a bone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/system/s_xml_document.h"
#include "common/system/xml_test_support.h"
#include "common/zorvikgl/render3d/s3d_bone_physics_parameter.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_model_bone_records.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "support/string_conversions.h"

namespace model_records_test {

using SSystem::SXMLDocument;
using ZorvikTest::ReadText;
using ZorvikTest::WriteText;
using ZorvikTest::Utf8;
using ZorvikGL::S3DBonePhysicsParameter;
using ZorvikGL::S3DModelMarker;

// The first element of text.
class Element {
 public:
  // A gtest ASSERT returns from its function and cannot stand in a constructor, so a failed read
  // is recorded as a test failure that prints the text, and construction goes on.
  explicit Element(const std::string& text) { EXPECT_EQ(ReadText(m_document, text, nullptr), 0) << text; }
  // Refers into m_document, so the reference holds only while this Element lives.
  SXMLDocument& operator*() { return *m_document.m_arrayChildren[0]; }

 private:
  SXMLDocument m_document;
};

// An element node alone, as text.
std::string NodeText(SXMLDocument& element) {
  // The element is copied into a fresh document: the caller's tree stays as it is, and the text
  // holds this node without its siblings.
  SXMLDocument document;
  document.m_arrayChildren.Add(new SXMLDocument(element));
  return WriteText(document);
}

TEST(S3DBonePhysicsParameter, AnEmptyElementGivesTheDefaults) {
  Element element("<phys_material/>");
  S3DBonePhysicsParameter parameter;
  ASSERT_EQ(parameter.ReadXML(*element), 0);
  // Both arrays list the fields in the same order, so the index in the message tells which one
  // differs. The comparison is exact: an attenuation held as a float would already differ from the
  // double 0.995.
  const double expected[] = {0.995, 0.9, 0.9, 0.95, 1.05, 0.1, 0.5, 120.0, 0.0, 0.001};
  const double read[] = {parameter.attenuation, parameter.shrinkable,   parameter.elasticity,
                         parameter.min_stretch, parameter.max_stretch,  parameter.hardness,
                         parameter.effect,      parameter.limited_angle, parameter.collision_radius,
                         parameter.frictional_resistance};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(read[i], expected[i]) << i;
  }
  EXPECT_EQ(parameter.ex_flags1, 0u);
  EXPECT_EQ(parameter.ex_flags2, 0u);
}

TEST(S3DBonePhysicsParameter, FlagWordsAreHexadecimalAndAbsentAttributesKeepTheRecord) {
  // '10003' has no prefix and still means 0x10003, bits 0, 1 and 16; read as decimal it would be
  // 0x2713. '123456789ABC' needs 48 bits, so its upper part 0x1234 is dropped.
  Element element("<phys_material ex_flags1='10003' ex_flags2='123456789ABC' hardness='0.25'/>");
  S3DBonePhysicsParameter parameter;
  parameter.effect = 0.75;  // a palette entry read before
  parameter.ReadXML(*element);
  EXPECT_EQ(parameter.ex_flags1, 0x10003u);
  EXPECT_EQ(parameter.ex_flags1 & ZorvikGL::exFlagExcludeColliders, ZorvikGL::exFlagExcludeColliders);
  EXPECT_EQ(parameter.ex_flags1 & ZorvikGL::exFlagColliderIndexMask, 3u) << "indices 0 and 1";
  EXPECT_EQ(parameter.ex_flags2, 0x56789ABCu) << "the low 32 bits";
  EXPECT_EQ(parameter.hardness, 0.25);
  EXPECT_EQ(parameter.effect, 0.75);
}

TEST(S3DBonePhysicsParameter, WrittenAttributesReadBackEqualAndWriteTheSameText) {
  S3DBonePhysicsParameter parameter;
  // These three reals are exact in binary, but untouched fields such as min_stretch (0.95) are not
  // and pass through the text too. 0xFFFFFFFF sets the top bit, which a signed 32-bit value could
  // not hold as a positive number.
  parameter.attenuation = 0.5;
  parameter.limited_angle = -1.0;
  parameter.collision_radius = 0.125;
  parameter.ex_flags1 = 0x10021;
  parameter.ex_flags2 = 0xFFFFFFFF;
  Element first("<phys_material/>");
  parameter.WriteXML(*first);
  const std::string text = NodeText(*first);
  EXPECT_NE(text.find("ex_flags1=\"10021\""), std::string::npos) << text;
  Element again(text);
  S3DBonePhysicsParameter read;
  read.ReadXML(*again);
  EXPECT_TRUE(read == parameter);
  Element second("<phys_material/>");
  read.WriteXML(*second);
  EXPECT_EQ(NodeText(*second), text);
}

TEST(S3DModelBoneRecords, FlagNamesAndDefaults) {
  Element element("<bone flags='physics track_pos' ik='max_bent ik_terminate bend_direction'/>");
  EXPECT_EQ((*element).GetAttrFlags(u"flags", ZorvikGL::g_s3dBoneFlagNames, 0),
            ZorvikGL::boneFlagPhysics | ZorvikGL::boneFlagTrackPosition);
  EXPECT_EQ((*element).GetAttrFlags(u"ik", ZorvikGL::g_s3dIKFlagNames, 0),
            ZorvikGL::ikFlagMaxBent | ZorvikGL::ikFlagTerminate | ZorvikGL::ikFlagBendDirection);
  const ZorvikGL::S3DModelBoneIKParameter ik;
  EXPECT_EQ(ik.weight, 1.0f);
  EXPECT_EQ(ik.max_bent, 180.0f);
  EXPECT_EQ(ik.flags, 0u);
  const ZorvikGL::S3DModelBoneEffectiveBone effective;
  EXPECT_EQ(effective.weight, 0.0);
  // The simulation runs only for physics bones that are not suspended.
  for (uint32_t flags : {0x1u, 0x11u, 0x10001u, 0x10000u, 0u}) {
    // One comparison of the masked value tests that the physics bit is set and the suspending bit
    // is clear. 0x11 runs because 0x10 lies outside the mask; 0x10001 does not, because 0x10000
    // survives the mask and makes the value differ.
    const bool runs = (flags & ZorvikGL::boneFlagPhysicsMask) == ZorvikGL::boneFlagPhysics;
    EXPECT_EQ(runs, flags == 0x1u || flags == 0x11u) << flags;
  }
}

TEST(S3DModelMarker, AColliderWithoutAttributesReadsTheDefaultsAndKeepsUnknownAttributes) {
  Element element("<collider id='m1' colour='red'><note>kept</note></collider>");
  S3DModelMarker marker;
  ASSERT_EQ(marker.ReadXML(*element), 0);
  EXPECT_EQ(marker.kind, ZorvikGL::markerCollider);
  EXPECT_EQ(marker.shape, ZorvikGL::markerShapeSphere);
  EXPECT_EQ(marker.collider_index, -1);
  // In the order of read below: q0 is 1 and the other q are 0, the position is 0, the direction
  // points along z, and the scales, radius and length are 1.
  const float expected[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
  const float read[] = {marker.q0, marker.q1, marker.q2, marker.q3, marker.x,  marker.y,      marker.z,     marker.dx,
                        marker.dy, marker.dz, marker.sx, marker.sy, marker.sz, marker.radius, marker.length};
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(read[i], expected[i]) << i;
  }
  EXPECT_TRUE(marker.ref_bone.IsEmpty());
  // Takes no target, unlike the physics parameter's WriteXML: the marker writes into an element of
  // its own. That is how 'colour' and the note child, for which it has no field, are still there
  // afterwards.
  ASSERT_EQ(marker.WriteXML(), 0);
  SXMLDocument& written = marker.GetElement();
  EXPECT_EQ(Utf8(written.m_strTag), "collider");
  EXPECT_EQ(Utf8(written.GetAttrString(u"colour")), "red");
  EXPECT_EQ(Utf8(written.GetAttrString(u"id")), "m1");
  EXPECT_EQ(Utf8(written.GetAttrString(u"shape")), "sphere");
  // The 0 passed here differs from the expected -1, so the check needs a real attribute holding
  // -1.
  EXPECT_EQ(written.GetAttrInteger(u"collider_index", 0), -1);
  ASSERT_EQ(written.FindChild(SXMLDocument::nodeElement, u"note"), 0);
}

TEST(S3DModelMarker, TagsAndShapesMatchExactly) {
  struct Case {
    const char* text;
    uint32_t kind;
    uint32_t shape;
    const char* tag;
  };
  // The tag written back follows from the kind, not from the tag that was read, so '<marker>'
  // returns as 'position'. A shape that matches no name leaves a new marker at 0, the sphere.
  const Case cases[] = {
      {"<position/>", 0, 0, "position"},
      {"<bone_collider shape='cube'/>", 1, 1, "bone_collider"},
      {"<collision shape='tube'/>", 2, 2, "collision"},
      {"<effector shape='sphere'/>", 4, 0, "effector"},
      {"<marker shape='cube'/>", 0, 1, "position"},    // unknown tag
      {"<Collider shape='Cube'/>", 0, 0, "position"},  // case differs
      {"<collider shape='box'/>", 3, 0, "collider"},
  };
  for (const Case& c : cases) {
    Element element(c.text);
    S3DModelMarker marker;
    marker.ReadXML(*element);
    EXPECT_EQ(marker.kind, c.kind) << c.text;
    EXPECT_EQ(marker.shape, c.shape) << c.text;
    marker.WriteXML();
    EXPECT_EQ(Utf8(marker.GetElement().m_strTag), c.tag) << c.text;
  }
  // A shape that is not one of the names keeps the former one.
  S3DModelMarker marker;
  // Starts from a shape other than the default; on a new marker, keeping the former shape and
  // resetting it to the sphere would look the same.
  marker.shape = ZorvikGL::markerShapeTube;
  Element other("<collider shape='TUBE'/>");
  marker.ReadXML(*other);
  EXPECT_EQ(marker.shape, ZorvikGL::markerShapeTube);
}

TEST(S3DModelMarker, FieldsRoundTripToTheSameText) {
  // All the numbers are exact in binary, so float fields lose nothing on the way. 'extra' has no
  // field and must stay the text 1e3, not become 1000.
  Element element(
      "<bone_collider id='c' shape='tube' collider_index='5' q0='0.5' q1='0.5' q2='-0.5' q3='0.5' "
      "x='1.25' y='-2' z='3' dx='0' dy='1' dz='0' sx='2' sy='3' sz='4' radius='0.75' length='6' "
      "ref_bone='arm' extra='1e3'/>");
  S3DModelMarker marker;
  marker.ReadXML(*element);
  EXPECT_EQ(marker.collider_index, 5);
  EXPECT_EQ(marker.q2, -0.5f);
  EXPECT_EQ(marker.length, 6.0f);
  EXPECT_EQ(Utf8(marker.ref_bone), "arm");
  marker.WriteXML();
  const std::string text = NodeText(marker.GetElement());
  Element again(text);
  S3DModelMarker read;
  read.ReadXML(*again);
  // Only the copy is written. Its text can match, 'extra' included, only if copying a marker
  // carries its element along with its fields.
  S3DModelMarker copy(read);
  copy.WriteXML();
  EXPECT_EQ(NodeText(copy.GetElement()), text);
  EXPECT_EQ(copy.radius, 0.75f);
  EXPECT_EQ(copy.ref_bone, marker.ref_bone);
  EXPECT_NE(text.find("extra=\"1e3\""), std::string::npos) << text;
}

TEST(S3DModelMarker, HugeRealsSaturateInsteadOfOverflowing) {
  // 1e300 is far above the largest float, about 3.4e38, and C++ leaves such a conversion from
  // double undefined, so infinity has to be produced on purpose. The index exceeds 2147483647 and
  // leaves the default -1 in place.
  Element element("<position radius='1e300' length='-1e300' collider_index='99999999999'/>");
  S3DModelMarker marker;
  marker.ReadXML(*element);
  EXPECT_TRUE(std::isinf(marker.radius) && marker.radius > 0);
  EXPECT_TRUE(std::isinf(marker.length) && marker.length < 0);
  EXPECT_EQ(marker.collider_index, -1) << "out of range: unchanged";
}

// d̂·d̂ᵀ stretch: symmetric, s along d, the plane across d unchanged.
TEST(S3DMatrixDirectionalScale, ScalesAlongTheDirectionOnly) {
  struct Case {
    double s;
    ZorvikGL::S3DVector d;
  };
  const Case cases[] = {{2.0, {0, 0, 1}}, {0.5, {1, 2, 3}}, {1.0, {-3, 0.5, 2}}, {3.0, {0, 5, 0}}, {1.5, {1, 0, 0}}};
  for (const Case& c : cases) {
    // Filled with 9 so that an element the call fails to write shows up in the comparison.
    ZorvikGL::S3DMatrix m{9, 9, 9, 9, 9, 9, 9, 9, 9};
    m.SetDirectionalScale(c.s, c.d);
    const double length = std::sqrt(c.d.x * c.d.x + c.d.y * c.d.y + c.d.z * c.d.z);
    const double u[3] = {c.d.x / length, c.d.y / length, c.d.z / length};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        // The identity plus (s - 1) times the product of the unit direction with itself. For s = 2
        // along z only the last diagonal element changes, to 1 + 1 * 1 * 1 = 2; s = 1 gives the
        // identity for any direction.
        const double expected = (row == column ? 1.0 : 0.0) + (c.s - 1.0) * u[row] * u[column];
        EXPECT_NEAR(m.At(row, column), expected, 1e-12) << c.s << " " << row << column;
      }
    }
  }
  // A zero vector has no direction to normalize, and one of length 1e-9 counts as none too: the
  // matrix keeps its values, where a scale of 5 along x would have put 5 in m11.
  ZorvikGL::S3DMatrix unchanged{1, 2, 3, 4, 5, 6, 7, 8, 9};
  unchanged.SetDirectionalScale(5.0, {0, 0, 0});
  EXPECT_EQ(unchanged.m12, 2.0);
  EXPECT_EQ(unchanged.m33, 9.0);
  unchanged.SetDirectionalScale(5.0, {1e-9, 0, 0});
  EXPECT_EQ(unchanged.m11, 1.0);
}

}  // namespace model_records_test
