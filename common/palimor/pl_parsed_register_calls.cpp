// Palimor fused rounds: calls of small interpreted functions run inline.
#include "common/palimor/pl_parsed_register_calls.h"

#include "common/palimor/pl_arithmetic.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_kept_names.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

namespace {

// Whether step reads a name (its symbol) rather than a literal, the target
// or the top alone.
bool ReadsName(const PLIntegerExpression::Step& step) {
  using Code = PLIntegerExpression::Code;
  return step.code == Code::codeName ||
         (step.code >= Code::codeNameOperator && step.code < Code::codeTargetLeftOperator);
}

// Whether expression reads names and literals alone: no member, element or
// target, which the rounds' registers do not hold.
bool ReadsNamesAlone(const PLIntegerExpression& expression) {
  using Code = PLIntegerExpression::Code;
  for (const PLIntegerExpression::Step& step : expression.GetSteps()) {
    if (step.code == Code::codeMember || step.code == Code::codeElement || step.code == Code::codeTarget ||
        step.code >= Code::codeTargetLeftOperator) {
      return false;
    }
  }
  return true;
}

std::unique_ptr<PLIntegerExpression> ReadValue(const PLParsedExpression::Eval& eval) {
  std::unique_ptr<PLIntegerExpression> value = PLIntegerExpression::ReadCopied(eval);
  return value != nullptr && ReadsNamesAlone(*value) ? std::move(value) : nullptr;
}

}  // namespace

std::unique_ptr<PLRegisterCall> PLRegisterCall::Read(const PLParsedExpression::Eval& called) {
  using StepKind = PLParsedExpression::StepKind;
  if (called.operand != PLParsedExpression::OperandKind::symbol || called.token == nullptr ||
      called.token->m_nKind != PLCode::kindSymbol || called.constant != PLConstantName::none || called.steps.empty() ||
      called.steps[0].kind != StepKind::call || called.steps[0].arguments.size() > kMaxArguments) {
    return nullptr;
  }
  auto call = std::make_unique<PLRegisterCall>();
  call->m_pCallee = static_cast<const PLCodeSymbol*>(called.token);
  for (const std::unique_ptr<PLParsedExpression::Eval>& argument : called.steps[0].arguments) {
    std::unique_ptr<PLIntegerExpression> value = ReadValue(*argument);
    if (value == nullptr) {
      return nullptr;
    }
    call->m_arguments.push_back(std::move(value));
  }
  for (size_t at = 1; at < called.steps.size(); ++at) {
    const PLParsedExpression::Step& part = called.steps[at];
    const int binary = PLIntegerOperation::BinaryOperatorOf(part.op);
    if (part.kind != StepKind::binary || binary < 0 || IsComparison(static_cast<PLBinaryOperator>(binary)) ||
        part.right == nullptr) {
      return nullptr;
    }
    After after;
    after.op = static_cast<PLBinaryOperator>(binary);
    after.pRight = ReadValue(*part.right);
    if (after.pRight == nullptr) {
      return nullptr;
    }
    call->m_after.push_back(std::move(after));
  }
  return call;
}

void PLRegisterCall::NoteNames(PLNameSlots& names) const {
  names.Add(m_pCallee, false);
  auto note = [&names](const PLIntegerExpression& expression) {
    for (const PLIntegerExpression::Step& step : expression.GetSteps()) {
      if (step.symbol != nullptr) {
        names.Add(step.symbol, false);
      }
    }
  };
  for (const std::unique_ptr<PLIntegerExpression>& argument : m_arguments) {
    note(*argument);
  }
  for (const After& after : m_after) {
    note(*after.pRight);
  }
}

