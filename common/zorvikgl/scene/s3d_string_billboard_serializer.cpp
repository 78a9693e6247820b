// ZorvikGL::S3DStringBillboardSerializer: the rows with the dynamic
// character image rows, the character set, the glyphs, the layout of the
// texts and their drawing through the mesh shaper.
#include "common/zorvikgl/scene/s3d_string_billboard_serializer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_billboard_item.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DStringBillboardSerializer, "ZorvikGL::S3DStringBillboardSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DStringBillboardSerializer::CreateObject)

namespace {

using Composer = S3DSceneComposer;

// Row order is the contract: entry k here is row 19 + k, so "horz_align" answers to rowHorzAlign
// (19) and "char_image_count" to rowCharImageCount (31). Moving an entry means moving its enum
// value as well.
const Composer::PARAMETER_DESCRIPTOR kStringRows[] = {
    {u"horz_align", Composer::typeSelector, 0x100d, u"水平配置", nullptr, 0.0, 0.0},
    {u"vert_align", Composer::typeSelector, 0x100d, u"垂直配置", nullptr, 0.0, 0.0},
    {u"kerning", Composer::typeInteger, 0x1001, u"文字間隔", u"文字画像毎に加算される間隔 [pixels]", 0.0, 0.0},
    {u"line_pitch", Composer::typeInteger, 0x1001, u"行間隔", u"改行時の行間隔 [pixels]", 0.0, 0.0},
    {u"billboard_string", Composer::typeCommand, 0x1001, u"文字列", nullptr, 0.0, 0.0},
    {u"pixel_density", Composer::typeScalar, 0x1001, u"ピクセル密度", u"3D空間の距離1.0に表示するピクセル数", 0.0,
     0.0},
    {u"z_bias", Composer::typeScalar, 0x1001, u"Ｚバイアス", nullptr, 0.0, 0.0},
    {u"zbuf_operation", Composer::typeSelector, 0x100d, u"Ｚバッファ", nullptr, 0.0, 0.0},
    {u"charset_expr", Composer::typeCommand, 0x1001, u"文字セット", u"画像を割り当てる文字（例: 0-9A-Z）", 0.0, 0.0},
    {u"tile_font_image", Composer::typeSelector, 0x1005, u"タイル文字画像", nullptr, 0.0, 0.0},
    {u"tile_width", Composer::typeInteger, 0x1001, u"タイル幅", nullptr, 0.0, 0.0},
    {u"tile_height", Composer::typeInteger, 0x1001, u"タイル高さ", nullptr, 0.0, 0.0},
    {u"char_image_count", Composer::typeInteger, 0x1011, u"文字画像数", nullptr, 0.0, 0.0},
};
// Catches a row added or removed on one side only. Two swapped rows still pass, so order has to be
// checked by hand.
static_assert(sizeof(kStringRows) / sizeof(kStringRows[0]) ==
              S3DStringBillboardSerializer::kStringRowCount - Composer::ItemCommonSerializer::kItemRowCount);

// The position of a name is the value stored: "left" is index 1, alignLeft. The same holds for the
// two arrays below with their enums.
constexpr const char16_t* kHorzNames[] = {u"center", u"left", u"right"};
constexpr const char16_t* kVertNames[] = {u"center", u"top", u"bottom"};
constexpr const char16_t* kZNames[] = {u"write_z", u"no_write_z", u"no_zbuf"};
// One count serves all three name arrays; the loops that read and match names run to it whichever
// array they were given, so the arrays must stay equally long.
constexpr int32_t kNameCount = 3;

// A null result doubles as the test for "not one of this class's selector rows"; the command and
// enumeration methods branch on it before anything else.
const char16_t* const* SelectorNames(uint32_t index) {
  switch (index) {
    case S3DStringBillboardSerializer::rowHorzAlign: return kHorzNames;
    case S3DStringBillboardSerializer::rowVertAlign: return kVertNames;
    case S3DStringBillboardSerializer::rowZOperation: return kZNames;
    default: return nullptr;
  }
}

// The render flags of the letters (smoothed, vertex alpha).
constexpr uint32_t kLetterPaintFlags = S3DMeshShaper::billboardSmoothing | S3DMeshShaper::billboardVertexAlpha;

}  // namespace

