// ZorvikGL::ZGLOpenGLContext: the OpenGL render device. Its GL work runs on
// the thread that holds its GL context, posted there by priority; a worker
// thread runs a long function handed over by that thread while the thread
// keeps executing the GL work posted meanwhile (RunWithGLService).
//
// It is abstract: the window producer (ZGLOpenGLWindowProducer) owns the
// real GL context and decides which thread is the render thread and where
// posted procedures go. This class keeps what does not depend on that: the
// chain of live contexts, the worker, the commits of images and vertex
// buffers, the capability probe, the GL state cache, the frame statistics
// and the scratch buffer of pixel transfers.
//
// Locks: SSystem::g_csmutexGlobal guards the chain, the notify lists, the
// count of initialised contexts and the shader registry; the context lock
// guards the worker's hand-off slot and flags and is always taken alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_procedure.h"
#include "common/system/s_procedure_queue.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_stopwatch.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"
#include "opengl/zorvikgl/s3d_render_device.h"

namespace ZorvikGL {

class ZGLOpenGLContext;
class ZGLOpenGLViewRecord;
class ZGLOpenGLFrameBuffer;
class ZGLOpenGLShaderProgram;
class ZGLOpenGLVertexBuffer;
struct ZGLImageBuffer;
struct S4DMatrix;

// The work counted in one frame.
struct ZGLFrameCounters {
  uint32_t drawCalls;
  uint32_t instances;
  uint32_t elements;
  uint32_t vertices;
  uint32_t texels;
  uint32_t cpuShapes;
  double cpuShapeTime;  // ms
  double frameTime;     // ms
  uint32_t renderContextSwitches;
  uint32_t shaderSwitches;
  uint32_t materialSwitches;
};

// A period of frames, filled by FlushFrameLog.
struct ZGLFrameStatistics {
  uint32_t frames;
  double periodSeconds;
  ZGLFrameCounters maxima;
  ZGLFrameCounters totals;
  uint32_t textureBytes;
  uint32_t textureBytesPeak;
  uint32_t bufferBytes;
  uint32_t bufferBytesPeak;
};

// A texture as sampler uniforms bind it.
struct ZGLOpenGLTextureBinding {
  uint32_t target;
  uint32_t name;
  uint32_t filter;  // GL_NEAREST or GL_LINEAR, both filters
  uint32_t wrap;    // GL_CLAMP_TO_EDGE or GL_REPEAT, S and T
  bool mipmaps;     // mipmaps were made
  bool smooth;
};

// What the device's later parts plug in: textures, vertex buffers,
// renderers, shaders and the program-binary cache. A null member leaves
// its feature out (commits then upload nothing, no renderer is made, no
// default shader is built).
struct ZGLOpenGLDeviceHooks {
  // The whole image as a texture of the context, now (on its GL thread).
  int (*pfnCommitImageTexture)(ZGLOpenGLContext* context, ZGLImageObject* image);
  // At most budget bytes more of the image's texture: 0 complete, 6 rows
  // remain, 1 failed.
  int (*pfnUploadImageSlice)(ZGLOpenGLContext* context, ZGLImageObject* image, uint32_t budget);
  // The context's GL vertex buffer of a vertex buffer, or null.
  ZGLOpenGLVertexBuffer* (*pfnGetVertexBuffer)(ZGLOpenGLContext* context, S3DVertexBufferInterface* buffer);
  int (*pfnCommitVertexBuffer)(ZGLOpenGLContext* context, ZGLOpenGLVertexBuffer* buffer);
  int (*pfnReleaseDeviceVertexBuffer)(S3DVertexBufferInterface* buffer);
  S3DOpenGLBufferedRenderer* (*pfnCreateBufferedRenderer)(ZGLOpenGLContext* context);
  // Builds the standard default shaders (their pointers set through
  // SetDefaultShader).
  void (*pfnBuildDefaultShaders)(ZGLOpenGLContext* context);
  // The texture of an image on a context, for sampler and image uniforms:
  // false when the image has none there.
  bool (*pfnGetImageTexture)(ZGLOpenGLContext* context, ZGLImageObject* image, ZGLOpenGLTextureBinding* texture);
  // The frame buffer's binding target and GL name.
  void (*pfnGetFrameBufferBinding)(ZGLOpenGLFrameBuffer* buffer, uint32_t* target, uint32_t* name);
  // A program's projection, screen parameters and model-view matrix.
  void (*pfnSetProgramPerspectiveMatrix)(ZGLOpenGLShaderProgram* program, const S4DMatrix& matrix);
  void (*pfnSetProgramScreenParameters)(ZGLOpenGLShaderProgram* program, float p0, float p1, float p2);
  void (*pfnSetProgramModelViewMatrix)(ZGLOpenGLShaderProgram* program, const S4DMatrix& matrix);
};
ZORVIK_API extern ZGLOpenGLDeviceHooks g_openGLDeviceHooks;

class ZORVIK_API ZGLOpenGLContext : public S3DRenderDevice, public SSystem::SProcedure {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLContext, S3DRenderDevice, SSystem::SProcedure)

