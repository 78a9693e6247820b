// Palimor::PLContext: the state of one run of the interpreter: the pending
// script exception and its position, the current position, the scope frames,
// the current `this` and class, the control state, eleven pools of recycled
// values and the cache of built-in classes. Every value, exception and
// namespace is made by its factories and given back through ReleaseObject.
//
// A context is used by one thread at a time and is not locked. The one write
// from another thread is a stop request (RequestStop), a store of its own
// under SSystem::g_csmutexGlobal that the control state answers until the
// host clears it; statement loops end at the next statement when they see
// it, and WaitInterruptible returns 2.
#pragma once

#include <cstdint>

#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_release.h"
#include "common/system/s_array.h"
#include "common/system/s_object.h"
#include "common/system/s_string.h"

namespace SSystem {
class SStringParser;
}

namespace Palimor {

namespace fused {
class PLRegisterNatives;
}

class PLRunningContext;
class PLNameAnswerCache;
struct PLNameAnswer;
class PLScopeAnswerCache;
class PLNativeResultPool;
class PLNativeCallSites;
class PLLoopBodyScope;

class ZORVIK_API PLContext : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(PLContext, SSystem::SObject)

 public:
  static constexpr int kPoolSize = 16;

  // Host options: integers made as Numbers; an automatic ';' at line starts
  // when this context tokenizes.
  enum Option : uint32_t { optionIntegerAsNumber = 1, optionAutoSemicolon = 2 };

  // Recycled values of one type code: entries below the count have a
  // reference count of 1 and wait to be reused, the last returned first.
  // The count first: a take or a return of a pool that holds a few reads
  // the count and its slot from one line.
  struct ValuePool {
    int32_t m_nCount = 0;
    PLObject* m_objects[kPoolSize];

    // Drops every held object (deleted at zero); used when the context ends.
    void ReleaseAll();
    // object reached zero: reset it and keep it when there is room, else
    // delete it (a full pool deletes without resetting).
    void Return(PLContext* context, PLObject* object);
    // The same for a leaf value (IsLeafValueType), whose reset is the base
    // object's. Inline: an Integer temporary ends at every script call.
    [[gnu::always_inline]] void ReturnLeaf(PLObject* object) {
      if (m_nCount >= kPoolSize) {
        delete object;
        return;
      }
      object->ResetRefCount();
      object->PLObject::Reset(nullptr);
      m_objects[m_nCount++] = object;
    }
  };

  // A call's save of its caller's control state and pending return value;
  // the destructor puts them back (a saved return is re-established only
  // when the callee left neither an exception nor a control state).
  class ZORVIK_API CallStateGuard {
   public:
    explicit CallStateGuard(PLContext* context);
    ~CallStateGuard();
    CallStateGuard(const CallStateGuard&) = delete;
    CallStateGuard& operator=(const CallStateGuard&) = delete;

   private:
    // Out of line: a call from an expression finds nothing to save.
    [[gnu::noinline]] void Save();
    [[gnu::noinline]] void Restore();

    PLContext* m_pContext;
    int32_t m_nState;
    PLObject* m_pReturnValue;
  };

  // One scope frame: the prototype whose call pushed it, the barrier that
  // stops name look-up, the namespace of its variables, its `this` and the
  // access level of look-ups through it. A block's frame (bBlock) gets its
  // namespace with its first variable: most blocks declare none. The stack
  // stamp is the frame stamp (GetFrameStamp) while this frame is the top.
  // A call's barrier frame whose captured scope a frame of its caller's
  // call holds too, or whose function its call site holds, borrows that
  // reference (bBorrowed): the frames below and the site's hold outlive it,
  // and its pop releases nothing.
  // The small fields share one word: a call writes two records.
  struct Frame {
    PLFunctionPrototype* pPrototype;
    PLObject* pNamespace;  // one reference (none when bBorrowed), or null
    PLObject* pThis;       // one reference, or null
    int32_t nAccess;
    bool bBarrier;
    bool bBorrowed = false;
    bool bBlock = false;
    uint64_t nStackStamp = 0;
  };

  // Hooks of a debugger; a context without one skips them.
  class ZORVIK_API DebugListener : public VKLObject {
    VKL_DECLARE_RUNTIME_CLASS(DebugListener, VKLObject)

   public:
    virtual void OnStatement(PLContext* context, PLScript* script, int32_t offset) = 0;
    virtual void OnEnterFunction(PLContext* context, PLFunctionPrototype* prototype) = 0;
    virtual void OnLeaveFunction(PLContext* context, PLScript* script, int32_t offset) = 0;
  };

  // A native callback's view of its arguments (pl_arg_list.h).
  class SArgList;

  // Takes a reference on the machine and on thread (either may be null).
  PLContext(PLVirtualMachine* machine, PLObject* thread = nullptr);
  ~PLContext() override;
  PLContext(const PLContext&) = delete;
  PLContext& operator=(const PLContext&) = delete;

  // Back to a new context's state for the next call made on it: no frames,
  // no pending exception or return value, no member container, `this`,
  // current class, thread object, statement description or debug listener,
  // positions, control state, options and depths as at construction. What
  // the context only recycles stays: its value and entry pools and the
  // compiled-code processor context.
  virtual void ResetCallState();

  // --- host entries
  // Runs the stream's statements as a top-level program: a barrier frame
  // with self as `this` and a fresh namespace whose parent is the machine's
  // root namespace (declarations go there, globals stay visible).
  virtual void RunCode(PLCodeStream& code, PLObject* self);
  // The value of the stream's tokens as one expression, in a barrier frame
  // on the machine's root namespace with self as `this`.
  virtual PLObject* EvaluateCode(PLCodeStream& code, PLObject* self);
  // The same for source text, tokenized first (syntax errors and a pending
  // exception go to listener when one is given).
  virtual PLObject* EvaluateSource(const char16_t* text, PLObject* self, SSystem::SParserErrorInterface* listener);
  // Positions as script name, line text (no trailing blanks), offset and
  // 1-based line: 0, or 1 when the position has no script.
  virtual int FormatExceptionPosition(SSystem::SString& scriptName, SSystem::SString& lineText, int32_t& offset,
                                      int32_t& line);
  virtual int FormatCurrentPosition(SSystem::SString& scriptName, SSystem::SString& lineText, int32_t& offset,
                                    int32_t& line);

