// ZorvikGL::S3DSceneComposer::Composition: items by path and by class.
// A path is names separated by backslashes; FindItem falls back to the
// enclosing compositions, FindItemPath does not and also reaches the nodes
// of a model ("model@node").
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_common_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_model_item.h"

namespace ZorvikGL {

namespace {

// The end of the element that starts at text: the first backslash or, with
// at, the first at sign, else the end of the text.
const char16_t* ElementEnd(const char16_t* text, bool at) {
  // With at false an at sign is an ordinary character of a name: "a@b\c" then ends at the
  // backslash, but with at true it ends after "a".
  while (*text != 0 && *text != u'\\' && !(at && *text == u'@')) {
    ++text;
  }
  return text;
}

SSystem::SString JoinPath(const char16_t* prefix, const char16_t* name) {
  // An empty prefix adds no separator, since FindItem reads a leading backslash as a step
  // outwards.
  if (prefix == nullptr || prefix[0] == 0) {
    return SSystem::SString(name);
  }
  SSystem::SString path(prefix);
  path.Append(u'\\');
  path.Append(name);
  return path;
}

}  // namespace

S3DSceneComposer::ItemSerializer* S3DSceneComposer::Composition::FindNamed(const char16_t* name,
                                                                          unsigned length) const {
  // The length is needed because name is often a slice of a longer path, with no terminator at the
  // end of the element.
  return m_mapNames.Get(name, length);
}

S3DSceneComposer::Composition* S3DSceneComposer::Composition::CompositionOf(ItemSerializer* item) {
  return vkl_cast<Composition>(item);
}

S3DSceneComposer::ItemSerializer* S3DSceneComposer::Composition::FindItem(const char16_t* path) {
  if (path == nullptr) {
    return nullptr;
  }
  Composition* here = this;
  const char16_t* rest = path;
  for (;;) {
    // Each leading backslash asks the enclosing composition for the remainder first. If that finds
    // nothing, the backslash is skipped and the search goes on here, so "\cam" prefers the
    // parent's "cam" to this composition's own.
    for (; *rest == u'\\'; ++rest) {
      if (here->m_pParent != nullptr) {
        if (ItemSerializer* found = here->m_pParent->FindItem(rest + 1)) {
          return found;
        }
      }
    }
    // An empty remainder names no item, as after the backslash in "a\".
    if (*rest == 0) {
      return nullptr;
    }
    const char16_t* end = ElementEnd(rest, false);
    ItemSerializer* item = here->FindNamed(rest, static_cast<unsigned>(end - rest));
    if (*end == 0 || item == nullptr) {
      if (item != nullptr) {
        return item;
      }
      // The parent gets rest, not path, so the elements already walked are not repeated: if "a\b"
      // has no "b" inside "a", the composition enclosing "a" is asked for "b" alone.
      return here->m_pParent != nullptr ? here->m_pParent->FindItem(rest) : nullptr;
    }
    here = CompositionOf(item);
    // An item that was found but holds no others ends the search; the outward fallback is for
    // missing names only.
    if (here == nullptr) {
      return nullptr;
    }
    rest = end + 1;
  }
}

S3DScene::Space* S3DSceneComposer::Composition::FindItemPath(const char16_t* path) {
  if (path == nullptr) {
    return nullptr;
  }
  Composition* here = this;
  const char16_t* rest = path;
  for (;;) {
    // Leading backslashes have no special meaning here: the element is then empty and is looked up
    // as a name of length 0.
    const char16_t* end = ElementEnd(rest, true);
    ItemSerializer* item = here->FindNamed(rest, static_cast<unsigned>(end - rest));
    if (*end == 0) {
      return vkl_cast<SpaceSerializer>(item);
    }
    // All the text after the at sign goes to FindBone, so a backslash in it belongs to the node's
    // name. Each cast may fail, and an item without a model, or with another kind of model, ends
    // as null.
    if (*end == u'@') {
      auto* common = vkl_cast<ItemCommonSerializer>(item);
      auto* model = vkl_cast<S3DScene::ModelItem>(common != nullptr ? common->GetItem() : nullptr);
      auto* buffer = model != nullptr ? vkl_cast<S3DModelBuffer>(model->GetModel()) : nullptr;
      return buffer != nullptr ? buffer->FindBone(end + 1) : nullptr;
    }
    here = vkl_cast<Composition>(item);
    if (here == nullptr) {
      return nullptr;
    }
    rest = end + 1;
  }
}

const char16_t* S3DSceneComposer::Composition::GetItemName(ItemSerializer* item) {
  const char16_t* identity = item != nullptr ? item->GetItemIdentity() : nullptr;
  if (identity == nullptr || identity[0] == 0) {
    return nullptr;
  }
  const int32_t entry = FindNamedEntry(item);
  // The text is the key under which the map holds the item, not the item's own identity, which
  // serves above only to rule out unnamed items early.
  return entry >= 0 ? m_mapNames.GetKeyAt(static_cast<unsigned>(entry)) : nullptr;
}

void S3DSceneComposer::Composition::ListItemPaths(SSystem::SObjectArray<SSystem::SString>& paths,
                                                  const VKLRuntimeClass* runtimeClass, const char16_t* prefix) {
  for (unsigned i = 0; i < m_mapNames.GetLength(); ++i) {
    ItemSerializer* item = m_mapNames.GetValueAt(i);
    if (item == nullptr) {
      continue;
    }
    const SSystem::SString path = JoinPath(prefix, m_mapNames.GetKeyAt(i));
    // The class decides only what is listed, not where the walk goes: a composition of another
    // class is still entered below. A null class lists nothing.
    if (runtimeClass != nullptr && item->IsKindOf(runtimeClass)) {
      paths.Add(new SSystem::SString(path));
    }
    if (Composition* inner = CompositionOf(item)) {
      // Guards against an entry that is this composition itself, on which the recursion would not
      // end.
      if (inner != this) {
        inner->ListItemPaths(paths, runtimeClass, path.GetString());
      }
    }
  }
}

void S3DSceneComposer::Composition::ListItemsOfClass(SSystem::SPointerArray<ItemSerializer>& items,
                                                     const VKLRuntimeClass* runtimeClass) {
  // The walk has the same order and the same tests as ListItemPaths, so for one class, and arrays
  // that start empty, entry k here belongs to path k there. Keep the two in step.
  for (unsigned i = 0; i < m_mapNames.GetLength(); ++i) {
    ItemSerializer* item = m_mapNames.GetValueAt(i);
    if (item == nullptr) {
      continue;
    }
    if (runtimeClass != nullptr && item->IsKindOf(runtimeClass)) {
      items.Add(item);
    }
    if (Composition* inner = CompositionOf(item)) {
      if (inner != this) {
        inner->ListItemsOfClass(items, runtimeClass);
      }
    }
  }
}

}  // namespace ZorvikGL
