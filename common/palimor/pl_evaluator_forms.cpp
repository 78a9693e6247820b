// Palimor::PLContext: the evaluator's special forms (new, super, array and
// object literals, argument lists, function literals), the operator
// application and the evaluation of text.
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_placeholder.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_source_parser.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_parser_error.h"

namespace Palimor {

namespace {

// The one class every value of a literal has (every non-null one when null
// values are skipped), or null.
class UniformClass {
 public:
  // skipNull decides what a null value does: with false (array literals) it makes the set mixed,
  // with true (object literals) it is passed over.
  explicit UniformClass(bool skipNull) : m_bSkipNull(skipNull) {}
  void Add(PLObject* value) {
    // References are followed first, so a variable counts with the class of what it holds. A
    // reference that leads to nothing counts as null.
    PLObject* target = value != nullptr ? value->Dereference() : nullptr;
    if (target == nullptr) {
      m_bMixed = m_bMixed || !m_bSkipNull;
      return;
    }
    PLClass* type = target->GetClass();
    // Mixed is final: nothing resets it, so Get() answers null from then on, even if later values
    // agree again. Integer, String, Integer therefore ends as null.
    if (type == nullptr || (m_pClass != nullptr && m_pClass != type)) {
      m_bMixed = true;
    } else {
      m_pClass = type;
    }
  }
  PLClass* Get() const { return m_bMixed ? nullptr : m_pClass; }

 private:
  PLClass* m_pClass = nullptr;
  bool m_bMixed = false;
  bool m_bSkipNull;
};

}  // namespace

// Handles three forms by what the type expression yields: a class without brackets makes an
// instance, a class with brackets makes an array, and another object acts as a prototype-style
// constructor. The type and the argument array are owned here and released at the end on each path
// that gets past the type check.
PLObject* PLContext::EvaluateNew(PLCodeStream& code) {
  PLObject* type = ParseTypeExpression(code);
  if (type == nullptr) {
    if (m_pException == nullptr) {
      RaiseException(u"new 演算子の型指定が不正です");
    }
    return nullptr;
  }
  int32_t dimensions = 0;
  PLParenthesis* first = nullptr;
  // Each '[ ]' group adds a dimension, but only the first one's contents are read later. For new
  // T[3][] this gives dimensions = 2 and first pointing at the group with the 3.
  while (PLParenthesis* group = code.NextGroup(PLParenthesis::bracketSquare)) {
    if (dimensions++ == 0) {
      first = group;
    }
  }
  // The argument array is made even when no '( )' follows, so constructors get an empty array, not
  // null.
  PLObject* arguments = NewArray(PLArray::kUnlimited, nullptr);
  if (PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound)) {
    EvaluateArguments(arguments, group);
  }
  PLObject* result = nullptr;
  PLObject* target = type->Dereference();
  // Arguments may have raised an exception while being evaluated. Nothing is constructed then, and
  // the exception already pending is kept in place of the type error.
  if (m_pException != nullptr || target == nullptr) {
    if (m_pException == nullptr) {
      RaiseException(u"new 演算子の型指定が不正です");
    }
  } else if (target->GetTypeCode() == typeClass) {
    auto* klass = static_cast<PLClass*>(target);
    if (dimensions == 0) {
      result = klass->NewInstance(this, arguments);
    } else {
      // Unlimited is the default: empty brackets, or a length expression that yields null or a
      // non-integer, leave it unchanged.
      uint32_t length = PLArray::kUnlimited;
      if (first->m_tokens.GetLength() != 0) {
        PLCodeStream inner(first);
        PLObject* value = Evaluate(inner, 0);
        int64_t integer;
        if (value != nullptr && value->IsInteger() && value->GetInteger(integer)) {
          length = static_cast<uint32_t>(integer);
        }
        ReleaseObject(value);
      }
      // The element class is the type with one dimension fewer. For new T[3][] the result is an
      // array of 3 whose elements have the class GetArrayClass(T, 1); for new T[3] the element
      // class is T itself.
      PLClass* element = dimensions > 1 && m_pMachine != nullptr ? m_pMachine->GetArrayClass(klass, dimensions - 1) : klass;
      // A fixed length stores at most the cap's elements; only the
      // unlimited form may name more.
      if (length != PLArray::kUnlimited && length > SSystem::kMaxScriptArrayLength) {
        PLArray::RaiseLengthCap(this);
      }
      // Checked again because both the length expression and the cap test above can have raised;
      // no array is allocated then.
      if (m_pException == nullptr) {
        result = NewArray(length, element);
      }
    }
  } else if (dimensions != 0) {
    RaiseException(u"new で配列型の指定が不正です");
  } else {
    // The new object starts as a clone of the constructor's "prototype" member, so later changes
    // to the instance's own members are made on a separate object. Without such a member an empty
    // dynamic object is used. The member's reference is released only after the clone is made.
    PLObject* prototype = target->GetMember(this, u"prototype");
    PLObject* model = prototype != nullptr ? prototype->Dereference() : nullptr;
    result = model != nullptr ? model->Clone(this) : new PLDynamicObject(nullptr, typeDynamicObject);
    ReleaseObject(prototype);
    if (target->GetTypeCode() == typeFunction && result != nullptr) {
      // The function runs with the new object as its this. A non-null return value replaces that
      // object, which is then released; a null one keeps it.
      PLObject* returned = CallFunctionWithArray(static_cast<PLFunctionObject*>(target), result, arguments, false, nullptr);
      if (returned != nullptr) {
        ReleaseObject(result);
        result = returned;
      }
    }
  }
  ReleaseObject(arguments);
  ReleaseObject(type);
  return result;
}

