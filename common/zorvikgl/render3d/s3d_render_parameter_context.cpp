// ZorvikGL::S3DRenderParameterContext: target binding, the shared
// transformation stack, the scene settings and the copies renderers take.
#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/system/s_signal_event.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_image_operations.h"

namespace ZorvikGL {

// Records what a renderer needs to draw and derives view, projection and screen-plane
// transformations from it. Transformation levels form a linked stack whose popped entries go to a
// free list for reuse; m_ctxset, the current render-buffer set, is saved on push and put back on
// pop or reset. Images and shaders are held as plain pointers and not deleted here, unlike the
// temporary objects. CopyTargetTo hands on the targets, and CopyParametersTo replays the settings
// through the other context's setters, in an order that matters because some setters clear or
// overwrite what others stored.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderParameterContext, "ZorvikGL::S3DRenderParameterContext",
                            S3DRenderContextInterface)

namespace {

// Saturated per 8-bit channel.
uint32_t AddChannels(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // Each channel is summed on its own and capped before it is shifted back, so nothing carries
    // into the next one: 0xF0 + 0x20 = 272 becomes 255.
    out |= std::min<uint32_t>(((a >> shift) & 0xFF) + ((b >> shift) & 0xFF), 255) << shift;
  }
  return out;
}

// Each byte of a times (the byte of b + 1) >> 8.
uint32_t MultiplyChannels(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The + 1 makes 255 neutral: a * 256 >> 8 is a again. 0 still gives 0, and 128 by 128 gives
    // 128 * 129 >> 8 = 64.
    out |= ((((a >> shift) & 0xFF) * (((b >> shift) & 0xFF) + 1)) >> 8) << shift;
  }
  return out;
}

}  // namespace

S3DRenderParameterContext::S3DRenderParameterContext() : m_ctxset(S3DRenderBuffer::DefaultContextSet()) {
  m_matCamera.SetIdentity();
  m_envmap = {nullptr, envMappingHemisphere, {}};
  m_envmap.matMap.SetIdentity();
  m_envmapRefract = {nullptr, envMappingRefraction | envMappingViewport, {}};
}

S3DRenderParameterContext::~S3DRenderParameterContext() {
  // FreeStack moves the live levels onto the free list, so the loop below has one list to delete
  // and reaches every entry.
  FreeStack();
  while (m_pFreeTransform != nullptr) {
    TransformEntry* entry = m_pFreeTransform;
    m_pFreeTransform = entry->pNext;
    delete entry;
  }
  DeleteTemporaryObjects();
}

void S3DRenderParameterContext::DeleteTemporaryObjects() {
  std::vector<SSystem::SObject*> objects;
  // The list is emptied before anything is deleted, so an object whose destructor comes back to
  // this context finds no pointer to itself or to objects already gone.
  objects.swap(m_arrayTempObjects);
  for (SSystem::SObject* object : objects) {
    delete object;
  }
}

// ---- target

int S3DRenderParameterContext::GetViewPort(ZGLImageRect* out) {
  if (out != nullptr) {
    *out = m_rectViewPort;
  }
  return 0;
}

int S3DRenderParameterContext::AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer,
                                                 const ZGLImageRect* view) {
  m_pTargetImage = target;
  m_pTargetZBuffer = zBuffer;
  // Without an image there is nothing to clip to: a given view is taken as it is, and with no view
  // the old view port stays.
  if (target == nullptr) {
    if (view != nullptr) {
      m_rectViewPort = *view;
    }
    return 0;
  }
  ZGLImageRect whole = {0, 0, target->GetWidth(), target->GetHeight()};
  if (view != nullptr) {
    // The edges are computed in 64 bits because x + w of a caller's rectangle may exceed the
    // 32-bit range. For a 640 x 480 image and view {600, -10, 100, 50} the edges are 600, 0, 640
    // and 40, which gives {600, 0, 40, 40}.
    const int64_t left = std::max<int64_t>(whole.x, view->x);
    const int64_t top = std::max<int64_t>(whole.y, view->y);
    const int64_t right = std::min<int64_t>(int64_t{whole.x} + whole.w, int64_t{view->x} + view->w);
    const int64_t bottom = std::min<int64_t>(int64_t{whole.y} + whole.h, int64_t{view->y} + view->h);
    whole = right > left && bottom > top
                ? ZGLImageRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)}
                : ZGLImageRect{0, 0, 0, 0};
  }
  m_rectViewPort = whole;
  return 0;
}

int S3DRenderParameterContext::DetachTargetImage() {
  m_pTargetImage = nullptr;
  m_pTargetZBuffer = nullptr;
  // With the flag cleared, SelectParallaxView no longer attaches the stereo pair, whose pointers
  // stay in their arrays. The view port is kept as well.
  m_flagStereoTargets = 0;
  m_arrayMultiTargets.clear();
  DeleteTemporaryObjects();
  return 0;
}

int S3DRenderParameterContext::AttachMultiTargetImages(ZGLImageObject* const* images, unsigned count) {
  // A null array counts as empty whatever count says. The pointers are copied, so the caller's
  // array need not outlive the call.
  m_arrayMultiTargets.assign(images, images + (images != nullptr ? count : 0));
  return 0;
}

