// Members and elements of structures in compiled functions, read and
// written as the machine's memory: a path from a local or parameter
// declared with a structure class (`s.a`, `s[i].a`, `s.inner.v[k]`) that
// ends at a number becomes that number's address in a mapping of the
// view, and each embedded array or structure on the way a bounded mapping
// of its bytes, so that the machine keeps every access inside what the
// interpreter's member would view.
//
// The whole path is read before any code is made: a path the mappings
// cannot give the interpreter's answer for (a member hidden by a function
// of its name, a private or constant one, an embedded value taken whole, a
// number followed by a member or a call) stays on the runtime's objects.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_typed_array_pointer_class.h"
#include "common/palimor/pl_types.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_processor_isa.h"

namespace Palimor {

namespace QP = QYSZorvik2Processor;

namespace {

constexpr const char16_t* kMemberViewError = u"不正な構造体ポインタのメンバ参照です";

// What may follow the number a path ends at: anything but a member, a
// scope member, an element or a call of it.
bool EndsPath(PLCode* token) {
  if (token == nullptr) {
    return true;
  }
  if (token->m_nKind == PLCode::kindGroup) {
    return false;
  }
  return !(token->m_nKind == PLCode::kindOperator &&
           (static_cast<PLCodeOperator*>(token)->m_nOperator == operatorMember ||
            static_cast<PLCodeOperator*>(token)->m_nOperator == operatorScope));
}

// A store into what comes before: an assignment, ++ or --.
bool IsStoreAfter(PLCode* token) {
  if (token == nullptr || token->m_nKind != PLCode::kindOperator) {
    return false;
  }
  const int32_t op = static_cast<PLCodeOperator*>(token)->m_nOperator;
  return (g_operatorTable[op].nFlags & operatorKindAssignment) != 0 || op == operatorIncrement ||
         op == operatorDecrement;
}

// The member of a structure class that a path reads through the mapping:
// found, without access flags but constancy (private and protected members
// keep the interpreter's checks), and not one a function of the class
// hides.
const PLStructuredPointerClass::Member* PathMemberOf(PLClass* type, PLCode* symbol) {
  PLStructuredPointerClass* structure = AsStructureClass(type);
  if (structure == nullptr || symbol == nullptr || symbol->m_nKind != PLCode::kindSymbol) {
    return nullptr;
  }
  const SSystem::SString& name = static_cast<PLCodeSymbol*>(symbol)->m_strName;
  const PLStructuredPointerClass::Member* member = structure->FindMember(name.GetString());
  if (member == nullptr || (member->flags & ~uint32_t{modifierConst}) != 0 ||
      structure->FindFunction(name.GetString()) != nullptr) {
    return nullptr;
  }
  return member;
}

}  // namespace

bool PLCompiler::IsMappedStructurePath(const Operand& o, PLCodeStream code) const {
  if (o.nKind != Operand::kindVariable || !AllowsObjects() || AsStructureClass(o.pClass) == nullptr) {
    return false;
  }
  PLClass* type = o.pClass;
  for (;;) {
    PLCode* token = code.Next();
    if (IsOperatorCode(token, operatorMember)) {
      const PLStructuredPointerClass::Member* member = PathMemberOf(type, code.Next());
      if (member == nullptr) {
        return false;
      }
      if (IsScalarElement(member->kind)) {
        // A constant member refuses a store as the interpreter's object.
        return EndsPath(code.Peek()) && ((member->flags & modifierConst) == 0 || !IsStoreAfter(code.Peek()));
      }
      type = member->type;
      if (type == nullptr || !IsTypedPointerClass(type)) {
        return false;
      }
      continue;
    }
    PLParenthesis* group = GroupCode(token, PLParenthesis::bracketSquare);
    if (group == nullptr || group->m_tokens.GetLength() == 0) {
      return false;
    }
    const int32_t kind = vkl_cast<PLTypedArrayPointerClass>(type)->GetElementKind();
    if (IsScalarElement(kind)) {
      return EndsPath(code.Peek());
    }
    PLStructuredPointerClass* structure = AsStructureClass(type);
    if (kind != elementStructure || structure == nullptr || structure->GetSize() == 0 ||
        !IsOperatorCode(code.Peek(), operatorMember)) {
      return false;
    }
  }
}

// The path after the variable o, already read by IsMappedStructurePath.
// The variable's view is mapped first; a variable that holds no pointer
// raises what the interpreter raises at the path's first step.
bool PLCompiler::CompileStructurePath(Operand& o, PLCodeStream& code) {
  MappedPath path{AllocateTemporary(), o.pClass, false};
  if (path.mapping < 0 || !Materialize(o)) {
    return false;
  }
  EmitRuntimeCall(u"__vpz_realize_pointer", {o.nRegister});
  EmitMove(path.mapping, QP::REG_ACC);
  const int32_t test = AllocateTemporary();
  if (test < 0) {
    return false;
  }
  EmitMove(test, path.mapping);
  EmitBinary(QP::OP_CMP_NE, test, QP::REG_ZERO);
  const uint32_t mapped = EmitJumpIfTrue(test);
  FreeTemporary(test);
  PLCodeStream ahead = code;
  if (IsOperatorCode(ahead.Next(), operatorMember)) {
    const int32_t name = EmitTextConstant(static_cast<PLCodeSymbol*>(ahead.Next())->m_strName);
    if (name < 0) {
      return false;
    }
    EmitRuntimeCall(u"__vpz_member_of", {o.nRegister, name});
    FreeTemporary(name);
  } else {
    EmitRuntimeCall(u"__vpz_element_base", {o.nRegister});
  }
  EmitThrow(u"バッファポインタの構築に失敗しました");
  Patch(mapped, m_pMaker->GetCodePosition());
  Drop(o);
  for (bool ended = false; !ended;) {
    PLCode* token = code.Next();
    const bool compiled = IsOperatorCode(token, operatorMember)
                              ? CompileMappedMember(o, path, code.Next(), ended)
                              : CompileMappedElement(o, path, GroupCode(token, PLParenthesis::bracketSquare), ended);
    if (!compiled) {
      return false;
    }
  }
  return true;
}

// `.name` of the structure path: a number becomes o, the memory at its
// offset; an embedded array or structure the path's new mapping.
bool PLCompiler::CompileMappedMember(Operand& o, MappedPath& path, PLCode* symbol, bool& ended) {
  const PLStructuredPointerClass::Member* member = PathMemberOf(path.type, symbol);
  if (member == nullptr) {
    GiveUp();
    return false;
  }
  if (!path.full && !EmitStructureViewCheck(path.mapping, AsStructureClass(path.type)->GetSize())) {
    return false;
  }
  if (IsScalarElement(member->kind)) {
    const int32_t address = AllocateTemporary();
    if (address < 0) {
      return false;
    }
    Emit({QP::OP_ADD_IMM, static_cast<uint8_t>(address), static_cast<uint8_t>(path.mapping)});
    EmitWord(member->offset);
    ended = true;
    if (!EmitMappedScalar(o, path, member->kind, address)) {
      return false;
    }
    o.bConst = (member->flags & modifierConst) != 0;
    return true;
  }
  path.type = member->type;
  path.full = true;
  const int32_t start = AllocateTemporary();
  if (start < 0) {
    return false;
  }
  Emit({QP::OP_ADD_IMM, static_cast<uint8_t>(start), static_cast<uint8_t>(path.mapping)});
  EmitWord(member->offset);
  return EmitBoundWindow(path, start, member->size, false);
}

// `[index]` of the structure path: an element of an embedded array becomes
// o; a structure element the path's new mapping, of one element's bytes,
// all of which the view must hold.
bool PLCompiler::CompileMappedElement(Operand& o, MappedPath& path, PLParenthesis* group, bool& ended) {
  Operand index;
  PLCodeStream inner(group);
  if (group == nullptr || !CompileWholeExpression(index, inner)) {
    return false;
  }
  if (index.nType != valueInt64 && !IsNarrowInteger(index.nType)) {
    GiveUp();
    return false;
  }
  const int32_t kind = vkl_cast<PLTypedArrayPointerClass>(path.type)->GetElementKind();
  const bool scalar = IsScalarElement(kind);
  const uint32_t size = scalar ? GetElementKindInfo(kind).size : AsStructureClass(path.type)->GetSize();
  const int32_t offset = EmitIndexOffset(index, size);
  if (offset < 0) {
    return false;
  }
  EmitBinary(QP::OP_ADD, offset, path.mapping);
  if (scalar) {
    ended = true;
    return EmitMappedScalar(o, path, kind, offset);
  }
  path.full = true;
  return EmitBoundWindow(path, offset, size, true);
}

bool PLCompiler::EmitMappedScalar(Operand& o, MappedPath& path, int32_t kind, int32_t address) {
  MappedAccess access{};
  if (!MappedAccessOf(kind, access)) {
    GiveUp();
    return false;
  }
  SetMappedOperand(o, address, path.mapping, access);
  return true;
}

// The interpreter reads a member only of a view that holds the whole
// structure: a window at the structure's end must exist.
bool PLCompiler::EmitStructureViewCheck(int32_t mapping, uint32_t size) {
  const int32_t end = AllocateTemporary();
  const int32_t window = AllocateTemporary();
  if (end < 0 || window < 0) {
    return false;
  }
  Emit({QP::OP_ADD_IMM, static_cast<uint8_t>(end), static_cast<uint8_t>(mapping)});
  EmitWord(size);
  EmitRuntimeCall(u"__vpz_bound_pointer", {end, QP::REG_ZERO});
  EmitMove(window, QP::REG_ACC);
  EmitThrowIfZero(window, kMemberViewError);
  EmitRuntimeCall(u"__vpz_release_ptr_ref", {window});
  FreeTemporary(window);
  FreeTemporary(end);
  return true;
}

// The path goes on in a new mapping of size bytes from the address in start
// (freed here), inside the mapping it gives back. An element's window must
// hold the whole element: one cut at the view's end raises the
// interpreter's index error when its last byte is read.
bool PLCompiler::EmitBoundWindow(MappedPath& path, int32_t start, uint32_t size, bool element) {
  const int32_t length = AllocateTemporary();
  const int32_t window = AllocateTemporary();
  if (length < 0 || window < 0) {
    return false;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(length), size);
  EmitRuntimeCall(u"__vpz_bound_pointer", {start, length});
  EmitMove(window, QP::REG_ACC);
  FreeTemporary(start);
  if (element) {
    EmitIndexErrorIfZero(window);
    m_pMaker->EmitLoad(static_cast<uint8_t>(length), QP::TYPE_UINT8, static_cast<uint32_t>(window),
                       static_cast<int32_t>(size - 1), -1);
  } else {
    EmitThrowIfZero(window, u"バッファポインタの構築に失敗しました");
  }
  FreeTemporary(length);
  EmitRuntimeCall(u"__vpz_release_ptr_ref", {path.mapping});
  EmitMove(path.mapping, window);
  FreeTemporary(window);
  return true;
}

}  // namespace Palimor