 public:
  class CommitImageProcedure;
  class CommitVertexBufferProcedure;
  class CompileDefaultShaderProcedure;
  class CompileCustomShaderProcedure;
  class LoadCustomShaderProcedure;
  using FrameStatistics = ZGLFrameStatistics;

  // What the probe found (start values until then).
  struct Capabilities {
    bool nonPowerOf2;
    bool elementIndexUint;
    bool depthTexture;
    bool multisample;
    bool cubeMap;
    bool s3tc;
    bool quadBufferStereo;
    bool programBinary;
    bool multipleRenderTargets;
    bool geometryShader;
    bool vertexArrayObject;
    bool floatTexture;
    bool colorBufferFloat;
    bool multiVariantDraw;
    bool computeShader;
    int32_t textureUnits;
    int32_t textureImageUnits;
    int32_t vertexTextureImageUnits;
    int32_t combinedTextureImageUnits;
    int32_t textureSize;
    int32_t texture3DSize;
    int32_t cubeMapTextureSize;
    int32_t vertexAttributes;
    int32_t varyingVectors;
    int32_t vertexUniformVectors;
    int32_t fragmentUniformVectors;
    int32_t drawBuffers;
    int32_t colorAttachments;
  };

  // What the state cache believes is bound to a texture unit.
  struct TextureUnitBinding {
    uint32_t name;
    uint32_t target;
  };

  // The vertex buffer whose GL buffers are bound (its record, a
  // ZGLOpenGLVertexBuffer::GLResource, and index type), and the mesh and
  // morph targets the default shader's attributes point at (mesh -1: none).
  struct VertexBufferBinding {
    ZGLOpenGLVertexBuffer* buffer = nullptr;
    const S3DRenderDevice::Notify* record = nullptr;
    uint32_t indexType = 0x1405;  // GL_UNSIGNED_INT
    int32_t attributeMesh = -1;
    int32_t attributeTargetA = -1;
    int32_t attributeTargetB = -1;
  };

  // Depth modes of the state cache.
  static constexpr uint32_t kDepthTestWrite = 0;
  static constexpr uint32_t kDepthTestNoWrite = 0x40000;
  static constexpr uint32_t kDepthGreaterNoWrite = 0x60000;
  static constexpr uint32_t kDepthOff = 0x20000;
  static constexpr int kTextureUnitCount = 32;
  // Results of the commits.
  static constexpr int kCommitTimedOut = 4;
  // The first slice of an image uploaded from another thread, and the
  // smallest any later slice gets.
  static constexpr uint32_t kFirstCommitBudget = 0x100000;
  static constexpr uint32_t kLeastCommitBudget = 0x4000;

  ZGLOpenGLContext();
  ~ZGLOpenGLContext() override;
  ZGLOpenGLContext(const ZGLOpenGLContext&) = delete;
  ZGLOpenGLContext& operator=(const ZGLOpenGLContext&) = delete;

