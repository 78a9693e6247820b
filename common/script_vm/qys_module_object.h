// QYSZorvik2::ModuleObject: a script object that is an executable module.
// Scripts load further modules through it at run time (by file name or from
// an open file), find their functions and variables, and unload them by
// releasing the object. A module loaded by name loads its file again, at its
// old index, when a saved machine is loaded, so VM addresses into its
// segments stay valid.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_volatile_object.h"
#include "common/system/s_string.h"

namespace QYSZorvik2 {

class ZORVIK_API ModuleObject : public QYSVolatileObject, public ExecutableModule {
  VKL_DECLARE_RUNTIME_CLASS(ModuleObject, QYSVolatileObject, ExecutableModule)

 public:
  using QYSVolatileObject::operator new;
  using QYSVolatileObject::operator delete;

  // A saved module index above this fails the load: the machine would
  // lengthen its module table to it.
  static constexpr int32_t MAX_SAVED_MODULE_INDEX = 4096;

  ModuleObject() = default;
  ~ModuleObject() override;
  const char* GetClassName() const override;
  // "SSystem::Module".
  const char16_t* GetScriptClassName() override;
  // Unload.
  void OnRelease(StandardVM* machine, Context* context) override;
  // interface, the path (u32 length, then its units when not empty) and
  // the module index (-1 when not attached); always 0.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int SaveObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                      Context* context) override;
  // Reads the record; a module loaded by name loads its file again at the
  // stored index (0 or 1). A record cut short, or an index outside -1 to
  // MAX_SAVED_MODULE_INDEX, fails (1).
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                      Context* context) override;

  // When loaded, the machine (when given) detaches the module and the
  // module part is cleared; the path is emptied in any case.
  void Unload(StandardVM* machine);
  // Unload, then the machine's file of the path is loaded and linked at
  // index (-1: the first free one); 0 on success, when path becomes the
  // path, else 1.
  int LoadModuleFile(StandardVM* machine, const char16_t* path, int32_t index);
  // Unload, then the module is read from the file's position and linked;
  // the path stays empty. 0 or 1.
  int ReadModuleFile(StandardVM* machine, SSystem::SFileInterface* file);
  // Attaches the module part (a refused attach is traced and the module
  // taken out again: 1), then compiles it when the machine's environment
  // has the translator on (or there is no environment); 0.
  int Link(StandardVM* machine, int32_t index);

  bool loaded = false;
  SSystem::SString path;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_Module();
// Module natives: slot 0 is the module object, slot 1 a file name, a file
// object or a function or variable name.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Module_LoadModule(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Module_ReadModule(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Module_FindFunction(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Module_FindVariable(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}