// Accepts super(...) to run the base constructor on the current object and super.name to look a
// member up from the base class. Both need a current this and a current class that has a base, so
// these are checked before any token is consumed.
PLObject* PLContext::EvaluateSuper(PLCodeStream& code) {
  if (m_pThis == nullptr) {
    RaiseException(u"this は存在しません");
    return nullptr;
  }
  PLClass* base = m_pCurrentClass != nullptr ? m_pCurrentClass->GetBaseClass() : nullptr;
  if (base == nullptr) {
    RaiseException(u"super は存在しません");
    return nullptr;
  }
  if (PLParenthesis* group = code.NextGroup(PLParenthesis::bracketRound)) {
    if (base->GetConstructor() == nullptr) {
      RaiseException(u"super クラスにコンストラクタは存在しません");
      return nullptr;
    }
    PLObject* arguments = NewArray(PLArray::kUnlimited, nullptr);
    EvaluateArguments(arguments, group);
    PLObject* result = nullptr;
    if (m_pException == nullptr) {
      // The base constructor gets m_pThis, the object already under construction, so no second
      // instance is made. It is skipped when an argument raised.
      result = CallFunctionWithArray(base->GetConstructor(), m_pThis, arguments, false, nullptr);
    }
    ReleaseObject(arguments);
    return result;
  }
  PLCodeSymbol* symbol = nullptr;
  if (code.NextOperator(operatorMember) != nullptr) {
    symbol = code.NextSymbol(nullptr);
  }
  if (symbol == nullptr) {
    RaiseException(u"super メンバが指定されていません");
    return nullptr;
  }
  const char16_t* name = symbol->m_strName.GetString();
  // A member of the base class itself is tried before its functions, so it wins when both have the
  // name. The container tells a following call what the member was taken from: here the base
  // class.
  if (PLObject* member = base->GetMember(this, name)) {
    SetMemberContainer(PLObject::Retain(base));
    return member;
  }
  if (PLObject* function = base->FindFunction(name)) {
    // For a function the container is the current object, not the base class, so that super.f()
    // works on this object with the base's code. FindFunction's result is retained because the
    // caller releases what it gets.
    SetMemberContainer(PLObject::Retain(m_pThis));
    return PLObject::Retain(function);
  }
  RaiseNamed(name, u" メンバが見つかりません");
  return nullptr;
}