ZGLImageObject* const* S3DRenderParameterContext::GetMultiTargetImages(unsigned* count) {
  if (count != nullptr) {
    *count = unsigned(m_arrayMultiTargets.size());
  }
  // Points into the member vector, so it holds only until the multiple targets are next attached
  // or detached.
  return m_arrayMultiTargets.data();
}

void S3DRenderParameterContext::AddTemporaryObject(SSystem::SObject* object) {
  if (object != nullptr) {
    m_arrayTempObjects.push_back(object);
  }
}

// ---- the stack

S3DRenderParameterContext::TransformEntry* S3DRenderParameterContext::NewEntry() {
  // A recycled entry still carries the values of its last use, so every field is set again below;
  // a field added to TransformEntry must be reset here too.
  TransformEntry* entry = m_pFreeTransform;
  if (entry != nullptr) {
    m_pFreeTransform = entry->pNext;
  } else {
    entry = new TransformEntry;
  }
  entry->pNext = nullptr;
  entry->affine = kIdentityAffine;
  entry->matrix.SetIdentity();
  entry->vTranslation = {0, 0, 0};
  entry->effect = {0xFFFFFF, 0};
  entry->nTransparency = 0;
  entry->ctxset = S3DRenderBuffer::DefaultContextSet();
  entry->pushed = false;
  return entry;
}

void S3DRenderParameterContext::FreeStack() {
  // Entries are kept for reuse rather than deleted, and m_ctxset is not restored here;
  // ResetTransformation does that before it calls this.
  while (m_pTransform != nullptr) {
    TransformEntry* top = m_pTransform;
    m_pTransform = top->pNext;
    top->pNext = m_pFreeTransform;
    m_pFreeTransform = top;
  }
}

int S3DRenderParameterContext::SetTransformation(const ZGLAffine* affine, unsigned transparency) {
  // On an empty stack the setter makes a level itself, with pushed left false. On an existing
  // level it replaces only the affine and the transparency; the 3D matrix, translation and effect
  // stay.
  if (m_pTransform == nullptr) {
    m_pTransform = NewEntry();
  }
  m_pTransform->affine = affine != nullptr ? *affine : kIdentityAffine;
  m_pTransform->nTransparency = transparency;
  return 0;
}

int S3DRenderParameterContext::AppendTransformation(const ZGLAffine* affine, unsigned transparency) {
  if (m_pTransform == nullptr) {
    return SetTransformation(affine, transparency);
  }
  const ZGLAffine g = affine != nullptr ? *affine : kIdentityAffine;
  ZGLAffine& e = m_pTransform->affine;
  // The old values are copied because e is overwritten line by line while later lines still need
  // them. With a level that scales by 2 and moves by 10, appending a move by 5 gives a13 = 5 * 2 +
  // 10 = 20.
  const ZGLAffine t = e;
  // The given affine applies first.
  e.a11 = g.a11 * t.a11 + g.a21 * t.a12;
  e.a21 = g.a11 * t.a21 + g.a21 * t.a22;
  e.a12 = g.a12 * t.a11 + g.a22 * t.a12;
  e.a22 = g.a12 * t.a21 + g.a22 * t.a22;
  e.a13 = g.a13 * t.a11 + g.a23 * t.a12 + t.a13;
  e.a23 = g.a13 * t.a21 + g.a23 * t.a22 + t.a23;
  m_pTransform->nTransparency = S3DRenderBuffer::CombineTransparency(transparency, m_pTransform->nTransparency);
  return 0;
}

int S3DRenderParameterContext::CurrentAffine(ZGLAffine* out) {
  if (out != nullptr) {
    *out = m_pTransform != nullptr ? m_pTransform->affine : kIdentityAffine;
  }
  // 1 tells the caller that there is no level; out has still been filled, with the identity.
  return m_pTransform != nullptr ? 0 : 1;
}

int S3DRenderParameterContext::CurrentTransparency() {
  return m_pTransform != nullptr ? int(m_pTransform->nTransparency) : 0;
}

int S3DRenderParameterContext::SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                                       const ZGLColorEffect* effect, unsigned transparency) {
  if (m_pTransform == nullptr) {
    m_pTransform = NewEntry();
  }
  m_pTransform->matrix = matrix;
  m_pTransform->vTranslation = translation;
  // A null effect keeps the level's present one, which on a level just made is {0xFFFFFF, 0}.
  if (effect != nullptr) {
    m_pTransform->effect = *effect;
  }
  // Values above 256 are cut to 256.
  m_pTransform->nTransparency = std::min(transparency, 256u);
  return 0;
}

int S3DRenderParameterContext::AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                                       const ZGLColorEffect* effect, unsigned transparency) {
  if (m_pTransform == nullptr) {
    return SetMatrixTransformation(matrix, translation, effect, transparency);
  }
  TransformEntry& top = *m_pTransform;
  S3DVector moved;
  // The added translation goes through the level's matrix as it was, so this must come before
  // MultiplyMatrix changes it. With a matrix that scales by 2 and a translation of 10, adding 3
  // gives 2 * 3 + 10 = 16.
  top.matrix.TransformVector(moved, translation);
  top.vTranslation = {moved.x + top.vTranslation.x, moved.y + top.vTranslation.y, moved.z + top.vTranslation.z};
  top.matrix.MultiplyMatrix(matrix);
  if (effect != nullptr) {
    // The old effect is copied so that it can serve as an operand while top.effect receives the
    // combined one.
    const ZGLColorEffect current = top.effect;
    current.Combine(top.effect, *effect);
  }
  top.nTransparency = S3DRenderBuffer::CombineTransparency(transparency, top.nTransparency);
  return 0;
}