  // --- calls. Argument vectors are borrowed; results are new references or
  // null (with or without a pending exception).
  // function called with self in a barrier frame on the machine's root
  // namespace; with a listener, a pending exception is reported to it.
  virtual PLObject* CallFunction(PLFunctionObject* function, PLObject* self, PLObject* const* args, int count,
                                 SSystem::SParserErrorInterface* listener);
  // The array's elements as arguments (array may be null: no arguments).
  virtual PLObject* CallFunctionWithArray(PLFunctionObject* function, PLObject* self, PLObject* arguments,
                                          bool cast, int* matched);
  // Runs one prototype: native callback, compiled entry or script body.
  virtual PLObject* CallPrototype(PLFunctionPrototype* prototype, PLObject* self, PLObject* const* args, int count,
                                  bool cast);
  // CallPrototype of a script prototype whose parameters' cells may take
  // over the arguments' references: each one taken is left null in args,
  // the rest stay the caller's to release. The calls it makes are given
  // none (a native could pass args on to a call that must not take them).
  PLObject* CallPrototypeHanding(PLFunctionPrototype* prototype, PLObject* self, PLObject** args, int count);
  // CallPrototype on receiver (a cell or the object itself) whose object
  // the caller already holds for the call's length (held, what the
  // receiver stood for when the caller read it): while the receiver still
  // stands for held, the call takes no hold of its own.
  // handed: as for CallPrototypeHanding, the references of args the call
  // may take (those it took left null there), or null.
  PLObject* CallPrototypeOnReceiver(PLFunctionPrototype* prototype, PLObject* receiver, PLObject* held,
                                    PLObject* const* args, int count, PLObject** handed = nullptr);
  // CallOverloadedFunction's choice (raising when none accepts) called so.
  PLObject* CallOverloadedOnReceiver(PLFunctionObject* function, PLObject* receiver, PLObject* held,
                                     PLObject* const* args, int count);
  // The first overload that accepts the arguments; with matched given, no
  // accepting overload sets it to 0 instead of raising.
  virtual PLObject* CallOverloadedFunction(PLFunctionObject* function, PLObject* self, PLObject* const* args,
                                           int count, bool cast, int* matched);
  virtual PLObject* CallMethod(PLObject* object, const char16_t* name, PLObject* const* args, int count, bool cast,
                               int* found);
  virtual PLObject* CallClassMethod(PLObject* self, PLClass* type, const char16_t* name, PLObject* const* args,
                                    int count, bool cast, int* found);

  // The value of the expression at the stream's cursor, reading operators as
  // long as they bind tighter than minPrecedence; null when an exception was
  // raised (it is then pending). A value that is null in the language is a
  // Pointer without target, never a missing object.
  virtual PLObject* Evaluate(PLCodeStream& code, int minPrecedence);

  // --- factories: each returns a new reference for the caller
  virtual PLObject* NewBoolean(bool value);
  // With optionIntegerAsNumber: a Number (integer mode within
  // -2147483647..2147483647, else real). Otherwise an Integer of the value
  // reduced to the type. Final: its callers reach the context's own
  // factory without the virtual call.
  virtual PLObject* NewInteger(int64_t value, int32_t integerType) final;
  // NewInteger(value, integerInt64) with its pool's way inline: an
  // operator's new Integer on a script call's argument (`n - 1`).
  [[gnu::always_inline]] PLObject* NewInteger64(int64_t value) { return NewPooledInteger(value, integerInt64); }
  // NewInteger with its pool's way inline, of any integer type: the copy
  // of a variable's Integer that an untyped parameter keeps (`f(i)`).
  [[gnu::always_inline]] PLObject* NewPooledInteger(int64_t value, int32_t integerType) {
    if (PLInteger* pooled = TakePooledInteger()) {
      pooled->SetValue(value, integerType);
      return pooled;
    }
    return NewInteger(value, integerType);
  }
  virtual PLObject* NewNumber(int32_t value);
  virtual PLObject* NewReal(double value);
  // length -1: up to the text's first 0 unit.
  virtual PLObject* NewString(const char16_t* text, int length = -1);
  // Takes over the caller's reference on target.
  virtual PLObject* NewReference(PLObject* target);
  virtual PLObject* NewPointer(PLObject* target, PLClass* declared);
  virtual PLObject* NewReferenceNumber(void* address, int32_t integerType, PLObject* owner);
  // Script memory views (buffer reference taken over; byteLength -1: to the
  // buffer's end). A typed pointer of the kind's class; raises
  // "アライメントエラー" when the offset is not a multiple of the element
  // size and answers the pointer all the same.
  virtual PLObject* NewTypedArrayPointer(PLArrayBuffer* buffer, int32_t kind, uint32_t byteOffset,
                                         int64_t byteLength);
  // A structure pointer of a structure class with the structure's size as
  // element size; the same alignment rule with the structure's alignment.
  virtual PLObject* NewStructuredPointer(PLClass* structure, PLArrayBuffer* buffer, uint32_t byteOffset,
                                         int64_t byteLength);
  // count structures of the class named (a type expression allowed) in a new
  // buffer holding their default bytes; null after raising.
  virtual PLObject* NewStructure(const char16_t* className, uint32_t count);
  virtual PLObject* NewArray(uint32_t limit, PLClass* elementClass);
  virtual PLObject* NewExceptionOfClass(const char16_t* message, PLClass* exceptionClass);
  virtual PLObject* NewExceptionByName(const char16_t* message, const char16_t* className);
  virtual PLObject* NewException(const char16_t* message);
  virtual PLObject* NewInstance(PLClass* type);
  virtual PLObject* NewInstanceByName(const char16_t* name);
  virtual PLObject* NewObjectPointer(const char16_t* className);
  // A namespace linking object (one reference taken) and parent (reference
  // taken over) with an access level.
  virtual PLObject* NewScopeLink(PLObject* object, int32_t access, PLObject* parent);
  virtual PLObject* NewNamespace();

