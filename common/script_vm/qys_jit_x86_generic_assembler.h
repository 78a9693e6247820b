// QYSZorvik2JIT::X86GenericAssembler: the code generator for every x86-64
// processor. Translated code keeps the context in rbx and VM register n at
// [rbx + 8n]; rax, rcx, rdx, rsi, rdi and r8 are scratch. Entry routines are
// called by the 0xFF handler like opcode handlers (the context in rdi, by
// the System V convention) and save the callee-saved registers they use, so
// every exit restores them and returns.
//
// r12d holds sp's offset in the stack block (its low half less the block's
// base, modulo 2^32) at every instruction start: the entry loads it, code
// that writes sp's slot writes both, and it is reloaded after every call
// out (helpers, the interpreter's executor, the typed memory routines),
// which may write any register. A stack slot's offset is then r12d less
// what it reaches, with no load of the base. Pushes, pops, calls and
// returns move r12d alone (an add to sp in place moves it and writes the
// slot from it); the slot catches up where anything else could read it:
// at every exit, before every call out, before a jump into another entry
// routine and before the instructions the compiler does not run with the
// slot behind (those that name sp, and all but moves, integer arithmetic,
// shifts, sign extensions, compares, jumps and the stack operations).
// Within the code it catches up whole, its high half read back, so a read
// of all of it never waits on a store of its low half; the exits write the
// low half alone. r10 holds the host address of
// the stack block's data and r11 ip's high half << 32, loaded and reloaded
// with it (the stack block changes only where the code calls out, ip's code
// block only where it leaves), so a stack access adds the slot's offset to a
// register instead of loading the address first, and a call's return
// address is one lea. Pushes, pops, calls and returns
// thus read sp from a register instead of waiting on the store of the
// instruction before. They check their slot with one compare against
// the stack limit, which the entry takes into the native frame from the
// stack block (again wherever the block caches are emptied).
//
// Loads and stores keep the block each last reached in callee-saved
// registers (loads: r13-r15; stores: rbp and the native frame, whose data
// address r9 holds as well, reloaded with r12d), so they survive helper
// calls. Each access checks its own bytes against the cached
// block and, on a miss, takes the block from the context's cache entry or
// hands the access to the context's own typed routine, so faults, refills
// and the refusal of stores into code blocks are the interpreter's, at the
// same instruction. The block map stays as it is while a context runs in
// the interpreter; the caches are emptied at every entry and after calls
// that may run anything (the executor, routines given the context).
#pragma once

#include <cstdint>

#include "common/script_vm/qys_jit_assembler.h"
#include "common/script_vm/qys_jit_x86_encoder.h"

namespace QYSZorvik2JIT {

class X86GenericAssembler : public Zorvik2Assembler {
 public:
  using Zorvik2Assembler::Zorvik2Assembler;
  using Zorvik2Assembler::PatchRelative;

  uint8_t* EmitEntry(const uint8_t* tag, const uint8_t* target) override;
  void EmitExit(int64_t ip) override;
  void EmitRaiseFlags(uint32_t mask) override;
  void EmitInterpretAndExit(const uint8_t* pristine, uint32_t own) override;
  Fixup EmitInterruptPoll() override;
  Fixup EmitJump() override;
  Fixup EmitBranchOnBit0(uint8_t r, bool ifSet) override;
  void PatchRelative(Fixup fixup, const uint8_t* target) override;
  Fixups EmitInterpret(const uint8_t* pristine, uint32_t own, uint32_t next,
                      bool transfer) override;

  bool SpSlotBehind() const override { return m_spSlotBehind; }
  void SetSpSlotBehind(bool behind) override { m_spSlotBehind = behind; }
  void CatchUpSpSlot() override { CatchUpSpSlot(X86::RAX); }

  void ResetAtLabel() override {
    m_raxSlot = -1;
    m_flagsSlot = -1;
  }
  void EmitMove(uint8_t d, uint8_t s) override;
  void EmitMoveImm64(uint8_t d, uint64_t value) override;
  void EmitAddImm(uint8_t d, uint8_t s, int32_t value) override;
  void EmitMulImm(uint8_t d, uint8_t s, int32_t value) override;
  void EmitShiftImm(uint8_t opcode, uint8_t d, uint8_t s, uint8_t count) override;
  void EmitBinary(uint8_t opcode, uint8_t d, uint8_t s) override;
  // The integer operations that read d from rax take s there instead.
  void EmitMoveThenBinary(uint8_t opcode, uint8_t d, uint8_t s, uint8_t t) override;
  void EmitUnary(uint8_t opcode, uint8_t d, uint8_t s) override;

