// The environment machine: the program's run through its states, plug-in
// libraries and their hooks.
#include "common/script_vm/qys_environment_vm.h"

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/zgl_opengl_settings.h"
#include "common/zorvikgl/zgl_bitmap_font_loader.h"
#include "common/zorvikgl/zgl_font.h"
#include "linux/zorvikgl/zgl_direct_sound_player.h"
#include "linux/platform/pf_module.h"

namespace QYSZorvik2 {

VKL_IMPLEMENT_RUNTIME_CLASS(EnvironmentVM, "QYSZorvik2::EnvironmentVM", StandardVM)
VKL_IMPLEMENT_RUNTIME_CLASS(EnvironmentVM::PluginInterface,
                            "QYSZorvik2::EnvironmentVM::PluginInterface", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(EnvironmentVM::PluginObject, "QYSZorvik2::EnvironmentVM::PluginObject",
                            EnvironmentVM::PluginInterface)

namespace {

// These three texts are what m_strError holds after a failed start. The functions' own results are
// only numbers, so a caller that wants to show a reason has to read m_strError.
constexpr const char16_t* kTextEnvironmentNotRead = u"仮想マシン環境の読み込みに失敗しました";
constexpr const char16_t* kTextModuleNotLoaded = u"モジュールの読み込みに失敗しました";
constexpr const char16_t* kTextModuleNotInitialized = u"モジュールの初期化に失敗しました";
constexpr unsigned kEnvironmentSharedRead = SSystem::modeRead | SSystem::shareRead;
constexpr int64_t kDefaultFontCacheKb = 4096;
// A program cache this long or longer is not read.
constexpr uint64_t kProgramCacheLimit = 0x400000;

// "disabled" sets the flag, "enabled" clears it; other texts (other case
// too) leave it.
void ReadEnableSwitch(uint8_t& flag, const SSystem::SXMLDocument& element, const char16_t* attribute) {
  const SSystem::SXMLDocument::AttributeValue* value = element.FindAttribute(attribute);
  if (value == nullptr) {
    return;
  }
  if (value->m_strText == u"disabled") {
    flag = 1;
  } else if (value->m_strText == u"enabled") {
    flag = 0;
  }
}

// A decimal attribute replaces the value (truncated to 32 bits); a missing
// one or one that is not a number leaves it.
void ReadLimit(int32_t& limit, SSystem::SXMLDocument& element, const char16_t* attribute) {
  // The present limit is handed in as the fallback, which is how a missing attribute keeps it. The
  // cast keeps the low 32 bits: 4294967297 becomes 1.
  limit = static_cast<int32_t>(element.GetAttrInteger(attribute, limit));
}

// A name the application's folder holds directly: no separator, drive,
// scheme, "." or "..".
bool IsPluginFileName(const SSystem::SString& name) {
  // LoadPluginFile joins the name to the application's folder, so a name that could lead out of
  // that folder, or that names the folder itself, has to be turned away here.
  if (name.GetLength() == 0 || name == u"." || name == u"..") {
    return false;
  }
  for (char16_t c : name) {
    // A zero inside the text is refused too: the path is later handed on as a C string, which
    // would end there and name another file than the one checked.
    if (c == u'/' || c == u'\\' || c == u':' || c == 0) {
      return false;
    }
  }
  return true;
}

// The directory part of a path ("/" or "\" ends it); empty for none.
SSystem::SString DirectoryOf(const char16_t* path) {
  SSystem::SString text(path);
  // The scan keeps the last separator it meets: "a/b/c.xml" gives end = 3 and the result "a/b".
  int end = -1;
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    if (text.GetString()[i] == u'/' || text.GetString()[i] == u'\\') {
      end = static_cast<int>(i);
    }
  }
  if (end < 0) {
    return SSystem::SString();
  }
  // A separator at index 0 is kept, so "/c.xml" gives "/". Cutting at 0 would give an empty text,
  // which means "no directory" to OpenEnvironmentFile.
  text.SetLength(end == 0 ? 1 : static_cast<unsigned>(end));
  return text;
}

}  // namespace

// ---- plug-ins ----

EnvironmentVM::PluginInterface::~PluginInterface() { ReleaseRecord(); }

const char* EnvironmentVM::PluginInterface::GetClassName() const {
  return m_RuntimeClass.m_pszClassName;
}

// A plain plug-in interface exports nothing, so FindPluginExport passes over it; PluginObject
// answers from its library instead.
void* EnvironmentVM::PluginInterface::GetProcedure(const char*) { return nullptr; }

// The pointer is cleared before the call, so the record is released once however often this runs.
// PluginObject's destructor calls it, and the base destructor then calls it again and finds
// nothing left.
void EnvironmentVM::PluginInterface::ReleaseRecord() {
  ZVM_PLUGIN_INTERFACE* record = m_pRecord;
  m_pRecord = nullptr;
  if (record != nullptr && record->pfnRelease != nullptr) {
    record->pfnRelease();
  }
}

EnvironmentVM::PluginObject::~PluginObject() {
  // The record's release function may lie in the library's own code, so it must run before
  // CloseModule. Leaving it to the base destructor would call it after the library was closed.
  ReleaseRecord();
  if (m_hLibrary != nullptr) {
    ZPlatform::CloseModule(m_hLibrary);
    m_hLibrary = nullptr;
  }
}

const char* EnvironmentVM::PluginObject::GetClassName() const {
  return m_RuntimeClass.m_pszClassName;
}

void* EnvironmentVM::PluginObject::GetProcedure(const char* name) {
  return ZPlatform::FindModuleSymbol(m_hLibrary, name);
}

// ---- life ----

EnvironmentVM::EnvironmentVM() {
  // The executable's directory is only the starting value; OpenEnvironmentFile replaces it when
  // the environment's path names a directory.
  const std::string folder = ZPlatform::ExecutableDirectory();
  m_strApplicationFolder = SSystem::SString(folder.c_str());
}

EnvironmentVM::~EnvironmentVM() {
  // The casts matter: SEnvironment is one of several bases, and this must be the same pointer that
  // AttachEnvironment registered. If another environment has been set on the machine since, the
  // test below leaves it in place.
  SSystem::SEnvironmentInterface::ClearDefault(static_cast<SSystem::SEnvironment*>(this));
  if (environment == static_cast<SSystem::SEnvironment*>(this)) {
    // The standard machine's own shut-down opens no file through a
    // half-destroyed environment.
    StandardVM::SetEnvironment(nullptr);
  }
  // The module is detached while m_plugins is still filled, so the plug-ins can be told of it. The
  // base class's destructor would be too late for this and for the shut-down below, because this
  // class's members are gone by then.
  UnloadModule();
  // Threads leave while the plug-ins still see them go.
  StandardVM::Shutdown();
  // In load order: each releases its record, then its library closes.
  m_plugins.RemoveAll();
}

const char* EnvironmentVM::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

// ---- the program ----

int EnvironmentVM::AttachEnvironment() {
  // Makes this object both the default environment and the one its own machine asks.
  // OpenEnvironment does this before it reads the document, because elements such as fonts open
  // files through the machine while the document is being read.
  SSystem::SEnvironment* self = this;
  SSystem::SEnvironmentInterface::SetDefault(self);
  StandardVM::SetEnvironment(self);
  InitializePathVariables();
  return 0;
}

// Gives 0 only when every step passed, and only then is the state STATE_OPEN, which LoadModule
// requires. Each early return comes before StandardVM::Initialize, so a start that is refused or
// stopped does not initialize the machine. The caller keeps the file; it is not deleted here.
int EnvironmentVM::OpenEnvironment(SSystem::SFileInterface* file,
                                   SSystem::SProgressiveUserInterface* progress) {
  m_strError.Empty();
  AttachEnvironment();
  // A null file counts as a failed read with result 1. It still comes after AttachEnvironment, so
  // this object stays registered as the environment even when opening fails.
  const int result =
      file != nullptr ? LoadEnvironment(*file, static_cast<SSystem::SParserErrorInterface*>(this)) : 1;
  if (result != 0) {
    m_strError = kTextEnvironmentNotRead;
    return result;
  }
  // Those steps show their own dialogs: a start they stop has no text.
  if (IsUpdateAutoCheck() && ConfirmUpdateApp(progress) == 2) {
    return 2;
  }
  if (HasTransferEntries()) {
    SSystem::SString noConfirm;
    // The older path is asked only when the newer one is missing; unlike in EnvironmentValue, an
    // empty value there counts as found. Only the exact text "true" skips the confirmation.
    if (!GetEnvironmentString(noConfirm, u"script\\online\\no_confirm")) {
      GetEnvironmentString(noConfirm, u"veldrin\\online\\no_confirm");
    }
    if (const int answer = ConfirmDownload(noConfirm == u"true", progress)) {
      return answer;
    }
  }
  // The user chose not to launch short of memory or processor features.
  if (const int refused = CheckRequirements()) {
    m_strError.Empty();
    return refused;
  }
  StandardVM::Initialize();
  SetState(STATE_OPEN);
  return 0;
}

int EnvironmentVM::OpenEnvironmentFile(const char16_t* path) {
  SSystem::SFileInterface* file = SSystem::SFileInterface::OpenDefaultFile(path, kEnvironmentSharedRead);
  if (file == nullptr) {
    m_strError = kTextEnvironmentNotRead;
    return 1;
  }
  const SSystem::SString folder = DirectoryOf(path);
  // This has to be set before OpenEnvironment runs, since a "module" element read there loads its
  // plug-in from this folder. A path without a directory, such as "app.xml", keeps the folder set
  // earlier.
  if (folder.GetLength() != 0) {
    m_strApplicationFolder = folder;
  }
  const int result = OpenEnvironment(file);
  delete file;
  return result;
}

SSystem::SString EnvironmentVM::EnvironmentValue(const char16_t* path, const char16_t* olderPath) {
  SSystem::SString value;
  // An entry that is present but empty also falls back to the older path. The text is empty when
  // neither path gives a value, and LoadModule takes that as "no source named".
  if (!GetEnvironmentString(value, path) || value.GetLength() == 0) {
    value.Empty();
    GetEnvironmentString(value, olderPath);
  }
  return value;
}

// Needs STATE_OPEN and ends in STATE_LOADED. On any failure the state stays STATE_OPEN, so the
// call may be made again. With a null file the module's path comes from the environment document.
int EnvironmentVM::LoadModule(SSystem::SFileInterface* file) {
  if (GetState() != STATE_OPEN) {
    return 1;
  }
  // Set only for a file opened here. A file passed in by the caller leaves it null, so the delete
  // after loading frees nothing of the caller's.
  SSystem::SFileInterface* opened = nullptr;
  if (file == nullptr) {
    const SSystem::SString source = EnvironmentValue(u"script\\src", u"veldrin\\src");
    if (source.GetLength() != 0) {
      opened = StandardVM::OpenFile(source.GetString(), kEnvironmentSharedRead);
    }
    if (opened == nullptr) {
      m_strError = kTextModuleNotLoaded;
      return 1;
    }
    file = opened;
  }
  const int loaded = m_module.Load(file);
  delete opened;
  if (loaded != 0) {
    m_strError = kTextModuleNotLoaded;
    return loaded;
  }
  // A module that cannot be attached is removed from the machine again, and the detailed reason
  // goes to the trace only; m_strError gets the general text.
  if (const char16_t* error = AttachModule(&m_module, -1)) {
    SSystem::Trace("%s\n", SSystem::SString(error).GetMultiByte());
    RemoveModule(&m_module);
    m_strError = kTextModuleNotInitialized;
    return 1;
  }
  if (IsEnabledZorvik2JITCompiler()) {
    // The 64 feature bits are passed as two 32-bit halves, low half first. The first argument is 0
    // when the boundary option is on and 1 when it is off.
    const uint64_t features = GetZorvik2JITFeatures();
    m_module.Compile(IsEnabledZorvik2JITBoundary() ? 0 : 1, static_cast<uint32_t>(features),
                     static_cast<uint32_t>(features >> 32));
  }
  SetState(STATE_LOADED);
  return 0;
}

int EnvironmentVM::UnloadModule() {
  // Relies on the numeric order of the states: everything from STATE_LOADED on has a module,
  // everything below has none, and there the call does nothing. That lets the destructor call it
  // in any state.
  if (GetState() < STATE_LOADED) {
    return 0;
  }
  // The module is detached before it is cleared, so the machine no longer refers to it when its
  // contents go. STATE_OPEN then allows LoadModule again.
  DetachModule(&m_module);
  m_module.Clear();
  SetState(STATE_OPEN);
  return 0;
}

uint64_t EnvironmentVM::ModuleCodeAddress(uint32_t offset) const {
  // The high word is the code segment's tag with the module's index in its low 24 bits, the low
  // word is the offset. Index 3 and offset 0x40 give SEGMENT_CODE | 3 above 0x40. The index must
  // be the one the module has while attached.
  const uint32_t high = SEGMENT_CODE | (static_cast<uint32_t>(m_module.index) & 0xFFFFFF);
  return uint64_t{high} << 32 | offset;
}

// False stands for two cases: there is no persistent thread, or the call came back with an
// exception text. The text itself is dropped, since ContextShell::CallFunction has already
// reported it to the machine.
bool EnvironmentVM::CallModuleEntry(uint32_t offset, const uint64_t* arguments, int count) {
  ThreadObject* thread = GetPersistentThread();
  return thread != nullptr && thread->CallFunction(ModuleCodeAddress(offset), arguments, count) == nullptr;
}

// Runs in STATE_LOADED only. A module without this entry goes straight to STATE_READY; otherwise
// the entry must return without exception and leave 0 as its result.
int EnvironmentVM::StaticInitialize() {
  if (GetState() != STATE_LOADED) {
    return 1;
  }
  const uint32_t entry = m_module.header.codeStaticInitialize;
  if (entry != MODULE_HEADER::NO_ENTRY) {
    SetState(STATE_STATIC_INITIALIZING);
    const bool called = CallModuleEntry(entry, nullptr, 0);
    // The state goes back before the outcome is looked at, so both an exception and a non-zero
    // result leave the module in STATE_LOADED, from where RunMain refuses to start.
    SetState(STATE_LOADED);
    if (!called) {
      SSystem::Trace("exception at StaticInitialize\n");
      return 1;
    }
    // Read right after the call, because the next call on this thread overwrites the register.
    // Only the low 32 bits count: 0x100000000 is taken as 0, a success.
    const uint32_t result = static_cast<uint32_t>(GetExitValue());
    if (result != 0) {
      return static_cast<int>(result);
    }
  }
  SetState(STATE_READY);
  return 0;
}

// The 0 given back means that main ended without exception or that the module has no main; main's
// own result is read with GetExitValue.
int EnvironmentVM::RunMain(const char16_t* argument) {
  if (GetState() != STATE_READY) {
    return 1;
  }
  const uint32_t entry = m_module.header.codeMain;
  if (entry == MODULE_HEADER::NO_ENTRY) {
    SetState(STATE_MAIN_FINISHED);
    return 0;
  }
  ThreadObject* thread = GetPersistentThread();
  if (thread == nullptr) {
    SSystem::Trace("exception at main\n");
    return 1;
  }
  // The argument's slots are part of the call: a save parks the thread
  // from the push to their release.
  ThreadObject::HostCall call(*thread);
  int slots = 0;
  // The text is copied onto the script's stack, because main needs an address inside the machine.
  // The -1 has the length measured; "abcd" takes 10 bytes with its terminator and so 2 slots, an
  // empty text 1.
  if (thread->PushString(slots, argument != nullptr ? argument : u"", -1) != nullptr) {
    SSystem::Trace("exception at main\n");
    return 1;
  }
  // After the push the stack pointer is the address of the text's first unit. It must be taken
  // before CallModuleEntry, which pushes this address and the return address below the text.
  const uint64_t text = thread->regs[QYSZorvik2Processor::REG_SP];
  SetState(STATE_MAIN_RUNNING);
  const bool called = CallModuleEntry(entry, &text, 1);
  SetState(STATE_MAIN_FINISHED);
  // Only the text's slots are released here; CallFunction takes care of the argument it pushed.
  // This runs after a failed call too, since that puts the stack pointer back to just below the
  // text, not above it.
  thread->ReleaseStack(slots);
  if (!called) {
    SSystem::Trace("exception at main\n");
    return 1;
  }
  return 0;
}

int EnvironmentVM::Run(const char16_t* argument) {
  // The result can be ignored because RunMain checks the state: after a failed initialization it
  // is not STATE_READY and RunMain gives 1. If the machine was initialized earlier, this call
  // changes nothing and main still runs.
  StaticInitialize();
  return RunMain(argument);
}

uint64_t EnvironmentVM::GetExitValue() {
  // All 64 bits of the accumulator as the last call on the persistent thread left them, or 0 while
  // there is no such thread. RunMain does not clear it, so a module without main shows the result
  // of static initialization.
  ThreadObject* thread = persistent_thread;
  return thread != nullptr ? thread->regs[QYSZorvik2Processor::REG_ACC] : 0;
}

int EnvironmentVM::SaveMachineState(SSystem::SFileInterface* record) {
  // The main thread stays locked from the preparation to the end of the writing, and is unlocked
  // on failure as well. If the preparation fails, nothing is written to the record.
  ThreadObject* thread = LockMainThread();
  int result = PrepareSave(this, thread);
  if (result == 0) {
    result = SaveObjectState(record, this, thread);
  }
  UnlockMainThread(thread);
  return result;
}

int EnvironmentVM::LoadMachineState(SSystem::SFileInterface* record) {
  ThreadObject* thread = LockMainThread();
  // Three passes in a fixed order: the objects are loaded, then resolved, and only then notified.
  // Each pass runs only if the one before gave 0, and the first other result is what the caller
  // gets.
  int result = LoadObjectState(record, this, thread);
  if (result == 0) {
    result = ResolveAfterLoad(this, thread);
  }
  if (result == 0) {
    result = NotifyAfterLoad(this, thread);
  }
  UnlockMainThread(thread);
  return result;
}

void EnvironmentVM::Shutdown() {
  // The base machine shuts down first, while the environment and the module's contents still exist
  // for whatever is ending in it.
  StandardVM::Shutdown();
  ResetEnvironment();
  m_module.Clear();
}

// ---- the environment document ----

void EnvironmentVM::ReadOtherElement(SSystem::SXMLDocument& element) { ReadCustomElement(element); }

// An element with any other tag is passed over without an error. LoadPlugin's result is dropped
// too, so a plug-in that does not load does not stop the environment from being read.
void EnvironmentVM::ReadCustomElement(SSystem::SXMLDocument& element) {
  if (element.m_strTag == u"module") {
    LoadPlugin(element);
  } else if (element.m_strTag == u"fonts") {
    ReadFontsElement(element);
  } else if (element.m_strTag == u"sound") {
    ReadSoundElement(element);
  } else if (element.m_strTag == u"opengl") {
    ReadOpenGLElement(element);
  }
}

void EnvironmentVM::ReadFontsElement(SSystem::SXMLDocument& element) {
  for (unsigned i = 0; i < element.m_arrayChildren.GetLength(); ++i) {
    SSystem::SXMLDocument* child = element.m_arrayChildren[i];
    // The children also include nodes that are not elements, such as text between the tags; those
    // have no tag to compare.
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement) {
      continue;
    }
    if (child->m_strTag == u"filter") {
      ReadFontFilterElement(*child);
    } else if (child->m_strTag == u"file") {
      ReadFontFileElement(*child);
    }
  }
}

