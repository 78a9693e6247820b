// Typed pointers and structures in compiled functions, beyond what every
// object gets from the runtime: typed parameters of their classes, bound as
// the interpreter binds a typed parameter (a new variable of the class that
// the argument is assigned into, so that the callee's pointer views the
// caller's bytes without being the caller's object), and ++ and -- of
// objects, which move a typed pointer's view.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_typed_array_pointer_class.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_processor_isa.h"

namespace Palimor {

namespace {

constexpr int32_t kPointerArgumentBase = 24;  // bp + 24: argument slot 0 (`this`)

}  // namespace

bool PLCompiler::IsPointerParameter(int32_t index) const {
  PLClass* type = m_pPrototype->m_paramTypes[index];
  return AllowsObjects() && type != nullptr && vkl_cast<PLTypedArrayPointerClass>(type) != nullptr;
}

void PLCompiler::DeclarePointerParameter(int32_t index) {
  Variable* variable = DeclareObjectVariable(*m_pPrototype->m_paramNames[index]);
  const int32_t klass = variable != nullptr ? EmitObjectConstant(m_pPrototype->m_paramTypes[index]) : -1;
  const int32_t t = klass >= 0 ? AllocateTemporary() : -1;
  if (t < 0) {
    return;
  }
  m_pMaker->EmitLoad(static_cast<uint8_t>(t), QYSZorvik2Processor::TYPE_64, QYSZorvik2Processor::REG_BP,
                     kPointerArgumentBase + 8 * (index + 1), -1);
  EmitRuntimeCall(u"__vpz_new_typed_parameter", {klass, t});
  m_pMaker->EmitStore(QYSZorvik2Processor::REG_ACC, QYSZorvik2Processor::TYPE_64, QYSZorvik2Processor::REG_BP,
                      variable->nOffset);
  FreeTemporary(t);
  FreeTemporary(klass);
  EmitExceptionCheck();
}

// The object's own ++ or -- as the interpreter applies it (a const object
// refused); the postfix form answers a copy taken before.
bool PLCompiler::CompileObjectIncrement(Operand& o, int32_t op, bool postfix) {
  if (!Box(o)) {
    return false;
  }
  const int32_t form = AllocateTemporary();
  if (form < 0) {
    return false;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(form), (op == operatorDecrement ? 1 : 0) | (postfix ? 2 : 0));
  EmitRuntimeCall(u"__vpz_object_increment", {o.nRegister, form});
  FreeTemporary(form);
  return TakeCallResult(o);
}

}  // namespace Palimor