  void EmitHelper(const void* routine, HelperForm form, uint8_t d, uint8_t s,
                  int32_t immediate) override;
  // The helper, after a compare of s with divisor that multiplies instead
  // when it matches (the zero check and the helper's call out of line).
  Fixups EmitDivideExpecting(uint8_t opcode, uint8_t d, uint8_t s, int32_t divisor, bool lowHalf,
                             const void* routine) override;
  Fixup EmitZeroCheck(uint8_t r, bool lowHalf) override;
  void EmitMaskMove(uint8_t d, uint8_t s, uint8_t m) override;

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

  // Code written while swapped goes to the second buffer: paths taken
  // seldom stay out of the way of the code around them. What rax held in
  // the code of one buffer says nothing of the other's.
  void SwapBuffers() {
    CodeBuffer* main = bufferMain;
    bufferMain = bufferSecond;
    bufferSecond = main;
    m_swapped = !m_swapped;
    m_raxSlot = -1;
  }
  // Writes one encoded instruction; returns the address of its immediate.
  uint8_t* EncodeInstruction(uint32_t opcode, int opcodeLength, int reg, bool isMemory, int base,
                             int32_t displacement, int index, int scale, int64_t immediate,
                             int immediateLength, uint32_t rex = 0);
  // lea reg, [rbx + 8n].
  void EncodeRegisterSlotAddress(int reg, uint32_t n);
  // reg *= factor in 64 bits.
  void EmitMultiplyConstant(int reg, uint32_t factor);

