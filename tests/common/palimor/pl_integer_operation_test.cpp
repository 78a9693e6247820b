// Operators on Integers that skip the value objects: a condition's truth
// read from the operands, and results written into an Integer that nothing
// else holds (a temporary, or the value of an untyped variable). Every row
// checks that a value another holder shares (a second variable, a returned
// global, an array element, a map value, a monitor) keeps what it held, and
// that types, overflow and errors stay the operators' own.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_number.h"
#include "pl_script_support.h"

namespace {

class PLIntegerOperationTest : public PalimorTest::ScriptTest {};

// The Integers the context makes, one taken from the pool (an Integer let
// go of just before) and one made however the pool stands alike, hold the
// value reduced to its type with the type kept; with integers read as
// Numbers, a Number in integer mode within 32 bits, a real one beyond.
TEST_F(PLIntegerOperationTest, NewIntegersHoldTheirTypesReduction) {
  struct Case {
    int64_t value;
    int32_t type;
    int64_t held;
  };
  const Case cases[] = {
      {200, Palimor::integerInt8, -56},         {-1, Palimor::integerUint8, 255},
      {70000, Palimor::integerInt16, 4464},     {-1, Palimor::integerUint32, 4294967295},
      {INT64_MIN, Palimor::integerInt64, INT64_MIN}, {5, Palimor::integerInt64, 5},
  };
  for (bool pooled : {true, false}) {
    for (const Case& c : cases) {
      if (pooled) {
        context->ReleaseObject(context->NewInteger(1, Palimor::integerInt64));
      }
      Palimor::PLObject* made = context->NewInteger(c.value, c.type);
      ASSERT_EQ(made->GetTypeCode(), Palimor::typeInteger);
      auto* integer = static_cast<Palimor::PLInteger*>(made);
      EXPECT_EQ(integer->GetValue(), c.held) << c.value << " as type " << c.type;
      EXPECT_EQ(integer->GetIntegerType(), c.type);
      EXPECT_EQ(made->GetClass(), context->GetBuiltins().pInteger);
      context->ReleaseObject(made);
    }
  }
  context->SetOptions(Palimor::PLContext::optionIntegerAsNumber);
  Palimor::PLObject* small = context->NewInteger(-2147483647, Palimor::integerInt64);
  Palimor::PLObject* large = context->NewInteger(int64_t{1} << 40, Palimor::integerInt64);
  context->SetOptions(0);
  ASSERT_EQ(small->GetTypeCode(), Palimor::typeNumber);
  ASSERT_EQ(large->GetTypeCode(), Palimor::typeNumber);
  EXPECT_TRUE(static_cast<Palimor::PLNumber*>(small)->IsIntegerMode());
  EXPECT_EQ(static_cast<Palimor::PLNumber*>(small)->GetIntegerValue(), -2147483647);
  EXPECT_FALSE(static_cast<Palimor::PLNumber*>(large)->IsIntegerMode());
  EXPECT_EQ(static_cast<Palimor::PLNumber*>(large)->GetRealValue(), 1099511627776.0);
  context->ReleaseObject(small);
  context->ReleaseObject(large);
}

TEST_F(PLIntegerOperationTest, CopiedAndSharedValuesKeepWhatTheyHeld) {
  const Row rows[] = {
      // An untyped variable made from another takes its own copy: the other's new value leaves it.
      {"var a = 5; var b = a; a = a + 1; result = '' + a + ',' + b;", "6,5"},
      {"var a = 5; function get() { return a; } var b = get(); a = a + 1; result = '' + a + ',' + b;", "6,5"},
      {"var c = 0; function inc() { c = c + 1; return c; } inc(); inc(); var v = inc(); c = c + 100; "
       "result = '' + v + ',' + c;",
       "3,103"},
      {"var g = 7; function h() { return g; } var z = h() + 1; z = h() * 2 + z; result = '' + g + ',' + z;", "7,22"},
      {"var arr = [1, 2]; var q = arr[0]; q = q + 1; result = '' + arr[0] + ',' + q;", "1,2"},
      {"var m = new HashMap(); var x = 1; m.put('a', x); x = x + 1; result = '' + m.get('a') + ',' + x;", "1,2"},
      {"var o = 5; var seen = 0; synchronized (o) { o = o + 1; seen = o; } result = '' + o + ',' + seen;", "6,6"},
      {"var a = 2; var b = a; var r = (a + 1) * (b + 2); result = '' + a + ',' + b + ',' + r;", "2,2,12"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLIntegerOperationTest, ResultsKeepTheOperatorsTypesAndErrors) {
  const Row rows[] = {
      {"var x = 3; var y = (x + 1) * 2 - 1; result = '' + x + ',' + y;", "3,7"},
      {"function h(n) { var t = n * 2; return t; } var z = h(4) + 1; z = z + h(1); result = z;", "11"},
      {"function f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2); } result = f(20);", "6765"},
      {"var m = 9223372036854775807; m = m + 1; result = m;", "-9223372036854775808"},
      {"var m = 4; m = m - 9223372036854775807 - 7; result = m;", "9223372036854775806"},
      {"var s = 1; s = s << 70; var t = -8; t = t >> 1; var u = -1; u = u >>> 60; result = '' + s + ',' + t + ',' + u;",
       "0,-4,15"},
      {"var d = -7; d = d / 2; var e = -7; e = e % 3; result = '' + d + ',' + e;", "-3,-1"},
      {"int k = 5; var j = k + 1; k = k + 1; k = k * 3; result = '' + j + ',' + k;", "6,18"},
      {"byte b = 127; b = b + 1; result = b;", "-128"},
      {"var x = 1; x = x + 0.5; result = x;", "1.5"},
      {"var x = 1; x = x + 'a'; result = x;", "1a"},
      {"var d = 1; var e = 0; d = d / e; result = d;", "!零除算エラー"},
      {"var d = 7; d = (d + 1) % 0; result = d;", "!零除算エラー"},
      {"var d = 7; var e = 0; result = (d * 2) / e;", "!零除算エラー"},
      {"class K { private var v = 1; function f() { v = v + 1; return v; } } var k = new K(); k.f(); result = k.f();",
       "3"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLIntegerOperationTest, CompoundAssignmentsWriteOnlyWhatTheyHold) {
  const Row rows[] = {
      {"var c = 5; function g() { return c; } var k = g(); c += 2; c *= 3; result = '' + c + ',' + k;", "21,5"},
      {"var s = 0; for (var k = 0; k < 5; k++) s += k; s -= 1; s <<= 2; s |= 1; s %= 7; result = s;", "2"},
      {"var a = 1; var b = (a += 2) + 1; result = '' + a + ',' + b;", "3,4"},
      {"var m = 9223372036854775807; m += 1; result = m;", "-9223372036854775808"},
      {"byte b = 120; b += 10; result = b;", "-126"},
      {"var x = 1; x += 0.5; result = x;", "1.5"},
      {"var x = 1; x += 'a'; result = x;", "1a"},
      {"var d = 4; d /= 0; result = d;", "!零除算エラー"},
      {"var arr = [1, 2]; var q = arr[1]; q += 5; arr[0] += 7; result = '' + arr[0] + ',' + arr[1] + ',' + q;", "8,2,7"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLIntegerOperationTest, ConditionsReadTheOperands) {
  const Row rows[] = {
      {"var i = 0; var n = 0; while (i < 5) { if (i & 1) n = n + 10; i = i + 1; } result = n;", "20"},
      {"var i = 10; var n = 0; while (i >= 0) { n = n + 1; i = i - 3; } result = n;", "4"},
      {"var a = 3; var r = ''; if (a > 2) r = r + 'g'; if (a <= 3) r = r + 'l'; if (a != 3) r = r + 'n'; "
       "if (a == 3) r = r + 'e'; result = r;",
       "gle"},
      {"var a = 1; var r = 0; if (a - 1) r = 1; else r = 2; result = r;", "2"},
      {"var a = 4; var z = 0; var r = 0; if (a / z) r = 1; result = r;", "!零除算エラー"},
      {"var a = 2.5; var r = 0; if (a > 2) r = 1; result = r;", "1"},
  };
  RunRows(rows, std::size(rows));
}

}  // namespace
