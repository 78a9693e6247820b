// QYSZorvik2::EnvironmentVM: a standard machine that is at once the
// application environment it runs under. The environment document sets up
// files and options and names the module to run and the plug-in libraries
// that extend the machine; the machine then takes the module through open,
// load, static initialisation, main and unload.
//
// Plug-ins are native code. They load only from the application's own
// folder (the directory of the environment document, else of the running
// executable) and only by a plain file name: an absolute path, a URL, a
// drive or a name with a separator or ".." is refused with a trace, so no
// document (one fetched over the network included) can make the process load
// a library of its choosing.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_plugin_interface.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_array.h"
#include "common/system/s_environment.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_sound_format.h"

namespace SSystem {
class SFileInterface;
class SXMLDocument;
}  // namespace SSystem

namespace QYSZorvik2 {

class ZORVIK_API EnvironmentVM : public StandardVM,
                                 public SSystem::SEnvironment,
                                 public SSystem::SParserErrorInterface {
  VKL_DECLARE_RUNTIME_CLASS(EnvironmentVM, StandardVM, SSystem::SEnvironment,
                            SSystem::SParserErrorInterface)

 public:
  using StandardVM::operator new;
  using StandardVM::operator delete;

  // Run states (GetState).
  enum : int32_t {
    STATE_CREATED = 0,
    STATE_OPEN = 1,
    STATE_LOADED = 2,
    STATE_STATIC_INITIALIZING = 3,
    STATE_READY = 4,
    STATE_MAIN_RUNNING = 5,
    STATE_MAIN_FINISHED = 6,
  };

  // A plug-in's record of functions (null for a library without entry
  // point), released when the plug-in goes.
  class ZORVIK_API PluginInterface : public VKLObject {
    VKL_DECLARE_RUNTIME_CLASS(PluginInterface, VKLObject)

   public:
    explicit PluginInterface(ZVM_PLUGIN_INTERFACE* record) : m_pRecord(record) {}
    // pfnRelease when there is a record with one.
    ~PluginInterface() override;
    PluginInterface(const PluginInterface&) = delete;
    PluginInterface& operator=(const PluginInterface&) = delete;
    const char* GetClassName() const override;
    // A function the plug-in exports under the name; none here.
    virtual void* GetProcedure(const char* name);
    ZVM_PLUGIN_INTERFACE* GetRecord() const { return m_pRecord; }

   protected:
    // pfnRelease once, then the record is forgotten.
    void ReleaseRecord();

   private:
    ZVM_PLUGIN_INTERFACE* m_pRecord;
  };

  // A plug-in library: its own exports, closed after its release.
  class ZORVIK_API PluginObject : public PluginInterface {
    VKL_DECLARE_RUNTIME_CLASS(PluginObject, PluginInterface)

   public:
    PluginObject(ZVM_PLUGIN_INTERFACE* record, void* library, const char16_t* fileName)
        : PluginInterface(record), m_hLibrary(library), m_strFileName(fileName) {}
    ~PluginObject() override;
    const char* GetClassName() const override;
    // A symbol the library itself defines, else null.
    void* GetProcedure(const char* name) override;
    // The file name the document gave.
    const SSystem::SString& GetFileName() const { return m_strFileName; }

   private:
    void* m_hLibrary;
    SSystem::SString m_strFileName;
  };

  EnvironmentVM();
  // The default environment is given up, the module detached (finalisers
  // run) and cleared, the machine shut down (its threads leave), then the
  // plug-ins go in load order.
  ~EnvironmentVM() override;
  EnvironmentVM(const EnvironmentVM&) = delete;
  EnvironmentVM& operator=(const EnvironmentVM&) = delete;
  const char* GetClassName() const override;

  // ---- the program ----
  // Becomes the default environment when there is none, the machine's own
  // environment, and sets the path variables; 0.
  virtual int AttachEnvironment();
  // Reads the environment document from file and applies it (also a part
  // that parsed before an error); runs the update check when the document
  // asks for one ("auto_check"), fetches the archives it names (asking
  // first unless "script\online\no_confirm", else
  // "veldrin\online\no_confirm", is "true" exactly) and checks the
  // requirements, each with progress (null: the environment's own); then
  // the machine's threads are built and the state is 1. The reader's code
  // when the document did not read; 2 (no error text) when an update
  // started or must be taken; the download's or the requirement check's
  // answer (no error text) when either stops the start.
  virtual int OpenEnvironment(SSystem::SFileInterface* file,
                              SSystem::SProgressiveUserInterface* progress = nullptr);
  // OpenEnvironment of the document at path, whose directory becomes the
  // application's folder (that of its plug-ins). 1 when it does not open.
  virtual int OpenEnvironmentFile(const char16_t* path);
  // In state 1: the module of file, or of "script\src" (else
  // "veldrin\src") for null, is loaded, attached (its initialisers run) and
  // compiled when the environment has the translator on; state 2.
  virtual int LoadModule(SSystem::SFileInterface* file);
  // Detaches (finalisers run) and clears the module; state 1. Nothing
  // below state 2. 0.
  virtual int UnloadModule();
  // StaticInitialize, then RunMain's result.
  virtual int Run(const char16_t* argument);
  // In state 2: the module's static initialiser on the persistent thread;
  // its nonzero result (low 32 bits) is returned and the state stays 2,
  // else the state is 4.
  virtual int StaticInitialize();
  // In state 4: main with the argument text on the persistent thread; state
  // 6. The exit value is GetExitValue.
  virtual int RunMain(const char16_t* argument);
  // r0 of the persistent thread: what main returned.
  uint64_t GetExitValue();
  // The machine state with the main thread held; 0 or the first failure.
  virtual int SaveMachineState(SSystem::SFileInterface* record);
  virtual int LoadMachineState(SSystem::SFileInterface* record);
  // The standard machine's Shutdown, the environment back to its start and
  // the module cleared; the state stays (OpenEnvironment sets it again).
  void Shutdown() override;

  // ---- the environment document ----
  // The environment's hook for the elements it does not read itself (root
  // children and those of the dynamic document other than "archive").
  void ReadOtherElement(SSystem::SXMLDocument& element) override;
  // Those elements: "module" (a plug-in), "fonts", "sound" and "opengl";
  // others are ignored.
  virtual void ReadCustomElement(SSystem::SXMLDocument& element);
  // "filter" and "file" children in order; others are ignored.
  virtual void ReadFontsElement(SSystem::SXMLDocument& element);
  // With "in" and "out": the face "in" is remapped to "out".
  virtual void ReadFontFilterElement(SSystem::SXMLDocument& element);
  // With "name" and "path": the bitmap font at path (opened through the
  // machine) is stocked under the face name, replacing one stocked before;
  // a font that does not open or load is traced and skipped.
  virtual void ReadFontFileElement(SSystem::SXMLDocument& element);
  // The sound output format of "frequency", "channels" and
  // "bits_per_sample" (44100, 2, 16 when missing or not a number) goes to
  // the sound player.
  virtual void ReadSoundElement(SSystem::SXMLDocument& element);
  // That format.
  static ZorvikGL::ZGLSoundFormat SoundFormatOf(SSystem::SXMLDocument& element);
  // The OpenGL device's options into the process-wide settings
  // (zgl_opengl_settings.h); a "program_cache" that opens and is shorter
  // than 4 MiB is kept with its "program_ver" for the device to load.
  virtual void ReadOpenGLElement(SSystem::SXMLDocument& element);
  // The "module" element: loads the library "file" of the application's
  // folder and its record, and initialises it with "arg". 0, or 1 when the
  // element names no file or a refused one (traced) or the library does not
  // load.
  virtual int LoadPlugin(SSystem::SXMLDocument& element);
  // Whether this machine loaded a plug-in library of that file name.
  bool HasPluginFile(const char16_t* fileName) const;
  // The folder plug-ins load from; by default the running executable's.
  void SetApplicationFolder(const char16_t* directory) { m_strApplicationFolder = directory; }
  const SSystem::SString& GetApplicationFolder() const { return m_strApplicationFolder; }

  // ---- hooks ----
  // Plug-ins first (the first that handles it ends it), else the standard
  // report.
  void ReportException(QYSZorvik2Processor::Context* context, const char16_t* message) override;
  // The flags through each plug-in's break function while FLAG_BREAK stays
  // set; the bit is not cleared here.
  uint32_t OnBreak(QYSZorvik2Processor::Context* context, uint32_t flags) override;
  void OnModuleAttached(int32_t index, ExecutableModule* module) override;
  void OnModuleDetached(int32_t index, ExecutableModule* module) override;
  void OnThreadAttached(ThreadObject* thread) override;
  void OnThreadDetached(ThreadObject* thread) override;
  // Each plug-in's export in load order, then the standard machine's.
  void* FindExport(const char16_t* name) override;
  // The export table, then each plug-in's export: a plug-in's native binds
  // before the engine's own of the same name.
  void* FindRegisteredExport(const char16_t* name) override;

  // ---- parse errors of the environment document: not reported ----
  void OnError(SSystem::SStringParser* parser, const char16_t* message) override;
  void OnWarning(SSystem::SStringParser* parser, const char16_t* message) override;

  // The run state; another thread may read it while main runs.
  int32_t GetState() const { return __atomic_load_n(&m_nState, __ATOMIC_SEQ_CST); }
  const SSystem::SString& GetErrorText() const { return m_strError; }
  ExecutableModule& GetModule() { return m_module; }
  uint32_t GetPluginCount() const { return m_plugins.GetLength(); }
  PluginInterface* GetPlugin(uint32_t index) const { return m_plugins[index]; }

 protected:
  void SetState(int32_t state) { __atomic_store_n(&m_nState, state, __ATOMIC_SEQ_CST); }
  // Loads the library of file in folder as a plug-in (a name that is not a
  // plain file name is refused with a trace); 0 or 1.
  int LoadPluginFile(const SSystem::SString& folder, const SSystem::SString& file,
                     const char16_t* argument);

 private:
  // The first plug-in's export of the name, in load order; null for none.
  void* FindPluginExport(const char16_t* name);
  // The environment value at path, else at the older path; empty when
  // neither is set.
  SSystem::SString EnvironmentValue(const char16_t* path, const char16_t* olderPath);
  // The module's entry at offset on the persistent thread; false when the
  // call failed.
  bool CallModuleEntry(uint32_t offset, const uint64_t* arguments, int count);
  uint64_t ModuleCodeAddress(uint32_t offset) const;
  // visit(record) for each plug-in with a record, in load order, while it
  // returns true.
  template <class Visit>
  void ForEachPluginRecord(Visit visit);

  int32_t m_nState = STATE_CREATED;
  SSystem::SString m_strError;
  ExecutableModule m_module;
  SSystem::SObjectArray<PluginInterface> m_plugins;
  SSystem::SString m_strApplicationFolder;
};

}  // namespace QYSZorvik2
