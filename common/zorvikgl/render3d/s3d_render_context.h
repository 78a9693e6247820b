// ZorvikGL::S3DRenderContext: the render context the rest of the engine
// creates. It forwards every operation to a renderer, made by kind
// (CreateRenderer) and owned, or given to it; so windows, scenes, sprites
// and scripts hold one object whatever draws for them.
//
// It takes any image where the renderers expect image objects (wrappers
// are unwrapped before forwarding) and hands out the images it was given:
// GetTargetImage returns the attached image itself, else the renderer's
// target held in a wrapper of its own, valid until the next call of the
// same getter.
//
// Without a renderer (memory ran out while it was made, or a device
// refused to make one) nothing is forwarded: status results are 1, object
// results null, flags, transparencies and distances 0, questions false.
//
// No lock of its own: the renderer defines which threads may call.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

// Renderer kinds (g_typeDefaultRenderer, s3d_vertex_buffer.h, holds the
// one kind 0 stands for): the default kind, the hybrid context, the software
// buffered renderer, the OpenGL buffered renderer; any other value makes
// the standard OpenGL render context.
constexpr int32_t s3dRendererDefault = 0;
constexpr int32_t s3dRendererHybrid = 1;
constexpr int32_t s3dRendererSoftware = 2;
constexpr int32_t s3dRendererOpenGL = 3;