PLObject* PLContext::EvaluateArrayLiteral(PLParenthesis* group) {
  auto* array = static_cast<PLArray*>(NewArray(PLArray::kUnlimited, nullptr));
  PLCodeStream code(group);
  UniformClass uniform(false);
  int32_t index = 0;
  bool any = false;
  while (code.Peek() != nullptr) {
    // Minimum precedence 1 stops the evaluation before a ',', which would otherwise be taken as
    // the comma operator and merge the elements into one.
    PLObject* element = Evaluate(code, 1);
    if (element == nullptr) {
      break;
    }
    uniform.Add(element);
    any = true;
    // uniform.Add must come before this call, since the element's reference is given away here.
    // What SetElement hands back is released at once.
    ReleaseObject(array->SetElement(this, index++, element));
    // A ',' is required only when more tokens follow, so a trailing one is accepted: [1, 2,] has
    // two elements.
    if (code.NextOperator(operatorComma) == nullptr && code.Peek() != nullptr) {
      RaiseException(u"配列要素が ',' が区切られていません");
      break;
    }
  }
  if (m_pException != nullptr) {
    ReleaseObject(array);
    return nullptr;
  }
  // Elements of one common class turn the literal into a typed array: [1, 2] gets the array class
  // of its element class, while [1, "a"] and [] stay untyped. The class is set after filling
  // because it is unknown until the last element has been seen.
  if (PLClass* element = any ? uniform.Get() : nullptr) {
    PLClass* arrayClass = m_pMachine != nullptr ? m_pMachine->GetArrayClass(element, 1) : nullptr;
    array->Configure(arrayClass != nullptr ? arrayClass : array->GetClass(), array->GetLimit(), element);
  }
  return array;
}

// Builds a hash map from key : value pairs. The object starts with the general map class and is
// given the class for its value type at the end, if the non-null values agree on one. An exception
// drops the whole object, so a partly filled one is not returned.
PLObject* PLContext::EvaluateObjectLiteral(PLParenthesis* group) {
  auto* object = new PLDynamicObject(m_builtins.pHashMap, typeDynamicObject);
  PLCodeStream code(group);
  UniformClass uniform(true);
  bool any = false;
  while (m_pException == nullptr && code.Peek() != nullptr) {
    SSystem::SString key;
    // A bare symbol is the key's name and is not looked up as a variable, so { a: 1 } has the key
    // "a" whatever a holds.
    if (PLCodeSymbol* symbol = code.NextSymbol(nullptr)) {
      key = symbol->m_strName;
    } else {
      // Any other key is evaluated and converted to text. Minimum precedence 2 leaves the ':' in
      // the stream for the check below.
      PLObject* value = Evaluate(code, 2);
      if (value == nullptr) {
        break;
      }
      bool named = value->ToString(key);
      ReleaseObject(value);
      if (!named) {
        RaiseException(u"連想配列キーを評価できません");
        break;
      }
    }
    if (code.NextOperator(operatorColon) == nullptr) {
      RaiseException(u"連想配列キーが ':' で値と区切られていません");
      break;
    }
    PLObject* value = Evaluate(code, 1);
    if (value == nullptr) {
      break;
    }
    uniform.Add(value);
    any = true;
    ReleaseObject(object->SetMember(this, key.GetString(), value));
    if (code.NextOperator(operatorComma) == nullptr && code.Peek() != nullptr) {
      RaiseException(u"連想配列要素が ',' が区切られていません");
    }
  }
  if (m_pException != nullptr) {
    ReleaseObject(object);
    return nullptr;
  }
  if (PLClass* valueClass = any ? uniform.Get() : nullptr) {
    if (PLClass* mapClass = m_pMachine != nullptr ? m_pMachine->GetHashMapClass(valueClass) : nullptr) {
      object->SetClass(mapClass);
    }
  }
  return object;
}