int S3DRenderParameterContext::GetMatrixTransformation(S3DMatrix* matrix, S3DVector* translation,
                                                       ZGLColorEffect* effect, unsigned* transparency) {
  // An empty stack reads as identity, zero translation, neutral effect and transparency 0. The
  // result is 0 in that case too, unlike CurrentAffine, which returns 1.
  const TransformEntry* top = m_pTransform;
  if (matrix != nullptr) {
    if (top != nullptr) {
      *matrix = top->matrix;
    } else {
      matrix->SetIdentity();
    }
  }
  if (translation != nullptr) {
    *translation = top != nullptr ? top->vTranslation : S3DVector{0, 0, 0};
  }
  if (effect != nullptr) {
    *effect = top != nullptr ? top->effect : ZGLColorEffect{0xFFFFFF, 0};
  }
  if (transparency != nullptr) {
    *transparency = top != nullptr ? top->nTransparency : 0;
  }
  return 0;
}

int S3DRenderParameterContext::PushTransformation() {
  TransformEntry* entry = NewEntry();
  TransformEntry* old = m_pTransform;
  // The set is saved but stays in force, so drawing goes on unchanged until a setter alters
  // m_ctxset; PopTransformation then brings this copy back.
  entry->ctxset = m_ctxset;
  entry->pushed = true;
  // The new level starts as a copy of the one below, because each level holds the whole
  // accumulated transformation and not just a step. Readers therefore look at the top entry alone.
  if (old != nullptr) {
    entry->affine = old->affine;
    entry->matrix = old->matrix;
    entry->vTranslation = old->vTranslation;
    entry->effect = old->effect;
    entry->nTransparency = old->nTransparency;
  }
  entry->pNext = old;
  m_pTransform = entry;
  return 0;
}

int S3DRenderParameterContext::PopTransformation() {
  TransformEntry* top = m_pTransform;
  if (top == nullptr) {
    return 1;
  }
  m_pTransform = top->pNext;
  top->pNext = m_pFreeTransform;
  m_pFreeTransform = top;
  // The entry is already on the free list but its contents are intact until NewEntry hands it out
  // again. A level made by a setter on an empty stack leaves m_ctxset alone.
  if (top->pushed) {
    m_ctxset = top->ctxset;
  }
  return 0;
}

int S3DRenderParameterContext::ResetTransformation() {
  // The set in force before the first level that was pushed; without one,
  // the bottom's (the default set).
  const TransformEntry* first = nullptr;
  // Walks from the top down, and the deepest pushed level wins. With B pushed on A pushed on an
  // unpushed bottom, first becomes B, then A, and the bottom no longer replaces it; A holds the
  // set from before the first push. On an empty stack m_ctxset is left as it is.
  for (const TransformEntry* entry = m_pTransform; entry != nullptr; entry = entry->pNext) {
    if (entry->pushed || first == nullptr || !first->pushed) {
      first = entry;
    }
  }
  if (first != nullptr) {
    m_ctxset = first->ctxset;
  }
  FreeStack();
  return 0;
}

// ---- render-buffer state

int S3DRenderParameterContext::AttachCustomShader(S3DCustomShader* shader) {
  // The shader is part of m_ctxset, so a shader attached after a push is replaced by the earlier
  // one at the matching pop.
  m_ctxset.pShader = shader;
  return 0;
}

void S3DRenderParameterContext::SetOffsetBorderCoefficient(float a, float b) {
  m_ctxset.opbBorder.aThickness = a;
  m_ctxset.opbBorder.bThickness = b;
}

