// The module script object and its natives.
#include "common/script_vm/qys_module_object.h"

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_environment_interface.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_platform_services.h"

namespace QYSZorvik2 {

VKL_IMPLEMENT_RUNTIME_CLASS(ModuleObject, "QYSZorvik2::ModuleObject", QYSVolatileObject)

ModuleObject::~ModuleObject() = default;

const char* ModuleObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* ModuleObject::GetScriptClassName() { return u"SSystem::Module"; }

void ModuleObject::OnRelease(StandardVM* machine, Context*) { Unload(machine); }

int ModuleObject::SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) {
  QYSVolatileObject::SaveObject(file, machine, context);
  const uint32_t length = path.GetLength();
  file->Write(&length, sizeof length);
  if (length != 0) {
    file->Write(path.GetString(), length * sizeof(char16_t));
  }
  const int32_t moduleIndex = index;
  file->Write(&moduleIndex, sizeof moduleIndex);
  return 0;
}

int ModuleObject::SaveObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                                  Context* context) {
  return SaveObject(file, machine, context);
}

int ModuleObject::LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) {
  QYSVolatileObject::LoadObject(file, machine, context);
  SSystem::SString savedPath;
  int32_t savedIndex = -1;
  if (file->ReadString(savedPath) != 0 ||
      file->Read(&savedIndex, sizeof savedIndex) != sizeof savedIndex) {
    return 1;
  }
  if (savedIndex < -1 || savedIndex > MAX_SAVED_MODULE_INDEX) {
    SSystem::Trace("module object: saved module index %d refused\n", savedIndex);
    return 1;
  }
  if (savedPath.GetLength() == 0) {
    return 0;
  }
  return LoadModuleFile(machine, savedPath.GetString(), savedIndex);
}

int ModuleObject::LoadObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                                  Context* context) {
  return LoadObject(file, machine, context);
}

void ModuleObject::Unload(StandardVM* machine) {
  if (loaded) {
    if (machine != nullptr) {
      machine->DetachModule(this);
    }
    Clear();
    loaded = false;
  }
  path.Empty();
}

int ModuleObject::LoadModuleFile(StandardVM* machine, const char16_t* name, int32_t moduleIndex) {
  Unload(machine);
  if (machine == nullptr) {
    return 1;
  }
  SSystem::SFileInterface* file =
      machine->OpenFile(name != nullptr ? name : u"", SSystem::modeRead | SSystem::shareRead);
  if (file == nullptr) {
    return 1;
  }
  const int result = Load(file) == 0 && Link(machine, moduleIndex) == 0 ? 0 : 1;
  delete file;
  if (result == 0) {
    path = name;
  }
  return result;
}

int ModuleObject::ReadModuleFile(StandardVM* machine, SSystem::SFileInterface* file) {
  Unload(machine);
  if (machine == nullptr || Load(file) != 0) {
    return 1;
  }
  return Link(machine, -1);
}

int ModuleObject::Link(StandardVM* machine, int32_t moduleIndex) {
  if (const char16_t* error = machine->AttachModule(this, moduleIndex)) {
    SSystem::SString text(error);
    SSystem::Trace("%s\n", text.GetMultiByte());
    machine->RemoveModule(this);
    return 1;
  }
  SSystem::SEnvironmentInterface* environment = machine->environment;
  if (environment == nullptr) {
    Compile(0, 0xFFFFFFFF, 0xFFFFFFFF);
  } else if (environment->IsEnabledZorvik2JITCompiler()) {
    const uint64_t features = environment->GetZorvik2JITFeatures();
    Compile(environment->IsEnabledZorvik2JITBoundary() ? 0 : 1, static_cast<uint32_t>(features),
            static_cast<uint32_t>(features >> 32));
  }
  loaded = true;
  return 0;
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::ModuleObject;
using QYSZorvik2Processor::Context;

// The object of slot 0 as T, looked up under the machine lock; null when
// there is none (or too few slots).
template <class T>
T* ModuleNativeThis(Context* context, const uint64_t* arguments) {
  QYSZorvik2::StandardVM* machine = context->pVM;
  if (machine == nullptr || context->countArgumentSlots < 2) {
    return nullptr;
  }
  SSystem::SCriticalSection::Scope guard(machine->machine_lock);
  return vkl_cast<T>(machine->GetObject(static_cast<uint32_t>(arguments[0] >> 32)));
}

// The text of slot 1 (0 passes as an empty text); false when it cannot be
// read.
bool ModuleNativeName(Context* context, const uint64_t* arguments, SSystem::SString& out) {
  if (arguments[1] == 0) {
    out.Empty();
    return true;
  }
  return context->pVM->ReadScriptText(arguments[1], out);
}

}  // namespace

