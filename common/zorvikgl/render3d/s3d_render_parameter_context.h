// ZorvikGL::S3DRenderParameterContext: the holder of a render context's
// state and the base of every renderer: target binding, one stack of 2D
// and 3D transformations with the render state saved per level,
// projection, perspective, camera, parallax views, z clipping, lights,
// shadow maps, fog, the ray-tracing parameter, environment maps, optional
// features and temporary objects. It draws nothing: filling, drawing,
// primitives, Flush and Finish belong to the renderer, which reads the
// state from the members below (a renderer that takes over a setter still
// stores the value here).
//
// No lock: a context's state is changed by the thread that renders with it;
// renderers that hand work on copy it first (CopyParametersTo,
// CopyTargetTo). The settings a 2D call changes as it goes (PaintSettings)
// can be taken apart, for a renderer that copies them under a lock of its
// own while its recording thread draws on.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_color_effect.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace ZorvikGL {

class ZORVIK_API S3DRenderParameterContext : public S3DRenderContextInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderParameterContext, S3DRenderContextInterface)

 public:
  // One level of the transformation stack: the 2D affine and the 3D
  // transformation together, with the render state saved at its push.
  struct TransformEntry {
    TransformEntry* pNext;
    ZGLAffine affine;
    S3DMatrix matrix;
    S3DVector vTranslation;
    ZGLColorEffect effect;  // {0xFFFFFF, 0} fresh
    unsigned nTransparency;
    // The stored render-buffer set in force when the level was pushed, put
    // back when it is popped; a level made by a setter on an empty stack
    // (not pushed) puts nothing back.
    OptionalContextSet ctxset;
    bool pushed;
  };
  struct ShadowMapEntry {
    int32_t idLight;
    ZGLImageObject* pShadowDepth;
    ZGLImageObject* pShadowSubImage;
    ShadowMapInfo infShadowMap;
  };
  struct EnvironmentMap {
    ZGLImageObject* pImage;
    uint32_t typeMap;
    S3DFloatMatrix matMap;  // stored inverted
  };

  // What the 2D side changes without waiting for a renderer: paint flags,
  // the render-buffer set (shader, shading, border, culling, depth mask,
  // blending, point and line size), sRGB, the environment maps and the
  // ray-tracing parameter.
  struct PaintSettings {
    uint64_t flagsPaint;
    OptionalContextSet ctxset;
    uint8_t flagSRGB;
    EnvironmentMap envmap;
    ZGLImageObject* pGlobalEnvImage;
    EnvironmentMap envmapRefract;
    RayTracingParameter rtparam;
  };

  S3DRenderParameterContext();
  // Frees both stacks and deletes the temporary objects.
  ~S3DRenderParameterContext() override;
  S3DRenderParameterContext(const S3DRenderParameterContext&) = delete;
  S3DRenderParameterContext& operator=(const S3DRenderParameterContext&) = delete;

  // ---- target
  ZGLImageObject* GetTargetImage() override { return m_pTargetImage; }
  ZGLImageObject* GetTargetZBuffer() override { return m_pTargetZBuffer; }
  int GetViewPort(ZGLImageRect* out) override;
  // The view port becomes the image's size, clipped to view when given
  // (empty: 0, 0, 0, 0); without an image, view itself.
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override;
  // Also deletes the temporary objects.
  int DetachTargetImage() override;
  int AttachMultiTargetImages(ZGLImageObject* const* images, unsigned count) override;
  // Finishes source, then copies its target image (flags 0 or 1) and its
  // z-buffer (flags 0 or 2) to (x, y) of this one's, clipped to both. The
  // last copy's result; 3 without source, for a requested pair missing an
  // image, or for flags that ask for neither.
  int CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                 const ZGLImageRect* sourceRect) override;
  ZGLImageObject* const* GetMultiTargetImages(unsigned* count) override;

  // ---- the transformation stack (both sides)
  int AppendTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int SetTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int CurrentAffine(ZGLAffine* out) override;
  int CurrentTransparency() override;
  int PushTransformation() override;
  int PopTransformation() override;
  int ResetTransformation() override;
  int AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation, const ZGLColorEffect* effect,
                              unsigned transparency) override;
  int SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation, const ZGLColorEffect* effect,
                              unsigned transparency) override;
  int GetMatrixTransformation(S3DMatrix* matrix, S3DVector* translation, ZGLColorEffect* effect,
                              unsigned* transparency) override;
  uint64_t SetPaintFlags(uint64_t flags) override { return m_flagsPaint = flags; }
  uint64_t GetPaintFlags() override { return m_flagsPaint; }

  // ---- 2D drawing reduced to DrawImage
  int DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
               unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
               const ZGLImageRect* sourceClip) override {
    return DrawMeshAsTriangles(destinationMesh, sourceMesh, widthMesh, heightMesh, param, image, sourceClip);
  }
  int DrawImageList(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                    const ZGLImageRect* sourceRects) override {
    return DrawEachImage(count, params, images, sourceRects);
  }
  virtual int DrawImageTriangle(const S2DVector destination[3], const S2DVector source[3],
                                const ZGLPaintParam* param, ZGLImageObject* image) {
    return DrawTriangleOfImage(destination, source, param, image);
  }

  // ---- render-buffer state
  uint64_t SetShadingFlag(uint64_t flags) override { return m_ctxset.nShadingFlags = flags; }
  uint64_t GetShadingFlag() override { return m_ctxset.nShadingFlags; }
  int AttachCustomShader(S3DCustomShader* shader) override;
  S3DCustomShader* GetCustomShader() override { return m_ctxset.pShader; }
  void SetOffsetBorderColor(uint32_t rgb) override { m_ctxset.opbBorder.rgbBorder = rgb; }
  void SetOffsetBorderCoefficient(float a, float b) override;
  // 0 done, 3 data of the wrong size, −1 a feature not kept here.
  int SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) override;
  int GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size) override;
  // The context owns object until DetachTargetImage or its end.
  void AddTemporaryObject(SSystem::SObject* object) override;

  // ---- the scene
  int SetProjectionScreen(const float screen[3], double zScale, double pixelAspect) override;
  int GetProjectionScreen(float screen[3], double* zScale, double* pixelAspect) override;
  // The stored matrix of view 0 when enabled, else the one the view port,
  // the screen and the z clip range give. True.
  bool GetPerspectiveMatrix(float matrix[16]) override;
  void SetPerspectiveMatrix(int view, const float matrix[16], bool enable) override;
  void EnablePerspectiveMatrix(bool enable) override { m_flagPersMatrix = enable ? 1 : 0; }
  void SetCamera(const S3DMatrix& matrix, const S3DVector& position) override;
  void GetCamera(S3DMatrix* matrix, S3DVector* position) override;
  void SetParallax(double xParallax, double zFocusRate, double xScreenDelta) override;
  double GetParallax() override { return m_xParallax; }
  int SetZClipRange(double zMin, double zMax) override;
  // Sorts the lights by type; ambient colours add per channel (saturated),
  // ambient multipliers multiply. Clears the shadow maps.
  int SetLightEntries(const Light* lights, unsigned count) override;
  int SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                   ZGLImageObject* secondImage) override;
  void SetFog(uint32_t rgb, double zNear, double zFar) override;
  void EnableFog(bool enable) override { m_flagFog = enable ? 1 : 0; }
  void SetRayTracingParameter(const RayTracingParameter& parameter) override { m_rtparam = parameter; }
  void SetEnvironmentMappingImage(ZGLImageObject* image, uint32_t flags) override;
  void SetEnvironmentMappingMatrix(const S3DFloatMatrix& matrix) override;
  int CurrentParallaxView() override { return m_iParallaxView; }
  int SelectParallaxView(int view) override;
  int SetRenderingBufferSize(unsigned) override { return 0; }
  int Begin3DRenderer(uint64_t) override { return 0; }
  int64_t End3DRenderer(uint64_t flags) override;
  int FlushAndSignal(uint32_t flags, SSystem::SSignalEvent* event) override;
  int ReservedOperation(uint32_t, uint32_t) override { return 0; }
  int64_t CallRenderProc(int64_t (*function)(void* parameter), void* parameter) override;

  // ---- for the renderers
  // Every setting of this context, in the order a renderer takes them.
  void CopyParametersTo(S3DRenderContextInterface& target) { CopyParametersTo(target, GetPaintSettings()); }
  // The same with the 2D side's settings taken from paint instead.
  void CopyParametersTo(S3DRenderContextInterface& target, const PaintSettings& paint);
  PaintSettings GetPaintSettings() const;
  // This target (or stereo pair) and view port, and the multiple targets.
  int CopyTargetTo(S3DRenderContextInterface& target);
  bool IsSameTarget(const S3DRenderParameterContext& other) const;
  // Local to view coordinates at the current level, parallax included.
  void GetViewTransformation(S3DMatrix* matrix, S3DVector* translation);
  // The camera of a parallax view (0, 1, or the centre) set on target.
  void SetParallaxViewTo(S3DRenderContextInterface& target, int view);
  // Sets buffer's transformation so that 2D coordinates of the current level
  // land where the 2D painter puts them, on a plane in front of the camera:
  // at depth with paintWithZOrder or paintWithZOrderNoWrite in flags (and a
  // level), else at the projection distance, moved to the middle of the z
  // clip range when it lies too near either end.
  void SetScreenTransformation(S3DRenderBufferInterface& buffer, double depth, uint64_t flags);
  const TransformEntry* GetTransformTop() const { return m_pTransform; }

  // The state, read by the renderers.
  ZGLImageObject* m_pTargetImage = nullptr;
  ZGLImageObject* m_pTargetZBuffer = nullptr;
  ZGLImageRect m_rectViewPort = {0, 0, 0, 0};
  uint8_t m_flagStereoTargets = 0;
  ZGLImageObject* m_pStereoTarget[2] = {};
  ZGLImageObject* m_pStereoZBuffer[2] = {};
  std::vector<ZGLImageObject*> m_arrayMultiTargets;
  uint64_t m_flagsPaint = paintSmoothStretch;
  float m_vScreen[3] = {320.0f, 240.0f, 512.0f};
  double m_zScale = 1.0;
  double m_pixelAspect = 1.0;
  float m_xScreenBase = 320.0f;
  uint8_t m_flagPersMatrix = 0;
  float m_matPers[2][16] = {};
  S3DMatrix m_matCamera;
  S3DVector m_vCamera = {0, 0, 0};
  double m_xParallax = 0.0;
  double m_zFocusRate = 1.0;
  double m_xScreenDelta = 0.0;
  double m_zClipMin = 0.1;
  double m_zClipMax = 3000.0;
  std::vector<Light> m_arrayVectorLights;
  std::vector<Light> m_arrayPointLights;
  std::vector<Light> m_arrayFogLights;
  uint32_t m_rgbAmbient = 0;
  uint32_t m_rgbAmbientMul = 0xFFFFFF;
  std::vector<ShadowMapEntry> m_arrayShadowMaps;
  uint8_t m_flagFog = 0;
  uint32_t m_rgbFog = 0;
  double m_zFogNear = 0.0;
  double m_zFogFar = 0.0;
  OptionalContextSet m_ctxset;
  RayTracingParameter m_rtparam = {0, 1000.0f, 10000.0f, 3, 1};
  EnvironmentMap m_envmap;
  ZGLImageObject* m_pGlobalEnvImage = nullptr;
  EnvironmentMap m_envmapRefract;
  uint8_t m_flagSRGB = 0;
  int32_t m_iParallaxView = s3dMonoview;

 protected:
  void DeleteTemporaryObjects();

 private:
  TransformEntry* NewEntry();
  void FreeStack();

  TransformEntry* m_pTransform = nullptr;
  TransformEntry* m_pFreeTransform = nullptr;
  std::vector<SSystem::SObject*> m_arrayTempObjects;
};

}  // namespace ZorvikGL