namespace fused {

bool RegisterCall::HasRoom(const PLContext* context, const PLRegisterCall& call) {
  // The assignment's, the value's and the argument's levels, then the
  // argument's arithmetic's own.
  auto room = [context](const PLIntegerExpression& value) {
    return PLParsedEvaluator::HasRoomForArgument(context, value);
  };
  for (const std::unique_ptr<PLIntegerExpression>& argument : call.GetArguments()) {
    if (!room(*argument)) {
      return false;
    }
  }
  for (const PLRegisterCall::After& after : call.GetAfter()) {
    if (!room(*after.pRight)) {
      return false;
    }
  }
  return PLParsedEvaluator::RunsAssignedCallBare(context);
}

bool RegisterCall::Apply(PLBinaryOperator op, int64_t right, int64_t& result) {
  if ((op == binaryDivide || op == binaryModulo) && right == 0) {
    return false;
  }
  result = ApplyIntegerOperator(op, result, right);
  return true;
}

bool RegisterCall::ReadBody(const PLFunctionPrototype& prototype) {
  PLCodeStream body(prototype.m_pCode);
  PLCode* token = body.Current();
  if (token == nullptr || __atomic_load_n(&token->m_pParsed, __ATOMIC_ACQUIRE) == nullptr) {
    return false;
  }
  const PLParsedStatement* parsed = PLParsedStatement::Held(token);
  const PLIntegerExpression* returned =
      parsed != nullptr && parsed->GetKind() == PLParsedStatement::Kind::returnValue ? parsed->GetReturnArithmetic()
                                                                                    : nullptr;
  // The return is the body's only statement.
  if (returned == nullptr || parsed->GetAfterValue() < 0 || returned->GetSteps().size() > kMaxBodySteps ||
      !ReadsNamesAlone(*returned)) {
    return false;
  }
  body.SetCursor(parsed->GetAfterValue());
  if (body.Current() != nullptr) {
    return false;
  }
  const int32_t count = prototype.GetParameterCount();
  const std::vector<PLIntegerExpression::Step>& steps = returned->GetSteps();
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!ReadsName(steps[i])) {
      continue;
    }
    // A parameter's name is found in the call's own scope, before any other.
    const SSystem::SString& name = steps[i].symbol->m_strName;
    int32_t place = 0;
    while (place < count && !(*prototype.m_paramNames[place] == name)) {
      ++place;
    }
    if (place == count) {
      return false;
    }
    m_places[i] = static_cast<uint8_t>(place);
  }
  m_pBody = returned;
  return true;
}

bool RegisterCall::Start(PLContext* context, const PLRegisterCall& call, PLObject* found) {
  PLObject* target = found == nullptr || found->GetTypeCode() == typeFunction ? found : found->Dereference();
  if (target == nullptr || target->GetTypeCode() != typeFunction || !PLParsedEvaluator::HasRoomForCall(context)) {
    return false;
  }
  const PLFunctionPrototype* prototype = static_cast<PLFunctionObject*>(target)->GetOverloads().GetSole();
  const auto count = static_cast<int32_t>(call.GetArguments().size());
  constexpr uint32_t kRefused = PLFunctionPrototype::flagVariadic | PLFunctionPrototype::flagSynchronized |
                                PLFunctionPrototype::flagAbstract;
  if (prototype == nullptr || prototype->m_pfnNative != nullptr || prototype->m_pCode == nullptr ||
      (prototype->m_nFlags & kRefused) != 0 || prototype->GetParameterCount() != count ||
      !prototype->HasOnlyUntypedParameters() || prototype->GetParameterLayout() == nullptr ||
      __atomic_load_n(&prototype->m_nCompiledEntry, __ATOMIC_RELAXED) != PLFunctionPrototype::kNoCompiledEntry ||
      context->GetMachine()->GetCompileOptions() != 0) {
    return false;
  }
  PLClass* returned = prototype->m_pReturnClass;
  if (returned != nullptr && returned != context->GetBuiltins().pVar) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (prototype->GetDefault(i) != nullptr) {
      return false;
    }
  }
  m_pCall = &call;
  return ReadBody(*prototype);
}

}  // namespace fused
}  // namespace Palimor
