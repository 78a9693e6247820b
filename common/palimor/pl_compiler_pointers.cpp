// Typed pointers and structures in compiled functions, beyond what every
// object gets from the runtime: typed parameters of their classes, bound as
// the interpreter binds a typed parameter (a new variable of the class that
// the argument is assigned into, so that the callee's pointer views the
// caller's bytes without being the caller's object), ++ and -- of
// objects, which move a typed pointer's view, and the elements of typed
// pointers as the machine's memory.
//
// An element is addressed through a mapping of the pointer's view into the
// machine's heap (a handle : offset address) that the code takes at the
// element and gives back once the element is read or written; the variable
// stays the interpreter's object, which other code sharing it may move or
// re-aim between two elements. The machine keeps every access inside the
// view: one outside it faults, which the call raises as the interpreter's
// index error. The index is checked first against what any view can hold,
// so that its scaled value never leaves the mapping's handle.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_typed_array_pointer_class.h"
#include "common/system/s_limits.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_processor_isa.h"

namespace Palimor {

namespace QP = QYSZorvik2Processor;

namespace {

constexpr int32_t kPointerArgumentBase = 24;  // bp + 24: argument slot 0 (`this`)

// No view holds more bytes than a buffer may: an index at or past this
// many elements (or a negative one) is out of every view.
constexpr uint8_t kIndexBits = 28;
static_assert(SSystem::kMaxPalimorBufferBytes <= (1u << kIndexBits), "an index check must cover every view");

constexpr const char16_t* kIndexError = u"指標が範囲外です";
constexpr const char16_t* kIndexErrorClass = u"IndexOutOfBoundsException";

}  // namespace

bool PLCompiler::MappedAccessOf(int32_t kind, MappedAccess& access) {
  switch (kind) {
    case elementUint8: access = {QP::TYPE_UINT8, 0, false, kind}; return true;
    case elementInt8: access = {QP::TYPE_INT8, 0, false, kind}; return true;
    case elementUint16: access = {QP::TYPE_UINT16, 1, false, kind}; return true;
    case elementInt16: access = {QP::TYPE_INT16, 1, false, kind}; return true;
    case elementUint32: access = {QP::TYPE_UINT32, 2, false, kind}; return true;
    case elementInt32: access = {QP::TYPE_INT32, 2, false, kind}; return true;
    case elementInt64: access = {QP::TYPE_64, 3, false, kind}; return true;
    case elementFloat32: access = {QP::TYPE_FLOAT, 2, true, kind}; return true;
    case elementFloat64: access = {QP::TYPE_64, 3, true, kind}; return true;
    default: return false;
  }
}

// Variables of a fixed kind (a Uint8Pointer variable takes the kind of the
// pointer it is given).
bool PLCompiler::MappedElementOf(PLClass* type, MappedAccess& element) {
  auto* pointer = type != nullptr ? vkl_cast<PLTypedArrayPointerClass>(type) : nullptr;
  return pointer != nullptr && pointer->GetElementKind() != elementUint8 &&
         MappedAccessOf(pointer->GetElementKind(), element);
}

bool PLCompiler::IsTypedPointerClass(PLClass* type) {
  return type != nullptr && vkl_cast<PLTypedArrayPointerClass>(type) != nullptr;
}

bool PLCompiler::IsMappedPointerClass(PLClass* type) {
  MappedAccess element{};
  return MappedElementOf(type, element);
}

// o (the pointer, in a register) becomes the element index selects.
bool PLCompiler::EmitElementAddress(Operand& o, Operand& index) {
  MappedAccess element{};
  MappedElementOf(o.pClass, element);
  const int32_t address = EmitIndexOffset(index, 1u << element.shift);
  const int32_t mapping = address >= 0 ? AllocateTemporary() : -1;
  if (mapping < 0) {
    return false;
  }
  EmitRuntimeCall(u"__vpz_realize_pointer", {o.nRegister});
  EmitMove(mapping, QP::REG_ACC);
  Drop(o);
  EmitThrowIfZero(mapping, u"バッファポインタの構築に失敗しました");
  EmitBinary(QP::OP_ADD, address, mapping);
  SetMappedOperand(o, address, mapping, element);
  return true;
}

void PLCompiler::SetMappedOperand(Operand& o, int32_t address, int32_t mapping, const MappedAccess& access) {
  o.nKind = Operand::kindMemory;
  o.nRegister = address;
  o.nMapping = mapping;
  o.nAccess = access.type;
  o.nElementKind = access.kind;
  o.bConst = false;
  o.nType = access.real ? valueReal : valueInt64;
  o.nIntegerClass = kPlainInteger;
  o.bOwnsReference = false;
  o.pClass = nullptr;
}

// The element 0 of a new pointer of the element's kind at its address: what
// the interpreter hands on, which sees the stores made after it.
bool PLCompiler::BoxMapped(Operand& o) {
  if (o.bConst) {
    GiveUp();
    return false;
  }
  const int32_t klass = EmitObjectConstant(m_pContext->GetBuiltins().typedPointers[o.nElementKind]);
  if (klass < 0) {
    return false;
  }
  EmitRuntimeCall(u"__vpz_new_pointer", {klass, o.nRegister});
  FreeTemporary(klass);
  const int32_t pointer = TakeObjectResult();
  if (pointer < 0) {
    return false;
  }
  ReleaseMapping(o);
  FreeTemporary(o.nRegister);
  SetObjectResult(o, pointer);
  Operand first;
  first.nKind = Operand::kindConstant;
  return CompilePairCall(o, first, u"__vpz_get_element_as");
}

// A register holding index × size (index dropped); an index outside every
// view raises the interpreter's index error first, so that the offset never
// leaves a mapping's handle.
int32_t PLCompiler::EmitIndexOffset(Operand& index, uint32_t size) {
  if (!Materialize(index)) {
    return -1;
  }
  const int32_t offset = AllocateTemporary();
  if (offset < 0) {
    return -1;
  }
  EmitMove(offset, index.nRegister);
  Drop(index);
  EmitOutOfViewCheck(offset);
  const auto r = static_cast<uint8_t>(offset);
  if ((size & (size - 1)) == 0) {
    uint8_t shift = 0;
    while ((1u << shift) < size) {
      ++shift;
    }
    Emit({QP::OP_SLL_IMM, r, r, shift});
  } else {
    Emit({QP::OP_MUL_IMM, r, r});
    EmitWord(size);
  }
  if (size > 8) {
    EmitOutOfViewCheck(offset);
  }
  return offset;
}

void PLCompiler::EmitOutOfViewCheck(int32_t reg) {
  const int32_t t = AllocateTemporary();
  if (t < 0) {
    return;
  }
  const auto a = static_cast<uint8_t>(t);
  EmitMove(t, reg);
  Emit({QP::OP_SRL_IMM, a, a, kIndexBits});
  EmitBinary(QP::OP_CMP_NE, t, QP::REG_ZERO);
  const uint32_t inside = EmitJumpIfFalse(t);
  FreeTemporary(t);
  EmitThrow(kIndexError, kIndexErrorClass);
  Patch(inside, m_pMaker->GetCodePosition());
}

void PLCompiler::EmitIndexErrorIfZero(int32_t reg) { EmitThrowIfZero(reg, kIndexError, kIndexErrorClass); }

void PLCompiler::ReleaseMapping(Operand& o) {
  if (o.nMapping < 0) {
    return;
  }
  EmitRuntimeCall(u"__vpz_release_ptr_ref", {o.nMapping});
  FreeTemporary(o.nMapping);
  o.nMapping = -1;
}

bool PLCompiler::LoadMapped(Operand& o) {
  m_pMaker->EmitLoad(static_cast<uint8_t>(o.nRegister), o.nAccess, static_cast<uint32_t>(o.nRegister), 0, -1);
  ReleaseMapping(o);
  o.nKind = Operand::kindRegister;
  return true;
}

bool PLCompiler::ProbeMapped(Operand& o) {
  const int32_t probe = AllocateTemporary();
  if (probe < 0) {
    return false;
  }
  m_pMaker->EmitLoad(static_cast<uint8_t>(probe), o.nAccess, static_cast<uint32_t>(o.nRegister), 0, -1);
  FreeTemporary(probe);
  return true;
}

bool PLCompiler::StoreMapped(Operand& o, Operand& value) {
  if (!Convert(value, o.nType)) {
    return false;
  }
  m_pMaker->EmitStore(static_cast<uint8_t>(value.nRegister), o.nAccess, static_cast<uint32_t>(o.nRegister), 0);
  Drop(value);
  return true;
}

// The element is reached before the value runs, as the interpreter takes
// the element first: an index outside the view raises before the value's
// side effects. Values the element's kind does not take as they are stay
// interpreted.
bool PLCompiler::CompileMappedAssignment(Operand& o, Operand& value, int32_t op) {
  const bool integer = value.nType == valueInt64 || IsNarrowInteger(value.nType);
  if (o.bConst || value.nType == valueObject || value.nType == valueBoolean || (o.nType != valueReal && !integer)) {
    GiveUp();
    return false;
  }
  const int32_t base = CompoundAssignmentBase(op);
  if (base < 0) {
    return StoreMapped(o, value);
  }
  Operand current;
  if (!NewRegisterOperand(current, o.nType)) {
    return false;
  }
  m_pMaker->EmitLoad(static_cast<uint8_t>(current.nRegister), o.nAccess, static_cast<uint32_t>(o.nRegister), 0, -1);
  if (!CompileBinary(current, value, base)) {
    return false;
  }
  if (current.nType != o.nType) {
    GiveUp();
    return false;
  }
  return StoreMapped(o, current);
}

// ++ and -- of an integer element; the postfix form answers the value from
// before.
bool PLCompiler::CompileMappedIncrement(Operand& o, int32_t op, bool postfix) {
  if (o.bConst || o.nType != valueInt64) {
    GiveUp();
    return false;
  }
  const int32_t before = AllocateTemporary();
  if (before < 0) {
    return false;
  }
  m_pMaker->EmitLoad(static_cast<uint8_t>(before), o.nAccess, static_cast<uint32_t>(o.nRegister), 0, -1);
  Operand updated;
  if (!NewRegisterOperand(updated, valueInt64)) {
    return false;
  }
  Emit({QP::OP_ADD_IMM, static_cast<uint8_t>(updated.nRegister), static_cast<uint8_t>(before)});
  EmitWord(op == operatorIncrement ? 1u : 0xFFFFFFFFu);
  if (!StoreMapped(o, updated) || !LoadMapped(o)) {
    return false;
  }
  if (postfix) {
    EmitMove(o.nRegister, before);
  }
  FreeTemporary(before);
  return true;
}

// What the interpreter's == and != of a typed pointer give: the view's own
// equality (the same bytes of the same buffer, the same kind).
bool PLCompiler::CompilePointerEquality(Operand& o, Operand& right, int32_t op) {
  if (!Box(o) || !Box(right)) {
    return false;
  }
  EmitRuntimeCall(op == operatorEqual ? u"__vpz_ptr_operator_equal" : u"__vpz_ptr_operator_not_equal",
                  {o.nRegister, right.nRegister});
  const int32_t result = AllocateTemporary();
  if (result < 0) {
    return false;
  }
  EmitMove(result, QP::REG_ACC);
  Drop(right);
  Drop(o);
  o.nKind = Operand::kindRegister;
  o.nRegister = result;
  o.nType = valueBoolean;
  o.pClass = nullptr;
  return true;
}

bool PLCompiler::IsPointerParameter(int32_t index) const {
  PLClass* type = m_pPrototype->m_paramTypes[index];
  return AllowsObjects() && type != nullptr && vkl_cast<PLTypedArrayPointerClass>(type) != nullptr;
}

void PLCompiler::DeclarePointerParameter(int32_t index) {
  Variable* variable = DeclareObjectVariable(*m_pPrototype->m_paramNames[index]);
  if (variable != nullptr) {
    variable->pClass = m_pPrototype->m_paramTypes[index];
  }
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
  const char16_t* call = op == operatorDecrement ? u"__vpz_operator_decrement" : u"__vpz_operator_increment";
  if (!postfix) {
    EmitRuntimeCall(call, {o.nRegister});
    return TakeCallResult(o);
  }
  EmitRuntimeCall(u"__vpz_clone_object", {o.nRegister});
  const int32_t before = TakeObjectResult();
  if (before < 0) {
    return false;
  }
  EmitRuntimeCall(call, {o.nRegister});
  if (!TakeCallResult(o)) {
    return false;
  }
  Drop(o);
  SetObjectResult(o, before);
  return true;
}

// `new T(length)` with an integer: new zero bytes mapped whole, the count
// checked as the class's constructor checks it; `new T(...)` with other
// arguments: the class's constructor, whose pointer's view is mapped. In
// both the pointer the code goes on with is the class's pointer viewing the
// mapping.
bool PLCompiler::CompileNewPointer(Operand& o, PLClass* type, PLParenthesis* group) {
  std::vector<Operand> args;
  if (group != nullptr && group->m_tokens.GetLength() != 0) {
    PLCodeStream inner(group);
    Operand first;
    if (!CompileExpression(first, inner, g_operatorTable[operatorComma].nBinary)) {
      return false;
    }
    if (inner.Peek() == nullptr && (first.nType == valueInt64 || IsNarrowInteger(first.nType))) {
      if (!EmitPointerByteCount(first, type)) {
        return false;
      }
      EmitRuntimeCall(u"__vpz_create_pointer", {first.nRegister});
      Drop(first);
      const int32_t address = AllocateTemporary();
      if (address < 0) {
        return false;
      }
      EmitMove(address, QP::REG_ACC);
      EmitExceptionCheck();
      return EmitPointerOfMapping(o, type, address);
    }
    bool more = false;
    if (!Box(first)) {
      return false;
    }
    args.push_back(first);
    if (!NextArgument(inner, more) || (more && !CompileArgumentsFrom(inner, args, valueObject))) {
      return false;
    }
  }
  const int32_t klass = EmitObjectConstant(type);
  const int32_t count = AllocateTemporary();
  if (klass < 0 || count < 0) {
    return false;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(count), static_cast<int64_t>(args.size()));
  std::vector<int32_t> slots = {klass, count};
  for (const Operand& arg : args) {
    slots.push_back(arg.nRegister);
  }
  EmitRuntimeCallRegisters(u"__vpz_new_Pointer", slots);
  const int32_t address = AllocateTemporary();
  if (address < 0) {
    return false;
  }
  EmitMove(address, QP::REG_ACC);
  EmitExceptionCheck();
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    Drop(*it);
  }
  FreeTemporary(count);
  FreeTemporary(klass);
  return EmitPointerOfMapping(o, type, address);
}

