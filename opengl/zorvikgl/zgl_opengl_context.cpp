// The OpenGL device's life cycle around its GL context, the chain of live
// contexts, the worker thread with its single-slot hand-off and the
// run-or-post rule of GL resources.
#include "opengl/zorvikgl/zgl_opengl_context.h"

#include "common/system/s_platform_services.h"
#include "common/system/s_sync_procedure.h"
#include "common/zorvikgl/render3d/zgl_opengl_settings.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_frame_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_posted_call.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_vertex_buffer.h"

namespace ZorvikGL {

// Manages an OpenGL device around its GL context: it keeps live contexts in a chain, counts the
// initialised ones to load the entry points, and moves long work off the render thread. In
// RunWithGLService the render thread hands one function to a worker and meanwhile serves a queue,
// through which PostToOffload passes GL work back to it. The chain, the count and the shader
// registry are guarded by the global mutex, the worker's slot and flags by m_lock.
// InitializeGLContext and ReleaseGLContext form a pair that may be repeated on one object.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLContext, "ZorvikGL::ZGLOpenGLContext", S3DRenderDevice)

// Textures and frame buffers serve from the start; the rest is plugged in.
ZGLOpenGLDeviceHooks g_openGLDeviceHooks{
    .pfnCommitImageTexture = ZGLOpenGLTextureBuffer::CommitImageHook,
    .pfnUploadImageSlice = ZGLOpenGLTextureBuffer::UploadImageSliceHook,
    .pfnGetVertexBuffer = ZGLOpenGLVertexBuffer::GetVertexBufferHook,
    .pfnCommitVertexBuffer = ZGLOpenGLVertexBuffer::CommitVertexBufferHook,
    .pfnReleaseDeviceVertexBuffer = ZGLOpenGLVertexBuffer::ReleaseVertexBufferHook,
    .pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create,
    .pfnBuildDefaultShaders = ZGLOpenGLDefaultShader::BuildStandardShaders,
    .pfnGetImageTexture = ZGLOpenGLTextureBuffer::GetImageBindingHook,
    .pfnGetFrameBufferBinding = ZGLOpenGLFrameBuffer::GetBinding,
    .pfnSetProgramPerspectiveMatrix = [](ZGLOpenGLShaderProgram* program,
                                         const S4DMatrix& matrix) { program->SetPerspectiveMatrix(matrix); },
    .pfnSetProgramScreenParameters = [](ZGLOpenGLShaderProgram* program, float p0, float p1,
                                        float p2) { program->SetScreenParameters(p0, p1, p2); },
    .pfnSetProgramModelViewMatrix = [](ZGLOpenGLShaderProgram* program,
                                       const S4DMatrix& matrix) { program->SetModelViewMatrix(matrix, 0); },
};
// Head of a singly linked list in order of linking; read and changed under g_csmutexGlobal.
ZGLOpenGLContext* ZGLOpenGLContext::m_pChainFirst = nullptr;
int ZGLOpenGLContext::m_countInitialized = 0;
// These two are references into the shared settings, not copies, so a change made on either side
// is seen on the other.
uint8_t& ZGLOpenGLContext::m_disable_create_std_gouraud_shader = GetOpenGLSettings().disableStdGouraudShader;
uint8_t& ZGLOpenGLContext::m_disable_create_std_phong_shader = GetOpenGLSettings().disableStdPhongShader;
std::atomic<bool> ZGLOpenGLContext::m_bMultiVariantDraw{false};

namespace {

constexpr uint32_t kGLTexture2D = 0x0DE1;

void* ResolveGLEntryPoint(const char* name) { return ZPlatform::GetGLProcAddress(name); }

}  // namespace

ZGLOpenGLContext::ZGLOpenGLContext() {
  for (TextureUnitBinding& unit : m_textureUnits) {
    unit = TextureUnitBinding{0, kGLTexture2D};
  }
  // Every capability starts at the smallest usable value, 1, and stands until InitializeGLContext
  // probes the real ones.
  m_caps.textureUnits = m_caps.textureImageUnits = m_caps.combinedTextureImageUnits = 1;
  m_caps.textureSize = m_caps.texture3DSize = m_caps.cubeMapTextureSize = 1;
  m_caps.drawBuffers = m_caps.colorAttachments = 1;
  LinkChain();
}

ZGLOpenGLContext::~ZGLOpenGLContext() {
  m_lock.Lock();
  if (m_bWorkerStarted) {
    m_bStopRequested = true;
    m_evWorker.SetSignal();
    // The lock must be free during the wait, because the worker takes it to see the stop request;
    // holding it would leave both threads waiting for each other.
    m_lock.Unlock();
    m_threadWorker.Wait(SSystem::WAIT_INFINITE);
    m_lock.Lock();
    m_evWorker.Close();
    m_bWorkerStarted = false;
  }
  m_lock.Unlock();
  UnlinkChain();
  // Does nothing if ReleaseGLContext has already taken this context out of the count.
  Uncount();
}

void ZGLOpenGLContext::RunProcedureNow(SSystem::SProcedure* procedure) {
  procedure->OnBegin();
  procedure->Run();
  procedure->OnEnd();
}

// With this answer PostProcedure refuses everything and RunWithGLService calls its function
// directly on the calling thread.
bool ZGLOpenGLContext::IsOnRenderThread() { return false; }

int ZGLOpenGLContext::PostProcedure(SSystem::SProcedure* procedure, int priority) {
  if (procedure == nullptr) {
    return 1;
  }
  // There is no queue here: a procedure either runs at once on the render thread or is refused
  // with 1, and procedureLater and above are refused even there.
  if (priority < procedureLater && IsOnRenderThread()) {
    RunProcedureNow(procedure);
    return 0;
  }
  return 1;
}

S3DOpenGLBufferedRenderer* ZGLOpenGLContext::CreateBufferedRenderer() {
  return g_openGLDeviceHooks.pfnCreateBufferedRenderer != nullptr ? g_openGLDeviceHooks.pfnCreateBufferedRenderer(this)
                                                                  : nullptr;
}

void ZGLOpenGLContext::SetBufferedRenderer(S3DOpenGLBufferedRenderer* renderer) { m_pBufferedRenderer = renderer; }

int64_t ZGLOpenGLContext::CallAndWait(int64_t (*function)(void* parameter), void* parameter) {
  // On the render thread the function is called in place; posting and then waiting would make the
  // thread wait for itself.
  if (IsOnRenderThread()) {
    return function(parameter);
  }
  ZGLOpenGLPostedCall procedure([function, parameter] { return function(parameter); }, false);
  // The call object lives on this stack, so after a successful post the function may not return
  // before Wait does. A failed post gives 1, which a caller cannot tell from a function that
  // returned 1.
  if (PostProcedure(&procedure, procedureSync) != 0) {
    return 1;
  }
  return procedure.Wait();
}

void ZGLOpenGLContext::ForgetBufferedRenderer(S3DOpenGLBufferedRenderer* renderer) {
  // Clears the pointer only if it still names this renderer, so one set in the meantime is kept.
  // On a mismatch the exchange overwrites just the local parameter.
  m_pBufferedRenderer.compare_exchange_strong(renderer, nullptr);
}

void ZGLOpenGLContext::LinkChain() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  ZGLOpenGLContext** link = &m_pChainFirst;
  for (; *link != nullptr; link = &(*link)->m_pNextContext) {
    // Linking twice has to be harmless: the last context in the chain also has a null next
    // pointer, so InitializeGLContext calls this for it again. Appending it once more would make
    // it point to itself and every walk endless.
    if (*link == this) {
      return;
    }
  }
  *link = this;
  m_pNextContext = nullptr;
}

