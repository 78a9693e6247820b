// ZorvikGL::S3DRenderContext: the forwarding of every operation to the
// renderer, the images unwrapped on the way in and wrapped on the way out,
// and the renderer taken from a render device. The factory that makes the
// renderers by kind is s3d_render_context_factory.cpp.
#include "common/zorvikgl/render3d/s3d_render_context.h"

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_render_device.h"

namespace ZorvikGL {

// Stands in front of a renderer and passes each operation on to it, so that the renderer can be
// exchanged while callers keep the same context. Without a renderer, calls with a status return 1,
// and the others give a neutral answer such as 0, false or nullptr, or do nothing. Single images
// passed in are reduced to their underlying image objects first, and the renderer's target images
// are handed out through wrappers held here. TakeRenderer manages the lifetime of the renderer,
// and SetRenderDevice replaces it when it does not accept a device.
const VKLRuntimeClass S3DRenderContext::m_RuntimeClass = {"ZorvikGL::S3DRenderContext",
                                                           &S3DRenderContextInterface::m_RuntimeClass, nullptr};

const VKLRuntimeClass* S3DRenderContext::GetRuntimeClass() const { return &m_RuntimeClass; }

bool S3DRenderContext::IsKindOf(const VKLRuntimeClass* pClass) const {
  // Goes through DynamicCast, so the answer is also true for classes that only the renderer
  // supports. The const_cast is needed because DynamicCast is not const; the pointer it gives is
  // only compared with nullptr.
  return const_cast<S3DRenderContext*>(this)->DynamicCast(pClass) != nullptr;
}

// Its own classes, then the renderer's answer.
void* S3DRenderContext::DynamicCast(const VKLRuntimeClass* pClass) {
  if (void* own = VKLCastFrom(this, pClass)) {
    return own;
  }
  // A pointer found this way belongs to the renderer and not to this object. It must not be used
  // after the renderer has been replaced or deleted.
  return AskOther(ForwardRenderer(), pClass);
}

void* S3DRenderContext::AskOther(VKLObject* other, const VKLRuntimeClass* pClass) {
  // Both pointers are taken through ZGLPaintContextInterface, so the comparison concerns the same
  // base part of the object. A context that is its own renderer would otherwise ask itself without
  // end.
  const VKLObject* self = static_cast<ZGLPaintContextInterface*>(this);
  return other != nullptr && other != self ? other->DynamicCast(pClass) : nullptr;
}

// Creates a renderer of the default kind and owns it. The kind is read from a global at
// construction, so a later change of that global does not affect contexts that already exist.
S3DRenderContext::S3DRenderContext() : m_pRenderer(CreateRenderer(g_typeDefaultRenderer)), m_flagOwned(1) {}

// With owned set, this context deletes the renderer. Otherwise the caller keeps that duty and must
// let the renderer live as long as it is in use here.
S3DRenderContext::S3DRenderContext(S3DRenderContextInterface* renderer, bool owned)
    : m_pRenderer(renderer), m_flagOwned(owned ? 1 : 0) {}

// Replacing the renderer by nothing deletes an owned one and leaves a borrowed one alone.
S3DRenderContext::~S3DRenderContext() { TakeRenderer(nullptr, false); }

VKLObject* S3DRenderContext::ForwardRenderer() const { return static_cast<ZGLPaintContextInterface*>(m_pRenderer); }

// The old renderer is deleted before the new one is stored, so an owned renderer must not be
// passed in again. The flag always describes the renderer held at the moment, which is why both
// are changed together.
void S3DRenderContext::TakeRenderer(S3DRenderContextInterface* renderer, bool owned) {
  // A context that is its own renderer is excluded, because deleting it here would delete the
  // object whose method is running.
  if (m_flagOwned != 0 && m_pRenderer != nullptr && m_pRenderer != this) {
    delete static_cast<ZGLPaintContextInterface*>(m_pRenderer);
  }
  m_pRenderer = renderer;
  m_flagOwned = owned ? 1 : 0;
}

// Clears only what is remembered here; the renderer is not told. Afterwards GetTargetImage and
// GetTargetZBuffer ask the renderer again.
void S3DRenderContext::ForgetAttachedImages() {
  m_pTargetImage = nullptr;
  m_pTargetZBuffer = nullptr;
}

// Tells a missing image from a failed one. A null image is valid, giving true and a null out;
// false means that there was an image but it yielded no image object. In both cases out has been
// set and can be passed on.
bool S3DRenderContext::ImageObjectOf(ZGLImageObject* image, ZGLImageObject*& out) {
  out = image != nullptr ? image->GetImageObject() : nullptr;
  return image == nullptr || out != nullptr;
}

ZGLImageObject* S3DRenderContext::Wrap(ZGLImage& wrapper, ZGLImageObject* image) {
  // The wrapper is set even for a null image, so that it does not go on pointing at the image of
  // an earlier call.
  wrapper.SetImageObject(image, false);
  return image != nullptr ? &wrapper : nullptr;
}

// ---- paint side

ZGLImageObject* S3DRenderContext::GetTargetImage() {
  // An image attached through this context is returned as the very object the caller passed, not
  // as the underlying one given to the renderer.
  if (m_pTargetImage != nullptr) {
    return m_pTargetImage;
  }
  // The result is a member of this context. The next call sets the same wrapper anew, so a caller
  // should not keep the pointer as a lasting reference to one particular image.
  return Wrap(m_imageTarget, m_pRenderer != nullptr ? m_pRenderer->GetTargetImage() : nullptr);
}

ZGLImageObject* S3DRenderContext::GetTargetZBuffer() {
  if (m_pTargetZBuffer != nullptr) {
    return m_pTargetZBuffer;
  }
  return Wrap(m_imageZBuffer, m_pRenderer != nullptr ? m_pRenderer->GetTargetZBuffer() : nullptr);
}

// Without a renderer the result is 1 and out is left untouched. This holds for the other getters
// that fill an output and return a status, so callers must look at the status before they read.
int S3DRenderContext::GetViewPort(ZGLImageRect* out) { return m_pRenderer ? m_pRenderer->GetViewPort(out) : 1; }

int S3DRenderContext::AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) {
  // The caller's own objects are remembered before they are unwrapped, because the getters must
  // give back these and not the underlying ones.
  m_pTargetImage = target;
  m_pTargetZBuffer = zBuffer;
  ZGLImageObject* targetObject = nullptr;
  ZGLImageObject* zBufferObject = nullptr;
  // A null target or z buffer passes silently as none. An image that yields no object is traced,
  // and the call goes on with null in its place.
  if (!ImageObjectOf(target, targetObject)) {
    SSystem::Trace("failed to GetImageObject for target at S3DRenderContext::AttachTargetImage\n");
  }
  if (!ImageObjectOf(zBuffer, zBufferObject)) {
    SSystem::Trace("failed to GetImageObject for z buffer at S3DRenderContext::AttachTargetImage\n");
  }
  return m_pRenderer ? m_pRenderer->AttachTargetImage(targetObject, zBufferObject, view) : 1;
}

