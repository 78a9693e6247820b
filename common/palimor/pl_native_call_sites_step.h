// Palimor::PLNativeMethodStep: the statement `name.member(arguments);` run
// as one step from its parse. It applies when name is a variable holding an
// array or a structure (whose member path the statement never walks), or a
// native object or a map without a member or entry of its own named member
// (where the walk finds nothing), member a public native method of that
// value's class (of native overloads alone on a native object or a map),
// at most 16 arguments, and, while every argument is a plain name or a
// literal, the call site keeps its overload choice (pl_native_call_sites.h).
// The receiver and the named arguments are then read borrowed where a
// frame's table holds them (it holds them through the call; globals found
// by the full look-up are held as before), the method comes from the
// site's kept member while the class stamp holds, and a native callee runs
// without the call-state save a script callee needs (a statement starts
// with no control state and no pending return value). From the first
// argument of another form on (a member, an operation, a call, a
// constant's name), what was borrowed is held, every later argument is
// evaluated as the general reading evaluates it, the call's `this` is the
// object the receiver named before them, and the call is the general
// reading's. Everything else, and any first call at a site with plain
// arguments alone, takes the general reading, which leaves the site's
// choices for the next call.
//
// A loop's block of stores (PLStoreBlock) runs such a statement as a
// PLNativeMethodCall, its names read from the answers the loop keeps for
// the round. When the site's kept choice ran its structure kernel, the run
// keeps what that call found (PLKeptCall): the receiver's and arguments'
// variables and values, each held with a reference of the run's own, so
// that an address found again is the same object, the receiver's class
// and the member under the class stamp. A later round whose names give the
// same objects, of the same classes, under the same stamp, with the site
// still keeping that choice, runs the kernel at once; anything else reads
// the statement again.
#pragma once

#include <cstdint>
#include <memory>

#include "common/palimor/pl_native_call_sites.h"
#include "common/palimor/pl_native_result_pool.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_types.h"

namespace Palimor {

class PLCode;
class PLCodeStream;
class PLCodeSymbol;
class PLFunctionObject;
class PLKeptNames;
class PLParenthesis;
class PLParsedExpression;
class PLStructuredPointerClass;

class PLNativeMethodStep {
 public:
  // The statement at code (its first name symbol, rest the parse of what
  // follows it): true when it ran, with code moved past it; false with
  // nothing done that the general reading would not do again.
  static bool Run(PLContext* context, PLCodeStream& code, const PLCodeSymbol* symbol, const PLParsedExpression& rest);
  // The value of eval's member and call (eval.methodFirst) after its
  // operand's value left, when the member is a public function of left's
  // class, which the member step takes first: the call made as the general
  // reading makes it (the object left held before the arguments is the
  // call's `this`, the site's kept native overload run bare on it), without
  // the member's own value, the container or the call's state save; left's
  // reference is taken. False with nothing done when the general reading is
  // to run them: a container left by the operand's look-up, an exception
  // pending, or no public function of that name in the class.
  static bool Evaluate(PLContext* context, const PLParsedExpression::Eval& eval, PLObject* left, PLObject*& value);
};

// What one run of a loop keeps of a call statement whose kernel ran (see
// above). Used by the run's thread only.
struct PLKeptCall {
  static constexpr int kArguments = 2;

  PLKeptCall() = default;
  ~PLKeptCall() { Drop(); }
  PLKeptCall(const PLKeptCall&) = delete;
  PLKeptCall& operator=(const PLKeptCall&) = delete;
  // Lets go of what is kept; nothing is kept afterwards.
  void Drop();