void EnvironmentVM::ReadFontFilterElement(SSystem::SXMLDocument& element) {
  // Both attributes must be present, but an empty value is accepted and passed on.
  if (element.FindAttribute(u"in") == nullptr || element.FindAttribute(u"out") == nullptr) {
    return;
  }
  ZorvikGL::ZGLFont::AddFontRemap(element.GetAttrString(u"in").GetString(),
                                  element.GetAttrString(u"out").GetString());
}

// The glyph cache is "cache_kb" KB (default 4096) in pages of 64 KB, at
// least 2; the loader keeps the file for its glyph reads.
void EnvironmentVM::ReadFontFileElement(SSystem::SXMLDocument& element) {
  if (element.FindAttribute(u"name") == nullptr || element.FindAttribute(u"path") == nullptr) {
    return;
  }
  const SSystem::SString path = element.GetAttrString(u"path");
  SSystem::SFileInterface* file = StandardVM::OpenFile(path.GetString(), kEnvironmentSharedRead);
  if (file == nullptr) {
    SSystem::Trace("failed to open bitmap font '%s'\n", path.GetMultiByte());
    return;
  }
  const auto kb = static_cast<uint32_t>(element.GetAttrInteger(u"cache_kb", kDefaultFontCacheKb));
  // The product is formed in 64 bits, since a large cache_kb times 1024 does not fit in 32. The
  // shift rounds down: 4096 KB gives 64 pages, 100 KB gives 1, which the loader raises to its
  // minimum.
  const auto pages = static_cast<uint32_t>((uint64_t{kb} * 1024) >> 16);
  ZorvikGL::ZGLBitmapFontLoader::RegisterOpenedFontFile(element.GetAttrString(u"name").GetString(),
                                                        file, path.GetString(), pages);
}