int S3DRenderContext::DetachTargetImage() {
  // The remembered images go first, so the getters no longer report them, whatever the renderer
  // answers to the detaching.
  ForgetAttachedImages();
  return m_pRenderer ? m_pRenderer->DetachTargetImage() : 1;
}

int S3DRenderContext::AppendTransformation(const ZGLAffine* affine, unsigned transparency) {
  return m_pRenderer ? m_pRenderer->AppendTransformation(affine, transparency) : 1;
}

int S3DRenderContext::SetTransformation(const ZGLAffine* affine, unsigned transparency) {
  return m_pRenderer ? m_pRenderer->SetTransformation(affine, transparency) : 1;
}

int S3DRenderContext::CurrentAffine(ZGLAffine* out) { return m_pRenderer ? m_pRenderer->CurrentAffine(out) : 1; }

// Without a renderer this gives 0, which a caller cannot tell from a real transparency of 0.
int S3DRenderContext::CurrentTransparency() { return m_pRenderer ? m_pRenderer->CurrentTransparency() : 0; }

int S3DRenderContext::PushTransformation() { return m_pRenderer ? m_pRenderer->PushTransformation() : 1; }

int S3DRenderContext::PopTransformation() { return m_pRenderer ? m_pRenderer->PopTransformation() : 1; }

int S3DRenderContext::ResetTransformation() { return m_pRenderer ? m_pRenderer->ResetTransformation() : 1; }

