// The resource table: setting, replacing, removing, cleaning up what
// nothing refers to, and lookups by class.
#include <gtest/gtest.h>

#include <memory>

#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikglx/sprite/zglx_resource_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "sprite_test_support.h"

namespace resource_manager_test {

using namespace ZorvikGL;

// The shared fixture is used unchanged; the derived name only gives these tests their own suite.
class ResourceManagerTest : public sprite_test::SpriteFixture {};

// The destructor bumps a counter owned by the test, so a deletion inside the table can be seen
// from outside. Only the counter's address is kept, so the counter has to be alive whenever one of
// these objects is deleted.
class CountedObject : public SSystem::SObject {
 public:
  explicit CountedObject(int* deleted) : m_pDeleted(deleted) {}
  ~CountedObject() override { ++*m_pDeleted; }
  int* m_pDeleted;
};

TEST_F(ResourceManagerTest, SettingAnIdTwiceDeletesTheFirstObject) {
  int deleted = 0;
  ZGLResourceManager manager;
  auto* first = new CountedObject(&deleted);
  auto* second = new CountedObject(&deleted);
  EXPECT_EQ(manager.SetResource(u"a", first), 0);
  EXPECT_EQ(manager.SetResource(u"a", second), 0);
  // Replacing under an id that is taken deletes the old object at once and keeps a single entry,
  // so the caller's pointer to the first object is dangling from here on.
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(manager.GetResourceCount(), 1u);
  EXPECT_EQ(manager.GetResource(u"a"), second);
  EXPECT_EQ(manager.GetResource(u"A"), nullptr);  // ids are case-sensitive
  manager.SetResource(u"b", new CountedObject(&deleted));
  manager.SetResource(u"c", new CountedObject(&deleted));
  EXPECT_EQ(manager.RemoveResource(u"b"), 0);
  // Removing an id that is no longer there still returns 0 and deletes nothing, so the count stays
  // at 2.
  EXPECT_EQ(manager.RemoveResource(u"b"), 0);
  EXPECT_EQ(deleted, 2);
  manager.RemoveAllResources();
  // The tally is the replaced object, then "b", then "a" and "c" together: 1 + 1 + 2 = 4.
  EXPECT_EQ(deleted, 4);
  EXPECT_EQ(manager.GetResource(u"c"), nullptr);
}

TEST_F(ResourceManagerTest, CleanupKeepsWhatASpriteStillShows) {
  ZGLResourceManager manager;
  manager.SetResource(u"shown", sprite_test::MakeImage(2, 2, 0xFFFFFFFF).release());
  manager.SetResource(u"unused", sprite_test::MakeImage(2, 2, 0xFFFFFFFF).release());
  int deleted = 0;
  manager.SetResource(u"plain", new CountedObject(&deleted));
  ZGLSprite sprite;
  sprite.SetImage(manager.GetImage(u"shown"), nullptr);
  // The plain object goes as well as the unused image: only a sprite's hold on "shown" keeps an
  // entry through the cleanup.
  manager.CleanupResource();
  EXPECT_EQ(manager.GetResourceCount(), 1u);
  EXPECT_NE(manager.GetImage(u"shown"), nullptr);
  EXPECT_EQ(manager.GetResource(u"unused"), nullptr);
  EXPECT_EQ(deleted, 1);
  // Once the sprite lets go, the image goes too.
  sprite.SetImage(nullptr, nullptr);
  manager.CleanupResource();
  EXPECT_EQ(manager.GetResourceCount(), 0u);
}

TEST_F(ResourceManagerTest, LookupsByClassAndCreationByName) {
  int deleted = 0;
  // The lookup returns a creating function, which is called at once; the unique_ptr then owns the
  // manager.
  std::unique_ptr<VKLObject> created(
      ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLResourceManager"))());
  auto* manager = vkl_cast<ZGLResourceManager>(created.get());
  ASSERT_NE(manager, nullptr);
  EXPECT_STREQ(created->GetClassName(), "ZorvikGL::ZGLResourceManager");
  ZGLResourceProducer* producer = manager;
  // Casting back from the producer base must give the same object, since callers may hold either
  // pointer.
  EXPECT_EQ(vkl_cast<ZGLResourceManager>(producer), manager);
  manager->SetResource(u"sound", new CountedObject(&deleted));
  manager->SetResource(u"image", sprite_test::MakeImage(1, 1, 0).release());
  // The typed lookups check the class of what is stored, so an existing id with another kind of
  // object answers null.
  EXPECT_EQ(manager->GetImage(u"sound"), nullptr);
  EXPECT_NE(manager->GetImage(u"image"), nullptr);
  EXPECT_EQ(manager->GetAudioPlayer(u"image"), nullptr);
  manager->SetResource(u"player", new ZGLAudioPlayer);
  EXPECT_NE(manager->GetAudioPlayer(u"player"), nullptr);
  EXPECT_EQ(manager->GetImage(u"player"), nullptr);
  EXPECT_EQ(producer->GetResource(u"sound") != nullptr, true);
  // Deleting the manager through its base pointer must also delete what the table still holds.
  created.reset();
  EXPECT_EQ(deleted, 1);
}

}  // namespace resource_manager_test