int S3DRenderParameterContext::SetOptionalFeature(int32_t feature, int32_t param1, const void* data,
                                                  uint32_t size) {
  switch (feature) {
    case featureSRGB:
      m_flagSRGB = param1 != 0 ? 1 : 0;
      return 0;
    case featureEnvMap: {
      if (size != sizeof(EnvMappingParam) || data == nullptr) {
        return 3;
      }
      // The bytes are copied into a local first, so data needs no particular alignment; the size
      // check above makes the copy exact.
      EnvMappingParam param;
      std::memcpy(&param, data, sizeof param);
      // 0x200 is tested first and wins over 0x100. It takes the image alone; the type and matrix
      // passed with it are ignored.
      if ((param1 & 0x200) != 0) {
        m_pGlobalEnvImage = param.pImage;
      } else if ((param1 & 0x100) != 0) {
        m_envmapRefract.pImage = param.pImage;
        // The refraction bit is added here and taken off again by GetOptionalFeature, so a caller
        // reads back its type without it.
        m_envmapRefract.typeMap = param.typeMap | envMappingRefraction;
        m_envmapRefract.matMap.Inverse(param.matMap);
      } else {
        m_envmap.pImage = param.pImage;
        m_envmap.typeMap = param.typeMap;
        m_envmap.matMap.Inverse(param.matMap);
      }
      return 0;
    }
    case featureOffsetBorder:
      if (size != sizeof(OffsetBorderParam) || data == nullptr) {
        return 3;
      }
      std::memcpy(&m_ctxset.opbBorder, data, sizeof(OffsetBorderParam));
      return 0;
    case featureFaceCulling:
      m_ctxset.faceCulling = param1;
      return 0;
    case featureDepthMask:
      m_ctxset.depthMask = param1;
      return 0;
    case featureBlendOp:
      m_ctxset.blendOp = param1;
      return 0;
    case featureContextSet: {
      if (size != sizeof(OptionalContextSet) || data == nullptr) {
        return 3;
      }
      OptionalContextSet set;
      std::memcpy(&set, data, sizeof set);
      // Only fields whose bit is set in the caller's mask are taken; the others keep their stored
      // values.
      const uint64_t mask = set.nOptionMask;
      OptionalContextSet& c = m_ctxset;
      c.nShadingFlags = (mask & optionShadingFlag) != 0 ? set.nShadingFlags : c.nShadingFlags;
      c.pShader = (mask & optionCustomShader) != 0 ? set.pShader : c.pShader;
      c.opbBorder = (mask & optionBorderParam) != 0 ? set.opbBorder : c.opbBorder;
      c.faceCulling = (mask & optionFaceCulling) != 0 ? set.faceCulling : c.faceCulling;
      c.depthMask = (mask & optionDepthMask) != 0 ? set.depthMask : c.depthMask;
      c.blendOp = (mask & optionBlendOp) != 0 ? set.blendOp : c.blendOp;
      c.pointSize = (mask & optionPointSize) != 0 ? set.pointSize : c.pointSize;
      c.lineWidth = (mask & optionLineWidth) != 0 ? set.lineWidth : c.lineWidth;
      // The stored mask names all options, not just those of this call. CopyParametersTo passes
      // the stored set to another context through this same feature, where a partial mask would
      // let the receiver keep its own values for the rest.
      c.nOptionMask = optionContextAll;
      return 0;
    }
    case featurePointSize:
    case featureLineWidth:
      if (size != sizeof(float) || data == nullptr) {
        return 3;
      }
      std::memcpy(feature == featurePointSize ? &m_ctxset.pointSize : &m_ctxset.lineWidth, data, sizeof(float));
      return 0;
    default:
      return -1;
  }
}

int S3DRenderParameterContext::GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size) {
  if (data == nullptr) {
    return 3;
  }
  // Copies a value out only when the caller's size matches exactly; otherwise it returns 3 and
  // leaves data untouched.
  auto put = [&](const void* value, uint32_t bytes) {
    if (size != bytes) {
      return 3;
    }
    std::memcpy(data, value, bytes);
    return 0;
  };
  switch (feature) {
    case featureSRGB: {
      // The flag is a single byte but may be read as one byte or as a 32-bit word. The widened
      // copy gives the second form four valid bytes to read from; other sizes fail in put.
      const uint32_t word = m_flagSRGB;
      return size == 1 ? put(&m_flagSRGB, 1) : put(&word, 4);
    }
    case featureEnvMap: {
      EnvMappingParam param{};
      const EnvironmentMap& map = (param1 & 0x100) != 0 ? m_envmapRefract : m_envmap;
      // 0x200 swaps in the global image only. Type and matrix still come from the map that bit
      // 0x100 selects.
      param.pImage = (param1 & 0x200) != 0 ? m_pGlobalEnvImage : map.pImage;
      param.typeMap = map.typeMap & ~envMappingRefraction;
      // The map is stored inverted, so inverting it again returns the matrix in the form the
      // setter was given.
      param.matMap.Inverse(map.matMap);
      return put(&param, sizeof param);
    }
    case featureOffsetBorder:
      return put(&m_ctxset.opbBorder, sizeof(OffsetBorderParam));
    case featureFaceCulling:
      return put(&m_ctxset.faceCulling, 4);
    case featureDepthMask:
      return put(&m_ctxset.depthMask, 4);
    case featureBlendOp:
      return put(&m_ctxset.blendOp, 4);
    case featureContextSet:
      return put(&m_ctxset, sizeof(OptionalContextSet));
    case featurePointSize:
      return put(&m_ctxset.pointSize, 4);
    case featureLineWidth:
      return put(&m_ctxset.lineWidth, 4);
    default:
      return -1;
  }
}

// ---- the scene

int S3DRenderParameterContext::SetProjectionScreen(const float screen[3], double zScale, double pixelAspect) {
  std::copy_n(screen, 3, m_vScreen);
  // A separate copy of the screen's x, from which SetParallaxViewTo shifts the centre for each
  // view.
  m_xScreenBase = screen[0];
  m_zScale = zScale;
  m_pixelAspect = pixelAspect;
  return 0;
}

int S3DRenderParameterContext::GetProjectionScreen(float screen[3], double* zScale, double* pixelAspect) {
  if (screen != nullptr) {
    std::copy_n(m_vScreen, 3, screen);
  }
  if (zScale != nullptr) {
    *zScale = m_zScale;
  }
  if (pixelAspect != nullptr) {
    *pixelAspect = m_pixelAspect;
  }
  return 0;
}