  // The render device. On the render thread priorities 0 to 2 run at once;
  // otherwise the procedure is not posted here (1): only a producer posts.
  bool IsOnRenderThread() override;
  int PostProcedure(SSystem::SProcedure* procedure, int priority) override;
  S3DOpenGLBufferedRenderer* CreateBufferedRenderer() override;
  // 0 done or posted, 4 timed out.
  int CommitDeviceImage(ZGLImageObject* image, int64_t timeout) override;
  // 0 done or posted, 1 no GL vertex buffer for it, 4 timed out.
  int CommitDeviceVertexBuffer(S3DVertexBufferInterface* buffer, int64_t timeout) override;
  int ReleaseDeviceImage(ZGLImageObject* image) override;
  int ReleaseDeviceVertexBuffer(S3DVertexBufferInterface* buffer) override;
  int GetDeviceCapability(DeviceCapability* capability) override;
  void BeginFrameLog() override;
  void EndFrameLog() override;
  void FlushFrameLog(ZGLFrameStatistics* statistics) override;
  // With the GL context current on the calling thread: after it was made,
  // and before it goes.
  virtual void InitializeGLContext();
  virtual void ReleaseGLContext();
  virtual void SetCurrentView(ZGLOpenGLViewRecord* view);
  virtual void BindFrameBuffer(ZGLOpenGLFrameBuffer* buffer);
  virtual void UseProgram(ZGLOpenGLShaderProgram* program);
  // The buffered renderer whose state the GL side holds now (set on the
  // GL thread; read anywhere).
  virtual void SetBufferedRenderer(S3DOpenGLBufferedRenderer* renderer);
  // Forgets renderer when it is the current one (a renderer that goes).
  void ForgetBufferedRenderer(S3DOpenGLBufferedRenderer* renderer);
  // Counts each time another buffered renderer takes over the GL side.
  void CountRendererSwitch() { m_nRendererSwitches.fetch_add(1); }
  uint32_t GetRendererSwitchCount() const { return m_nRendererSwitches.load(); }
  // Whether the calling thread holds the context for work without
  // rendering (the asynchronous context).
  virtual bool IsOnAttachedThread() = 0;

  // The shader factory: custom programs on the default shader (type 0) or
  // compute programs (type 1); the built-in shaders by name; builds and
  // program binaries, carried to the GL thread when called off it.
  S3DCustomShader* CreateCustomShader(int programType) override;
  S3DCustomShader* CreateBuiltInShader(const char16_t* name) override;
  // 0, -1 no compute shaders (or not a GLSL compute description), 1 the
  // wrong kind of shader, else the compiler's result.
  int CompileCustomShader(S3DCustomShader* shader, const ShaderFeature& description,
                          S3DShaderBuildListener* listener) override;
  int LoadCustomShader(S3DCustomShader* shader, const S3DShaderBinary* binary,
                       S3DShaderBuildListener* listener) override;
  int StoreCustomShader(S3DShaderBinary* binary, S3DCustomShader* shader) override;
  // The standard shader of index 0 to 2 (built on the GL thread when
  // missing): false when it cannot be built.
  bool BuildDefaultShader(int index);

  // The worker thread's body.
  void Run() override;

  // The chain of live contexts (in order of linking).
  void LinkChain();
  void UnlinkChain();
  // The first context in chain order that is on its render thread.
  static ZGLOpenGLContext* GetCurrentContext();
  // Runs the procedure at once when a context of the chain is on its render
  // thread (0), else posts it to the chain's first context with priority 2;
  // 1 when no context lives (the procedure is not run).
  static int RunOrPostProcedure(SSystem::SProcedure* procedure);
  // Runs fn(argument) while the calling thread, which holds context's GL
  // context, keeps executing the GL work posted to it meanwhile. Off the
  // render thread (or without a context) fn runs directly and its result is
  // returned; otherwise the number of procedures run after fn ended.
  static int RunWithGLService(ZGLOpenGLContext* context, int (*fn)(void* argument), void* argument);
  // function (parameter) on the GL thread, waited for (at once on it): its
  // result, or 1 when the procedure could not be posted (nothing ran).
  int64_t CallAndWait(int64_t (*function)(void* parameter), void* parameter);

  // Points record at the context's scratch buffer of pixel transfers,
  // grown (contents dropped) in powers of two from 64 KiB. 0, or 1 (record
  // unchanged) when the pixels would exceed an image block.
  int PrepareTransferBuffer(ZGLImageBuffer* record, uint32_t format, uint32_t bitsPerPixel, int32_t width,
                            int32_t height);

