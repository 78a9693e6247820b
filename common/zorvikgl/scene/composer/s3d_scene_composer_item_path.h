// zglResolveItemPath: points a reference at the item a backslash-separated
// path names in a composition, for items that name another item of their
// composition by a parameter (instancing and mesh targets).
#pragma once

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

// An empty path clears the reference and succeeds. Otherwise the reference
// takes what the path names (of any class) and the answer is whether it
// named anything; without a composition nothing changes and the answer is
// false.
ZORVIK_API bool zglResolveItemPath(S3DSceneComposer::Composition* composition, const SSystem::SString& path,
                                   SSystem::SSmartReference<S3DSceneComposer::ItemSerializer>& reference);

}  // namespace ZorvikGL
