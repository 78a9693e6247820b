// QYSZorvik2JIT::X86SSE2Assembler: the code generator that keeps hot VM
// registers in XMM0-XMM13 across instructions and translates integer and
// double arithmetic into SSE2 instructions on them (XMM15 is the generic
// templates' scratch register).
//
// The cache: 28 VECTOR_SLOTs, one per 64-bit half of XMM0-XMM13 (slot 2k the
// low half of XMMk, 2k + 1 its high half). A single value (an integer or a
// double) lives in a low half; a pair (even register low, odd high) fills
// both. A value is dirty when the register block does not hold it yet.
//
// Where the cache meets the generic generator's code, which reads and
// writes the register block: every operation without a template of its own
// first writes the dirty values back (the cache stays valid and clean), then
// runs the generic code and forgets the registers that code writes; calls
// out forget everything (the XMM registers are the callee's to change).
// Loads and stores write back no cached value on their own path: they read
// their base, index and value from the XMM registers that hold them and
// load into a destination cached alone; their exits pass through a stub
// that writes the dirty values, and the block-cache misses
// write them around the typed routine and reload the cached registers after
// it. So every exit and entry meets a current register block, and sp is
// never cached dirty (r12d mirrors it). Labels may keep the cache (see
// PlaceLabel).
#pragma once

#include <cstdint>
#include <vector>

#include "common/script_vm/qys_jit_x86_generic_assembler.h"

namespace QYSZorvik2JIT {

class X86SSE2Assembler : public X86GenericAssembler {
 public:
  // The value kinds: what a cached value is, which decides its load and
  // store instructions.
  enum Kind : uint32_t {
    KIND_INTEGER = 0,       // a 64-bit integer in the low half
    KIND_DOUBLE = 1,        // a double in the low half
    KIND_INTEGER_PAIR = 2,  // two 64-bit integers, even register low
    KIND_DOUBLE_PAIR = 3,   // two doubles
    KIND_FLOAT_VECTOR = 4,  // four floats over the register pair
  };
  static constexpr int kVectors = 14;

  struct VECTOR_SLOT {
    uint8_t used = 0;
    uint8_t dirty = 0;
    int32_t reg = -1;  // the VM register held, -1 for a temporary
    uint32_t index = 0;
    uint32_t locks = 0;
    uint32_t age = 0;
    uint32_t kind = 0;
    // The rank of the register held among those its loop uses most
    // (higher: more used), set when the loop takes it in; 0 otherwise.
    uint32_t rank = 0;
  };

  X86SSE2Assembler(CodeBuffer* main, CodeBuffer* second);

  // ---- the cache ----
  // The XMM holding reg in the kind (reg the even register for a pair kind),
  // loaded from the register block when load is set; locked.
  int AcquireVector(int reg, uint32_t kind, bool load);
  // The cached XMM reshaped to the kind, or -1.
  int FindVector(int reg, uint32_t kind, bool load);
  // A free or freed XMM holding a temporary of the kind, locked.
  int AllocateVector(uint32_t kind);
  int ChooseVictim() const;
  void ReleaseVector(int vector, uint32_t kind);
  void MarkVectorDirty(int vector);
  void WriteBackVector(int vector, bool keepDirty);
  void ReloadVector(int vector);
  void DropVector(int vector);
  // opcode (opcodeLength bytes, most significant first) with ModRM
  // 0xC0 | reg << 3 | rm and the immediate; returns the code address after
  // the ModRM byte.
  uint8_t* EmitRegisterForm(uint32_t opcode, int opcodeLength, int reg, int rm,
                            int64_t immediate = 0, int immediateLength = 0);

  void FlushRegisters() override;
  void BeginOutsideCall() override;
  void FlushRegister(uint8_t reg) override;
  void EndOutsideCall() override;
  void ResetAtLabel() override;
  void NoteRegisterWritten(uint8_t reg);
  void OnHelperCalled();

  VECTOR_SLOT slots[2 * kVectors];
  uint32_t kindOfRegister[256] = {};

  // ---- labels ----
  // A label reached by the code before it keeps the cache as it stands
  // there; one reached only by jumps starts empty. A jump whose cache
  // differs from its label's goes through a stub in the second buffer that
  // writes back the dirty values the label does not hold as dirty in the
  // same XMM register and loads the values the label holds that the jump
  // does not hold there; an entry into a label with a cache goes through a
  // stub that loads it.
  int CaptureHeld() override;
  PlacedLabel PlaceLabel(const LabelArrival* arrivals, uint32_t count, bool fallsThrough) override;
  void JumpToPlacedLabel(const PlacedLabel& label, const LabelArrival& arrival) override;
  void BeginFunction() override;
  void NoteLoop(bool inLoop) override { m_inLoop = inLoop; }
  // A loop gets the single ones of the kLoopRegisters registers it writes
  // and uses most loaded and marked dirty: its back edge, which holds them
  // dirty after the loop writes them, then jumps straight to the label. They
  // keep their rank while cached, and a victim is chosen among the least
  // ranked first, so the loop's other values spill before its hottest ones.
  // A loop around other loops that writes more than kLoopRegisters gets
  // none: its inner loops would take the XMM registers for their own. What
  // the loop only reads stays in the register block, where addresses and
  // compares read it without a move out of an XMM register.
  void PrepareLoop(const uint8_t* registers, uint32_t count, bool innermost) override;
  static constexpr uint32_t kLoopRegisters = 12;

