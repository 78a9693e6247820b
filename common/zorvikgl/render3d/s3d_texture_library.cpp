// ZorvikGL::S3DTextureLibrary: lookups and the combined texture sequence.
#include "common/zorvikgl/render3d/s3d_texture_library.h"

#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DTextureLibrary, "ZorvikGL::S3DTextureLibrary", ZGLResourceProducer)

int S3DTextureLibrary::AddTexture(const char16_t* id, ZGLImageObject* image) {
  AddEntry(id, image);
  return 0;
}

int S3DTextureLibrary::AddStoredTexture(const char16_t* id, ZGLImageObject* image) {
  AddEntry(id, image, true);
  return 0;
}

int S3DTextureLibrary::AddBorrowedTexture(const char16_t* id, ZGLImageObject* image) {
  AddBorrowedEntry(id, image);
  return 0;
}

ZGLImageObject* S3DTextureLibrary::GetTexture(const char16_t* id, bool ownOnly) {
  if (id == nullptr) {
    return nullptr;
  }
  return ownOnly ? FindOwn<ZGLImageObject>(id) : FindChained<ZGLImageObject>(id, 0);
}

// Entries are counted per path, so a library reached both as parent and as link adds its textures
// twice. IndexFrom and EntryAt step over the same blocks in the same order, so all three have to
// change together.
int S3DTextureLibrary::CountFrom(unsigned depth) const {
  // The depth limit also ends the recursion when libraries link back to each other; a library at
  // the limit counts as empty.
  if (depth >= SSystem::kMaxLibraryChainDepth) {
    return 0;
  }
  int count = static_cast<int>(m_mapEntries.GetLength());
  if (const S3DTextureLibrary* parent = GetParentLibrary()) {
    count += parent->CountFrom(depth + 1);
  }
  for (unsigned i = 0; i < GetLibraryCount(); ++i) {
    if (const S3DTextureLibrary* link = GetLibraryAt(i)) {
      count += link->CountFrom(depth + 1);
    }
  }
  return count;
}

int S3DTextureLibrary::IndexFrom(const ZGLImageObject* image, unsigned depth) const {
  if (depth >= SSystem::kMaxLibraryChainDepth) {
    return -1;
  }
  const unsigned own = m_mapEntries.GetLength();
  for (unsigned i = 0; i < own; ++i) {
    // The first match wins, so an image stored under several ids reports its lowest index.
    if (GetEntryObject(i) == image) {
      return static_cast<int>(i);
    }
  }
  int before = static_cast<int>(own);
  if (const S3DTextureLibrary* parent = GetParentLibrary()) {
    const int found = parent->IndexFrom(image, depth + 1);
    if (found >= 0) {
      return before + found;
    }
    // A miss in the parent skips its whole block, deeper libraries included. With 3 own entries, 2
    // in the parent and a hit at 1 in the first link, the result is 3 + 2 + 1 = 6.
    before += parent->CountFrom(depth + 1);
  }
  for (unsigned i = 0; i < GetLibraryCount(); ++i) {
    const S3DTextureLibrary* link = GetLibraryAt(i);
    if (link == nullptr) {
      continue;
    }
    const int found = link->IndexFrom(image, depth + 1);
    if (found >= 0) {
      return before + found;
    }
    before += link->CountFrom(depth + 1);
  }
  return -1;
}

namespace {

// Steps into next when index falls among its textures (found then holds
// the answer), else moves index past them.
bool TextureStepInto(const S3DTextureLibrary* next, int& index, unsigned depth,
                     const S3DTextureLibrary*& found) {
  if (next == nullptr) {
    return false;
  }
  const int count = next->CountFrom(depth);
  if (index < count) {
    // The depth is the one used for the count, so an index below count falls inside what EntryAt
    // can reach.
    found = next->EntryAt(index, depth);
    return true;
  }
  index -= count;
  return false;
}

}  // namespace

const S3DTextureLibrary* S3DTextureLibrary::EntryAt(int& index, unsigned depth) const {
  if (index < 0 || depth >= SSystem::kMaxLibraryChainDepth) {
    return nullptr;
  }
  const int own = static_cast<int>(m_mapEntries.GetLength());
  if (index < own) {
    return this;
  }
  // Going back from combined index 6 with 3 own entries leaves 3; a parent with 2 leaves 1, which
  // is entry 1 of the first link if that holds at least two.
  index -= own;
  const S3DTextureLibrary* found = nullptr;
  if (TextureStepInto(GetParentLibrary(), index, depth + 1, found)) {
    return found;
  }
  for (unsigned i = 0; i < GetLibraryCount(); ++i) {
    if (TextureStepInto(GetLibraryAt(i), index, depth + 1, found)) {
      return found;
    }
  }
  return nullptr;
}

int S3DTextureLibrary::IndexOf(ZGLImageObject* image) {
  // Null is refused first because an entry whose borrowed image has died reads as null and would
  // otherwise match.
  return image == nullptr ? -1 : IndexFrom(image, 0);
}

int S3DTextureLibrary::GetTextureCount() { return CountFrom(0); }

const char16_t* S3DTextureLibrary::GetTextureNameAt(int index) {
  const S3DTextureLibrary* holder = EntryAt(index, 0);
  // EntryAt has already rewritten index to the holder's own numbering. An entry without an image
  // still takes up a position but yields no name.
  if (holder == nullptr || holder->GetEntryObject(static_cast<unsigned>(index)) == nullptr) {
    return nullptr;
  }
  return holder->m_mapEntries.GetKeyAt(static_cast<unsigned>(index)).GetString();
}

ZGLImageObject* S3DTextureLibrary::GetTextureAt(int index) {
  const S3DTextureLibrary* holder = EntryAt(index, 0);
  return holder != nullptr ? vkl_cast<ZGLImageObject>(holder->GetEntryObject(static_cast<unsigned>(index)))
                           : nullptr;
}

SSystem::SObject* S3DTextureLibrary::GetResource(const char16_t* id) { return GetTexture(id, false); }

const char16_t* S3DTextureLibrary::GetResourceName(SSystem::SObject* object) {
  ZGLImageObject* image = vkl_cast<ZGLImageObject>(object);
  // An image that is not reachable gives −1, which EntryAt turns into null, so no separate test is
  // needed.
  return image != nullptr ? GetTextureNameAt(IndexOf(image)) : nullptr;
}

}  // namespace ZorvikGL
