// Palimor::PLCompiler: translates the body of one Palimor function into code
// of the script VM. Numbers stay in VM registers and frame slots and are
// handled by the machine's own instructions; every value that is a script
// object is handed to the "__vpz_" runtime (pl_runtime_calls.h).
//
// The compiler takes a subset of the language: typed local variables (byte,
// short, char, int, long, float and double as doubles, boolean), parameters
// of those kinds but boolean, arithmetic, comparison, logical, conditional,
// comma and assignment operators, casts between those types, if / while / for /
// do / switch / return / break / continue, blocks, String literals, the
// exact functions of "Math", and calls of the function itself and of
// global functions (results are objects). Functions declared at the top
// level also take `var` locals, member reads, writes and method calls
// (dispatched on the object's class, with the overload the compiler found
// when it knows the class), members by `::` (a class's own first) and
// `.*`, elements by `[]`, `new` of a class with
// arguments, casts of objects and to classes, unary operators and
// `instanceof` of objects, names that are no locals (looked up when the
// code runs as the interpreter looks them up, statements that assign to
// them included) and calls of function values that locals, parameters and
// expressions give; methods take the same with `this` and `super`; their
// objects are handled by the runtime exactly as the interpreter handles
// them. Elements of typed pointers declared with their class are the
// machine's memory (pl_compiler_pointers.cpp). A construct outside the subset sets the failed flag without raising
// anything, so the function stays interpreted; wrong source raises a script
// exception with the compile error and sets the same flag.
//
// Frame: the saved bp and tp lie at bp and bp + 8, the return address at
// bp + 16 and the argument slots from bp + 24 on (slot 0 is `this`);
// variables lie below bp in 8-byte slots: first one slot of its own for
// each object declaration (the variable object, zeroed by the prologue and
// given back when the declaration runs again), then the numbers. Temporaries are r16 to r127,
// allocated like a stack; a runtime call saves the live ones with one push.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "common/system/s_string.h"
#include "common/system/vkl_object.h"

namespace QYSZorvik2 {
class ExecutableModuleMaker;
class StandardVM;
}