ZorvikGL::ZGLSoundFormat EnvironmentVM::SoundFormatOf(SSystem::SXMLDocument& element) {
  // Missing attributes give 44100 Hz, two channels and 16 bits; fields not set here stay 0.
  ZorvikGL::ZGLSoundFormat format = {};
  format.frequency = static_cast<uint32_t>(element.GetAttrInteger(u"frequency", 44100));
  format.channels = static_cast<uint32_t>(element.GetAttrInteger(u"channels", 2));
  format.bitsPerSample = static_cast<uint32_t>(element.GetAttrInteger(u"bits_per_sample", 16));
  return format;
}

// The sound server mixes every stream in its own format: the format is
// handed over and its answer not consulted.
void EnvironmentVM::ReadSoundElement(SSystem::SXMLDocument& element) {
  const ZorvikGL::ZGLSoundFormat format = SoundFormatOf(element);
  ZorvikGL::ZGLDirectSoundPlayer::SetPrimaryBufferFormat(&format);
}

void EnvironmentVM::ReadOpenGLElement(SSystem::SXMLDocument& element) {
  // The settings are shared by the whole program, so the global lock is held until the function
  // returns, and a reader taking the same lock never sees half an element applied. The switches
  // name what is turned off, hence "disabled" stores 1.
  SSystem::SCriticalSection::Scope guard(*SSystem::g_csmutexGlobal);
  ZorvikGL::ZGLOpenGLSettings& settings = ZorvikGL::GetOpenGLSettings();
  ReadEnableSwitch(settings.disableAnyThread, element, u"any_thread");
  ReadEnableSwitch(settings.disableNonPowerOf2, element, u"non_power_of_2");
  ReadEnableSwitch(settings.disableElementIndexUint, element, u"element_index_uint");
  ReadEnableSwitch(settings.disableGL2_0, element, u"gl2_0");
  ReadEnableSwitch(settings.disableStdGouraudShader, element, u"std_gouraud_shader");
  ReadEnableSwitch(settings.disableStdPhongShader, element, u"std_phong_shader");
  ReadEnableSwitch(settings.disableComputeShader, element, u"compute_shader");
  ZorvikGL::ZGLDefaultShaderSettings& shader = settings.defaultShader;
  ReadLimit(shader.limitBone, element, u"limit_bone");
  ReadLimit(shader.limitLight, element, u"limit_light");
  ReadLimit(shader.limitShadowMap, element, u"limit_shadowmap");
  ReadEnableSwitch(shader.environmentMappingOff, element, u"env_mapping");
  ReadEnableSwitch(shader.cubeMapsOff, element, u"env_cube_mapping");
  ReadEnableSwitch(shader.sphereMapsOff, element, u"env_sphere_mapping");
  ReadEnableSwitch(shader.viewportMapsOff, element, u"env_viewport_mapping");
  ReadEnableSwitch(shader.refractionOff, element, u"env_refraction");
  ReadEnableSwitch(shader.normalTexturesOff, element, u"normal_mapping");
  ReadEnableSwitch(shader.heightTexturesOff, element, u"height_mapping");
  ReadEnableSwitch(shader.specularTexturesOff, element, u"specular_mapping");
  ReadEnableSwitch(shader.lightMapAOTexturesOff, element, u"global_ao_lightmap");
  const SSystem::SString cache = element.GetAttrString(u"program_cache");
  if (cache.GetLength() == 0) {
    return;
  }
  // The device loads the cache; what is kept here is a cache that opens and
  // is small enough to read.
  SSystem::SFileInterface* file =
      SSystem::SFileInterface::OpenDefaultFile(cache.GetString(), kEnvironmentSharedRead);
  // The null test must come first. A file of exactly 0x400000 bytes is already refused, and a
  // refused cache leaves the path and version that were set before.
  if (file == nullptr || file->GetLength() >= kProgramCacheLimit) {
    SSystem::Trace("failed to open OpenGL program chache '%s'.\n", cache.GetMultiByte());
  } else {
    settings.programCachePath.assign(cache.GetString(), cache.GetLength());
    settings.programCacheVersion = element.GetAttrInteger(u"program_ver", 0);
  }
  delete file;
}

