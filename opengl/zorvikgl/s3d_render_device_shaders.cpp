// The render device's registry of named shaders: lookups, registration
// through the program-binary cache, and builds carried to the GL thread.
#include <utility>

#include "common/system/s_critical_section.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_xml_document.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/s3d_shader_binary_library.h"
#include "opengl/zorvikgl/s3d_shader_descriptor.h"

namespace ZorvikGL {

// Builds a shader on the GL thread: a built-in one without a descriptor,
// else a custom one registered from the descriptor.
class S3DRenderDevice::MakeShaderProc : public SSystem::SSignalEvent, public SSystem::SProcedure {
 public:
  // The name, descriptor and output strings are held as bare pointers, not copies. They stay valid
  // because BuildCustomShader waits for this procedure before it returns to the caller that passed
  // them.
  MakeShaderProc(S3DRenderDevice* device, const char16_t* name, ShaderDescriptor* descriptor,
                 SSystem::SString* buildLog, SSystem::SString* errorSource)
      : m_pDevice(device), m_pszName(name), m_pDescriptor(descriptor), m_pBuildLog(buildLog),
        m_pErrorSource(errorSource) {}

  void Run() override;
  // The signal is raised here and not at the end of Run, so the early returns in Run also wake the
  // waiting BuildCustomShader.
  void OnEnd() override { SetSignal(); }

  // Stays null on each failing path of Run. BuildCustomShader reads it only after the wait, when
  // Run has finished writing it.
  S3DCustomShader* m_pResult = nullptr;

 private:
  S3DRenderDevice* m_pDevice;
  const char16_t* m_pszName;
  ShaderDescriptor* m_pDescriptor;
  // Run passes this on as null, which makes RegisterCustomShader fall back to the device's
  // m_pBuildListener.
  S3DShaderBuildListener* m_pListener = nullptr;
  SSystem::SString* m_pBuildLog;
  SSystem::SString* m_pErrorSource;
};

void S3DRenderDevice::MakeShaderProc::Run() {
  if (m_pDescriptor == nullptr) {
    m_pResult = m_pDevice->CreateBuiltInShader(m_pszName);
    return;
  }
  S3DCustomShader* shader = m_pDevice->CreateCustomShader(m_pDescriptor->GetDescription().programType);
  if (shader == nullptr) {
    return;
  }
  const int result = m_pDevice->RegisterCustomShader(m_pszName, shader, m_pDescriptor->GetDescription(), m_pListener);
  if (result != 0) {
    // The log and error source belong to the shader, so they are copied out before the shader is
    // deleted below. Either output may be null when the caller does not want it.
    if (m_pBuildLog != nullptr) {
      *m_pBuildLog = shader->GetBuildLog();
    }
    if (m_pErrorSource != nullptr) {
      *m_pErrorSource = shader->GetErrorSource();
    }
    // A failed registration has not put the shader in the registry, so it is still owned here. Its
    // program goes first, while the object that names it exists.
    shader->DeleteProgram();
    delete shader;
    return;
  }
  for (unsigned i = 0; i < m_pDescriptor->GetUniformCount(); ++i) {
    const ShaderDescriptor::UniformDeclaration& uniform = m_pDescriptor->GetUniformAt(i);
    shader->AddUniform(uniform.name, uint32_t(uniform.type), uint32_t(uniform.count));
  }
  m_pResult = shader;
}

// Null means either that the name is absent or that the object under it is not an S3DCustomShader.
// The pointer carries no reference, and RemoveCustomShaderAs deletes the object, so it must not be
// used past a removal.
S3DCustomShader* S3DRenderDevice::GetCustomShaderAs(const char16_t* name) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  const int index = m_registryShaders.Find(name);
  if (index < 0) {
    return nullptr;
  }
  return vkl_cast<S3DCustomShader>(m_registryShaders.GetValueAt(unsigned(index)));
}

int S3DRenderDevice::AddCustomShader(const char16_t* name, S3DCustomShader* shader) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  m_registryShaders.Insert(name, shader);
  return 0;
}

namespace {

// Deletes a shader that left the registry: its GL program first, on the
// GL thread.
class RemovedShaderDestroyer : public SSystem::SProcedure {
 public:
  explicit RemovedShaderDestroyer(VKLObject* shader) : m_pShader(shader) {}
  void Run() override {
    // An object of another class has no program to delete here, but OnEnd still deletes the object
    // itself.
    if (S3DCustomShader* shader = vkl_cast<S3DCustomShader>(m_pShader)) {
      shader->DeleteProgram();
    }
  }
  // Ends the destroyer's own life as well, so it has to be allocated with new and must not be
  // touched after this call.
  void OnEnd() override {
    delete m_pShader;
    delete this;
  }

 private:
  VKLObject* m_pShader;
};

}  // namespace