// Chained to the common item table, whose rows come first; the count covers only the rows added
// here (32 - 19 = 13).
const Composer::PARAMETER_DESCRIPTOR_TABLE S3DStringBillboardSerializer::kStringTable = {
    &ItemCommonSerializer::kItemTable, kStringRowCount - kItemRowCount, kStringRows};

// ---- glyphs and layout

void S3DStringBillboardSerializer::GlyphMap::Add(const Glyph& glyph) {
  // Finds the first glyph whose code is not below the new one, which is either the glyph to
  // replace or the place that keeps the array sorted. Find's binary search relies on that order.
  Glyph* begin = m_arrayGlyphs.begin();
  Glyph* at = std::lower_bound(begin, m_arrayGlyphs.end(), glyph.code,
                               [](const Glyph& g, uint16_t code) { return g.code < code; });
  // The last glyph added for a code wins: with the character set "AA" the second cell replaces the
  // first and the map holds one glyph.
  if (at != m_arrayGlyphs.end() && at->code == glyph.code) {
    *at = glyph;
    return;
  }
  m_arrayGlyphs.InsertAt(static_cast<unsigned>(at - begin), glyph);
}

// The pointer returned points into the array, so it holds only until the next Add or Clear. Null
// means the code has no glyph.
const S3DStringBillboardSerializer::Glyph* S3DStringBillboardSerializer::GlyphMap::Find(uint16_t code) const {
  const Glyph* at = std::lower_bound(m_arrayGlyphs.begin(), m_arrayGlyphs.end(), code,
                                     [](const Glyph& g, uint16_t c) { return g.code < c; });
  return at != m_arrayGlyphs.end() && at->code == code ? at : nullptr;
}

// Walks the text with a pen in pixels. With kerning 2 and two glyphs 10 wide, the pen stands at 0
// and then 12, the quads get the origins 0 and -12, and the width is 22, although the pen ends at
// 24.
void S3DStringBillboardSerializer::GlyphMap::LayoutText(const char16_t* text, unsigned length, const float anchor[3],
                                                        float scaleX, float scaleY, const ZGLColorEffect& colour,
                                                        SSystem::SArray<Quad>& out, unsigned cap, int32_t& width,
                                                        int32_t& height) const {
  // Pen and extent in 64 bits: kerning and pitch come from documents.
  int64_t x = 0, y = 0, w = 0, h = 0;
  for (unsigned i = 0; i < length; ++i) {
    const char16_t c = text[i];
    // A line feed moves the pen only, without kerning. As the extent grows with glyphs alone, a
    // line feed at the end of the text adds no height.
    if (c == 10) {
      y += m_nLinePitch;
      x = 0;
      continue;
    }
    const Glyph* glyph = Find(static_cast<uint16_t>(c));
    if (glyph != nullptr && glyph->image != nullptr) {
      // The cap stops quads, not measuring: the extent goes on growing, so a cut text is aligned
      // as if it were whole.
      if (out.GetLength() < cap) {
        out.Add(Quad{glyph->image, glyph->frame, glyph->x, glyph->y, glyph->width, glyph->height,
                     static_cast<float>(-x), static_cast<float>(-y), anchor[0], anchor[1], anchor[2], colour.rgbMul,
                     colour.rgbAdd, scaleX, scaleY, 0.0f, 0.0f, 0.0f, 1.0f});
      }
      // Measured before the pen moves on, which leaves trailing kerning out. Starting from 0 and
      // taking the maximum also keeps the extent from going negative when negative kerning pulls
      // the pen back.
      w = std::max(w, x + glyph->width);
      h = std::max(h, y + glyph->height);
      x += glyph->width;
    }
    // Reached by characters without a glyph too: a space that is missing from the character set
    // advances by the kerning alone.
    x += m_nKerning;
  }
  // Brings the 64-bit extent back to the 32-bit result by saturation; a plain cast could turn a
  // huge width into a small or negative one.
  width = static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
  height = static_cast<int32_t>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
}

S3DStringBillboardSerializer::TextEntry::~TextEntry() = default;
void S3DStringBillboardSerializer::TextEntry::Update(S3DScene*, S3DStringBillboardSerializer*, uint32_t) {}
// Update removes just the entries that report false here, so a plain entry stays for as long as
// the item does.
bool S3DStringBillboardSerializer::TextEntry::IsAlive() { return true; }