  // --- what a place that keeps values of its own takes of a value (an
  // untyped variable's cell, an untyped parameter, an element of an array
  // without element class, a map's member; pl_context_kept_values.cpp):
  // what the value stands for (a cell gives its target; a const reference
  // to an object stays a const reference to that object), a plain value
  // (number, truth, String) as a copy of its own (CopyForAssign) unless
  // nothing else holds it, and any other object shared. A value that stands
  // for nothing is kept as null, or as undefined when it ends at a
  // reference. A new reference, or null for no value.
  // value borrowed; the caller holds a reference of its own on it, so a
  // value held by nothing else is taken as it is. Inline: every call's
  // binding of an untyped parameter runs it.
  [[gnu::always_inline]] PLObject* KeptValue(PLObject* value) {
    if (value == nullptr || IsKeptAsItself(value)) {
      return PLObject::Retain(value);
    }
    return KeptValueOfHeld(value);
  }
  // The same taking over the caller's reference on value.
  [[gnu::always_inline]] PLObject* TakeKeptValue(PLObject* value) {
    if (value == nullptr || IsKeptAsItself(value)) {
      return value;
    }
    return TakeKeptValueOfShared(value);
  }
  // The same for a value the caller holds no reference on (a default
  // value, a variable read where its table holds it): a plain value is
  // always copied.
  PLObject* KeptValueOfBorrowed(PLObject* value);
  // KeptValue of value, a reference or cell, past the look at its target
  // for an Integer to copy (which the caller made and found none): the
  // chain of cells followed to what it stands for.
  PLObject* KeptValueThroughCells(PLObject* value);
  // Whether a place takes value as it is: an object that is no reference or
  // cell, or a plain value that only the caller's reference holds (an
  // operator's or a call's result, a literal's copy): nothing else can see
  // it change, since a variable, a container or a monitor's holder would
  // hold a reference of its own.
  static bool IsKeptAsItself(const PLObject* value) {
    const int32_t code = value->GetTypeCode();
    if (code > typeString) {
      return code != typeReference && code != typePointer;
    }
    return value->IsSoleReference();
  }

  // --- member entries: emptied tables leave theirs here for the next
  // insertion, up to kEntryPoolSize (recycled entries keep their name's
  // buffer).
  static constexpr int kEntryPoolSize = 32;
  PLMemberTable::Entry* TakeMemberEntry() {
    return m_nFreeEntries > 0 ? m_freeEntries[--m_nFreeEntries] : nullptr;
  }
  void RecycleMemberEntry(PLMemberTable::Entry* entry) {
    if (m_nFreeEntries < kEntryPoolSize) {
      m_freeEntries[m_nFreeEntries++] = entry;
    } else {
      delete entry;
    }
  }

  // --- release
  // Drops one reference; at zero a pooled kind goes back to this context's
  // pool and any other object is finalized and deleted. Null is ignored.
  void ReleaseObject(PLObject* object) {
    if (object != nullptr && (object->IsSoleReference() || object->DropRef() <= 0)) {
      EndUnreferencedObject(object, this);
    }
  }
  // The end of object, whose count reached zero (see pl_release.h).
  void EndObject(PLObject* object);
  // EndObject of a leaf value (IsLeafValueType): back to its pool.
  [[gnu::always_inline]] void EndLeafValue(PLObject* object) { m_pools[object->GetTypeCode()].ReturnLeaf(object); }
  // Deletes object, then lets go of the class it held.
  void EndHeldClassAfter(PLObject* object);

  // --- exceptions
  // A new Exception of class "Exception" at the current position, unless an
  // exception is pending (the first one wins).
  void RaiseException(const char16_t* message);
  // The same with an exception class found or defined by name.
  void RaiseExceptionByName(const char16_t* message, const char16_t* className);
  // Makes value (reference taken over) the pending exception at the current
  // position, releasing one pending before.
  void SetPendingException(PLObject* exception);
  bool HasException() const { return m_pException != nullptr; }
  PLObject* GetException() const { return m_pException; }
  // Hands the pending exception (and its reference) over and clears it.
  PLObject* TakeException();
  // Releases the pending exception and clears its position.
  void ClearException();
  const PLPosition& GetExceptionPosition() const { return m_exceptionPosition; }
  void SetExceptionPosition(const PLPosition& position) { m_exceptionPosition = position; }
  // Hands the pending exception to listener's OnError with a parser over its
  // script's text at its position (over text at 0 for WithSource when the
  // position has no script), then clears it. Nothing when none is pending.
  void ReportException(SSystem::SParserErrorInterface* listener);
  void ReportExceptionWithSource(SSystem::SParserErrorInterface* listener, const char16_t* text);

  // --- positions
  const PLPosition& GetCurrentPosition() const { return m_currentPosition; }
  void SetCurrentPosition(PLCode* node, int32_t offset) {
    m_currentPosition.pNode = node;
    m_currentPosition.nOffset = offset;
  }
  void SetCurrentPosition(const PLPosition& position) { m_currentPosition = position; }
  // The script that contains node (the last answer is cached), or null.
  PLScript* FindScriptOf(PLCode* node);

  // --- expressions (the evaluator)
  // Moves the stream over what Evaluate with the same precedence would read.
  void SkipExpression(PLCodeStream& code, int minPrecedence);
  // Both consume their operands' references.
  PLObject* ApplyUnaryOperator(PLObject* operand, int32_t op);
  PLObject* ApplyBinaryOperator(PLObject* left, PLObject* right, int32_t op);
  // The same consuming left only: right is borrowed (never stored by the
  // operator, so `=` of an untyped cell, which takes it, does not come here).
  PLObject* ApplyOperatorToBorrowed(PLObject* left, PLObject* right, int32_t op);
  // The operator on two borrowed operands; a left one that only the caller
  // holds (ownsLeft) may be a String grown in place.
  PLObject* ApplyOperatorToValues(PLObject* left, PLObject* right, int32_t op, bool ownsLeft);
  // Evaluates the comma-separated arguments of group into array.
  void EvaluateArguments(PLObject* array, PLParenthesis* group);
  // The argument of group's list at the cursor (new reference), the cursor
  // moved past it and its comma; null at the list's end or after raising.
  PLObject* EvaluateNextArgument(PLCodeStream& code, PLParenthesis* group);
  // The rest of parser's text tokenized (machine lock, preprocessor context)
  // and evaluated as one expression here; a pending exception is reported to
  // listener when one is given.
  PLObject* EvaluateText(SSystem::SStringParser& parser, SSystem::SParserErrorInterface* listener);
  // A function value of the literal after the keyword `function`.
  PLObject* EvaluateFunctionLiteral(PLCodeStream& code);