int S3DRenderDevice::RemoveCustomShaderAs(const char16_t* name) {
  VKLObject* shader = nullptr;
  {
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    const int index = m_registryShaders.Find(name);
    if (index < 0) {
      return 1;
    }
    // Swapping null into the slot takes the shader out before RemoveAt drops the entry, so the
    // destroyer alone decides when the object dies.
    std::swap(shader, m_registryShaders.GetValueAt(unsigned(index)));
    m_registryShaders.RemoveAt(unsigned(index));
  }
  // Made outside the lock's scope, so the global mutex is not held while the procedure is posted
  // or the shader deleted.
  auto* destroyer = new RemovedShaderDestroyer(shader);
  if (PostProcedure(destroyer, procedureDelayable) != 0) {
    // No GL thread takes it: the program's name is the context's to drop.
    destroyer->OnEnd();
  }
  return 0;
}

int S3DRenderDevice::RegisterCustomShader(const char16_t* name, S3DCustomShader* shader,
                                          const ShaderFeature& description, S3DShaderBuildListener* listener) {
  // A taken name gives 1 before anything is built, and the passed shader remains the caller's.
  if (GetCustomShaderAs(name) != nullptr) {
    return 1;
  }
  if (listener == nullptr) {
    listener = m_pBuildListener;
  }
  const SSystem::SString text(name);
  S3DShaderBinaryLibrary* cache = S3DShaderBinaryLibrary::GetCache();
  if (cache != nullptr) {
    // This reference keeps the binary alive during LoadCustomShader, which runs after the mutex is
    // released and while another thread may replace the cache's entry.
    S3DShaderBinaryRef binary;
    {
      SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
      // The global mutex is held while the cache takes its own lock. Code that needs both must
      // keep this order, or two threads could block each other.
      binary = cache->FindBinary(name, description.language == 1 ? S3DShaderBinary::kindOpenGL : 0);
    }
    if (binary) {
      if (LoadCustomShader(shader, binary.Get(), listener) == 0) {
        AddCustomShader(name, shader);
        return 0;
      }
      // A failed load may leave a partial program behind, so it is cleared before the same shader
      // object is compiled from source.
      shader->DeleteProgram();
    }
  }
  SSystem::Trace("compiling custom shader '%s'...\n", text.GetMultiByte());
  const int result = CompileCustomShader(shader, description, listener);
  if (result != 0) {
    SSystem::Trace("failed to make custom shader '%s'\n", text.GetMultiByte());
    return result;
  }
  // Registration comes before caching, so a binary that cannot be stored costs only a later
  // recompile and the result is still 0.
  AddCustomShader(name, shader);
  if (cache != nullptr) {
    auto* binary = new S3DShaderBinary;
    if (StoreCustomShader(binary, shader) == 0) {
      // The name is half of the key AddBinary searches by, so it must be set before the binary is
      // added.
      binary->m_strName = text;
      if (cache->AddBinary(binary) == 0) {
        return 0;
      }
    }
    // Reached when storing fails or the cache refuses the binary. The creator's reference was not
    // taken over then and has to be dropped here.
    binary->Release();
  }
  return 0;
}

S3DCustomShader* S3DRenderDevice::BuildCustomShader(const char16_t* name, ShaderDescriptor* descriptor,
                                                    SSystem::SString* buildLog, SSystem::SString* errorSource) {
  if (S3DCustomShader* registered = GetCustomShaderAs(name)) {
    return registered;
  }
  // The procedure lives on this stack frame, so once it is posted the function may not return
  // before OnEnd has signalled.
  MakeShaderProc procedure(this, name, descriptor, buildLog, errorSource);
  if (procedure.Create(false) != 0) {
    return nullptr;
  }
  // A procedure that no thread takes never ends: nothing to wait for.
  if (PostProcedure(&procedure, IsOnRenderThread() ? procedureSync : procedureNoRender) != 0) {
    procedure.Close();
    return nullptr;
  }
  procedure.Wait(SSystem::WAIT_INFINITE);
  procedure.Close();
  return procedure.m_pResult;
}

// With this body Run finds no shader to register and leaves its result null.
S3DCustomShader* S3DRenderDevice::CreateCustomShader(int) { return nullptr; }
S3DCustomShader* S3DRenderDevice::CreateBuiltInShader(const char16_t* name) { return GetCustomShaderAs(name); }
int S3DRenderDevice::CompileCustomShader(S3DCustomShader*, const ShaderFeature&, S3DShaderBuildListener*) {
  return 1;
}
// Reporting failure sends RegisterCustomShader on to compile even when the cache holds a binary.
int S3DRenderDevice::LoadCustomShader(S3DCustomShader*, const S3DShaderBinary*, S3DShaderBuildListener*) { return 1; }
// Reporting failure makes RegisterCustomShader release the new binary, so nothing enters the
// cache.
int S3DRenderDevice::StoreCustomShader(S3DShaderBinary*, S3DCustomShader*) { return 1; }

}  // namespace ZorvikGL