void S3DStringBillboardSerializer::TimedTextEntry::Update(S3DScene*, S3DStringBillboardSerializer*,
                                                          uint32_t elapsedMs) {
  // Saturates instead of wrapping: a wrapped counter would fall below the lifetime again and make
  // an expired entry look alive.
  m_nElapsed = elapsedMs > UINT32_MAX - m_nElapsed ? UINT32_MAX : m_nElapsed + elapsedMs;
  // Milliseconds to seconds, as velocity is per second: at velocity 2, a step of 500 ms moves the
  // anchor by 1 unit.
  const float seconds = static_cast<float>(elapsedMs) / 1000.0f;
  for (int k = 0; k < 3; ++k) {
    m_anchor[k] += m_velocity[k] * seconds;
  }
}

// ---- the item

S3DStringBillboardSerializer::S3DStringBillboardSerializer() : ItemBasicSerializer(u"string_billboard", &kStringTable) {
  m_nRenderClass = S3DScene::classEffectItem;
  m_flags |= flagDraw | flagUpdate;
}

S3DStringBillboardSerializer::~S3DStringBillboardSerializer() = default;

VKLObject* S3DStringBillboardSerializer::CreateObject() {
  // The conversion to VKLObject is made by way of S3DScene::Item, which settles which base
  // subobject the caller gets.
  return static_cast<S3DScene::Item*>(new S3DStringBillboardSerializer);
}

bool S3DStringBillboardSerializer::AddTextEntry(std::unique_ptr<TextEntry> entry) {
  // Held over both the size check and the insertion, so that two threads adding at once cannot
  // both take the last place.
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (entry == nullptr || m_entries.size() >= SSystem::kMaxBillboardQuads) {
    // The entry was passed by value, so a refused one is destroyed here; the caller does not get
    // it back.
    return false;
  }
  m_entries.push_back(std::move(entry));
  return true;
}

unsigned S3DStringBillboardSerializer::GetTextEntryCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return static_cast<unsigned>(m_entries.size());
}

void S3DStringBillboardSerializer::Update(S3DScene* scene, uint32_t elapsedMs) {
  ItemBasicSerializer::Update(scene, elapsedMs);
  // Taken after the base class update, so the lock covers just the work on the entries.
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (const auto& entry : m_entries) {
    entry->Update(scene, this, elapsedMs);
  }
  // Runs after all entries have been updated, so one that expires in this step is gone before the
  // next layout. With a lifetime of 1000 ms and steps of 16 ms, that is the 63rd update (1008 ms).
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [](const std::unique_ptr<TextEntry>& entry) { return !entry->IsAlive(); }),
                  m_entries.end());
}

// ---- the character set and the glyphs

bool S3DStringBillboardSerializer::ExpandCharset(const char16_t* expr, SSystem::SString& out) {
  std::u16string set;
  bool whole = true;
  char16_t last = 0;
  // Returns false once the set is full and clears whole at the same time, which ends both the
  // range loop and the outer loop.
  const auto append = [&set, &whole](char16_t c) {
    if (set.size() >= SSystem::kMaxCharsetUnits) {
      whole = false;
      return false;
    }
    set.push_back(c);
    return true;
  };
  for (const char16_t* p = expr != nullptr ? expr : u""; *p != 0 && whole; ++p) {
    if (*p == u'\\' || *p == u'-') {
      // A "\" or "-" with nothing after it ends the expansion and is dropped. That does not count
      // as a cut, so the result is still true.
      if (p[1] == 0) {
        break;
      }
      const bool range = *p == u'-';
      // Steps over the operand, so it is taken literally even if it is itself "\" or "-": "a\-z"
      // gives the three characters a, - and z.
      const char16_t next = *++p;
      if (!range) {
        append(next);
        last = next;
        continue;
      }
      // The range starts one past last because its first character was already appended: "0-9A-C"
      // adds 0, then 1 to 9, then A, then B and C, 13 units. A descending range adds nothing. The
      // counter is 32 bits wide so that a range ending at 0xFFFF terminates; a char16_t would wrap
      // to 0.
      for (uint32_t c = uint32_t{last} + 1; c <= next && append(static_cast<char16_t>(c)); ++c) {
      }
      last = next;
      continue;
    }
    append(*p);
    last = *p;
  }
  // Copying up to the terminator loses nothing: the scan stops at a zero unit and ranges start at
  // last + 1, so no zero can be inside the set.
  out = set.c_str();
  return whole;
}