// Without a renderer the flags are not kept anywhere; a renderer taken later does not receive
// them.
uint64_t S3DRenderContext::SetPaintFlags(uint64_t flags) { return m_pRenderer ? m_pRenderer->SetPaintFlags(flags) : 0; }

uint64_t S3DRenderContext::GetPaintFlags() { return m_pRenderer ? m_pRenderer->GetPaintFlags() : 0; }

int S3DRenderContext::FillClearTarget(uint32_t argb, uint64_t clearFlags) {
  return m_pRenderer ? m_pRenderer->FillClearTarget(argb, clearFlags) : 1;
}

int S3DRenderContext::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                                    unsigned flags) {
  return m_pRenderer ? m_pRenderer->FillRectangle(x, y, width, height, argb, z, flags) : 1;
}

int S3DRenderContext::FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) {
  return m_pRenderer ? m_pRenderer->FillPolygon(points, count, argb, z, flags) : 1;
}

int S3DRenderContext::DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  ZGLImageObject* object = nullptr;
  // Stops here when an image yields no object. A null image is not a failure at this point and
  // goes on to the renderer, which judges it.
  if (!ImageObjectOf(image, object)) {
    SSystem::Trace("failed to GetImageObject at S3DRenderContext::DrawImage\n");
    return 1;
  }
  return m_pRenderer ? m_pRenderer->DrawImage(param, object, sourceClip) : 1;
}

int S3DRenderContext::DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
                               unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
                               const ZGLImageRect* sourceClip) {
  ZGLImageObject* object = nullptr;
  if (!ImageObjectOf(image, object)) {
    SSystem::Trace("failed to GetImageObjectat S3DRenderContext::DrawMesh\n");
  }
  // An image without an object arrives here as null. A renderer such as S3DRenderBufferedContext
  // answers a null image with 3, so the caller still learns of it through the result.
  return m_pRenderer
             ? m_pRenderer->DrawMesh(destinationMesh, sourceMesh, widthMesh, heightMesh, param, object, sourceClip)
             : 1;
}

int S3DRenderContext::DrawImageList(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                                    const ZGLImageRect* sourceRects) {
  return m_pRenderer ? m_pRenderer->DrawImageList(count, params, images, sourceRects) : 1;
}

int S3DRenderContext::Flush() { return m_pRenderer ? m_pRenderer->Flush() : 1; }

int S3DRenderContext::Finish() { return m_pRenderer ? m_pRenderer->Finish() : 1; }

// ---- render-context side

int S3DRenderContext::CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                                 const ZGLImageRect* sourceRect) {
  return m_pRenderer ? m_pRenderer->CopyBuffer(source, flags, x, y, sourceRect) : 1;
}

int S3DRenderContext::AttachMultiTargetImages(ZGLImageObject* const* images, unsigned count) {
  return m_pRenderer ? m_pRenderer->AttachMultiTargetImages(images, count) : 1;
}

ZGLImageObject* const* S3DRenderContext::GetMultiTargetImages(unsigned* count) {
  if (m_pRenderer != nullptr) {
    return m_pRenderer->GetMultiTargetImages(count);
  }
  // The count is set to 0 together with the null result, so a loop over the images runs zero
  // times. A caller may pass a null count.
  if (count != nullptr) {
    *count = 0;
  }
  return nullptr;
}

int S3DRenderContext::SetProjectionScreen(const float screen[3], double zScale, double pixelAspect) {
  return m_pRenderer ? m_pRenderer->SetProjectionScreen(screen, zScale, pixelAspect) : 1;
}

int S3DRenderContext::GetProjectionScreen(float screen[3], double* zScale, double* pixelAspect) {
  return m_pRenderer ? m_pRenderer->GetProjectionScreen(screen, zScale, pixelAspect) : 1;
}

bool S3DRenderContext::GetPerspectiveMatrix(float matrix[16]) {
  // False means that matrix was not written by this class, so it may be read only after true.
  return m_pRenderer != nullptr && m_pRenderer->GetPerspectiveMatrix(matrix);
}

void S3DRenderContext::SetPerspectiveMatrix(int view, const float matrix[16], bool enable) {
  // Settings without a result are dropped silently when there is no renderer. They are not stored
  // here for a later one, so they have to be made after the renderer is in place.
  if (m_pRenderer != nullptr) {
    m_pRenderer->SetPerspectiveMatrix(view, matrix, enable);
  }
}