namespace Palimor {

class PLClass;
class PLCode;
class PLCodeStream;
class PLCodeSymbol;
class PLParenthesis;
class PLContext;
class PLFunctionPrototype;
class PLObject;
struct PLPosition;

class ZORVIK_API PLCompiler : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLCompiler, VKLObject)

 public:
  // Value kinds of operands and variables.
  // byte, short, char and int are kinds of variables only: their values
  // are 64-bit integers in registers.
  enum ValueType : int32_t {
    valueObject = -1,
    valueBoolean = 0,
    valueInt8 = 1,
    valueInt16 = 2,
    valueUint16 = 3,
    valueInt32 = 4,
    valueInt64 = 6,
    valueReal = 8
  };
  static bool IsNarrowInteger(int32_t type) { return type >= valueInt8 && type <= valueInt32; }
  static bool IsIntegerKind(int32_t type) { return IsNarrowInteger(type) || type == valueInt64; }

  struct Variable {
    int32_t nOffset;  // from bp, negative
    int32_t nType;
    PLClass* pClass = nullptr;  // the class an object variable was declared with
  };

  // One value during expression compilation: a compile-time constant, a
  // variable, or a register (a temporary) that may own an object reference.
  struct Operand {
    // kindMemory: an element of a typed pointer, addressed in the machine
    // through a mapping of the pointer's view: nRegister holds the element's
    // address, nMapping the mapping the operand holds until it is read or
    // dropped, nAccess the machine's load and store type.
    enum Kind : int32_t { kindNone, kindConstant, kindVariable, kindRegister, kindMemory };
    int32_t nKind = kindNone;
    int32_t nType = valueInt64;
    int64_t nInteger = 0;
    double dReal = 0.0;
    int32_t nRegister = -1;
    Variable* pVariable = nullptr;
    bool bOwnsReference = false;
    // An integer in a register that is the value of a variable of a
    // narrow kind (valueInt8 .. valueInt32; a cast to int too): boxed as
    // an Integer of that class ("byte" .. "int"), as the interpreter hands
    // such a value on. kIntegerOfCall: what a direct call answered, whose
    // class the callee named in the integer class flag.
    int32_t nIntegerClass = kPlainInteger;
    // The class an object is known to be of or derive from (`this`, a
    // variable declared with a class), or null: where a method call finds
    // the overload it passes on.
    PLClass* pClass = nullptr;
    int32_t nMapping = -1;
    uint8_t nAccess = 0;
    int32_t nElementKind = 0;
    bool bConst = false;  // a memory operand no store may change
  };
  static constexpr int32_t kPlainInteger = 0;
  static constexpr int32_t kIntegerOfCall = -1;
  // The registers loops keep their numbers in (BeginHomes). No entry,
  // native or convention of compiled code gives them another role (r1 to
  // r4 carry the answers and the depth of direct entries, r6 the natives'
  // pending-exception answer, r8 to r10 and r13 to r15 are the machine's,
  // r16 on the temporaries); a compiled call nested in compiled code gives
  // them back to its caller as it found them (pl_compiled_call.cpp).
  static constexpr int32_t kHomeRegisters[] = {5, 7, 11, 12};
  // The temporaries' registers (r16 on). A runtime call leaves them as they
  // are: the one way a native runs code on the calling code's thread is a
  // compiled call nested in it, and that gives the caller its temporaries
  // back as it found them, up to the peak any code compiled in this process
  // uses (TemporaryPeak), as it gives the homes back.
  static constexpr int32_t kFirstTemporary = 16;
  static constexpr int32_t kTemporaryCount = 112;
  static int32_t TemporaryPeak();

  PLCompiler(PLContext* context, QYSZorvik2::ExecutableModuleMaker* maker, PLFunctionPrototype* prototype);
  ~PLCompiler() override;
  PLCompiler(const PLCompiler&) = delete;
  PLCompiler& operator=(const PLCompiler&) = delete;

  // Compiles the prototype's body, builds a module of the code, attaches it
  // to the machine's compiled VM and stores its entry in the prototype.
  // 0 compiled; 1 the prototype stays interpreted (with a pending exception
  // in context when the source was wrong, none when it was outside the
  // subset or there is no compiled VM).
  // With optionTranslate the module's code is also translated to machine
  // code (it stays with the VM's interpreter when it cannot be).
  enum Options : uint32_t { optionTranslate = 1 };
  static int CompilePrototype(PLContext* context, PLFunctionPrototype* prototype, uint32_t options = 0);
  // The entry a prototype keeps when the first-call compile refused it: it
  // is not tried again and runs interpreted.
  static constexpr uint64_t kRefusedEntry = ~uint64_t{1};
  // The prototype's entry, compiled now when the machine's compile options
  // ask for it and it was never tried: the compiled entry, kRefusedEntry,
  // or the prototype's entry as it was (no option, or a pending exception).
  // Nothing of a refused compile stays in context.
  static uint64_t CompileOnFirstCall(PLContext* context, PLFunctionPrototype* prototype);
  // The source position of a code address of compiled code on machine (the
  // last position record at or before it); false when no compiled module
  // holds it.
  static bool FindSourcePosition(QYSZorvik2::StandardVM* machine, uint64_t address, PLPosition& position);

  // Compiles the whole function into the maker: prologue, parameters, the
  // statements and a final return. False when failed.
  bool CompileFunction();
  bool IsFailed() const { return m_bFailed; }
  // The kind of number the direct entry answers in acc (valueInt64 or
  // valueReal) instead of a boxed object, valueObject (the default) for a
  // boxed answer. A body with a return of another kind, or whose end can be
  // reached, fails with ReturnMismatch() set: it compiles with the next
  // kind.
  void SetNumberReturn(int32_t type) { m_nNumberReturn = type; }
  bool ReturnMismatch() const { return m_bReturnMismatch; }
  // Objects whose host addresses the code holds (one reference each); the
  // module that holds the code takes them over.
  std::vector<PLObject*>& GetConstants() { return m_constants; }

  // Raises the compile error (the first one pending wins) and sets failed.
  void ReportError(const char16_t* text);
  // Sets failed without a message: the function stays interpreted.
  void GiveUp() { m_bFailed = true; }

  // r16..r127, or -1 after "数式が複雑すぎます".
  int32_t AllocateTemporary();
  void FreeTemporary(int32_t reg);

  bool CompileStatement(PLCodeStream& code);
  bool CompileExpression(Operand& o, PLCodeStream& code, int32_t precedence);
  bool CompileWholeExpression(Operand& o, PLCodeStream& code);

 private:
  // Set by every return of a direct entry that answers a number: bit 0 set
  // when the call ended in an exception (acc is then 0).
  static constexpr int32_t kFailedFlag = 1;
  // Set by every return of a direct entry that answers an integer: bit 0
  // set when the Integer is one of the class "int".
  static constexpr int32_t kIntegerClassFlag = 2;
  // The calls the nesting of a direct entry that answers a number may
  // still make: the host's entry sets it, each entry takes one and each
  // return gives it back.
  static constexpr int32_t kDepthRegister = 3;
  // Where a failing direct entry that unwinds sets sp: the host's entry's
  // call of the direct entry, whose return address lies there.
  static constexpr int32_t kUnwindRegister = 4;

  struct Scope {
    std::vector<std::pair<SSystem::SString, Variable*>> variables;
    bool bBreakable = false;
    std::vector<uint32_t> breakFixups;
    std::vector<uint32_t> continueFixups;
    // Names a look-up finds here end the walk: the scope of an inlined
    // body, which sees its own names alone.
    bool bOpaque = false;
  };

  // --- emission
  void Emit(std::initializer_list<uint8_t> bytes);
  void EmitWord(uint32_t value);
  void EmitMove(int32_t d, int32_t s);
  void EmitBinary(uint8_t opcode, int32_t d, int32_t s);
  void EmitPush(int32_t r);
  void EmitAddSP(int32_t bytes);
  // The temporaries r16 .. r16 + count - 1 saved on the stack, and back.
  void EmitSaveTemporaries(int32_t count);
  void EmitRestoreTemporaries(int32_t count);
  // Jumps: the position after the jump, patched later.
  uint32_t EmitJumpForward();
  uint32_t EmitJumpIfFalse(int32_t r);
  uint32_t EmitJumpIfTrue(int32_t r);
  void EmitJumpTo(uint32_t target);
  void Patch(uint32_t end, uint32_t target);
  // The last instruction emitted, when it put acc into a temporary (the
  // `move` of a direct call's answer, or an operation of the temporary with
  // acc): what comes next may fold it away. Its opcode (and the code
  // position back at its start) when it wrote reg, nothing jumps to its end,
  // it is still the last and it is a `move` or moveOnly is false; 0
  // otherwise (nothing changed).
  uint8_t TakeAccWrite(int32_t reg, bool moveOnly);
  void NoteAccWrite(int32_t reg, uint8_t opcode);
  // The runtime call: live temporaries saved around it, the argument
  // registers pushed last to first, the result in acc.
  void EmitRuntimeCall(const char16_t* name, std::initializer_list<int32_t> args);
  void EmitRuntimeCallRegisters(const char16_t* name, const std::vector<int32_t>& args);
  // After a runtime call that may raise: a pending exception releases the
  // live objects and returns 0.
  void EmitExceptionCheck();
  // acc holds the result; leaves the function. A failing return of a
  // direct entry that answers a number sets the failed flag register.
  void EmitReturnSequence(bool releaseLive, bool failed = false);
  void EmitOwnedReleases();
  // Leaves the function as failed (acc 0) unless bit 0 of reg is clear.
  void EmitFailureReturnUnlessClear(int32_t reg);
  void EmitPositionRecord(PLCode* token);
  void EmitZeroDivisionCheck(int32_t reg);
  // Raises message (as EmitThrow) when reg is 0.
  void EmitThrowIfZero(int32_t reg, const char16_t* message, const char16_t* exceptionClass = nullptr);
  // exceptionClass: the name of the exception's class, null for "Exception".
  void EmitThrow(const char16_t* message, const char16_t* exceptionClass = nullptr);

  // --- scopes
  Scope& PushScope(bool breakable);
  void PopScope();
  Variable* FindVariable(const SSystem::SString& name);
  Variable* DeclareVariable(const SSystem::SString& name, int32_t type);
  // A `var` variable in the next slot of its own.
  Variable* DeclareObjectVariable(const SSystem::SString& name);
  // The value type of a class (parameters), or -2 when the subset has none.
  static int32_t TypeOfClass(PLClass* type);

  // --- operands
  bool Materialize(Operand& o);
  // reg no longer owns what it holds (its reference went elsewhere).
  void ForgetOwned(int32_t reg);
  // o: a value of the type in a new temporary; false without one.
  bool NewRegisterOperand(Operand& o, int32_t type);
  void Drop(Operand& o);
  // Drops each operand in turn, the references of those that own one given
  // back by one runtime call.
  void DropOperands(const std::vector<Operand*>& operands);
  // Drop for the value of a statement: when the code's last instructions
  // are the releases of DropOperands, o's reference joins that call.
  void DropJoiningReleases(Operand& o);
  // Gives back the references the registers own, in turn, by one runtime
  // call (none for no register).
  void EmitReleases(const std::vector<int32_t>& registers);
  // Converts a materialized operand to the type (numbers and booleans;
  // objects become numbers by Realize).
  bool Convert(Operand& o, int32_t type);
  // acc: the number of type (valueInt64 or valueReal) of the object in reg,
  // refused as a variable of the class into refuses it.
  void EmitRealize(int32_t reg, int32_t type, PLClass* into);
  // o, an object, in place of the number of type it realizes as above.
  bool Realize(Operand& o, int32_t type, PLClass* into);
  bool TakeNumberResult(Operand& o, int32_t type);
  bool Box(Operand& o);
  bool BoxInteger(Operand& o);
  // The class of the variables of an integer kind ("byte" .. "long").
  PLClass* IntegerClassOf(int32_t kind) const;
  // acc: an Integer of the class of the integer kind of the number in reg.
  void EmitIntegerBox(int32_t reg, int32_t kind);
  bool CompileIntegerObjectAssignment(Operand& o, Operand& value, int32_t op);
  // reg reduced to a narrow kind, as a variable of it stores it.
  void EmitReduce(int32_t reg, int32_t type);
  bool BoxBoolean(Operand& o);
  bool Condition(Operand& o);
  bool StoreInto(Variable* variable, Operand& value);
  int32_t CommonType(const Operand& a, const Operand& b) const;

  // --- expressions
  bool CompileTerm(Operand& o, PLCodeStream& code);
  bool CompileSymbol(Operand& o, PLCodeStream& code, PLCodeSymbol* symbol);
  bool CompileStringLiteral(Operand& o, PLObject* literal);
  bool CompileCastGroup(Operand& o, PLCodeStream& code, PLParenthesis* group);
  bool CompileCast(Operand& o, int32_t type);
  bool CompileObjectCast(Operand& o, PLClass* klass);
  bool CompileClassCast(Operand& o, PLCodeStream& code, PLCodeSymbol* symbol);
  bool EmitCastObject(Operand& o, int32_t klass);
  // call: the runtime call that takes target (a function or a prototype).
  bool CompileCall(Operand& o, int32_t target, bool ownsTarget, PLCodeStream& code, const char16_t* call);
  // Direct calls of the function from its own body (pl_compiler_calls.cpp):
  // a second entry that takes its numeric parameters as they are, called
  // with the machine's own call instead of the runtime.
  bool TakesDirectCalls() const;
  bool AllowsDirectEntry(const std::vector<Variable*>& parameters) const;
  void EmitDirectEntry(const std::vector<Variable*>& parameters);
  void EmitDirectPrologue();
  // A variable's slot: bp-relative, or sp-relative in a direct entry
  // without a frame (pending: slots pushed since the statement began).
  void EmitLoadVariable(int32_t reg, const Variable* variable, int32_t pending = 0);
  void EmitStoreVariable(int32_t reg, const Variable* variable);
  // The entry the host calls when the direct entry answers a number: it
  // calls the direct entry with the realized parameters and boxes the
  // answer.
  void EmitNumberReturnHost(const std::vector<Variable*>& parameters);
  bool CompileNumberReturn(PLCodeStream& code);
  void RefuseNumberReturn();
  // The function's own callee in a new temporary (the module keeps the
  // function): its one prototype, or the function, for OwnCall().
  int32_t EmitOwnFunction();
  const char16_t* OwnCall() const;
  bool CompileSelfCall(Operand& o, PLCodeStream& code);
  bool CompileDirectSelfCall(Operand& o, std::vector<Operand>& args);
  bool FinishRuntimeCall(Operand& o, const char16_t* name, std::vector<int32_t> first, std::vector<Operand>& args);
  bool TakeCallResult(Operand& o, std::vector<Operand>& args);
  bool TakeCallResult(Operand& o);
  bool CompileGlobalCall(Operand& o, PLCodeStream& code, const SSystem::SString& name);
  bool CompileArguments(PLParenthesis* group, std::vector<Operand>& args, int32_t type);
  // The arguments from the cursor on.
  bool CompileArgumentsFrom(PLCodeStream& inner, std::vector<Operand>& args, int32_t type);
  bool NextArgument(PLCodeStream& inner, bool& more);
  // Math.f(...) of the class "Math" in machine instructions (pl_compiler_math.cpp).
  bool CompileMathCall(Operand& o, PLCodeStream& code);
  // Objects (pl_compiler_objects.cpp): in functions declared at the top
  // level, whose interpreted frame has no class and the global namespace
  // around it, and in methods (not const ones), whose names that are no
  // locals stay interpreted.
  bool AllowsObjects() const;
  // A function declared at the top level: names not its own are the global
  // namespace's (in a method they may be members of `this`).
  bool InGlobalScope() const;
  bool CompileThis(Operand& o);
  int32_t EmitObjectConstant(PLObject* object);
  int32_t EmitTextConstant(const SSystem::SString& text);
  PLCodeSymbol* CompileMemberName(Operand& o, PLCodeStream& code, int32_t& name);
  bool CompileMember(Operand& o, PLCodeStream& code);
  bool CompileScopeMember(Operand& o, PLCodeStream& code);
  bool CompileMethodCall(Operand& o, const SSystem::SString& name, int32_t text, PLParenthesis* group);
  // `o.name(arguments)` of a method of one prototype of o's known class:
  // the method's compiled code called by this code itself when the runtime
  // finds the call comes down to it, the general virtual call otherwise.
  bool CompileKnownMethodCall(Operand& o, int32_t text, PLParenthesis* group);
  bool CompileSubscript(Operand& o, PLParenthesis* group, bool assigned);
  bool CompileValueCall(Operand& o, PLParenthesis* group);
  bool CompileNew(Operand& o, PLCodeStream& code);
  bool CompileNewArray(Operand& o, PLClass* type, PLParenthesis* brackets, PLCodeStream& code);
  // A fresh null value each time, as the interpreter makes one.
  bool CompileNull(Operand& o);
  bool CompileInstanceOf(Operand& o, PLCodeStream& code);
  bool CompileInstanceOfOuterName(Operand& o, PLCodeSymbol* symbol);
  bool CompileComputedInstanceOf(Operand& o, PLCodeStream& code);
  bool EmitInstanceOf(Operand& o, Operand& type);
  bool CompileIdentity(Operand& o, Operand& right, int32_t op);
  bool CompileSuper(Operand& o, PLCodeStream& code);
  bool CompileSuperConstructorCall(Operand& o, PLParenthesis* group);
  int32_t EmitSuperClass();
  // A name that is no local, read when the code runs (pl_compiler_objects.cpp).
  bool CompileOuterName(Operand& o, PLCodeStream& code, PLCodeSymbol* symbol);
  bool ReadsTargetAgain(PLCodeStream code, const PLCodeSymbol* symbol);
  bool CompileFoundCall(Operand& o, PLCodeStream& code, const char16_t* callee, const char16_t* value,
                        int32_t first, int32_t second);
  bool EmitNameSlots(PLCodeSymbol* symbol, int32_t& prototype, int32_t& name);
  bool EmitNameCall(const char16_t* call, PLCodeSymbol* symbol, Operand& result);
  bool EmitNameStatementCheck(PLCodeSymbol* symbol);
  bool CompileClonedConstant(Operand& o, PLObject* constant);
  bool CompileObjectAssignment(Operand& o, Operand& value, int32_t op);
  // `v = v + a + b ...` on a `var` or String local whose pieces are each a
  // literal or another local: how many pieces, 0 for any other form.
  int32_t CountAppendedPieces(const Operand& o, PLCodeStream code);
  bool CompileVariableAppend(Operand& o, PLCodeStream& code, int32_t pieces);
  bool CompileObjectDeclaration(PLCodeStream& code, PLClass* type);
  PLClass* DeclaredClassAt(PLCodeStream& code) const;
  bool CompileObjectReturn(Operand& value);
  void EmitOwnedReturn(int32_t result);
  bool EmitEmptyReturn();
  // An untyped parameter: a variable object pointing at the argument, as
  // the interpreter binds one.
  void DeclareObjectParameter(int32_t index);
  // The runtime call with the arguments of group after the registers
  // first (an argument count between them); the result owned in o.
  bool CompileRuntimeCallWithArguments(Operand& o, const char16_t* name, std::vector<int32_t> first,
                                       PLParenthesis* group);
  bool IsMathFunction(const char16_t* name);
  bool CompileUnary(Operand& o, int32_t op);
  bool CompileObjectUnary(Operand& o, int32_t op);
  bool CompileIncrement(Operand& o, int32_t op, bool postfix);
  bool CompileBinary(Operand& o, Operand& right, int32_t op);
  bool CompileObjectBinary(Operand& o, Operand& right, int32_t op);
  // third: a register passed as a third slot, or -1 for none.
  bool CompilePairCall(Operand& o, Operand& right, const char16_t* name, int32_t third = -1);
  int32_t TakeObjectResult();
  static void SetObjectResult(Operand& o, int32_t result);
  bool CompileAssignment(Operand& o, PLCodeStream& code, int32_t op);
  bool CompileLogical(Operand& o, PLCodeStream& code, int32_t op);
  bool CompileConditional(Operand& o, PLCodeStream& code);
  bool TakeBranchValue(Operand& v, int32_t result, int32_t type);
  bool FoldConstants(Operand& o, const Operand& right, int32_t op);

  // --- statements
  bool CompileBlock(PLCodeStream& code);
  bool CompileDeclaration(PLCodeStream& code, int32_t type);
  bool EndDeclarator(PLCodeStream& code, bool& more);
  bool CompileIf(PLCodeStream& code);
  bool CompileWhile(PLCodeStream& code);
  bool CompileDo(PLCodeStream& code);
  bool CompileFor(PLCodeStream& code);
  bool CompileForRounds(PLCodeStream& code, PLCodeStream& head);
  bool CompileDoRounds(PLCodeStream& code, uint32_t top, Scope& finished);
  bool CompileReturn(PLCodeStream& code);
  bool CompileJump(PLCodeStream& code, bool isBreak);
  // A case of a switch body: its label and the range of its value's tokens
  // in the body.
  struct SwitchCase {
    uint32_t nLabel;
    int32_t nStart;
    int32_t nEnd;
  };
  bool CompileSwitch(PLCodeStream& code);
  bool CompileSwitchBody(PLParenthesis* block, std::vector<SwitchCase>& cases, int64_t& defaultLabel);
  bool CompileSwitchDispatch(PLParenthesis* selector, PLParenthesis* block, const std::vector<SwitchCase>& cases);
  bool CompileBody(PLCodeStream& code);
  bool CompileConditionExpression(PLCodeStream& code, int32_t& reg);
  bool CompileGroupTest(PLParenthesis* group, uint32_t& jump);
  // Points the loop's breaks at end and its continues at next.
  void CloseLoop(const Scope& loop, uint32_t end, uint32_t next);
  bool CompileLoopBody(PLCodeStream& code, Scope& finished);
  void FinishLoop(uint32_t top, uint32_t exit, const Scope& loop, uint32_t next);
  // Loop homes (pl_compiler_homes.cpp): the number variables a loop names
  // live in registers of their own (kHomeRegisters) while it runs, so its
  // rounds chain through registers instead of frame slots. They are loaded
  // before the loop's top and stored back where its exits meet; a call of
  // the function's own direct entry pushes them around it, and every other
  // call comes back with them as they were. BeginHomes takes the variables
  // that head (a loop's () group, or null) and the statement at body's
  // cursor name, with the extra tokens after that statement (a do loop's
  // `while` and its condition); EndHomes stores and ends those it took
  // (before: HomeCount() before BeginHomes).
  void BeginHomes(const PLParenthesis* head, const PLCodeStream& body, int32_t extra);
  void EndHomes(size_t before);
  void DropHomes(size_t before) { m_homes.resize(before < m_homes.size() ? before : m_homes.size()); }
  size_t HomeCount() const { return m_homes.size(); }
  // The register a variable lives in, or -1 (its frame slot).
  int32_t HomeOf(const Variable* variable) const;
  // Around a direct call: the homes pushed, and popped back.
  void EmitSaveHomes();
  void EmitRestoreHomes();
  void CollectHomes(const PLParenthesis* group, int32_t first, int32_t end);

  // Held members (pl_compiler_held.cpp): a loop whose rounds call nothing
  // but one statement `o.m(args);` of a method of o's declared class whose
  // body is Integer arithmetic of its parameters and of `this`'s own
  // members holds those members in locals of its own while it runs: the
  // runtime checks at the loop's start that the receiver's class finds the
  // same method and that each member holds an Integer of 64 bits, the
  // rounds run the body inline on the locals, and the loop's end writes
  // them back. A round of the loop that cannot hold makes the call.
  static constexpr int kMaxHeldMembers = 4;
  static constexpr int kMaxHeldParameters = 8;
  struct HeldRange {
    const PLParenthesis* group;
    int32_t first;
    int32_t end;
  };
  struct HeldMethod {
    const PLCode* pStatement = nullptr;  // the receiver's name that begins the statement
    Variable* pReceiver = nullptr;
    PLObject* pFunction = nullptr;
    PLFunctionPrototype* pPrototype = nullptr;
    const PLCodeSymbol* pMethodName = nullptr;
    PLParenthesis* pArguments = nullptr;
    // The members the body names (their texts live in the method's code,
    // which its function keeps while the module holds the function).
    std::vector<const PLCodeSymbol*> members;
    // The body's names: its parameters first (by place), then the members.
    std::vector<std::pair<SSystem::SString, Variable*>> names;
    int32_t nParameters = 0;
    uint32_t nStoredMask = 0;  // the members the body stores, by index
    Variable* pFlag = nullptr;  // 0 (not held), runtime::kHoldHeld or kHoldRan
    uint32_t nSkip = 0;         // the jump past the hold, aimed at EndHeld
    uint32_t nAfterHold = 0;
    bool bCompiled = false;   // the statement compiled its held way
    bool bInGeneral = false;  // compiling the statement's general way
  };
  // Starts holding for a loop whose code outside its body statement is
  // ranges (the rest of a for's head, a while's or do's condition), with
  // body's statement at its cursor.
  void BeginHeld(const std::vector<HeldRange>& ranges, const PLCodeStream& body);
  // The write-back where the loop's exits meet (emitted: the loop compiled).
  void EndHeld(bool emitted);
  bool CompileHeldStatement(PLCodeStream& code);
  bool FindHeldStatement(const std::vector<HeldRange>& ranges, HeldMethod& held);
  bool ScanHeldTokens(const PLParenthesis* group, int32_t first, int32_t end, HeldMethod& held);
  bool ReadHeldMethod(HeldMethod& held);
  bool ScanHeldArguments(const PLParenthesis* group);
  bool ScanHeldBody(const PLParenthesis* group, bool top, HeldMethod& held);
  bool NoteHeldName(const PLCodeSymbol* symbol, bool stored, HeldMethod& held);
  void EmitHold(HeldMethod& held);
  void EmitRelease(const HeldMethod& held);
  bool CompileHeldBody(HeldMethod& held);

  // Typed pointer and structure parameters (pl_compiler_pointers.cpp): a
  // variable of the class the argument is assigned into, as the
  // interpreter binds one.
  bool IsPointerParameter(int32_t index) const;
  void DeclarePointerParameter(int32_t index);
  // ++ and -- of an object operand (a typed pointer moves its view).
  bool CompileObjectIncrement(Operand& o, int32_t op, bool postfix);
  // Elements of locals and parameters declared with a typed pointer class
  // of a fixed element kind, read and written with the machine's loads and
  // stores through a mapping of the pointer's view taken at the element.
  // The machine's access type of an element kind, the scale of its index,
  // and whether it is read as a real.
  struct MappedAccess {
    uint8_t type;
    uint8_t shift;
    bool real;
    int32_t kind;
  };
  static bool MappedAccessOf(int32_t kind, MappedAccess& access);
  static bool MappedElementOf(PLClass* type, MappedAccess& element);
  static bool IsMappedPointerClass(PLClass* type);
  static bool IsTypedPointerClass(PLClass* type);
  // o (the pointer, in a register; pClass its class) becomes the element
  // the integer index selects.
  bool EmitElementAddress(Operand& o, Operand& index);
  void SetMappedOperand(Operand& o, int32_t address, int32_t mapping, const MappedAccess& access);
  // A memory operand handed on as an object: the interpreter's number that
  // reads and writes the element.
  bool BoxMapped(Operand& o);
  int32_t EmitIndexOffset(Operand& index, uint32_t size);
  void EmitOutOfViewCheck(int32_t reg);
  void EmitIndexErrorIfZero(int32_t reg);
  // Members and elements of structures (pl_compiler_structures.cpp): a
  // path from a variable of a structure class to a number, decided whole
  // before it is compiled, through mappings of the views on the way.
  struct MappedPath {
    int32_t mapping;  // the view's mapping the path holds
    PLClass* type;    // the class of what the mapping views
    bool full;        // the view holds at least one whole structure
  };
  bool IsMappedStructurePath(const Operand& o, PLCodeStream code) const;
  bool CompileStructurePath(Operand& o, PLCodeStream& code);
  bool CompileMappedMember(Operand& o, MappedPath& path, PLCode* symbol, bool& ended);
  bool CompileMappedElement(Operand& o, MappedPath& path, PLParenthesis* group, bool& ended);
  bool EmitStructureViewCheck(int32_t mapping, uint32_t size);
  bool EmitBoundWindow(MappedPath& path, int32_t start, uint32_t size, bool element);
  // o becomes the number of kind at address (a register o takes over), in
  // the path's mapping.
  bool EmitMappedScalar(Operand& o, MappedPath& path, int32_t kind, int32_t address);
  // A memory operand read into a register (its mapping given back).
  bool LoadMapped(Operand& o);
  void ReleaseMapping(Operand& o);
  // Reads the element once and lets the value go: an element outside the
  // view raises here, before what comes next runs.
  bool ProbeMapped(Operand& o);
  bool CompileMappedAssignment(Operand& o, Operand& value, int32_t op);
  bool CompileMappedIncrement(Operand& o, int32_t op, bool postfix);
  // The store into the element, which o stays (the assignment answers
  // what the element holds, as a later store changes it).
  bool StoreMapped(Operand& o, Operand& value);
  // `new` of a typed pointer class (pl_compiler_pointers.cpp): a length
  // makes a mapping of new bytes, other arguments the class's constructor,
  // the new pointer the view of the mapping.
  bool CompileNewPointer(Operand& o, PLClass* type, PLParenthesis* group);
  // o (an integer) becomes the byte count of that many elements of the
  // class, the class's error raised for a negative or too large count.
  bool EmitPointerByteCount(Operand& o, PLClass* type);
  // The pointer object of the class viewing the mapping in address, which
  // is given back; o owns it.
  bool EmitPointerOfMapping(Operand& o, PLClass* type, int32_t address);
  // p == q and p != q of two typed pointers: the pointers' own equality.
  bool CompilePointerEquality(Operand& o, Operand& right, int32_t op);

  PLContext* m_pContext;
  QYSZorvik2::ExecutableModuleMaker* m_pMaker;
  PLFunctionPrototype* m_pPrototype;
  bool m_bFailed = false;
  // A `.*` was compiled: the interpreter calls a value that follows it on
  // its left side, so value calls from then on stay interpreted.
  bool m_bBindsThis = false;
  std::vector<Scope> m_scopes;
  std::vector<Variable*> m_variables;  // owned
  int32_t m_nFrameSize = 0;
  uint32_t m_nDirectEntry = 0;       // 0: the function has none
  uint32_t m_nDirectFramePatch = 0;
  uint32_t m_nHostCallPatch = 0;     // the host entry's call of the direct entry
  int32_t m_nHostFrameSize = -1;     // -1: the host's entry and the direct one share the frame
  int32_t m_nDirectFrameHint = -1;   // the direct frame as an earlier compile found it, or -1
  int32_t m_nNumberReturn = valueObject;
  bool m_bReturnMismatch = false;
  bool m_bSetsFailedFlag = false;    // in the code of a direct entry that answers a number
  // A failing direct entry that answers a number goes straight back to the
  // host's entry (no level between has objects to give back), so its
  // callers test no flag: asked for by an earlier compile that found no
  // object slot and no owned temporary at a direct call.
  bool m_bUnwindHint = false;
  bool m_bUnwinds = false;           // in the code of such a direct entry
  bool m_bOwnedAtDirectCall = false;
  Variable m_depth{0, valueInt64};   // the calls the direct entry's nesting may still make (boxed answers)
  bool m_bFrameless = false;         // a direct entry without locals: no frame, sp-relative slots
  int32_t m_nObjectSlots = 0;      // `var` declarations of the body
  int32_t m_nObjectSlotsUsed = 0;
  int32_t m_nUsed = 0;                  // bytes of the open scopes' variables
  uint32_t m_nFramePatch = 0;           // the immediate of the prologue's add.sp
  uint32_t m_nAccWriteEnd = 0;       // 0: none
  int32_t m_nAccWriteRegister = -1;
  uint8_t m_nAccWriteOpcode = 0;
  uint32_t m_nLastJumpTarget = 0;    // the highest position a jump was patched to
  // The last releases DropOperands emitted: where their call begins and
  // ends (0: none), the count of system-call references before it, and the
  // registers it gave back.
  uint32_t m_nReleasesStart = 0;
  uint32_t m_nReleasesEnd = 0;
  uint32_t m_nReleasesReferences = 0;
  std::vector<int32_t> m_released;
  int32_t m_nTemporaryCount = 0;
  uint64_t m_temporaryMap[2] = {};
  std::vector<PLObject*> m_constants;
  std::vector<int32_t> m_owned;  // temporaries that own an object reference
  // Loop homes, outer loops first: each variable with its register.
  std::vector<std::pair<const Variable*, int32_t>> m_homes;
  std::unique_ptr<HeldMethod> m_pHeld;  // the loop holding members, while it compiles
  PLCode* m_pNode = nullptr;
  // The name a statement begins with that goes on with an assignment: its
  // look-up as the target takes the statement's test of the name too.
  PLCode* m_pTargetName = nullptr;
  // That name's look-up: its register and where its code ends (0: none),
  // for a value that begins with the same name at once.
  const PLCodeSymbol* m_pTargetSymbol = nullptr;
  int32_t m_nTargetRegister = -1;
  uint32_t m_nTargetEnd = 0;
  int32_t m_nPosition = 0;
};

}  // namespace Palimor