void S3DStringBillboardSerializer::TraceCharsetCut() {
  if (S3DSceneComposer* document = GetComposer()) {
    SSystem::SString message;
    message.Format(u"string_billboard %s: the character set is cut at %d characters", GetItemIdentity(),
                   static_cast<int32_t>(SSystem::kMaxCharsetUnits));
    document->TraceMessage(message.GetString());
  }
}

void S3DStringBillboardSerializer::ResolveImages() {
  // Old pointers are dropped first, so an item without a composer ends up with no images instead
  // of keeping those of an earlier lookup.
  m_pTileImage = nullptr;
  m_arrayCharImages.SetLength(0);
  if (S3DSceneComposer* document = GetComposer()) {
    if (!m_strTileImage.IsEmpty()) {
      m_pTileImage = document->GetAssets().GetImage(m_strTileImage.GetString());
    }
    // The two lengths are independent: ids may be set for rows beyond the count, and the count may
    // exceed the ids set so far. Only rows present in both are looked up.
    const unsigned n = std::min<unsigned>(static_cast<unsigned>(m_nCharImageCount), m_arrayCharImageIds.GetLength());
    m_arrayCharImages.SetLength(n);
    for (unsigned k = 0; k < n; ++k) {
      const SSystem::SString* id = m_arrayCharImageIds[k];
      // A missing id or an empty one leaves a null at its index, which RebuildGlyphs passes over.
      m_arrayCharImages[k] = id != nullptr && !id->IsEmpty() ? document->GetAssets().GetImage(id->GetString()) : nullptr;
    }
  }
  m_flagImagesDirty = false;
  // Must follow every lookup, because glyphs hold the raw image pointers that were just replaced.
  RebuildGlyphs();
}

void S3DStringBillboardSerializer::RebuildGlyphs() {
  m_glyphs.Clear();
  // A cut set is still used; the trace message is the only other effect.
  if (!ExpandCharset(m_strCharsetExpr.GetString(), m_strCharset)) {
    TraceCharsetCut();
  }
  const char16_t* set = m_strCharset.GetString();
  const unsigned units = m_strCharset.GetLength();
  unsigned i = 0;
  // Sizes of zero or below mean no grid. The test also guards the loops below, which would not
  // advance with a zero step.
  if (m_pTileImage != nullptr && m_nTileWidth > 0 && m_nTileHeight > 0) {
    const ZGLSize size = m_pTileImage->GetSize();
    const int64_t tw = m_nTileWidth, th = m_nTileHeight;
    // Cells are assigned row by row, left to right, and cells that do not fit whole are ignored. A
    // 64x32 image with 16x16 tiles has 8 cells, so with the set "0-9" the grid supplies 0 to 7,
    // and 8 and 9 are left for the separate images. 64-bit arithmetic keeps the sums from
    // overflowing with large tile sizes.
    for (int64_t y = 0; size.h >= th && i < units; y += th) {
      for (int64_t x = 0; x + tw <= size.w && i < units; x += tw, ++i) {
        m_glyphs.Add(Glyph{static_cast<uint16_t>(set[i]), m_pTileImage, static_cast<int32_t>(x),
                           static_cast<int32_t>(y), m_nTileWidth, m_nTileHeight, -1});
      }
      if (y + 2 * th > size.h) {
        break;
      }
    }
  }
  // Continues with the first character the grid left over; i is shared by both parts.
  for (unsigned k = 0; k < m_arrayCharImages.GetLength() && i < units; ++k) {
    ZGLImageObject* image = m_arrayCharImages[k];
    if (image == nullptr) {
      // A missing image uses up no character: with the set "AB" and char_image1 missing,
      // char_image0 is A and char_image2 is B.
      continue;
    }
    const ZGLSize size = image->GetSize();
    m_glyphs.Add(Glyph{static_cast<uint16_t>(set[i++]), image, 0, 0, size.w, size.h, -1});
  }
  m_flagGlyphsDirty = false;
}