// Returns the next argument, or null both at the end of the list and after an error. Callers must
// look at m_pException to tell the two apart, as EvaluateNew and EvaluateSuper do before they call
// anything.
PLObject* PLContext::EvaluateNextArgument(PLCodeStream& code, PLParenthesis* group) {
  if (code.Peek() == nullptr) {
    return nullptr;
  }
  SetCurrentPosition(group, m_currentPosition.nOffset);
  PLObject* argument = Evaluate(code, 1);
  // The separating ',' is consumed as part of this condition, so the next call starts directly at
  // the following argument. Two arguments with no ',' between them raise.
  if (argument != nullptr && code.NextOperator(operatorComma) == nullptr && code.Peek() != nullptr) {
    RaiseException(u"引数の書式が不正です");
    ReleaseObject(argument);
    return nullptr;
  }
  return argument;
}

// Stops at the first null from EvaluateNextArgument, which leaves the array with the arguments
// read before an error. Each argument is handed over to AppendArgument and is not released here.
void PLContext::EvaluateArguments(PLObject* array, PLParenthesis* group) {
  PLCodeStream code(group);
  while (PLObject* argument = EvaluateNextArgument(code, group)) {
    PLArray::AppendArgument(this, array, argument);
  }
}

// Consumes the caller's reference to operand, on failure too. The operand is used without a null
// test, so it must not be null. A null result always comes with an exception pending.
PLObject* PLContext::ApplyUnaryOperator(PLObject* operand, int32_t op) {
  PLObject* result = nullptr;
  switch (op) {
    case operatorPlus: result = operand->UnaryPlus(this); break;
    case operatorMinus: result = operand->UnaryMinus(this); break;
    case operatorBitNot: result = operand->BitNot(this); break;
    case operatorIncrement:
    case operatorDecrement:
      // Increment and decrement change the operand itself, so const is refused here; the other
      // operators only read it.
      if (operand->IsConst()) {
        RaiseException(op == operatorIncrement ? u"const オブジェクトへのインクリメントです"
                                               : u"const オブジェクトへのデクリメントです");
      } else {
        result = op == operatorIncrement ? operand->Increment(this) : operand->Decrement(this);
      }
      break;
    case operatorNot: result = NewBoolean(!operand->IsTrue()); break;
    // The operand is its own result. The extra reference makes up for the release at the end of
    // the method.
    case operatorNew: result = PLObject::Retain(operand); break;
    default: {
      SSystem::SString message(u"内部エラー：");
      message += g_operatorTable[op].pszText;
      message += u" は定義されない単項演算子です";
      RaiseException(message.GetString());
      break;
    }
  }
  if (result == nullptr && m_pException == nullptr) {
    RaiseNamed(g_operatorTable[op].pszText, u" 単項演算子は評価されませんでした");
  }
  ReleaseObject(operand);
  return result;
}

