// QYSZorvik2JIT::Zorvik2Assembler: what the translator asks of a code
// generator, one operation per kind of VM operation plus the operations that
// make entries, exits, jumps and checks.
//
// At entries and exits every VM register lives in its slot of the register
// block; a generator that caches registers in between writes them back on
// the way out, and an entry into a label where the cache is kept loads it.
// Operations that can fault return a fix-up:
// the address of a 32-bit relative jump field that the translator points at
// an exit (PatchRelative), with the flags and resume ip the exit needs.
#pragma once

#include <cstdint>

namespace QYSZorvik2JIT {

class CodeBuffer;

// The address of a rel32 field to patch; null when the operation needs none.
using Fixup = uint8_t*;

// The rel32 fields of one operation that all lead to the same exit.
struct Fixups {
  Fixup at[8] = {};
  int count = 0;
  void Add(Fixup fixup) {
    if (fixup) {
      at[count++] = fixup;
    }
  }
  void Add(const Fixups& more) {
    for (int i = 0; i < more.count; ++i) {
      Add(more.at[i]);
    }
  }
};

class Zorvik2Assembler {
 public:
  Zorvik2Assembler(CodeBuffer* main, CodeBuffer* second) : bufferMain(main), bufferSecond(second) {}
  virtual ~Zorvik2Assembler() = default;
  Zorvik2Assembler(const Zorvik2Assembler&) = delete;
  Zorvik2Assembler& operator=(const Zorvik2Assembler&) = delete;

  CodeBuffer& Output() const { return *bufferMain; }
  uint8_t* CurrentAddress() const;

  // Entries and exits.
  // The 8-byte tag (the host address of the code byte the entry stands for)
  // followed by the entry prologue and a jump to target; returns the entry
  // routine's address (just after the tag).
  virtual uint8_t* EmitEntry(const uint8_t* tag, const uint8_t* target) = 0;
  // Stores the low half of ip (unless ip is negative: it stays as the code
  // set it), restores the host registers and returns to the interpreter.
  virtual void EmitExit(int64_t ip) = 0;
  virtual void EmitRaiseFlags(uint32_t mask) = 0;
  // Jumps away when the context's flags or the machine-wide mask hold a bit.
  virtual Fixup EmitInterruptPoll() = 0;

  // Jumps.
  virtual Fixup EmitJump() = 0;
  // Jumps when bit 0 of register r is set (ifSet) or clear.
  virtual Fixup EmitBranchOnBit0(uint8_t r, bool ifSet) = 0;
  virtual void PatchRelative(Fixup fixup, const uint8_t* target) = 0;
  void PatchRelative(const Fixups& fixups, const uint8_t* target) {
    for (int i = 0; i < fixups.count; ++i) {
      PatchRelative(fixups.at[i], target);
    }
  }

  // The instruction at pristine (a copy nobody patches) run by the
  // interpreter's own executor, with ip at own. The fix-up is taken when the
  // instruction raised a flag or did not end at next (a transfer); with
  // transfer set the code always leaves through it.
  virtual Fixups EmitInterpret(const uint8_t* pristine, uint32_t own, uint32_t next,
                              bool transfer) = 0;
  // The same as the way out of code whose sp's low half is current in the
  // generator's mirror: the executor runs the instruction and the code
  // leaves with ip and the flags as it left them.
  virtual void EmitInterpretAndExit(const uint8_t* pristine, uint32_t own) = 0;
  // syscall index with ip at next, through SystemCallInPlace; the fix-up is
  // taken when the code must leave (ip and the flags as the call left them).
  virtual Fixups EmitSystemCall(int32_t index, uint32_t next) = 0;

  // What the generator knows of the host registers' contents is forgotten:
  // the next instruction's code is also reached from an entry.
  // FlushRegisters comes first.
  virtual void ResetAtLabel() = 0;