void ZGLOpenGLContext::UnlinkChain() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  // Walking the links instead of the contexts lets the head be removed like any other entry.
  for (ZGLOpenGLContext** link = &m_pChainFirst; *link != nullptr; link = &(*link)->m_pNextContext) {
    if (*link == this) {
      *link = m_pNextContext;
      break;
    }
  }
  // The null tells InitializeGLContext that this context may need linking again.
  m_pNextContext = nullptr;
}

ZGLOpenGLContext* ZGLOpenGLContext::GetCurrentContext() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  for (ZGLOpenGLContext* context = m_pChainFirst; context != nullptr; context = context->m_pNextContext) {
    if (context->IsOnRenderThread()) {
      return context;
    }
  }
  return nullptr;
}

int ZGLOpenGLContext::RunOrPostProcedure(SSystem::SProcedure* procedure) {
  SSystem::g_csmutexGlobal->Lock();
  ZGLOpenGLContext* first = m_pChainFirst;
  for (ZGLOpenGLContext* context = first; context != nullptr; context = context->m_pNextContext) {
    if (context->IsOnRenderThread()) {
      // The global mutex is released first, so that the procedure does not run with the chain
      // locked for all other threads.
      SSystem::g_csmutexGlobal->Unlock();
      RunProcedureNow(procedure);
      return 0;
    }
  }
  SSystem::g_csmutexGlobal->Unlock();
  // When the caller is on no render thread, the context linked earliest receives the procedure;
  // with an empty chain the result is 1 and nothing runs.
  return first != nullptr ? first->PostProcedure(procedure, procedureDelayable) : 1;
}