namespace {

// Borrows both operands and returns a reference the caller owns; where an operand itself is the
// answer it is therefore retained first. Null means that the operation raised or was not
// evaluated, which ApplyOperatorToValues sorts out. Both operands must be non-null.
PLObject* ApplyValueOperator(PLContext* context, PLObject* left, PLObject* right, int32_t op) {
  switch (op) {
    case operatorMultiply: return left->Multiply(context, right);
    case operatorDivide: return left->Divide(context, right);
    case operatorModulo: return left->Modulo(context, right);
    case operatorPlus: return left->Add(context, right);
    case operatorMinus: return left->Subtract(context, right);
    case operatorShiftLeft: return left->ShiftLeft(context, right);
    case operatorShiftRight: return left->ShiftRight(context, right);
    case operatorShiftRightUnsigned: return left->ShiftRightUnsigned(context, right);
    case operatorBitAnd: return left->BitAnd(context, right);
    case operatorBitOr: return left->BitOr(context, right);
    case operatorBitXor: return left->BitXor(context, right);
    case operatorEqual: return left->IsEqual(context, right);
    case operatorNotEqual: return left->IsNotEqual(context, right);
    case operatorGreaterOrEqual: return left->IsGreaterOrEqual(context, right);
    case operatorGreater: return left->IsGreater(context, right);
    case operatorLessOrEqual: return left->IsLessOrEqual(context, right);
    case operatorLess: return left->IsLess(context, right);
    case operatorAssign: return left->Assign(context, right);
    case operatorAssignMultiply: return left->AssignMultiply(context, right);
    case operatorAssignDivide: return left->AssignDivide(context, right);
    case operatorAssignModulo: return left->AssignModulo(context, right);
    case operatorAssignAdd: return left->AssignAdd(context, right);
    case operatorAssignSubtract: return left->AssignSubtract(context, right);
    case operatorAssignShiftLeft: return left->AssignShiftLeft(context, right);
    case operatorAssignShiftRight: return left->AssignShiftRight(context, right);
    case operatorAssignShiftRightUnsigned: return left->AssignShiftRightUnsigned(context, right);
    case operatorAssignBitAnd: return left->AssignBitAnd(context, right);
    case operatorAssignBitOr: return left->AssignBitOr(context, right);
    case operatorAssignBitXor: return left->AssignBitXor(context, right);
    // Identity compares the objects behind the references, not their contents: two variables
    // holding the same object are identical, two separate objects with equal contents are not.
    case operatorIdentical: return context->NewBoolean(left->Dereference() == right->Dereference());
    case operatorNotIdentical: return context->NewBoolean(left->Dereference() != right->Dereference());
    // Both operands are finished values by now, so this only combines their truth and yields a
    // Boolean, not one of the operands.
    case operatorAnd: return context->NewBoolean(left->IsTrue() && right->IsTrue());
    case operatorOr: return context->NewBoolean(left->IsTrue() || right->IsTrue());
    case operatorBindThis:
      // Yields the right operand and records the left one as its container, so that a call which
      // follows has the left object to use as this.
      context->SetMemberContainer(PLObject::Retain(left));
      return PLObject::Retain(right);
    case operatorInstanceOf: {
      PLObject* type = right->Dereference();
      // The right side must dereference to a class. A left side that is no instance gives false
      // and does not raise.
      if (type == nullptr || type->GetTypeCode() != typeClass) {
        context->RaiseException(u"instanceof の右辺が型指定ではありません");
        return nullptr;
      }
      return context->NewBoolean(left->IsInstanceOf(static_cast<PLClass*>(type)) != nullptr);
    }
    case operatorComma: return PLObject::Retain(right);
    default: {
      SSystem::SString message(op == operatorScope || op == operatorMember ? u"内部エラー：" : u"");
      message += g_operatorTable[op].pszText;
      message += u" は定義されない二項演算子です";
      context->RaiseException(message.GetString());
      return nullptr;
    }
  }
}

// A range test, so it relies on how the operators are numbered. An assignment operator numbered
// outside this range would not get the const check in ApplyOperatorToValues.
bool IsAssignment(int32_t op) { return op >= operatorAssign && op <= operatorAssignShiftRight; }

// A String that only the evaluator holds (an operator's or a call's result,
// plain, of class String): a concatenation may grow it in place, as nothing
// else can see it before it is released or becomes the result.
PLString* TemporaryString(PLContext* context, PLObject* value) {
  // The exact runtime class is required, so a derived string type is not grown in place. A
  // variable's cell fails this test too, which keeps s + "x" from changing the String in s.
  if (value->GetRuntimeClass() != &PLString::m_RuntimeClass || !value->IsSoleReference() ||
      value->GetClass() != context->GetBuiltins().pString || value->GetModifiers() != 0 ||
      value->GetDescription() != nullptr) {
    return nullptr;
  }
  return static_cast<PLString*>(value);
}

// An untyped variable's cell (a plain Pointer without declared class) that
// `=` may point at value by handing over the operands' references: what its
// assignment does with one reference taken and one dropped for each (value
// is no reference, so the cell keeps it, or its copy when it is a plain
// value another holds).
PLPointer* UntypedCellFor(PLObject* cell, PLObject* value) {
  // Only PLPointer has the type code of a pointer.
  if (cell->GetTypeCode() != typePointer ||
      static_cast<PLPointer*>(cell)->GetDeclaredClass() != nullptr || value->GetTypeCode() == typeReference ||
      value->GetTypeCode() == typePointer || IsPlaceholder(value)) {
    // Null is no error: it sends the caller to the general assignment, which deals with declared
    // classes, references and placeholders.
    return nullptr;
  }
  return static_cast<PLPointer*>(cell);
}

// `cell op= right` on an untyped variable's cell that holds an Integer
// nothing else holds, with an Integer on the right: the operator's result is
// written into that Integer and the cell answers with one more reference, as
// its assignment of a new result would; null with nothing done otherwise.
PLObject* AssignIntoCellInteger(PLObject* cell, PLObject* right, int32_t op, PLClass* integerClass) {
  const int32_t applied = CompoundAssignmentBase(op);
  // A negative base means that op is no compound assignment. Cells with a declared class are left
  // to their own assignment.
  if (applied < 0 || cell->GetTypeCode() != typePointer || cell->IsConst() ||
      static_cast<PLPointer*>(cell)->GetDeclaredClass() != nullptr) {
    return nullptr;
  }
  // The right side read first: the look and the write into the cell's
  // Integer run under the cell's lock, which takes no other.
  const int binary = PLIntegerOperation::BinaryOperatorOf(applied);
  int64_t r = 0;
  if (binary < 0 || right == nullptr || !PLIntegerOperation::ValueBehind(right, r)) {
    return nullptr;
  }
  const bool stored = static_cast<PLPointer*>(cell)->LookAtTarget([&](PLObject* target) {
    PLInteger* held = PLIntegerOperation::AsInteger(target);
    PLIntegerOperation operation;
    // The held Integer must be private, because overwriting a shared one would change the value
    // seen by its other holders. ReadWithValue computes first and may decline, so nothing has been
    // written when false is returned. For n += 5 with n holding a private 3, the same Integer
    // becomes 8.
    if (held == nullptr || !PLIntegerOperation::IsPrivateInteger(held) || !operation.ReadWithValue(binary, held, r) ||
        operation.IsComparison()) {
      return false;
    }
    operation.StoreResult(held, integerClass);
    return true;
  });
  // The cell is retained for the result because the caller still releases its own reference to it.
  return stored ? PLObject::Retain(cell) : nullptr;
}

}  // namespace

