// Palimor::PLCompiler: calls of the class "Math" as machine instructions.
// Only the functions whose instruction computes what the native computes
// are taken (the machine's functions call the same library routines; its
// conversion rounds as the native's does); floor, atan and log10 differ at
// the edges (huge values, the last bit) and stay interpreted with the rest.
#include <cmath>

#include "common/palimor/classes/pl_math_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_processor_isa.h"

namespace Palimor {

namespace {

namespace QPM = QYSZorvik2Processor;

// The form settles three things together: how many arguments a call takes, how constants fold and
// which instructions are emitted. A new form needs a case in FoldMath and in the switch of
// CompileMathCall, and in MathArgumentCount when it takes two arguments.
enum class MathForm { unary, binary, round, rint, max, min };

// The function pointers serve only the folding of constants; emitted code uses the operation or a
// sequence chosen by the form. A pointer stays null where FoldMath never calls it for that form.
struct MathIntrinsic {
  const char16_t* name;
  MathForm form;
  uint8_t operation;  // of OP_MATH, for unary and binary
  double (*unary)(double);
  double (*binary)(double, double);
};

// Each lambda has to agree with the instructions emitted for its row, or a call would change its
// value when its arguments become literals. That is why max and min are written as one comparison:
// max(NaN, 1) gives 1 and max(1, NaN) gives NaN both ways.
const MathIntrinsic kMathIntrinsics[] = {
    {u"abs", MathForm::unary, QPM::MATH_FABS, [](double a) { return std::fabs(a); }, nullptr},
    {u"sqrt", MathForm::unary, QPM::MATH_FSQRT, [](double a) { return std::sqrt(a); }, nullptr},
    {u"sin", MathForm::unary, QPM::MATH_FSIN, [](double a) { return std::sin(a); }, nullptr},
    {u"cos", MathForm::unary, QPM::MATH_FCOS, [](double a) { return std::cos(a); }, nullptr},
    {u"tan", MathForm::unary, QPM::MATH_FTAN, [](double a) { return std::tan(a); }, nullptr},
    {u"asin", MathForm::unary, QPM::MATH_FASIN, [](double a) { return std::asin(a); }, nullptr},
    {u"acos", MathForm::unary, QPM::MATH_FACOS, [](double a) { return std::acos(a); }, nullptr},
    {u"log", MathForm::unary, QPM::MATH_FLOG, [](double a) { return std::log(a); }, nullptr},
    {u"pow", MathForm::binary, QPM::MATH_FPOW, nullptr, [](double a, double b) { return std::pow(a, b); }},
    {u"atan2", MathForm::binary, QPM::MATH_FATAN, nullptr, [](double a, double b) { return std::atan2(a, b); }},
    {u"round", MathForm::round, 0, nullptr, nullptr},
    {u"rint", MathForm::rint, 0, nullptr, nullptr},
    {u"max", MathForm::max, 0, nullptr, [](double a, double b) { return a > b ? a : b; }},
    {u"min", MathForm::min, 0, nullptr, [](double a, double b) { return a < b ? a : b; }},
};

const MathIntrinsic* FindMathIntrinsic(const SSystem::SString& name) {
  for (const MathIntrinsic& intrinsic : kMathIntrinsics) {
    if (name == intrinsic.name) {
      return &intrinsic;
    }
  }
  return nullptr;
}

int32_t MathArgumentCount(MathForm form) {
  return form == MathForm::binary || form == MathForm::max || form == MathForm::min ? 2 : 1;
}

// Whatever is not real is read as an integer, so callers check with IsNumberConstant first.
// Integers beyond 2^53 in magnitude may round here.
double ConstantReal(const PLCompiler::Operand& o) {
  return o.nType == PLCompiler::valueReal ? o.dReal : static_cast<double>(o.nInteger);
}

// For a form of one argument b is ignored. The default case takes binary, max and min, whose rows
// must therefore have a binary function.
void FoldMath(PLCompiler::Operand& o, const MathIntrinsic& intrinsic, double a, double b) {
  o.nKind = PLCompiler::Operand::kindConstant;
  o.nType = PLCompiler::valueReal;
  switch (intrinsic.form) {
    case MathForm::unary: o.dReal = intrinsic.unary(a); break;
    case MathForm::round:
      o.nType = PLCompiler::valueInt64;
      o.nInteger = PLMathClass::RoundToInteger(a);
      break;
    // Through an integer and back, as the emitted pair of conversions does.
    case MathForm::rint: o.dReal = static_cast<double>(PLMathClass::RoundToInteger(a)); break;
    default: o.dReal = intrinsic.binary(a, b); break;
  }
}

// Literals, commas and signs only: the arguments fold.
bool IsConstantToken(PLCode* token) {
  // Literals of every type pass here, strings too; the folded operands are tested for being
  // numbers afterwards.
  if (token->m_nKind == PLCode::kindLiteral) {
    return true;
  }
  if (token->m_nKind != PLCode::kindOperator) {
    return false;
  }
  const int32_t op = static_cast<PLCodeOperator*>(token)->m_nOperator;
  return op == operatorComma || op == operatorMinus || op == operatorPlus;
}

bool IsNumberConstant(const PLCompiler::Operand& o) {
  return o.nKind == PLCompiler::Operand::kindConstant && o.nType != PLCompiler::valueObject &&
         o.nType != PLCompiler::valueBoolean;
}

}  // namespace

// The global "Math" must be the machine's Math class and the member its
// native function (a script may have put something else there).
bool PLCompiler::IsMathFunction(const char16_t* name) {
  PLVirtualMachine* machine = m_pContext->GetMachine();
  PLObject* global = machine->GetMember(m_pContext, u"Math");
  PLClass* math = machine->FindClass(u"Math");
  // A missing global does not count as shadowing. The comparison is made before the release, while
  // the reference is still held.
  const bool shadowed = global != nullptr && global != math;
  m_pContext->ReleaseObject(global);
  if (shadowed || vkl_cast<PLMathClass>(math) == nullptr) {
    return false;
  }
  PLObject* member = math->GetMember(m_pContext, name);
  bool native = false;
  if (member != nullptr && member->GetTypeCode() == typeFunction) {
    auto* function = static_cast<PLFunctionObject*>(member);
    // With more than one prototype the call's target would depend on overload choice, so only a
    // sole native one is accepted.
    native = function->GetPrototypeCount() == 1 && function->GetPrototype(0)->m_pfnNative != nullptr;
  }
  m_pContext->ReleaseObject(member);
  return native;
}

// The stream stands just past the name "Math". On success o is either a folded constant or the
// first argument's register, now holding the result.
bool PLCompiler::CompileMathCall(Operand& o, PLCodeStream& code) {
  PLCode* dot = code.Next();
  PLCode* member = code.Next();
  PLCode* group = code.Next();
  if (dot == nullptr || dot->m_nKind != PLCode::kindOperator ||
      static_cast<PLCodeOperator*>(dot)->m_nOperator != operatorMember || member == nullptr ||
      member->m_nKind != PLCode::kindSymbol || group == nullptr || group->m_nKind != PLCode::kindGroup ||
      static_cast<PLParenthesis*>(group)->m_nBracket != PLParenthesis::bracketRound) {
    GiveUp();
    return false;
  }
  const SSystem::SString& name = static_cast<PLCodeSymbol*>(member)->m_strName;
  const MathIntrinsic* intrinsic = FindMathIntrinsic(name);
  // The table is searched first, so the script's globals are looked up only for names that have an
  // instruction.
  if (intrinsic == nullptr || !IsMathFunction(name.GetString())) {
    GiveUp();
    return false;
  }
  std::vector<Operand> args;
  PLCodeStream inner(static_cast<PLParenthesis*>(group));
  // An empty argument list is not constant; it goes on to the count check below.
  bool constant = static_cast<PLParenthesis*>(group)->m_tokens.GetLength() > 0;
  for (PLCode* token = inner.Next(); token != nullptr; token = inner.Next()) {
    constant = constant && IsConstantToken(token);
  }
  // Constant arguments fold: the same functions, now.
  if (constant) {
    // A second stream, as the scan has used up the first. The comma's precedence ends each
    // expression at the comma: for pow(2, -3) first becomes 2, Next takes the comma, second
    // becomes -3 and the call folds to 0.125.
    PLCodeStream literals(static_cast<PLParenthesis*>(group));
    Operand first;
    Operand second;
    if (!CompileExpression(first, literals, g_operatorTable[operatorComma].nBinary)) {
      return false;
    }
    if (MathArgumentCount(intrinsic->form) == 2 && literals.Next() != nullptr &&
        !CompileExpression(second, literals, g_operatorTable[operatorComma].nBinary)) {
      return false;
    }
    // Tokens left over mean too many arguments: sqrt(4, 9) stops at the comma, does not fold and
    // is refused by the count check.
    if (literals.Peek() == nullptr && IsNumberConstant(first) &&
        (MathArgumentCount(intrinsic->form) == 1 || IsNumberConstant(second))) {
      FoldMath(o, *intrinsic, ConstantReal(first), ConstantReal(second));
      return true;
    }
  }
  // The arguments are requested as reals because the instructions below work on doubles.
  if (!CompileArguments(static_cast<PLParenthesis*>(group), args, valueReal)) {
    return false;
  }
  if (static_cast<int32_t>(args.size()) != MathArgumentCount(intrinsic->form)) {
    GiveUp();  // the native takes missing arguments as 0.0
    return false;
  }
  const auto a = static_cast<uint8_t>(args[0].nRegister);
  switch (intrinsic->form) {
    case MathForm::unary:
      Emit({QPM::OP_MATH, intrinsic->operation, a, a});
      break;
    case MathForm::binary:
      Emit({QPM::OP_MATH, intrinsic->operation, a, static_cast<uint8_t>(args[1].nRegister)});
      break;
    case MathForm::round:
    case MathForm::rint:
      // The conversion leaves an integer in the register, which is round's answer; rint converts
      // it back, so 2.7 becomes 3 and then 3.0.
      EmitBinary(QPM::OP_CVT_F2I, a, a);
      if (intrinsic->form == MathForm::rint) {
        EmitBinary(QPM::OP_CVT_I2F, a, a);
      }
      break;
    case MathForm::max:
    case MathForm::min: {
      // b = (a > b) ? a : b (min: a < b): a NaN first gives b, a NaN
      // second NaN, as the native's one comparison does.
      const auto b = static_cast<uint8_t>(args[1].nRegister);
      // The comparison overwrites its left operand, so it works on a copy and a survives for the
      // masked move. For max(5, 3) the mask is set and b becomes 5; for max(3, 5) it is clear and
      // b keeps 5.
      EmitMove(QPM::REG_ACC, a);
      EmitBinary(intrinsic->form == MathForm::max ? QPM::OP_FCMP_GT : QPM::OP_FCMP_LT, QPM::REG_ACC, b);
      Emit({QPM::OP_MASKMOVE, b, a, QPM::REG_ACC});
      // The code after the switch hands out the first register and frees the second, so the result
      // has to end up in a.
      EmitMove(a, b);
      break;
    }
  }
  if (args.size() > 1) {
    Drop(args[1]);
  }
  // The first argument's register passes to o and is not dropped here; whoever uses o frees it.
  o = args[0];
  // The type must match what the register now holds: only round leaves an integer there.
  o.nType = intrinsic->form == MathForm::round ? valueInt64 : valueReal;
  o.nIntegerClass = kPlainInteger;
  return true;
}

}  // namespace Palimor