  // ---- the translator's operations ----
  void EmitExit(int64_t ip) override;
  // Polls and branches keep the cache: the poll's exit writes the dirty
  // values back on its way, and a branch tests a cached register's low bits.
  Fixup EmitInterruptPoll() override;
  Fixup EmitJump() override;
  Fixup EmitBranchOnBit0(uint8_t r, bool ifSet) override;
  Fixups EmitInterpret(const uint8_t* pristine, uint32_t own, uint32_t next,
                       bool transfer) override;

  void EmitMove(uint8_t d, uint8_t s) override;
  void EmitMoveImm64(uint8_t d, uint64_t value) override;
  void EmitAddImm(uint8_t d, uint8_t s, int32_t value) override;
  void EmitMulImm(uint8_t d, uint8_t s, int32_t value) override;
  void EmitShiftImm(uint8_t opcode, uint8_t d, uint8_t s, uint8_t count) override;
  void EmitBinary(uint8_t opcode, uint8_t d, uint8_t s) override;
  // An ordered compare reads s where it is held; outside loops, with none
  // of the three cached, the generic generator's.
  void EmitMoveThenBinary(uint8_t opcode, uint8_t d, uint8_t s, uint8_t t) override;
  void EmitUnary(uint8_t opcode, uint8_t d, uint8_t s) override;

  void EmitHelper(const void* routine, HelperForm form, uint8_t d, uint8_t s,
                  int32_t immediate) override;
  void EmitMathFunction(uint8_t sub, uint8_t d, uint8_t s, const void* routine) override;
  void EmitPackedOperation(uint8_t sub, uint8_t d, uint8_t s, const void* routine) override;
  void EmitPackedShiftImm(uint8_t sub, uint8_t d, uint8_t s, uint8_t count,
                          const void* routine) override;
  // Divisions inline (a divisor of -1 negates or gives 0 without idiv, as
  // the interpreter's routines); the zero check tests a cached register and
  // writes the dirty values back on its way out.
  void EmitDivide(uint8_t opcode, uint8_t d, uint8_t s, const void* routine) override;
  // The compare with the likely divisor and its multiply inline, the zero
  // check and the division out of line.
  Fixups EmitDivideExpecting(uint8_t opcode, uint8_t d, uint8_t s, int32_t divisor, bool lowHalf,
                             const void* routine) override;
  Fixups EmitMoveThenDivideExpecting(uint8_t opcode, uint8_t d, uint8_t m, uint8_t s,
                                     int32_t divisor, bool lowHalf,
                                     const void* routine) override;
  Fixup EmitZeroCheck(uint8_t r, bool lowHalf) override;
  void EmitMaskMove(uint8_t d, uint8_t s, uint8_t m) override;
  // 32-bit float scalars and vectors, vector moves and the conversions
  // between doubles and integers (qys_jit_x86_sse2_float32.cpp).
  void EmitFloat32Operation(uint8_t sub, uint8_t d, uint8_t s, const void* routine) override;
  bool EmitVectorOperation(uint8_t sub, uint8_t d, uint8_t s, uint8_t byte,
                           const void* routine) override;
  void EmitConvert(uint8_t opcode, uint8_t d, uint8_t s, const void* routine) override;

  Fixups EmitLoad(uint8_t type, uint8_t d, uint8_t base, int index, uint8_t scale,
                  int32_t displacement) override;
  Fixups EmitStore(uint8_t type, uint8_t s, uint8_t base, int index, uint8_t scale,
                   int32_t displacement) override;
  Fixups EmitLoadFrame(uint8_t type, uint8_t d, int index, uint8_t scale,
                       int32_t displacement) override;
  Fixups EmitStoreFrame(uint8_t type, uint8_t s, int index, uint8_t scale,
                        int32_t displacement) override;
  Fixups EmitPush(uint8_t r) override;
  Fixups EmitPop(uint8_t r) override;
  Fixups EmitPopThenPush(uint8_t r, uint8_t s) override;
  Fixups EmitPushRange(uint8_t first, uint32_t count) override;
  Fixups EmitPopRange(uint8_t first, uint32_t count) override;
  Fixups EmitAddSp(int32_t value) override;
  Fixups EmitSystemCall(int32_t index, uint32_t next) override;
  Fixups EmitPushReturnAddress(uint32_t next) override;
  void EmitTransferWithin(uint32_t target) override;
  void EmitTransferToRegister(uint8_t r) override;
  Fixups EmitReturn(const uint32_t* sites, uint32_t count, uint32_t unpolled,
                    Fixup* jumps) override;