  // --- types in declarations and expressions
  // A class path, a variable's member path or a primitive type keyword: the
  // object named (new reference), or null with the stream restored.
  PLObject* ParseTypeExpression(PLCodeStream& code);
  // ParseTypeExpression accepted when it names a class, then its array
  // dimensions; borrowed; null with the stream restored.
  PLClass* ParseDeclarationType(PLCodeStream& code);
  // found (reference taken over) followed along the ".name" and "::name"
  // at the cursor: the last member (new reference), or null when a step
  // found none.
  PLObject* FollowMemberPath(PLCodeStream& code, PLObject* found);
  PLClass* ParseArrayDimensions(PLCodeStream& code, PLClass* type);
  // text tokenized (machine lock, preprocessor context) and read as a
  // declaration type; null when it names none. *failed is set when
  // tokenizing reported an error or the read raised (reported to listener).
  PLClass* ReadTypeText(const char16_t* text, SSystem::SParserErrorInterface* listener, bool* failed);
  // HashMap<T> and Function<R,T,A...> after their class; the class itself
  // when the form does not complete (stream restored).
  PLClass* ParseGenericType(PLCodeStream& code, PLClass* type);

  // --- scopes and names
  // The object bound to name through the frames, new reference, or null.
  PLObject* FindVariable(const char16_t* name);
  PLObject* FindVariable(const PLCodeSymbol* symbol);
  // What FindVariable would find (borrowed) when the frames up to it hold
  // only plain namespaces of their own and `this` objects whose members are
  // their own table: no linked or parent object, class-level member or
  // placeholder on the way. Null when the look-up needs the full walk; never
  // raises and never sets the member container.
  PLObject* PeekVariable(const PLCodeSymbol* symbol);
  // PeekVariable with the kept answer's test inline, for the statements
  // that run from their parse (defined in pl_context_name_cache.h).
  inline PLObject* PeekKeptVariable(const PLCodeSymbol* symbol);
  // Whether `true`, `false`, `null` and `undefined` read as their constants
  // with nothing asked: no member table anywhere names one of them, and a
  // walk in these very frames found one of them nowhere without giving up,
  // so every frame answers names from member tables only (a with-scope over
  // a map, a `this` of another kind or a chain the walk does not follow
  // would have made it give up). A frame stamp names the exact stack of
  // frames, and what each frame is made of stays as it was.
  bool ReadsConstantsPlainly() const {
    return m_nPlainConstantStamp == m_nFrameStamp && PLConstantNames::NoneNamed();
  }
  // The class a symbol names (FindClass through the symbol's cache), or null.
  PLClass* FindSymbolClass(const PLCodeSymbol* symbol);
  // A statement that starts with a name: a declaration whose type is a
  // class a variable holds (or one at the end of its member path), or an
  // expression whose first operand is that variable, run with the name
  // looked up once. False, with nothing done, when the statement needs the
  // general reading (the name is a class or no variable).
  bool RunNamedStatement(PLCodeStream& code, PLClass* current, PLDescription* description);
  // Creates name in the top frame's namespace with value (borrowed).
  void DefineVariable(const char16_t* name, PLObject* value);
  // The same taking over the caller's reference on value.
  void DefineOwnedVariable(const char16_t* name, PLObject* value);
  // Whether member of container may be used here; raises when not.
  bool CheckMemberAccess(PLObject* container, PLObject* member, const char16_t* name);
  // The current scope as one namespace (new reference), or null.
  PLObject* CaptureScope();
  // Before a frame lets go of scope: closures kept in scope's own variables
  // that captured it, and that nothing else holds, have their captured
  // scopes released when those closures are all that keep scope alive.
  void ReleaseClosureCycles(PLObject* scope);
  // The frame stack as text.
  void DumpFrames(SSystem::SOutputStream& out);

  // --- classes and members
  // The machine's class of that name, else the name read as a path of
  // nested classes (A.B::C). Borrowed; null when any step is no class.
  PLClass* FindClass(const char16_t* name);
  // The machine's own FindClass of name, answered from this context's few
  // last answers while the class stamp they were made under holds (the
  // result classes natives make instances of, looked up per call).
  PLClass* FindMachineClass(const char16_t* name);
  // The member's text form, empty when object, member or text is missing.
  SSystem::SString GetMemberString(PLObject* object, const char16_t* name);
  // 0, or 1 when object is null or the setter raised (the exception cleared).
  int SetMemberInteger(PLObject* object, const char16_t* name, int64_t value);
  int SetMemberString(PLObject* object, const char16_t* name, const char16_t* text);