bool PLCompiler::EmitPointerByteCount(Operand& o, PLClass* type) {
  if (!Materialize(o)) {
    return false;
  }
  const uint32_t size = vkl_cast<PLTypedArrayPointerClass>(type)->GetElementSize();
  uint8_t shift = 0;
  while ((1u << shift) < size) {
    ++shift;
  }
  const int32_t t = AllocateTemporary();
  if (t < 0) {
    return false;
  }
  const auto r = static_cast<uint8_t>(o.nRegister);
  // The constructor counts the low 32 bits, signed.
  EmitBinary(QP::OP_SX_DQ, o.nRegister, o.nRegister);
  Emit({QP::OP_SLL_IMM, r, r, shift});
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(t), SSystem::kMaxPalimorBufferBytes);
  EmitBinary(QP::OP_CMP_GE, t, o.nRegister);
  const uint32_t small = EmitJumpIfTrue(t);
  EmitThrow(u"ポインタの要素数が負数か大きすぎます", u"IllegalArgumentException");
  Patch(small, m_pMaker->GetCodePosition());
  EmitMove(t, o.nRegister);
  EmitBinary(QP::OP_CMP_LT, t, QP::REG_ZERO);
  const uint32_t positive = EmitJumpIfFalse(t);
  EmitThrow(u"ポインタの要素数が負数か大きすぎます", u"IllegalArgumentException");
  Patch(positive, m_pMaker->GetCodePosition());
  FreeTemporary(t);
  o.nIntegerClass = kPlainInteger;
  return true;
}

bool PLCompiler::EmitPointerOfMapping(Operand& o, PLClass* type, int32_t address) {
  const int32_t klass = EmitObjectConstant(type);
  if (klass < 0) {
    return false;
  }
  EmitRuntimeCall(u"__vpz_new_pointer", {klass, address});
  FreeTemporary(klass);
  const int32_t result = AllocateTemporary();
  if (result < 0) {
    return false;
  }
  EmitMove(result, QP::REG_ACC);
  EmitRuntimeCall(u"__vpz_release_ptr_ref", {address});
  m_owned.push_back(result);
  EmitExceptionCheck();
  FreeTemporary(address);
  SetObjectResult(o, result);
  return true;
}

}  // namespace Palimor