  // The shared 16-byte constants (see the source), placed in the code
  // buffer's data area at their first use.
  enum Constant : int {
    CONSTANT_SIGN64, CONSTANT_ABS64, CONSTANT_BIT31, CONSTANT_MASK15, CONSTANT_MASK31,
    CONSTANT_MASK63, CONSTANT_ABS32, CONSTANT_ABS32X4,
    CONSTANT_ONE_FLOATS, CONSTANT_ONE_DOUBLES, CONSTANT_WORD_MAX_FLOATS, CONSTANT_COUNT,
  };
  const uint8_t* ConstantAddress(Constant constant);

 private:
  // One XMM register's cached values at a jump or label (-1: none).
  struct HELD_VECTOR {
    int16_t low = -1;
    int16_t high = -1;
    uint8_t kind = 0;
    uint8_t dirtyLow = 0;
    uint8_t dirtyHigh = 0;
    // The same registers in the same shape: a single integer and a single
    // double are the same 64 bits in the low half.
    bool Holds(const HELD_VECTOR& other) const {
      const bool singles = high < 0 && kind <= KIND_DOUBLE && other.kind <= KIND_DOUBLE;
      return low == other.low && high == other.high && (kind == other.kind || singles);
    }
  };
  struct HELD {
    HELD_VECTOR vectors[kVectors];
  };
  HELD HeldNow() const;
  // The divide of EmitDivide, after the multiply by an expected divisor
  // when one is given (then with the zero check, whose jumps it returns).
  Fixups DivideInline(uint8_t opcode, uint8_t d, uint8_t s, const void* routine,
                      const int32_t* expected, bool lowHalf);
  // The divide by an expected divisor on cached registers, the dividend
  // moved from m first when m is not d.
  Fixups DivideExpected(uint8_t opcode, uint8_t d, uint8_t m, uint8_t s, int32_t divisor,
                        bool lowHalf);
  void GeneralDivide(uint8_t opcode);
  const HELD& HeldOf(int held) const;
  // The code that takes the cache from one holding to another (stores
  // first, then loads); with emit clear, only whether any is needed.
  bool Reconcile(const HELD& from, const HELD& to, bool emit);
  // A stub in the second buffer: the reconciling code, then a jump to
  // target.
  const uint8_t* EmitReconcileStub(const HELD& from, const HELD& to, const uint8_t* target);

  // The half that holds reg, or -1.
  int HalfOf(int reg) const;
  void Take(int half);
  void ClearHalf(int half);
  void StoreHalf(int half);  // a half alone to its register's slot
  // The memory form of an XMM instruction on VM register r's slot.
  void EmitSlotForm(uint32_t opcode, int opcodeLength, int xmm, int r);
  void EmitLoadKind(int xmm, int reg, uint32_t kind, bool pair);
  void EmitStoreKind(int xmm, int reg, uint32_t kind, bool pair);
  // movdqa xmm, [the constant] through rax.
  void LoadConstant(int xmm, Constant constant);
  // A temporary of all ones.
  int AllOnes();

  // Templates; false leaves the operation to the generic generator.
  bool IsCacheable(uint8_t r) const;
  // Outside loops, an integer operation whose registers are none of them
  // cached runs the generic generator's code on the register block: there
  // one instruction loads or stores each, where the XMM forms would add moves
  // between the register files for values that are not used again soon.
  // Inside loops values stay in XMM registers from one time round to the
  // next.
  bool StaysInGeneral(int d, int s) const;
  // xd for d written from s (copied unless d is s), both single values of
  // the kind; xs through *source when asked.
  int CopyInto(uint8_t d, uint8_t s, uint32_t kind, int* source = nullptr);
  void FinishWrite(int xd, uint32_t kind);
  bool TryBinary(uint8_t opcode, uint8_t d, uint8_t s);
  bool TryShiftByRegister(uint8_t opcode, uint8_t d, uint8_t s);
  void ArithmeticShiftRight(int xd, int count);  // count an XMM or -1 - immediate
  bool TryCompareEqual(bool equal, uint8_t d, uint8_t s);
  bool TryCompareOrder(uint8_t opcode, uint8_t d, uint8_t s);
  // d = first compared with s.
  void CompareOrder(uint8_t opcode, uint8_t d, uint8_t first, uint8_t s);
  bool TryCompareDouble(uint8_t opcode, uint8_t d, uint8_t s);
  // The lanes of xd set to all ones or 0 by the packed compare sub.
  void EmitPackedCompare(uint8_t sub, int xd, int xs);
  // movq between a general register and an XMM register.
  void MoveToGeneral(int gpr, int xmm);
  void MoveFromGeneral(int xmm, int gpr);
  void EmitMultiply64(int xd, int xs);
  // d = the sign extension of s's low 16 or 8 bits, through rax, or of its
  // low 32 bits in the vector unit (SignExtendLowDword).
  void SignExtend(uint8_t opcode, uint8_t d, uint8_t s);
  void SignExtendLowDword(uint8_t d, uint8_t s);
  // d = the signed 64-bit product of the low halves of d and s.
  void SignedMultiplyLowHalves(uint8_t d, uint8_t s);