class ZORVIK_API S3DRenderContext : public S3DRenderContextInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderContext, S3DRenderContextInterface)

 public:
  // A new renderer of that kind (0: g_typeDefaultRenderer); the OpenGL
  // ones replay on the first OpenGL context of the process. Kind 1 gives
  // the software buffered renderer while the default kind is 2. Null when
  // memory is exhausted.
  static S3DRenderContextInterface* CreateRenderer(int32_t kind);
  // A standard OpenGL render context on the first OpenGL context (which
  // may be none: it then draws nothing).
  static S3DRenderContextInterface* CreateStandardRenderer();

  // Over a new renderer of the default kind, owned.
  S3DRenderContext();
  // Over renderer (may be null), deleted with the facade when owned.
  S3DRenderContext(S3DRenderContextInterface* renderer, bool owned);
  ~S3DRenderContext() override;
  S3DRenderContext(const S3DRenderContext&) = delete;
  S3DRenderContext& operator=(const S3DRenderContext&) = delete;

  S3DRenderContextInterface* GetRenderer() const { return m_pRenderer; }
  bool IsRendererOwned() const { return m_flagOwned != 0; }

  // ---- paint side
  ZGLImageObject* GetTargetImage() override;
  ZGLImageObject* GetTargetZBuffer() override;
  int GetViewPort(ZGLImageRect* out) override;
  // Images that give no image object are traced and passed on as null.
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override;
  int DetachTargetImage() override;
  int AppendTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int SetTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int CurrentAffine(ZGLAffine* out) override;
  int CurrentTransparency() override;
  int PushTransformation() override;
  int PopTransformation() override;
  int ResetTransformation() override;
  uint64_t SetPaintFlags(uint64_t flags) override;
  uint64_t GetPaintFlags() override;
  int FillClearTarget(uint32_t argb, uint64_t clearFlags) override;
  int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                    unsigned flags) override;
  int FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  // 1, drawing nothing, for an image that gives no image object.
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) override;
  // An image that gives no image object is traced and passed on as null
  // (the renderer answers that).
  int DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
               unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
               const ZGLImageRect* sourceClip) override;
  int DrawImageList(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                    const ZGLImageRect* sourceRects) override;
  int Flush() override;
  int Finish() override;

  // ---- render-context side
  int CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                 const ZGLImageRect* sourceRect) override;
  int AttachMultiTargetImages(ZGLImageObject* const* images, unsigned count) override;
  ZGLImageObject* const* GetMultiTargetImages(unsigned* count) override;
  int SetProjectionScreen(const float screen[3], double zScale, double pixelAspect) override;
  int GetProjectionScreen(float screen[3], double* zScale, double* pixelAspect) override;
  bool GetPerspectiveMatrix(float matrix[16]) override;
  void SetPerspectiveMatrix(int view, const float matrix[16], bool enable) override;
  void EnablePerspectiveMatrix(bool enable) override;
  void SetCamera(const S3DMatrix& matrix, const S3DVector& position) override;
  void GetCamera(S3DMatrix* matrix, S3DVector* position) override;
  bool IsSphereIntoView(const S3DVector& centre, double radius) override;
  bool GetProjectedPosition(double out[2], const S3DVector& point, double limit) override;
  void SetParallax(double xParallax, double zFocusRate, double xScreenDelta) override;
  double GetParallax() override;
  int SetZClipRange(double zMin, double zMax) override;
  int SetLightEntries(const Light* lights, unsigned count) override;
  int SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                   ZGLImageObject* secondImage) override;
  void SetFog(uint32_t rgb, double zNear, double zFar) override;
  void EnableFog(bool enable) override;
  void SetRayTracingParameter(const RayTracingParameter& parameter) override;
  void SetEnvironmentMappingImage(ZGLImageObject* image, uint32_t flags) override;
  void SetEnvironmentMappingMatrix(const S3DFloatMatrix& matrix) override;
  int GetRenderingCapacity(RenderingCapacity* capacity) override;
  int CurrentParallaxView() override;
  int SelectParallaxView(int view) override;
  int SetRenderingBufferSize(unsigned count) override;
  int Begin3DRenderer(uint64_t flags) override;
  int64_t End3DRenderer(uint64_t flags) override;
  int FlushAndSignal(uint32_t flags, SSystem::SSignalEvent* event) override;
  int ReservedOperation(uint32_t a, uint32_t b) override;
  int64_t CallRenderProc(int64_t (*function)(void* parameter), void* parameter) override;
  S3DRenderDevice* GetRenderDevice(uint32_t a, uint32_t b) override;
  // Without a renderer, or when the renderer refuses a device, the device
  // makes a new one (an OpenGL context: its buffered renderer), which the
  // facade takes; 0 when the renderer took the device or one was made.
  int SetRenderDevice(S3DRenderDevice* device, uint32_t a, uint32_t b) override;

  // ---- render-buffer side
  uint64_t SetShadingFlag(uint64_t flags) override;
  uint64_t GetShadingFlag() override;
  int AttachCustomShader(S3DCustomShader* shader) override;
  S3DCustomShader* GetCustomShader() override;
  int AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation, const ZGLColorEffect* effect,
                              unsigned transparency) override;
  int SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation, const ZGLColorEffect* effect,
                              unsigned transparency) override;
  int GetMatrixTransformation(S3DMatrix* matrix, S3DVector* translation, ZGLColorEffect* effect,
                              unsigned* transparency) override;
  int SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) override;
  int SetCustomShaderUniformAt(int index, const char16_t* id, uint32_t type, const void* data,
                               uint32_t count) override;
  int ResetCustomShaderUniform() override;
  void SetOffsetBorderColor(uint32_t rgb) override;
  void SetOffsetBorderCoefficient(float a, float b) override;
  int SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) override;
  int GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size) override;
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                             unsigned vertexCount, const S3DVertexPosition* positions,
                             const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                             const S3DVertexColorPair* colors, const uint32_t* indices) override;
  int AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                       const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                       const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) override;
  int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                              unsigned vertexCount, const S3DVertexPosition* positions,
                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                              const S3DVertexColorPair* colors, const uint32_t* indices) override;
  // The source's render buffer (GetRenderBuffer) is what is forwarded.
  int AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source, int first,
                      int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                      const S3DVertexColorPair* instanceColors) override;
  // Without a renderer the object is deleted at once.
  void AddTemporaryObject(SSystem::SObject* object) override;

 protected:
  // The image object an image stands for (null stays null); false, with
  // out null, when a non-null image gives none.
  static bool ImageObjectOf(ZGLImageObject* image, ZGLImageObject*& out);
  // Holds image in wrapper without owning it; returns the wrapper, or null
  // for a null image.
  static ZGLImageObject* Wrap(ZGLImage& wrapper, ZGLImageObject* image);
  // Replaces the renderer (the old one deleted when owned).
  void TakeRenderer(S3DRenderContextInterface* renderer, bool owned);
  void ForgetAttachedImages();
  VKLObject* ForwardRenderer() const;
  // other's answer to a class question, unless other is this object.
  void* AskOther(VKLObject* other, const VKLRuntimeClass* pClass);

  S3DRenderContextInterface* m_pRenderer = nullptr;
  uint8_t m_flagOwned = 0;
  ZGLImage m_imageTarget;
  ZGLImage m_imageZBuffer;
  ZGLImageObject* m_pTargetImage = nullptr;
  ZGLImageObject* m_pTargetZBuffer = nullptr;
};

}  // namespace ZorvikGL