bool S3DRenderParameterContext::GetPerspectiveMatrix(float matrix[16]) {
  if (m_flagPersMatrix != 0) {
    // Only view 0's matrix is returned here, whichever parallax view is selected.
    std::copy_n(m_matPers[0], 16, matrix);
    return true;
  }
  // Half sizes, because the result spans -1 to 1 across the view port. They are divisors below, as
  // is f - n, so the view port must not be empty and the clip ends must differ. At 640 x 480 with
  // screen {320, 240, 512} matrix[0] is 512 / 320 = 1.6, and matrix[2] and matrix[6] are 0.
  const float w = float(m_rectViewPort.w) / 2, h = float(m_rectViewPort.h) / 2;
  const auto x0 = float(m_rectViewPort.x), y0 = float(m_rectViewPort.y);
  const float z = m_vScreen[2];
  const auto n = float(m_zClipMin), f = float(m_zClipMax);
  std::fill_n(matrix, 16, 0.0f);
  matrix[0] = z / w;
  matrix[2] = (x0 + m_vScreen[0] - w) / w;
  matrix[5] = -z / h;
  matrix[6] = -(y0 + m_vScreen[1] - h) / h;
  // Row 3 below copies z into the divisor. At z = n this row gives -n, which divides to -1; at z =
  // f it gives f, which divides to 1.
  matrix[10] = (f + n) / (f - n);
  matrix[11] = -2 * f * n / (f - n);
  matrix[14] = 1.0f;
  return true;
}

void S3DRenderParameterContext::SetPerspectiveMatrix(int view, const float matrix[16], bool enable) {
  for (int v = 0; v < 2; ++v) {
    // Views 0 and 1 store their own matrix; any other number stores the same one for both. The
    // enable flag is shared by the two.
    if (view == v || (view != 0 && view != 1)) {
      std::copy_n(matrix, 16, m_matPers[v]);
    }
  }
  m_flagPersMatrix = enable ? 1 : 0;
}

void S3DRenderParameterContext::SetCamera(const S3DMatrix& matrix, const S3DVector& position) {
  m_matCamera = matrix;
  m_vCamera = position;
}

void S3DRenderParameterContext::GetCamera(S3DMatrix* matrix, S3DVector* position) {
  if (matrix != nullptr) {
    *matrix = m_matCamera;
  }
  if (position != nullptr) {
    *position = m_vCamera;
  }
}

void S3DRenderParameterContext::SetParallax(double xParallax, double zFocusRate, double xScreenDelta) {
  m_xParallax = xParallax;
  m_zFocusRate = zFocusRate;
  m_xScreenDelta = xScreenDelta;
}

int S3DRenderParameterContext::SetZClipRange(double zMin, double zMax) {
  m_zClipMin = zMin;
  m_zClipMax = zMax;
  return 0;
}

int S3DRenderParameterContext::SetLightEntries(const Light* lights, unsigned count) {
  m_arrayVectorLights.clear();
  m_arrayPointLights.clear();
  m_arrayFogLights.clear();
  // Shadow maps do not survive a new set of lights, so SetShadowMap has to be called after this.
  m_arrayShadowMaps.clear();
  m_rgbAmbient = 0;
  m_rgbAmbientMul = 0xFFFFFF;
  for (unsigned i = 0; lights != nullptr && i < count; ++i) {
    Light light = lights[i];
    // The place in the caller's list is noted in the copy, because sorting by type loses it;
    // CopyParametersTo uses it to rebuild the order.
    light.nReserved2[0] = int32_t(i);
    switch (light.typeLight & lightTypeMask) {
      case lightTypeAmbient:
        m_rgbAmbient = AddChannels(m_rgbAmbient, light.rgbColor);
        break;
      case lightTypeVector:
        m_arrayVectorLights.push_back(light);
        break;
      case lightTypePoint:
      case lightTypeSpot:
        m_arrayPointLights.push_back(light);
        break;
      case lightTypeFog:
        m_arrayFogLights.push_back(light);
        break;
      case lightTypeAmbientMul:
        m_rgbAmbientMul = MultiplyChannels(m_rgbAmbientMul, light.rgbColor);
        break;
      default:
        break;
    }
  }
  // AddChannels also sums the top byte. Dropping it leaves pure colour, so that CopyParametersTo
  // can test for a nonzero ambient light.
  m_rgbAmbient &= 0xFFFFFF;
  return 0;
}

int S3DRenderParameterContext::SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                                            ZGLImageObject* secondImage) {
  // A null image removes every entry of that light. Otherwise an entry is appended, even if the
  // light already has one.
  if (image == nullptr) {
    m_arrayShadowMaps.erase(std::remove_if(m_arrayShadowMaps.begin(), m_arrayShadowMaps.end(),
                                           [idLight](const ShadowMapEntry& e) { return e.idLight == idLight; }),
                            m_arrayShadowMaps.end());
    return 0;
  }
  ShadowMapEntry entry{idLight, image, secondImage, {}};
  if (info != nullptr) {
    entry.infShadowMap = *info;
  }
  m_arrayShadowMaps.push_back(entry);
  return 0;
}

void S3DRenderParameterContext::SetFog(uint32_t rgb, double zNear, double zFar) {
  m_rgbFog = rgb;
  m_zFogNear = zNear;
  m_zFogFar = zFar;
}