// Off the render thread, or without a context, the function simply runs here. On the render thread
// it goes to the worker, and this thread stays in Serve, answering the GL work the function posts,
// until Run requests the stop.
int ZGLOpenGLContext::RunWithGLService(ZGLOpenGLContext* context, int (*fn)(void*), void* argument) {
  if (context == nullptr || !context->IsOnRenderThread()) {
    return fn(argument);
  }
  context->m_lock.Lock();
  // The worker starts on first use and is kept for later calls. If it cannot start, the function
  // runs on the calling thread and the next call tries again.
  if (!context->m_bWorkerStarted) {
    context->m_evWorker.Create(false);
    context->m_bStopRequested = false;
    context->m_bOffloadRunning.store(false);
    context->m_threadWorker.Close();
    context->m_threadWorker.SetName(u"ZGLOpenGLContext");
    context->m_bWorkerStarted = context->m_threadWorker.Begin(context) == 0;
  }
  const bool started = context->m_bWorkerStarted;
  context->m_lock.Unlock();
  if (!started) {
    return fn(argument);
  }
  context->m_lock.Lock();
  if (context->m_bOffloadRunning.load()) {
    // A nested call made while this thread serves the queue.
    context->m_lock.Unlock();
    return fn(argument);
  }
  // Reset has to come before the signal: once awake, the worker may post to this queue and request
  // its stop.
  context->m_queueService.Reset();
  context->m_pfnPending = fn;
  context->m_pPendingArgument = argument;
  context->m_lock.Unlock();
  context->m_evWorker.SetSignal();
  context->m_queueService.Serve();
  return context->m_queueService.ExecuteQueued();
}

void ZGLOpenGLContext::Run() {
  for (;;) {
    while (m_evWorker.Wait(SSystem::WAIT_INFINITE) != SSystem::WAIT_ACQUIRED) {
    }
    m_lock.Lock();
    m_evWorker.ResetSignal();
    // The slot is empty when the worker was woken only to stop.
    if (m_pfnPending != nullptr) {
      int (*fn)(void*) = m_pfnPending;
      void* argument = m_pPendingArgument;
      m_pfnPending = nullptr;
      m_pPendingArgument = nullptr;
      m_bOffloadRunning.store(true);
      // The function runs without the lock, since PostToOffload needs it to queue work for the
      // render thread.
      m_lock.Unlock();
      fn(argument);
      m_lock.Lock();
      // The stop request and the cleared flag fall under one hold of the lock, so a poster either
      // queues before the stop or finds the flag false and is refused.
      m_queueService.RequestStop(0);
      m_bOffloadRunning.store(false);
    }
    // Read after the slot was served, so a function already handed over still runs before the
    // thread ends.
    const bool stop = m_bStopRequested;
    m_lock.Unlock();
    if (stop) {
      return;
    }
  }
}

