// ZorvikGL::S3DBonePhysicsParameter: the "phys_material" attributes.
#include "common/zorvikgl/render3d/s3d_bone_physics_parameter.h"

#include <cstddef>

namespace ZorvikGL {

// Moves a bone's physics record to and from XML attributes, compares two records, and names three
// bits of the bone flag word. ReadXML, WriteXML and operator== walk one table of member pointers
// for the reals, so they cover the same fields, and then treat the two flag words by hand. The
// name table ends at the null name.
const SSystem::SXMLDocument::NAMED_VALUE g_s3dBoneFlagNames[] = {
    {u"physics", boneFlagPhysics},
    {u"no_collision", boneFlagNoCollision},
    {u"track_pos", boneFlagTrackPosition},
    {nullptr, 0},
};

namespace {

// The ten reals in their attribute order.
struct PhysicsReal {
  const char16_t* name;
  double S3DBonePhysicsParameter::*field;
};
// A real missing from this table would be neither read, written nor compared.
constexpr PhysicsReal kPhysicsReals[] = {
    {u"attenuation", &S3DBonePhysicsParameter::attenuation},
    {u"shrinkable", &S3DBonePhysicsParameter::shrinkable},
    {u"elasticity", &S3DBonePhysicsParameter::elasticity},
    {u"min_stretch", &S3DBonePhysicsParameter::min_stretch},
    {u"max_stretch", &S3DBonePhysicsParameter::max_stretch},
    {u"hardness", &S3DBonePhysicsParameter::hardness},
    {u"effect", &S3DBonePhysicsParameter::effect},
    {u"limited_angle", &S3DBonePhysicsParameter::limited_angle},
    {u"collision_radius", &S3DBonePhysicsParameter::collision_radius},
    {u"frictional_resistance", &S3DBonePhysicsParameter::frictional_resistance},
};

}  // namespace

int S3DBonePhysicsParameter::ReadXML(SSystem::SXMLDocument& element) {
  // The current value goes in as the default, which is how an absent attribute leaves its field
  // alone.
  for (const PhysicsReal& real : kPhysicsReals) {
    this->*real.field = element.GetAttrReal(real.name, this->*real.field);
  }
  ex_flags1 = static_cast<uint32_t>(element.GetAttrHexInteger(u"ex_flags1", ex_flags1));
  ex_flags2 = static_cast<uint32_t>(element.GetAttrHexInteger(u"ex_flags2", ex_flags2));
  return 0;
}

int S3DBonePhysicsParameter::WriteXML(SSystem::SXMLDocument& element) const {
  for (const PhysicsReal& real : kPhysicsReals) {
    element.SetAttrReal(real.name, this->*real.field);
  }
  element.SetAttrHexInteger(u"ex_flags1", ex_flags1);
  element.SetAttrHexInteger(u"ex_flags2", ex_flags2);
  return 0;
}

bool S3DBonePhysicsParameter::operator==(const S3DBonePhysicsParameter& other) const {
  for (const PhysicsReal& real : kPhysicsReals) {
    // Exact comparison: a NaN in a real makes a record unequal even to itself.
    if (!(this->*real.field == other.*real.field)) {
      return false;
    }
  }
  return ex_flags1 == other.ex_flags1 && ex_flags2 == other.ex_flags2;
}

}  // namespace ZorvikGL