// Consumes the references to both operands and returns one the caller owns.
// ApplyOperatorToBorrowed already deals with left, so only right is released here; releasing left
// as well would drop it twice.
PLObject* PLContext::ApplyBinaryOperator(PLObject* left, PLObject* right, int32_t op) {
  if (op == operatorAssign && left != nullptr && right != nullptr && !left->IsConst()) {
    if (PLPointer* cell = UntypedCellFor(left, right)) {
      // The cell takes over the value and the old target comes back to be released after the
      // exchange, so the cell does not point at a released object in between. Left's reference
      // becomes the result's, which is why neither operand is released on this path.
      ReleaseObject(cell->ExchangeTarget(TakeKeptValue(right)));
      return cell;
    }
  }
  PLObject* result = ApplyOperatorToBorrowed(left, right, op);
  ReleaseObject(right);
  return result;
}

// Borrows target but consumes value. The short path does what ApplyBinaryOperator does for a plain
// cell, without a result to retain and release. Const targets go the long way, where the const
// error is raised.
void PLContext::AssignToVariable(PLObject* target, PLObject* value) {
  if (!target->IsConst()) {
    if (PLPointer* cell = UntypedCellFor(target, value)) {
      ReleaseObject(cell->ExchangeTarget(TakeKeptValue(value)));
      return;
    }
  }
  // Target is retained because ApplyBinaryOperator consumes its left operand; the result is not
  // needed and is dropped.
  ReleaseObject(ApplyBinaryOperator(PLObject::Retain(target), value, operatorAssign));
}