void S3DRenderParameterContext::SetEnvironmentMappingImage(ZGLImageObject* image, uint32_t flags) {
  if ((flags & 0x200) != 0) {
    m_pGlobalEnvImage = image;
  } else if ((flags & 0x100) != 0) {
    m_envmapRefract.pImage = image;
    m_envmapRefract.typeMap = flags;
  } else {
    m_envmap.pImage = image;
    m_envmap.typeMap = flags;
  }
}

void S3DRenderParameterContext::SetEnvironmentMappingMatrix(const S3DFloatMatrix& matrix) {
  // One matrix serves both maps, so a refraction matrix set earlier is lost. A separate one must
  // be set afterwards with featureEnvMap and 0x100.
  m_envmap.matMap.Inverse(matrix);
  m_envmapRefract.matMap = m_envmap.matMap;
}

int S3DRenderParameterContext::SelectParallaxView(int view) {
  m_iParallaxView = view;
  if (m_flagStereoTargets != 0) {
    const int k = view == 1 ? 1 : 0;
    // AttachTargetImage writes m_rectViewPort, so it is handed a copy. The port is clipped to the
    // newly selected image, and a view other than 1, the mono view included, uses pair 0.
    const ZGLImageRect port = m_rectViewPort;
    AttachTargetImage(m_pStereoTarget[k], m_pStereoZBuffer[k], &port);
  }
  return 0;
}

int64_t S3DRenderParameterContext::End3DRenderer(uint64_t) { return Flush(); }

int S3DRenderParameterContext::FlushAndSignal(uint32_t flags, SSystem::SSignalEvent* event) {
  // Bit 0 asks for Finish instead of Flush. The event is signalled after that call returns,
  // whatever its result, and only the low 32 bits of the result are passed on.
  const int64_t result = (flags & 1) != 0 ? Finish() : Flush();
  if (event != nullptr) {
    event->SetSignal();
  }
  return int(uint32_t(result));
}

int64_t S3DRenderParameterContext::CallRenderProc(int64_t (*function)(void* parameter), void* parameter) {
  return function != nullptr ? function(parameter) : 0;
}

// ---- for the renderers

void S3DRenderParameterContext::GetViewTransformation(S3DMatrix* matrix, S3DVector* translation) {
  S3DMatrix m = m_matCamera;
  S3DVector v{0, 0, 0};
  if (m_pTransform != nullptr) {
    // A local point p ends up at C * (M * p + T) - P, with C the camera matrix and P its position.
    // P is subtracted after the rotation, so it is given along the camera's axes. With an identity
    // camera at z = -5 and a level moved to z = 10, the translation is 15.
    m_matCamera.Multiply(m, m_pTransform->matrix);
    m_matCamera.TransformVector(v, m_pTransform->vTranslation);
  }
  v = {v.x - m_vCamera.x, v.y - m_vCamera.y, v.z - m_vCamera.z};
  if (m_xParallax != 0 && m_iParallaxView != s3dMonoview) {
    // The two views get opposite signs. With parallax 8, screen distance 512 and focus rate 1,
    // view 0 turns by the direction {-8, 0, 512} and then moves x by -8; view 1 mirrors both. A
    // focus rate near zero skips the turn and leaves just the shift.
    const double e = m_iParallaxView == 0 ? m_xParallax : -m_xParallax;
    S3DMatrix r;
    r.SetIdentity();
    if (m_zFocusRate > 1e-8) {
      r.RotateToDirection({-e, 0, double(m_vScreen[2]) * m_zFocusRate});
    }
    r.Multiply(m, m);
    r.TransformVector(v, v);
    v.x -= e;
  }
  if (matrix != nullptr) {
    *matrix = m;
  }
  if (translation != nullptr) {
    *translation = v;
  }
}

void S3DRenderParameterContext::SetParallaxViewTo(S3DRenderContextInterface& target, int view) {
  double b = 0, c = 1;
  if (view == 0 || view == 1) {
    b = view == 0 ? -m_xParallax : m_xParallax;
    c = double(m_vScreen[2]) * m_zFocusRate;
  }
  const double s = view == 1 ? -m_xParallax : m_xParallax;
  double cosine = 1, sine = 0;
  if (m_zFocusRate > 1e-8) {
    // b and c are the sides of the triangle from eye offset to focus distance, so no angle is
    // needed. For view 0 with parallax 8 and distance 512, the length is about 512.06, the cosine
    // 0.9999 and the sine -0.0156.
    const double length = std::sqrt(b * b + c * c);
    if (length > 0) {
      cosine = c / length;
      sine = b / length;
    }
  }
  const S3DMatrix r{cosine, 0, sine, 0, 1, 0, -sine, 0, cosine};
  S3DMatrix camera;
  r.Multiply(camera, m_matCamera);
  const S3DVector& p = m_vCamera;
  // The position is subtracted after the camera matrix, so it must be turned by the same r as the
  // matrix; s then adds the sideways shift of the view.
  target.SetCamera(camera, {cosine * p.x + sine * p.z + s, p.y, -sine * p.x + cosine * p.z});
  // Shifts the screen centre in opposite directions: base 320 and delta 4 give 324 for view 0 and
  // 316 for view 1. With a negligible delta the target keeps the projection it already has.
  if (std::fabs(m_xScreenDelta) > 1e-5) {
    const float base = m_xScreenBase;
    const auto delta = float(m_xScreenDelta);
    const float screen[3] = {view == 0 ? base + delta : view == 1 ? base - delta : base, m_vScreen[1], m_vScreen[2]};
    target.SetProjectionScreen(screen, m_zScale, m_pixelAspect);
  }
}