  // Jumps to the function's labels. A generator that caches registers may
  // keep its cache at a label: what it holds in host registers at a jump is
  // captured as a number (0: nothing held), and each jump whose holdings
  // differ from the label's goes through code that brings them to the
  // label's. An entry into a label goes on at the address PlaceLabel gives,
  // which loads what the label holds.
  struct LabelArrival {
    Fixup jump;
    int held;
  };
  struct PlacedLabel {
    const uint8_t* code = nullptr;   // the label's own code
    const uint8_t* entry = nullptr;  // where an entry into it goes on
    int held = 0;
  };
  virtual int CaptureHeld() { return 0; }
  // The label here, reached by the given jumps so far and, with
  // fallsThrough, by the code before it.
  virtual PlacedLabel PlaceLabel(const LabelArrival* arrivals, uint32_t count, bool fallsThrough) {
    FlushRegisters();
    ResetAtLabel();
    PlacedLabel placed;
    placed.code = placed.entry = CurrentAddress();
    for (uint32_t i = 0; i < count; ++i) {
      PatchRelative(arrivals[i].jump, placed.code);
    }
    return placed;
  }
  // A jump to a label already placed.
  virtual void JumpToPlacedLabel(const PlacedLabel& label, const LabelArrival& arrival) {
    PatchRelative(arrival.jump, label.code);
  }
  // A new function begins: captured holdings of the last one are dropped.
  virtual void BeginFunction() {}
  // A generator may keep sp in a host register across the VM stack's
  // pushes, pops, calls and returns and write its slot only where other
  // code could read it (exits, calls out, the instructions that name sp).
  // SpSlotBehind tells whether the slot may lag here; SetSpSlotBehind sets
  // what the code arriving at a label or entry brings; CatchUpSpSlot
  // writes the slot when it may lag.
  virtual bool SpSlotBehind() const { return false; }
  virtual void SetSpSlotBehind(bool behind) { (void)behind; }
  virtual void CatchUpSpSlot() {}
  // The code before a loop's label, which it reaches: the registers the
  // loop's instructions write, most used (read and written) first, and
  // whether the loop holds no loop of its own. A generator that keeps
  // registers at labels may take them into host registers here, so the
  // label and the loop's back edge hold them alike.
  virtual void PrepareLoop(const uint8_t* registers, uint32_t count, bool innermost) {
    (void)registers;
    (void)count;
    (void)innermost;
  }
  // Whether the next instructions lie in a loop: between a backward jump's
  // target and the jump.
  virtual void NoteLoop(bool inLoop) { (void)inLoop; }

  // For generators that keep VM registers in host registers (empty here):
  // FlushRegisters writes every value the register block lacks back and
  // keeps the cache; BeginOutsideCall writes them back keeping them dirty
  // (before a call on a side path the cache goes on after);
  // FlushRegister(r) writes register r back; EndOutsideCall loads the cached
  // registers again after outside code that may change host registers.
  virtual void FlushRegisters() {}
  virtual void BeginOutsideCall() {}
  virtual void FlushRegister(uint8_t) {}
  virtual void EndOutsideCall() {}

  // Register operations with inline templates; each computes what the
  // interpreter computes for its opcode.
  virtual void EmitMove(uint8_t d, uint8_t s) = 0;
  virtual void EmitMoveImm64(uint8_t d, uint64_t value) = 0;
  virtual void EmitAddImm(uint8_t d, uint8_t s, int32_t value) = 0;
  virtual void EmitMulImm(uint8_t d, uint8_t s, int32_t value) = 0;
  // 0x94-0x96 with the instruction's 8-bit count.
  virtual void EmitShiftImm(uint8_t opcode, uint8_t d, uint8_t s, uint8_t count) = 0;
  // 0xA0-0xA2, 0xA5-0xAA, 0xB0-0xB3, 0xC0-0xC7: d = d op s.
  virtual void EmitBinary(uint8_t opcode, uint8_t d, uint8_t s) = 0;
  // move d, s followed by d = d op t (t not d, d not sp), as compilers emit
  // "d = s op t": a generator may compute the operation from s and leave out
  // the move's own write of d, which the operation overwrites.
  virtual void EmitMoveThenBinary(uint8_t opcode, uint8_t d, uint8_t s, uint8_t t) {
    EmitMove(d, s);
    EmitBinary(opcode, d, t);
  }
  // 0x9C, 0x9D, 0x9E on r; 0xAB-0xAD, 0xB8, 0xB9 on d, s.
  virtual void EmitUnary(uint8_t opcode, uint8_t d, uint8_t s) = 0;

