// Checks arbitrary text as a document of "material" elements: every one is
// read into a material through a small texture library, then written back
// and read again three times. Reading must end without overreads or leaks
// however the elements are broken. The first trip may drop what a text
// cannot carry (slots without image or name, unnamed flag bits); after
// that, a material must come back through its own text unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_texture_library_referencer.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DMaterial;
using ZorvikGL::ZGLImageObject;

// Three ids over stand-in images, which nothing dereferences.
class FuzzTextures : public ZorvikGL::S3DTextureLibraryReferencer {
 public:
  ZGLImageObject* GetTexture(const char16_t* id, bool) override {
    for (int i = 0; i < 3; ++i) {
      if (std::u16string(id) == kIds[i]) {
        return Image(i);
      }
    }
    return nullptr;
  }
  int IndexOf(ZGLImageObject* image) override {
    for (int i = 0; i < 3; ++i) {
      if (image == Image(i)) {
        return i;
      }
    }
    return -1;
  }
  int GetTextureCount() override { return 3; }
  const char16_t* GetTextureNameAt(int index) override { return index >= 0 && index < 3 ? kIds[index] : nullptr; }
  ZGLImageObject* GetTextureAt(int index) override { return index >= 0 && index < 3 ? Image(index) : nullptr; }

 private:
  static constexpr const char16_t* kIds[3] = {u"a", u"b", u"c"};
  ZGLImageObject* Image(int i) { return reinterpret_cast<ZGLImageObject*>(&m_stand[i]); }
  char m_stand[3] = {};
};

bool SameSides(const S3DMaterial& a, const S3DMaterial& b) {
  if (std::memcmp(&a.front, &b.front, sizeof a.front) != 0 || std::memcmp(&a.back, &b.back, sizeof a.back) != 0 ||
      a.m_flagBackSurface != b.m_flagBackSurface) {
    return false;
  }
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < ZorvikGL::textureMaxCount; ++i) {
      const S3DMaterial::Texture& x = a.Textures(side != 0)[i];
      const S3DMaterial::Texture& y = b.Textures(side != 0)[i];
      if (x.pImage != y.pImage || !(x.strName == y.strName) || x.flagsTexture != y.flagsTexture ||
          std::memcmp(&x.fpApply, &y.fpApply, sizeof x.fpApply) != 0 ||
          std::memcmp(&x.fpParam1, &y.fpParam1, sizeof x.fpParam1) != 0) {
        return false;
      }
    }
  }
  return true;
}

// Written into a new element and read into a new material.
void Cycle(S3DMaterial& from, S3DMaterial& to, FuzzTextures& textures) {
  SXMLDocument element;
  element.m_nKind = SXMLDocument::nodeElement;
  element.m_strTag = u"material";
  from.WriteXML(element, textures);
  if (to.ReadXML(element, textures) != 0) {
    std::abort();  // a written element always has its face and attribute
  }
}

void ReadMaterials(const SXMLDocument& node, FuzzTextures& textures, int depth) {
  for (const SXMLDocument* child : node.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    if (child->m_strTag.Compare(u"material") == 0) {
      S3DMaterial read, once, twice, thrice;
      if (read.ReadXML(*child, textures) == 0) {
        Cycle(read, once, textures);
        Cycle(once, twice, textures);
        Cycle(twice, thrice, textures);
        if (!SameSides(twice, thrice)) {
          std::abort();
        }
      }
    } else if (depth < 4) {
      ReadMaterials(*child, textures, depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  SXMLDocument document;
  document.ReadDocument(bytes.data(), bytes.size(), nullptr);
  FuzzTextures textures;
  ReadMaterials(document, textures, 0);
  return 0;
}
