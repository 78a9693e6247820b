// ZorvikGL::S3DModelBuffer: merging materials into texture atlases, so
// that the meshes that used them can become one mesh. Texture coordinates
// are in texels, so an atlas moves them by whole texels and holds every
// texture's texels unchanged.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_area_allocator.h"
#include "common/zorvikgl/zgl_multi_image.h"

namespace ZorvikGL {

namespace {

constexpr unsigned kKinds = 9;
constexpr const char16_t* kKindNames[kKinds] = {u"diffusion", u"",       u"normal",   u"luminous", u"environment",
                                                 u"alpha",     u"height", u"specular", u"global_ao"};
constexpr uint32_t kNormalFill = 0xFF00FF00;
constexpr uint64_t kCarriedImageFlags = 0x7F000820;
// Texture coordinates further out than this cannot make an atlas within
// the image side cap anyway; they are refused before any rounding.
constexpr double kCoordinateLimit = double(1 << 30);

struct Area {
  int64_t x = 0, y = 0, w = 0, h = 0;
};

// One side's use of the merged materials.
struct SideUse {
  uint32_t kinds = 0;  // bit k: kind k has a texture
  uint64_t flags = 0;  // the surface flags those kinds switch on
};

// A texture's texels as 0xAARRGGBB rows, top row first.
struct Texels {
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
};

bool ReadTexels(ZGLImageObject* image, Texels& out) {
  ZGLImageInfo info{};
  if (image == nullptr || image->GetImageInfo(&info) != 0 || info.width <= 0 || info.height <= 0) {
    return false;
  }
  out.w = info.width;
  out.h = info.height;
  out.pixels.assign(size_t(out.w) * size_t(out.h), 0);
  ZGLImageInfo want{};
  want.format = formatARGB;
  want.depth = 32;
  want.width = out.w;
  want.height = out.h;
  want.pitchPixel = 4;
  want.pitchLine = out.w * 4;
  return image->ReadFrameBuffer(&want, out.pixels.data(), 0, 0) == 0;
}

// The first slot of the side with an image of kind.
const S3DMaterial::Texture* SlotOfKind(const S3DMaterial* material, bool back, uint32_t kind) {
  const S3DMaterial::Texture* slots = material->Textures(back);
  for (int s = 0; s < textureMaxCount; ++s) {
    if (slots[s].pImage != nullptr && (slots[s].flagsTexture & textureTypeMask) == kind) {
      return &slots[s];
    }
  }
  return nullptr;
}

int64_t Mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

// The flat colour a material without a diffusion texture contributes: its
// colour adder with the alpha 255 minus the multiplier's channel average.
uint32_t FlatColour(const S3DSurfaceAttribute& side) {
  const uint32_t mul = side.colorBase.rgbMul;
  const uint32_t average = ((mul & 0xFF) + ((mul >> 8) & 0xFF) + ((mul >> 16) & 0xFF)) / 3;
  return (side.colorBase.rgbAdd & 0xFFFFFF) | (255 - average) << 24;
}

// Paints the atlas of kind for one side: each material's texture tiled
// over its place (texel copies), its flat colour for kind 0 when it has no
// texture, else what the atlas starts with.
ZGLMultiImage* PaintAtlas(ZGLSize size, S3DMaterial* const* materials, const std::vector<ZGLImageRect>& places,
                          const std::vector<Area>& areas, uint32_t kind, bool back) {
  const unsigned n = unsigned(places.size());
  uint64_t carried = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (const S3DMaterial::Texture* slot = SlotOfKind(materials[i], back, kind)) {
      carried |= slot->pImage->GetBufferFlags();
    }
  }
  auto atlas = std::make_unique<ZGLMultiImage>();
  if (atlas->CreateBuffer(size.w, size.h, formatARGB, 32, carried & kCarriedImageFlags) != 0) {
    return nullptr;
  }
  ZGLImageInfo info{};
  uint8_t* bits = atlas->LockBuffer(&info, 0, nullptr);
  if (bits == nullptr) {
    return nullptr;
  }
  auto pixel = [&](int64_t x, int64_t y) -> uint32_t& {
    return *reinterpret_cast<uint32_t*>(bits + y * info.pitchLine + x * info.pitchPixel);
  };
  for (int64_t y = 0; y < size.h; ++y) {
    for (int64_t x = 0; x < size.w; ++x) {
      pixel(x, y) = kind == textureNormal ? kNormalFill : 0;
    }
  }
  Texels texels;
  for (unsigned i = 0; i < n; ++i) {
    const ZGLImageRect& place = places[i];
    const Area& area = areas[i];
    const S3DMaterial::Texture* slot = SlotOfKind(materials[i], back, kind);
    if (slot != nullptr && ReadTexels(slot->pImage, texels)) {
      // Tiles laid from the multiple of the texture's size at or left of
      // the area's corner: place texel (px, py) shows area texel
      // (px - place.x + area.x, ...) of the repeated texture.
      for (int64_t py = place.y; py < int64_t(place.y) + place.h; ++py) {
        const int64_t sy = Mod(py - place.y + area.y, texels.h);
        for (int64_t px = place.x; px < int64_t(place.x) + place.w; ++px) {
          pixel(px, py) = texels.pixels[size_t(sy) * size_t(texels.w) + size_t(Mod(px - place.x + area.x, texels.w))];
        }
      }
    } else if (slot == nullptr && kind == textureDiffusion) {
      const uint32_t colour = FlatColour(back ? materials[i]->back : materials[i]->front);
      for (int64_t py = place.y; py < int64_t(place.y) + place.h; ++py) {
        for (int64_t px = place.x; px < int64_t(place.x) + place.w; ++px) {
          pixel(px, py) = colour;
        }
      }
    }
  }
  atlas->UnlockBuffer(0);
  return atlas.release();
}

}  // namespace