int EnvironmentVM::LoadPlugin(SSystem::SXMLDocument& element) {
  const SSystem::SString file = element.GetAttrString(u"file");
  if (file.GetLength() == 0) {
    return 1;
  }
  // A missing "arg" reaches the plug-in as a null pointer, while arg="" reaches it as an empty
  // text. The string has to live in this function, because only a pointer into it is passed on.
  const bool hasArgument = element.FindAttribute(u"arg") != nullptr;
  const SSystem::SString argument = element.GetAttrString(u"arg");
  return LoadPluginFile(m_strApplicationFolder, file, hasArgument ? argument.GetString() : nullptr);
}

int EnvironmentVM::LoadPluginFile(const SSystem::SString& folder, const SSystem::SString& file,
                                  const char16_t* argument) {
  if (!IsPluginFileName(file) || folder.GetLength() == 0) {
    SSystem::Trace("plug-in '%s' refused: plug-ins load by file name from the application's folder only\n",
                   file.GetMultiByte());
    return 1;
  }
  SSystem::SString path = folder;
  // The folder is known not to be empty here, so there is a last character to look at; "/opt/app"
  // gets a separator, "/" gets none.
  if (path.GetString()[path.GetLength() - 1] != u'/') {
    path += u"/";
  }
  path += file;
  void* library = ZPlatform::OpenModule(path.GetMultiByte());
  if (library == nullptr) {
    return 1;
  }
  // The first name is the decorated form that 32-bit Windows gives a stdcall function with 4 bytes
  // of arguments; the plain name is tried only if that is missing.
  auto entry = reinterpret_cast<ZVM_PLUGIN_ENTRYPOINT_FUNCTION>(
      ZPlatform::FindModuleSymbol(library, "_ZVM_PLUGIN_ENTRYPOINT@4"));
  if (entry == nullptr) {
    entry = reinterpret_cast<ZVM_PLUGIN_ENTRYPOINT_FUNCTION>(
        ZPlatform::FindModuleSymbol(library, "ZVM_PLUGIN_ENTRYPOINT"));
  }
  ZVM_PLUGIN_INTERFACE* record = entry != nullptr ? entry(ZVM_PLUGIN_VERSION) : nullptr;
  // A library without entry point or record is kept as well: it gets no hooks, but its exported
  // functions can still be found by FindPluginExport. From here the object owns the library and
  // closes it.
  auto* plugin = new PluginObject(record, library, file.GetString());
  if (record != nullptr && record->pfnInitialize != nullptr) {
    record->pfnInitialize(this, argument);
  }
  // Added only after pfnInitialize has returned, so a plug-in receives no hook calls through the
  // list while it is still initializing.
  m_plugins.Add(plugin);
  return 0;
}