  // --- control
  // A stop request is kept apart from the state that statements set, so that
  // none of their writes (a return, the end of a break, a call giving its
  // caller's state back) can undo one that another thread has just made: it
  // holds until the host clears it.
  int32_t GetControlState() const {
    return __atomic_load_n(&m_nStopRequested, __ATOMIC_RELAXED) != 0
               ? int32_t{controlStop}
               : __atomic_load_n(&m_nControlState, __ATOMIC_RELAXED);
  }
  // Whether statements go on: no exception pending, no state and no stop
  // request (GetControlState() is controlNone), with the two words of the
  // state read together for a statement list's test after each statement.
  bool GoesOn() const {
    return m_pException == nullptr && (__atomic_load_n(&m_nStopRequested, __ATOMIC_RELAXED) |
                                       __atomic_load_n(&m_nControlState, __ATOMIC_RELAXED)) == int32_t{controlNone};
  }
  // The state of a break, continue or return, or none after it; a stop given
  // here is a stop request.
  void SetControlState(int32_t state) {
    if (state == controlStop) {
      __atomic_store_n(&m_nStopRequested, 1, __ATOMIC_RELAXED);
      return;
    }
    __atomic_store_n(&m_nControlState, state, __ATOMIC_RELAXED);
  }
  // No state and no stop request: the host, before it runs the context again.
  void ClearControlState() {
    __atomic_store_n(&m_nControlState, int32_t{controlNone}, __ATOMIC_RELAXED);
    __atomic_store_n(&m_nStopRequested, 0, __ATOMIC_RELAXED);
  }
  // Requests a stop from any thread, under the engine-wide lock; the
  // compiled runs of the context end too.
  void RequestStop();
  // The innermost compiled run of this context (its runs link through it
  // under the engine-wide lock), or null.
  PLRunningContext* GetCompiledRun() const { return m_pCompiledRun; }
  void SetCompiledRun(PLRunningContext* run) { m_pCompiledRun = run; }
  // Makes value (reference taken over) the pending return value; state 2.
  // Inline: every script call's return sets it.
  void SetReturnValue(PLObject* value) {
    PLObject* old = m_pReturnValue;
    m_pReturnValue = value;
    SetControlState(controlReturn);
    ReleaseObject(old);
  }
  bool HasReturnValue() const { return m_pReturnValue != nullptr; }
  // Hands the pending return value (and its reference) over and clears it.
  PLObject* TakeReturnValue() {
    PLObject* value = m_pReturnValue;
    m_pReturnValue = nullptr;
    return value;
  }
  // waitable's wait: at most 100 ms in one call, longer (or -1: without
  // limit) in slices of 10 ms between which a control state ends it with 2.
  int WaitInterruptible(SSystem::SSynchronismInterface* waitable, int64_t timeout);

  // --- frames
  // Takes over the references on ns and self; a `this` becomes current.
  void PushFrame(PLObject* self, PLObject* ns, int32_t access, bool barrier, PLFunctionPrototype* prototype);
  // A block's frame: private access, no `this`, a namespace made when the
  // first variable is defined in it.
  // Such a frame is passed by every name look-up: it keeps the frame stamp.
  void PushBlockFrame() {
    m_frames.Add({.pPrototype = nullptr,
                  .pNamespace = nullptr,
                  .pThis = nullptr,
                  .nAccess = accessPrivate,
                  .bBarrier = false,
                  .bBlock = true,
                  .nStackStamp = m_nFrameStamp});
  }
  void PopFrame();
  int32_t GetFrameCount() const { return static_cast<int32_t>(m_frames.GetLength()); }
  const Frame& GetFrame(int32_t index) const { return m_frames[index]; }
  // A number that names the stack of frames a name look-up can stop at or
  // read (every frame but a block's without variables): a frame pushed or
  // popped, or a block's namespace made, gives a number this context never
  // had, and popping back returns the number the stack had before.
  uint64_t GetFrameStamp() const { return m_nFrameStamp; }

  // --- the member container: where the last member look-up found its
  // result; a call that follows uses it as `this`.
  // Clearing a container already clear (every operand's evaluation asks
  // for it) writes nothing.
  void SetMemberContainer(PLObject* container) {
    PLObject* old = m_pMemberContainer;
    if (old == nullptr && container == nullptr) {
      return;
    }
    m_pMemberContainer = container;
    ReleaseObject(old);
  }
  PLObject* TakeMemberContainer() {
    PLObject* container = m_pMemberContainer;
    if (container != nullptr) {
      m_pMemberContainer = nullptr;
    }
    return container;
  }

  PLVirtualMachine* GetMachine() const { return m_pMachine; }
  PLObject* GetThreadObject() const { return m_pThread; }
  // Replaces the thread object (one reference taken).
  void SetThreadObject(PLObject* thread);
  const PLBuiltinClasses& GetBuiltins() const { return m_builtins; }
  PLObject* GetThis() const { return m_pThis; }
  PLClass* GetCurrentClass() const { return m_pCurrentClass; }
  void SetCurrentClass(PLClass* current) { m_pCurrentClass = current; }
  uint32_t GetOptions() const { return m_nOptions; }
  void SetOptions(uint32_t options) { m_nOptions = options; }
  PLDescription* GetStatementDescription() const { return m_pDescription; }
  void SetStatementDescription(PLDescription* description) { m_pDescription = description; }
  DebugListener* GetDebugListener() const { return m_pDebugListener; }
  void SetDebugListener(DebugListener* listener) { m_pDebugListener = listener; }
  // The compiled-code processor context (owned), made on first need by the
  // compiled-call path.
  VKLObject* GetProcessorContext() const { return m_pProcessorContext; }
  void SetProcessorContext(VKLObject* processor) { m_pProcessorContext = processor; }

