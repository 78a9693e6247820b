// Script programs the benchmarks share, written with the test assembler as a
// simple compiler would emit them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/script_vm/qys_processor_isa.h"
#include "support/qys_script_assembler.h"

namespace ZorvikTest {

// Binds fib and writes acc = fib(r1), recursively (r3 holds 2; r2 and r4
// are scratch).
inline void WriteScriptFib(ScriptAssembler& a, ScriptAssembler::Label fib) {
  using namespace QYSZorvik2Processor;
  const auto small = a.NewLabel();
  a.Bind(fib);
  a.Move(2, 1);
  a.Op2(OP_CMP_LT, 2, 3);
  a.CJump(2, small);
  a.Push(1);
  a.AddImmediate(1, 1, -1);
  a.Call(fib);
  a.Pop(1);
  a.Push(REG_ACC);
  a.AddImmediate(1, 1, -2);
  a.Call(fib);
  a.Pop(4);
  a.Op2(OP_ADD, REG_ACC, 4);
  a.Ret();
  a.Bind(small);
  a.Move(REG_ACC, 1);
  a.Ret();
}

// acc = fib(argument), recursively; ends with a break.
inline std::vector<uint8_t> ScriptFibProgram(int32_t argument) {
  ScriptAssembler a;
  const auto fib = a.NewLabel();
  a.MoveImmediate(1, static_cast<uint64_t>(argument));
  a.MoveImmediate(3, 2);
  a.Call(fib);
  a.Break();
  WriteScriptFib(a, fib);
  return a.Finish();
}

// acc = the sum of the r3 64-bit elements at r1 (r2, r4 and r5 scratch).
inline void WriteScriptArraySum(ScriptAssembler& a) {
  using namespace QYSZorvik2Processor;
  const auto loop = a.NewLabel();
  a.MoveImmediate(REG_ACC, 0);
  a.MoveImmediate(2, 0);
  a.Bind(loop);
  a.Load(TYPE_64, 4, AtIndex(1, 2, 3));
  a.Op2(OP_ADD, REG_ACC, 4);
  a.AddImmediate(2, 2, 1);
  a.Move(5, 2);
  a.Op2(OP_CMP_LT, 5, 3);
  a.CJump(5, loop);
}

// acc = the sum of the r3 64-bit elements at r1; ends with a break.
inline std::vector<uint8_t> ScriptArraySumProgram() {
  ScriptAssembler a;
  WriteScriptArraySum(a);
  a.Break();
  return a.Finish();
}

// c = a × b for n × n matrices of doubles in flat row-major arrays at r1
// (a), r2 (b) and r3 (c), the naive triple loop with every index computed
// from i, j and k (r10-r19 are used).
inline void WriteScriptMatrixProduct(ScriptAssembler& a, int32_t n) {
  using namespace QYSZorvik2Processor;
  const auto rows = a.NewLabel();
  const auto columns = a.NewLabel();
  const auto terms = a.NewLabel();
  a.MoveImmediate(13, static_cast<uint64_t>(n));
  a.MoveImmediate(10, 0);  // i
  a.Bind(rows);
  a.MulImmediate(17, 10, n);  // i * n
  a.MoveImmediate(11, 0);     // j
  a.Bind(columns);
  a.MoveImmediate(14, 0);  // the sum, 0.0
  a.MoveImmediate(12, 0);  // k
  a.Bind(terms);
  a.Move(15, 17);
  a.Op2(OP_ADD, 15, 12);
  a.Load(TYPE_64, 16, AtIndex(1, 15, 3));  // a[i * n + k]
  a.MulImmediate(15, 12, n);
  a.Op2(OP_ADD, 15, 11);
  a.Load(TYPE_64, 19, AtIndex(2, 15, 3));  // b[k * n + j]
  a.Op2(OP_FMUL, 16, 19);
  a.Op2(OP_FADD, 14, 16);
  a.AddImmediate(12, 12, 1);
  a.Move(18, 12);
  a.Op2(OP_CMP_LT, 18, 13);
  a.CJump(18, terms);
  a.Move(15, 17);
  a.Op2(OP_ADD, 15, 11);
  a.Store(TYPE_64, AtIndex(3, 15, 3), 14);  // c[i * n + j]
  a.AddImmediate(11, 11, 1);
  a.Move(18, 11);
  a.Op2(OP_CMP_LT, 18, 13);
  a.CJump(18, columns);
  a.AddImmediate(10, 10, 1);
  a.Move(18, 10);
  a.Op2(OP_CMP_LT, 18, 13);
  a.CJump(18, rows);
}

// The matrices of the product: a[i] = (i mod 7) + 0.5, b[i] = (i mod 5) - 1.
inline void FillScriptMatrices(uint8_t* a, uint8_t* b, uint32_t elements) {
  for (uint32_t i = 0; i < elements; ++i) {
    const double x = (i % 7) + 0.5;
    const double y = static_cast<double>(i % 5) - 1;
    std::memcpy(a + 8 * i, &x, 8);
    std::memcpy(b + 8 * i, &y, 8);
  }
}

inline constexpr const char* kLuaMatrixChunk =
    "local function product(a, b, c, n)\n"
    " for i = 0, n - 1 do local row = i * n\n"
    "  for j = 1, n do local s = 0.0\n"
    "   for k = 0, n - 1 do s = s + a[row + k + 1] * b[k * n + j] end\n"
    "   c[row + j] = s\n"
    "  end end end\n"
    "local n = 128 local a, b, c = {}, {}, {}\n"
    "for i = 0, n * n - 1 do a[i + 1] = i % 7 + 0.5 b[i + 1] = i % 5 - 1.0 c[i + 1] = 0.0 end\n"
    "function run() product(a, b, c, n) local s = 0.0\n"
    " for i = 1, n * n do s = s + c[i] end return s end\n";

// The same product as a Lua programmer writes it for a matrix of rows:
// nested tables, each row of a and c taken once into a local, b's rows
// indexed in the innermost loop. The elements and the order of the sums are
// those of the flat version.
inline constexpr const char* kLuaNestedMatrixChunk =
    "local function product(a, b, c, n)\n"
    " for i = 1, n do local ai, ci = a[i], c[i]\n"
    "  for j = 1, n do local s = 0.0\n"
    "   for k = 1, n do s = s + ai[k] * b[k][j] end\n"
    "   ci[j] = s\n"
    "  end end end\n"
    "local n = 128 local a, b, c = {}, {}, {}\n"
    "for i = 1, n do local ai, bi, ci = {}, {}, {} a[i], b[i], c[i] = ai, bi, ci\n"
    " for j = 1, n do local e = (i - 1) * n + j - 1 ai[j] = e % 7 + 0.5 bi[j] = e % 5 - 1.0 ci[j] = 0.0 end end\n"
    "function run() product(a, b, c, n) local s = 0.0\n"
    " for i = 1, n do local ci = c[i] for j = 1, n do s = s + ci[j] end end return s end\n";

// Eight running sums of the powers x, x^2, ... x^8 of the r3 doubles at r1,
// all live through the loop with x, the power and the index: more values than
// a register cache of a few registers holds. acc = their total (r10-r21).
inline void WriteScriptPowerSums(ScriptAssembler& a) {
  using namespace QYSZorvik2Processor;
  const auto loop = a.NewLabel();
  for (uint8_t r = 12; r < 20; ++r) {
    a.MoveImmediate(r, 0);  // 0.0
  }
  a.MoveImmediate(10, 0);  // i
  a.Bind(loop);
  a.Load(TYPE_64, 11, AtIndex(1, 10, 3));  // x
  a.Move(20, 11);                          // the power
  for (uint8_t r = 12; r < 20; ++r) {
    if (r > 12) {
      a.Op2(OP_FMUL, 20, 11);
    }
    a.Op2(OP_FADD, r, 20);
  }
  a.AddImmediate(10, 10, 1);
  a.Move(21, 10);
  a.Op2(OP_CMP_LT, 21, 3);
  a.CJump(21, loop);
  a.Move(REG_ACC, 12);
  for (uint8_t r = 13; r < 20; ++r) {
    a.Op2(OP_FADD, REG_ACC, r);
  }
}

// The doubles of the power sums: x[i] = 1 - (i mod 1000) / 1024, so that the
// powers stay in range.
inline double ScriptPowerSumsInput(uint32_t i) { return 1.0 - (i % 1000) / 1024.0; }

inline constexpr const char* kLuaPowerSumsChunk =
    "local n = 1048576 local xs = {}\n"
    "for i = 0, n - 1 do xs[i + 1] = 1.0 - (i % 1000) / 1024.0 end\n"
    "function run() local s1, s2, s3, s4, s5, s6, s7, s8 = 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
    " for i = 1, n do local x = xs[i] local p = x s1 = s1 + p p = p * x s2 = s2 + p\n"
    "  p = p * x s3 = s3 + p p = p * x s4 = s4 + p p = p * x s5 = s5 + p\n"
    "  p = p * x s6 = s6 + p p = p * x s7 = s7 + p p = p * x s8 = s8 + p end\n"
    " return s1 + s2 + s3 + s4 + s5 + s6 + s7 + s8 end\n";

// acc = the 64-bit integer that r3 calls through a table of four functions
// leave, each call made by index (i & 3) into the table of code addresses at
// r1 with acc and i: add, exclusive or, multiply by 3, subtract. The
// functions follow the loop, which ends with a break; their offsets are
// those of the labels the table names (see ScriptCallTableFunctions).
struct ScriptCallTable {
  std::vector<uint8_t> code;
  uint32_t functions[4];
};

inline ScriptCallTable ScriptCallTableProgram() {
  using namespace QYSZorvik2Processor;
  ScriptAssembler a;
  const auto loop = a.NewLabel();
  ScriptAssembler::Label functions[4];
  for (auto& label : functions) {
    label = a.NewLabel();
  }
  a.MoveImmediate(REG_ACC, 1);
  a.MoveImmediate(2, 0);  // i
  a.MoveImmediate(6, 3);
  a.Bind(loop);
  a.Move(4, 2);
  a.Op2(OP_AND, 4, 6);
  a.Load(TYPE_64, 5, AtIndex(1, 4, 3));
  a.CallRegister(5);
  a.AddImmediate(2, 2, 1);
  a.Move(7, 2);
  a.Op2(OP_CMP_LT, 7, 3);
  a.CJump(7, loop);
  a.Break();
  const uint8_t ops[4] = {OP_ADD, OP_XOR, 0, OP_SUB};
  for (int f = 0; f < 4; ++f) {
    a.Bind(functions[f]);
    if (f == 2) {
      a.MulImmediate(REG_ACC, REG_ACC, 3);
    } else {
      a.Op2(ops[f], REG_ACC, 2);
    }
    a.Ret();
  }
  ScriptCallTable program{a.Finish(), {}};
  for (int f = 0; f < 4; ++f) {
    program.functions[f] = a.OffsetOf(functions[f]);
  }
  return program;
}

inline constexpr const char* kLuaCallTableChunk =
    "local fs = {function(a, i) return a + i end, function(a, i) return a ~ i end,\n"
    " function(a, i) return a * 3 end, function(a, i) return a - i end}\n"
    "function run(n) local a = 1 for i = 0, n - 1 do a = fs[(i & 3) + 1](a, i) end return a end\n";

// The n-body bodies: x, y, z, vx, vy, vz, mass as doubles.
inline constexpr uint32_t kScriptBodies = 5;
inline constexpr uint32_t kScriptBodyBytes = 56;

inline uint64_t ScriptDoubleBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits;
}

