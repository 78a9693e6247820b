// The physics scene's shared records (environment and material defaults)
// and the physics object base that every scene item derives from.
#include <gtest/gtest.h>

#include <cstring>

#include "common/zorvikgl/render3d/s3d_physics_object.h"
#include "common/zorvikgl/render3d/s3d_physics_scene.h"

namespace {

using namespace ZorvikGL;

// A scene item as the scene builds them: no actor, itself as owner.
class TestItem : public S3DPhysicsScene::Object {
 public:
  S3DPhysicsScene::Actor* GetActor() override { return nullptr; }
  ZGLObject* GetOwner() override { return this; }
  S3DVector& GetPosition(S3DVector& out) override { return out = m_position; }
  void SetPosition(const S3DVector& position) override { m_position = position; }
  S3DFloatQuaternion& GetOrientation(S3DFloatQuaternion& out) override { return out = m_orientation; }
  void SetOrientation(const S3DFloatQuaternion& orientation) override { m_orientation = orientation; }

 private:
  S3DVector m_position{};
  // The unit quaternion has its 1 in the first place; the next place is the one read back as q1 in
  // the accessor test below.
  S3DFloatQuaternion m_orientation{1, 0, 0, 0};
};

TEST(PhysicsScene, EnvironmentAndMaterialDefaults) {
  S3DPhysicsScene scene;
  const S3DPhysicsScene::Environment& e = scene.GetEnvironment();
  // In order: gravity x, y, z, then flow x, y, z, density and reserved, so gravity defaults to
  // +9.8 along y.
  const float expected[8] = {0, 9.8f, 0, 0, 0, 0, 0.01f, 0.5f};
  const float actual[8] = {e.gravity[0], e.gravity[1], e.gravity[2], e.flow[0], e.flow[1], e.flow[2],
                           e.density, e.reserved};
  // A comparison of bits, so it is stricter than EXPECT_EQ on floats: a -0 in one of the zero
  // slots would fail here although it equals 0.
  EXPECT_EQ(0, std::memcmp(expected, actual, sizeof expected));

  const S3DPhysicsScene::Material& m = S3DPhysicsScene::defaultMaterial;
  EXPECT_EQ(0u, m.flags);
  EXPECT_EQ(1.0f, m.weight);
  EXPECT_EQ(1.5f, m.rot_weight);
  EXPECT_EQ(1.0f, m.volume);
  EXPECT_EQ(2.0f, m.stillFriction);
  EXPECT_EQ(0.3f, m.resistance);
  EXPECT_EQ(0.5f, m.elasticity);
  // One flags word and six floats of 4 bytes each make 28, which leaves no room for padding or a
  // further field.
  static_assert(sizeof(S3DPhysicsScene::Material) == 28, "seven words");

  EXPECT_EQ(0u, scene.GetActors().GetLength());
  EXPECT_STREQ("ZorvikGL::S3DPhysicsScene", scene.GetClassName());
}

TEST(PhysicsScene, ObjectRuntimeClassAndAccessors) {
  TestItem item;
  VKLObject* asRoot = &item;
  EXPECT_STREQ("ZorvikGL::S3DPhysicsScene::Object", S3DPhysicsScene::Object::m_RuntimeClass.m_pszClassName);
  EXPECT_EQ(&ZGLObject::m_RuntimeClass, S3DPhysicsScene::Object::m_RuntimeClass.m_pBaseClass);
  // The four classes run from the item's base up to the root. The question goes through the root
  // pointer, so the answer has to come from the object's dynamic type.
  for (const VKLRuntimeClass* c : {&S3DPhysicsScene::Object::m_RuntimeClass, &ZGLObject::m_RuntimeClass,
                                   &SSystem::SObject::m_RuntimeClass, &VKLObject::m_RuntimeClass}) {
    EXPECT_TRUE(asRoot->IsKindOf(c)) << c->m_pszClassName;
  }
  // Object is nested in the scene class but does not derive from it, so the scene is no kind of
  // it.
  EXPECT_FALSE(asRoot->IsKindOf(&S3DPhysicsScene::m_RuntimeClass));
  S3DPhysicsScene::Object* object = vkl_cast<S3DPhysicsScene::Object>(asRoot);
  ASSERT_EQ(&item, object);
  EXPECT_EQ(nullptr, object->GetActor());
  EXPECT_EQ(&item, object->GetOwner());

  object->SetPosition({1, 2, 3});
  S3DVector p{};
  // The accessor fills the caller's vector and returns that same vector, not a reference to the
  // member.
  EXPECT_EQ(&p, &object->GetPosition(p));
  EXPECT_EQ(2.0, p.y);
  object->SetOrientation({0, 1, 0, 0});
  S3DFloatQuaternion q{};
  EXPECT_EQ(1.0f, object->GetOrientation(q).q1);
}

}  // namespace