// Consumes left and borrows right, which stays the caller's to release. The cheap cases come
// first: reuse of a temporary Integer, then an update inside a variable's cell, then the general
// operator. With optionIntegerAsNumber set, both Integer shortcuts are skipped.
PLObject* PLContext::ApplyOperatorToBorrowed(PLObject* left, PLObject* right, int32_t op) {
  // A temporary Integer nothing else holds (an operator's or a call's
  // result) takes the result of its own arithmetic: its reference becomes
  // the result's.
  if ((m_nOptions & optionIntegerAsNumber) == 0 &&
      PLIntegerOperation::StoreIntoTemporary(op, left, right, m_builtins.pInteger)) {
    return left;
  }
  if (PLObject* assigned = (m_nOptions & optionIntegerAsNumber) == 0 && left != nullptr && right != nullptr
                               ? AssignIntoCellInteger(left, right, op, m_builtins.pInteger)
                               : nullptr) {
    // The result holds a reference of its own to the same cell, so dropping left's leaves the
    // caller with exactly one.
    ReleaseObject(left);
    return assigned;
  }
  // Passing true states that left's reference is ours, which allows a string concatenation to
  // reuse it. Left is released only after the result exists.
  PLObject* result = ApplyOperatorToValues(left, right, op, true);
  ReleaseObject(left);
  return result;
}

// Borrows both operands, either of which may be null. ownsLeft must be true only if the caller
// gives up left afterwards, since a temporary String may then be changed in place.
PLObject* PLContext::ApplyOperatorToValues(PLObject* left, PLObject* right, int32_t op, bool ownsLeft) {
  if (left == nullptr || right == nullptr) {
    if (op == operatorIdentical || op == operatorNotIdentical) {
      PLObject* l = left != nullptr ? left->Dereference() : nullptr;
      PLObject* r = right != nullptr ? right->Dereference() : nullptr;
      // One expression serves both operators by comparing the equality with the one wanted. Null
      // with null under "not identical" is (true) == (false), so false; null with an object is
      // (false) == (false), so true. A reference to nothing counts as null.
      return NewBoolean((l == r) == (op == operatorIdentical));
    }
    SSystem::SString message(u"null への演算子 ");
    message += g_operatorTable[op].pszText;
    message += u" は定義されていません";
    RaiseException(message.GetString());
    return nullptr;
  }
  if (IsAssignment(op) && left->IsConst()) {
    RaiseException(u"const オブジェクトへの代入です");
    return nullptr;
  }
  PLString* temporary = ownsLeft && op == operatorPlus ? TemporaryString(this, left) : nullptr;
  PLObject* result =
      temporary != nullptr ? temporary->AddInPlace(this, right) : ApplyValueOperator(this, left, right, op);
  // An operator an object does not support may return null without raising. The exception added
  // here keeps a null result from passing for a value.
  if (result == nullptr && m_pException == nullptr) {
    RaiseNamed(g_operatorTable[op].pszText, u" 演算子は評価されませんでした");
  }
  return result;
}