// The classic n-body advance, steps times with dt 0.01, over the bodies at
// r1 (r2, r10-r12 and r16-r30 are used).
inline void WriteScriptNBody(ScriptAssembler& a, uint32_t steps) {
  using namespace QYSZorvik2Processor;
  const auto step = a.NewLabel();
  const auto outer = a.NewLabel();
  const auto inner = a.NewLabel();
  const auto innerDone = a.NewLabel();
  const auto move = a.NewLabel();
  a.MoveImmediate(2, steps);
  a.MoveImmediate(30, ScriptDoubleBits(0.01));  // dt
  a.AddImmediate(20, 1, kScriptBodies * kScriptBodyBytes);
  a.Bind(step);
  a.Move(10, 1);  // i
  a.Bind(outer);
  a.AddImmediate(11, 10, kScriptBodyBytes);  // j
  a.Bind(inner);
  a.Move(12, 11);
  a.Op2(OP_CMP_EQ, 12, 20);
  a.CJump(12, innerDone);
  // d = pi - pj in r16-r18
  for (int k = 0; k < 3; ++k) {
    a.Load(TYPE_64, static_cast<uint8_t>(16 + k), At(10, 8 * k));
    a.Load(TYPE_64, 19, At(11, 8 * k));
    a.Op2(OP_FSUB, static_cast<uint8_t>(16 + k), 19);
  }
  // d2 in r21, mag = dt / (d2 * sqrt(d2)) in r23
  a.Move(21, 16);
  a.Op2(OP_FMUL, 21, 16);
  for (int k = 1; k < 3; ++k) {
    a.Move(22, static_cast<uint8_t>(16 + k));
    a.Op2(OP_FMUL, 22, static_cast<uint8_t>(16 + k));
    a.Op2(OP_FADD, 21, 22);
  }
  a.Math(MATH_FSQRT, 22, 21);
  a.Op2(OP_FMUL, 22, 21);
  a.Move(23, 30);
  a.Op2(OP_FDIV, 23, 22);
  a.Load(TYPE_64, 24, At(11, 48));  // mj * mag
  a.Op2(OP_FMUL, 24, 23);
  a.Load(TYPE_64, 25, At(10, 48));  // mi * mag
  a.Op2(OP_FMUL, 25, 23);
  for (int k = 0; k < 3; ++k) {
    const int32_t v = 24 + 8 * k;
    a.Move(26, static_cast<uint8_t>(16 + k));
    a.Op2(OP_FMUL, 26, 24);
    a.Load(TYPE_64, 27, At(10, v));
    a.Op2(OP_FSUB, 27, 26);
    a.Store(TYPE_64, At(10, v), 27);
    a.Move(26, static_cast<uint8_t>(16 + k));
    a.Op2(OP_FMUL, 26, 25);
    a.Load(TYPE_64, 27, At(11, v));
    a.Op2(OP_FADD, 27, 26);
    a.Store(TYPE_64, At(11, v), 27);
  }
  a.AddImmediate(11, 11, kScriptBodyBytes);
  a.Jump(inner);
  a.Bind(innerDone);
  a.AddImmediate(10, 10, kScriptBodyBytes);
  a.Move(12, 10);
  a.Op2(OP_CMP_NE, 12, 20);
  a.CJump(12, outer);
  a.Move(10, 1);
  a.Bind(move);
  for (int k = 0; k < 3; ++k) {
    a.Load(TYPE_64, 26, At(10, 24 + 8 * k));
    a.Op2(OP_FMUL, 26, 30);
    a.Load(TYPE_64, 27, At(10, 8 * k));
    a.Op2(OP_FADD, 27, 26);
    a.Store(TYPE_64, At(10, 8 * k), 27);
  }
  a.AddImmediate(10, 10, kScriptBodyBytes);
  a.Move(12, 10);
  a.Op2(OP_CMP_NE, 12, 20);
  a.CJump(12, move);
  a.AddImmediate(2, 2, -1);
  a.Move(12, 2);
  a.Op2(OP_CMP_NE, 12, REG_ZERO);
  a.CJump(12, step);
}