void S3DRenderContext::EnablePerspectiveMatrix(bool enable) {
  if (m_pRenderer != nullptr) {
    m_pRenderer->EnablePerspectiveMatrix(enable);
  }
}

void S3DRenderContext::SetCamera(const S3DMatrix& matrix, const S3DVector& position) {
  if (m_pRenderer != nullptr) {
    m_pRenderer->SetCamera(matrix, position);
  }
}

void S3DRenderContext::GetCamera(S3DMatrix* matrix, S3DVector* position) {
  // There is no status to check: without a renderer both outputs keep their old contents, so
  // callers should initialise them.
  if (m_pRenderer != nullptr) {
    m_pRenderer->GetCamera(matrix, position);
  }
}

bool S3DRenderContext::IsSphereIntoView(const S3DVector& centre, double radius) {
  // Without a renderer nothing counts as visible, so code that culls by this test skips its
  // objects.
  return m_pRenderer != nullptr && m_pRenderer->IsSphereIntoView(centre, radius);
}

bool S3DRenderContext::GetProjectedPosition(double out[2], const S3DVector& point, double limit) {
  return m_pRenderer != nullptr && m_pRenderer->GetProjectedPosition(out, point, limit);
}

void S3DRenderContext::SetParallax(double xParallax, double zFocusRate, double xScreenDelta) {
  if (m_pRenderer != nullptr) {
    m_pRenderer->SetParallax(xParallax, zFocusRate, xScreenDelta);
  }
}

double S3DRenderContext::GetParallax() { return m_pRenderer ? m_pRenderer->GetParallax() : 0.0; }

int S3DRenderContext::SetZClipRange(double zMin, double zMax) {
  return m_pRenderer ? m_pRenderer->SetZClipRange(zMin, zMax) : 1;
}

int S3DRenderContext::SetLightEntries(const Light* lights, unsigned count) {
  return m_pRenderer ? m_pRenderer->SetLightEntries(lights, count) : 1;
}

int S3DRenderContext::SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                                   ZGLImageObject* secondImage) {
  ZGLImageObject* object = nullptr;
  ZGLImageObject* secondObject = nullptr;
  // The results are not needed, as ImageObjectOf sets the outputs in either case. A missing image
  // and one without an object both reach the renderer as null.
  ImageObjectOf(image, object);
  ImageObjectOf(secondImage, secondObject);
  return m_pRenderer ? m_pRenderer->SetShadowMap(idLight, object, info, secondObject) : 1;
}

void S3DRenderContext::SetFog(uint32_t rgb, double zNear, double zFar) {
  if (m_pRenderer != nullptr) {
    m_pRenderer->SetFog(rgb, zNear, zFar);
  }
}

void S3DRenderContext::EnableFog(bool enable) {
  if (m_pRenderer != nullptr) {
    m_pRenderer->EnableFog(enable);
  }
}

void S3DRenderContext::SetRayTracingParameter(const RayTracingParameter& parameter) {
  if (m_pRenderer != nullptr) {
    m_pRenderer->SetRayTracingParameter(parameter);
  }
}

void S3DRenderContext::SetEnvironmentMappingImage(ZGLImageObject* image, uint32_t flags) {
  ZGLImageObject* object = nullptr;
  // Unwrapped as in SetShadowMap; a null image is passed on as null, and the renderer decides what
  // that means.
  ImageObjectOf(image, object);
  if (m_pRenderer != nullptr) {
    m_pRenderer->SetEnvironmentMappingImage(object, flags);
  }
}

void S3DRenderContext::SetEnvironmentMappingMatrix(const S3DFloatMatrix& matrix) {
  if (m_pRenderer != nullptr) {
    m_pRenderer->SetEnvironmentMappingMatrix(matrix);
  }
}

int S3DRenderContext::GetRenderingCapacity(RenderingCapacity* capacity) {
  return m_pRenderer ? m_pRenderer->GetRenderingCapacity(capacity) : 1;
}

int S3DRenderContext::CurrentParallaxView() {
  // Without a renderer the view is reported as the single one, so code that branches on stereo
  // views takes its plain path.
  return m_pRenderer ? m_pRenderer->CurrentParallaxView() : s3dMonoview;
}