QYSZorvik2::Object* qys_new_object_SSystem_Module() { return new ModuleObject; }

const char16_t* qys_nakedcall_SSystem_Module_LoadModule(Context* context, uint64_t* arguments) {
  auto* module = ModuleNativeThis<ModuleObject>(context, arguments);
  if (module == nullptr) {
    return u"invalid this pointer at Module::LoadModule";
  }
  SSystem::SString name;
  if (!ModuleNativeName(context, arguments, name)) {
    return u"invalid pointer for pszFileName at Module::LoadModule";
  }
  context->regs[QYSZorvik2Processor::REG_ACC] =
      static_cast<uint64_t>(module->LoadModuleFile(context->pVM, name.GetString(), -1));
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_Module_ReadModule(Context* context, uint64_t* arguments) {
  auto* module = ModuleNativeThis<ModuleObject>(context, arguments);
  if (module == nullptr) {
    return u"invalid this pointer at Module::ReadModule";
  }
  SSystem::SFileInterface* file;
  {
    SSystem::SCriticalSection::Scope guard(context->pVM->machine_lock);
    file = vkl_cast<SSystem::SFileInterface>(
        context->pVM->GetObject(static_cast<uint32_t>(arguments[1] >> 32)));
  }
  if (file == nullptr) {
    return u"invalid object pointer at pFile at Module::ReadModule";
  }
  context->regs[QYSZorvik2Processor::REG_ACC] =
      static_cast<uint64_t>(module->ReadModuleFile(context->pVM, file));
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_Module_FindFunction(Context* context, uint64_t* arguments) {
  auto* module = ModuleNativeThis<QYSZorvik2::ExecutableModule>(context, arguments);
  if (module == nullptr) {
    return u"invalid this pointer at Module::FindFunction";
  }
  SSystem::SString name;
  if (arguments[1] == 0 || !context->pVM->ReadScriptText(arguments[1], name)) {
    return u"invalid pointer for pszFuncName at Module::FindFunction";
  }
  uint64_t result = 0;
  const QYSZorvik2::FUNCTION_RECORD* function = module->FindFunction(name.GetString());
  if (function != nullptr && function->HasCode() && module->index >= 0) {
    result = uint64_t{QYSZorvik2::StandardVM::SEGMENT_CODE |
                      (static_cast<uint32_t>(module->index) & 0xFFFFFF)} << 32 |
             function->codeOffset;
  }
  context->regs[QYSZorvik2Processor::REG_ACC] = result;
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_Module_FindVariable(Context* context, uint64_t* arguments) {
  auto* module = ModuleNativeThis<QYSZorvik2::ExecutableModule>(context, arguments);
  if (module == nullptr) {
    return u"invalid this pointer at Module::FindVariable";
  }
  SSystem::SString name;
  if (arguments[1] == 0 || !context->pVM->ReadScriptText(arguments[1], name)) {
    return u"invalid pointer for pszFuncName at Module::FindVariable";
  }
  const QYSZorvik2::SYMBOL_RECORD* symbol = module->FindSymbol(name.GetString());
  context->regs[QYSZorvik2Processor::REG_ACC] =
      symbol != nullptr && module->index >= 0
          ? uint64_t{symbol->addressHigh} << 32 | symbol->addressLow
          : 0;
  return nullptr;
}
