// Palimor fused rounds: method statements of script objects run inline.
#include "common/palimor/pl_parsed_register_methods.h"

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_native_call_sites.h"
#include "common/palimor/pl_parsed_register_calls.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor {

// Constructor and destructor are defined here because m_pCall is a unique_ptr to PLRegisterCall,
// which the header only declares; destroying it needs the complete type included above.
PLRegisterMethod::PLRegisterMethod() = default;
PLRegisterMethod::~PLRegisterMethod() = default;

std::unique_ptr<PLRegisterMethod> PLRegisterMethod::Read(const PLCodeSymbol* receiver,
                                                         const PLParsedExpression& rest) {
  using StepKind = PLParsedExpression::StepKind;
  const PLParsedExpression::Eval& root = rest.GetRoot();
  // The parse starts after the receiver's name, so it has no operand of its own and exactly two
  // steps, the member and the call. `o.m(1).n` has a third step and gives null.
  if (receiver == nullptr || root.operand != PLParsedExpression::OperandKind::none || root.steps.size() != 2 ||
      root.steps[0].kind != StepKind::member || root.steps[0].op != operatorMember ||
      root.steps[0].symbol == nullptr || root.steps[1].kind != StepKind::call) {
    return nullptr;
  }
  std::unique_ptr<PLRegisterCall> call = PLRegisterCall::ReadArguments(root.steps[1].arguments);
  if (call == nullptr) {
    return nullptr;
  }
  auto method = std::make_unique<PLRegisterMethod>();
  method->m_pReceiver = receiver;
  method->m_pMember = root.steps[0].symbol;
  method->m_pCall = std::move(call);
  return method;
}

bool PLRegisterMethod::Start(PLContext* context, PLObject* found, fused::RegisterCall& bound) const {
  // A script class's instance alone: its member walk is its own table's.
  PLObject* target = found != nullptr ? found->Dereference() : nullptr;
  // Null, const objects and other runtime classes refuse, an exact class comparison that also
  // makes the cast below valid.
  if (target == nullptr || target->GetTypeCode() != typeGenericObject ||
      target->GetRuntimeClass() != &PLGenericObject::m_RuntimeClass || target->IsConst()) {
    return false;
  }
  auto* receiver = static_cast<PLGenericObject*>(target);
  PLClass* type = receiver->GetClass();
  const SSystem::SString& name = m_pMember->m_strName;
  // The method statement walks the receiver's own table first: an entry of
  // the name there (whatever it holds) is what the call reads.
  if (type == nullptr || receiver->GetMembers().FindEntry(name.GetString(), name.GetLength(), m_pMember->m_nHash) !=
                             nullptr) {
    return false;
  }
  // Reached only once the instance's own table is known to have no such entry, since that entry
  // would hide the class's function.
  PLObject* method = context->GetNativeCallSites().FindClassFunction(type, m_pMember);
  if (method == nullptr || method->GetTypeCode() != typeFunction || method->GetAccess() != accessPublic) {
    return false;
  }
  // An overloaded method has no sole prototype and refuses, as choosing among overloads depends on
  // each call's arguments. The receiver goes along so that the body's names which are no
  // parameters can bind to its members.
  const PLFunctionPrototype* prototype = static_cast<PLFunctionObject*>(method)->GetOverloads().GetSole();
  return prototype != nullptr && bound.StartMethod(context, *m_pCall, *prototype, receiver);
}

}  // namespace Palimor