// ---- layout and drawing

void S3DStringBillboardSerializer::LayoutAligned(const char16_t* text, unsigned length, const float anchor[3],
                                                 float scaleX, float scaleY, const ZGLColorEffect& colour) {
  // Remembers where this text starts, as the array already holds the quads of the texts laid out
  // before it and they must not be shifted again.
  const unsigned first = m_arrayQuads.GetLength();
  int32_t width = 0, height = 0;
  m_glyphs.LayoutText(text, length, anchor, scaleX, scaleY, colour, m_arrayQuads, SSystem::kMaxBillboardQuads, width,
                      height);
  // One shift for the whole block: for a width of 22 it is 22 for right, 11 for centre and 0 for
  // left. Lines are not aligned one by one; shorter lines keep the same left start as the longest.
  const float dx = m_nHorzAlign == alignRight  ? static_cast<float>(width)
                   : m_nHorzAlign == alignLeft ? 0.0f
                                               : static_cast<float>(width) * 0.5f;
  const float dy = m_nVertAlign == alignBottom ? static_cast<float>(height)
                   : m_nVertAlign == alignTop  ? 0.0f
                                               : static_cast<float>(height) * 0.5f;
  for (unsigned q = first; q < m_arrayQuads.GetLength(); ++q) {
    m_arrayQuads[q].anchorX += dx;
    m_arrayQuads[q].anchorY += dy;
  }
}

bool S3DStringBillboardSerializer::LayoutQuads() {
  // Comes before the glyph test because ResolveImages rebuilds the glyphs and clears their flag
  // too; the second test then acts only when the character set or tile size changed alone.
  if (m_flagImagesDirty) {
    ResolveImages();
  }
  if (m_flagGlyphsDirty) {
    RebuildGlyphs();
  }
  // Emptied before the density test, so a refused density leaves no quads of the previous frame
  // behind for GetQuads.
  m_arrayQuads.SetLength(0);
  // A density that is not a positive number gives no finite scale.
  if (!(m_dPixelDensity > 0.0) || !std::isfinite(m_dPixelDensity)) {
    return false;
  }
  // Scene units per pixel: at a density of 100 a glyph 16 pixels high becomes 0.16 units.
  const auto s = static_cast<float>(1.0 / m_dPixelDensity);
  ZGLColorEffect item;
  GetColorEffect(&item);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  // The item's own string goes first, so when the quad cap is reached it is the later text entries
  // that lose characters.
  if (!m_strString.IsEmpty()) {
    LayoutAligned(m_strString.GetString(), m_strString.GetLength(), origin, s, s, item);
  }
  // From here to the return, as other threads may add entries; the item's string above needs no
  // lock.
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (const auto& entry : m_entries) {
    if (entry->m_strText.IsEmpty()) {
      continue;
    }
    ZGLColorEffect colour;
    item.Combine(colour, ZGLColorEffect{entry->m_rgbMul, entry->m_rgbColor});
    // The entry's scale multiplies the pixel scale (2 at density 100 gives 0.02), while its anchor
    // is passed on unscaled, being in item space already.
    LayoutAligned(entry->m_strText.GetString(), entry->m_strText.GetLength(), entry->m_anchor,
                  entry->m_scale[0] * s, entry->m_scale[1] * s, colour);
  }
  return m_arrayQuads.GetLength() != 0;
}