bool EnvironmentVM::HasPluginFile(const char16_t* fileName) const {
  for (PluginInterface* plugin : m_plugins) {
    // The list holds plug-in interfaces of any kind, but only a PluginObject comes from a file;
    // others give null here and are skipped. The name is compared as written in the document,
    // without folder.
    auto* object = vkl_cast<PluginObject>(plugin);
    if (object != nullptr && object->GetFileName() == fileName) {
      return true;
    }
  }
  return false;
}

// ---- hooks ----

template <class Visit>
void EnvironmentVM::ForEachPluginRecord(Visit visit) {
  // Visits in load order and skips plug-ins without a record. The visitor returns false to end the
  // walk early, which is how the exception and break hooks stop at the plug-in that settled the
  // matter.
  for (PluginInterface* plugin : m_plugins) {
    if (ZVM_PLUGIN_INTERFACE* record = plugin->GetRecord()) {
      if (!visit(*record)) {
        return;
      }
    }
  }
}

void EnvironmentVM::ReportException(QYSZorvik2Processor::Context* context, const char16_t* message) {
  bool handled = false;
  ForEachPluginRecord([&](ZVM_PLUGIN_INTERFACE& record) {
    // The first plug-in to answer non-zero takes the exception: later ones are not asked, and the
    // standard report below is left out. A record without this hook counts as "not handled".
    handled = record.pfnUnhandledException != nullptr &&
              record.pfnUnhandledException(this, context, message) != 0;
    return !handled;
  });
  if (!handled) {
    StandardVM::ReportException(context, message);
  }
}