 private:
  // The pooled object of type code, taken for reuse, or null.
  PLObject* TakePooled(int32_t typeCode) {
    ValuePool& pool = m_pools[typeCode];
    return pool.m_nCount > 0 ? pool.m_objects[--pool.m_nCount] : nullptr;
  }
  // KeptValue and TakeKeptValue past their first test (out of line).
  PLObject* KeptValueOfHeld(PLObject* value);
  PLObject* TakeKeptValueOfShared(PLObject* value);
  // What the reference or cell value stands for as a place keeps it.
  PLObject* KeptReferredValue(PLObject* value);
  // The pooled Integer NewInteger sets up, its class the builtin one, or
  // null (none pooled, or Integers made as Numbers).
  PLInteger* TakePooledInteger() {
    if ((m_nOptions & optionIntegerAsNumber) != 0) {
      return nullptr;
    }
    auto* pooled = static_cast<PLInteger*>(TakePooled(typeInteger));
    if (pooled != nullptr) {
      pooled->SetBuiltinClass(m_builtins.pInteger);
    }
    return pooled;
  }
  PLObject* NewException(const char16_t* message, PLClass* exceptionClass);
  // Pops every frame and releases the member container, the pending return
  // value and exception and the current `this`.
  void ReleaseCallObjects();
  int FormatPosition(const PLPosition& position, SSystem::SString& scriptName, SSystem::SString& lineText,
                     int32_t& offset, int32_t& line);
  // Evaluator parts (pl_evaluator*.cpp).
  PLObject* EvaluateOperand(PLCodeStream& code, PLCode* token);
  PLObject* EvaluateOperators(PLCodeStream& code, int minPrecedence, PLObject* value);
  PLObject* EvaluateKeyword(PLCodeStream& code, int32_t keyword);
  PLObject* EvaluateSymbol(PLCodeStream& code, PLCodeSymbol* symbol);
  PLObject* EvaluateGroupOperand(PLCodeStream& code, PLParenthesis* group);
  PLObject* EvaluateMember(PLCodeStream& code, PLObject* left, int32_t op);
  // The same with the member's name already read.
  PLObject* EvaluateMemberOf(const PLCodeSymbol* symbol, PLObject* left, int32_t op);
  PLObject* EvaluateCall(PLObject* value, PLParenthesis* group);
  // assigned: an assignment takes the element as its target.
  PLObject* EvaluateIndex(PLObject* value, PLParenthesis* group, bool assigned);
  PLObject* EvaluateNew(PLCodeStream& code);
  PLObject* EvaluateSuper(PLCodeStream& code);
  PLObject* EvaluateArrayLiteral(PLParenthesis* group);
  PLObject* EvaluateObjectLiteral(PLParenthesis* group);
  // The literal that alone is the right operand of op at the cursor, moved
  // past (borrowed: op only reads it), or null with the stream unmoved.
  PLObject* TakeLiteralOperand(PLCodeStream& code, int right, int32_t op);
  // A variable and an operator that only reads its right side, a literal or
  // variable alone, applied without references taken on either (nothing runs
  // between the look-ups and the operator): the result (null after raising)
  // with the stream moved past them and applied set; else null with the
  // stream unmoved.
  PLObject* EvaluatePlainOperation(PLCodeStream& code, PLCodeSymbol* symbol, int minPrecedence, bool& applied);
  // The statement "name = operand op operand;" at the cursor (after its
  // name) when EvaluatePlainOperation applies to its right side and the
  // name is a variable PeekVariable finds: run with no reference taken on
  // the variable, and true; false with nothing done otherwise.
  bool RunPlainAssignment(PLCodeStream& code, PLCodeSymbol* symbol);
  // `=` of value (reference taken over) to a variable the caller borrows.
  void AssignToVariable(PLObject* target, PLObject* value);
  PLObject* EvaluateShortCircuit(PLCodeStream& code, PLObject* left, int32_t op);
  PLObject* EvaluateConditional(PLCodeStream& code, PLObject* condition);
  void SkipOperand(PLCodeStream& code);
  PLObject* FindVariableKeyed(const char16_t* name, unsigned length, uint32_t hash);
  // PLNamespace::FindScopeMember of a frame's namespace, through the scope
  // answer cache for the chains it keeps.
  PLObject* FindFrameScopeMember(PLObject* scope, const char16_t* name, unsigned length, uint32_t hash);
  // PeekVariable's walk when no kept answer holds; it fills answer.
  [[gnu::noinline]] PLObject* WalkPlainFrames(const PLCodeSymbol* symbol, PLNameAnswer& answer);
  // PeekVariable's first look-up, which makes the answer cache.
  [[gnu::noinline]] PLObject* PeekVariableFirst(const PLCodeSymbol* symbol);
  // PLNamespace::FindScopeMember of a frame's `this`.
  PLObject* FindThisMember(PLObject* self, const char16_t* name, unsigned length, uint32_t hash);
  // The namespace of frame, made first when it is a block's.
  PLObject* FrameNamespace(Frame& frame) {
    if (frame.pNamespace == nullptr && frame.bBlock) {
      frame.pNamespace = NewNamespace();
      RestampFrames(static_cast<unsigned>(&frame - m_frames.GetData()));
    }
    return frame.pNamespace;
  }
  // New stack stamps for the frames from index up (a frame there changed).
  void RestampFrames(unsigned index);
  // Whether a script call now would pass the call depth cap or the native
  // stack guard; raises when it would.
  bool IsCallTooDeep();
  // IsCallTooDeep at the outermost call (the stack's bound read) or past
  // either cap; here is the calling frame's address.
  bool IsOutermostCallTooDeep(uintptr_t here);
  // A prototype's script body run in its own frames (pl_context_calls.cpp),
  // once IsCallTooDeep allowed it.
  // handed: args when the parameters' cells may take their references.
  PLObject* CallInterpreted(PLFunctionPrototype* prototype, PLObject* self, PLObject* const* args, int count,
                            PLObject** handed);
  // The body of CallPrototype and CallPrototypeHanding (handed as there).
  PLObject* RunPrototype(PLFunctionPrototype* prototype, PLObject* self, PLObject* const* args, int count,
                         PLObject** handed);
  // Raises text + " " ... helpers keep messages in one place.
  void RaiseNamed(const char16_t* name, const char16_t* text);

  // The fields a script call reads and writes lie together from here to
  // the builtin classes, the larger and colder ones after them: a host
  // that calls into many contexts in turn (a thousand sprites' hooks a
  // frame) finds each one's out of the cache, and pays for every line.
  PLVirtualMachine* m_pMachine;
  SSystem::SArray<Frame> m_frames;
  PLPosition m_currentPosition;
  PLObject* m_pThis = nullptr;
  PLClass* m_pCurrentClass = nullptr;
  DebugListener* m_pDebugListener = nullptr;
  PLScopeAnswerCache* m_pScopeAnswers = nullptr;  // owned, made on first need
  PLObject* m_pMemberContainer = nullptr;
  PLObject* m_pReturnValue = nullptr;
  PLObject* m_pException = nullptr;
  PLDescription* m_pDescription = nullptr;
  uint32_t m_nOptions = 0;
  int32_t m_nControlState = controlNone;
  int32_t m_nStopRequested = 0;
  // How deep evaluations run inside one another in the current call.
  int32_t m_nEvaluateDepth = 0;
  // Script call frames on this context's stack (interpreted calls).
  int32_t m_nCallDepth = 0;
  // The function a call site running on this context holds a reference to
  // until its call returns: a site inside that call calling the same
  // function (a recursion) needs no reference of its own, since the outer
  // one outlasts it. Null: no site holds one (pl_parsed_evaluator.cpp).
  PLFunctionObject* m_pHeldCallee = nullptr;
  // The lowest frame address an interpreted call may start at (the native
  // stack guard's bound), that of the thread whose serial is
  // m_nStackFloorThread (kNoStackFloorThread: none yet), taken from its
  // stack at the first outermost call it runs: the calls below it run on
  // the same thread. A floor of 0: no bound known.
  uintptr_t m_nStackFloor = 0;
  PLNameAnswerCache* m_pNameAnswers = nullptr;  // owned, made on first need
  uint64_t m_nFrameStamp = 0;
  uint64_t m_nLastFrameStamp = 0;  // the last stamp given
  // The frame stamp of the last walk that found a constant's name nowhere
  // (ReadsConstantsPlainly); no stamp at first.
  uint64_t m_nPlainConstantStamp = ~uint64_t{0};