int S3DModelBuffer::MergeMaterials(S3DMaterial* const* materials, unsigned n, const char16_t* frontPrefix,
                                   const char16_t* backPrefix) {
  if (n == 0 || materials == nullptr || m_pMaster != nullptr ||
      std::find(materials, materials + n, nullptr) != materials + n) {
    return 1;
  }
  auto indexOf = [&](const S3DMaterial* m) -> int {
    const auto* found = std::find(materials, materials + n, m);
    return found == materials + n ? -1 : int(found - materials);
  };

  // Everything is measured before anything changes: a refusal leaves the
  // model as it was.
  std::vector<Area> areas(n);
  SideUse sides[2];
  for (unsigned i = 0; i < n; ++i) {
    for (int back = 0; back < 2; ++back) {
      const S3DMaterial::Texture* slots = materials[i]->Textures(back != 0);
      for (int s = 0; s < textureMaxCount; ++s) {
        ZGLImageInfo info{};
        if (slots[s].pImage == nullptr || slots[s].pImage->GetImageInfo(&info) != 0) {
          continue;
        }
        areas[i].w = std::max<int64_t>(areas[i].w, info.width);
        areas[i].h = std::max<int64_t>(areas[i].h, info.height);
        const uint32_t kind = slots[s].flagsTexture & textureTypeMask;
        if (kind < 32) {
          sides[back].kinds |= 1u << kind;
        }
        sides[back].flags |= S3DMaterial::GetTextureFlag(kind);
      }
    }
  }
  for (const MeshEntry* e : m_arrayMesh) {
    const int i = e != nullptr ? indexOf(e->material) : -1;
    if (i < 0 || e->arrayUV.GetLength() == 0) {
      continue;
    }
    Area& area = areas[unsigned(i)];
    float x0 = float(area.x), y0 = float(area.y), x1 = float(area.x + area.w), y1 = float(area.y + area.h);
    for (const S2DVector& uv : e->arrayUV) {
      x0 = std::min(x0, float(uv.x));
      y0 = std::min(y0, float(uv.y));
      x1 = std::max(x1, float(uv.x));
      y1 = std::max(y1, float(uv.y));
    }
    if (!(x0 > -kCoordinateLimit && y0 > -kCoordinateLimit && x1 < kCoordinateLimit && y1 < kCoordinateLimit)) {
      return 1;  // out of any atlas, or not a number
    }
    area.x = std::lround(x0 - 0.49999f);
    area.y = std::lround(y0 - 0.49999f);
    area.w = std::lround(x1 + 0.49999f) - area.x;
    area.h = std::lround(y1 + 0.49999f) - area.y;
  }
  std::vector<ZGLSize> sizes(n);
  for (unsigned i = 0; i < n; ++i) {
    Area& a = areas[i];
    a.x -= 1;
    a.y -= 1;
    a.w += 2;
    a.h += 2;
    if (a.w > SSystem::kMaxImageSide || a.h > SSystem::kMaxImageSide) {
      return 1;
    }
    sizes[i] = {int32_t(a.w), int32_t(a.h)};
  }
  ZGLAreaAllocator allocator;
  std::vector<ZGLAreaAllocator::AreaNode*> nodes(n, nullptr);
  if (allocator.AllocateSorted(nodes.data(), sizes.data(), n, nullptr) != n) {
    return 1;
  }
  const ZGLSize used = allocator.GetAreaSize();
  const ZGLSize size{int32_t((int64_t(used.w) + 7) / 8 * 8), int32_t((int64_t(used.h) + 7) / 8 * 8)};
  if (size.w > SSystem::kMaxImageSide || size.h > SSystem::kMaxImageSide) {
    return 1;
  }
  std::vector<ZGLImageRect> places(n);
  for (unsigned i = 0; i < n; ++i) {
    places[i] = nodes[i]->rcPlaced;
  }

  // Every atlas is painted from the materials as they are, before the
  // first material's slots are given the atlases.
  S3DMaterial* first = materials[0];
  struct Painted {
    uint32_t kind;
    ZGLMultiImage* image;
  };
  std::vector<Painted> painted[2];
  for (int back = 0; back < 2; ++back) {
    if (sides[back].flags == 0) {
      continue;
    }
    for (uint32_t kind = 0; kind < kKinds && painted[back].size() < unsigned(textureMaxCount); ++kind) {
      if ((sides[back].kinds & (1u << kind)) == 0) {
        continue;
      }
      ZGLMultiImage* image = PaintAtlas(size, materials, places, areas, kind, back != 0);
      if (image == nullptr) {
        for (auto& side : painted) {
          for (Painted& p : side) {
            delete p.image;
          }
        }
        return 1;
      }
      painted[back].push_back({kind, image});
    }
  }

  // The back surface comes from the first material that has one.
  for (unsigned i = 0; i < n; ++i) {
    if (materials[i]->m_flagBackSurface == 0) {
      continue;
    }
    if (i > 0) {
      first->back = materials[i]->back;
      first->m_flagBackSurface = 1;
      first->NotifyModified();
    }
    break;
  }
  for (int back = 0; back < 2; ++back) {
    if (sides[back].flags == 0 || (back != 0 && first->m_flagBackSurface == 0)) {
      for (Painted& p : painted[back]) {
        delete p.image;
      }
      continue;
    }
    const char16_t* prefix = back != 0 ? backPrefix : frontPrefix;
    S3DMaterial::Texture* slots = first->Textures(back != 0);
    for (int s = 0; s < textureMaxCount; ++s) {
      slots[s] = S3DMaterial::Texture{};
      if (size_t(s) >= painted[back].size()) {
        continue;
      }
      SSystem::SString id(prefix != nullptr ? prefix : u"");
      id += kKindNames[painted[back][size_t(s)].kind];
      m_libTexture.MakeUniqueID(id);
      m_libTexture.AddTexture(id.GetString(), painted[back][size_t(s)].image);
      slots[s].pImage = painted[back][size_t(s)].image;
      slots[s].strName = id;
      slots[s].flagsTexture = painted[back][size_t(s)].kind;
    }
    S3DSurfaceAttribute& surface = back != 0 ? first->back : first->front;
    surface.flagsShading |= sides[back].flags;
    first->NotifyModified();
  }

  for (MeshEntry* e : m_arrayMesh) {
    const int i = e != nullptr ? indexOf(e->material) : -1;
    if (i < 0) {
      continue;
    }
    e->material = first;
    const double dx = double(places[unsigned(i)].x - areas[unsigned(i)].x);
    const double dy = double(places[unsigned(i)].y - areas[unsigned(i)].y);
    for (S2DVector& uv : e->arrayUV) {
      uv.x += dx;
      uv.y += dy;
    }
  }
  for (unsigned i = 1; i < n; ++i) {
    for (unsigned k = 0; k < m_libMaterial.GetMaterialCount(); ++k) {
      if (m_libMaterial.GetMaterialAt(k) == materials[i] && materials[i] != first) {
        m_libMaterial.RemoveMaterialAt(k);
        break;
      }
    }
  }
  RebuildRenderBuffer();
  return 0;
}

}  // namespace ZorvikGL