uint32_t EnvironmentVM::OnBreak(QYSZorvik2Processor::Context* context, uint32_t flags) {
  ForEachPluginRecord([&](ZVM_PLUGIN_INTERFACE& record) {
    if (record.pfnBreak != nullptr) {
      // Each plug-in gets the flags the one before it returned. As soon as one clears FLAG_BREAK,
      // the rest are not asked, and the caller receives the flags as they stand then.
      flags = record.pfnBreak(this, context, flags);
    }
    return (flags & QYSZorvik2Processor::FLAG_BREAK) != 0;
  });
  return flags;
}

void EnvironmentVM::OnModuleAttached(int32_t index, ExecutableModule* module) {
  ForEachPluginRecord([&](ZVM_PLUGIN_INTERFACE& record) {
    if (record.pfnAttachModule != nullptr) {
      record.pfnAttachModule(this, index, module);
    }
    return true;
  });
}

void EnvironmentVM::OnModuleDetached(int32_t index, ExecutableModule* module) {
  ForEachPluginRecord([&](ZVM_PLUGIN_INTERFACE& record) {
    if (record.pfnDetachModule != nullptr) {
      record.pfnDetachModule(this, index, module);
    }
    return true;
  });
}

void EnvironmentVM::OnThreadAttached(ThreadObject* thread) {
  ForEachPluginRecord([&](ZVM_PLUGIN_INTERFACE& record) {
    if (record.pfnAttachThread != nullptr) {
      record.pfnAttachThread(this, thread);
    }
    return true;
  });
}