void S3DStringBillboardSerializer::RenderText(S3DRenderContextInterface* context, S3DScene* scene) {
  // The layout is called first on purpose of order: it refreshes images, glyphs and quads even
  // when there is no context to draw into.
  if (!LayoutQuads() || context == nullptr) {
    return;
  }
  const unsigned count = m_arrayQuads.GetLength();
  S3DMeshShaper::LETTER_STYLE style{};
  S3DScene::BillboardItem::ViewInItemSpace(this, scene, style.viewRotation, style.viewer);
  style.roll = 0.0f;
  style.depthOffset = static_cast<float>(m_dZBias);
  style.flags = 0;
  // Writing depth is the case without a flag; the other two choices each add their own shading
  // flag.
  const uint32_t depth = m_nZOperation == zNoWrite ? static_cast<uint32_t>(shadingZBufferNoWrite)
                         : m_nZOperation == zNone  ? static_cast<uint32_t>(shadingNoZBuffer)
                                                   : 0u;
  style.paintFlags = depth | kLetterPaintFlags;
  style.materialOption = 0;
  // Grows in steps of 16 (17 quads reserve 32), so a text that gets slightly longer does not
  // reallocate each time. The old regions are dropped first, since every one is determined anew
  // below.
  if (m_arrayRegions.GetLimit() < count) {
    m_arrayRegions.SetLength(0);
    m_arrayRegions.Reserve((count + 15) / 16 * 16);
  }
  m_arrayRegions.SetLength(count);
  // Taken after the array has its final size, because growing it can move the storage.
  ZGLImageRect* regions = m_arrayRegions.GetData();
  unsigned run = 0;
  ZGLImageObject* runImage = nullptr;
  // Goes one step past the last quad so that the final run is drawn by the same branch as the
  // others.
  for (unsigned q = 0; q <= count; ++q) {
    ZGLImageObject* holder = nullptr;
    if (q < count) {
      // Yields the image that holds the pixels, so glyphs from different reference images into one
      // holder can share a run.
      holder = m_arrayQuads[q].glyphImage->GetReferenceRegion(&regions[q], m_arrayQuads[q].frame);
      if (holder == nullptr) {
        // An image that is no reference holds its own pixels.
        holder = m_arrayQuads[q].glyphImage;
        regions[q] = ZGLImageRect{0, 0, 0, 0};
      }
    }
    // Consecutive quads with the same holder are drawn together: holders A, A, B give a call for
    // quads 0 and 1 at q = 2 and one for quad 2 at q = 3. Quads are not sorted, so A, B, A takes
    // three calls and text order is kept.
    if (q == count || (q > run && holder != runImage)) {
      if (q > run && runImage != nullptr) {
        m_shaper.AddLetterQuads(context, style, runImage, q - run, regions + run, m_arrayQuads.GetData() + run);
      }
      run = q;
    }
    runImage = holder;
  }
}

int S3DStringBillboardSerializer::PrepareResources(S3DScene::ResourceTarget* target, int param) {
  // The lookup must come before the images are handed to the target, or it would be given the
  // pointers of the last lookup.
  if (m_flagImagesDirty) {
    ResolveImages();
  }
  if (target != nullptr) {
    if (m_pTileImage != nullptr) {
      target->PrepareImage(m_pTileImage, S3DScene::ResourceTarget::kindPlain, 0);
    }
    for (ZGLImageObject* image : m_arrayCharImages) {
      if (image != nullptr) {
        target->PrepareImage(image, S3DScene::ResourceTarget::kindPlain, 0);
      }
    }
  }
  return ItemBasicSerializer::PrepareResources(target, param);
}

int S3DStringBillboardSerializer::Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  RenderText(context, scene);
  return ItemBasicSerializer::Render(scene, context, a, b);
}

// ---- the rows

void S3DStringBillboardSerializer::BuildCharImageDescriptors() {
  // Starts at the number already built, so lowering the count and raising it again creates nothing
  // new.
  for (auto k = static_cast<int32_t>(m_arrayDynamic.GetLength()); k < m_nCharImageCount; ++k) {
    auto* id = new SSystem::SString;
    id->Format(u"char_image%d", k);
    auto* name = new SSystem::SString;
    name->Format(u"文字画像[%d]", k);
    m_arrayDynamicIds.SetAt(static_cast<unsigned>(k), id);
    m_arrayDynamicNames.SetAt(static_cast<unsigned>(k), name);
    // The descriptor keeps bare pointers to the two texts. They stay valid because the strings are
    // separate heap objects held by the id and name arrays, which are never shortened here.
    m_arrayDynamic.Add(Composer::PARAMETER_DESCRIPTOR{id->GetString(), Composer::typeSelector, 0x1005,
                                                      name->GetString(), nullptr, 0.0, 0.0});
  }
}

uint32_t S3DStringBillboardSerializer::GetParameterCount() {
  return ItemBasicSerializer::GetParameterCount() + static_cast<uint32_t>(m_nCharImageCount);
}