void S3DRenderParameterContext::SetScreenTransformation(S3DRenderBufferInterface& buffer, double depth,
                                                        uint64_t flags) {
  const double h = double(m_vScreen[2]) * m_zScale;
  const TransformEntry* level = m_pTransform;
  double plane = h;
  if (level != nullptr && (flags & (paintWithZOrder | paintWithZOrderNoWrite)) != 0) {
    plane = depth;
  } else if (h < 1.1 * m_zClipMin || h > 0.9 * m_zClipMax) {
    plane = (m_zClipMin + m_zClipMax) / 2;
  }
  // A flat projection (screen distance 0) draws at any depth unscaled.
  const double scale = h > 0 ? plane / h : 1.0;
  S3DMatrix linear{1, 0, 0, 0, 1, 0, 0, 0, 1};
  double offsetX = -double(m_vScreen[0]), offsetY = -double(m_vScreen[1]);
  if (level != nullptr) {
    const ZGLAffine& a = level->affine;
    linear = {a.a11, a.a12, 0, a.a21, a.a22, 0, 0, 0, 1};
    offsetX += a.a13;
    offsetY += a.a23;
  }
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      linear.At(row, column) *= scale;
    }
  }
  S3DMatrix inverseCamera;
  // Renderers apply the camera to the buffer's transformation later, so its inverse is built in
  // here and the two cancel. For the same reason the camera position is added to the translation
  // before it is inverted.
  inverseCamera.Inverse(m_matCamera);
  S3DMatrix matrix;
  inverseCamera.Multiply(matrix, linear);
  S3DVector translation{m_vCamera.x + offsetX * scale, m_vCamera.y + offsetY * scale, m_vCamera.z + plane};
  inverseCamera.MultiplyVector(translation);
  if (level == nullptr) {
    buffer.SetMatrixTransformation(matrix, translation, nullptr, 0);
    return;
  }
  buffer.SetMatrixTransformation(matrix, translation, &level->effect, level->nTransparency);
}

int S3DRenderParameterContext::CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                                          const ZGLImageRect* sourceRect) {
  if (source == nullptr) {
    return 3;
  }
  // Drawing still pending in source must reach its images before they are read.
  source->Finish();
  const bool image = flags == 0 || (flags & 1) != 0;
  const bool depth = flags == 0 || (flags & 2) != 0;
  // Both pairs are checked before either is copied, so a refused call leaves this target
  // unchanged.
  if ((image && (m_pTargetImage == nullptr || source->GetTargetImage() == nullptr)) ||
      (depth && (m_pTargetZBuffer == nullptr || source->GetTargetZBuffer() == nullptr))) {
    return 3;
  }
  ZGLImageRect rect{};
  if (sourceRect != nullptr) {
    rect = *sourceRect;
    MoveNegativeRectStart(rect, x, y);
  }
  const ZGLImageRect* clipped = sourceRect != nullptr ? &rect : nullptr;
  int result = 3;
  if (image) {
    result = m_pTargetImage->CopyImage(source->GetTargetImage(), x, y, clipped);
  }
  if (depth) {
    result = m_pTargetZBuffer->CopyImage(source->GetTargetZBuffer(), x, y, clipped);
  }
  return result;
}

int S3DRenderParameterContext::CopyTargetTo(S3DRenderContextInterface& target) {
  // Stereo pairs can only be handed to a context with these members. For another kind of target
  // parameters is null, and just the currently attached image and z-buffer are passed.
  auto* parameters = vkl_cast<S3DRenderParameterContext>(static_cast<ZGLPaintContextInterface*>(&target));
  if (m_pTargetImage != nullptr && m_flagStereoTargets != 0 && parameters != nullptr) {
    parameters->m_flagStereoTargets = 1;
    std::copy_n(m_pStereoTarget, 2, parameters->m_pStereoTarget);
    std::copy_n(m_pStereoZBuffer, 2, parameters->m_pStereoZBuffer);
    // The pair follows the view selected in the receiver, not the one selected here.
    const int k = parameters->m_iParallaxView == 1 ? 1 : 0;
    target.AttachTargetImage(m_pStereoTarget[k], m_pStereoZBuffer[k], &m_rectViewPort);
  } else {
    if (parameters != nullptr) {
      // Otherwise the receiver's next SelectParallaxView would put its former stereo pair back
      // over the target attached here.
      parameters->m_flagStereoTargets = 0;
    }
    target.AttachTargetImage(m_pTargetImage, m_pTargetZBuffer, &m_rectViewPort);
  }
  return target.AttachMultiTargetImages(m_arrayMultiTargets.data(), unsigned(m_arrayMultiTargets.size()));
}