bool ZGLOpenGLContext::PostToOffload(SSystem::SProcedure* procedure, int priority) {
  // A cheap first test without the lock; false means that the procedure was not taken and the
  // caller has to send it another way.
  if (priority >= procedureDelayable || !m_bOffloadRunning.load()) {
    return false;
  }
  SSystem::SSyncProcedure* wrapper =
      priority == procedureSync ? new SSystem::SSyncProcedure(procedure, false) : nullptr;
  m_lock.Lock();
  // The function may have finished since the first test, so the flag is tested again under the
  // lock that Run holds when clearing it.
  if (!m_bOffloadRunning.load()) {
    m_lock.Unlock();
    delete wrapper;
    return false;
  }
  m_queueService.Post(wrapper != nullptr ? static_cast<SSystem::SProcedure*>(wrapper) : procedure);
  m_lock.Unlock();
  // Only a synchronous post waits, and it does so after unlocking, so that other posters and the
  // worker are not held up. Any other procedure is queued itself and has to stay alive until it is
  // run.
  if (wrapper != nullptr) {
    wrapper->Wait(SSystem::WAIT_INFINITE);
    wrapper->Release();
  }
  return true;
}

void ZGLOpenGLContext::LoadGLEntryPoints() { zglLoadGLEntryPointsFrom(ResolveGLEntryPoint); }

void ZGLOpenGLContext::InitializeGLContext() {
  // Relinks a context that ReleaseGLContext took out of the chain.
  if (m_pNextContext == nullptr) {
    LinkChain();
  }
  {
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    // A context counts once however often it is initialised, so that the
    // count goes back to 0 and the entry points load again.
    if (!m_bCounted) {
      m_bCounted = true;
      // Only the step from 0 to 1 loads the entry points; with one context counted, a second one
      // makes it 2 and skips the load. The GL context must be current here, as the version is
      // queried from it.
      if (__atomic_add_fetch(&m_countInitialized, 1, __ATOMIC_ACQ_REL) == 1) {
        LoadGLEntryPoints();
        const GLubyte* version = g_gl.glGetString != nullptr ? g_gl.glGetString(GL_VERSION) : nullptr;
        SSystem::Trace("OpenGL version: %s\n", version != nullptr ? reinterpret_cast<const char*>(version) : "");
      }
    }
  }
  // Probing follows the loading of the entry points and precedes the notifications, so listeners
  // see a device whose limits are filled in.
  ProbeCapabilities();
  ForEachNotify([](Notify* notify, S3DRenderDevice* device) { notify->OnCreateDevice(device); });
}

void ZGLOpenGLContext::RegisterDefaultShader(int index, const char16_t* name, ZGLOpenGLShaderProgram* shader) {
  // Name registry and index table change together under the mutex; index has to lie within
  // m_pDefaultShaders.
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  m_registryShaders.Insert(name, shader);
  m_pDefaultShaders[index] = shader;
}

void ZGLOpenGLContext::ReleaseGLContext() {
  // Comes first, while the programs still exist; the loop below deletes them.
  SaveProgramCache();
  {
    // Their GL objects go while the GL context is still current.
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    for (unsigned i = 0; i < m_registryShaders.GetLength(); ++i) {
      VKLObject* shader = m_registryShaders.GetValueAt(i);
      if (shader->IsKindOf(&ZGLOpenGLShaderProgram::m_RuntimeClass)) {
        static_cast<ZGLOpenGLShaderProgram*>(shader)->DeleteProgram();
      }
    }
  }
  ClearShaderRegistry();
  // The plain pointers are dropped along with the registry, so that nothing refers to a program
  // that is gone.
  m_pCurrentProgram = nullptr;
  for (VKLObject*& shader : m_pDefaultShaders) {
    shader = nullptr;
  }
  m_pBufferedRenderer = nullptr;
  m_pBuildListener = nullptr;
  ForEachNotify([](Notify* notify, S3DRenderDevice* device) { notify->OnReleaseDevice(device); });
  // Leaving the chain and the count makes a later InitializeGLContext link and count this context
  // afresh.
  UnlinkChain();
  Uncount();
}

void ZGLOpenGLContext::Uncount() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  // The flag lets both ReleaseGLContext and the destructor call this while the count drops once.
  // With two contexts it goes 2, 1, 0, and the next initialisation loads the entry points again.
  if (m_bCounted) {
    m_bCounted = false;
    __atomic_sub_fetch(&m_countInitialized, 1, __ATOMIC_ACQ_REL);
  }
}

}  // namespace ZorvikGL