  friend class CallStateGuard;
  friend class PLParsedEvaluator;

 public:
  // The structure results native methods hand out, kept between calls
  // (pl_native_result_pool.h): owned, made on first need, let go of first
  // when the context ends.
  PLNativeResultPool& GetNativeResults() {
    return m_pNativeResults != nullptr ? *m_pNativeResults : MakeNativeResults();
  }

 private:
  PLNativeResultPool& MakeNativeResults();
  void ReleaseNativeResults();

 public:
  // What a call's scope is kept by: the serial of the layout its names
  // follow, their count and the table version its binding left.
  struct ScopeKey {
    uint64_t nLayoutSerial;
    unsigned nNames;
    uint64_t nVersion;
    // Bit p: the entry at place p holds a typed parameter's own variable,
    // made for an argument of the call (see EndCallScope).
    uint32_t nTyped = 0;
  };
  // What a call's two frames held at their end: their stamps, the barrier
  // frame's captured scope and the scope frame's `this`, the mark its scope
  // is kept with made of them (a stamp of 0: nothing to match).
  struct CallFramesSeen {
    uint64_t nBarrierStamp;
    uint64_t nScopeStamp;
    const PLObject* pCaptured;
    const PLObject* pThis;
  };
  // What a call's two frames were pushed with: their stamps, the captured
  // scope and the `this` they held (compared by address, type code and
  // class only, never read through). A call that takes the kept scope again
  // with the same captured scope and `this` pushes its frames with the same
  // stamps, so that the name answers its body made last time hold again.
  struct CallFramesMark {
    uint64_t nBarrierStamp = 0;  // 0: nothing to match
    uint64_t nScopeStamp = 0;
    const void* pCaptured = nullptr;
    const void* pThis = nullptr;
    const void* pThisClass = nullptr;
    int32_t nCapturedType = 0;
    int32_t nThisType = 0;
  };

 private:
  // --- call scopes kept for reuse (pl_context_calls.cpp): per call depth
  // the scopes the last calls at that depth ended with (two), their names
  // still those of a prototype's parameter layout and their values released,
  // so that the next call of a prototype with one of those layouts fills
  // one instead of making a scope and its entries.
  struct KeptScope {
    PLObject* pScope = nullptr;  // one reference, or null
    uint64_t nLayoutSerial = 0;
    // The places that keep their typed parameter's variable, and those that
    // keep an untyped cell (see kCellPlaces in pl_context_calls.cpp).
    uint32_t nTyped = 0;
    CallFramesMark mark;
  };
  SSystem::SArray<KeptScope> m_keptScopes;

  // The scope kept at depth for the layout of that serial (its reference
  // handed over), or null; typed gets its record's typed places and mark
  // its record's mark, which stays where it is (read it before anything
  // can keep another scope).
  // slot gets the index of its record.
  PLObject* TakeKeptScope(int32_t depth, uint64_t layoutSerial, uint32_t& typed, const CallFramesMark*& mark,
                          unsigned& slot);
  // Pushes a call's barrier frame (the captured scope) and its scope frame
  // (scope and frameThis, references taken over), frameThis current and the
  // caller's `this` keeping its reference until PopCallFrames; with
  // the stamps of mark when the frames hold what its last call's did.
  void PushCallFrames(PLFunctionPrototype* prototype, PLObject* frameThis, PLObject* scope,
                      const CallFramesMark& mark);
  // The end of a call's scope (the frame's reference): kept at depth when
  // only the frame held it (sole) and its table is as key says, else
  // released. seen: what its frames held, its mark kept beside it; slot:
  // the record it was taken from, tried first (any other value: none).
  void EndCallScope(PLObject* scope, bool sole, int32_t depth, const ScopeKey& key, const CallFramesSeen& seen,
                    unsigned slot);
  // Keeps scope in slot, free, as EndCallScope keeps it.
  void KeepCallScope(KeptScope& slot, PLObject* scope, const ScopeKey& key, uint32_t typed,
                     const CallFramesSeen& seen);
  // Whether a frame down to the next barrier frame (included) holds scope.
  bool CallerFramesHold(PLObject* scope) const;
  // Whether the call site's hold on its callee (m_pHeldCallee) is a hold on
  // prototype's function, and so on its captured scope, for the call.
  bool CalleeHoldsScope(const PLFunctionPrototype* prototype) const;
  // Pops a call's two frames (CallInterpreted's), callerThis (the `this`
  // current when the call began, whose reference the call kept) current
  // again.
  void PopCallFrames(int32_t depth, const ScopeKey& key, unsigned slot, PLObject* callerThis);
  // PopCallFrames of a stack with fewer than the call's two frames left.
  [[gnu::noinline]] void PopStrayCallFrame(int32_t depth, const ScopeKey& key, unsigned slot,
                                           PLObject* callerThis);
  // The ends of PopCallFrames' two frames, taken off the stack.
  void EndCallScopeFrame(PLObject* scope, PLObject* self, int32_t depth, const ScopeKey& key,
                         const CallFramesSeen& seen, unsigned slot);
  void EndCallBarrierFrame(PLObject* captured, PLObject* self, PLObject* callerThis);