// The sun and the four giant planets, in the units of the classic program.
inline void FillScriptBodies(uint8_t* at) {
  const double pi = 3.141592653589793;
  const double solarMass = 4 * pi * pi;
  const double days = 365.24;
  const double bodies[kScriptBodies][7] = {
      {0, 0, 0, 0, 0, 0, solarMass},
      {4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
       1.66007664274403694e-03 * days, 7.69901118419740425e-03 * days,
       -6.90460016972063023e-05 * days, 9.54791938424326609e-04 * solarMass},
      {8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
       -2.76742510726862411e-03 * days, 4.99852801234917238e-03 * days,
       2.30417297573763929e-05 * days, 2.85885980666130812e-04 * solarMass},
      {1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
       2.96460137564761618e-03 * days, 2.37847173959480950e-03 * days,
       -2.96589568540237556e-05 * days, 4.36624404335156298e-05 * solarMass},
      {1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
       2.68067772490389322e-03 * days, 1.62824170038242295e-03 * days,
       -9.51592254519715870e-05 * days, 5.15138902046611451e-05 * solarMass},
  };
  std::memcpy(at, bodies, sizeof(bodies));
}

// The same n-body program in Lua: a global function nbody(steps) that
// builds the bodies, advances them and returns the x of the first planet.
inline constexpr const char* kLuaNBodyChunk =
    "local sqrt = math.sqrt local pi = math.pi local sm = 4 * pi * pi local dpy = 365.24\n"
    "function nbody(steps)\n"
    "local B = {{0,0,0,0,0,0,sm},\n"
    "{4.84143144246472090e+00,-1.16032004402742839e+00,-1.03622044471123109e-01,"
    "1.66007664274403694e-03*dpy,7.69901118419740425e-03*dpy,-6.90460016972063023e-05*dpy,"
    "9.54791938424326609e-04*sm},\n"
    "{8.34336671824457987e+00,4.12479856412430479e+00,-4.03523417114321381e-01,"
    "-2.76742510726862411e-03*dpy,4.99852801234917238e-03*dpy,2.30417297573763929e-05*dpy,"
    "2.85885980666130812e-04*sm},\n"
    "{1.28943695621391310e+01,-1.51111514016986312e+01,-2.23307578892655734e-01,"
    "2.96460137564761618e-03*dpy,2.37847173959480950e-03*dpy,-2.96589568540237556e-05*dpy,"
    "4.36624404335156298e-05*sm},\n"
    "{1.53796971148509165e+01,-2.59193146099879641e+01,1.79258772950371181e-01,"
    "2.68067772490389322e-03*dpy,1.62824170038242295e-03*dpy,-9.51592254519715870e-05*dpy,"
    "5.15138902046611451e-05*sm}}\n"
    "local dt = 0.01 local n = #B\n"
    "for s = 1, steps do\n"
    " for i = 1, n do local bi = B[i]\n"
    "  for j = i + 1, n do local bj = B[j]\n"
    "   local dx, dy, dz = bi[1]-bj[1], bi[2]-bj[2], bi[3]-bj[3]\n"
    "   local d2 = dx*dx + dy*dy + dz*dz local mag = dt / (d2 * sqrt(d2))\n"
    "   local mj, mi = bj[7]*mag, bi[7]*mag\n"
    "   bi[4] = bi[4] - dx*mj bi[5] = bi[5] - dy*mj bi[6] = bi[6] - dz*mj\n"
    "   bj[4] = bj[4] + dx*mi bj[5] = bj[5] + dy*mi bj[6] = bj[6] + dz*mi\n"
    "  end end\n"
    " for i = 1, n do local b = B[i] b[1] = b[1] + dt*b[4] b[2] = b[2] + dt*b[5]"
    " b[3] = b[3] + dt*b[6] end\n"
    "end return B[2][1] end\n";

}  // namespace ZorvikTest
