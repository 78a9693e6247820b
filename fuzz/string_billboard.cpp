// Checks text billboards on arbitrary settings: a "string_billboard" item of
// a composition of a document with four images (a grid image and three
// character images, their sizes from the first bytes) gets its tile size,
// character image count, kerning, line pitch, alignments, depth operation
// and pixel density as raw values from the bytes, a character-set
// expression of 16-bit units from the bytes, character image ids picked by
// the bytes, and the rest of the bytes as its text and as two text entries;
// it is drawn for two frames through the software renderer with a 100 ms
// update between, then its count shrinks and grows again. The expanded
// character set stays within kMaxCharsetUnits, the quads within
// kMaxBillboardQuads, the character image rows within
// kMaxDynamicParameterRows, every glyph names a character of the set, and
// nothing reads past its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/s3d_string_billboard_serializer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "composer_fuzz_support.h"
#include "engine_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;
using Text = ZorvikGL::S3DStringBillboardSerializer;

// Reads values from the front of the bytes; zeros once they run out.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      v |= uint32_t{U8()} << (8 * k);
    }
    return v;
  }
  char16_t Unit() { return static_cast<char16_t>(U8() | (U8() << 8)); }
  // n 16-bit units (fewer when the bytes run out).
  std::u16string Units(size_t n) {
    std::u16string out;
    while (out.size() < n && m_at + 1 < m_size) {
      out.push_back(Unit());
    }
    return out;
  }
  size_t Left() const { return m_size - m_at; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

void AddImage(S3DSceneComposer& document, const char16_t* id, int w, int h) {
  auto* image = new ZorvikGL::ZGLMultiImage;
  if (image->CreateBuffer(w, h, ZorvikGL::formatARGB, 32) != 0 ||
      document.AddAssetObject(id, static_cast<ZorvikGL::ZGLImageObject*>(image), u"image", u"", u"", nullptr) != 0) {
    std::abort();
  }
}

void CheckCaps(Text& text) {
  const SSystem::SString& set = text.GetExpandedCharset();
  const int32_t count = text.GetCharImageCount();
  if (set.GetLength() > SSystem::kMaxCharsetUnits || text.GetQuads().GetLength() > SSystem::kMaxBillboardQuads ||
      count < 0 || count > int32_t(SSystem::kMaxDynamicParameterRows) ||
      text.GetParameterCount() != Text::kStringRowCount + uint32_t(count) ||
      text.GetGlyphs().GetCount() > set.GetLength()) {
    std::abort();
  }
  const std::u16string units(set.GetString(), set.GetLength());
  for (unsigned g = 0; g < text.GetGlyphs().GetCount(); ++g) {
    if (units.find(static_cast<char16_t>(text.GetGlyphs().GetAt(g).code)) == std::u16string::npos) {
      std::abort();
    }
  }
}

void Configure(Text& text, Bytes& in) {
  text.SetIntegerParameter(Text::rowTileWidth, static_cast<int32_t>(in.U8() % 4 == 0 ? in.U32() : in.U8() % 40));
  text.SetIntegerParameter(Text::rowTileHeight, static_cast<int32_t>(in.U8() % 4 == 0 ? in.U32() : in.U8() % 40));
  text.SetIntegerParameter(Text::rowCharImageCount, static_cast<int32_t>(in.U8() % 4 == 0 ? in.U32() : in.U8() % 8));
  text.SetIntegerParameter(Text::rowKerning, static_cast<int32_t>(in.U8() % 2 == 0 ? in.U32() : in.U8() % 8));
  text.SetIntegerParameter(Text::rowLinePitch, static_cast<int32_t>(in.U8() % 2 == 0 ? in.U32() : in.U8()));
  const double densities[] = {100.0, 0.0, -1.0, 1e-300, 1e300, 0.5, 1.0 / 0.0, 0.0 / 0.0};
  const uint8_t pick = in.U8();
  double density = densities[pick % 8];
  if (pick >= 128) {
    const uint64_t raw = uint64_t{in.U32()} | uint64_t{in.U32()} << 32;
    std::memcpy(&density, &raw, sizeof density);
  }
  text.SetScalarParameter(Text::rowPixelDensity, density);
  const char16_t* horizontal[] = {u"center", u"left", u"right", u"?"};
  const char16_t* vertical[] = {u"center", u"top", u"bottom", nullptr};
  const char16_t* depth[] = {u"write_z", u"no_write_z", u"no_zbuf", u""};
  const uint8_t modes = in.U8();
  text.SetCommandParameter(Text::rowHorzAlign, horizontal[modes & 3]);
  text.SetCommandParameter(Text::rowVertAlign, vertical[(modes >> 2) & 3]);
  text.SetCommandParameter(Text::rowZOperation, depth[(modes >> 4) & 3]);
  text.SetCommandParameter(Text::rowTileImage, (modes & 0x40) != 0 ? u"grid" : u"none");
  text.SetCommandParameter(Text::rowCharset, in.Units(in.U8() * 2).c_str());
  const char16_t* ids[] = {u"", u"grid", u"a", u"b", u"c", u"none"};
  const uint32_t slots = uint32_t(text.GetCharImageCount()) < 8 ? uint32_t(text.GetCharImageCount()) : 8;
  for (uint32_t k = 0; k < slots; ++k) {
    text.SetCommandParameter(Text::rowFirstCharImage + k, ids[in.U8() % 6]);
  }
}

void Run(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer document(&manager);
  AddImage(document, u"grid", 1 + in.U8() % 64, 1 + in.U8() % 64);
  AddImage(document, u"a", 1 + in.U8() % 16, 1 + in.U8() % 16);
  AddImage(document, u"b", 1 + in.U8() % 16, 1 + in.U8() % 16);
  AddImage(document, u"c", 1 + in.U8() % 16, 1 + in.U8() % 16);
  SXMLDocument xml;
  const char kComposition[] = "<composition><space><children><string_billboard id='t'/></children></space></composition>";
  xml.ReadDocument(reinterpret_cast<const uint8_t*>(kComposition), sizeof kComposition - 1, nullptr);
  S3DSceneComposer::CompositionInfo info;
  if (!ZorvikFuzz::ReadCompositionInfo(xml, info)) {
    std::abort();
  }
  std::unique_ptr<S3DSceneComposer::Composition> composition(document.CreateComposition(&info, nullptr, false));
  Text* text = composition != nullptr ? vkl_cast<Text>(composition->FindItem(u"t")) : nullptr;
  if (text == nullptr) {
    std::abort();
  }
  Configure(*text, in);
  const std::u16string rest = in.Units(in.Left() / 2);
  const size_t third = rest.size() / 3;
  text->SetCommandParameter(Text::rowString, rest.substr(0, third).c_str());
  for (int k = 0; k < 2; ++k) {
    auto entry = std::make_unique<Text::TimedTextEntry>();
    entry->m_strText = rest.substr(third * (k + 1), third).c_str();
    entry->m_nLifetime = k == 0 ? 50 : 0;
    entry->m_scale[0] = k == 0 ? 1e30f : -2.0f;
    entry->m_rgbMul = 0x80FF8040u;
    text->AddTextEntry(std::move(entry));
  }

  ZorvikFuzz::SoftwareScene view;
  if (!view.Start(0.01)) {
    return;
  }
  S3DScene& scene = view.scene;
  scene.GetRootSpace().AddChildSpace(composition.get());
  for (int frame = 0; frame < 2; ++frame) {
    scene.UpdateScene(100);
    if (scene.PrepareFrame(nullptr, 0, nullptr) == 0) {
      scene.Render(nullptr, -1);
      scene.EndFrame();
    }
    CheckCaps(*text);
  }
  // Rows go and come back; the images and glyphs follow at the next layout.
  const int32_t count = text->GetCharImageCount();
  text->SetIntegerParameter(Text::rowCharImageCount, count / 2);
  text->ResolveReferences(composition.get(), 1);
  text->LayoutQuads();
  CheckCaps(*text);
  text->SetIntegerParameter(Text::rowCharImageCount, count);
  text->ResolveImages();
  text->LayoutQuads();
  CheckCaps(*text);
  scene.GetRootSpace().RemoveChildSpace(composition.get());
  scene.GetRootSpace().DetachAllItems();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 16) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  Run(bytes.data(), bytes.size());
  return 0;
}
