// ZorvikGL::S3DSoftwareRenderer: shadow maps. A map is copied when it is
// handed over (the depth pass that drew it has finished by then), and each
// lit vertex looks itself up in the maps of its lights: where a map holds
// something nearer to the light, the vertex takes the colours it has
// without that light, in the share of the four texels around it that do.
// The depth compared is moved toward the light by the map's error gaps
// (the fixed gap as a share of the distance from the near plane, the
// variable one as a share of the view's depth range) so that a surface
// does not shadow itself.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_software_raster_records.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

using ShadowCopy = S3DSoftwareRenderer::ShadowCopy;

namespace {

// Frame frame of the depth image into copy; false when it holds no 32-bit
// depths.
bool CopyDepths(ZGLImageObject* image, unsigned frame, ShadowCopy& copy) {
  int half = 0;
  const int selected = image->GetSelectedFrame(&half);
  const bool turn = image->GetFrameCount() > 1;
  if (turn && image->SelectFrame(frame, 0) != 0) {
    return false;
  }
  ZGLImageInfo info{};
  const uint8_t* texels = image->LockBuffer(&info, lockRead, nullptr);
  bool copied = false;
  if (texels != nullptr) {
    if (info.pitchPixel == 4 && (info.format & formatFlagDepth) != 0 && info.width > 0 && info.height > 0 &&
        info.width <= SSystem::kMaxImageSide && info.height <= SSystem::kMaxImageSide) {
      copy.width = info.width;
      copy.height = info.height;
      copy.depth.resize(size_t(info.width) * size_t(info.height));
      for (int32_t y = 0; y < info.height; ++y) {
        std::memcpy(&copy.depth[size_t(y) * size_t(info.width)], texels + int64_t(y) * info.pitchLine,
                    size_t(info.width) * sizeof(float));
      }
      copied = true;
    }
    image->UnlockBuffer(lockRead);
  }
  if (turn) {
    image->SelectFrame(unsigned(std::max(selected, 0)), half);
  }
  return copied;
}

void SetViewRows(const S3DShadowMapInfo& info, ShadowCopy& copy) {
  S3DMatrix rows;
  info.GetViewRows(rows);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      copy.axes[i][j] = rows.At(i, j);
    }
    copy.origin[i] = info.vLight[i];
  }
}

// The share of the four texels around the point (in the light's view) that
// see it; 1 off the map or in front of the near plane of a perspective map.
float LitShare(const ShadowCopy& map, const double (&l)[3]) {
  double px = 0, py = 0;
  if (map.screen == 0.0f) {
    px = l[0] * map.scale + map.width * 0.5;
    py = l[1] * map.scale + map.height * 0.5;
  } else {
    if (!(l[2] > map.zNear)) {
      return 1.0f;
    }
    const double f = double(map.screen) * map.scale / l[2];
    px = l[0] * f + map.width * 0.5;
    py = l[1] * f + map.height * 0.5;
  }
  if (!(px > -0.5 && px < map.width - 0.5 && py > -0.5 && py < map.height - 0.5)) {
    return 1.0f;
  }
  const double depth =
      map.zNear + (l[2] - map.zNear) * (1.0 - map.fixGap) - double(map.varGap) * (map.zFar - map.zNear);
  const int32_t x0 = int32_t(std::floor(px)), y0 = int32_t(std::floor(py));
  int seen = 0;
  for (int32_t dy = 0; dy < 2; ++dy) {
    for (int32_t dx = 0; dx < 2; ++dx) {
      const int32_t x = std::clamp(x0 + dx, 0, map.width - 1), y = std::clamp(y0 + dy, 0, map.height - 1);
      seen += depth > double(map.depth[size_t(y) * size_t(map.width) + size_t(x)]) ? 0 : 1;
    }
  }
  return float(seen) * 0.25f;
}

// a moved toward b by w / 256 per colour channel; a's top byte stays.
uint32_t MixWord(uint32_t a, uint32_t b, int32_t w) {
  uint32_t out = a & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t ca = int32_t((a >> shift) & 0xFF), cb = int32_t((b >> shift) & 0xFF);
    out |= uint32_t(std::clamp(ca + (cb - ca) * w / 256, 0, 255)) << shift;
  }
  return out;
}

bool CastsShadow(const S3DLightEntry& light, int32_t id) {
  const uint32_t kind = light.typeLight & lightTypeMask;
  return (kind == lightTypeVector || kind == lightTypePoint || kind == lightTypeSpot) && light.nReserved2[0] == id;
}

}  // namespace

unsigned S3DSoftwareRenderer::GetShadowCopyCount() const { return unsigned(m_shadowCopies.size()); }