  // 32-bit floats (qys_jit_x86_sse2_float32.cpp).
  int LaneZeroOf(int r, int other, bool load);
  void ReleaseLaneZero(int xmm);
  void Float32Scalar(uint8_t sub, uint8_t d, uint8_t s);
  void Float32Vector(uint8_t sub, uint8_t d, uint8_t s);
  void Float32Convert(uint8_t sub, uint8_t d, uint8_t s);
  // 1 / sqrt of the floats of xs (lane 0 with one, all four without) in
  // double precision, narrowed into t.
  void ReciprocalRoot(int t, int xs, bool one);
  void MaskMerge(uint8_t d, uint8_t s, uint8_t m, uint32_t kind);
  void VectorShuffle(uint8_t d, uint8_t s, uint8_t count);
  // The double of s to an integer rounded to nearest (cvt.f2i, fround).
  void DoubleToInteger(uint8_t d, uint8_t s);
  // A single move into a half of a cached double pair or float vector: the
  // other half stays; false when d is held otherwise.
  bool TryMergeMove(uint8_t d, uint8_t s);
  // d = s * value in rax, into d's XMM register.
  void MultiplyInGeneral(uint8_t d, uint8_t s, int32_t value);

  Fixups WritingBackOnExit(const Fixups& exits);
  // Loads and stores on cached registers (see qys_jit_x86_sse2_transfers):
  // the XMM holding r in its low half, and the one holding r alone, or -1.
  int LowVectorOf(uint8_t r) const;
  int AloneVectorOf(uint8_t r) const;
  void LoadOperand(int reg, uint8_t r) override;
  bool SlotCurrent(uint8_t r) const override;
  void BeforeAccessAgain() override;
  void StoreResult(uint8_t r, int reg) override;
  void ReadInto(uint8_t type, int base, int index, uint8_t r) override;
  void WriteFrom(uint8_t type, int base, int index, uint8_t r) override;
  // Before an access: whether a load's destination r takes its value in its
  // XMM register (otherwise the register block takes it).
  bool PrepareAccess(int base, int index, uint8_t r, bool load);

  // What the generic code around a fall-back needs: the register block
  // current before; after, the registers it wrote forgotten.
  void BeforeGeneric() { FlushRegisters(); }
  void AfterGeneric(int written) {
    if (written >= 0) {
      NoteRegisterWritten(static_cast<uint8_t>(written));
    }
  }

  // An integer result an operation left in a general register as well as
  // in its XMM register, moved there by the code from written on: the next
  // instruction may read it in the general register, and one that writes
  // the same register anew may take that move back. It holds only where the
  // code stood when it was noted (any code written since, a label or an
  // out-of-line path that comes back there may change the general
  // register).
  void NoteInGeneral(uint8_t r, int gpr, const uint8_t* written) {
    m_generalReg = r;
    m_generalHost = gpr;
    m_generalWritten = written;
    m_generalEnd = CurrentAddress();
  }
  // The general register that holds r here, or -1.
  int InGeneral(uint8_t r) const {
    return m_generalReg == r && CurrentAddress() == m_generalEnd ? m_generalHost : -1;
  }
  int m_generalReg = -1;
  int m_generalHost = -1;
  const uint8_t* m_generalEnd = nullptr;
  const uint8_t* m_generalWritten = nullptr;
  // The general register a store takes its value from (see EmitStore), or
  // -1.
  int m_storeFromGeneral = -1;
  uint8_t m_storeValue = 0;

  // The VM register whose ordered-compare result rdx still holds where the
  // code stood at m_compareEnd (polls since keep it), or -1: a branch on it
  // there tests rdx.
  int m_compareInRdx = -1;
  const uint8_t* m_compareEnd = nullptr;
  const uint8_t* m_constants[CONSTANT_COUNT] = {};
  std::vector<HELD> m_held;  // holding n at m_held[n - 1]
  bool m_inLoop = true;
};

}  // namespace QYSZorvik2JIT