int S3DRenderContext::SelectParallaxView(int view) { return m_pRenderer ? m_pRenderer->SelectParallaxView(view) : 1; }

int S3DRenderContext::SetRenderingBufferSize(unsigned count) {
  return m_pRenderer ? m_pRenderer->SetRenderingBufferSize(count) : 1;
}

int S3DRenderContext::Begin3DRenderer(uint64_t flags) { return m_pRenderer ? m_pRenderer->Begin3DRenderer(flags) : 1; }

// The 64-bit result is the renderer's own; 1 is also what comes back when there is no renderer.
int64_t S3DRenderContext::End3DRenderer(uint64_t flags) { return m_pRenderer ? m_pRenderer->End3DRenderer(flags) : 1; }

int S3DRenderContext::FlushAndSignal(uint32_t flags, SSystem::SSignalEvent* event) {
  // Without a renderer the event is not touched. A caller that means to wait for it must check the
  // result first, or it could wait for a signal that nobody gives.
  return m_pRenderer ? m_pRenderer->FlushAndSignal(flags, event) : 1;
}

int S3DRenderContext::ReservedOperation(uint32_t a, uint32_t b) {
  return m_pRenderer ? m_pRenderer->ReservedOperation(a, b) : 1;
}

int64_t S3DRenderContext::CallRenderProc(int64_t (*function)(void* parameter), void* parameter) {
  // Without a renderer the function is not called and 1 is returned. A function that may itself
  // return 1 needs another way, for instance through its parameter, to show that it ran.
  return m_pRenderer ? m_pRenderer->CallRenderProc(function, parameter) : 1;
}

S3DRenderDevice* S3DRenderContext::GetRenderDevice(uint32_t a, uint32_t b) {
  return m_pRenderer ? m_pRenderer->GetRenderDevice(a, b) : nullptr;
}

// Works in steps. A missing renderer is created from the device; an existing one is first offered
// the device and stays if it answers 0; otherwise the device makes a new one that takes its place.
// Returns 0 if a renderer is in place for the device at the end and 1 if not.
int S3DRenderContext::SetRenderDevice(S3DRenderDevice* device, uint32_t a, uint32_t b) {
  if (m_pRenderer == nullptr) {
    m_pRenderer = device != nullptr ? device->CreateBufferedRenderer() : nullptr;
    return m_pRenderer != nullptr ? 0 : 1;
  }
  // When the renderer accepts the device, it keeps its state, and the images attached through this
  // context stay valid.
  if (m_pRenderer->SetRenderDevice(device, a, b) == 0) {
    return 0;
  }
  // Without a device no replacement can be made, so the present renderer stays although it refused
  // the change.
  if (device == nullptr) {
    return 1;
  }
  // The old renderer's settings, such as camera, lights, fog and transformations, are not carried
  // over, and pointers obtained from it by DynamicCast or GetRenderDevice should be fetched again.
  // If the device makes no renderer, the context is left without one.
  TakeRenderer(device->CreateBufferedRenderer(), true);
  // The images were attached to the old renderer and the new one has not been given them. If they
  // stayed remembered, GetTargetImage would report a target that the new renderer does not draw
  // to.
  ForgetAttachedImages();
  return m_pRenderer != nullptr ? 0 : 1;
}

// ---- render-buffer side

uint64_t S3DRenderContext::SetShadingFlag(uint64_t flags) { return m_pRenderer ? m_pRenderer->SetShadingFlag(flags) : 0; }

uint64_t S3DRenderContext::GetShadingFlag() { return m_pRenderer ? m_pRenderer->GetShadingFlag() : 0; }

int S3DRenderContext::AttachCustomShader(S3DCustomShader* shader) {
  return m_pRenderer ? m_pRenderer->AttachCustomShader(shader) : 1;
}

// A null result means either that no renderer is there or that the renderer reports no shader.
S3DCustomShader* S3DRenderContext::GetCustomShader() { return m_pRenderer ? m_pRenderer->GetCustomShader() : nullptr; }

int S3DRenderContext::AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                              const ZGLColorEffect* effect, unsigned transparency) {
  return m_pRenderer ? m_pRenderer->AddMatrixTransformation(matrix, translation, effect, transparency) : 1;
}

int S3DRenderContext::SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                              const ZGLColorEffect* effect, unsigned transparency) {
  return m_pRenderer ? m_pRenderer->SetMatrixTransformation(matrix, translation, effect, transparency) : 1;
}