  // The probe's steps, its state and the GL state cache (on the GL thread).
  static void LoadGLEntryPoints();
  void ProbeCapabilities();
  void SetDefaultState();
  void SetBlendMode(int index);
  // The blend mode of that factor pair (one of the table's): true when GL
  // was told, false when the cache held it already (or no mode has it).
  bool SetBlendFunction(uint32_t source, uint32_t destination);
  // The program-binary cache: aligned with this implementation after the
  // probe (binaries of another one are dropped), saved when changed before
  // the context goes.
  void AlignProgramCache();
  void SaveProgramCache();
  const Capabilities& GetCapabilities() const { return m_caps; }
  int GetVersionMajor() const { return m_nVersionMajor; }
  int GetVersionMinor() const { return m_nVersionMinor; }
  const SSystem::SString& GetVendor() const { return m_strVendor; }
  const SSystem::SString& GetRenderer() const { return m_strRenderer; }
  const SSystem::SString& GetVersion() const { return m_strVersion; }
  bool HasExtension(const char* name) const;
  unsigned GetExtensionCount() const { return m_arrayExtensions.GetLength(); }
  const SSystem::SString& GetExtension(unsigned index) const { return *m_arrayExtensions[index]; }
  int GetBlendMode() const { return m_nBlendMode; }
  // Units 0 to kTextureUnitCount - 1.
  TextureUnitBinding GetTextureUnitBinding(int unit) const { return m_textureUnits[unit]; }
  void SetTextureUnitBinding(int unit, uint32_t name, uint32_t target) { m_textureUnits[unit] = {name, target}; }
  uint32_t GetDepthMode() const { return m_nDepthMode; }
  // What the state cache believes; the caller made GL match.
  void SetDepthMode(uint32_t mode) { m_nDepthMode = mode; }
  // Face culling as the state cache believes it (the caller made GL match).
  bool IsCullingDisabled() const { return m_bCullingDisabled; }
  void SetCullingDisabled(bool disabled) { m_bCullingDisabled = disabled; }
  bool IsCullBack() const { return m_bCullBack; }
  void SetCullBack(bool back) { m_bCullBack = back; }
  bool IsMultisampleEnabled() const { return m_bMultisample; }
  void SetMultisampleEnabled(bool enabled) { m_bMultisample = enabled; }
  int GetActiveTextureUnit() const { return m_nActiveTextureUnit; }
  // The unit textures are bound to while they upload.
  int GetUploadTextureUnit() const { return m_nUploadTextureUnit; }
  void SetUploadTextureUnit(int unit) { m_nUploadTextureUnit = unit; }
  // GL memory of textures and of buffer objects: delta added, the peak
  // raised to the total.
  void AddTextureBytes(int64_t delta);
  void AddBufferBytes(int64_t delta);
  uint64_t GetBufferBytes() const { return m_nBufferBytes; }
  VertexBufferBinding& BoundVertexBuffer() { return m_vertexBinding; }
  ZGLOpenGLViewRecord* GetCurrentView() const { return m_pCurrentView; }
  ZGLOpenGLFrameBuffer* GetCurrentFrameBuffer() const { return m_pCurrentFrameBuffer; }
  ZGLOpenGLShaderProgram* GetCurrentProgram() const { return m_pCurrentProgram; }
  S3DOpenGLBufferedRenderer* GetBufferedRenderer() const { return m_pBufferedRenderer.load(); }
  void SetDefaultShader(int index, VKLObject* shader) { m_pDefaultShaders[index] = shader; }
  VKLObject* GetDefaultShader(int index) const { return m_pDefaultShaders[index]; }
  // Keeps a built standard shader as default shader index and in the
  // registry under its name (which owns it from now on).
  void RegisterDefaultShader(int index, const char16_t* name, ZGLOpenGLShaderProgram* shader);
  // The frame counters other parts add to.
  ZGLFrameCounters& FrameCounters() { return m_frame; }
  bool IsOffloadRunning() const { return m_bOffloadRunning.load(); }
  bool IsWorkerStarted() const { return m_bWorkerStarted; }

  // The next slice's budget after a slice of elapsed ms: ×4 below 2 ms,
  // kept to 16 ms, divided by (ms / 16 + 1) beyond, never below
  // kLeastCommitBudget nor above an image block.
  static uint32_t AdaptCommitBudget(uint32_t budget, int64_t elapsed);
  // GL_VERSION's "major.minor" after any leading words; 1.0 for null.
  static void ParseGLVersion(const char* text, int& major, int& minor);