  // Helper routines on register slots, for the operations without an inline
  // template: routine(&d, &s), routine(&d, &s, immediate), or
  // routine(context, &d, &s, immediate).
  enum HelperForm : uint32_t { HELPER_RR, HELPER_RRI, HELPER_CONTEXT_RRI };
  virtual void EmitHelper(const void* routine, HelperForm form, uint8_t d, uint8_t s,
                          int32_t immediate) = 0;
  // Sub-operation sub of 0xE1 on d, s, whose routine is given (called as
  // routine(&d, &s) unless the generator has a template).
  virtual void EmitMathFunction(uint8_t sub, uint8_t d, uint8_t s, const void* routine) {
    (void)sub;
    EmitHelper(routine, HELPER_RR, d, s, 0);
  }
  // Sub-operation sub of 0xE2 on d, s (routine(&d, &s) unless the generator
  // has a template).
  virtual void EmitPackedOperation(uint8_t sub, uint8_t d, uint8_t s, const void* routine) {
    (void)sub;
    EmitHelper(routine, HELPER_RR, d, s, 0);
  }
  // Sub-operation sub of 0xE3 on d, s with the count (routine(&d, &s, count)
  // unless the generator has a template).
  virtual void EmitPackedShiftImm(uint8_t sub, uint8_t d, uint8_t s, uint8_t count,
                                  const void* routine) {
    (void)sub;
    EmitHelper(routine, HELPER_RRI, d, s, count);
  }
  // Sub-operation sub of 0xE4 on d, s (routine(&d, &s) unless the generator
  // has a template).
  virtual void EmitFloat32Operation(uint8_t sub, uint8_t d, uint8_t s, const void* routine) {
    (void)sub;
    EmitHelper(routine, HELPER_RR, d, s, 0);
  }
  // Sub-operation sub of 0xE5 on d, s with the instruction's fourth byte;
  // true when it called routine(context, &d, &s, byte), which may raise a
  // flag.
  virtual bool EmitVectorOperation(uint8_t sub, uint8_t d, uint8_t s, uint8_t byte,
                                   const void* routine) {
    (void)sub;
    EmitHelper(routine, HELPER_CONTEXT_RRI, d, s, byte);
    return true;
  }
  // cvt.f2i or cvt.i2f on d, s, whose helper routine is given.
  virtual void EmitConvert(uint8_t opcode, uint8_t d, uint8_t s, const void* routine) {
    (void)opcode;
    EmitHelper(routine, HELPER_RR, d, s, 0);
  }
  // The division or remainder opcode on d, s (after the zero check), whose
  // helper routine is given.
  virtual void EmitDivide(uint8_t opcode, uint8_t d, uint8_t s, const void* routine) {
    (void)opcode;
    EmitHelper(routine, HELPER_RR, d, s, 0);
  }
  // The same when s is likely to hold divisor (not 0; the 64 / 32 forms,
  // lowHalf, compare the low half), with no zero check before: a generator
  // may compare s with it and divide by multiplying when it does, keeping
  // the zero check and the general division for any other value. Returns
  // the jumps taken on a zero divisor.
  virtual Fixups EmitDivideExpecting(uint8_t opcode, uint8_t d, uint8_t s, int32_t divisor,
                                     bool lowHalf, const void* routine) {
    (void)divisor;
    Fixups zero;
    zero.Add(EmitZeroCheck(s, lowHalf));
    EmitDivide(opcode, d, s, routine);
    return zero;
  }
  // move d, m followed by that division of d by s (s and m not d, d not
  // sp): a generator may divide m's value and leave out the move's write of
  // d on the line the expected divisor takes (a zero divisor still leaves d
  // as the move wrote it).
  virtual Fixups EmitMoveThenDivideExpecting(uint8_t opcode, uint8_t d, uint8_t m, uint8_t s,
                                             int32_t divisor, bool lowHalf,
                                             const void* routine) {
    EmitMove(d, m);
    return EmitDivideExpecting(opcode, d, s, divisor, lowHalf, routine);
  }
  // Jumps away when register r (its low half with lowHalf) is 0.
  virtual Fixup EmitZeroCheck(uint8_t r, bool lowHalf) = 0;
  // d = (d AND NOT m) OR (s AND m).
  virtual void EmitMaskMove(uint8_t d, uint8_t s, uint8_t m) = 0;