bool S3DRenderParameterContext::IsSameTarget(const S3DRenderParameterContext& other) const {
  // In stereo the attached image depends on the selected view, so the pairs are compared instead.
  // View ports are not compared: two contexts drawing on different parts of one image have the
  // same target.
  if (m_flagStereoTargets != 0) {
    if (other.m_flagStereoTargets == 0 || !std::equal(m_pStereoTarget, m_pStereoTarget + 2, other.m_pStereoTarget) ||
        !std::equal(m_pStereoZBuffer, m_pStereoZBuffer + 2, other.m_pStereoZBuffer)) {
      return false;
    }
  } else if (m_pTargetImage != other.m_pTargetImage || m_pTargetZBuffer != other.m_pTargetZBuffer) {
    return false;
  }
  return m_arrayMultiTargets == other.m_arrayMultiTargets;
}

S3DRenderParameterContext::PaintSettings S3DRenderParameterContext::GetPaintSettings() const {
  // The values are matched by position, so this list must keep the order of the fields in
  // PaintSettings.
  return {m_flagsPaint, m_ctxset, m_flagSRGB, m_envmap, m_pGlobalEnvImage, m_envmapRefract, m_rtparam};
}

void S3DRenderParameterContext::CopyParametersTo(S3DRenderContextInterface& target, const PaintSettings& paint) {
  target.SetPaintFlags(paint.flagsPaint);
  target.SetRayTracingParameter(paint.rtparam);
  target.SetEnvironmentMappingImage(paint.envmap.pImage, paint.envmap.typeMap);
  target.SetEnvironmentMappingImage(paint.pGlobalEnvImage, 0x200);
  S3DFloatMatrix given;
  // SetEnvironmentMappingMatrix inverts what it gets, so the stored matrix is turned back first.
  // That call also sets the refraction matrix, which is why the refraction map has to follow it.
  given.Inverse(paint.envmap.matMap);
  target.SetEnvironmentMappingMatrix(given);
  EnvMappingParam refract{paint.envmapRefract.pImage, paint.envmapRefract.typeMap & ~envMappingRefraction, {}};
  refract.matMap.Inverse(paint.envmapRefract.matMap);
  target.SetOptionalFeature(featureEnvMap, 0x100, &refract, sizeof refract);
  target.SetOptionalFeature(featureContextSet, 0, &paint.ctxset, sizeof paint.ctxset);
  target.SetOptionalFeature(featureSRGB, paint.flagSRGB, nullptr, 0);
  target.SetProjectionScreen(m_vScreen, m_zScale, m_pixelAspect);
  target.SetCamera(m_matCamera, m_vCamera);
  target.SetParallax(m_xParallax, m_zFocusRate, m_xScreenDelta);
  target.SetZClipRange(m_zClipMin, m_zClipMax);
  if (m_flagPersMatrix != 0) {
    target.SetPerspectiveMatrix(0, m_matPers[0], true);
    target.SetPerspectiveMatrix(1, m_matPers[1], true);
  } else {
    target.EnablePerspectiveMatrix(false);
  }
  // The lights at the places they were given, then the ambient ones.
  std::vector<Light> lights;
  for (const auto* group : {&m_arrayVectorLights, &m_arrayPointLights, &m_arrayFogLights}) {
    for (const Light& light : *group) {
      // Lights return to their noted places, with defaults filling the gaps. For a vector, an
      // ambient and a point light given in that order, places 0 and 2 are filled here and place 1
      // stays a gap.
      const auto at = size_t(std::max(light.nReserved2[0], 0));
      if (lights.size() <= at) {
        lights.resize(at + 1, Light{});
      }
      lights[at] = light;
    }
  }
  if (m_rgbAmbient != 0) {
    Light ambient{};
    ambient.typeLight = lightTypeAmbient;
    ambient.rgbColor = m_rgbAmbient;
    ambient.fpBrightness = ambient.fpAttenuationPower = 1.0f;
    // Several ambient lights were merged into one sum, so one entry stands for them all. It takes
    // the first gap, so that the other lights keep their places, or goes to the end if there is
    // none.
    auto hole = std::find_if(lights.begin(), lights.end(), [](const Light& l) { return l.typeLight == 0; });
    if (hole != lights.end()) {
      *hole = ambient;
    } else {
      lights.push_back(ambient);
    }
  }
  // 0xFFFFFF multiplies every colour channel by one, so it needs no entry. Another value is
  // appended at the end, where it displaces no light.
  if ((m_rgbAmbientMul & 0xFFFFFF) != 0xFFFFFF) {
    Light multiplier{};
    multiplier.typeLight = lightTypeAmbientMul;
    multiplier.rgbColor = m_rgbAmbientMul;
    multiplier.fpBrightness = multiplier.fpAttenuationPower = 1.0f;
    lights.push_back(multiplier);
  }
  // The lights must go before the shadow maps, because SetLightEntries clears the maps already
  // stored.
  target.SetLightEntries(lights.data(), unsigned(lights.size()));
  for (const ShadowMapEntry& entry : m_arrayShadowMaps) {
    target.SetShadowMap(entry.idLight, entry.pShadowDepth, &entry.infShadowMap, entry.pShadowSubImage);
  }
  target.SetFog(m_rgbFog, m_zFogNear, m_zFogFar);
  target.EnableFog(m_flagFog != 0);
  target.SelectParallaxView(m_iParallaxView);
}

}  // namespace ZorvikGL