// Reads the parameter list, an optional return type after ':', an optional this class after the
// arrow, and the body in braces. The prototype belongs to this method until AddPrototype, so the
// error exits before that delete it.
PLObject* PLContext::EvaluateFunctionLiteral(PLCodeStream& code) {
  PLParenthesis* parameters = code.NextGroup(PLParenthesis::bracketRound);
  if (parameters == nullptr) {
    RaiseException(u"関数に引数がありません");
    return nullptr;
  }
  auto* prototype = new PLFunctionPrototype;
  SSystem::SParserErrorLogger logger;
  PLCodeStream list(parameters);
  if (prototype->ParseParameterList(this, list, &logger) != 0) {
    delete prototype;
    // Only the first parse error becomes the exception's message; a general text is used when the
    // parser failed without logging one.
    RaiseException(logger.m_arrayErrors.GetLength() != 0 ? logger.m_arrayErrors[0]->m_strMessage.GetString()
                                                          : u"関数の引数の書式が不正です");
    return nullptr;
  }
  if (code.NextOperator(operatorColon) != nullptr) {
    prototype->m_pReturnClass = ParseDeclarationType(code);
  }
  if (code.NextOperator(operatorArrow) != nullptr) {
    prototype->m_pThisClass = ParseDeclarationType(code);
  }
  PLParenthesis* body = code.NextGroup(PLParenthesis::bracketCurly);
  if (body == nullptr || m_pException != nullptr) {
    delete prototype;
    RaiseException(u"関数の実装がありません");
    return nullptr;
  }
  // The body is kept as a pointer into the parsed script and is not run here. The script must
  // therefore live as long as the function can be called, which EvaluateText arranges through
  // PLScriptOwner.
  prototype->m_pCode = body;
  // The surrounding scope is captured when the literal is evaluated, not when the function is
  // called, so the body can reach the variables around its definition.
  prototype->SetCapturedScope(m_pMachine, CaptureScope());
  PLClass* functionClass = m_pMachine != nullptr ? m_pMachine->GetFunctionClass(prototype) : nullptr;
  auto* function = new PLFunctionObject(functionClass != nullptr ? functionClass : m_builtins.pFunction);
  function->AddPrototype(prototype, true);
  // Each function gets a fresh object as its "prototype" member. EvaluateNew clones this object
  // when the function is used with new.
  ReleaseObject(function->SetMember(this, u"prototype", new PLDynamicObject(nullptr, typeDynamicObject)));
  return function;
}

// Tokenizes the text from the parser's current index to a script of its own, evaluates it and
// settles who frees the script. The caller owns the returned value, which may be null.
PLObject* PLContext::EvaluateText(SSystem::SStringParser& parser, SSystem::SParserErrorInterface* listener) {
  auto* script = new PLScript;
  PLSourceParser rest;
  rest.AttachRange(parser, parser.GetIndex());
  if (const char16_t* source = parser.GetSourcePath()) {
    rest.SetSourceName(SSystem::SString(source));
  }
  SSystem::SParserErrorTracer tracer;
  SSystem::SParserErrorInterface* sink = listener != nullptr ? listener : &tracer;
  if (m_pMachine != nullptr) {
    // The lock covers only the tokenizing, which uses the preprocessor context shared through the
    // machine. It is released before Evaluate, so running script code does not hold it.
    SSystem::SCriticalSection::Scope lock(m_pMachine->GetMachineLock());
    script->TokenizeInto(script, m_pMachine->GetPreprocessorContext(), 0, rest, sink);
  } else {
    script->TokenizeInto(script, this, 0, rest, sink);
  }
  PLCodeStream code(script);
  PLObject* value = Evaluate(code, 0);
  // Without a listener the exception is left on the context for the caller to find.
  if (listener != nullptr) {
    ReportException(listener);
  }
  // A value that can own a script, as one pointing into its tokens must, takes it over and keeps
  // it alive. For other values, and for null, the script is deleted here.
  auto* owner = value != nullptr ? vkl_cast<PLScriptOwner>(value) : nullptr;
  if (owner != nullptr) {
    owner->SetOwnedScript(script);
  } else {
    delete script;
  }
  return value;
}

// Runs the code in a frame of its own with self as this. The frame gets its own references to self
// and the machine, so the caller's stay valid, and it is popped whether or not the evaluation
// raised.
PLObject* PLContext::EvaluateCode(PLCodeStream& code, PLObject* self) {
  PushFrame(PLObject::Retain(self), PLObject::Retain(m_pMachine), accessPublic, true, nullptr);
  PLObject* value = Evaluate(code, 0);
  PopFrame();
  return value;
}

// Like EvaluateCode, but starting from text. The frame must be pushed before EvaluateText so that
// the expression sees self.
PLObject* PLContext::EvaluateSource(const char16_t* text, PLObject* self, SSystem::SParserErrorInterface* listener) {
  PushFrame(PLObject::Retain(self), PLObject::Retain(m_pMachine), accessPublic, true, nullptr);
  PLSourceParser parser(text);
  PLObject* value = EvaluateText(parser, listener);
  PopFrame();
  return value;
}

}  // namespace Palimor