  static ZGLOpenGLContext* m_pChainFirst;
  // Initialised contexts of the process (changed under
  // SSystem::g_csmutexGlobal); the entry points load when it goes 0 → 1.
  static int m_countInitialized;
  // The environment's "std_gouraud_shader" and "std_phong_shader" switches
  // (1 at start): the Gouraud and Phong standard shaders are left out as a
  // context starts and built when first asked for.
  static uint8_t& m_disable_create_std_gouraud_shader;
  static uint8_t& m_disable_create_std_phong_shader;
  // Set once any context could draw multiple variants; never cleared.
  static std::atomic<bool> m_bMultiVariantDraw;

 protected:
  // What the probe decided, for a device that knows better.
  Capabilities& ChangeCapabilities() { return m_caps; }
  // During an offload, a procedure of priority 0 or 1 posted from a thread
  // off the render thread goes to the thread that serves it (a
  // procedureSync caller waits for it); true when it went there.
  bool PostToOffload(SSystem::SProcedure* procedure, int priority);
  // Runs a procedure at once on the calling thread.
  static void RunProcedureNow(SSystem::SProcedure* procedure);

 private:
  void ReadExtensions();
  void ReadVersion();
  void ReadLimits();
  void DecideFeatures();
  void TraceFrameLog();
  void ResetPeriod();
  bool HasExtensionAnyOf(std::initializer_list<const char*> names) const;
  // Leaves the count of initialised contexts when counted in it.
  void Uncount();

  ZGLOpenGLViewRecord* m_pCurrentView = nullptr;
  ZGLOpenGLFrameBuffer* m_pCurrentFrameBuffer = nullptr;
  ZGLOpenGLShaderProgram* m_pCurrentProgram = nullptr;
  VKLObject* m_pDefaultShaders[3] = {};
  std::atomic<S3DOpenGLBufferedRenderer*> m_pBufferedRenderer{nullptr};
  std::atomic<uint32_t> m_nRendererSwitches{0};

  // The worker and its hand-off.
  SSystem::SThread m_threadWorker;
  SSystem::SProcedureQueue m_queueService;
  SSystem::SSignalEvent m_evWorker;
  SSystem::SCriticalSection m_lock;
  int (*m_pfnPending)(void*) = nullptr;
  void* m_pPendingArgument = nullptr;
  bool m_bWorkerStarted = false;
  bool m_bStopRequested = false;
  std::atomic<bool> m_bOffloadRunning{false};

  // What the probe found.
  SSystem::SString m_strVendor;
  SSystem::SString m_strRenderer;
  SSystem::SString m_strVersion;
  int m_nVersionMajor = 1;
  int m_nVersionMinor = 0;
  Capabilities m_caps{};

  // Frame statistics.
  ZGLFrameCounters m_frame{};
  ZGLFrameCounters m_maxima{};
  ZGLFrameCounters m_totals{};
  uint32_t m_nFrames = 0;
  SSystem::SStopwatch m_swFrame;
  SSystem::SStopwatch m_swPeriod;

 protected:
  // GL memory kept by textures and vertex buffers (their parts count).
  uint64_t m_nTextureBytes = 0;
  uint64_t m_nTextureBytesPeak = 0;
  uint64_t m_nBufferBytes = 0;
  uint64_t m_nBufferBytesPeak = 0;

  // The GL state cache: what the context believes GL has.
  int m_nBlendMode = -1;
  bool m_bAlphaTest = false;
  bool m_bCullingDisabled = false;
  bool m_bCullBack = true;
  bool m_bMultisample = false;
  uint32_t m_nDepthMode = kDepthOff;
  TextureUnitBinding m_textureUnits[kTextureUnitCount];
  int m_nActiveTextureUnit = 0;
  int m_nUploadTextureUnit = 0;
  VertexBufferBinding m_vertexBinding;

 private:
  SSystem::SArray<uint8_t> m_arrayTransfer;
  SSystem::SObjectArray<SSystem::SString> m_arrayExtensions;
  ZGLOpenGLContext* m_pNextContext = nullptr;
  // Counted among the initialised contexts (under SSystem::g_csmutexGlobal).
  bool m_bCounted = false;
};

}  // namespace ZorvikGL