const Composer::PARAMETER_DESCRIPTOR* S3DStringBillboardSerializer::GetParameterDescriptor(uint32_t index) {
  if (index < kStringRowCount) {
    return ItemBasicSerializer::GetParameterDescriptor(index);
  }
  // Index 33 is k = 1, "char_image1". Testing against the count hides rows whose descriptors
  // outlived a lowered count. The address returned can change when the count is raised, as the
  // array may move.
  const uint32_t k = index - kStringRowCount;
  return k < static_cast<uint32_t>(m_nCharImageCount) && k < m_arrayDynamic.GetLength() ? &m_arrayDynamic[k]
                                                                                          : nullptr;
}

int32_t S3DStringBillboardSerializer::FindParameterID(const char16_t* id, size_t length) {
  const int32_t found = ItemBasicSerializer::FindParameterID(id, length);
  if (found >= 0 || id == nullptr) {
    return found;
  }
  // Limited to the current count, so the id of a hidden row is not found.
  const unsigned n = std::min<unsigned>(static_cast<unsigned>(m_nCharImageCount), m_arrayDynamicIds.GetLength());
  for (unsigned k = 0; k < n; ++k) {
    if (m_arrayDynamicIds[k]->Compare(id) == 0) {
      return static_cast<int32_t>(kStringRowCount + k);
    }
  }
  return -1;
}

double S3DStringBillboardSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowPixelDensity: return m_dPixelDensity;
    case rowZBias: return m_dZBias;
    // Character image rows are unknown to the base class, so they stop here with 0.
    default: return index < kStringRowCount ? ItemBasicSerializer::GetScalarParameter(index) : 0.0;
  }
}

void S3DStringBillboardSerializer::SetScalarParameter(uint32_t index, double value) {
  if (index == rowPixelDensity) {
    m_dPixelDensity = value;
  } else if (index == rowZBias) {
    m_dZBias = value;
  } else if (index < kStringRowCount) {
    ItemBasicSerializer::SetScalarParameter(index, value);
  }
}

int32_t S3DStringBillboardSerializer::GetIntegerParameter(uint32_t index) {
  switch (index) {
    case rowKerning: return m_glyphs.m_nKerning;
    case rowLinePitch: return m_glyphs.m_nLinePitch;
    case rowTileWidth: return m_nTileWidth;
    case rowTileHeight: return m_nTileHeight;
    case rowCharImageCount: return m_nCharImageCount;
    default: return index < kStringRowCount ? ItemBasicSerializer::GetIntegerParameter(index) : 0;
  }
}

void S3DStringBillboardSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  switch (index) {
    // Kerning and line pitch mark nothing dirty: glyphs do not depend on them, and the text is
    // laid out anew at each drawing.
    case rowKerning: m_glyphs.m_nKerning = value; break;
    case rowLinePitch: m_glyphs.m_nLinePitch = value; break;
    case rowTileWidth:
    case rowTileHeight: {
      int32_t& stored = index == rowTileWidth ? m_nTileWidth : m_nTileHeight;
      if (stored != value) {
        stored = value;
        m_flagGlyphsDirty = true;
      }
      break;
    }
    case rowCharImageCount:
      // Negative counts are refused; the rows stay within the dynamic-row cap.
      if (value >= 0 && value != m_nCharImageCount) {
        // A value above the cap is lowered to it, not refused. Keeping the count at 0 or more is
        // what makes the casts to unsigned elsewhere valid.
        m_nCharImageCount = std::min(value, static_cast<int32_t>(SSystem::kMaxDynamicParameterRows));
        BuildCharImageDescriptors();
      }
      break;
    default:
      if (index < kStringRowCount) {
        ItemBasicSerializer::SetIntegerParameter(index, value);
      }
  }
}