void EnvironmentVM::OnThreadDetached(ThreadObject* thread) {
  ForEachPluginRecord([&](ZVM_PLUGIN_INTERFACE& record) {
    if (record.pfnDetachThread != nullptr) {
      record.pfnDetachThread(this, thread);
    }
    return true;
  });
}

// Plug-ins come first here, so a plug-in's function hides one of the same name in the standard
// machine. FindRegisteredExport uses the opposite order: there the registered function wins and
// plug-ins only fill gaps.
void* EnvironmentVM::FindExport(const char16_t* name) {
  if (void* function = FindPluginExport(name)) {
    return function;
  }
  return StandardVM::FindExport(name);
}

void* EnvironmentVM::FindRegisteredExport(const char16_t* name) {
  if (void* function = StandardVM::FindRegisteredExport(name)) {
    return function;
  }
  return FindPluginExport(name);
}

void* EnvironmentVM::FindPluginExport(const char16_t* name) {
  if (name == nullptr) {
    return nullptr;
  }
  // Library symbols are looked up by narrow names, so the name is converted once for all plug-ins.
  // If several export it, the one loaded first is used.
  const SSystem::SString text(name);
  for (PluginInterface* plugin : m_plugins) {
    if (void* function = plugin->GetProcedure(text.GetMultiByte())) {
      return function;
    }
  }
  return nullptr;
}

// Parser messages are dropped on purpose of the interface only: OpenEnvironment goes by the result
// of LoadEnvironment and sets its own general text when that is not 0.
void EnvironmentVM::OnError(SSystem::SStringParser*, const char16_t*) {}

void EnvironmentVM::OnWarning(SSystem::SStringParser*, const char16_t*) {}

}  // namespace QYSZorvik2
