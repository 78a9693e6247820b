// Palimor::PLContext: types as declarations and expressions name them: class
// paths, primitive type keywords, array dimensions and the generic forms
// HashMap<T> and Function<R,T,A...>.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

// Reads a type from the token stream speculatively: ParseTypeExpression and ParseDeclarationType
// give null with the cursor back at its start when the tokens name no type, so a caller can try
// another reading. ParseDeclarationType resolves the name through ParseTypeExpression, then adds
// array dimensions. A class symbol passes through ParseGenericType, which calls
// ParseDeclarationType again for its arguments, so generic forms nest. The nested calls share
// m_nPendingGreater and m_nGenericDepth to split ">>" and ">>>" between them. ParseTypeExpression
// returns a reference the caller must release; the functions returning PLClass* hand out none.
PLObject* PLContext::ParseTypeExpression(PLCodeStream& code) {
  int32_t saved = code.GetCursor();
  PLCode* token = code.Next();
  if (token != nullptr && token->m_nKind == PLCode::kindKeyword) {
    int32_t keyword = static_cast<PLCodeControl*>(token)->m_nKeyword;
    if (keyword >= keywordBoolean && keyword <= keywordDouble && m_builtins.primitives[keyword - keywordBoolean] != nullptr) {
      return PLObject::Retain(m_builtins.primitives[keyword - keywordBoolean]);
    }
    code.SetCursor(saved);
    return nullptr;
  }
  if (token == nullptr || token->m_nKind != PLCode::kindSymbol) {
    code.SetCursor(saved);
    return nullptr;
  }
  auto* symbol = static_cast<PLCodeSymbol*>(token);
  PLObject* found = nullptr;
  // A class wins over a variable of the same name, and only a class may take a '<', so after a
  // variable it stays unread.
  if (PLClass* type = FindSymbolClass(symbol)) {
    found = PLObject::Retain(ParseGenericType(code, type));
  } else {
    found = FindVariable(symbol);
  }
  if (PLObject* end = FollowMemberPath(code, found)) {
    return end;
  }
  code.SetCursor(saved);
  return nullptr;
}

// Takes over the reference in found: it is either returned or released once the next member has
// been fetched from it. A missing member ends the path with null.
PLObject* PLContext::FollowMemberPath(PLCodeStream& code, PLObject* found) {
  while (found != nullptr) {
    int32_t before = code.GetCursor();
    if (code.NextOperator(operatorMember) == nullptr && code.NextOperator(operatorScope) == nullptr) {
      return found;
    }
    PLCodeSymbol* member = code.NextSymbol(nullptr);
    if (member == nullptr) {
      // A '.' or '::' without a name after it is left unread, and the path so far is the result.
      code.SetCursor(before);
      return found;
    }
    PLObject* next = found->GetMember(this, member->m_strName.GetString());
    ReleaseObject(found);
    found = next;
  }
  return nullptr;
}

PLClass* PLContext::ParseDeclarationType(PLCodeStream& code) {
  int32_t saved = code.GetCursor();
  PLObject* found = ParseTypeExpression(code);
  // Dereferencing lets a variable that refers to a class serve as a type name.
  PLObject* target = found != nullptr ? found->Dereference() : nullptr;
  if (target == nullptr || target->GetTypeCode() != typeClass) {
    ReleaseObject(found);
    code.SetCursor(saved);
    return nullptr;
  }
  // Classes live in the registry or in the namespace that declared them.
  auto* type = static_cast<PLClass*>(target);
  ReleaseObject(found);
  return ParseArrayDimensions(code, type);
}

PLClass* PLContext::ParseArrayDimensions(PLCodeStream& code, PLClass* type) {
  int32_t dimensions = 0;
  while (PLParenthesis* group = code.NextGroup(PLParenthesis::bracketSquare)) {
    // Raising does not end the loop: the remaining groups are still read and a class is still
    // returned, so failure shows only in the context's exception.
    if (group->m_tokens.GetLength() != 0) {
      RaiseException(u"配列型の記述に配列長が含まれています");
    }
    ++dimensions;
  }
  if (dimensions == 0 || m_pMachine == nullptr) {
    return type;
  }
  return m_pMachine->GetArrayClass(type, dimensions);
}

namespace {

// Takes one '>' closing a generic form: a '>' token, or the first of the
// '>' characters of ">>", ">>>" (owed to the outer forms).
bool CloseGeneric(PLCodeStream& code, int32_t& owed) {
  // In HashMap<HashMap<int>> the inner form reads ">>" and sets owed to 1; the outer form then
  // closes here, bringing it to 0 without reading a token.
  if (owed > 0) {
    --owed;
    return true;
  }
  if (code.NextOperator(operatorGreater) != nullptr) {
    return true;
  }
  if (code.NextOperator(operatorShiftRight) != nullptr) {
    owed = 1;
    return true;
  }
  if (code.NextOperator(operatorShiftRightUnsigned) != nullptr) {
    owed = 2;
    return true;
  }
  return false;
}

}  // namespace

PLClass* PLContext::ParseGenericType(PLCodeStream& code, PLClass* type) {
  if (m_pMachine == nullptr || (type != m_builtins.pHashMap && type != m_builtins.pFunction)) {
    return type;
  }
  int32_t saved = code.GetCursor();
  int32_t savedOwed = m_nPendingGreater;
  if (code.NextOperator(operatorLess) == nullptr) {
    return type;
  }
  ++m_nGenericDepth;
  PLClass* result = nullptr;
  if (type == m_builtins.pHashMap) {
    PLClass* value = ParseDeclarationType(code);
    if (value != nullptr && CloseGeneric(code, m_nPendingGreater)) {
      result = m_pMachine->GetHashMapClass(value);
    }
  } else {
    PLFunctionPrototype prototype;
    bool valid = true;
    if (code.NextKeyword(keywordVoid) == nullptr) {
      prototype.m_pReturnClass = ParseDeclarationType(code);
      valid = prototype.m_pReturnClass != nullptr;
    }
    // The second type is the this class and later ones are parameters: Function<int,Foo,int,int>
    // returns int, has this class Foo and parameters a0 and a1.
    if (valid && code.NextOperator(operatorComma) != nullptr) {
      prototype.m_pThisClass = ParseDeclarationType(code);
      valid = prototype.m_pThisClass != nullptr;
      while (valid && code.NextOperator(operatorComma) != nullptr) {
        PLClass* argument = ParseDeclarationType(code);
        valid = argument != nullptr;
        prototype.m_paramTypes.Add(argument);
        SSystem::SString name(u"a");
        name += SSystem::SString().FromInteger(prototype.m_paramNames.GetLength());
        prototype.m_paramNames.Add(new SSystem::SString(name));
      }
    }
    if (valid && CloseGeneric(code, m_nPendingGreater)) {
      result = m_pMachine->GetFunctionClass(&prototype);
    }
  }
  --m_nGenericDepth;
  // The outermost form must not leave a '>' owed.
  if (result == nullptr || (m_nGenericDepth == 0 && m_nPendingGreater != 0)) {
    code.SetCursor(saved);
    m_nPendingGreater = savedOwed;
    return type;
  }
  return result;
}

}  // namespace Palimor