  // Memory. Loads and stores of the general forms take the address in
  // base + (index << scale) + displacement (index -1 for none); the fix-up is
  // taken after a failed access, with the fault flag raised and d written as
  // the interpreter writes it. Frame forms and the stack operations check
  // their slots first and take the fix-up with nothing changed.
  virtual Fixups EmitLoad(uint8_t type, uint8_t d, uint8_t base, int index, uint8_t scale,
                         int32_t displacement) = 0;
  virtual Fixups EmitStore(uint8_t type, uint8_t s, uint8_t base, int index, uint8_t scale,
                          int32_t displacement) = 0;
  virtual Fixups EmitLoadFrame(uint8_t type, uint8_t d, int index, uint8_t scale,
                              int32_t displacement) = 0;
  virtual Fixups EmitStoreFrame(uint8_t type, uint8_t s, int index, uint8_t scale,
                               int32_t displacement) = 0;
  virtual Fixups EmitPush(uint8_t r) = 0;
  virtual Fixups EmitPop(uint8_t r) = 0;
  // pop r (not sp) followed by push s: sp ends where it was and s goes into
  // the slot the pop read, which its check already passed, so the push can
  // fail no more; the fix-up is the pop's.
  virtual Fixups EmitPopThenPush(uint8_t r, uint8_t s) = 0;
  // push and pop of count consecutive registers from first (first + count
  // at most 256; a pop's range leaves sp out): one check of all the slots,
  // the first register at the lowest address.
  virtual Fixups EmitPushRange(uint8_t first, uint32_t count) = 0;
  virtual Fixups EmitPopRange(uint8_t first, uint32_t count) = 0;
  // sp's low half += value when the new sp is an aligned position inside
  // the stack block; the fix-up is taken with nothing changed otherwise, for
  // the interpreter to raise what it raises.
  virtual Fixups EmitAddSp(int32_t value) = 0;

  // Calls, returns and indirect jumps, each the interpreter's transfer: ip
  // becomes the target (its low half, or all of it with a far jump raised
  // when the target lies in another code block); then, unless a flag is up,
  // the code goes straight on in the target's entry routine when the target
  // is an entry of this code block, else it leaves for the interpreter with
  // ip as set.
  // The return address (this code block, next) into a new slot below sp;
  // the fix-up is taken with nothing changed when the slot is outside the
  // stack block.
  virtual Fixups EmitPushReturnAddress(uint32_t next) = 0;
  // ip's low half = target.
  virtual void EmitTransferWithin(uint32_t target) = 0;
  // ip = register r.
  virtual void EmitTransferToRegister(uint8_t r) = 0;
  // Pops the return address and transfers to it; the fix-up is taken with
  // nothing changed when the slot at sp is outside the stack block. A
  // target in this code block equal to sites[i] (offsets in the block)
  // takes jumps[i] before the entry table: the first unpolled sites at
  // once (their code calls before it can return or jump), the others once
  // the flags are polled.
  virtual Fixups EmitReturn(const uint32_t* sites, uint32_t count, uint32_t unpolled,
                            Fixup* jumps) = 0;

 protected:
  CodeBuffer* bufferMain;
  CodeBuffer* bufferSecond;
};

}  // namespace QYSZorvik2JIT