 protected:
  // Every write of code goes through Emit, JumpIf or the exits, which
  // forget what rax holds; LoadSlot and StoreSlot note it afterwards.
  void Emit(const X86::Encoded& encoded);
  void Write(const uint8_t* bytes, uint32_t count);
  // mov reg, [rbx + 8r] / mov [rbx + 8r], reg in 64 bits. The load into
  // rax is left out while rax still holds register r's value (stored or
  // loaded since the last label with nothing written in between).
  void LoadSlot(int reg, uint8_t r);
  void StoreSlot(uint8_t r, int reg);
  // mov reg, [rbx + offset] (32 bits) and its 64-bit form.
  void LoadContext32(int reg, uint32_t offset);
  // r12d = sp's offset from its slot, r10 = the stack block's data and
  // r11 = ip's high half << 32; after a write of register r's slot in
  // memory, the same when r is sp.
  void ReloadSp();
  void SlotWritten(uint8_t r);
  // sp's slot's low half = r12d plus the stack block's base, through
  // scratch (a general register, rax unless given).
  void StoreSpLow(int scratch = X86::RAX);
  void CatchUpSpSlot(int scratch);
  // r12d -= the stack block's base.
  void SpLessStackBase();
  // After a push, pop, call or return that moved r12d: the slot lags.
  void SpMoved() { m_spSlotBehind = true; }
  void AddToSpLow(int32_t value);
  void LoadContext64(int reg, uint32_t offset);
  void MoveImmediate64(int reg, uint64_t value);
  // jcc rel32 (condition 0x0-0xF) or jmp rel32; returns the rel32 field.
  Fixup JumpIf(uint8_t condition);
  // call through an absolute address.
  void CallAbsolute(const void* routine);
  // Jumps away when a flag is up (the context's or the machine-wide mask);
  // changes eax only.
  Fixup JumpIfFlags();
  // With the block offset in eax: jumps away unless bytes at it lie in the
  // stack block (whose data's host address r10 holds); changes rcx and rdx.
  Fixups CheckStackSlots(uint32_t bytes);
  // eax = sp's low half - bytes - the stack block's base (r12d - bytes).
  void StackOffsetBelowSp(uint32_t bytes);
  // eax = the frame offset of bp + displacement (+ index << scale).
  void FrameOffset(int index, uint8_t scale, int32_t displacement);
  // rsi = base + (index << scale) + displacement in 64 bits.
  void GeneralAddress(uint8_t base, int index, uint8_t scale, int32_t displacement);
  // The typed value at [base + index] into rcx, or rcx into it.
  void ReadTyped(uint8_t type, int base, int index);
  // From source: rax, rcx or rdx, whose low bytes need no prefix.
  void WriteTyped(uint8_t type, int base, int index, int source = X86::RCX);
  // The operands of loads and stores, where a derived generator may hold
  // registers elsewhere than in their slots: VM register r's value into
  // general register reg (an address, an index or a value to store); a
  // loaded value in reg into r; the typed value at [base + index] into r,
  // and r's value into it.
  virtual void LoadOperand(int reg, uint8_t r) { LoadSlot(reg, r); }
  // On a refilled block cache's way back to the access: what the refill's
  // registers (rax, rcx, rdx, rdi, r8) held for the access comes back.
  virtual void BeforeAccessAgain() {}
  // Whether register r's slot holds its value (a derived generator may hold
  // it newer elsewhere).
  virtual bool SlotCurrent(uint8_t r) const {
    (void)r;
    return true;
  }
  virtual void StoreResult(uint8_t r, int reg) { StoreSlot(r, reg); }
  virtual void ReadInto(uint8_t type, int base, int index, uint8_t r);
  virtual void WriteFrom(uint8_t type, int base, int index, uint8_t r);
  // The push of register r, or of the return address to next when r is
  // negative.
  Fixups PushValue(int r, uint32_t next = 0);
  // Jumps away unless rcx (its low half for the 64 / 32 forms of opcode)
  // holds divisor; then, with the dividend in rax, the quotient into rax
  // and the remainder into rdx (the one opcode asks for; rcx changes).
  Fixup DivideByConstant(uint8_t opcode, int32_t divisor);
  // The same after the compare, on a divisor known to be divisor: the
  // dividend in rax, or in rcx when dividendInRcx (rcx may change either
  // way).
  void DivideByKnownConstant(uint8_t opcode, int32_t divisor, bool dividendInRcx);
  // Jumps away when rcx (ecx with lowHalf), a divisor, is 0.
  Fixup JumpIfRcxZero(bool lowHalf);
  // rcx holds a 64-bit target: the transfer of JumpTo.
  void TransferToRcx();
  // ip = rcx, the far jump flag raised, and out.
  void LeaveForFarTarget();
  // The flags of rcx (a return's target less this block's half) compared
  // with a return site's offset.
  void CompareOffsetWithSite(uint32_t site);
  // ecx holds a target in this code block (zero-extended unless widen):
  // goes on at one of the first unpolled sites, or polls the flags, then
  // goes on at another given site or in the target's entry routine, or
  // leaves with ip's low half set to it.
  void ContinueAtEcx(bool widen, const uint32_t* sites = nullptr, uint32_t count = 0,
                     Fixup* jumps = nullptr, uint32_t unpolled = 0);
  // The block caches emptied and the stack limit taken (see the source): at
  // every entry and after calls out that may change the block map.
  static constexpr uint32_t kRunCacheInstructions = 10;
  static uint32_t EncodeFreshRunCaches(X86::Encoded out[kRunCacheInstructions]);
  void FreshRunCaches();
  // With the offset of an 8-byte stack slot from the stack block's base in
  // eax: jumps away unless it passes the stack limit (the slot then lies at
  // r10 + rax).
  Fixups CheckStackWord();
  Fixups CheckBlockCache(bool store, uint32_t bytes);
  void FillBlockCache(bool store, int32_t entry);
  // The general access through the block caches; see EmitLoad.
  Fixups EmitCachedAccess(bool store, uint8_t type, uint8_t r, uint8_t base, int index,
                         uint8_t scale, int32_t displacement);

 private:
  int m_raxSlot = -1;  // the VM register whose value rax holds, or -1
  // Whether sp's slot may lag behind r12d in the code being written (the
  // main line's state; code written while swapped catches up without
  // changing it).
  bool m_spSlotBehind = false;
  bool m_swapped = false;
  // The VM register whose compare result (0 or all ones) the zero flag
  // tells (set when it is 0), or -1: a branch on it right after the compare
  // needs no test.
  int m_flagsSlot = -1;
};

}  // namespace QYSZorvik2JIT
