// ZorvikGL::S3DStringBillboardSerializer: the "string_billboard" item, a
// text drawn as camera-facing quads, one per character, cut from images of
// the document: the cells of one grid image ("tile_font_image") and
// separate images, one per character ("char_image0", "char_image1", …,
// as many rows as "char_image_count"). A character-set expression
// ("charset_expr": characters, ranges "a-z", "\" escaping the next
// character) says which character each cell, then each separate image,
// stands for. The text ("billboard_string") and the text entries that
// scripts add are laid out in pixels (kerning after every character, line
// pitch on a line break, horizontal and vertical alignment on the anchor)
// and scaled by 1 / "pixel_density" scene units per pixel.
//
// Images and glyphs are rebuilt at the next drawing after a change. The
// expanded character set is held to kMaxCharsetUnits units and the quads of
// one frame to kMaxBillboardQuads; a pixel density that is not a positive
// number draws nothing.
//
// Locks: the item's recursive lock guards the text entries (added from any
// thread); everything else runs on the frame thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace ZorvikGL {

class ZGLImageObject;

class ZORVIK_API S3DStringBillboardSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DStringBillboardSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;
  using Quad = S3DMeshShaper::LETTER_QUAD;

  enum : uint32_t {
    rowHorzAlign = 19,
    rowVertAlign = 20,
    rowKerning = 21,
    rowLinePitch = 22,
    rowString = 23,
    rowPixelDensity = 24,
    rowZBias = 25,
    rowZOperation = 26,
    rowCharset = 27,
    rowTileImage = 28,
    rowTileWidth = 29,
    rowTileHeight = 30,
    rowCharImageCount = 31,
    rowFirstCharImage = 32,
  };
  static constexpr uint32_t kStringRowCount = 32;
  static const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE kStringTable;
  enum : int32_t { alignCenter = 0, alignLeft = 1, alignRight = 2, alignTop = 1, alignBottom = 2 };
  enum : int32_t { zWrite = 0, zNoWrite = 1, zNone = 2 };

  struct Glyph {
    uint16_t code;
    ZGLImageObject* image;  // the document's
    int32_t x, y, width, height;
    int32_t frame;  // −1, the image's current frame
  };

  // The glyphs by character code, and the layout of a text with them.
  class ZORVIK_API GlyphMap {
   public:
    int32_t m_nKerning = 0;
    int32_t m_nLinePitch = 32;

    void Clear() { m_arrayGlyphs.SetLength(0); }
    // A glyph for a code that has one replaces it.
    void Add(const Glyph& glyph);
    const Glyph* Find(uint16_t code) const;
    unsigned GetCount() const { return m_arrayGlyphs.GetLength(); }
    const Glyph& GetAt(unsigned index) const { return m_arrayGlyphs[index]; }
    // Appends a quad per character of text[0..length) that has a glyph,
    // placed from the pen's position (origin at minus the pen), while out
    // holds fewer than cap; the extent (width, height) in pixels of what
    // was laid out, the kerning after the last character not counted.
    void LayoutText(const char16_t* text, unsigned length, const float anchor[3], float scaleX, float scaleY,
                    const ZGLColorEffect& colour, SSystem::SArray<Quad>& out, unsigned cap, int32_t& width,
                    int32_t& height) const;

   private:
    SSystem::SArray<Glyph> m_arrayGlyphs;  // sorted by code
  };

  // A text shown with the item for as long as it is alive: its anchor (item
  // space), scale, colour multiplier and colour (adder) combined with the
  // item's.
  class ZORVIK_API TextEntry {
   public:
    virtual ~TextEntry();
    virtual void Update(S3DScene* scene, S3DStringBillboardSerializer* item, uint32_t elapsedMs);
    virtual bool IsAlive();

    SSystem::SString m_strText;
    float m_anchor[3] = {0.0f, 0.0f, 0.0f};
    float m_scale[2] = {1.0f, 1.0f};
    uint32_t m_rgbMul = 0xFFFFFFFFu;
    uint32_t m_rgbColor = 0;
  };
  // An entry that drifts by a velocity (units per second) and goes after
  // its lifetime (milliseconds; 0 keeps it).
  class ZORVIK_API TimedTextEntry : public TextEntry {
   public:
    void Update(S3DScene* scene, S3DStringBillboardSerializer* item, uint32_t elapsedMs) override;
    bool IsAlive() override { return m_nLifetime == 0 || m_nElapsed < m_nLifetime; }

    uint32_t m_nLifetime = 0;
    uint32_t m_nElapsed = 0;
    float m_velocity[3] = {0.0f, 0.0f, 0.0f};
  };

  S3DStringBillboardSerializer();
  ~S3DStringBillboardSerializer() override;
  static VKLObject* CreateObject();

  // ---- state
  const GlyphMap& GetGlyphs() const { return m_glyphs; }
  const SSystem::SString& GetExpandedCharset() const { return m_strCharset; }
  const SSystem::SArray<Quad>& GetQuads() const { return m_arrayQuads; }
  int32_t GetCharImageCount() const { return m_nCharImageCount; }
  unsigned GetCharImageDescriptorCount() const { return m_arrayDynamic.GetLength(); }
  SSystem::SCriticalSection& GetLock() { return m_lock; }
  // Takes entry (refused past kMaxBillboardQuads entries); false when refused.
  bool AddTextEntry(std::unique_ptr<TextEntry> entry);
  unsigned GetTextEntryCount();

  // Expands expr into out, at most kMaxCharsetUnits units; false when the
  // expression was cut there.
  static bool ExpandCharset(const char16_t* expr, SSystem::SString& out);
  // Looks the tile image and the character images up in the document, then
  // rebuilds the glyphs.
  void ResolveImages();
  // The glyphs of the grid cells, then of the separate images.
  void RebuildGlyphs();
  // The quads of the string and the text entries for this frame (what
  // RenderText draws); false when nothing is to be drawn.
  bool LayoutQuads();
  // Draws the quads of this frame into context.
  void RenderText(S3DRenderContextInterface* context, S3DScene* scene);

  // ---- the item
  // The tile image and the character images made ready for the device.
  int PrepareResources(S3DScene::ResourceTarget* target, int param) override;
  void Update(S3DScene* scene, uint32_t elapsedMs) override;
  int Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;

  // ---- the serializer
  uint32_t GetParameterCount() override;
  const S3DSceneComposer::PARAMETER_DESCRIPTOR* GetParameterDescriptor(uint32_t index) override;
  using ItemBasicSerializer::FindParameterID;
  int32_t FindParameterID(const char16_t* id, size_t length) override;
  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  // Bit 0 looks the images up again.
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, uint32_t flags) override;

 private:
  // Descriptors for the char_image rows up to the count (never removed).
  void BuildCharImageDescriptors();
  void LayoutAligned(const char16_t* text, unsigned length, const float anchor[3], float scaleX, float scaleY,
                     const ZGLColorEffect& colour);
  void TraceCharsetCut();

  GlyphMap m_glyphs;
  S3DMeshShaper m_shaper;
  SSystem::SArray<ZGLImageRect> m_arrayRegions;
  SSystem::SArray<Quad> m_arrayQuads;
  std::vector<std::unique_ptr<TextEntry>> m_entries;
  SSystem::SCriticalSection m_lock;
  int32_t m_nHorzAlign = alignCenter;
  int32_t m_nVertAlign = alignCenter;
  SSystem::SString m_strString;
  double m_dPixelDensity = 100.0;
  double m_dZBias = 0.0;
  int32_t m_nZOperation = zNoWrite;
  bool m_flagImagesDirty = true;
  bool m_flagGlyphsDirty = true;
  SSystem::SString m_strCharsetExpr;
  SSystem::SString m_strCharset;
  SSystem::SString m_strTileImage;
  ZGLImageObject* m_pTileImage = nullptr;
  int32_t m_nTileWidth = 0;
  int32_t m_nTileHeight = 0;
  int32_t m_nCharImageCount = 0;
  SSystem::SObjectArray<SSystem::SString> m_arrayCharImageIds;  // null slots allowed
  SSystem::SArray<ZGLImageObject*> m_arrayCharImages;
  SSystem::SArray<S3DSceneComposer::PARAMETER_DESCRIPTOR> m_arrayDynamic;
  SSystem::SObjectArray<SSystem::SString> m_arrayDynamicIds;
  SSystem::SObjectArray<SSystem::SString> m_arrayDynamicNames;
};

}  // namespace ZorvikGL
