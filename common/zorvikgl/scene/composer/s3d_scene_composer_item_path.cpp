// zglResolveItemPath.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"

namespace ZorvikGL {

// Resolves a path to an item through FindItem and stores the outcome in the caller's reference.
// The empty path is settled before the composition is tested, so clearing works without one; an
// unmatched path drops the earlier target.
bool zglResolveItemPath(S3DSceneComposer::Composition* composition, const SSystem::SString& path,
                        SSystem::SSmartReference<S3DSceneComposer::ItemSerializer>& reference) {
  if (path.GetLength() == 0) {
    reference.Detach();
    return true;
  }
  if (composition == nullptr) {
    return false;
  }
  S3DSceneComposer::ItemSerializer* item = composition->FindItem(path.GetString());
  if (item != nullptr) {
    reference = item;
  } else {
    reference.Detach();
  }
  return item != nullptr;
}

}  // namespace ZorvikGL