int S3DSoftwareRenderer::SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                                      ZGLImageObject* secondImage) {
  const size_t before = m_arrayShadowMaps.size();
  const int result = S3DRenderParameterContext::SetShadowMap(idLight, image, info, secondImage);
  if (image == nullptr) {
    m_shadowCopies.erase(std::remove_if(m_shadowCopies.begin(), m_shadowCopies.end(),
                                        [idLight](const ShadowCopy& copy) { return copy.idLight == idLight; }),
                         m_shadowCopies.end());
    return result;
  }
  if (m_arrayShadowMaps.size() == before + 1) {
    CopyShadowMaps();
  }
  return result;
}

// Copies the map appended last: frame k of its image for the k-th map of
// one light in that image.
void S3DSoftwareRenderer::CopyShadowMaps() {
  const ShadowMapEntry& entry = m_arrayShadowMaps.back();
  unsigned frame = 0;
  for (size_t i = 0; i + 1 < m_arrayShadowMaps.size(); ++i) {
    const ShadowMapEntry& other = m_arrayShadowMaps[i];
    frame += other.idLight == entry.idLight && other.pShadowDepth == entry.pShadowDepth ? 1 : 0;
  }
  ShadowCopy copy;
  if (!CopyDepths(entry.pShadowDepth, frame, copy)) {
    return;
  }
  const S3DShadowMapInfo& info = entry.infShadowMap;
  copy.idLight = entry.idLight;
  SetViewRows(info, copy);
  copy.screen = info.zPersScreen;
  copy.scale = info.zPersScale;
  copy.zNear = info.zPersNear;
  copy.zFar = info.zPersFar;
  copy.fixGap = info.fpFixErrorGap;
  copy.varGap = info.fpVarErrorGap;
  m_shadowCopies.push_back(std::move(copy));
}

void S3DSoftwareRenderer::ShadeVertices(Primitive& p, const S3DSurfaceAttribute& surface,
                                        const S3DVertexColorPair* colors) {
  if ((surface.flagsShading & 0xFF) == 0 || p.colors == nullptr) {
    return;
  }
  // Camera space to the world: world = inverse(camera) · (point + eye).
  S3DMatrix toWorld;
  toWorld.Inverse(m_matCamera);
  S3DVector eye;
  toWorld.TransformVector(eye, m_vCamera);
  const unsigned n = p.vertexCount;
  std::vector<float> lit(n);
  std::vector<S3DVertexColorPair> without(n);
  std::vector<Light> others;
  bool changedLights = false;
  for (size_t first = 0; first < m_shadowCopies.size(); ++first) {
    const int32_t id = m_shadowCopies[first].idLight;
    bool seenBefore = false;
    for (size_t k = 0; k < first && !seenBefore; ++k) {
      seenBefore = m_shadowCopies[k].idLight == id;
    }
    if (seenBefore) {
      continue;
    }
    std::fill(lit.begin(), lit.end(), 1.0f);
    bool shadowed = false;
    for (size_t k = first; k < m_shadowCopies.size(); ++k) {
      const ShadowCopy& map = m_shadowCopies[k];
      if (map.idLight != id) {
        continue;
      }
      for (unsigned v = 0; v < n; ++v) {
        const S3DVector camera{p.positions[v].x, p.positions[v].y, p.positions[v].z};
        S3DVector world;
        toWorld.TransformVector(world, camera).Add(world, eye);
        const double offset[3] = {world.x - map.origin[0], world.y - map.origin[1], world.z - map.origin[2]};
        double l[3];
        for (int i = 0; i < 3; ++i) {
          l[i] = map.axes[i][0] * offset[0] + map.axes[i][1] * offset[1] + map.axes[i][2] * offset[2];
        }
        lit[v] = std::min(lit[v], LitShare(map, l));
        shadowed = shadowed || lit[v] < 1.0f;
      }
    }
    if (!shadowed) {
      continue;
    }
    others.clear();
    for (const Light& light : m_arrayCameraLights) {
      if (!CastsShadow(light, id)) {
        others.push_back(light);
      }
    }
    m_shader.SetLights(others.data(), unsigned(others.size()));
    changedLights = true;
    m_shader.ComputeVertexColors(without.data(), surface, p.normals, p.positions, colors, n);
    for (unsigned v = 0; v < n; ++v) {
      const int32_t w = int32_t(std::lround((1.0f - lit[v]) * 256.0f));
      p.colors[v] = {MixWord(p.colors[v].rgbMul, without[v].rgbMul, w),
                     MixWord(p.colors[v].rgbAdd, without[v].rgbAdd, w)};
    }
  }
  if (changedLights) {
    m_shader.SetLights(m_arrayCameraLights.data(), unsigned(m_arrayCameraLights.size()));
  }
}

}  // namespace ZorvikGL