const char16_t* S3DStringBillboardSerializer::GetCommandParameter(uint32_t index) {
  if (const char16_t* const* names = SelectorNames(index)) {
    const int32_t value = index == rowHorzAlign ? m_nHorzAlign : index == rowVertAlign ? m_nVertAlign : m_nZOperation;
    return value >= 0 && value < kNameCount ? names[value] : nullptr;
  }
  switch (index) {
    case rowString: return m_strString.GetString();
    case rowCharset: return m_strCharsetExpr.GetString();
    case rowTileImage: return m_strTileImage.GetString();
    default: break;
  }
  if (index >= kStringRowCount) {
    const uint32_t k = index - kStringRowCount;
    // A row without an id yields null, which differs from the empty text of a row that was set to
    // "".
    const SSystem::SString* id = k < m_arrayCharImageIds.GetLength() ? m_arrayCharImageIds[k] : nullptr;
    return id != nullptr ? id->GetString() : nullptr;
  }
  return ItemBasicSerializer::GetCommandParameter(index);
}

void S3DStringBillboardSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  const char16_t* value = text != nullptr ? text : u"";
  if (const char16_t* const* names = SelectorNames(index)) {
    int32_t& stored = index == rowHorzAlign ? m_nHorzAlign : index == rowVertAlign ? m_nVertAlign : m_nZOperation;
    for (int32_t k = 0; k < kNameCount; ++k) {
      // A name that matches nothing leaves the stored choice as it was.
      if (SSystem::SString::Compare(names[k], value) == 0) {
        stored = k;
        break;
      }
    }
    return;
  }
  // Stores the text only if it differs and reports whether it did, so setting the same value again
  // triggers no rebuild.
  const auto changed = [value](SSystem::SString& stored) {
    if (stored.Compare(value) == 0) {
      return false;
    }
    stored = value;
    return true;
  };
  if (index == rowString) {
    m_strString = value;
  } else if (index == rowCharset) {
    // With |= the call is made even when the flag is already set; a short-circuiting || would skip
    // the assignment.
    m_flagGlyphsDirty |= changed(m_strCharsetExpr);
  } else if (index == rowTileImage) {
    m_flagImagesDirty |= changed(m_strTileImage);
  } else if (index >= kStringRowCount) {
    const uint32_t k = index - kStringRowCount;
    // Bounds how far SetAt can extend the array. Rows beyond the current count are accepted, so
    // ids may arrive before "char_image_count".
    if (k >= SSystem::kMaxDynamicParameterRows) {
      return;
    }
    m_arrayCharImageIds.SetAt(k, new SSystem::SString(value));
    m_flagImagesDirty = true;
  } else {
    // Passes on the original text, so the base class still sees a null where this class uses an
    // empty string.
    ItemBasicSerializer::SetCommandParameter(index, text);
  }
}

bool S3DStringBillboardSerializer::GetParameterEnumeration(uint32_t index,
                                                           SSystem::SObjectArray<SSystem::SString>& names) {
  if (const char16_t* const* selector = SelectorNames(index)) {
    for (int32_t k = 0; k < kNameCount; ++k) {
      names.Add(new SSystem::SString(selector[k]));
    }
    return true;
  }
  if (index == rowTileImage || index >= kStringRowCount) {
    // Only the ids appended here are sorted; names already in the caller's list keep their places.
    const unsigned first = names.GetLength();
    if (S3DSceneComposer* document = GetComposer()) {
      S3DSceneComposer::ResourceAssets::ListTextureIds(names, document->GetAssets().TextureLibrary());
    }
    std::sort(names.begin() + first, names.end(),
              [](const SSystem::SString* a, const SSystem::SString* b) { return a->Compare(*b) < 0; });
    return true;
  }
  return ItemBasicSerializer::GetParameterEnumeration(index, names);
}

bool S3DStringBillboardSerializer::IsParameterValidation(uint32_t index) {
  // False for the rows from rowForceToon through rowUseCollision, both included, and true for the
  // rest.
  return index < rowForceToon || index > rowUseCollision;
}

const char16_t* S3DStringBillboardSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"ビルボード" : ItemBasicSerializer::GetCategoryName(category);
}

uint32_t S3DStringBillboardSerializer::ResolveReferences(S3DSceneComposer::Composition* composition, uint32_t flags) {
  const uint32_t result = ItemBasicSerializer::ResolveReferences(composition, flags);
  if ((flags & 1) != 0) {
    // Done whether or not the images are marked dirty, since after the references are resolved the
    // pointers held from the document may no longer be the current ones.
    ResolveImages();
  }
  return result;
}

}  // namespace ZorvikGL