  const void* pSite = nullptr;  // the call's parsed node; null: nothing kept
  uint64_t nSiteKeeps = 0;      // the context's sites' keeps when its kernel ran
  uint64_t nStamp = 0;          // the class stamp the member was found under
  PLFunctionObject* pFunction = nullptr;  // compared only, valid under nStamp
  PLClass* pClass = nullptr;              // the receiver's class, compared only
  PLObject* pReceiver = nullptr;          // one reference each from here
  PLObject* pSelf = nullptr;
  PLObject* args[kArguments] = {};
  PLObject* targets[kArguments] = {};
  int32_t nCount = 0;
  // The slots of the run's kept names the receiver and the arguments are
  // read from (their tokens' slots never change).
  int8_t nReceiverSlot = -1;
  int8_t argSlots[kArguments] = {-1, -1};
};

// What a loop's fused rounds (pl_parsed_store_block.h) keep of a call
// whose last kernel run a PLKeptCall holds: what the round's run of it need
// not test again while no script code runs and no site is kept, found once
// as the rounds start. On the stack of one run, beside its PLKeptCall.
struct PLFusedCall {
  const PLKeptCall* pCall = nullptr;
  PLNativeCallSites::Site* pSite = nullptr;  // the site that ran its kernel
  // An assigned call's last round's placing of its result (PLAssignedKernel).
  mutable PLHeldPlace placed;
};

// The statement `name.member(arguments);` of a loop's block of stores.
// Made from a published parse and never changed: threads share it.
class PLNativeMethodCall {
 public:
  enum class Result : uint8_t {
    ran,        // the statement ran (or raised) as the native method step
    ranKernel,  // it ran as its site's structure kernel: no script code ran
    notNow,     // the general reading is to run it, and may keep its site's choice
    never       // the general reading is to run it, and likely again
  };

  // The call of the statement whose name is token and rest the parse of
  // what follows it; null for any other form.
  static std::unique_ptr<PLNativeMethodCall> Read(PLCode* token, const PLParsedExpression& rest);

  // Runs it, the names read from kept (null: each from its own answer,
  // and nothing kept), keeping what the call found in kept's call number
  // index (-1: none).
  Result Run(PLContext* context, PLKeptNames* kept, int32_t index) const;

  // The fused rounds' start of the call, call what kept holds of its last
  // kernel run: false when the rounds cannot run it (nothing kept, a name
  // with no slot, a state a bare call would not take, the site's choice no
  // longer the one kept).
  bool StartFused(PLContext* context, const PLKeptNames& kept, const PLKeptCall& call, PLFusedCall& fused) const;
  // A fused round's run of it, the round's names held and its state tested:
  // false with nothing done when the kept run no longer answers (the round
  // goes on the usual way from this statement).
  bool RunFused(PLContext* context, const PLKeptNames& kept, const PLFusedCall& fused) const;

  const PLCodeSymbol* GetName() const { return m_pName; }
  // Whether an argument is a literal (a kept kernel run has none).
  bool HasLiterals() const { return m_bLiterals; }
  int32_t GetArgumentCount() const { return m_nArguments; }
  // Argument i's name, or null for a literal.
  const PLCodeSymbol* GetArgumentName(int32_t i) const { return m_argumentNames[i]; }
  int32_t GetEnd() const;

 private:
  static constexpr int kMaxArguments = 4;

  // The round's run when kept holds the call's last kernel run.
  [[gnu::always_inline]] bool RunKept(PLContext* context, const PLKeptNames& kept, PLKeptCall& call) const;
  // Notes in call the slots of the names it read, or lets go of what it
  // keeps when one has none.
  void NoteSlots(const PLKeptNames& kept, PLKeptCall& call) const;
  // The statement read as the native method step reads it, what its
  // kernel's run found kept in call (null: nothing kept).
  [[gnu::noinline]] Result RunRead(PLContext* context, PLKeptNames* kept, PLKeptCall* call) const;

  const PLCodeSymbol* m_pName = nullptr;
  const PLCodeSymbol* m_pMember = nullptr;
  const PLParsedExpression* m_pRest = nullptr;
  PLParenthesis* m_pArgumentGroup = nullptr;  // the call's, where its arguments lie
  const PLCodeSymbol* m_argumentNames[kMaxArguments] = {};
  int32_t m_nArguments = 0;
  bool m_bLiterals = false;  // an argument is a literal
};

}  // namespace Palimor