int S3DRenderContext::GetMatrixTransformation(S3DMatrix* matrix, S3DVector* translation, ZGLColorEffect* effect,
                                              unsigned* transparency) {
  return m_pRenderer ? m_pRenderer->GetMatrixTransformation(matrix, translation, effect, transparency) : 1;
}

// Forwards the data pointer with its type and count unchecked; the three have to agree, since
// nothing here can detect a mismatch.
int S3DRenderContext::SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) {
  return m_pRenderer ? m_pRenderer->SetCustomShaderUniform(id, type, data, count) : 1;
}

int S3DRenderContext::SetCustomShaderUniformAt(int index, const char16_t* id, uint32_t type, const void* data,
                                               uint32_t count) {
  return m_pRenderer ? m_pRenderer->SetCustomShaderUniformAt(index, id, type, data, count) : 1;
}

int S3DRenderContext::ResetCustomShaderUniform() { return m_pRenderer ? m_pRenderer->ResetCustomShaderUniform() : 1; }

void S3DRenderContext::SetOffsetBorderColor(uint32_t rgb) {
  if (m_pRenderer != nullptr) {
    m_pRenderer->SetOffsetBorderColor(rgb);
  }
}

void S3DRenderContext::SetOffsetBorderCoefficient(float a, float b) {
  if (m_pRenderer != nullptr) {
    m_pRenderer->SetOffsetBorderCoefficient(a, b);
  }
}

int S3DRenderContext::SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) {
  return m_pRenderer ? m_pRenderer->SetOptionalFeature(feature, param1, data, size) : 1;
}

int S3DRenderContext::GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size) {
  return m_pRenderer ? m_pRenderer->GetOptionalFeature(feature, param1, data, size) : 1;
}

// This counts triangles, while AddIndexedPrimitiveList counts indices: two triangles are a
// triangleCount of 2 here but an indexCount of 6 there.
int S3DRenderContext::AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                             unsigned vertexCount, const S3DVertexPosition* positions,
                                             const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                             const S3DVertexColorPair* colors, const uint32_t* indices) {
  return m_pRenderer ? m_pRenderer->AddIndexedTriangleList(material, renderFlags, triangleCount, vertexCount,
                                                           positions, normals, textureCoordinates, colors, indices)
                     : 1;
}

// No vertex count is passed because it follows from the strip: each triangle after the first adds
// one vertex, so two triangles use four positions.
int S3DRenderContext::AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                       const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                       const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  return m_pRenderer ? m_pRenderer->AddTriangleStrip(material, renderFlags, triangleCount, positions, normals,
                                                     textureCoordinates, colors)
                     : 1;
}

// The S3DRenderBufferedContext drawing calls use this form and pass nullptr for arrays they do not
// have, such as normals; the pointers are forwarded here unchanged.
int S3DRenderContext::AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                              unsigned indexCount, unsigned vertexCount,
                                              const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                              const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                              const uint32_t* indices) {
  return m_pRenderer ? m_pRenderer->AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount,
                                                            positions, normals, textureCoordinates, colors, indices)
                     : 1;
}

int S3DRenderContext::AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source,
                                      int first, int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                      const S3DVertexColorPair* instanceColors) {
  // Checked first, so the source is not asked for its render buffer when nobody could use it.
  if (m_pRenderer == nullptr) {
    return 1;
  }
  // Vertex buffers are unwrapped like images: the renderer receives the underlying buffer and not
  // the object the caller holds. A null source stays null and is left for the renderer to judge.
  S3DVertexBufferInterface* buffer = source != nullptr ? source->GetRenderBuffer() : nullptr;
  return m_pRenderer->AddVertexBuffer(material, renderFlags, buffer, first, end, instanceCount, instanceMatrices,
                                      instanceColors);
}

void S3DRenderContext::AddTemporaryObject(SSystem::SObject* object) {
  if (m_pRenderer != nullptr) {
    m_pRenderer->AddTemporaryObject(object);
    return;
  }
  // Unlike the other calls, this one does not drop its argument when there is no renderer but
  // hands the object to the base class. The qualified name is needed, since a plain call would
  // come back to this method.
  S3DRenderContextInterface::AddTemporaryObject(object);
}

}  // namespace ZorvikGL
