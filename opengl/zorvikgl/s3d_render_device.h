// ZorvikGL::S3DRenderDevice: the abstract 3D render device through which
// renderers, scripts and the scene composer reach a GPU. It keeps the
// objects that follow its GL context (notify objects), its registry of
// named custom shaders and the default shader-build listener.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/system/s_str_sort_array.h"

namespace SSystem {
class SProcedure;
class SString;
}

namespace ZorvikGL {

class ZGLImageObject;
class S3DVertexBufferInterface;
class S3DOpenGLBufferedRenderer;
class S3DShaderBuildListener;
class S3DCustomShader;
class S3DShaderBinary;
struct ZGLFrameStatistics;

// Priorities of PostProcedure.
constexpr int procedureAsync = 0;      // returns at once, runs later on the GL thread
constexpr int procedureSync = 1;       // returns after the procedure has run
constexpr int procedureDelayable = 2;  // returns at once; may be delayed
constexpr int procedureLater = 3;      // runs later even when posted from the GL thread
constexpr int procedureNoRender = 4;   // runs on the GL thread without causing a frame

class ZORVIK_API S3DRenderDevice : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderDevice, SSystem::SObject)

 public:
  // A link embedded in every object that holds GL objects of one device:
  // told before the device's GL context goes and after it was initialised.
  // Links change under SSystem::g_csmutexGlobal.
  struct ShaderFeature;
  class ShaderDescriptor;
  class MakeShaderProc;

  class ZORVIK_API Notify {
   public:
    Notify() = default;
    Notify(const Notify&) = delete;
    Notify& operator=(const Notify&) = delete;
    // A linked object unlinks itself.
    virtual ~Notify();
    virtual void OnReleaseDevice(S3DRenderDevice* device) = 0;
    virtual void OnCreateDevice(S3DRenderDevice* device);

    Notify* m_pPrevNotify = nullptr;
    Notify* m_pNextNotify = nullptr;
  };

  // The head of a device's list; it hears nothing.
  class ZORVIK_API FirstNotify : public Notify {
   public:
    void OnReleaseDevice(S3DRenderDevice*) override;
    void OnCreateDevice(S3DRenderDevice*) override;
  };

  // What a device offers, filled by GetDeviceCapability (all 32-bit).
  struct DeviceCapability {
    static constexpr uint32_t kNonPowerOf2 = 0x1;
    static constexpr uint32_t kDepthTexture = 0x2;
    static constexpr uint32_t kCubeMap = 0x4;
    static constexpr uint32_t kMultisample = 0x8;
    static constexpr uint32_t kS3TC = 0x10;
    static constexpr uint32_t kProgramBinary = 0x100;
    static constexpr uint32_t kMultipleRenderTargets = 0x200;
    static constexpr uint32_t kGeometryShader = 0x400;
    static constexpr uint32_t kFloatTexture = 0x1000;
    static constexpr uint32_t kColorBufferFloat = 0x2000;
    static constexpr uint32_t kInstancing = 0x4000;
    static constexpr uint32_t kMultiVariantDraw = 0x8000;
    static constexpr uint32_t kShaderObject = 0x10000;
    static constexpr uint32_t kComputeShader = 0x20000;

    uint32_t flags;
    int32_t textureSize;
    int32_t texture3DSize;
    int32_t cubeMapTextureSize;
    int32_t textureImageUnits;
    int32_t vertexTextureImageUnits;
    int32_t combinedTextureImageUnits;
    int32_t vertexAttributes;
    int32_t varyingVectors;
    int32_t vertexUniformVectors;
    int32_t fragmentUniformVectors;
    int32_t drawBuffers;
  };

  S3DRenderDevice() = default;
  // Deletes every registered shader; the list's head unlinks, which
  // detaches the notify objects from the device (they are not told).
  ~S3DRenderDevice() override;

  virtual bool IsOnRenderThread() = 0;
  virtual int PostProcedure(SSystem::SProcedure* procedure, int priority) = 0;
  // 0 when no asynchronous procedure is pending, 4 on time-out, 1 on failure.
  virtual int WaitUntilAsyncAllProcedures(int64_t timeout) = 0;
  virtual S3DOpenGLBufferedRenderer* CreateBufferedRenderer() = 0;
  virtual int CommitDeviceImage(ZGLImageObject* image, int64_t timeout) = 0;
  virtual int CommitDeviceVertexBuffer(S3DVertexBufferInterface* buffer, int64_t timeout) = 0;
  virtual int ReleaseDeviceImage(ZGLImageObject* image) = 0;
  virtual int ReleaseDeviceVertexBuffer(S3DVertexBufferInterface* buffer) = 0;
  virtual int GetDeviceCapability(DeviceCapability* capability) = 0;
  virtual void SetShaderBuildListener(S3DShaderBuildListener* listener);
  virtual void BeginFrameLog() = 0;
  virtual void EndFrameLog() = 0;
  virtual void FlushFrameLog(ZGLFrameStatistics* statistics) = 0;

  // Links notify at the head of the list (after the sentinel).
  void AddNotify(Notify* notify);
  // Unlinks notify and clears its links; one not in a list is left alone.
  static void RemoveNotify(Notify* notify);

  S3DShaderBuildListener* GetShaderBuildListener() const { return m_pBuildListener; }

  // The registry of named shaders (under SSystem::g_csmutexGlobal).
  S3DCustomShader* GetCustomShaderAs(const char16_t* name);
  // Inserts at the sorted place (beside an equal name: callers look first);
  // the registry owns the shader from now on. 0.
  int AddCustomShader(const char16_t* name, S3DCustomShader* shader);
  // Removes the named entry and deletes its shader (after its GL program,
  // on a GL thread): 0, or 1 when none is registered.
  int RemoveCustomShaderAs(const char16_t* name);
  // 0 registered (from the program-binary cache or compiled, then stored
  // there); 1 the name is taken; otherwise the compile result, the shader
  // then staying the caller's. A null listener means the device's own.
  int RegisterCustomShader(const char16_t* name, S3DCustomShader* shader, const ShaderFeature& description,
                           S3DShaderBuildListener* listener);
  // The registered shader of that name, or one built on the GL thread:
  // from the descriptor, or without one a built-in shader of the name. On
  // failure null, with the build log and the failing source copied out
  // (each when given).
  S3DCustomShader* BuildCustomShader(const char16_t* name, ShaderDescriptor* descriptor, SSystem::SString* buildLog,
                                     SSystem::SString* errorSource);

  // The device's shader factory. A device without shaders makes none (null,
  // 1).
  virtual S3DCustomShader* CreateCustomShader(int programType);
  virtual S3DCustomShader* CreateBuiltInShader(const char16_t* name);
  virtual int CompileCustomShader(S3DCustomShader* shader, const ShaderFeature& description,
                                  S3DShaderBuildListener* listener);
  virtual int LoadCustomShader(S3DCustomShader* shader, const S3DShaderBinary* binary,
                               S3DShaderBuildListener* listener);
  virtual int StoreCustomShader(S3DShaderBinary* binary, S3DCustomShader* shader);

 protected:
  // Calls fn(notify, device) for each notify object in list order under
  // SSystem::g_csmutexGlobal, taking each next link before the call (fn
  // may unlink the object).
  void ForEachNotify(void (*fn)(Notify* notify, S3DRenderDevice* device));
  // Deletes every registered shader.
  void ClearShaderRegistry();

  FirstNotify m_notifyFirst;
  // Named custom shaders, owned (guarded by SSystem::g_csmutexGlobal).
  SSystem::SStrSortObjectArray<VKLObject> m_registryShaders;
  S3DShaderBuildListener* m_pBuildListener = nullptr;
};

}  // namespace ZorvikGL
