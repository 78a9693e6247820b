// Checks arbitrary text as "materials" elements read into material libraries
// through a texture library of three images: every such element is read,
// written, read and written again. Reading must end without overreads or
// leaks however the text is broken; the first text written must be written
// again byte for byte (materials of one id in their order).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_texture_library.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "xml_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DMaterialLibrary;
using ZorvikGL::S3DTextureLibrary;

S3DTextureLibrary& Textures() {
  static S3DTextureLibrary* textures = [] {
    auto* library = new S3DTextureLibrary;
    for (const char16_t* id : {u"a", u"b", u"c"}) {
      auto* image = new ZorvikGL::ZGLMultiImage;
      image->CreateBuffer(1, 1, ZorvikGL::formatARGB, 32);
      library->AddTexture(id, image);
    }
    return library;
  }();
  return *textures;
}

std::vector<uint8_t> Written(const S3DMaterialLibrary& library) {
  SXMLDocument element;
  element.m_nKind = SXMLDocument::nodeElement;
  element.m_strTag = u"materials";
  library.WriteXML(element, Textures());
  return ZorvikFuzz::XMLElementText(element);
}

// The libraries' own elements always read back.
void ReadBack(S3DMaterialLibrary& library, const std::vector<uint8_t>& text) {
  SXMLDocument document;
  library.ReadXML(*ZorvikFuzz::ReadWrittenElement(document, text, true), Textures());
}

void ReadLibraries(const SXMLDocument& node, int depth) {
  for (const SXMLDocument* child : node.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    if (child->m_strTag.Compare(u"materials") == 0) {
      S3DMaterialLibrary read, once;
      read.ReadXML(*child, Textures());
      read.BindTextures(Textures());
      read.FindMaterial(u"a#b");
      const std::vector<uint8_t> first = Written(read);
      ReadBack(once, first);
      ZorvikFuzz::CheckSameText(first, Written(once));
    } else if (depth < 4) {
      ReadLibraries(*child, depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) {
    return 0;
  }
  std::vector<uint8_t> bytes(data, data + size);  // exactly size bytes, so an overread is caught
  SXMLDocument document;
  document.ReadDocument(bytes.data(), bytes.size(), nullptr);
  ReadLibraries(document, 0);
  return 0;
}