 public:
  // Releases the kept call scopes (the context's end; a host may call it to
  // give their memory back).
  void ReleaseKeptScopes();

  // The overload of function CallOverloadedFunction would call for args (its
  // index), or -1 when none accepts them (pl_context_calls.cpp).
  static int32_t ChooseOverload(const PLFunctionObject* function, PLObject* const* args, int count);
  // The native overloads kept per call site (pl_native_call_sites.h): owned,
  // made on first need, deleted with the native results.
  // How many name answers the context's caches have room for, its own and
  // its call depths' together.
  unsigned GetNameAnswerSlotCount() const;
  PLNativeCallSites& GetNativeCallSites() {
    return m_pNativeCallSites != nullptr ? *m_pNativeCallSites : MakeNativeCallSites();
  }

 private:
  PLNativeCallSites& MakeNativeCallSites();
  void ReleaseNativeCallSites();
  // When the last frame goes: the look-up answers only name the native
  // objects they held while scripts ran, so that each ends with its global.
  void NameKeptNatives();

  // A native method statement run from its parse reads the name answers,
  // the evaluation depth and the call state as the general reading does.
  friend struct PLNativeMethodStepRun;
  // So does an array append run from a loop body's stores.
  friend class PLArrayAppend;
  // And a loop's kept answers (pl_kept_names.h).
  friend class PLKeptNames;
  // And the rounds in registers' native calls (pl_parsed_register_natives.h).
  friend class fused::PLRegisterNatives;
  // And a structure member's store (pl_structure_member_store.h).
  friend class PLMemberStore;
  // And a loop body's kept scope (pl_loop_body_scope.h), which pushes and
  // pops its frame.
  friend class PLLoopBodyScope;
  // And a call site's hold on its callee (pl_callee_hold.h).
  friend class PLCalleeHold;

  // --- name answers per call depth (pl_context_calls.cpp): the body of a
  // call at depth d (1 <= d < the kept scopes' depth) records and reads its
  // name answers in a cache of that depth, so that a recursion's depths do
  // not overwrite each other's answers; each kept scope's calls find those
  // their last call at its depth made. Depth 0 and the top level use the
  // context's own cache.
  PLNameAnswerCache* DepthAnswers(int32_t depth);
  void ReleaseDepthAnswers();
  SSystem::SArray<PLNameAnswerCache*> m_depthAnswers;  // owned, made on first need

  // Whether symbol's kept answer, just made or found to hold by
  // PeekVariable (called right after it), says the frames hold the name
  // nowhere (pl_context_scopes.cpp).
  bool IsSurelyUndefined(const PLCodeSymbol* symbol);
  // After the full look-up found symbol nowhere: its answer is walked again
  // through the captured scopes' chains too, and kept as nothing when the
  // walk follows them all.
  void NoteUndefined(const PLCodeSymbol* symbol);
  // The serial of the thread m_nStackFloor is the floor of; read at
  // outermost calls, which a host's calls into the context all are. None
  // is a value no thread's serial takes, not even a thread's 0 before its
  // first call, so an outermost call on such a thread reads its floor.
  static constexpr uint64_t kNoStackFloorThread = ~uint64_t{0};
  uint64_t m_nStackFloorThread = kNoStackFloorThread;
  // The classes a call's result and its values are made of (the Boolean,
  // Integer and `var` classes at their start), then the pools in type
  // code order, the Number's, the Integer's and the Boolean's first.
  PLBuiltinClasses m_builtins;
  ValuePool m_pools[kPooledTypeCount];
  PLMemberTable::Entry* m_freeEntries[kEntryPoolSize];
  int32_t m_nFreeEntries = 0;
  // The last answers of FindMachineClass, replaced in turn.
  struct ClassAnswer {
    SSystem::SString strName;
    uint64_t nStamp = 0;
    PLClass* pClass = nullptr;
  };
  static constexpr int kClassAnswers = 4;
  ClassAnswer m_classAnswers[kClassAnswers];
  int32_t m_nNextClassAnswer = 0;
  PLCode* m_pScriptCacheNode = nullptr;
  PLScript* m_pScriptCacheScript = nullptr;
  PLObject* m_pThread;
  VKLObject* m_pProcessorContext = nullptr;
  PLPosition m_exceptionPosition;
  PLRunningContext* m_pCompiledRun = nullptr;
  PLNativeResultPool* m_pNativeResults = nullptr;
  PLNativeCallSites* m_pNativeCallSites = nullptr;
  // '>' owed to an outer generic type after ">>" or ">>>" closed an inner
  // one, and how deep generic types nest.
  int32_t m_nPendingGreater = 0;
  int32_t m_nGenericDepth = 0;
  // The innermost loop body scope whose frame is pushed (its declarations
  // go through it), or null.
  PLLoopBodyScope* m_pBodyScope = nullptr;
  bool m_bWalkChains = false;  // the walk of NoteUndefined is running
};

// Inline: every script call saves and restores the caller's state.
// A call from an expression finds no state and no return value pending (the
// usual call): it has nothing to save, and at its end a state the callee
// left goes back to none (a stop request is kept apart and stays).
inline PLContext::CallStateGuard::CallStateGuard(PLContext* context)
    : m_pContext(context), m_nState(context->GetControlState()), m_pReturnValue(context->m_pReturnValue) {
  if (m_pReturnValue != nullptr || m_nState != controlNone) [[unlikely]] {
    Save();
  }
}

inline PLContext::CallStateGuard::~CallStateGuard() {
  if (m_pReturnValue != nullptr || m_nState != controlNone) [[unlikely]] {
    Restore();
    return;
  }
  PLContext* context = m_pContext;
  if (context->GetControlState() > controlStop) [[unlikely]] {
    context->SetControlState(controlNone);
  }
}

// Releases object through context, or directly without one.
inline void ReleaseValue(PLContext* context, PLObject* object) {
  if (context != nullptr) {
    context->ReleaseObject(object);
  } else {
    PLObject::Release(object);
  }
}

}  // namespace Palimor
