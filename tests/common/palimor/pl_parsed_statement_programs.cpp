// The programs of the parsed statement tests: every parsed form and the
// places where the parse hands back to the tokens; the fast forms' edge
// cases are in pl_parsed_statement_programs_fast_forms.cpp.
#include "pl_parsed_statement_programs.h"

#include <iterator>

namespace PalimorTest {
namespace {

const char* const kParsedStatementPrograms[] = {
    // operators, precedence, unary and postfix forms, compound assignments
    "var a = 7; var b = 3; result = a + b * 2 - (a - b) / 2 % 3;",
    "var a = 5; var s = ''; for (var k = 0; k < 3; k++) { s = s + (-a) + ',' + (!a) + ',' + (~a) + ';'; a--; } result = s;",
    "var i = 1; var j; j = i++ + ++i; i += 3; i -= 1; i *= 2; i /= 3; i %= 5; i <<= 2; i >>= 1; i |= 8; i &= 13; i ^= 6; "
    "result = '' + i + ',' + j;",
    "var x = 2.5; var n = 4; result = '' + (x * n) + ',' + (n / 3) + ',' + (x < n) + ',' + (n >>> 1) + ',' + (n === n);",
    "var s = ''; var i = 0; while (i < 40) { s = s + i + ','; i = i + 1; } result = s;",
    // short circuits and conditionals with side effects on the skipped side
    "var n = 0; function f(v) { n = n + 1; return v; } var r; var q; var c; var d; r = f(0) && f(1); "
    "q = f(1) || f(0); c = f(1) ? f(2) : f(3); d = f(0) ? f(4) : f(5); result = '' + r + q + c + d + n;",
    "var n = 0; var s = ''; while (n < 4 && (n < 2 || n == 3) ? true : n < 4) { s = s + (n > 1 ? n : -n) + (n && 1); n++; } "
    "result = s;",
    "var k = 0; var t = 0; while (k < 6) { t = t + (k % 2 == 0 ? k : -k); k = k + 1; } result = t;",
    // Integer results written in place and conditions read from the operands
    "var a = 5; var b = a; var c = 0; while (a < 9) { a = a + 1; c = c + a; if (a & 1) c = c * 2; } "
    "result = '' + a + ',' + b + ',' + c + ',' + (a == b) + (a != b);",
    "var a = 3; var b = 3; var r = ''; if (a == b) r = r + 'e'; if (a != b) r = r + 'n'; if (a >= b) r = r + 'g'; "
    "var z = 0; if (a % 2) r = r + 'o'; result = r;",
    "var a = 5; var b = a; a = a + 1; var c = 7; var d = c; d = d * 2; result = '' + a + ',' + b + ',' + c + ',' + d;",
    "var s = 0; for (var k = 0; k < 6; k++) { s += k; s *= 2; s -= k; } var t = s; t += 1; result = '' + s + ',' + t;",
    "const var q = 3; var r = 1; r += q;\nq += 1; result = r;",
    // calls of many arguments (more than a short call's room, up to and past
    // a long call's), each argument of another form: literals, names,
    // members, operations, calls, assignments, a callee replaced by one of
    // its arguments, a native method, arguments short of the parameters
    "function w(a, b, c, d, e, f, g, h, i) { return '' + a + b + c + d + e + f + g + h + i; } var o = { m: 4 }; "
    "var s = ''; for (var k = 0; k < 3; k++) { s = s + w(k, 'x', o.m, k * 3 - 1, w(1, 2, 3, 4, 5, 6, 7, 8, 9), "
    "null, o.m = k, 2.5, -k) + ';'; } result = s + o.m;",
    "function t(a, b, c, d, e, f, g, h, i, j) { return a * 1 + b * 2 + c * 3 + d * 4 + e * 5 + f * 6 + g * 7 + h * 8 "
    "+ i * 9 + j * 10; } var v = 3; var r = 0; for (var k = 0; k < 4; k++) { r += t(k, v, k + v, 1, 2, 3, v - k, "
    "t(1, 1, 1, 1, 1, 1, 1, 1, 1, 1), 0, k); } result = r;",
    "function p(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, q) { return a + b + c + d + e + f + g + h + i + j + k + l "
    "+ m + n + o + q; } var s = 0; for (var x = 0; x < 3; x++) { s = s + p(x, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, "
    "14, x * 2); } result = s;",
    "function q(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, r) { return '' + a + r + (p + o); } var s = ''; "
    "for (var x = 0; x < 3; x++) { s = s + q(x, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, x + 16) + ','; } "
    "result = s;",
    "var f = function(a, b, c, d, e, g, h, i, j) { return a + j; }; var s = ''; for (var k = 0; k < 2; k++) { "
    "s = s + f(k, 1, 2, 3, 4, 5, 6, 7, f = function(a, b, c, d, e, g, h, i, j) { return a - 1; }) + ','; } "
    "result = s;",
    "function u(a, b, c, d, e, f, g, h, i, j) { return '' + a + (j == null); } result = u(1, 2, 3, 4, 5, 6, 7, 8, 9);",
    "function z(a, b, c, d, e, f, g, h, i) { return a; } result = z(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13);",
    "var s = 'abcdefghijklmnop'; var r = ''; for (var k = 0; k < 3; k++) { r = r + s.substring(k, "
    "k + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1) + ','; } result = r;",
    "function m(a, b, c, d, e, f, g, h, i) { return a; } var s = 0; for (var k = 0; k < 2; k++) { "
    "s = s + m(1, 2, 3, 4, 5, 6, 7, 8, undefinedName); }",
    // compound assignments of Integer arithmetic: kept in the variable's own
    // Integer, another holder's copy untouched, typed and shared variables,
    // a division by zero, values of other kinds and array elements
    "var s = 0; var a = [3, 4, 5]; var t = s; for (var k = 0; k < 3; k++) { s += (k * 7 + 1) & 5; s -= a[k] % 3; "
    "s <<= 1; s >>>= 1; s ^= k | 8; s += s; } result = '' + s + ',' + t;",
    "var s = 9; var u = s; s *= s - 7; var w = u; u -= 2 * (s + 1); result = '' + s + ',' + u + ',' + w;",
    "int i = 5; i += 3 * 2; byte b = 120; b += 10; b += 1 << 3; result = '' + i + ',' + b;",
    "var s = 7; var k = 0; s /= (k & 3);",
    "var s = 7; var k = 2; s %= k - 2;",
    "var s = 4; s += 1.5 * 2; var t = 'x'; t += 2 + 3; var u = 2; u += 'y' + 1; result = '' + s + t + u;",
    "var n = null; n += 1 + 1;",
    "var a = [7, 8]; var s = 1; s += a[1] - a[0]; var t = s; t += a[5] + 1; result = '' + s + ',' + t;",
    "const var q = 3; var r = 1; r += q + 1;\nq *= 2 + 1; result = r;",
    "var o = {n: 2}; with (o) { n += 3 * 2; } result = o.n;",
    // `name++;` and `name--;`: in place, whoever else holds the Integer;
    // typed, constant, of other kinds and undefined
    "var a = 5; var b = a; var s = ''; for (var k = 0; k < 3; k++) { a++; b--; s = s + a + b; } result = s + ',' + a + b;",
    "byte b = 127; b++; int i = -1; i--; i--; result = '' + b + ',' + i;",
    "var x = 1.5; x++; result = x;",
    "var t = 'q'; t++;",
    "const var q = 3; var r = 1; r++;\nq++; result = r;",
    "zz++;",
    "var o = {n: 2}; with (o) { n++; n++; } result = o.n;",
    // the same in loop bodies that run without their frame: kinds that
    // change between rounds, a body's own declaration of the name, names
    // declared by System.eval, a with scope whose object changes, limits
    "var x = 0; var s = ''; var k = 0; while (k < 6) { x++; ++x; x--; if (k == 2) x = x + 0.5; s = s + x + ','; "
    "k = k + 1; }\nx = 'z'; while (k < 8) { --x; k = k + 1; } result = s;",
    "var x = 0; var s = ''; for (var k = 0; k < 4; k++) { x++; if (k == 1) x = {n: 1}; s = s + x; }",
    "var n = 0; var s = ''; for (var k = 0; k < 4; k++) { n++; if (k > 1) var n = 100; ++n; s = s + n + ','; } "
    "result = s + n;",
    "var w = 0; var s = ''; for (var k = 0; k < 5; k++) { w++; if (k == 2) System.eval('var w = 40;'); --w; w++; "
    "s = s + w + ','; } result = s + w;",
    "var o = {n: 1}; var n = 100; var s = ''; for (var k = 0; k < 4; k++) { with (o) { n++; ++n; } n--; "
    "s = s + n + ',' + o.n + ';'; if (k == 1) o = {m: 0}; } result = s;",
    "byte b = 125; var s = ''; for (var k = 0; k < 5; k++) { b++; s = s + b + ','; } short t = -32766; "
    "for (var k = 0; k < 3; k++) { --t; s = s + t + ','; } result = s;",
    "var x = 9223372036854775806; var y = -9223372036854775807; var s = ''; "
    "for (var k = 0; k < 3; k++) { x++; --y; s = s + x + ',' + y + ';'; } result = s;",
    "const var c = 1; var i = 0; while (i < 3) { i++; if (i == 2) {\n++c; } } result = i;",
    "var i = 0; while (i < 3) { i++; if (i == 2) {\nzz--; } } result = i;",
    "var i = 0; var s = ''; while (i < 4) { var q = i; q++; ++q; i++; s = s + q; } result = s + i;",
    "var i = 0; var t = 0; while (i < 20) { i++; t++; if (i % 7 == 0) t = t * 1.5; } result = '' + i + ',' + t;",
    "var g = 1; function h() { return g; } var t = h() + h(); g = g + t; result = '' + g + ',' + t;",
    // calls: recursion, overloads, defaults, closures, methods, members
    "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(15);",
    "function mk() { var c = 0; return function() { c++; ++c; c--; return c; }; } var f = mk(); var s = ''; "
    "for (var k = 0; k < 3; k++) { s = s + f() + ','; } result = s;",
    "var s = ''; var n = 0; function bump() { n++; --n; n++; } for (var k = 0; k < 4; k++) { bump(); n++; "
    "s = s + n + ','; } result = s;",
    "class P { } var i = 0; while (i < 2) { i++; if (i == 2) {\nP++; } } result = i;",
    "var i = 0; var s = ''; function f(k) { if (k == 2) System.eval('i = 10;'); } while (i < 12) { i++; f(i); ++i; "
    "s = s + i + ','; } result = s;",
    // a return of two calls' results: Integers summed in place, a result
    // another holder keeps, a String, a Boolean, a comparison, a wrap, a
    // division by zero, inside try/finally, and an if whose Integer test
    // its operand refuses (a String, null, a Number) on the same statement
    "var g = 9; function k() { return g; } function one() { return 1; } function s() { return 's'; } "
    "function t() { return true; } var r = '' + (one() + k()) + (k() + k()) + (one() + s()) + (s() + one()) + "
    "(one() < k()) + (k() - one()) + (k() * k()); try { r = r + (one() + t()); } catch (e) { r = r + e; } "
    "result = r + g;",
    // a sum's right side a call of a name that holds no function, of a
    // with-scope's method, of a method through `this`, and of more
    // arguments than a call keeps at hand
    "var f = 3; function g() { return 1; } var o = {m: function(k) { return k * 2; }}; var s = ''; "
    "try { s = s + (g() + f(1)); } catch (e) { s = s + e; } with (o) { s = s + (g() + m(4)); } "
    "class C { function h(k) { return k + 1; } function t() { return g() + h(5); } } s = s + new C().t(); "
    "function w(a, b, c, d, e, p, q, r, u) { return a + u; } result = s + (g() + w(1, 2, 3, 4, 5, 6, 7, 8, 9));",
    "function b() { return 9223372036854775807; } function z() { return 0; } var r = '' + (b() + b()); "
    "try { r = r + (b() / z()); } catch (e) { r = r + e; } result = r;",
    "var log = ''; function f(n) { try { if (n < 1) return n; return f(n - 1) + f(n - 1); } finally { log = log + n; } } "
    "result = '' + f(3) + log;",
    "function f(n) { if (n < 2) return n; return 'b' + n; } result = '' + f(1) + f('a') + f(null) + f(1.5) + f(7) + f(0);",
    "function f(n) { if (n < 2) return n; else return -n; } result = '' + f(1) + f('z') + f(3);",
    // a return's ';' on a line of its own, after a comment, and missing
    // at a block's end
    "function f(n) { return n + 1\n; } function g(n) { return n * 2 /* c */ ; } function h(n) { return n - 1 } "
    "var s = ''; for (var i = 0; i < 3; i++) s = s + f(i) + g(i) + h(i); result = s;",
    // a body's statement list: a throw, a return from a nested block, a
    // break and a continue ending it part way, statements without a parse
    // (a switch, a try, empty statements) between parsed ones, and a block
    // whose variable is declared after the names around it were read
    "function f(a) { var s = 'a' + a; if (a > 2) throw s + '!'; s = s + 'b'; return s; } var t = ''; "
    "try { t = f(1) + f(3); } catch (e) { t = t + e; } result = t;",
    "function f(n) { var s = n; if (n > 0) { if (n > 1) { return s * 10; } } s = s + 1; return s; } "
    "result = '' + f(1) + f(2);",
    "function f(n) { var s = n; switch (n) { case 1: s = s + 10; break; default: s = s + 20; } ;; "
    "try { s = s * 2; } finally { s = s + 1; } ; return s; } result = '' + f(1) + ',' + f(2);",
    "var s = ''; var i = 0; while (i < 7) { i = i + 1; if (i % 2) continue; s = s + i; if (i > 4) break; s = s + ','; } "
    "result = s;",
    "function f(n) { var s = '' + n; if (n > 0) { s = s + f(n - 1); var n = 'x'; s = s + n; } return s + n; } "
    "result = f(2);",
    // the kept answers of a method's names through its own scope, `this`
    // and the globals, then a block's local of a member's name
    "var g = 'g'; class C { var m = 'm'; function h(k) { var s = '' + m + g + k; if (k > 1) { var m = 'b'; "
    "s = s + m; } return s + m; } } var c = new C(); var t = c.h(1) + c.h(2); g = 'G'; c.m = 'M'; "
    "result = t + c.h(1) + c.h(3);",
    "function f(String s) { return 's' + s; } function g(int i) { return i + 1; } result = f('x') + g(4) + g('y');",
    "function g(a, b = 10) { return a + b; } result = g(1) + g(1, 2);",
    // calls of one argument: one replacing the receiver's variable or the
    // function's own, one the parameters refuse or take with a default,
    // a native's, and one whose argument throws in a method call
    "class C { var v = 1; function g(k) { return '' + v + k; } } var o = new C(); var p = new C(); p.v = 2; "
    "var s = o.g((o = p).v) + o.g(3); var f = function(k) { return 'f' + k; }; s = s + f(f = 5) + f; result = s;",
    "function none() { return 'n'; } function two(a, b = 4) { return '' + a + b; } function typed(int i) { return i; } "
    "var s = ''; try { s = s + none(1 + 1); } catch (e) { s = s + e; } s = s + two(3 - 1); "
    "try { s = s + typed('x' + 1); } catch (e) { s = s + e; } result = s + Math.abs(2 - 7);",
    "class C { function g(k) { return k; } } function boom() { throw 'b'; } var o = new C(); var s = ''; "
    "for (var i = 0; i < 3; i++) { try { s = s + o.g(i < 2 ? i : boom()); } catch (e) { s = s + e; } } result = s;",
    // arguments the kept scope's cells take from the site: temporaries and
    // variables, a parameter assigned, kept by a global or a closure, thrown
    // with, an argument that throws
    "function f(n) { n = n + 1; return n; } var k = 5; var s = ''; for (var i = 0; i < 3; i++) "
    "s = s + f(i * 2) + f(k) + ','; result = s + k;",
    "var keep = null; function f(n) { keep = n; return n + 1; } var s = ''; for (var i = 0; i < 3; i++) "
    "s = s + f(i + 40) + keep; result = s;",
    "function mk(n) { return function() { return n; }; } var g = mk(0); var h = mk(1 + 1); mk(7); "
    "result = '' + g() + h();",
    "function f(n) { if (n > 1) throw 'big' + n; return n; } var s = ''; for (var i = 0; i < 3; i++) "
    "{ try { s = s + f(i + 0); } catch (e) { s = s + e; } } result = s;",
    "function boom() { throw 'x'; } function f(a, b) { return a + b; } var s = '' + f(1, 1); "
    "try { f(1 + 1, boom()); } catch (e) { s = s + e; } result = s + f(2 + 0, 3);",
    "function mk(n) { return function(k) { return n + k; }; } var add = mk(3); var s = 0; "
    "for (var i = 0; i < 4; i++) s = s + add(i); result = s;",
    // a parameter's name in each shape a plain body takes and in those that
    // give it another meaning: assigned before the recursion, a global and a
    // caller's parameter of its name, the function replaced while it runs,
    // code evaluated by a native naming it, a local, a catch variable, a
    // with-scope and a member of its name, a throw through several depths
    "function f(n) { if (n < 1) return 0; n = n - 1; return 1 + f(n); } result = f(5);",
    "var n = 100; function g() { return n; } function f(n) { n = n + 1; return n * 1000 + g(); } "
    "result = '' + f(1) + ',' + n;",
    "function a(n) { if (n <= 0) return '.'; return '' + n + b(n - 1) + n; } "
    "function b(n) { return '<' + a(n) + '>'; } result = a(3);",
    "var log = ''; var f = function(n) { if (n == 1) { f = function(k) { return 'new' + k; }; } log = log + n; "
    "if (n > 0) return f(n - 1); return 'end'; }; result = f(2) + ',' + log;",
    "function f(n) { System.eval('n = n + 10'); return System.eval('n * 3') + n; } result = '' + f(1) + ',' + f(2);",
    // a recursion's function let go of by its variable while it runs: the
    // calls under way finish on it (one ending its list, one reading the
    // variable's null next), a local's alias calls it on after the global
    // moved away, and calls through an element (no name) that replace it
    "function fib(n) { if (n < 2) return n; var a = fib(n - 1); if (n == 4) { fib = null; return a * 10; } "
    "return a + fib(n - 2); } result = fib(6);",
    "function fib(n) { if (n < 2) return n; var a = fib(n - 1); if (n == 4) { fib = 'gone'; return a * 10; } "
    "return a + 1; } result = '' + fib(6) + fib;",
    "function f(n) { var g = f; if (n == 2) f = 0; if (n < 2) return 'e'; return n + g(n - 1); } "
    "result = f(4) + ',' + f;",
    "var fs = [0]; fs[0] = function(n) { if (n == 2) { fs[0] = 5; return 'x'; } return n + fs[0](n - 1); }; "
    "var r = fs[0](4); result = r + ',' + fs[0];",
    "function mk(n) { return function(k) { return n + k; }; } var fs = [mk(1), mk(2)]; "
    "result = '' + fs[1](5) + mk(3)(4) + (fs[0])(1);",
    "function f(n) { var n = n * 2; return n; } var s = ''; for (var i = 0; i < 3; i++) s = s + f(i) + ','; "
    "result = s;",
    "function f(n) { var s = ''; try { throw n + 1; } catch (n) { s = s + n; } return s + n; } "
    "result = f(1) + f(5);",
    "function f(n) { var o = {n: 'o'}; var s = ''; with (o) { s = s + n; } return s + n; } result = f(1) + f(2);",
    "class K { var n = 'm'; function f(n) { return n + this.n + n; } } var k = new K(); result = k.f('p') + k.f(1);",
    "function f(n) { if (n == 0) throw 'z' + n; return f(n - 1) + n; } "
    "function g(n) { if (n == 0) return 0; return g(n - 1) + n; } var s = ''; "
    "try { f(3); } catch (e) { s = e; } result = s + ',' + g(3) + ',' + g(4);",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } var c = new Counter(); var i = 0; "
    "while (i < 5) { c.add(2); i = i + 1; } result = c.n + c.add(1);",
    "class P { var x = 1; function bump() { this.x = this.x + 1; return this; } } var p = new P(); "
    "p.bump().bump(); result = p.x;",
    "class C { static var t = 4; static function sq(v) { return v * v; } } result = C.t + C::sq(3);",
    // arrays, indexes, maps
    "var a = []; var i = 0; while (i < 10) { a.push(i * i); i = i + 1; } var s = 0; i = 0; "
    "while (i < 10) { s = s + a[i]; i = i + 1; } result = s;",
    "var a = [1, 2, 3]; a[1] = a[0] + a[2]; a[2] += 5; result = '' + a[0] + a[1] + a[2] + a['length'];",
    "var a = [1, 2, 3]; var i = 0; result = 0; while (i < 5) { result = result + a[i]; i++; }",
    "var m = new HashMap(); var i = 0; while (i < 5) { m.put('k' + i, i); i = i + 1; } result = m.get('k3') + m['k4'];",
    "var t; t = Integer[]; result = '' + (t != null) + (Integer[] == t);",
    // loops of Integer stores run round after round on the names they keep:
    // operators on literals applied once, a division by a literal zero, a
    // value of literals alone, the condition's own name stored by the body,
    // an operand of another kind or a typed variable sending every round's
    // rest the general way, an element past the end and a name nowhere
    "var j = 3; var s = 0; var i = 0; while (i < 5) { s = s + (2 + 3) * j - 10 / 5 + (7 - 7) * s; "
    "j = j + (1 << 3) % 5 - -j; i = i + 1; } result = '' + s + ',' + j;",
    "var j = 3; var i = 0; while (i < 2) { i = i + 1; j = j / (3 - 3); } result = j;",
    "var j = 3; var i = 0; while (i < 2) { i = i + 1; j = j % (2 - 2 * 1); } result = j;",
    "var x = 0; var i = 0; while (i < 3) { x = 2 * 3 + 1; i = i + 1; } var y = x; y = y + 1; x = x + 1; "
    "result = '' + x + ',' + y;",
    "var n = 10; var i = 0; while (i < n) { n = n - 1; i = i + 1; } result = '' + i + ',' + n;",
    "var x = 0.5; var s = 0; var i = 0; while (i < 5) { i = i + 1; s = s + x; s = s + i; } result = '' + s + ',' + i;",
    "int s = 0; var i = 0; while (i < 5) { s = s + i * 3; i = i + 1; } result = '' + s + ',' + i;",
    "var a = [1, 2]; var s = 0; var i = 0; while (i < 4) { s = s + a[i]; i = i + 1; } result = s;",
    "var a = [1, 2]; var s = 0; var i = 0; while (i < 4) { s = s + a[i & 1] * (i - 1); i = i + 1; } result = s;",
    "var i = 0; var s = 0; while (i < 3) { i = i + 1; s = s + q; } result = s;",
    "var s = 0; var k = 0; while (k < 3) { var t = k; var i = 0; while (i < 4) { s = s + t * i; i = i + 1; } "
    "k = k + 1; } result = s;",
    "var a = []; var i = 0; var v = 7; while (i < 4) { a.push(v); a.push(i); i = i + 1; v = v + i; } "
    "result = '' + a + ',' + v;",
    // statements that start with a name, an operator, a group or this
    "var i = 0; ++i; i++; (i)++; result = i;",
    "var o = {}; o.k = 3; o.k++; o.k += 2; result = o.k;",
    "class Q { var v = 0; function set() { this.v = 9; } } var q = new Q(); q.set(); result = q.v;",
    "var f = function() { return 5; }; result = (f)() + f();",
    // loops, jumps and scopes
    "var s = 0; for (var i = 0; i < 10; i++) { if (i == 2) continue; if (i == 7) break; s = s + i; } result = s;",
    "var s = 0; var i = 0; for (; i < 4;) { s = s + i; i++; } for (;;) { break; } result = s;",
    "var s = 0; for (var i = 0, j = 5; i < j; i++, j--) s = s + i * j; result = s;",
    "var h = {m: 'x'}; var u; with (h) { u = m + 'y'; m = 'z'; } result = h.m + u;",
    "var s = ''; var k = 0; do { s = s + k; k = k + 1; } while (k < 3); switch (k) { case 3: s = s + 'c'; "
    "default: s = s + 'd'; } result = s;",
    // do loops on their condition's parse: an Integer test, a Number's, one
    // of several operators, a name found nowhere, a body of one statement,
    // continue and break, and a body declaring the name its condition reads
    // (the condition reads the outer one: the body's scope has ended)
    "var t = 0; var n = 27; do { if ((n & 1) == 0) n = n >> 1; else n = 3 * n + 1; t++; } while (n > 1); result = t;",
    "var s = 0; var k = 0.5; do { s = s + k; k = k * 2; } while (k < 9); result = s;",
    "var s = ''; var i = 0; do { s = s + i; i++; } while (i != 4 && s.length() < 10); result = s;",
    "var i = 0; do { i++; } while (i < q);",
    "var i = 0; do i += 2; while (i < 7); result = i;",
    "var s = ''; var n = 6; do { var m = n; n--; if (n == 3) continue; if (n == 1) break; s = s + m; } "
    "while (n > 0); result = s + n;",
    "var s = ''; var a = 1; do { var a = 5; s = s + a; } while (a++ < 3); result = s + a;",
    // break and continue from their parse: in nested loops, in a switch in a
    // loop (a break ends the switch, a continue the round), as an if's part,
    // after a declaration, and left over at a function's end
    "var s = ''; for (var i = 0; i < 6; i++) { for (var j = 0; j < 6; j++) { if (j > i) break; "
    "if ((i + j) % 2) continue; s = s + i + j; } if (i == 4) break; } result = s;",
    "var s = ''; var i = 0; while (true) { i++; switch (i % 3) { case 0: continue; case 1: s = s + 'a'; break; } "
    "if (i > 7) break; s = s + i; } result = s;",
    "var s = ''; var k = 0; do { var t = k * 2; k++; if (t == 4) continue; if (t > 8) break; s = s + t; } "
    "while (k < 9); result = s + k;",
    "function f(n) { if (n > 1) break; return n; } var s = '' + f(1); try { f(2); } catch (e) { s = s + e; } "
    "result = s;",
    "function g() { continue; } var s = 'c'; try { g(); } catch (e) { s = s + e; } result = s;",
    // switches of Integer arithmetic over Integer literal cases: a default
    // first, a case value twice (the first wins), a negative case, an
    // element's value, a Number's, a String's, a division by zero, and
    // cases that are no literal
    "var s = ''; for (var i = 0; i < 7; i++) { switch ((i * 3) % 4) { default: s = s + 'd'; case 1: s = s + 'a'; break; "
    "case 2: s = s + 'b'; case 2: s = s + 'B'; break; case 3: continue; } s = s + ','; } result = s;",
    "var s = ''; for (var i = -2; i < 2; i++) { switch (i) { case -1: s = s + 'm'; break; case 0: s = s + 'z'; break; "
    "case 1: s = s + 'o'; } } result = s;",
    "var a = [3, 1, 2]; var s = ''; for (var i = 0; i < 4; i++) { switch (a[i % 3] + 0) { case 1: s = s + 'x'; break; "
    "case 2: s = s + 'y'; break; default: s = s + a[i % 3]; } } result = s;",
    "var x = 2.0; var s = ''; switch (x + 0) { case 2: s = 'two'; break; default: s = 'other'; } "
    "var t = '1'; switch (t + 0) { case 10: s = s + 'ten'; break; default: s = s + t; } result = s;",
    "var i = 4; var s = '';\nswitch (i % (i - 4)) { case 0: s = 'z'; }",
    "var k = 2; var s = ''; for (var i = 0; i < 4; i++) { switch (i + 1) { case k: s = s + 'k'; break; case 1: "
    "s = s + 'o'; break; default: s = s + i; } } result = s;",
    // == and != of a variable and an Integer literal: the variable holding
    // an Integer, a Number, a String, null, an object or a large Integer,
    // a parameter, a typed variable, and against another name
    "var s = ''; var vals = [0, 1, 1.0, '1', null, 2, 'x', 9007199254740993, {a: 1}]; for (var i = 0; i < 9; i++) "
    "{ var v = vals[i]; if (v == 1) s = s + 'a'; if (v != 1) s = s + 'b'; if (v == 9007199254740993) s = s + 'c'; "
    "if (v == 0) s = s + 'z'; } result = s;",
    "function f(n) { if (n == 3) return 'three'; if (n != 0) return 'n' + n; return 'zero'; } result = f(3) + f(0) + "
    "f(2) + f(3.0) + f('3');",
    "byte b = 255; int k = 7; var w = 9007199254740992; var s = ''; if (b == -1) s = s + 'b'; if (k == 7) s = s + 'k'; "
    "if (w == 9007199254740993) s = s + 'w'; var u = 7; if (k == u) s = s + 'u'; result = s;",
    // `var name = value;` with its value from the parse: several names, an
    // assignment as the value, the name itself read in its value, a value
    // that raises, a class's member, a function declared by `var`, a
    // duplicate, a conditional and a call as values
    "var a = 1, b = a + 1, c; var d = b * 3; result = '' + a + b + c + d;",
    "var q = 0; var p = q = 4; result = '' + p + q;",
    "var x = 5; function f() { var x = x; return '' + x; } result = f();",
    "var s = 1;\nvar t = s + missing;",
    "class K { var n = 2 * 3; var m = n + 1; } var k = new K(); result = '' + k.n + k.m;",
    "var twice(v) { return v * 2; } result = twice(4);",
    "var s = 0; for (var i = 0; i < 3; i++) { var v = i * 2; s += v; }\nvar s = 9;",
    "function sq(v) { return v * v; } var s = ''; for (var i = 0; i < 4; i++) { var w = i > 1 ? sq(i) : -i; "
    "var u = 'u' + w; s = s + u; } result = s;",
    // switch: labels found again from the parse, each case value evaluated
    // in order up to the match (calls counted), defaults before, between and
    // after the cases, fall-through, jumps out of loops around it and in it
    "var n = 0; function v(x) { n = n + 1; return x; } var s = ''; for (var i = 0; i < 7; i++) { "
    "switch (i % 5) { s = s + 'x'; case v(0): s = s + 'a'; break; default: s = s + 'd'; case v(1) + 1: s = s + 'b'; "
    "case 3: case v(4): s = s + 'c'; break; } } result = s + ',' + n;",
    "var s = ''; for (var i = 0; i < 6; i++) { switch (i) { default: s = s + 'd'; break; case 1: s = s + '1'; "
    "continue; case 2.0: s = s + '2'; case '3': s = s + '3'; break; } s = s + ','; if (i == 4) break; } result = s;",
    "var s = ''; var k = 'b'; while (true) { switch (k) { case 'a': s = s + 'A'; k = 'c'; break; case 'b': s = s + 'B'; "
    "k = 'a'; break; default: s = s + '?'; } if (k == 'c') break; } result = s;",
    "var s = 0; for (var i = 0; i < 4; i++) { switch (i) { case 0: switch (s) { case 0: s = s + 10; break; } "
    "case 1: s = s + 1; break; case 5: s = s + 100; } } result = s;",
    "function f(n) { switch (n) { case 1: return 'one'; case 2: var t = 'tw'; return t + 'o'; } return 'none'; } "
    "result = f(1) + f(2) + f(3) + f(1);",
    "var s = ''; for (var i = 0; i < 2; i++) { switch (i) { case 0: s = s + 'z'; break; case missing: s = s + 'm'; } } "
    "result = s;",
    "var s = ''; for (var i = 0; i < 2; i++) { switch (i) { case 0: s = s + 'z'; break; case 1 s = s + 'm'; } } "
    "result = s;",
    "var s = ''; for (var i = 0; i < 2; i++) { switch (i + 1) { case 2: s = s + 't'; } switch (i) { } } result = s;",
    "var s = ''; var v = ['1', 2.0, 3, null, 1]; for (var i = 0; i < 5; i++) { switch (v[i]) { case 1: s = s + 'a'; "
    "break; case 2: s = s + 'b'; break; case 3: v[i] = 9; s = s + 'c'; case 9: s = s + 'n'; } } result = s;",
    // casts, classes in groups and generic types, kept to the tokens
    "var x = 2.75; result = '' + (int) x + ',' + (int)(x * 2);",
    "var y; y = (Integer) * 2;",
    "var y; y = 1 + (String);",
    "var r = 0; if (String < 1) r = 1; else r = 2; result = r;",
    "HashMap<String> m = new HashMap<String>(); m.put('a', 'b'); result = m.get('a');",
    "var v = (Integer) * 2;",
    // errors: their texts and positions
    "var a = 1;\nresult = a + nothing;",
    "var o = null;\nfunction f() { return o.k; }\nresult = f();",
    "var a = [1];\nvar i = 0;\nwhile (i < 3) { result = a[i]; i = i + 1; }",
    "function f() { const var c = 1; c = c + 1; return c; }\nresult = f();",
    "var n = null;\nn();",
    "var s = 5;\ns.length();",
    "result = this;\nthis.q = 1;",
    "var i = 0;\nwhile (i < 3) i = i + 1 2;",
    "function f(n) { return f(n + 1); }\nf(0);",
    "var t = 0;\ntry { t = 1 / 0; } catch (e) { t = 'caught ' + e.getMessage(); }\nresult = t;",
    "try { throw 5; } catch (e) { result = e + 1; }",
    "var a = 1; var b = a <",
    // blocks whose frame is made only when a statement needs it, and the
    // Integer statements and conditions run from their parse
    "var s = 0; var i = 0; while (i < 4) { i = i + 1; var j = 0; while (j < 5) { j = j + 1; if (j == 2) continue; "
    "if (j > i) break; s = s + j * 10 + i; } } result = '' + s + ',' + i;",
    "var s = 0; var i = 0; while (i < 10) { i = i + 1; if (i > 5) { break; } if (i & 1) { continue; } s = s + i; } "
    "result = '' + s + ',' + i;",
    "var g = 0; function f() { var i = 0; try { while (i < 10) { i = i + 1; if (i == 3) { return i; } } } "
    "finally { g = g + 1; } return -1; } result = '' + f() + ',' + g;",
    "var g = 0; function f() { var i = 0; for (;;) { try { i = i + 1; if (i < 3) continue; break; } finally { g = g + i; } } "
    "return i; } result = '' + f() + ',' + g;",
    "var x = 1; var r = 0; if (x < 2) { x = x + 10; var x = 3; x = x * 2; r = x; } result = '' + x + ',' + r;",
    "var s = 0; var i = 0; while (i < 3) { i = i + 1; var k = i * 2; s = s + k; } result = '' + s + ',' + i;",
    "var fs = []; for (var k = 0; k < 3; k++) { var c = k * 2; fs.push(function() { return c; }); } "
    "result = '' + fs[0]() + fs[1]() + fs[2]();",
    "var a = 0; var i = 0; while (i < 6) { if (i % 2) a = a + i; else a = a - 1; i = i + 1; } result = a;",
    "var s = 'x'; var r = 0; var i = 0; while (i < 2) { if (s < 'y') { r = r + 1; } i = i + 1; } result = r;",
    "var h = {m: 2}; var i = 0; while (i < 3) { with (h) { m = m + 1; } i = i + 1; } result = h.m;",
    "var a = 9223372036854775807; var b = 0 - a - 1; a = a + 1; b = b - 1; var c = 3037000500; c = c * c; "
    "result = '' + a + ',' + b + ',' + c;",
    "var j = 1; var i = 0; while (i < 50) { j = (j * 1103515245 + 12345) & 0x7FFFFFFF; i = i + 1; } result = j;",
    "var a = 9223372036854775807; a = (a * 3 + 1) - (a << 2); var z = 7; z = (z >> 70) + (z << 64) + (z >>> 1); "
    "result = '' + a + ',' + z;",
    "int t = 2147483647; t = t + 1; int u = 5; u = (u * 1000000000) & 0xFFFFFFFFFF; var w = 0; w = t + 1; "
    "result = '' + t + ',' + u + ',' + w;",
    "var a = 5; var b = a; a = (a * 2) + 1; var c = b; c = c + 1; result = '' + a + ',' + b + ',' + c;",
    "var s = 'a'; s = s + 1; var n = 1; n = n + 'x'; var m = 2; m = (m + 1) * 'y'; result = s + ',' + n + ',' + m;",
    "var d = 2.5; var n = 3; n = (n + d) * 2; var e = 1; e = e + true; result = '' + n + ',' + e;",
    "var a = 5;\nvar z = 0;\na = (a + 1) / z;",
    "var a = 5;\nvar z = 0;\nwhile (a > 0) { a = a - 1; a = (a % z) + 1; }",
    "var a = 1;\nwhile (a < 3) { a = a + 1; a = (a + nothing) * 2; }",
    "var a = 1;\na = (Integer + 1);",
    "const var c = 1;\nvar i = 0;\nwhile (i < 2) { i = i + 1; c = (c * 2) + i; }",
    "class Box { var v = 1; function run() { var i = 0; while (i < 3) { v = (v * 3) + i; i = i + 1; } return v; } } "
    "result = new Box().run();",
    "var o = {v: 1}; var i = 0; while (i < 3) { o.v = (o.v * 3) + i; i = i + 1; } result = o.v;",
    "var b = 5; var a = 1; var c = 2; a = b; c = (b); var d = 3; d = 7; "
    "result = '' + (a === b) + (c === b) + (a == b) + d; b = b + 1; result = result + a + b + c;",
    "var k = 0; var s = 0; for (var i = 0; i < 8; i = i + 1) { if (i == 6) break; k = (k + i) * 2; s = s + k; } "
    "result = '' + k + ',' + s;",
    "var a = 4; var r = ''; if (a == 4) r = r + 'e'; if (a - 4) r = r + 'z'; else r = r + 'n'; if (a / 2 == 2) r = r + 'h'; "
    "result = r;",
    // Integer statements that read array elements: in range, past the
    // elements held, below 0, of null, of what is no array, of empty and
    // non-Integer elements, of a fixed and a typed array, nested, and an
    // element the assigned variable shares
    "var a = [3, 5, 7]; var s = 0; var i = 0; while (i < 6) { s = s + a[i % 3] * 2; i = i + 1; } "
    "result = '' + s + ',' + a[0] + a[1] + a[2];",
    "var a = [1, 2];\nvar s = 0;\nvar i = 0;\nwhile (i < 4) { s = s + a[i]; i = i + 1; }",
    "var a = [1, 2];\nvar s = 0;\ns = s + a[s - 1];",
    "var a = [1, 2];\nvar s = 0;\nvar i = 0;\nwhile (i < 3) { s = s + a[0]; if (i == 1) a = null; i = i + 1; }",
    "var a = 5;\nvar s = 0;\ns = s + a[0];",
    "var a = 'xyz';\nvar s = 0;\ns = s + a[1];",
    "var a = {k: 1};\nvar s = 0;\ns = s + a[0];",
    "var a = [1, null, 3];\nvar s = 0;\nvar i = 0;\nwhile (i < 3) { s = s + a[i]; i = i + 1; }",
    "var a = [1, 2.5, 'x', true];\nvar s = 0;\nvar i = 0;\nwhile (i < 4) { s = s + a[i]; i = i + 1; } result = s;",
    "var a = new int[3]; a[1] = 2147483647; var s = 0; var i = 0; while (i < 3) { s = s + a[i] + 1; i = i + 1; } "
    "result = s;",
    "var a = []; a[5] = 4; var s = 0; s = s + a[5]; result = '' + s + ',' + a.length();",
    "var a = []; a[5] = 4;\nvar s = 0;\ns = s + a[2];",
    "var a = [2, 0, 1]; var s = 0; var i = 0; while (i < 3) { s = (s * 10) + a[a[i]]; i = i + 1; } result = s;",
    "var a = [5, 6]; var s = a[0]; s = s + a[1]; var t = a[0]; t = (t * 2) + a[1]; "
    "result = '' + s + ',' + t + ',' + a[0] + ',' + a[1];",
    "var a = [1, 2]; var b = [10, 20]; var s = 0; var i = 0; while (i < 4) { s = s + a[i & 1]; if (i == 1) a = b; "
    "i = i + 1; } result = s;",
    // names answered from kept answers: a name shadowed in the loop's body
    // after it was read there, and a captured variable another closure sets
    "var x = 1; var s = 0; var i = 0; while (i < 4) { s = (s * 10) + x; var x = i + 5; s = s + x; i = i + 1; } "
    "result = '' + s + ',' + x;",
    "function mk() { var c = 1; return [function() { return c; }, function(v) { c = v; }]; } var p = mk(); "
    "var s = 0; var i = 0; while (i < 4) { s = (s * 10) + p[0](); p[1](i + 3); i = i + 1; } result = s;",
    // loop bodies of Integer stores alone, run store after store: a store
    // that stops taking its Integers in a later round (a double, a String,
    // a shared Integer), errors raised by the general way, a const target,
    // a loop inside a loop and a break out of the loop around
    "var s = 0; var t = 1; var h = 2; var i = 0; while (i < 5) { s = s + t; t = t * h; i = i + 1; h = (h + i) - i; } "
    "result = '' + s + ',' + t + ',' + h;",
    "var s = 0; var t = 1; var h = 2; var i = 0; while (i < 5) { s = s + t; t = t + h; h = h + i; i = i + 1; } "
    "result = '' + s + ',' + t + ',' + h;",
    "var s = 0; var h = 1; var d = 0.5; var i = 0; while (i < 5) { s = s + h; h = h + i; i = i + 1; h = h + d; } "
    "result = '' + s + ',' + h;",
    "var s = 0; var h = 'a'; var i = 0; while (i < 3) { i = i + 1; s = s + i; h = h + i; } result = '' + s + ',' + h;",
    "var s = 0; var k = 5; var i = 0; while (i < 4) { s = s + i; i = i + 1; k = k + s; } var q = k; "
    "while (i < 8) { k = k + 1; i = i + 1; } result = '' + s + ',' + k + ',' + q;",
    "var a = 6;\nvar z = 1;\nvar i = 0;\nwhile (i < 3) { i = i + 1; z = z - 1; a = a / z; }",
    "var a = 6;\nvar i = 0;\nwhile (i < 3) { i = i + 1; a = a + nothing; }",
    "const var c = 1;\nvar i = 0;\nwhile (i < 2) { i = i + 1; c = c + i; }",
    "var s = 0; var i = 0; while (i < 4) { var j = 0; while (j < i) { s = s + j; j = j + 1; } i = i + 1; } result = s;",
    "var s = 0; var i = 0; for (;;) { while (i < 3) { s = s + i; i = i + 1; } break; } result = '' + s + ',' + i;",
    "var s = 0; var i = 0; while (i < 3) { s = s + i; i = i + 1; }\nvar t = 1;\nwhile (t < 3) { t = t + u; }",
    "var i = 0;\nwhile (i < 2 || nothing) {\ni = i + 1;\n}",
    // loop bodies of appends and stores: the Integer appended is shared
    // with the array, so the store after it makes a new one; a literal
    // appended is a copy; the variable set to what is no array, a typed
    // and a fixed array, a full one, a const one, an unknown argument, a
    // method of that name on a script class, and an array reached only as
    // a global from a function
    "var a = []; var i = 0; while (i < 5) { a.push(i); i = i + 1; } a[0] = 9; "
    "result = '' + a + ',' + i + ',' + a.length();",
    "var a = []; var i = 0; while (i < 4) { a.push(7); i = i + 1; } a[1] = 3; result = '' + a;",
    "var a = []; var b = 0; var i = 0; while (i < 6) { a.push(i); b = i; i = i + 1; } "
    "result = '' + a + ',' + b + ',' + (b === a[5]);",
    "var a = []; var i = 0; while (i < 6) { a.push(i); i = i + 1; if (i == 3) a = 4; }",
    "var a = []; var i = 0;\nwhile (i < 6) { a.push(i); i = i + 1; if (i == 3) a = new int[2]; } result = '' + a;",
    "var a = new int[0]; var i = 0; while (i < 4) { a.push(i * 2); i = i + 1; } result = '' + a;",
    "var a = new Object[2]; var i = 0;\nwhile (i < 4) { a.push(i); i = i + 1; }",
    "const var a = []; var i = 0;\nwhile (i < 3) { a.push(i); i = i + 1; } result = '' + a;",
    "var a = []; var i = 0;\nwhile (i < 3) { i = i + 1; a.push(nothing); }",
    "class P { var n = 0; function push(v) { n = n + v; } } var a = new P(); var i = 0; "
    "while (i < 4) { a.push(i); i = i + 1; } result = a.n;",
    "var a = []; function f() { var i = 0; while (i < 3) { a.push(i); i = i + 1; } } f(); f(); result = '' + a;",
    "var a = []; var s = 0; var i = 0; while (i < 8) { a.push(i * 3); s = s + a[i]; i = i + 1; } "
    "result = '' + s + ',' + a;",
    // appends of names and literals alone: Integers of narrower types, a
    // constant's, a Number's and a literal's, each changed in the array
    // afterwards by its own type's rule, and values at both ends of what a
    // packed slot holds and past them
    "var a = []; byte b = 200; int n = 7; var x = -n; var i = 0; while (i < 4) { a.push(5); a.push(x); i = i + 1; } "
    "a[0] <<= 62; a[2] = 4294967301; a[3] += 2147483647; a[6] += 4611686018427387903; a[7] = 4294967301; i = 0; "
    "while (i < 2) { a.push(b); a.push(n); i = i + 1; } a[8] += 100; a[10] = 300; a[9] = 4294967301; "
    "const var c = 40; Number m = 3; i = 0; while (i < 2) { a.push(c); a.push(m); i = i + 1; } a[12]++; "
    "a[13] = a[13] / 2; a[14] = 4294967301; result = '' + a;",
    "var a = []; var v = 4611686018427387901; var i = 0; while (i < 4) { a.push(v); a.push(-v - 4); v = v + 1; "
    "i = i + 1; } result = '' + a + ',' + (a[6] - a[0]) + ',' + (a[7] + a[1]);",
    // Integers the array alone holds, held by their values: read by a
    // loop's Integer arithmetic and by the general reading, a read element
    // held across a store into its slot and across the array's growth, one
    // Integer appended twice, an element moved in place, and a value past
    // what a slot holds
    "var a = []; var i = 0; while (i < 6) { a.push(i); i = i + 1; } var r = a[2]; var q = a[3]; a[3] = 'x'; a[9] = r; "
    "var s = 0; i = 0; while (i < 3) { s = s + a[i] * a[5 - i]; i = i + 1; } "
    "result = '' + s + ',' + r + ',' + q + ',' + a + ',' + (a[9] === r);",
    "var a = []; var i = 0; while (i < 4) { a.push(i); a.push(i); i = i + 1; } a[2]++; a[4] += 7; i = 0; var s = 0; "
    "while (i < 8) { s = s * 3 + a[i]; i = i + 1; } result = '' + s + ',' + a;",
    "var a = []; var v = 4611686018427387902; var i = 0; while (i < 4) { a.push(v); v = v + 1; i = i + 1; } "
    "var s = 0; i = 0; while (i < 4) { s = s + (a[i] & 7); i = i + 1; } "
    "result = '' + s + ',' + a + ',' + (a[3] - a[0]);",
    // for loops whose bodies are blocks of stores and appends, a break and
    // a continue in the loop around them, and a store that stops taking
    // its Integers
    "var s = 0; var t = 1; for (var k = 0; k < 6; k++) { s = s + k; t = t * 2; } result = '' + s + ',' + t;",
    "var a = []; for (var k = 0; k < 5; k = k + 1) { a.push(k); } result = '' + a;",
    "var s = 0; for (var k = 0; k < 4; k++) { for (var j = 0; j < k; j++) { s = s + j; } if (k == 2) continue; "
    "s = s * 2; } result = s;",
    "var s = 0; var h = 1; for (var k = 0; k < 5; k++) { s = s + h; h = h + 0.5; } result = '' + s + ',' + h;",
    "var s = 0;\nfor (var k = 3; k > -2; k--) { s = s + 6 / k; }",
    // for steps that move an Integer by one: shared with an array (which
    // sees it move), of a byte that wraps, of a double, of a constant, of
    // a String, and prefix forms
    "var a = []; for (var k = 0; k < 3; k++) { a.push(k); } var b = []; for (var k = 0; k < 3; ++k) b.push(k); "
    "result = '' + a + ',' + b;",
    "var s = 0; for (byte b = 120; b > 0 && s < 2000; b++) { s = s + b; } var t = 0; for (var k = 9; k > 0; --k) t = t * 2 + k; "
    "result = '' + s + ',' + t;",
    "var s = 0; for (var x = 0.5; x < 4; x++) { s = s + x; } result = s;",
    "const var c = 0;\nvar s = 0;\nfor (var k = 0; k < 3; c++) { s = s + k; k = k + 1; }",
    "var s = 'a';\nfor (var k = 0; k < 3; s++) { k = k + 1; }",
    // while loops whose blocks call methods of names: a structure kernel
    // beside a method that changes its argument's bytes, a receiver or an
    // argument replaced between runs of the loop (by another matrix, by a
    // value no overload takes), a literal argument, a choice made anew
    // each call (slerp's double), an array's own natives (one that raises
    // once the array is empty), a script object's method, a class as the
    // receiver and a name found nowhere
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var d = new Vector3D4(1, 1, 1, 0); var i = 0; while (i < 5) { m.mul(v); v.add(d); i = i + 1; } "
    "var r = m.mul(v); result = '' + r.x + ',' + r.y + ',' + r.w + ',' + v.x + ',' + i;",
    "var m = new Matrix4D(); var v = new Vector3D4(1, 2, 3, 1); var s = 0;\n"
    "for (var k = 0; k < 4; k++) { var i = 0; while (i < 3) { m.mul(v); s = s + i; i = i + 1; }\n"
    "if (k == 1) m = new Matrix4D(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); if (k == 2) v = 5; }",
    "var m = new Matrix4D(); var v = new Vector3D4(1, 2, 3, 1); var i = 0;\nwhile (i < 4) { m.mul(v); i = i + 1; m.mul(m); } "
    "result = '' + m.mul(v).z + ',' + i;",
    "var m = new Matrix4D(); var i = 0;\nwhile (i < 4) { m.mul(nothing); i = i + 1; }",
    // a script method between a kernel's calls swaps the globals its
    // argument and another name hold, and calls the product itself: each
    // round's kernel reads the vector the name holds then
    "var m = new Matrix4D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var w = new Vector3D4(4, 5, 6, 1); var s = 0;\n"
    "class Swap { function run() { var t = v; v = w; w = t; s = s + m.mul(v).x; } } var o = new Swap(); var i = 0;\n"
    "while (i < 5) { m.mul(v); o.run(); m.mul(w); i = i + 1; } result = '' + s + ',' + v.x + ',' + w.x + ',' + i;",
    "var v = new Vector3D4(1, 2, 3, 4); var i = 0; while (i < 3) { v.mul(2); i = i + 1; } result = '' + v.x + ',' + v.w;",
    "var a = new Quaternion(1, 0, 0, 0); var b = new Quaternion(0, 1, 0, 0); var q = new Quaternion(); var i = 0; "
    "while (i < 3) { q.slerp(a, b, 0.5); i = i + 1; } result = '' + q.norm() + ',' + q.innerProduct(b) + ',' + i;",
    "var a = [1, 2, 3]; var s = 0; var i = 0;\nwhile (i < 5) { a.pop(); s = s + i; i = i + 1; } result = '' + a + ',' + s;",
    "var a = [3, 1, 2]; var i = 0; while (i < 4) { a.unshift(i); a.remove(3); i = i + 1; } result = '' + a + ',' + i;",
    "class P { var n = 0; function add(v) { n = n + v; } } var p = new P(); var i = 0; "
    "while (i < 4) { p.add(i); i = i + 1; } result = p.n;",
    "class C { } var i = 0;\nwhile (i < 2) { C.x(); i = i + 1; }",
    "var i = 0;\nwhile (i < 2) { i = i + 1; nowhere.mul(i); }",
    // while loops of a test of a name and a constant or a name, Integer
    // stores and kernel calls, whose rounds run on their own: stores of a
    // name, of the target on the right, of a constant first, a shared
    // Integer, a wrap past the largest Integer, a typed and a constant
    // target, a divisor that is zero (a name, a literal), a test by == on
    // a cell, a bound that is a name, and a kernel whose receiver or
    // argument another loop's round replaced or made short
    "var s = 0; var t = 1; var i = 0; while (i < 7) { s = s + i; t = i - t; i = i + 1; } "
    "result = '' + s + ',' + t + ',' + i;",
    "var n = 6; var i = 10; var s = 0; while (i > n) { s = i * s; s = s + i; i = i - 1; } result = '' + s + ',' + i;",
    "var i = 1; var k = i; var a = [i]; while (i <= 64) { i = i * 2; } result = '' + k + ',' + a + ',' + i;",
    "var v = 4611686018427387900; var i = 0; while (i < 6) { v = v + 2; i = i + 1; } result = '' + v + ',' + i;",
    "int i = 0; var s = 0; while (i < 3) { s = s + i; i = i + 1; } result = '' + s + ',' + i;",
    "const var i = 0;\nwhile (i < 3) { i = i + 1; }",
    "var z = 0; var s = 0; var i = 0;\nwhile (i < 3) { i = i + 1; s = i / z; }",
    "var s = 0; var i = 0;\nwhile (i < 3) { i = i + 1; s = i % 0; }",
    "var i = 0; var s = 0; while (i == 0) { s = s + 1; i = i + 1; } while (i != 4) { i = i + 1; } "
    "result = '' + s + ',' + i;",
    "var i = 0; var e = 1.5; var s = 0; while (i < 4) { s = s + e; i = i + 1; } result = '' + s + ',' + i;",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var w = new Vector3D4(4, 5, 6, 1); var s = 0; var i = 0; while (i < 5) { m.mul(v); s = s + i; m.mul(w); i = i + 1; } "
    "var r = m.mul(v); result = '' + r.x + ',' + r.y + ',' + s + ',' + i;",
    "var m = new Matrix4D(); var b = new Vector3D4(new ArrayBuffer(32)); b.x = 4; var s = 0;\n"
    "for (var k = 0; k < 4; k++) { var i = 0; while (i < 3) { m.mul(b); s = s + i; i = i + 1; } b++; }\n"
    "result = s;",
    "var m = new Matrix4D(); var v = new Vector3D4(1, 2, 3, 1); var s = 0;\n"
    "for (var k = 0; k < 3; k++) { var i = 0; while (i < 4) { m.mul(v); i = i + 1; s = s + i; }\n"
    "if (k == 1) { m = new Matrix4D(new ArrayBuffer(32)); } } result = s;",
    // `return name;` read from the variable (in an if's part, whose block
    // frame it never makes, and at the end of a body): a cell, a parameter
    // returned and then changed by its caller (its Integer is shared), a
    // variable that holds null, the constants, a class, a name found
    // nowhere, and a name declared in the part's own block
    "function f(a) { if (a > 1) return a; var b = a * 10; return b; } var s = ''; var i = 0; "
    "while (i < 4) { s = s + f(i) + ','; i = i + 1; } result = s;",
    "function id(v) { return v; } var a = 4; var b = id(a); b = b + 1; var c = id(b); c += 2; "
    "result = '' + a + ',' + b + ',' + c;",
    "function t() { return true; } function u() { return null; } function w() { var k; return k; } "
    "function z() { return undefined; } result = '' + t() + ',' + u() + ',' + w() + ',' + z();",
    "class K { var v = 3; } function c() { return K; } var o = new (c())(); result = o.v;",
    "function m(p) { if (p) return missing; return 0; }\nvar r = m(0);\nresult = m(1);",
    "function d(p) { if (p > 0) { var q = p * 2; return q; } else return p; } result = '' + d(3) + ',' + d(-1);",
    "var g = 5; function h(n) { if (n < 3) return g; return n; } var s = 0; var i = 0; "
    "while (i < 6) { s = s * 10 + h(i); i = i + 1; } result = s;",
    // an operation on a name and a name or literal that are Integers (or
    // their cells): arithmetic, comparisons, a shift, a real operand, a
    // String operand, == on a cell and a division by zero
    "var a = 7; var r = 2.5; var t = 'x'; var s = '' + (a - 1) + ',' + (a * a) + ',' + (a < 9) + ',' + (a >= 8) "
    "+ ',' + (a == 7) + ',' + (a != a) + ',' + (a >> 1) + ',' + (a % 4) + ',' + (a - r) + ',' + (a + t); result = s;",
    "function f(n) { return n - 1; } var s = ''; var i = 0; while (i < 3) { s = s + f(i) + f(i * i) + ','; i = i + 1; } "
    "result = s;",
    "var a = 7;\nvar z = 0;\nresult = a / z;",
    "var a = 7;\nvar z = 0;\nresult = a % z;",
    // an if in a function's body whose condition is its parameter or local
    // against a literal: an Integer, a Number, a String, null, a typed
    // parameter and local, a parameter reassigned in the body before and
    // after the test, a global of the same name, and recursion
    "function fb(n) { if (n < 2) return n; return fb(n - 1) + fb(n - 2); } var s = ''; var i = 0; "
    "while (i < 12) { s = s + fb(i) + ','; i = i + 1; } result = s;",
    "function c(n) { if (n < 2) return 'l'; else return 'g'; } "
    "result = c(1) + c(2) + c(1.5) + c(-0.5) + c('1') + c('z') + c(null) + c(true);",
    "function t(int n) { int k = n * 2; if (k >= 6) return k; if (n == 1) return -1; return 0; } "
    "result = '' + t(1) + ',' + t(2) + ',' + t(3) + ',' + t(2.7);",
    "function r(n) { n = n + 0.5; if (n < 2) return 'a'; n = 'q'; if (n == 'q') return 'b'; return 'c'; } "
    "result = r(1) + r(3) + r(7);",
    "var n = 100; function g(k) { if (n < 101) return k; return -k; } function h(n) { if (n < 101) return 1; "
    "return 2; } result = '' + g(5) + h(5) + h(200) + n;",
    "function z(n) { if (n / 0) return 1; if (n % 2 == 1) return 2; return 3; } var a = z(3);\nresult = z(0);",
    "function e(n) { if (n != 0) { var m = n - 1; if (m > 0) return e(m) + n; return n; } return 0; } result = e(6);",
    // an if whose one-statement part returns a name: the name its test read
    // (returned from the test's look-up) against another name, the test's
    // right name, a constant, a block, an else part, a typed parameter, a
    // global of the name, a local declared before, a returned Integer the
    // caller then changes and one its caller's variable shares
    "function a(n, m) { if (n < 2) return m; if (m < n) return n; if (n > 5) return n; else return -n; } "
    "result = '' + a(1, 7) + ',' + a(9, 3) + ',' + a(7, 8) + ',' + a(3, 4);",
    "function b(n) { if (n < 2) { return n; } if (2 < n) return null; return n; } result = '' + b(1) + b(2) + b(3);",
    "function c(int n) { if (n < 3) return n; return c(n - 1) + c(n - 3); } result = c(12);",
    "var n = 40; function g(k) { if (n > k) return n; return k; } result = '' + g(3) + ',' + g(50);",
    "function h(k) { var v = k * 2; if (v < 9) return v; return h(k - 3) + v; } result = h(11);",
    "function id(n) { if (n < 100) return n; return 0; } var a = 5; var b = id(a); b = b + 1; var c = id(b); c += 2; "
    "result = '' + a + ',' + b + ',' + c;",
    "function w(n) { if (n < 1) return n; n = n - 1; if (n < 3) return n; return w(n); } result = '' + w(9) + w(0);",
    // a sum of two calls' results: Integers written into the left one, a
    // left one something else holds, a String, a Number, a wrap past the
    // largest Integer, a comparison, a division and a remainder by zero
    "var keep = 0; function k(n) { if (n < 1) return 1; keep = k(n - 1); return keep; } "
    "function f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2); } "
    "var s = '' + (k(2) + k(1)) + ',' + keep + ',' + (f(9) - f(8)) + ',' + (f(6) * f(5)) + ',' + (f(7) < f(8)); "
    "result = s;",
    "function t(n) { if (n < 1) return 'x'; return t(n - 1) + t(n - 1); } function r(n) { if (n < 1) return 0.5; "
    "return r(n - 1) + r(n - 1); } result = t(3) + ',' + r(3);",
    "function m(n) { if (n < 1) return 9223372036854775807; return m(n - 1) + m(n - 1); } result = '' + m(1) + ',' + m(2);",
    "function z(n) { if (n < 1) return n; return z(n - 1) + 1; }\nfunction d(n) { if (n < 1) return n; return d(n - 1) / z(0); }\n"
    "var q = d(2);",
    "function z(n) { if (n < 1) return n; return z(n - 1) + 1; }\nvar q = z(2) % z(0);",
    // a call's arguments that are one operation on a name and a literal or
    // name: Integers (arithmetic, a comparison, a shift), after an argument
    // that leaves a member's container, a String, a Number, a division by
    // zero and a name found nowhere
    "function p(a, b) { return '' + a + ',' + b; } var o = {k: 4}; var n = 6; var t = 2.5; "
    "result = p(n - 1, n < 7) + ';' + p(o.k, n * 2) + ';' + p(n + 'x', t - n) + ';' + p(n << 2, n % 4);",
    "function p(a) { return a; } var n = 6;\nvar z = 0;\nresult = p(n / z);",
    "function p(a) { return a; }\nresult = p(q - 1);",
    // an argument's Integer literal read at the parse, under every Integer
    // operator and on operands of other kinds (a cell's == and != by its own
    // rule, a Real, a String, null, a Real or String literal, the largest
    // Integer, a wrap), in a loop so that later rounds find the kept answers
    "function p(a) { return '' + a + ','; } var s = ''; var i = 0; var n = 6; var t = 2.5; var w = 'w'; var u = null; "
    "while (i < 3) { s = s + p(n - 1) + p(n + 1) + p(n * 3) + p(n / 4) + p(n % 4) + p(n < 7) + p(n <= 6) + p(n > 6) + "
    "p(n >= 7) + p(n == 6) + p(n != 6) + p(n << 2) + p(n >> 1) + p(n & 3) + p(n | 1) + p(n ^ 5) + p(t - 1) + "
    "p(w + 1) + p(u == 1) + p(n - 1.5) + p(n + 'x') + p(n - 9223372036854775807) + p(i - 1); "
    "n = n + 1; i = i + 1; } result = s;",
    "function p(a) { return a; } var n = 6;\nvar s = '' + p(n % 2);\nresult = s + p(n / 0);",
    "function p(a) { return a; } var n = 6;\nresult = p(n % 0);",
    "function p(a) { return a; }\nresult = p(q + 1);",
    // a call of a name alone, with one binary step after it, with a step
    // other than a binary one after it, and with more than one step
    "function f(n) { if (n < 1) return n; return f(n - 1) - 1; } function g(n) { return [n, n + 1]; } "
    "function h(n) { return {v: n}; } result = '' + f(3) + ',' + g(2)[1] + ',' + h(4).v + ',' + (f(2) * 3 + 1) + ',' + "
    "(f(1) < 0) + ',' + f(2);",
    // an if whose Integer test refuses (a Number, a String, null or a
    // typed operand) and runs the general test once, in a loop so that
    // later rounds find the names' kept answers
    "function q(n) { if (n < 2) return 1; return 2; } var s = ''; var i = 0; "
    "while (i < 4) { s = s + q(i * 0.75) + q('' + i) + q(null) + q(i); i = i + 1; } result = s;",
    // tests against literals of every kind: a Real, a String, the largest
    // Integer, a zero divisor, and a loop's test against a Real
    "function f(n) { var s = ''; if (n < 2.5) s = s + 'a'; if (n < 'c') s = s + 'b'; if (n == 3) s = s + 'e'; "
    "if (n < 9223372036854775807) s = s + 'f'; if (n - 3) s = s + 'g'; if (n < 2) s = s + 'h'; "
    "try { if (n % 0) s = s + 'c'; } catch (e) { s = s + e; } return s; } var t = ''; var i = 0; "
    "while (i < 4) { t = t + f(i) + ','; i = i + 1; } var k = 0; while (k < 2.5) k = k + 1; result = t + k;",
    // `name < Integer literal` (the if's runner that reads neither the
    // operator nor the literal's kind): the name a parameter of every kind
    // in turn, a global changed between the calls, a captured variable, a
    // name defined only after the first runs, an operand whose comparison
    // raises, and the same if as a loop's part in a block with and without
    // a declaration
    "function f(n) { if (n < 2) return n; return 'g'; } var v = [1, 1.5, 'a', null, 3, 0, -4, 2]; var s = ''; "
    "var i = 0; while (i < 8) { s = s + f(v[i]) + ','; i = i + 1; } result = s;",
    "var g = 1; function h() { if (g < 2) return g; return -g; } var s = '' + h(); g = 5; s = s + h(); g = 'x'; "
    "s = s + h(); g = 1.5; s = s + h(); g = 0; result = s + h();",
    "function mk() { var c = 0; return function() { if (c < 2) { c = c + 1; return c; } return -c; }; } "
    "var f = mk(); result = '' + f() + f() + f() + f();",
    "function u(k) { try { if (zz < 2) return 'l' + k; return 'g' + k; } catch (e) { return 'c' + k; } } "
    "var s = u(1) + u(2); var zz = 1; s = s + u(3); zz = 7; result = s + u(4);",
    "function f(n) { try { if (n < 2) return 'l'; return 'g'; } catch (e) { return 'e'; } } "
    "result = f(1) + f({}) + f(5) + f([1]) + f(0) + f(function() { return 0; });",
    "var t = ''; for (var i = 0; i < 6; i++) { if (i < 3) t = t + i; else t = t + '-'; } "
    "for (var j = 0; j < 4; j++) { if (j < 2) { var q = j * 10; t = t + q; } } result = t;",
    // the constants a name found nowhere reads as, returned again after a
    // variable, a member or a global of their name appears
    "function t() { return true; } var s = '' + t(); var true = 7; s = s + t(); result = s;",
    "class S { var null = 3; function g() { return null; } } function h() { return null; } "
    "result = '' + new S().g() + ',' + h();",
    "function f(p) { if (p) { var false = 'x'; return false; } return false; } var s = ''; var i = 0; "
    "while (i < 4) { s = s + f(i % 2) + ','; i = i + 1; } result = s;",
    "function a(p) { if (p) return false; return undefined; } function b() { return null; } var s = ''; var i = 0; "
    "while (i < 3) { s = s + a(i % 2) + b() + ','; i = i + 1; } result = s;",
    "function f() { return false; } var s = '' + f(); class false { var v = 4; } var k = f(); "
    "result = s + ',' + k + ',' + new k().v;",
    "var o = {x: 1}; function w() { with (o) { return true; } } var s = '' + w(); o.true = 5; s = s + w(); "
    "result = s;",
    "function g(true) { return true; } function h() { var null = 2; if (null) return null; return 0; } "
    "result = '' + g(3) + g('q') + h();",
    // member stores one after another on one variable, run as one: every
    // scalar kind, an operand read after the store before it changed what
    // it views, a run left at a store that cannot take the short way (a
    // String, an object, a const member, a member missing, a view too
    // short), another variable between, the variable replaced between, a
    // loop's or an if's single statement followed by a store of the run
    // (the loop's body is the one statement), and a class of the same name
    "struct R { int x; int y; short w; double h; byte b; }; function f(R r, v) { r.x = v; r.y = 10; r.w = v; "
    "r.h = 2.5; r.b = 300; return '' + r.x + ',' + r.y + ',' + r.w + ',' + r.h + ',' + r.b + ';'; } var a = new R(); "
    "var s = ''; var i = 0; while (i < 3) { s = s + f(a, i); i = i + 1; } result = s + f(a, 1.75) + f(a, true);",
    "struct R { int x; int y; }; function f(r) { var v = r.x; r.x = 7; r.y = v; r.x = v; return '' + r.x + r.y; } "
    "var a = new R(); result = f(a) + f(a);",
    "struct R { int x; int y; int z; }; function f(r, o) { r.x = 1; r.y = o; r.z = 3; return '' + r.x + r.y + r.z; } "
    "var a = new R(); var s = f(a, 2) + f(a, 'q') + f(a, '5');\nresult = s + f(a, {});",
    "struct R { int x; const int y = 4; int z; }; function f(r) { r.x = 1; r.z = 3; r.y = 2; r.z = 5; } "
    "var a = new R(); f(a);\nresult = f(a);",
    "struct R { int x; int z; }; function f(r) { r.x = 1; r.z = 3; r.y = 2; r.z = 5; } var a = new R();\nf(a);",
    "struct P { int x; int y; int z; }; struct R { int x; private int y; int z; }; "
    "function f(r) { r.x = 1; r.z = 2; r.y = 3; r.z = 4; return '' + r.x + r.z; } var t = f(new P()) + f(new P());\n"
    "result = t + f(new R());",
    "struct R { int x; int y; }; function f(r) { r.x = 1; r.y = 2; return r.x; } var a = new R(); f(a); f(a); "
    "var b = new R(new ArrayBuffer(6));\nresult = f(b);",
    "struct R { int x; int y; }; function f(r, q) { r.x = 1; q.x = 2; r.y = 3; q.y = 4; r.x = 5; r.y = 6; "
    "return '' + r.x + r.y + q.x + q.y; } var a = new R(); var b = new R(); result = f(a, b) + f(a, b) + f(a, a);",
    "struct R { int x; int y; }; function f(r, q) { r.x = 1; r.y = 2; r = q; r.x = 3; r.y = 4; "
    "return '' + r.x + r.y; } var a = new R(); var b = new R(); var t = f(a, b) + f(a, b); "
    "result = t + a.x + a.y + b.x + b.y;",
    "struct R { int x; int y; }; function f(r) { var k = 0; r.y = 0; while ((k = k + 1) < 4 && r.y == 0) r.x = k; "
    "r.y = k; var s = '' + r.x + r.y; if (k > 9) r.x = 0; else r.x = 1; r.y = k + 1; r.y = 0; "
    "var j; for (j = 0; j < 3 && r.y == 0; j++) r.x = j; r.y = j; return s + r.x + r.y + k; } "
    "var a = new R(); result = f(a) + f(a);",
    "struct R { int x; int y; }; function f(r) { if (r != null) { r.x = 2; r.y = 3; } else r.x = 1; r.y = 9; "
    "return '' + r.x + r.y; } var a = new R(); result = f(a) + f(a);",
    "struct R { int x; int y; }; var a = new R(); var i = 0; while (i < 2) { a.x = i; a.y = i; i = i + 1; } "
    "a.x = 5; a.y = 6; result = '' + a.x + a.y;",
    // `name.member = value;` on object literals and maps: members read and
    // written in a loop, a member made by its first store, a member holding
    // a class (the statement then reads as a declaration), a name of the
    // class's own function, a const variable, an object shared by two
    // variables, a right side that replaces the variable or raises, frozen
    // and typed maps, Numbers, Strings and objects stored, a with-scope
    "var p = {x: 0, y: 0, z: 0}; for (var i = 0; i < 50; i++) { p.x = p.x + 1; p.y = (p.y + p.x) & 255; "
    "p.z = p.z ^ p.y; } result = '' + p.x + ',' + p.y + ',' + p.z;",
    "var o = {}; o.a = 1; o.a = o.a + 1; o.b = o.a * 3; result = '' + o.a + ',' + o.b + ',' + o.size();",
    "class K { var v = 3; } var o = {t: 1}; o.t = K; var s = '' + new o.t().v;\no.t = 5;\nresult = s + o.t;",
    "class K { var v = 3; } var o = {t: K}; o.t q = new K(); result = '' + q.v;",
    "var o = {get: 1}; o.get = 2; result = '' + o.size() + ',' + o.get('get');",
    "const o = {a: 1}; o.a = 2; result = '' + o.a;",
    "var a = {v: 1}; var b = a; b.v = 2; a.v = a.v + b.v; result = '' + a.v + b.v;",
    "var o = {a: 1}; var q = {a: 5}; o.a = (o = q).a + 1; result = '' + o.a + ',' + q.a;",
    "var o = {a: 1};\no.a = o.b.c;",
    "var o = {a: 1};\no.a = missing + 1;",
    "var o = {a: 1}; o.freeze(); o.a = 2; var s = '' + o.a;\no.b = 3;",
    "var m = new HashMap<String>(); m.put('k', 's'); m.k = 7; result = '' + m.k + m.get('k');",
    "var o = {n: 0.5, s: 'a', p: null}; for (var i = 0; i < 3; i++) { o.n = o.n * 2; o.s = o.s + i; "
    "o.p = {v: i}; } result = '' + o.n + o.s + o.p.v;",
    "var o = {a: 1}; with (o) { a = 3; } o.a = o.a * 2; result = '' + o.a;",
    "var o = {a: 1}; var i = 0; o.a = i++ + (i = 7); result = '' + o.a + i;",
    // method calls on maps as statements: a member missing, one holding a
    // number, one holding a function, a class's method
    "var m = new HashMap(); m.put('k', 1); m.put('k', m.get('k') + 1); var s = '' + m.get('k');\nm.nothing();",
    "var m = new HashMap(); m.put('k', 1); var s = '' + m.get('k');\nm.k();",
    "var o = {f: function(a) { return a * 2; }, n: 0}; o.f(3); o.n = o.f(4); result = '' + o.n;",
    // arguments that add to a method call's value (`m.put(k, m.get(k) + i % 3)`):
    // values of each kind (an Integer, a byte, a Number, a String, null),
    // a right side's name turning real and then String, a divisor of zero,
    // a receiver replaced by a script object and by an object literal of
    // functions, a right side naming nothing, and an array's own length
    "var m = new HashMap(); var ks = ['a', 'b', 'c', 'd', 'e']; m.put('a', 1); m.put('b', 2.5); m.put('c', 's'); "
    "m.put('d', null); byte q = 200; m.put('e', q); var d = 3; var z = 0; var r = ''; for (var i = 0; i < 15; i++) { "
    "var k = ks[i % 5]; try { m.put(k, m.get(k) + i % 4); m.put(k, m.get(k) * d); m.put(k, m.get(k) - 1); "
    "m.put(k, m.get(k) % z); } catch (e) { r = r + k; } if (i == 6) { d = 0.5; z = 7; } if (i == 10) { d = 'x'; } } "
    "result = r + ';' + m.get('a') + ',' + m.get('b') + ',' + m.get('c') + ',' + m.get('d') + ',' + m.get('e');",
    "class G { var n = 0; function get(k) { n = n + 1; return n * 10; } function put(k, v) { n = v; } } "
    "var m = new HashMap(); m.put('a', 1); var s = ''; for (var i = 0; i < 6; i++) { m.put('a', m.get('a') + i); "
    "s = s + m.get('a') + ','; if (i == 2) { m = new G(); } if (i == 4) { m = {get: function(k) { return 5; }, "
    "put: function(k, v) { s = s + 'p' + v; }}; } } result = s;",
    "var m = new HashMap(); m.put('a', 1);\nfor (var i = 0; i < 3; i++) { m.put('a', m.get('a') + nowhere); }",
    "var a = [1]; var s = 'xy'; for (var i = 0; i < 5; i++) { a.push(a.length() + i % 2); a.push(a.length() * s); "
    "a.push(a[0] - s.length()); } result = '' + a;",
    // method statements on native objects, arrays, structures and script
    // objects whose arguments are of any form (members, operations, calls,
    // conditionals, constants' names, assignments), up to and past a long
    // call's room: one that throws, one naming nothing, one re-pointing the
    // receiver's variable, one changing a later argument's variable, and a
    // count of arguments the parameters refuse
    "var vb = new VertexBuffer(); var m = new Material(); var pos = new Vector3D4(new ArrayBuffer(48)); "
    "var ix = new Uint32Pointer(new ArrayBuffer(12)); ix[1] = 1; ix[2] = 2; var place = new Vector3D(); "
    "var turn = new Matrix3D(); var s = ''; for (var p = 0; p < 4; p++) { vb.pushTransformation(); place.x = p; "
    "vb.appendMatrixTransformation(turn, place); s = s + vb.addPrimitiveList(m, 0, RenderBuffer.primitiveTriangle, 3, "
    "3, pos, null, null, null, ix); vb.addPrimitiveList(m, p % 2, RenderBuffer.primitiveTriangle, p > 1 ? 3 : 0, 3, "
    "pos, null, null, null, ix); vb.popTransformation(); } result = s + vb.countOfTotalPolygons();",
    "var vb = new VertexBuffer(); var first = vb; var other = new VertexBuffer(); var m = new Material(); "
    "var pos = new Vector3D4(new ArrayBuffer(48)); var ix = new Uint32Pointer(new ArrayBuffer(12)); ix[2] = 2; "
    "for (var p = 0; p < 3; p++) { vb.addPrimitiveList(m, 0, RenderBuffer.primitiveTriangle, 3, 3, pos, null, null, "
    "null, (vb = other) == other ? ix : null); } "
    "result = '' + first.countOfTotalPolygons() + ',' + other.countOfTotalPolygons();",
    "var vb = new VertexBuffer(); var m = new Material(); var pos = new Vector3D4(new ArrayBuffer(48)); "
    "var ix = new Uint32Pointer(new ArrayBuffer(12)); var n = 3; function boom(k) { if (k > 1) throw 'b' + k; "
    "n = k * 3; return 3; } var s = ''; for (var p = 0; p < 4; p++) { try { vb.addPrimitiveList(m, 0, "
    "RenderBuffer.primitiveTriangle, boom(p), 3, pos, null, null, null, n > 0 ? ix : null); } catch (e) { s = s + e; } "
    "vb.addPrimitiveList(m, 0, RenderBuffer.primitiveTriangle, boom(0), n, pos, null, null, null, ix); } "
    "result = s + vb.countOfTotalPolygons();",
    "var vb = new VertexBuffer(); var m = new Material(); var pos = new Vector3D4(new ArrayBuffer(48)); "
    "var ix = new Uint32Pointer(new ArrayBuffer(12)); vb.addPrimitiveList(m, 0, RenderBuffer.primitiveTriangle, 3, 3, "
    "pos, null, null, null, ix);\nvb.addPrimitiveList(m, 0, RenderBuffer.nothing, 3, 3, pos, null, null, null, ix);",
    "var vb = new VertexBuffer(); var m = new Material(); var pos = new Vector3D4(new ArrayBuffer(48)); "
    "var ix = new Uint32Pointer(new ArrayBuffer(12)); vb.addPrimitiveList(m, 0, 4, 3, 3, pos, null, null, null, ix);\n"
    "vb.addPrimitiveList(m, 0, 4 + 0, 3, 3, pos, nowhere, null, null, ix);",
    "var vb = new VertexBuffer(); var m = new Material(); var s = ''; for (var p = 0; p < 3; p++) { "
    "try { vb.addPrimitiveList(m, 0, 4, 3, 3, null, null, null, null, null, p); } catch (e) { s = s + e; } "
    "try { vb.addPrimitiveList(m, p + 0); } catch (e) { s = s + e; } vb.setBufferControlFlags(p * 2); "
    "s = s + vb.getBufferControlFlags(); vb.enableMultiInstancingMode(p == 1); s = s + vb.isMultiInstancingMode(); "
    "vb.setBufferControlFlags(); s = s + vb.getBufferControlFlags(); } result = s;",
    "var a = []; var v = 1; function f() { v = v + 5; return 0; } for (var i = 0; i < 3; i++) { a.push(i * 3); "
    "a.push(-i); a.push(null); a.push([i, f()][1] + v); a.push(true); } result = '' + a;",
    "var u = new Vector3D4(1, 2, 3, 4); var w = new Vector3D4(5, 6, 7, 8); for (var i = 0; i < 3; i++) { "
    "u.add(i > 0 ? w : u); u.add(new Vector3D4(i, 0, 0, 0)); } result = '' + u.x + ',' + u.y + ',' + u.w;",
    "class C { var n = 0; function add(k) { n = n + k; } } var c = new C(); for (var i = 0; i < 3; i++) { "
    "c.add(i * 2); c.add(c.n); c.add((c = new C()).n + 1); } result = c.n;",
    // a map's methods, with an entry of a method's name stored among
    // them, on a map literal, and a map replaced by an argument
    "var m = new HashMap(); var s = ''; for (var i = 0; i < 4; i++) { m.put('k' + (i % 2), i * 3); "
    "m.put(i > 1 ? 'put' : 'p', i); m.put('k0', m.get('k0') + 1); s = s + m.get('k1') + m.get('put') + m.get('k0') + "
    "','; } result = s;",
    "var o = {a: 1, put: 2}; var p = {a: 1}; var s = ''; for (var i = 0; i < 3; i++) { p.put('a', p.get('a') + i); "
    "s = s + p.get('a') + o.put; try { o.put('a', i); s = s + o.get('a'); } catch (e) { s = s + e; } } "
    "p.put('b', (p = o).a); result = s + p.get('b') + o.get('b');",
    // stores of Integer and Number arithmetic together: a series summed
    // with its sign negated, each operator on each pair of kinds (a Number
    // in the integer mode too), Integer results into Number variables and
    // back, wraps past the largest Integer, NaN and infinities, the
    // remainder and shifts of reals, negated Integers of a narrow type
    "var s = 0.0; var sign = 1.0; for (var k = 0; k < 30; k++) { s += sign / (2 * k + 1); sign = -sign; } "
    "result = '' + s + ',' + sign + ',' + (s * 4);",
    "Number m = 3; var q = m; var n = 7; var x = 2.5; var a = 0; var b = 0; var c = 0; var d = 0; var e = 0; "
    "var f = 0; var g = 0; var h = 0; var j = 0; var l = 0; var o = 0; var p = 0; var s = ''; "
    "for (var k = 0; k < 3; k++) { a = n * x; b = x * n; c = q * n; d = q / n; e = n / q; f = x % 2; g = n % x; "
    "h = x << 2; j = (x + n) >> 1; l = q + x; o = -q; p = -n * x + q; "
    "s = s + a + ',' + b + ',' + c + ',' + d + ',' + e + ',' + f + ',' + g + ',' + h + ',' + j + ',' + l + ',' + o + "
    "',' + p + ',' + (a / 2) + ',' + (c / 2) + ',' + (o / 2) + ';'; x = x + k; q = q - 1; n = n * q; } result = s;",
    "var x = 1.5; var n = 9223372036854775807; var q = 0; Number m = 2147483647; var r = m; var z = 0.0; var t = 0; "
    "var u = 0; var v = 0; var w = 0; for (var k = 0; k < 2; k++) { q = n + 1; t = r + 1; u = r * r; v = z / z; "
    "w = v % 3; x = 1 / z; z = -z; u = -r - 1; } result = '' + q + ',' + t + ',' + u + ',' + v + ',' + w + ',' + x + "
    "',' + z + ',' + (t / 2) + ',' + (-x);",
    "var x = 10.75; var n = 6; for (var k = 0; k < 3; k++) { x += n; x -= k; x *= 2; x /= 4; x %= 7; x <<= 1; "
    "x |= 1; x ^= 3; x += 0.25; n += x; n *= 1.5; n -= 0.5; } result = '' + x + ',' + n + ',' + (x / 2) + ',' + (n / 2);",
    "byte b = 5; int i = 7; var v = 0; var w = 0; var y = 0.5; for (var k = 0; k < 2; k++) { v = -b; w = -i * y; "
    "b = b + 100; } result = '' + v + ',' + w + ',' + (v + 300) + ',' + b;",
    // the same stores over variables of other kinds: a String, null, a
    // constant, a typed variable, a Number two variables share, an
    // array's Integer and Number elements and an index past them
    "var s = 'text'; var u = null; var x = 2.5; var n = 3; int t = 0; double d = 0; var a = [4, 5, 6]; "
    "var f = [1.5, 2.5]; var e = 0; var g = 0; for (var k = 0; k < 2; k++) { s = x * n; u = n - x; t = x * n; "
    "d = n / 2; e = a[k] * x; g = f[k] * n; x = -x; } result = '' + s + ',' + u + ',' + t + ',' + d + ',' + e + ',' + g;",
    "const var c = 1.5; var x = 2.5;\nx = x * 2;\nresult = x;\nc = x * 2;",
    "var x = 2.5; var n = 5; var m = 0;\nx = x + n;\nresult = x;\nx = x + n % m;",
    "var x = 2.5; var a = [1, 2]; var y = 0;\nx = x * a[1];\ny = x * a[2];\nresult = '' + x + ',' + y;",
    // the pairs each operator takes straight from the values (each store
    // of two operators or more, as a single one runs its own way): a
    // negative zero through products, sums and differences (its sign read
    // back by a division), NaN and infinities, Integer literals on either
    // side of a real, a literal past a real's exact Integers, a real
    // divided into an Integer, an Integer and a Number in the integer mode
    // divided and multiplied each way round, Integer division and
    // remainder by -1 and by a zero literal
    "var z = 0.0; var x = 2.5; var n = 3; var h = 1e308; var a = 0; var b = 0; var c = 0; var d = 0; var e = 0; "
    "var f = 0; var g = 0; var p = 0; var q = 0; var r = 0; var s = ''; for (var k = 0; k < 3; k++) { "
    "a = z * -1 * 1; b = a * 1 + 0; c = a - z * 1; d = n * 1 - n + a; e = h * 10 - h * 10; f = e * 0 + a; "
    "g = 1 / (z * -n); p = 1 - x * 1; q = x * 1 - 1; r = x * 9007199254740993 - 22517998136852480; "
    "s = s + (1 / a) + ',' + (1 / b) + ',' + (1 / c) + ',' + (1 / d) + ',' + e + ',' + f + ',' + g + ',' + p + ',' + "
    "q + ',' + r + ';'; z = -z; x = 7 / x * 1; n = -n * 1; } result = s;",
    "Number m = 6; var n = 4; var x = 0.5; var a = 0; var b = 0; var c = 0; var d = 0; var e = 0; var f = 0; "
    "var g = 0; var l = -9223372036854775807 - 1; var s = ''; for (var k = 0; k < 3; k++) { a = m / n + 0; "
    "b = n / m + 0; c = m * n - 1; d = n * m / 5; e = x + m * 1; f = l / -1 + l % -1 + n / 3 + n % 3; "
    "g = n / x + m / x; x = x * -2 + 0; m = m + 1 - 0; n = n - 5 + 0; "
    "s = s + a + ',' + b + ',' + c + ',' + d + ',' + e + ',' + f + ',' + g + ';'; } result = s;",
    "var n = 5; var y = 0.5;\ny = y * n / 2;\nresult = y;\ny = y + n / 0;",
    "var n = 5; var y = 0.5;\ny = y - n % 2;\nresult = y;\ny = y - n % 0;",
    // the same stores where the operands and the target change kind from
    // one round to the next: an Integer, a real, a Number in the integer
    // mode, a negative zero, a Boolean and a String
    "Number m = 4; var vals = [3, 2.5, m, -0.0, true, 'a']; var v = 0; var r = 0; var t = 1; var u = 7; var s = ''; "
    "for (var k = 0; k < 6; k++) { v = vals[k]; try { r = v * 2 - v / 2; s = s + r + ','; r = 7 / v + 1; "
    "s = s + r + ',' + (1 / (v * 1.0)) + ','; r = -v * -1; s = s + (1 / r) + ','; } catch (ex) { s = s + 'x,'; } "
    "try { t = t * 3 / 2 + k; u = u / 2 + v * 0; } catch (ex) { s = s + 'y,'; } s = s + t + ',' + u + ';'; "
    "if (k == 2) { t = 2.5; u = 'q'; } } result = s;",
    // element stores into an array's Integers and packed slots: values of
    // each kind (a Number rounded as an Integer takes it, a name's Integer
    // copied, an element of the array itself), values past a packed slot's
    // range, an index that is a Number, past the elements, into a hole or
    // onto an element of another kind, an array two variables share and
    // one an Integer of which another array holds too
    "var a = []; for (var i = 0; i < 8; i++) { a.push(i); } var n = 5; var x = 2.5; Number m = 3; var q = m; "
    "var b = a; for (var k = 0; k < 2; k++) { a[0] = 7; a[1] = x; a[2] = n; a[3] = q * 2; a[4] = a[k] + a[n]; "
    "a[5] = -x; a[6] = 4611686018427387904 + k; a[7] = 9223372036854775807; b[k] = a[k] * 10; n = n + 1; "
    "x = x + 1; } result = '' + a + ';' + b + ';' + (a[6] - 1) + ';' + n;",
    "var a = [1, 'two', 3.5, [5], 6]; var v = 9; for (var k = 0; k < 2; k++) { a[1] = v; a[2] = v; "
    "a[8] = v + k; v = v + 1; } result = '' + a + ';' + a.length();",
    "var a = [1, null, 3]; var v = 9;\na[0] = v;\nresult = '' + a;\na[1] = v;",
    "var a = [1, [2], 3]; var v = 9;\na[0] = v;\nresult = '' + a;\na[1] = v;",
    "var a = [1, 2, 3]; var c = [0]; c[0] = a[1]; var h = 1; for (var k = 0; k < 2; k++) { "
    "a[1] = 20 + k; a[h] = a[h] + 1; } result = '' + a + ';' + c;",
    "var a = [1, 2, 3]; var i = 1.5;\na[1] = 4;\nresult = '' + a;\na[i] = 30;",
    "var t = new int[4]; var u = new byte[3]; for (var k = 0; k < 3; k++) { t[k] = 100 * k + 2.5; "
    "u[k] = 200 + k * 30; t[3] = t[k] + u[k]; } result = '' + t + ';' + u;",
    "const var a = [1, 2];\na[0] = 5;\nresult = '' + a;",
    "var a = [1, 2]; var s = 'ab'; var o = {k: 1}; var p = new Uint8Pointer(new ArrayBuffer(4)); "
    "for (var k = 0; k < 2; k++) { o[0] = k; p[k] = 300 + k; } s[0] = 1; result = '' + o[0] + ',' + p[1] + ',' + s;",
    "var a = [1, 2];\na[0] = 5;\na[-1] = 3;",
    "var a = [1, 2]; var z = 0;\na[0] = 5;\na[1] = a[0] / z;",
    "var a = [1, 2];\na[0] = 5;\na[nowhere] = 3;",
    "function mk() { var a = [1, 2, 3]; return function(i, v) { a[i] = v; return a[0] + a[1] + a[2]; }; } "
    "var f = mk(); var s = ''; for (var k = 0; k < 3; k++) { s = s + f(k, k * 7) + ','; } result = s;",
    // element stores whose index or value is a name or a literal alone:
    // an index past the largest Integer, below 0, a String, a Number of an
    // integral value and one of a real value, kinds changing from round to
    // round (an index turning real, a value turning String and real), an
    // index whose arithmetic wraps, and a typed Integer stored into packed
    // slots
    "var a = [1, 2, 3, 4]; var s = '1'; var h = 4294967297; var g = -1; Number w = 2; var m = 0.5; var r = ''; "
    "for (var k = 0; k < 3; k++) { try { a[h] = k; } catch (e) { r = r + 'h'; } try { a[g] = k; } catch (e) { "
    "r = r + 'g'; } try { a[s] = k; } catch (e) { r = r + 's'; } try { a[m] = k; } catch (e) { r = r + 'm'; } "
    "a[w] = k + 10; } result = r + ';' + a;",
    "var a = [0, 0, 0, 0]; var i = 1; var v = 5; var r = ''; for (var k = 0; k < 5; k++) { try { a[i] = v; } "
    "catch (e) { r = r + k; } if (k == 1) { i = 2.5; } if (k == 2) { i = 3; v = 'x'; } if (k == 3) { v = 7.5; "
    "i = 0; } } result = r + ';' + a;",
    "var a = [0, 0, 0]; var j = 4611686018427387904; for (var k = 0; k < 2; k++) { a[j * 4 + k] = 9 - k; } "
    "result = '' + a;",
    "var a = []; for (var k = 0; k < 3; k++) { a.push(k); } byte b = 250; var i = 0; while (i < 3) { a[i] = b; "
    "i = i + 1; b = b + 3; } a[0] += 10; result = '' + a + ',' + b;",
    // variables of a closure's maker after it returned: two closures of
    // one maker and two makers' own, a Number and a String counted there,
    // a variable the maker declares after a closure read its own, a
    // closure's own variable of the same name declared later, a closure
    // calling itself through its maker's variable, a method's closure
    // beside its object's members, and a name found nowhere
    "function counter(step) { var n = 0; return [function() { n += step; return n; }, function() { return n; }]; } "
    "var a = counter(3); var b = counter(5); var s = ''; for (var i = 0; i < 4; i++) { s = s + a[0]() + ',' + "
    "b[0]() + ',' + a[1]() + ';'; } result = s;",
    "function mk(x) { var t = x; var w = 'w'; return function(k) { t = t * k + x; w = w + k; return t + w; }; } "
    "var f = mk(1.5); var s = ''; for (var i = 0; i < 5; i++) { s = s + f(i) + ','; } result = s;",
    "function mk() { var n = 1; var f = function() { n = n + 1; return n; }; var r = '' + f() + f(); var m = 10; "
    "n = m; r = r + f(); return r + ',' + f(); } result = mk();",
    "function mk() { var n = 1; return function(k) { var s = n; n = n + k; if (k > 1) { var n = 50; s = s + n; } "
    "return s + n; }; } var f = mk(); var s = ''; for (var i = 0; i < 4; i++) { s = s + f(i) + ','; } result = s;",
    "function mk() { var depth = 0; var f; f = function(n) { depth++; if (n < 1) return depth; return f(n - 1) + 1; }; "
    "return f; } var g = mk(); var s = ''; for (var i = 0; i < 3; i++) { s = s + g(4) + ','; } result = s;",
    "class C { var m = 4; function mk() { var k = 2; return function(v) { k = k + v; return k * m; }; } } "
    "var c = new C(); var f = c.mk(); var s = ''; for (var i = 0; i < 3; i++) { s = s + f(i) + ','; c.m = i; } "
    "result = s;",
    "function mk() { var a = 1; return function() { a = a + 1; return a + nowhere; }; } var f = mk();\nvar x = f();",
    // returns of Integer and Number arithmetic: of parameters, a global, an
    // object's members and an array's element, from an if's part, through
    // a recursion, past the largest Integer, negated, into a typed result,
    // and raising (a division by zero, a name found nowhere)
    "var g = 3; var a = [5, 6]; function mix(x, y, z) { return (x * 31 + y) ^ z; } function h(x, y) { if (x > y) "
    "return x / y - g; return -x * y + a[1]; } function tri(n) { if (n < 1) return 0; var t = tri(n - 1); "
    "return t + n; } function big(n) { return n + 9223372036854775807; } var s = ''; for (var i = 0; i < 4; i++) { "
    "s = s + mix(i, i * 2, 7) + ',' + h(i, 2) + ',' + h(2.5, i) + ',' + tri(i) + ',' + big(i) + ';'; g = g + 0.5; } "
    "result = s;",
    "class P { var x = 1.5; var n = 4; function f(k) { return x * k + n; } } var p = new P(); var s = ''; "
    "for (var i = 0; i < 3; i++) { s = s + p.f(i) + ','; p.x = p.x + i; } result = s;",
    "class T { int f(x) { return x * 2 + 1; } double e(x) { return x * 3; } } function d(x) { return x + x / 2; } "
    "var t = new T(); result = '' + t.f(3) + ',' + t.e(3) + ',' + (t.e(3) / 2) + ',' + d(3) + ',' + d(3.0);",
    "class T { int f(x) { return x * 2.5; } }\nvar t = new T();\nvar v = t.f(3);",
    "function q(x, y) { return x % y; } var s = '' + q(7, 3);\nresult = s;\ns = s + q(7, 0);",
    "function q(x) { return x + nowhere; }\nvar s = q(1);",
    // a name assigned what a call of a name gives, alone or with operators
    // after it: recursion, a default argument, a closure, typed and shared
    // targets, the callee itself as the target, members from a method's
    // body, a with-scope's member, a name declared nowhere, a constant, a
    // name holding a class, a callee replaced while it runs, and raises out
    // of a callee, an argument (`arguments` names nothing), missing and
    // extra arguments and the recursion's cap
    "function fib(n) { if (n < 2) return n; var r = 0; r = fib(n - 1); r = r + fib(n - 2); return r; } "
    "function two(a, b = 4) { return '' + a + b; } function three(a, b, c) { return '' + a + ',' + b + ',' + c; } "
    "var s = ''; var t = 0; var u = ''; var v = ''; var w = ''; for (var i = 0; i < 3; i++) { t = fib(i + 5); "
    "u = two(i); v = two(i, i * 2) + three(i, i, t); w = three(t, u, v) + ';'; s = s + t + u + v + w; } "
    "result = s;",
    "function counter(step) { var n = 0; return function() { n += step; return n; }; } var next = counter(3); "
    "var s = 0; int t = 0; byte b = 0; var x = 0.5; var q = 2.5; var r = q; var str = 'x'; "
    "for (var i = 0; i < 5; i++) { s = next() & 7; t = next() * 2.5; b = next() + 250; x = next() / 4; "
    "q = next(); str = next() + str; } result = '' + s + ',' + t + ',' + b + ',' + x + ',' + q + ',' + r + ',' + str;",
    "var f = function(k) { return k + 1; }; var g = f; var s = ''; for (var i = 0; i < 3; i++) { f = g; "
    "f = f(i); s = s + f + ','; } result = s;",
    "var step = function(k) { step = function(k) { return k * 10; }; return k + 1; }; var r = 0; var s = ''; "
    "for (var i = 0; i < 3; i++) { r = step(i); s = s + r + ','; } var h = 0; function grab() { h = 'lost'; "
    "return 5; } h = grab(); function keep() { var h = 9; return h; } h = h + keep(); result = s + h;",
    "function sq(x) { return x * x; } function main(n) { var s = 0; var t = 0; for (var i = 0; i < n; i++) { "
    "t = sq(i); s = sq(t) + s; } return '' + s + ',' + t; } result = main(5) + ';' + main(2);",
    "class C { var m = 2; var last = 0; function g(k) { return k * m; } function h(v) { return v + 1; } "
    "function run(n) { var s = 0; for (var i = 0; i < n; i++) { s = g(i) + s; last = g(i); m = h(m); } "
    "return '' + s + ',' + last + ',' + m; } } var c = new C(); result = c.run(4) + ';' + c.run(2) + ';' + c.last;",
    "function f(k) { return k * 3; } var o = {s: 1}; var s = 0; for (var i = 0; i < 2; i++) { with (o) { "
    "s = f(i) + s; } } result = '' + o.s + ',' + s;",
    "function f(k) { return k * 3; }\nfor (var i = 0; i < 2; i++) { zz = f(i); }\nresult = zz;",
    "function f(k) { return k * 3; } const var c = 1;\nresult = c;\nc = f(2);",
    "class A { } var B = A; function f() { return 3; }\nB = f();\nresult = '' + B;",
    "function f(k) { if (k > 1) return k + nowhere; return k; } var s = 0;\n"
    "for (var i = 0; i < 4; i++) { s = f(i); }\nresult = s;",
    "function f(k) { return k; } var s = 0;\nfor (var i = 0; i < 2; i++) { s = f(i); }\ns = f(nowhere) + 1;",
    "function f(k) { return k; } var s = 0;\ns = f(1);\ns = f(arguments);",
    "function f(a, b) { return '' + a + b; } var s = 0;\ns = f(1);\nresult = s;\ns = f(1) + nowhere;",
    "function f(a, b) { return '' + a + b; } var s = 0;\ns = f(1, 2);\nresult = s;\ns = f(1, 2, 3);",
    "function r(n) { var x = 0; x = r(n + 1); return x; } var s = 0;\ns = r(0);",
    // conditions of Integer arithmetic compared: elements against literals
    // by every comparison, groups, remainders, arithmetic on both sides,
    // arithmetic alone as a truth, in if, while, do and for; then what the
    // general reading answers: elements of other kinds and holes, indexes
    // past the end, negative or not Integers, typed arrays and their
    // wraps, Numbers, Strings, division by zero, a name alone compared
    // with arithmetic, names found nowhere, a with-scope's member, and an
    // array or element replaced between rounds
    "var a = [3, 1, 4, 1, 5, 9, 2, 6]; var s = ''; for (var i = 0; i < 8; i++) { if (a[i] == 1) s += 'e'; "
    "if (a[i] != 1) s += 'n'; if (a[i] < 4) s += 'l'; if (a[i] <= 4) s += 'L'; if (a[i] > 4) s += 'g'; "
    "if (a[i] >= 4) s += 'G'; if (1 == a[i]) s += 'o'; s += ','; } result = s;",
    "var s = ''; for (var n = -3; n < 12; n++) { if ((n & 1) == 0) s += 'e'; if (n % 3 < 1) s += 't'; "
    "if (n & 4) s += 'f'; if (n * 2 - 5 > n + 1) s += 'g'; if (1 + 1 == n) s += 'two'; if (n - n) s += 'never'; "
    "if (n >> 1 == n / 2) s += 'h'; if (-n > 2) s += 'm'; s += n; } result = s;",
    "var a = [5, 4, 3, 0, 7]; var i = 0; while (a[i] != 0) { i++; } var n = 27; var c = 0; do { "
    "if ((n & 1) == 0) n = n >> 1; else n = 3 * n + 1; c++; } while (n - 1 > 0); var f = 0; "
    "for (var k = 1; k * k < 50; k++) { f += k; } var m = 0; while (m & 7 ^ 5) { m++; } "
    "result = '' + i + ',' + c + ',' + f + ',' + m;",
    "var a = [1, 2.5, '3', null, true, [1], 1.0]; a[9] = 4; var s = ''; for (var i = 0; i < 10; i++) { "
    "if (a[i] == 1) s += 'one'; else s += '-'; if (a[i] + 0 < 3) s += 'lt'; s += ','; } result = s;",
    "var a = [1, 2]; var s = '';\nfor (var i = 0; i < 4; i++) { if (a[i] == 2) s += i; }\nresult = s;",
    "var a = [1, 2]; var s = '';\nfor (var i = 1; i > -3; i--) { if (a[i] < 2) s += i; }\nresult = s;",
    "var a = [1, 2]; var s = ''; var h = 0.5;\nfor (var i = 0; i < 2; i++) { if (a[i + h] == 2) s += i; }\n"
    "result = s;",
    "var t = new int[4]; var u = new byte[3]; t[1] = 2147483647; u[2] = 300; var s = ''; for (var k = 0; k < 4; k++) { "
    "if (t[k] + 1 > 0) s += 'p'; if (t[k] == 2147483647) s += 'x'; if (k < 3 && u[k] == 44) s += 'w'; "
    "if (k < 3 && u[k] > 255) s += 'b'; s += ','; } result = s;",
    "var x = 1.5; var y = 3; var s = ''; for (var k = 0; k < 3; k++) { if (x * 2 == y) s += 'a'; if (y - x > 1) s += 'b'; "
    "if (y % 2 == 1) s += 'c'; x = x + 1; y = 'n'; } result = s;",
    "var z = 0; var s = '';\nfor (var i = 0; i < 3; i++) { if (i + 1 > 0) s += i; }\nresult = s;\n"
    "for (var i = 0; i < 3; i++) { if (i / z == 0) s += i; }",
    "var z = 0; var s = '';\nresult = s;\nwhile (5 % z < 1) { s += 'x'; }",
    "var n = 2; var m = 3; var s = ''; for (var k = 0; k < 4; k++) { if (n == m - 1) s += 'a'; if (n != m - k) s += 'b'; "
    "if (n < m - k) s += 'c'; m = m + 0.5; } result = s;",
    "var s = '';\nfor (var i = 0; i < 3; i++) { if (i % 2 == 0) s += i; }\nresult = s;\n"
    "for (var i = 0; i < 3; i++) { if (i % 2 == nowhere) s += i; }",
    "var o = {n: 4}; var s = ''; for (var i = 0; i < 6; i++) { with (o) { if (n % 2 == i % 2) s += i; n = n + 1; } } "
    "result = s + ',' + o.n;",
    "var a = [1, 2, 3]; var s = ''; for (var k = 0; k < 3; k++) { for (var i = 0; i < 3; i++) { "
    "if (a[i] + k == 3) s += i; } s += ';'; a[1] = 'x'; if (k == 1) a = [k, k, k]; } result = s;",
    "function f(a, i) { if (a[i] * 2 >= 4) return 'big'; return 'small'; } var s = ''; for (var k = 0; k < 3; k++) { "
    "s = s + f([1, 2, 3], k) + f([k], 0) + ','; } result = s;",
    // members of object literals and maps in Integer arithmetic: stored
    // from arithmetic of members, names and elements, read in conditions,
    // stores, returns and element stores; then what the general reading
    // answers: members holding Numbers, Strings, null and functions, a
    // member missing or added and removed between rounds, a class function
    // of the member's name, a constant, a script object's members, an
    // Integer a variable shares, the past-the-largest wrap, division by
    // zero and a name found nowhere
    "var p = {x: 0, y: 0, z: 0}; var a = [3, 4]; var s = 0; for (var i = 0; i < 9; i++) { p.x = p.x + 1; "
    "p.y = (p.y + p.x) & 65535; p.z = p.z ^ p.y * a[i & 1]; if (p.x % 3 == 0) s = s + p.z; a[0] = p.x * 2; } "
    "result = '' + p.x + ',' + p.y + ',' + p.z + ',' + s + ',' + a;",
    "function f(o) { o.n = o.n * 2 + 1; return o.n - 1; } var o = {n: 1}; var s = ''; for (var k = 0; k < 4; k++) { "
    "s = s + f(o) + ',' + f({n: k}) + ';'; } result = s + o.n;",
    "var p = {x: 1.5, s: 'a', n: null, f: function() { return 2; }, i: 1}; var r = ''; for (var k = 0; k < 3; k++) { "
    "p.x = p.x + 1; p.s = p.s + k; p.i = p.i * 3 + p.x; r = r + p.x + p.s + p.i + ','; } result = r;",
    "var p = {n: null};\np.n = p.n + 1;\nresult = p.n;",
    "var p = {f: function() { return 2; }};\np.f = p.f + 1;\nresult = p.f;",
    "var m = new HashMap(); m.put('a', 1); var s = ''; for (var k = 0; k < 4; k++) { m.a = m.a * 3 + k; "
    "s += m.a + ','; if (k == 1) { m.remove('a'); m.put('a', 10); } } result = s;",
    "var m = {a: 1}; var s = '';\nfor (var k = 0; k < 3; k++) { m.a = m.a + 1; s += m.a; }\nresult = s;\n"
    "m.b = m.b + 1;",
    "var m = new HashMap(); m.put('size', 1);\nm.size = m.size + 1;\nresult = '' + m.size;",
    "const var p = {x: 1};\np.x = p.x + 1;\nresult = p.x;",
    "class C { var n = 1; } var c = new C(); for (var k = 0; k < 3; k++) { c.n = c.n * 2 + k; } result = c.n;",
    "var p = {x: 1}; var q = 0; var s = ''; for (var k = 0; k < 3; k++) { q = p.x; p.x = p.x + 10; s += q + ','; } "
    "result = s + p.x;",
    "var p = {x: 9223372036854775806, y: 0}; for (var k = 0; k < 3; k++) { p.x = p.x + 1; p.y = p.x >> 60; } "
    "result = '' + p.x + ',' + p.y;",
    "var p = {x: 1, z: 0};\np.x = p.x * 2;\nresult = p.x;\np.x = p.x / p.z;",
    "var p = {x: 1};\np.x = p.x * 2;\nresult = p.x;\np.x = p.x + nowhere;",
    // arguments that are a name or a literal alone: a parameter's own copy
    // of an Integer, a Number, a String, a Boolean, a byte and a const
    // variable's value, which the callee changes without the caller's
    // variable changing; an object shared; a later argument that changes
    // the name before the call starts (`f(i, i++)`); defaults, recursion,
    // closures keeping a parameter, typed and variadic parameters, methods,
    // natives, with-scope members, raises from an argument and the cap
    "function f(a, b, c) { a = a + 1; b++; c += 'z'; return '' + a + b + c; } var x = 1; var y = 2.5; var t = 'q'; "
    "var s = ''; for (var i = 0; i < 3; i++) { s = s + f(x, y, t) + ',' + f(i, 7, 'w') + ',' + x + y + t + ';'; "
    "x = x + 2; } result = s;",
    "function f(a) { a++; a = a * 2; return a; } byte b = 250; int n = 7; var v = b; const var k = 5; var u = true; "
    "function g(a) { a = !a; return a; } var s = ''; for (var i = 0; i < 3; i++) { s = s + f(b) + f(n) + f(v) + f(k) "
    "+ g(u) + ',' + b + n + v + k + u + ';'; } result = s;",
    "function f(a, b) { return '' + a + ',' + b; } var i = 1; var s = ''; for (var k = 0; k < 3; k++) { "
    "s = s + f(i, i++) + ';' + f(i, i = k * 10) + ';' + f(i++, i) + ';'; } result = s;",
    "function g(n, acc) { if (n == 0) return acc; var m = n - 1; var a2 = acc + n; return g(m, a2); } "
    "function d(a, b = 4, c = 'c') { return '' + a + b + c; } var x = 3; var y = 0.5; var s = ''; "
    "for (var i = 0; i < 3; i++) { s = s + g(x, i) + d(x) + d(x, y) + d(y, x, i) + ','; } result = s;",
    "function mk(a) { return function() { a++; return a; }; } var x = 1; var c = mk(x); var e = mk(x); var s = ''; "
    "for (var i = 0; i < 3; i++) { s = s + c() + ',' + e() + ',' + x + ';'; x = x + 10; } result = s;",
    "function f(int a, String t, double d) { a += 1; d = d / 2; return t + a + ',' + d; } var x = 5; var q = 'q'; "
    "var y = 2.7; var s = ''; for (var i = 0; i < 3; i++) { s = s + f(x, q, x) + ';' + f(y, q, y) + ';' + x + y; } "
    "result = s;",
    "function f(a, ...) { return '' + a; } function h(int a, ...) { return a + 1; } var x = 2; var y = 3.5; "
    "var s = ''; for (var i = 0; i < 3; i++) { s = s + f(x, y, i) + h(y, x) + f(y) + ','; } result = s;",
    "var o = {v: 1}; function f(a) { a.v++; a = 5; return a; } var s = ''; var xs = []; var w = 3; "
    "for (var i = 0; i < 3; i++) { s = s + f(o) + o.v + ','; xs.push(w); w++; } "
    "result = s + xs[0] + xs[1] + xs[2] + w;",
    "class K { var n = 4; function g(a) { a = a + 1; return a; } function run(m) { var s = ''; "
    "for (var i = 0; i < 3; i++) { s = s + g(n) + g(m) + g(i) + n + m + ','; n = n + 1; } return s; } } "
    "var k = new K(); var p = 9; result = k.run(p) + p + k.n;",
    "var o = {m: 3}; function f(a) { a = a * 2; return a; } var s = ''; var m = 100; "
    "for (var i = 0; i < 2; i++) { with (o) { s = s + f(m) + m + ','; } s = s + f(m) + m + ';'; } result = s;",
    "function f(a, b) { return a + b; } var x = 1; var s = 0;\nfor (var i = 0; i < 3; i++) { s = f(x, i); }\n"
    "s = f(x, nowhere);",
    "function f(a, b) { return a + b; } var x = 1; var s = 0;\nfor (var i = 0; i < 3; i++) { s = f(i, x); }\n"
    "s = f(nowhere, x);",
    "function r(n) { return r(n); } var x = 0;\nvar s = r(x);",
    "function r(n, m) { var k = n; return r(k, m) + 1; } var x = 0; var y = 'y';\nresult = r(x, y);",
    // `var name = value;` whose value is arithmetic: Integer and Number
    // values, wraps, typed and const operands, elements and members,
    // holes and bad indices, Strings and null the general way, the name
    // itself read in its own value (the new variable, not the outer one),
    // several names in one declaration, closures keeping each round's
    // variable, division by zero and undefined names raising where the
    // general reading raises
    "var s = ''; var x = 0x7FFFFFFFFFFFFFFF; int k = 2147483647; byte b = 127; const var c = 3; "
    "for (var i = 0; i < 3; i++) { var r = i % 7 * c; var w = x + i; var t = k + i; var u = b + i; var h = i * 0.5 + 1; "
    "var q = (i << 62) / 3; t++; u--; s = s + r + ',' + w + ',' + t + ',' + u + ',' + h + ',' + q + ';'; } result = s;",
    "var a = [1, 2.5, 'x', null]; var p = {m: 4, n: 'y'}; var s = ''; "
    "for (var i = 0; i < 6; i++) { var e = a[i] + 1; var f = p.m * i - a[1]; var g = p.n + i; s = s + e + ',' + f + ',' + g + ';'; } "
    "result = s;",
    "var r = 100; var s = ''; for (var i = 0; i < 3; i++) { var r = r + i; s = s + r + ';'; } result = s + r;",
    "var s = ''; var fs = []; for (var i = 0; i < 3; i++) { var a = i * 2, b = a + 1, c = a * b; var d = c - a; "
    "fs.push(function() { return d * 10 + a; }); s = s + a + b + c + d + ';'; } "
    "for (var i = 0; i < 3; i++) { s = s + fs[i]() + ','; } result = s;",
    "var s = 0; var i = 0; do { var r = i & 3; var m = r * r; s += m; i++; } while (i < 9); "
    "while (i > 0) { var n = (i ^ 5) % 4; s = s * 3 + n; i -= 2; } result = s;",
    "var s = '';\nfor (var i = 3; i > 0; i--) { var q = 12 / (i - 1); s = s + q + ','; }\nresult = s;",
    "var s = '';\nfor (var i = 0; i < 2; i++) { var q = i + nowhere; s = s + q; }\nresult = s;",
    "var s = ''; var x = 1; for (var i = 0; i < 3; i++) { var v = x * 2; x = 'n'; s = s + v + ';'; } result = s;",
    // a method's value in an expression (`w = m.mul(v)`, `s + o.get(i)`):
    // results kept by a variable and read again, a receiver another
    // argument replaces before the call, a const receiver of a method that
    // is not const, a null receiver, a script object's method, a member of
    // an object literal, a protected method from outside, a String's
    // methods, and a member found nowhere
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var s = 0; var w; var u; for (var i = 0; i < 3; i++) { u = w; w = m.mul(v); s = s + w.x + m.mul(v).y; "
    "v = w; } result = '' + s + ',' + w.x + ',' + v.y + ',' + u.y;",
    "var m = new Matrix4D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var n = new Matrix4D(); var s = '';\n"
    "for (var i = 0; i < 3; i++) { var r = m.mul(m = n); s = s + r.mul(new Vector3D4(1, 1, 1, 1)).y + ','; "
    "m = new Matrix4D(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); } result = s;",
    "const var c = new Matrix4D(); var v = new Vector3D4(1, 2, 3, 1); var r = 0;\n"
    "for (var i = 0; i < 2; i++) { r = c.mul(v).z + i; }\nr = c.mul(c);",
    "var n = null; var s = 0; for (var i = 0; i < 2; i++) { s = s + i; }\ns = s + n.mul(s);",
    "class P { var n = 1; function get(k) { n = n + k; return n; } } var p = new P(); var s = 0; "
    "for (var i = 0; i < 4; i++) { s = s + p.get(i) * 2; } result = '' + s + ',' + p.n;",
    "var o = {f: function(a) { return a * 2; }, g: 3}; var s = 0; "
    "for (var i = 0; i < 3; i++) { s = s + o.f(i) + o.g; } result = s;",
    "class Q { protected int h() { return 1; } } var q = new Q(); var s = 0;\n"
    "for (var i = 0; i < 2; i++) { s = s + i; }\ns = s + q.h();",
    "var t = 'abcab'; var s = ''; for (var i = 0; i < 3; i++) { s = s + t.indexOf('b') + t.length() + ','; "
    "t = t + i; } result = s;",
    "var v = new Vector3D4(1, 2, 3, 4); var s = 0;\nfor (var i = 0; i < 2; i++) { s = s + v.nowhere(i); }",
    // for loops whose blocks call methods of names and store Integers, their
    // names' answers kept for the loop's run: a script method swapping the
    // receiver's argument between the kernel's calls, an argument that an
    // outer loop replaces by a value no overload takes, typed, shared and
    // global targets; a method's value assigned to a typed, a const and an
    // undeclared name
    "var m = new Matrix4D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var w = new Vector3D4(4, 5, 6, 1); var s = 0;\n"
    "class Swap { function run() { var t = v; v = w; w = t; s = s + m.mul(v).x; } } var o = new Swap();\n"
    "for (var i = 0; i < 5; i++) { m.mul(v); o.run(); m.mul(w); s = s + i; } result = '' + s + ',' + v.x + ',' + w.x;",
    "var m = new Matrix4D(); var v = new Vector3D4(1, 2, 3, 1); var s = 0;\n"
    "for (var k = 0; k < 3; k++) { for (var i = 0; i < 3; i++) { m.mul(v); s = s + i; } if (k == 1) v = 5; }",
    "int n = 0; var t = 1; var u = t; var s = 0; for (var i = 0; i < 5; i++) { n = n + i; t = t * 2; s = s + t; } "
    "for (var j = 9; j > 6; j--) { s = s - j; } result = '' + n + ',' + t + ',' + u + ',' + s;",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "Vector3D4 w = new Vector3D4(); var s = 0; for (var i = 0; i < 3; i++) { w = m.mul(v); s = s + w.x; v.x = i; } "
    "result = '' + s + ',' + w.x + ',' + w.w;",
    "var m = new Matrix4D(); var v = new Vector3D4(1, 2, 3, 1); const var c = 1; var s = 0;\n"
    "for (var i = 0; i < 2; i++) { s = s + i; }\nc = m.mul(v);",
    "var m = new Matrix4D(); var v = new Vector3D4(1, 2, 3, 1); var s = 0;\n"
    "for (var i = 0; i < 2; i++) { s = s + i; }\nfresh = m.mul(v); result = '' + fresh.z;",
    // for loops whose blocks of stores and calls run in rounds with their
    // step: steps of each form (postfix, prefix, down, a compound step left
    // to the general reading), a byte counter, a Number counter,
    // a counter another name shares, a const counter, a step of another
    // name than the test's, a bound that is a name, a global counter, and a
    // kernel's argument replaced between two runs of the loop
    "var s = 0; var t = 0; for (var i = 0; i < 6; i++) { s = s + i; t = t - s; } for (var j = 9; j > 3; --j) { s = s * 2; } "
    "for (var k = 0; k < 5; k += 2) { t = t + k; } for (var n = 10; n >= 7; n--) { t = t + n; } "
    "result = '' + s + ',' + t;",
    "var s = 0; for (byte b = 120; b < 126; b++) { s = s + b; } var u = 0; for (var x = 0.5; x < 4; x++) { u = u + 1; } "
    "result = '' + s + ',' + u;",
    "var i = 0; var k = i; var s = 0; for (i = 0; i < 5; i++) { s = s + i; } result = '' + i + ',' + k + ',' + s;",
    "const var c = 0;\nvar s = 0;\nfor (var k = 0; k < 3; c++) { s = s + k; k = k + 1; }",
    "var s = 0; var j = 0; var n = 4; for (var i = 0; i < n; j++) { s = s + j; i = i + 1; } "
    "result = '' + s + ',' + j;",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var w = new Vector3D4(4, 5, 6, 1); var s = 0;\n"
    "for (var k = 0; k < 3; k++) { for (var i = 0; i < 4; i++) { m.mul(v); s = s + i; m.mul(w); } v = w; w = 1; }",
    "var m = new Matrix4D(); var v = new Vector3D4(1, 2, 3, 1); var s = 0; var i; "
    "for (i = 0; i < 5; ++i) { m.mul(v); s = s + i; } result = '' + s + ',' + i;",
    // arguments of Integer and Number arithmetic: a Number among the
    // names, a wrap past the largest Integer, typed names, a division by a
    // name that becomes zero, a String operand, a method's argument
    "function f(a, b) { return '' + a + ',' + b; } var x = 7; var y = 2.5; var s = ''; "
    "for (var i = 0; i < 3; i++) { s = s + f((i & 3) / 2, x * i + y) + f(x << i, -x - i) + ';'; } result = s;",
    "function f(a, b) { return '' + a + ',' + b; } var big = 4611686018427387904; byte b = 127; int n = 2147483647; "
    "var s = ''; for (var i = 0; i < 2; i++) { s = s + f(big * 2 + i, b + 1) + f(n + 1, b * (i + 2)) + ';'; } "
    "result = s;",
    "function f(a) { return a; } var z = 2; var s = 0;\nfor (var i = 0; i < 3; i++) { s = s + f(6 / z); z = z - 1; }",
    "function f(a) { return a; } var t = 'q'; var s = '';\nfor (var i = 0; i < 3; i++) { s = s + f(t + i) + f(i + t); } "
    "result = s;",
    "var v = new Vector3D4(1, 2, 3, 4); var s = 0; var k = 0.5; "
    "for (var i = 0; i < 3; i++) { s = s + v.mul((i & 1) * 2 + k).x; v.add(v.mul(i - 1)); } result = '' + s + ',' + v.w;",
    // a loop's block with a value that starts with a call assigned to a
    // name: a method's result, a script function's with steps after it, a
    // typed, a constant and an undeclared target, a callee that replaces
    // the target or another name the loop reads, one that raises, a
    // receiver replaced by an argument, a receiver that is undefined
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); var w; "
    "var s = 0; var i = 0; while (i < 4) { w = m.mul(v); s = s + i; i = i + 1; } result = '' + w.x + ',' + w.y + s;",
    "function add(a, b) { return a + b; } var s = 1; for (var i = 0; i < 5; i++) { s = add(s, i) * 2; } "
    "var t = 0; var k = 0; while (k < 3) { t = add(t, k); k = k + 1; } result = '' + s + ',' + t;",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "Vector3D4 w = new Vector3D4(); var i = 0; while (i < 3) { w = m.mul(v); i = i + 1; } result = '' + w.x + w.z;",
    "function one() { return 1; } const var c = 0;\nvar i = 0;\nwhile (i < 3) { c = one(); i = i + 1; }",
    "function one() { return 1; } var i = 0;\nwhile (i < 3) { undeclared = one(); i = i + 1; }",
    "var w = 0; var s = ''; function put() { w = 'x'; return 7; } "
    "var i = 0; while (i < 3) { w = put(); s = s + w; i = i + 1; } result = s + ',' + w;",
    "var s = 0; var i = 0; function jump() { i = i + 2; return i; } while (i < 9) { s = jump(); i = i + 1; } "
    "result = '' + s + ',' + i;",
    "function boom(n) { if (n == 2) { throw 'at ' + n; } return n; } var r = 0; var i = 0;\n"
    "try { while (i < 5) { r = boom(i); i = i + 1; } } catch (e) { result = e + ',' + r + ',' + i; }",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); var w; "
    "var i = 0; while (i < 3) { w = m.mul(m = v); i = i + 1; }",
    "var w; var i = 0;\nwhile (i < 3) { w = nothing.mul(i); i = i + 1; }",
    "var q = new Quaternion(0.8, 0.1, -0.3, 0.5); var a = new Quaternion(1, 0, 0, 0); "
    "var b = new Quaternion(0, 1, 0, 0); var r; for (var i = 0; i < 3; i++) { r = q.slerp(a, b, 0.25 * i); } "
    "result = '' + r.x + ',' + r.y;",    // for loops whose step is a store (`i += d`, `i = i * 2 + 1`): its
    // operand and name changed by the body's calls, kinds turning from
    // Integers to Numbers and Strings, Integers wrapping, typed and
    // constant names, shifts; and blocks of stores of arithmetic (a Number
    // series, an Integer that wraps, a target a call makes a String)
    "var d = 1; var t; function bump() { d = d + 1; return d; } var s = 0; "
    "for (var i = 0; i < 30; i += d) { s = s + i; t = bump(); } result = '' + s + ',' + d;",
    "var d = 1; var s = ''; for (var i = 0; i < 20; i += d) { s = s + i + ','; System.eval('d = d + 2'); } "
    "result = s + d;",
    "var i = 0; var n = 0; function skip() { i = i + 10; return 0; } var t; "
    "for (i = 1; i < 100; i = i * 2 + 1) { n = n + i; t = skip(); } result = '' + n + ',' + i;",
    "var d = 2; var n = 0; var m = 0; var h = 0.5; for (var i = 0; i < 9; i += d) { n = n + 1; m = i * 2; d = d + h; } "
    "result = '' + n + ',' + m;",
    "var d = 2; var s = ''; var n = 0; for (var i = 0; i < 9 && n < 5; i += d) { n++; s = s + i + ';'; "
    "if (n == 3) d = 'x'; } result = s;",
    "var d = 3; var n = 0; var w = 0; for (var i = 0; i < 40; i += d) { n = n + i; w = n * 2; } "
    "result = '' + n + ',' + w;",
    "var n = 0; for (var i = 9223372036854775800; i > 0 && n < 9; i += 3) { n = n + 1; } result = n;",
    "byte b = 0; var n = 0; for (b = 100; b > 0 && n < 30; b += 10) { n = n + 1; } result = '' + n + ',' + b;",
    "var n = 0; for (var i = 0, j = 9; i < j; i += 2, j -= 1) { n = n + i * j; } result = n;",
    "byte b = 3; const var c = 7; var n = 0; for (var k = 0; k < 6; k++) { b = b * 5 + k; n = n + c; } "
    "result = '' + b + ',' + n;",
    "const var c = 1; var n = 0;\nfor (var k = 0; k < 3; k++) { n = n + k; c = c * 2 + k; } result = '' + c + n;",
    "var d = 1; var s = ''; for (var i = 0; i < 12; i += d) { s = s + i + ','; var d = 3; s = s + d; } "
    "result = s + ';' + d;",
    "var d = 1; var s = 0; for (var i = 0; i < 12; i += d) { var t = i * 2; s = s + t; d = d + 1; } "
    "result = '' + s + ',' + d;",
    "var n = 0; for (var i = 64; i > 0; i >>= 1) { n = n + i; } var m = 0; for (var j = 10; j > 0; j -= 3) { "
    "m = m * 2 + j; } result = '' + n + ',' + m;",
    "const var c = 0; var n = 0;\nfor (c = 0; c < 3 && n < 5; c += 1) { n = n + 1; } result = n;",
    "const var c = 2; var n = 0; for (var j = 0; j < 9; j += c) { n = n + j; } result = n;",
    "var s = 0.0; var sign = 1.0; for (var k = 0; k < 40; k++) { s += sign / (2 * k + 1); sign = -sign; } "
    "result = s;",
    "var a = 1; for (var k = 0; k < 70; k++) { a = a * 3 + k; } result = a;",
    "var t = 1; var z = 0; function g(k) { if (k == 1) t = 'w'; return 0; } "
    "for (var k = 0; k < 4; k++) { t = t * 2 + k; z = g(k); } result = '' + t;",
    "var x = 5; var y = 0; for (var k = 0; k < 6; k++) { y = (y + x) * 2; x = x - k * 3; } result = '' + x + ',' + y;",
    // chains of else ifs, each part's test read from the values: tests that
    // refuse in some rounds (a String, an element past the end), a part that
    // returns the name tested, a block part declaring, a with scope's
    // member, Integer comparisons in a do loop
    "var s = ''; var w = 0; for (var i = 0; i < 8; i++) { var r = i % 4; if (r == 0) s += 'a'; else if (w == 1) "
    "s += 'b'; else if (r < 2) s += 'c'; else if ((r & 1) == 0) { var t = r * 5; s += t; } else s += 'd'; "
    "if (i == 2) w = 1; if (i == 5) w = 'q'; } result = s;",
    "function f(n) { if (n == 0) return 0; else if (n < 5) return n; else if ((n & 1) == 0) return n * 2; "
    "else return -1; } var s = ''; for (var i = 0; i < 9; i++) s = s + f(i) + ','; result = s;",
    "var t = 0; for (var k = 1; k < 30; k++) { var n = k; var c = 0; do { if ((n & 1) == 0) n = n >> 1; "
    "else if (n == 1) n = 0; else n = 3 * n + 1; c++; } while (n > 1); t += c; } result = t;",
    "var v = 3; var s = ''; for (var i = 0; i < 5; i++) { if (i == 0) s += 'z'; else if ((v & 1) == 1) s += 'o'; "
    "else if (v < 4) s += 'l'; else s += 'e'; if (i == 1) v = 'x'; if (i == 2) v = 4; if (i == 3) v = 2.5; } "
    "result = s;",
    "var o = {m: 0}; var s = ''; for (var i = 0; i < 5; i++) { o.m = i % 3; with (o) { if (m == 0) s += 'a'; "
    "else if (m == 1) s += 'b'; else s += 'c'; } } result = s;",
    "var s = ''; for (var k = 0; k < 3; k++) { var j = k; if (k == 0) s += 'z'; else while (j < 3) { s = s + j; j++; } "
    "} result = s;",
    "var a = [1, 2, 4]; var s = ''; try { for (var i = 0; i < 5; i++) { if (i == 9) s += 'n'; "
    "else if ((a[i] & 1) == 1) s += 'o'; else if (a[i] == 2) s += 't'; else s += 'e'; } } "
    "catch (e) { s = s + '!' + e; } result = s;",
    // a body's declarations of arithmetic whose kinds change between rounds,
    // of two kinds in one round, and reading the name being declared
    "var x = 1; var s = ''; for (var i = 0; i < 6; i++) { var r = x + 1; s = s + r + ','; if (i == 1) x = 0.25; "
    "if (i == 3) x = 'a'; } result = s;",
    "var s = ''; for (var i = 0; i < 4; i++) { var a = i * 0.5; var b = i * 3; var c = a + b; "
    "s = s + a + ',' + b + ',' + c + ';'; } result = s;",
    "var s = ''; for (var i = 0; i < 3; i++) { var r = i + 10; try { var t = t + r; s = s + t; } "
    "catch (e) { s = s + 'T'; } s = s + ','; } result = s;",
    // `w = m.mul(v);` in a loop's block of stores, run as its kernel from
    // the second round on: its result written into the structure the
    // variable holds only while nothing but the results pool holds it
    // besides (an array, another variable, a kept argument keep theirs);
    // the receiver and the argument replaced by calls and System.eval, the
    // argument made a String, the variable typed, constant, a class or an
    // Integer first, the argument the variable itself, and fused rounds
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var u = new Vector3D4(4, 5, 6, 1); function run() { var w; var a = []; var i = 0;\n"
    "while (i < 5) { w = m.mul(v); a.push(w); i = i + 1; }\n"
    "return '' + (a[0] === a[1]) + (a[3] === a[4]) + (a[4] === w) + a[2].x + ',' + w.y; } result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var u = new Vector3D4(4, 5, 6, 1); function run() { var w = 7; var i = 0; while (i < 5) { w = m.mul(v); i = i + 1; }\n"
    "var keep = w; var k = 0; while (k < 5) { w = m.mul(u); k = k + 1; } var again = w;\n"
    "for (var j = 0; j < 4; j++) { w = m.mul(v); }\n"
    "return '' + keep.x + ',' + keep.y + ',' + again.x + ',' + w.x + ',' + (keep === w) + (again === w); }\n"
    "result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "function run() { var r = v; var i = 0; while (i < 4) { r = m.mul(r); i = i + 1; } var w; var x; i = 0;\n"
    "while (i < 4) { w = m.mul(r); x = m.mul(w); i = i + 1; } return '' + r.x + ',' + r.y + ',' + w.x + ',' + x.y; }\n"
    "result = run() + ',' + v.x;",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var n = new Matrix4D(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var u = new Vector3D4(4, 5, 6, 1);\n"
    "function swap(k) { if (k == 2) { m = n; } if (k == 4) { v = u; } return k; }\n"
    "function run() { var w; var t; var a = []; for (var k = 0; k < 8; k++) { w = m.mul(v); a.push(w); t = swap(k); }\n"
    "var s = ''; for (var j = 0; j < 8; j++) { s = s + a[j].x + ',' + a[j].y + ';'; } return s + w.x; } result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var u = new Vector3D4(4, 5, 6, 1); function later(k) { if (k == 3) System.eval('v = u; m = m.mul(m);'); return k; }\n"
    "function run() { var w; var t; var a = []; var i = 0; while (i < 6) { w = m.mul(v); a.push(w); t = later(i); i = i + 1; }\n"
    "return '' + a[2].x + ',' + a[4].x + ',' + a[5].y + ',' + w.x; } result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "function spoil(k) { if (k == 3) v = 'text'; return k; }\n"
    "function run() { var w; var t; for (var k = 0; k < 6; k++) { w = m.mul(v); t = spoil(k); }\n"
    "return '' + (w instanceof Matrix4D) + (w instanceof Vector3D4); } result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "function run() { Vector3D4 w = new Vector3D4(); var i = 0; while (i < 4) { w = m.mul(v); i = i + 1; }\n"
    "return '' + w.x + ',' + w.y; } result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "function run() { const var w = new Vector3D4(); var i = 0;\nwhile (i < 4) { w = m.mul(v); i = i + 1; }\n"
    "return w.x; } result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "function run() { var w = Vector3D4; var i = 0;\nwhile (i < 4) { w = m.mul(v); i = i + 1; } return '' + w.y; }\n"
    "result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "function run() { var w; var z; var s = 0; for (var k = 0; k < 9; k++) { w = m.mul(v); s = s + k; z = m.mul(w); }\n"
    "return '' + w.x + ',' + z.x + ',' + z.y + ',' + s + ',' + (w === z); } result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var w; var i = 0; while (i < 4) { w = m.mul(v); i = i + 1; } var keep = w; i = 0;\n"
    "while (i < 4) { w = m.mul(keep); i = i + 1; } result = '' + keep.x + ',' + w.x;",
    // cond18: else-if chains of one name tested against Integer literals,
    // read from the first test's value: every comparison, values past the
    // literals on both sides, a link of another name or of a comparison
    // ending the chain, a part that is a block, an if or a return of the
    // name, the tested variable a Number or a String in some rounds, a
    // chain whose last links first run after many rounds, and a chain in a
    // do loop's body
    "var s = ''; for (var i = -3; i < 12; i++) { var r = i - 4; if (r == 0) s += 'a'; else if (r != 1) { "
    "if (r >= 5) s += 'b'; else if (r > 3) s += 'c'; else if (r <= -6) s += 'd'; else if (r < -4) s += 'e'; "
    "else s += r; } else s += 'f'; s += ','; } result = s;",
    "var s = ''; var w = 0; for (var i = 0; i < 9; i++) { var r = i % 5; if (r == 0) s += 'a'; else if (r == 1) "
    "s += 'b'; else if (w == 2) s += 'w'; else if (r == 2) s += 'c'; else if ((r & 1) == 1) s += 'o'; "
    "else s += 'e'; w = i % 3; } result = s;",
    "function f(n) { if (n == 0) return 10; else if (n == 1) return n; else if (n < 4) { var t = n * 3; "
    "return t; } else if (n == 4) if (n > 2) return 44; else return 0; else return -n; } var s = ''; "
    "for (var i = 0; i < 7; i++) s = s + f(i) + ','; result = s;",
    "var s = ''; for (var i = 0; i < 8; i++) { var r = i; if (i == 3) r = 2.5; if (i == 5) r = 'x'; "
    "if (i == 6) r = 9223372036854775807; if (r == 0) s += 'z'; else if (r < 3) s += 'l'; "
    "else if (r > 4) s += 'g'; else if (r == 2.5) s += 'h'; else if (r == 'x') s += 'x'; else s += r; } "
    "result = s;",
    "var s = 0; for (var i = 0; i < 200; i++) { var r = 0; if (i > 150) r = i % 4; if (r == 1) s += 1; "
    "else if (r == 0) s += 10; else if (r == 2) s += 100; else if (r == 3) s += 1000; else s -= 1; } result = s;",
    "var t = 0; for (var k = 1; k < 40; k++) { var n = k; do { var r = n % 3; if (r == 0) n = n / 3; "
    "else if (r == 1) n = n - 1; else if (r > 1) n = n + 1; else n = 0; t++; } while (n > 1); } result = t;",
    // call19: parameters read in their function's body, call after call at
    // one site, each call's own: a callee redefined between calls (its
    // parameters in another order), recursion reading its parameters after
    // the inner calls returned, a parameter captured by a closure and then
    // stored to, fewer arguments than parameters (defaults) and more (a
    // variadic one), a parameter stored to, a block's variable of a
    // parameter's name, a loop's local, names defined in the body after the
    // parameters were read, a method whose object changes class between
    // calls (another layout of the same method name), a throw through a
    // call caught by its caller, and a parameter named as a global
    "var f = function(a, b) { return a * 10 + b; }; var s = ''; for (var i = 0; i < 6; i++) { if (i == 3) "
    "f = function(b, a) { return a * 100 + b; }; s = s + f(i, i + 1) + ','; } result = s;",
    "function f(n, acc) { if (n == 0) return acc; var r = f(n - 1, acc + n); return r * 2 + n + acc; } "
    "function g(a, b) { if (a < 2) return b; return g(a - 1, b + a) + g(a - 2, b) + a - b; } "
    "result = '' + f(6, 1) + ',' + g(9, 2);",
    "function mk(a, b) { var get = function() { return a + b; }; a = a * 3; return get; } var s = ''; "
    "for (var i = 0; i < 4; i++) { var c = mk(i, 1); s = s + c() + ','; } result = s;",
    "function f(a, b = 5, c = 'z') { return '' + a + ':' + b + ':' + c; } function v(a, ...) { return a * 2; } "
    "var s = ''; for (var i = 0; i < 3; i++) { s = s + f(i) + ',' + f(i, i + 1) + ',' + f(i, i, i) + ',' "
    "+ v(i + 1, i, i) + ',' + v(i) + ';'; } result = s;",
    "function f(a, b) { a = a * 2; b += a; a++; return a + b; } var s = ''; for (var i = 0; i < 4; i++) "
    "s = s + f(i, i & 1) + ','; result = s;",
    "function f(a) { var r = a; if (r >= 0) { var a = 7; r = r * 10 + a; } return r * 10 + a; } "
    "function h(k) { var x = k * 2; for (var j = 0; j < k; j++) { var k2 = j; x += k; } return x; } var s = ''; "
    "for (var i = 0; i < 4; i++) s = s + f(i) + ',' + h(i) + ';'; result = s;",
    "class A { var k = 1; function m(x, y) { return x * 10 + y + k; } } "
    "class B { var k = 5; function m(y, x) { return x - y + k; } function n(k) { return k * 2; } } "
    "var o = new A(); var s = ''; for (var i = 0; i < 6; i++) { if (i == 2) o = new B(); if (i == 4) "
    "o = new A(); s = s + o.m(i, i + 2) + ','; } result = s + new B().n(4);",
    "function thrower(a) { if (a > 1) throw 'big' + a; return a; } "
    "function f(a, b) { var r = 0; try { r = thrower(b); } catch (e) { r = -1; } return '' + a + b + r; } "
    "var s = ''; for (var i = 0; i < 4; i++) s = s + f(i, i) + ','; result = s;",
    "var a = 100; function f(a) { return a + 1; } function g() { return a; } var s = ''; "
    "for (var i = 0; i < 3; i++) s = s + f(i) + ',' + g() + ',' + a + ';'; result = s;",
    "function f(b, d) { var s = b + d; var a0 = 1; var c0 = 2; return '' + s + b * 10 + d + a0 + c0; } "
    "function g(n, m) { var r = n * m; if (n > 1) { var q = n; r += q; } var aa = 5; return r + n + m + aa; } "
    "var s = ''; for (var i = 0; i < 4; i++) s = s + f(i, i + 7) + ',' + g(i, 3) + ';'; result = s;",
    // map18: maps read and written by changing keys each round: keys of one
    // length and of shared first units, a prefix, the empty key and a
    // missing one in a small map; a map past the size that keeps a hash
    // index; values that are Integers others hold, texts and a variable's
    // value, stored and read back.
    "var keys = ['abcd', 'abce', 'abdd', 'bbcd', 'abc', 'abcde', '', 'a']; var m = new HashMap();\n"
    "for (var i = 0; i < 8; i++) { m.put(keys[i], i); }\n"
    "for (var i = 0; i < 40; i++) { var k = keys[(i * 3) % 8]; m.put(k, m.get(k) + i % 7); }\n"
    "var t = ''; for (var i = 0; i < 8; i++) { t = t + m.get(keys[i]) + ','; } result = t + m.get('abcf') + m.size();",
    "var m = new HashMap(); for (var i = 0; i < 20; i++) { m.put('n' + i, i); }\n"
    "for (var i = 0; i < 60; i++) { var k = 'n' + (i * 7) % 20; m.put(k, m.get(k) * 2 + 1); }\n"
    "result = '' + m.get('n3') + ',' + m.get('n19') + ',' + m.get('n20') + ',' + m.size();",
    "var m = new HashMap(); var one = 1; m.put('a', one); m.put('b', 'x'); var v = 5; m.put('v', v); v = 6;\n"
    "for (var i = 0; i < 6; i++) { m.put('a', m.get('a') + 1); m.put('b', m.get('b') + i); }\n"
    "result = '' + one + ',' + m.get('a') + ',' + m.get('b') + ',' + m.get('v') + ',' + v;",
    // map19: one variable given a new map, script object or map literal
    // each outer round, the one before freed as the next is made, at the
    // same two method sites; and a round whose receiver the put's own
    // argument replaces.
    "class G { var n = 0; function get(k) { n = n + 1; return n * 10; } function put(k, v) { n = v; } }\n"
    "var s = 0; for (var j = 0; j < 30; j++) { var m; if (j % 3 == 1) { m = new G(); } else if (j % 3 == 0) {\n"
    "m = new HashMap(); m.put('a', j); } else { m = {a: j}; }\n"
    "for (var i = 0; i < 3; i++) { m.put('a', m.get('a') + i); } s = s + m.get('a'); } result = s;",
    "class G { var n = 0; function get(k) { n = n + 1; return n * 10; } function put(k, v) { n = v; } }\n"
    "function mk() { var h = new HashMap(); h.put('a', 7); return h; } var m = mk(); var t = '';\n"
    "for (var i = 0; i < 6; i++) { m.put('a', (m = (i % 2 == 0 ? new G() : mk())).get('a') + i); t = t + m.get('a') + ','; }\n"
    "result = t;",
    // clos19: closures called through what holds them: one emptying the
    // variable that held it, two sharing one scope in turn, closures made
    // in a loop, a captured name shadowed by a local and a parameter, one
    // kept in an object and called as a method, one in an array, nested
    // closures reaching two scopes out, and one called inside its maker
    "function counter(step) { var n = 0; return function() { n += step; var k = n; next = null; return k; }; } "
    "var next = counter(3); var a = next(); var b = next == null; next = counter(5); var c = next(); "
    "result = '' + a + ',' + b + ',' + c;",
    "function mk() { var n = 0; return [function() { n += 1; return n; }, function() { n += 10; return n; }]; } "
    "var p = mk(); var s = ''; for (var i = 0; i < 6; i++) { s = s + p[i % 2]() + ','; } result = s;",
    "function mk(k) { return function() { k += 2; return k; }; } var fs = []; for (var i = 0; i < 4; i++) "
    "{ fs[i] = mk(i * 10); } var s = 0; for (var r = 0; r < 3; r++) { for (var i = 0; i < 4; i++) "
    "{ s = s * 3 + fs[i](); s = s & 1048575; } } result = s;",
    "var fs = []; for (var i = 0; i < 3; i++) { var v = i * 7; fs[i] = function() { v += 1; return v; }; } "
    "result = '' + fs[0]() + fs[1]() + fs[2]() + fs[0]() + v;",
    "function mk() { var n = 1; var step = 2; return function(step) { var r = n; { var n = 40; r = r + n; } "
    "n += step; return r + ',' + n; }; } var f = mk(); var s = ''; for (var i = 0; i < 3; i++) "
    "{ s = s + f(i) + ';'; } result = s;",
    "function counter(step) { var n = 0; return function() { n += step; return n; }; } "
    "var o = {tick: counter(4)}; var s = 0; for (var i = 0; i < 5; i++) { s = s + o.tick(); } "
    "o.tick = counter(1); result = '' + s + ',' + o.tick();",
    "function counter(step) { var n = 0; return function() { n += step; if (n > 6) arr[0] = null; return n; }; } "
    "var arr = [counter(3)]; var s = ''; for (var i = 0; i < 4; i++) { if (arr[0] != null) s = s + arr[0]() + ','; } "
    "result = s;",
    "function a(x) { var t = 1; return function(y) { return function() { x += y; t = t * 2; return x + t; }; }; } "
    "var g = a(5)(3); var h = a(100)(1); var s = 0; for (var i = 0; i < 5; i++) { s = s + g() * 1000 + h(); } "
    "result = s;",
    "function maker(k) { var n = k; var f = function() { n = n + k; return n; }; var s = 0; "
    "for (var i = 0; i < 4; i++) { s = s + f(); } return s + ',' + f(); } result = maker(2) + '|' + maker(3);",
    "function counter(step) { var n = 0; return function() { n += step; return n; }; } var next = counter(3); "
    "var s = 0; for (var i = 0; i < 300; i++) { s = next() & 1023; } var m = counter(2147483647); "
    "var big = 0; for (var i = 0; i < 3; i++) { big = m(); } result = '' + s + ',' + big;",
    // fix19: elements that are functions, maps and arrays, made by a literal
    // or stored into a cell, then given other values: an element that is an
    // object is assigned through its own assignment operator (none for these,
    // which raises), an element that is a cell takes the new value.
    "function counter() { var n = 0; return function() { n = n + 1; return n; }; }\n"
    "var fs = [null, null]; fs[0] = counter(); fs[0](); var s = '' + fs[0]();\n"
    "for (var i = 0; i < 3; i++) { fs[1] = counter(); fs[1] = null; fs[0] = i; } result = s + fs[0] + fs[1];",
    "function counter() { var n = 0; return function() { n = n + 1; return n; }; }\n"
    "var fs = [counter()]; var s = '' + fs[0](); for (var i = 0; i < 2; i++) { fs[0] = null; } result = s;",
    "var a = [{x: 1}, [2], 3]; var s = '' + a[0].x + a[1][0]; a[2] = 4; a[0].x = 5; a[1][0] = 6;\n"
    "result = s + a[0].x + a[1][0] + a[2]; a[0] = {x: 7};",
    // inl20: a loop's store of a call of a small function (`s = f(args) ops;`),
    // the callee's body one return of its parameters' arithmetic, the loop
    // in a function (its names the call's own): the callee replaced between
    // loops, inside one and between runs of one loop, defaults and missing
    // arguments, a parameter named like a global the loop changes, bodies
    // that assign a parameter, read a global or call, arguments and targets
    // that turn Number, overflow and division by zero in the body and after
    // the call, recursion, typed parameters and targets, a closure callee
    "function mix(a, b, c) { return (a * 31 + b) ^ c; } function run() { var s = 0; "
    "for (var i = 0; i < 300; i++) { s = mix(s & 65535, i & 255, i); } return s; } result = run();",
    "var f = function(a, b) { return a * 3 + b; }; function run() { var s = 1; for (var i = 0; i < 8; i++) "
    "{ s = f(s, i) & 4095; } var t = s; f = function(a, b) { return a - b * 2; }; for (var i = 0; i < 8; i++) "
    "{ s = f(s, i) & 4095; } return '' + t + ',' + s; } result = run();",
    "var f = function(a, b) { return a * 3 + b; }; function go() { var s = 1; var t = 0; for (var r = 0; r < 2; r++) "
    "{ for (var i = 0; i < 8; i++) { s = f(s, i) & 4095; } if (r == 0) { t = s; f = function(a, b) "
    "{ return a - b * 2; }; } } return '' + t + ',' + s; } result = go();",
    "function f(a) { return a + 1; } function run() { var s = 0; for (var i = 0; i < 5; i++) { s = f(s); } return s; } "
    "var t = run(); function f(a) { return a * 2; } result = '' + t + ',' + run();",
    "var f = function(a, b) { return a + b; }; var g = function(a, b) { return a * b + 1; }; function run() { var s = 1; "
    "for (var i = 0; i < 10; i++) { s = f(s, i) & 4095; if (i == 4) { f = g; } } return s; } result = run();",
    "var f = function(a, b) { return a + b; }; function swap() { f = function(a, b) { return a * b + 1; }; return 0; } "
    "function run() { var s = 1; var z = 0; for (var i = 0; i < 10; i++) { s = f(s, i) & 4095; z = swap(); } "
    "return s; } result = run();",
    "function f(a, b = 5) { return a + b; } function run() { var s = f(1, 2); for (var i = 0; i < 6; i++) "
    "{ s = f(s & 1023); } var t = s; for (var i = 0; i < 6; i++) { s = f(s & 1023, i); } return '' + t + ',' + s; } "
    "result = run();",
    "function f(a, b) { return a + 1; } function run() { var s = f(1, 2); for (var i = 0; i < 3; i++) { s = f(s); } "
    "return s; } result = run();",
    "function f(a) { return a + 1; } function run() { var s = f(1); for (var i = 0; i < 3; i++) { s = f(s, i); } "
    "return s; } result = run();",
    "var a = 100; function f(a, b) { return a * 2 + b; } function run() { var s = 0; for (var i = 0; i < 20; i++) "
    "{ s = f(i, a) & 65535; a = a + 3; } return '' + s + ',' + a; } result = run();",
    "function f(a, b) { a = a + b; return a * 2; } function run() { var x = 4; var s = f(1, 1); "
    "for (var i = 0; i < 6; i++) { s = f(x, i) & 1023; } return '' + s + ',' + x; } result = run();",
    "function f(a) { return a += 3; } function run() { var x = 4; var s = f(1); for (var i = 0; i < 6; i++) "
    "{ s = f(x) + i; } return '' + s + ',' + x; } result = run();",
    "var k = 3; function f(a) { return a * k; } function run() { var s = f(1); for (var i = 0; i < 8; i++) "
    "{ s = f(i) & 1023; k = k + 1; } return '' + s + ',' + k; } result = run();",
    "function f(a, b) { return a * 2 + b; } function run() { var s = 0; var t = 1; for (var i = 0; i < 8; i++) "
    "{ s = f(s & 1023, t); t = t + 0.5; } return '' + s + ',' + t; } result = run();",
    "function f(a, b) { return a * 2 + b; } function run() { var s = 1; for (var i = 0; i < 10; i++) "
    "{ s = f(s, i) & 1023; } s = 0.5; for (var i = 0; i < 3; i++) { s = f(s, i); } return s; } result = run();",
    "function f(a, b) { return a * 2 + b; } function run() { var s = 1; var h = 2; for (var i = 0; i < 10; i++) "
    "{ s = f(s, i) + h; h = h * 0.5; } return '' + s + ',' + h; } result = run();",
    "function f(a, b) { return a * b + 9223372036854775807; } function run() { var s = 3; "
    "for (var i = 0; i < 6; i++) { s = f(s, i + 7); } return s; } result = run();",
    "function f(a, b) { return a / b + a % b; } function run() { var s = 0; for (var i = 0; i < 8; i++) "
    "{ s = f(s + 100, 4 - i); } return s; } result = run();",
    "function f(a, b) { return a + b; } function run() { var s = 0; var r = 0; try { for (var i = 0; i < 8; i++) "
    "{ var k = i * 2; s = f(s, k) % (i - 5); r = r + s; } } catch (e) { r = -r; } return '' + s + ',' + r; } "
    "result = run();",
    "function f(a, b) { return a + b; } function run() { var s = 0; for (var i = 0; i < 8; i++) { var k = i * 2; "
    "s = f(s, k) & 255; s = s * 3; } return s; } result = run();",
    "function g(n) { return n < 2 ? n : g(n - 1) + g(n - 2); } function run() { var s = 0; "
    "for (var i = 0; i < 10; i++) { s = g(i & 7) + s; } return s; } result = run();",
    "function g(n) { return n + g(n - 1); } function run() { var s = 0; for (var i = 0; i < 3; i++) { s = g(i); } "
    "return s; } result = run();",
    "function f(int a, b) { return a + b; } function run() { var s = f(1, 1); for (var i = 0; i < 6; i++) "
    "{ s = f(s & 255, i); } return s; } result = run();",
    "function f(a, b) { return a + b; } function run() { int s = 0; for (var i = 0; i < 6; i++) "
    "{ s = f(s, i) * 1000003; } byte t = 0; for (var i = 0; i < 6; i++) { t = f(t, 100); } "
    "return '' + s + ',' + t; } result = run();",
    "function mk() { var z = 9; return function(a, b) { return a - b * 3; }; } var f = mk(); function run() "
    "{ var s = 7; for (var i = 0; i < 9; i++) { s = f(s, i) & 2047; } return s; } result = run();",
    "function f(a, b, c) { return a - b + c; } function run() { var s = 0; var i = 0; while (i < 40) "
    "{ s = f(i, s, 3) * 2 - 1; i++; } return s; } result = run();",
    "function f(a, a2) { return a * 10 + a2; } function run() { var s = 0; for (var i = 0; i < 4; i++) "
    "{ s = f(i, s) % 1000; } return s; } result = run();",
    "function f() { return 7 * 6; } function run() { var s = 0; for (var i = 0; i < 4; i++) { s = f() + i; } "
    "return s; } result = run();",
    "function f(a, b) { return (a << b) >>> 3; } function run() { var s = 1; for (var i = 0; i < 70; i++) "
    "{ s = f(s | 1, i) ^ i; } return s; } result = run();",
    "function run() { var f = function(a) { return a * 5 + 1; }; var s = 0; for (var i = 0; i < 6; i++) "
    "{ s = f(s) & 1023; } return s; } result = run();",
    "function f(a, b) { return a + b; } function run() { var f2 = 0; var s = 0; for (var i = 0; i < 6; i++) "
    "{ s = f(s, f(i, 1)); f2 = f2 + 1; } return '' + s + f2; } result = run();",
    // The same calls at the top level, where the loops' names are globals.
    "function mix(a, b, c) { return (a * 31 + b) ^ c; } var s = 0; for (var i = 0; i < 300; i++) "
    "{ s = mix(s & 65535, i & 255, i); } result = s;",
    "var f = function(a, b) { return a * 3 + b; }; var s = 1; for (var i = 0; i < 8; i++) { s = f(s, i) & 4095; } "
    "var t = s; f = function(a, b) { return a - b * 2; }; for (var i = 0; i < 8; i++) { s = f(s, i) & 4095; } "
    "result = '' + t + ',' + s;",
    "function f(a) { return a + 1; } var s = 0; for (var i = 0; i < 5; i++) { s = f(s); } var t = s; "
    "function f(a) { return a * 2; } for (var i = 0; i < 5; i++) { s = f(s); } result = '' + t + ',' + s;",
    "var f = function(a, b) { return a + b; }; var g = function(a, b) { return a * b + 1; }; var s = 1; "
    "for (var i = 0; i < 10; i++) { s = f(s, i) & 4095; if (i == 4) { f = g; } } result = s;",
    "var f = function(a, b) { return a + b; }; function swap() { f = function(a, b) { return a * b + 1; }; return 0; } "
    "var s = 1; var z = 0; for (var i = 0; i < 10; i++) { s = f(s, i) & 4095; z = swap(); } result = s;",
    "function f(a, b = 5) { return a + b; } var s = 0; for (var i = 0; i < 6; i++) { s = f(s & 1023); } var t = s; "
    "for (var i = 0; i < 6; i++) { s = f(s & 1023, i); } result = '' + t + ',' + s;",
    "function f(a, b) { return a + 1; } var s = 0; for (var i = 0; i < 3; i++) { s = f(s); } result = s;",
    "function f(a) { return a + 1; } var s = 0; for (var i = 0; i < 3; i++) { s = f(s, i); } result = s;",
    "var a = 100; function f(a, b) { return a * 2 + b; } var s = 0; for (var i = 0; i < 20; i++) "
    "{ s = f(i, a) & 65535; a = a + 3; } result = '' + s + ',' + a;",
    "function f(a, b) { a = a + b; return a * 2; } var x = 4; var s = 0; for (var i = 0; i < 6; i++) "
    "{ s = f(x, i) & 1023; } result = '' + s + ',' + x;",
    "function f(a) { return a += 3; } var x = 4; var s = 0; for (var i = 0; i < 6; i++) { s = f(x) + i; } "
    "result = '' + s + ',' + x;",
    "var k = 3; function f(a) { return a * k; } var s = 0; for (var i = 0; i < 8; i++) { s = f(i) & 1023; k = k + 1; } "
    "result = '' + s + ',' + k;",
    "function f(a, b) { return a * 2 + b; } var s = 0; var t = 1; for (var i = 0; i < 8; i++) "
    "{ s = f(s & 1023, t); t = t + 0.5; } result = '' + s + ',' + t;",
    "function f(a, b) { return a * 2 + b; } var s = 1; for (var i = 0; i < 10; i++) { s = f(s, i) & 1023; } "
    "s = 0.5; for (var i = 0; i < 3; i++) { s = f(s, i); } result = s;",
    "function f(a, b) { return a * 2 + b; } var s = 1; var h = 2; for (var i = 0; i < 10; i++) "
    "{ s = f(s, i) + h; h = h * 0.5; } result = '' + s + ',' + h;",
    "function f(a, b) { return a * b + 9223372036854775807; } var s = 3; for (var i = 0; i < 6; i++) "
    "{ s = f(s, i + 7); } result = s;",
    "function f(a, b) { return a / b + a % b; } var s = 0; for (var i = 0; i < 8; i++) { s = f(s + 100, 4 - i); } "
    "result = s;",
    "function f(a, b) { return a + b; } var s = 0; for (var i = 0; i < 8; i++) { var k = i * 2; s = f(s, k) % (i - 5); } "
    "result = s;",
    "function f(a, b) { return a + b; } var s = 0; for (var i = 0; i < 8; i++) { var k = i * 2; s = f(s, k) & 255; "
    "s = s * 3; } result = s;",
    "function g(n) { return n < 2 ? n : g(n - 1) + g(n - 2); } var s = 0; for (var i = 0; i < 10; i++) "
    "{ s = g(i & 7) + s; } result = s;",
    "function g(n) { return n + g(n - 1); } var s = 0; for (var i = 0; i < 3; i++) { s = g(i); } result = s;",
    "function f(int a, b) { return a + b; } var s = 0; for (var i = 0; i < 6; i++) { s = f(s & 255, i); } result = s;",
    "function f(a, b) { return a + b; } int s = 0; for (var i = 0; i < 6; i++) { s = f(s, i) * 1000003; } "
    "byte t = 0; for (var i = 0; i < 6; i++) { t = f(t, 100); } result = '' + s + ',' + t;",
    "function mk() { var z = 9; return function(a, b) { return a - b * 3; }; } var f = mk(); var s = 7; "
    "for (var i = 0; i < 9; i++) { s = f(s, i) & 2047; } result = s;",
    "function f(a, b, c) { return a - b + c; } var s = 0; var i = 0; while (i < 40) { s = f(i, s, 3) * 2 - 1; i++; } "
    "result = s;",
    "function f(a, a2) { return a * 10 + a2; } var s = 0; for (var i = 0; i < 4; i++) { s = f(i, s) % 1000; } "
    "result = s;",
    "function f() { return 7 * 6; } var s = 0; for (var i = 0; i < 4; i++) { s = f() + i; } result = s;",
    "function f(a, b) { return (a << b) >>> 3; } var s = 1; for (var i = 0; i < 70; i++) { s = f(s | 1, i) ^ i; } "
    "result = s;",
    // msite20: script methods called as statements at one site, call after
    // call: the value a call returns (an object with a finalizer) let go of
    // at once, objects with a member of the method's name and without in
    // turn, the receiver replaced by objects of other classes (a subclass
    // calling its base's method) and by a map whose method replaces itself
    // and which gains a member, a body that keeps `this` and raises, a
    // method whose object is replaced inside the body, and a call as the
    // loop's only statement.
    "var log = ''; class P { var v = 0; function finalize() { log = log + 'f' + v + ','; } }\n"
    "class M { var k = 0; function make() { k = k + 1; var p = new P(); p.v = k; return p; } }\n"
    "var maker = new M(); for (var i = 0; i < 3; i++) { maker.make(); log = log + 'i' + i + ','; } result = log;",
    "class A { var n = 0; function add(k) { n = n + k; return n; } } class H { var add = 7; var n = 0; }\n"
    "var s = ''; var c = null; for (var i = 0; i < 6; i++) { c = i % 3 == 1 ? new H() : new A();\n"
    "try { c.add(2); s = s + c.n + ','; } catch (e) { s = s + e + ','; } } result = s;",
    "class A { var n = 0; function add(k) { n = n + k; return n; } }\n"
    "class B extends A { function add(k) { super.add(k * 10); return n; } }\n"
    "class D { var n = 5; var m = 1; function add(k) { m = m * 2; n = n + m; return n; } }\n"
    "var c = new A(); var s = ''; for (var i = 0; i < 8; i++) { c.add(1); s = s + c.n + ','; if (i == 1) c = new B();\n"
    "if (i == 3) c = new D(); if (i == 5) c = {n: 0, add: function(k) { n = n + 100; }}; } result = s;",
    "var o = {n: 0}; o.add = function(k) { n = n + k; if (n > 2) { this.add = function(k) { n = n - k; }; "
    "this.extra = n; } };\n"
    "var s = ''; for (var i = 0; i < 6; i++) { o.add(1); s = s + o.n + ','; } result = s + o.extra;",
    "var saved = null; class C { var n = 0; function add(k) { n = n + k; saved = this; if (n > 3) throw 'big' + n; "
    "return n; } }\n"
    "var c = new C(); var s = ''; for (var i = 0; i < 6; i++) { try { c.add(1); s = s + c.n; } catch (e) {\n"
    "s = s + e; } s = s + (saved == c) + ','; if (i == 3) c = new C(); } result = s + saved.n;",
    "class C { var n = 0; function add(k) { n = n + k; if (n == 2) c = new C(); return n; } }\n"
    "var c = new C(); var first = c; var s = ''; for (var i = 0; i < 5; i++) { c.add(1); s = s + c.n + ','; }\n"
    "result = s + first.n;",
    "class C { var n = 0; function add(k) { n = n + k; return n; } } var c = new C(); var i = 0;\n"
    "while (i < 50) { c.add(i); i = i + 1; } var d = new C(); while (i < 60) { d.add(1); i = i + 1; }\n"
    "result = '' + c.n + ',' + d.n;",
    // map20: a body that declares its key from an element of an array and
    // reads and writes a map with it, run in the rounds on copies: the key
    // array's elements stored and the array replaced between loops and in
    // the loop; the receiver a script object, a typed map, a map literal
    // and maps of two kinds; keys that are numbers, null and texts made in
    // the loop; puts that add keys (one named as the map's own methods);
    // the key read after the loop and captured by a closure; a missing key;
    // values that turn Number or text, a divisor that reaches zero, a put
    // that is not the body's last statement, and a key read as arithmetic.
    "var keys = ['red', 'green', 'blue', 'cyan']; var m = new HashMap(); for (var i = 0; i < 4; i++) { m.put(keys[i], 0); }\n"
    "for (var r = 0; r < 3; r++) { for (var i = 0; i < 30; i++) { var k = keys[(i * 3) % 4]; m.put(k, m.get(k) + i % 5); }\n"
    "keys[r] = 'blue'; if (r == 1) { keys = ['cyan', 'red', 'cyan', 'green']; } }\n"
    "result = '' + m.get('red') + ',' + m.get('green') + ',' + m.get('blue') + ',' + m.get('cyan') + ',' + m.size();",
    "var keys = ['a', 'b', 'c']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); m.put('c', 3);\n"
    "for (var i = 0; i < 12; i++) { var k = keys[i % 3]; keys[(i + 1) % 3] = k; m.put(k, m.get(k) + i); }\n"
    "var t = ''; for (var i = 0; i < 3; i++) { t = t + keys[i] + m.get(keys[i]); } result = t;",
    "var keys = ['a', 'b', 'c']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); m.put('c', 3);\n"
    "for (var i = 0; i < 12; i++) { var k = keys[i % 3]; m.put(k, m.get(k) + i); if (i == 5) keys = ['c', 'c', 'c']; }\n"
    "result = '' + m.get('a') + m.get('b') + m.get('c');",
    "class G { var n = 0; function get(k) { n = n + 1; return n; } function put(k, v) { n = n + v; } }\n"
    "var keys = ['a', 'b']; var s = ''; for (var j = 0; j < 6; j++) { var m; if (j == 1) { m = new G(); }\n"
    "else if (j == 2) { m = new HashMap<int>(); m.put('a', 1); m.put('b', 2); } else if (j == 3) { m = {a: 5, b: 6}; }\n"
    "else if (j == 4) { m = new HashMap<String>(); m.put('a', 'x'); m.put('b', 'y'); }\n"
    "else { m = new HashMap(); m.put('a', 3); m.put('b', 4); }\n"
    "for (var i = 0; i < 10; i++) { var k = keys[i % 2]; m.put(k, m.get(k) + i % 3); } s = s + m.get('a') + ',' + m.get('b') + ';'; }\n"
    "result = s;",
    "var keys = [1, null, 'a', 2.5, '', 'null']; var m = new HashMap(); m.put('1', 10); m.put('a', 20); m.put('null', 30);\n"
    "m.put('2.5', 40); m.put('', 50); var s = ''; for (var i = 0; i < 12; i++) { var k = keys[i % 6]; m.put(k, m.get(k) + i); }\n"
    "result = '' + m.get('1') + ',' + m.get('a') + ',' + m.get('null') + ',' + m.get('2.5') + ',' + m.get('') + ',' + m.size();",
    "var keys = ['p', 'q']; var m = new HashMap(); m.put('p', 0); m.put('q', 0); m.put('p0', 0); m.put('q1', 0);\n"
    "for (var r = 0; r < 4; r++) { keys[r % 2] = keys[r % 2] + r % 2; for (var i = 0; i < 10; i++) { var k = keys[i % 2];\n"
    "m.put(k, m.get(k) + i); } } result = '' + m.get('p') + ',' + m.get('q') + ',' + m.get('p0') + ',' + m.get('q1') + ',' + keys[0] + keys[1];",
    "var keys = []; for (var i = 0; i < 20; i++) { keys.push('n' + i); } var m = new HashMap(); m.put('base', 1);\n"
    "for (var i = 0; i < 20; i++) { var k = keys[i]; m.put(k, m.get('base') + i * 2); }\n"
    "var t = 0; for (var i = 0; i < 20; i++) { t = t + m.get(keys[i]); } result = '' + t + ',' + m.size();",
    "var keys = ['x', 'y', 'get', 'z', 'put']; var m = new HashMap(); m.put('base', 1); var s = '';\n"
    "for (var i = 0; i < 5; i++) { var k = keys[i]; m.put(k, m.get('base') + i); s = s + i; } result = '' + m.size() + s;",
    "var keys = ['x', 'y', 'put', 'z']; var m = new HashMap(); m.put('base', 1);\n"
    "for (var i = 0; i < 4; i++) { var k = keys[i]; m.put(k, m.get('base') + i); } result = '' + m.size() + m.get('z');",
    "var keys = ['a', 'b']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); var k = 'z';\n"
    "function f() { for (var i = 0; i < 6; i++) { var k = keys[i % 2]; m.put(k, m.get(k) + i); } return k; }\n"
    "var g = f(); for (var i = 0; i < 6; i++) { var k = keys[i % 2]; m.put(k, m.get(k) + 1); }\n"
    "result = '' + g + ',' + k + ',' + m.get('a') + ',' + m.get('b');",
    "var keys = ['a', 'b']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); var fs = [];\n"
    "for (var i = 0; i < 4; i++) { var k = keys[i % 2]; m.put(k, m.get(k) + 1); fs[i] = function() { return k; }; }\n"
    "result = '' + fs[0]() + fs[3]() + m.get('a') + m.get('b');",
    "var keys = ['a', 'b', 'nope']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); var s = 0;\n"
    "for (var i = 0; i < 6; i++) { var k = keys[i % 3]; m.put(k, m.get(k) + 1); s = s + 1; } result = s;",
    "var keys = ['a', 'b', 'nope']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); var s = '';\n"
    "try { for (var i = 0; i < 6; i++) { var k = keys[i % 3]; m.put(k, m.get(k) + 1); } } catch (e) { s = '' + e; }\n"
    "result = s + m.get('a') + m.get('b');",
    "var keys = ['a', 'b', 'c']; var m = new HashMap(); m.put('a', 1); m.put('b', 0.5); m.put('c', 'x');\n"
    "for (var i = 0; i < 9; i++) { var k = keys[i % 3]; m.put(k, m.get(k) + i % 4); }\n"
    "result = '' + m.get('a') + ',' + m.get('b') + ',' + m.get('c');",
    "var keys = ['a', 'b']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); var z = 1; var s = '';\n"
    "try { for (var i = 0; i < 9; i++) { z = (i + 1) % 4; var k = keys[i % 2]; m.put(k, m.get(k) + i % z); } }\n"
    "catch (e) { s = '' + e; } result = s + ',' + z + ',' + m.get('a') + ',' + m.get('b');",
    "var keys = ['a', 'b']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); var s = 0;\n"
    "for (var i = 0; i < 8; i++) { var k = keys[i % 2]; m.put(k, m.get(k) + i); s += i; }\n"
    "for (var i = 0; i < 8; i++) { var k = keys[i % 2]; m.put(k, m.get(k) + k); }\n"
    "result = '' + s + ',' + m.get('a') + ',' + m.get('b');",
    "var keys = ['a', 'b']; var m = new HashMap(); var n = new HashMap(); m.put('a', 1); m.put('b', 2); n.put('a', 10); n.put('b', 20);\n"
    "for (var i = 0; i < 8; i++) { var k = keys[i % 2]; n.put(k, m.get(k) + i * 3); }\n"
    "for (var i = 0; i < 8; i++) { var k = keys[i % 2]; m.put('a', n.get(k) - i); }\n"
    "var q = [1, 2]; for (var i = 0; i < 4; i++) { var k = keys[i % 2]; q.put(k, m.get(k) + 1); }\n"
    "result = '' + m.get('a') + ',' + m.get('b') + ',' + n.get('a') + ',' + n.get('b');",
    "var keys = ['a', 'b']; var m = new HashMap(); m.put('a', 9007199254740990); m.put('b', -5);\n"
    "for (var i = 0; i < 6; i++) { var k = keys[i % 2]; m.put(k, m.get(k) + i * 2147483647); }\n"
    "for (var i = 0; i < 6; i++) { var k = keys[i % 2]; m.put(k, m.get(k) - i % -4); }\n"
    "result = '' + m.get('a') + ',' + m.get('b');",
    "var keys = ['a', 'b']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); var s = 0;\n"
    "var h = 0.5; for (var i = 0; i < 8; i++) { var k = keys[i % 2]; m.put(k, m.get(k) + 1); if (i == 3) s = s + h; }\n"
    "var t = new HashMap<String>(); t.put('a', 'x'); t.put('b', 'y'); var e = '';\n"
    "try { for (var i = 0; i < 4; i++) { var k = keys[i % 2]; t.put(k, m.get(k) + i); } } catch (x) { e = '' + x; }\n"
    "result = '' + s + ',' + m.get('a') + ',' + m.get('b') + ',' + t.get('a') + ',' + e;",
    "var flog = ''; var fi = 0; class F { function finalize() { flog = flog + fi + ';'; } }\n"
    "var keys = ['a', 'b']; var m = new HashMap(); var n = new HashMap(); n.put('a', 1); n.put('b', 2);\n"
    "m.put('a', new F()); m.put('b', new F()); for (var i = 0; i < 6; i++) { fi = fi + 1; var k = keys[i % 2]; m.put(k, n.get(k) + i); }\n"
    "m.put('a', new F()); for (fi = 0; fi < 4; fi++) { var k = keys[fi % 2]; m.put(k, m.get(k) + fi); }\n"
    "result = flog + m.get('a') + ',' + m.get('b');",
    // minl20: a loop's method statement `o.m(args);` on script objects whose
    // methods store Integer arithmetic into their own members, the loops in
    // functions: members read after the loop, the receiver replaced inside
    // it, two receivers of one class and one object under two names, a
    // member or an argument turning Number inside a round, a global read by
    // the method, shadowing parameters and locals, a division by zero, typed
    // members, subclasses and the method's value used
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var c = new "
    "Counter(); var i = 0; while (i < 1000) { c.add(i & 7); i = i + 1; } return '' + c.n + ',' + i; } "
    "result = run();",
    "class Pair { var n = 1; var m = 0; function add(k) { n = n * 3 + k; m += n & 15; return m; } "
    "function sum() { return n + m; } } function run() { var p = new Pair(); for (var i = 0; i < 30; i++) "
    "{ p.add(i); n = 0; } return '' + p.n + ',' + p.m + ',' + p.sum(); } var n = 5; result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } class Down { var n = 100; "
    "function add(k) { n = n - k; return n; } } function run() { var a = new Counter(); var b = new "
    "Down(); var c = a; for (var i = 0; i < 20; i++) { c.add(i); if (i == 9) { c = b; } } return '' + a.n "
    "+ ',' + b.n; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var a = new "
    "Counter(); var c = a; for (var i = 0; i < 20; i++) { c.add(i); if (i == 9) { c = new Counter(); } } "
    "return '' + a.n + ',' + c.n; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } class Other { var n = 7; "
    "function add(k) { return k; } } function run() { var c = new Counter(); for (var i = 0; i < 6; i++) "
    "{ c.add(i); } var t = c.n; c = new Other(); for (var i = 0; i < 6; i++) { c.add(i); } return '' + t "
    "+ ',' + c.n; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var a = new "
    "Counter(); var b = new Counter(); for (var i = 0; i < 10; i++) { a.add(i); b.add(2); } return '' + "
    "a.n + ',' + b.n; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var a = new "
    "Counter(); var b = a; for (var i = 0; i < 10; i++) { a.add(i); b.add(1); } return '' + a.n + ',' + "
    "b.n; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } function go() { var c = this; "
    "for (var i = 0; i < 10; i++) { c.add(i); n = n + 1; } return n; } } function run() { var c = new "
    "Counter(); return '' + c.go() + ',' + c.n; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var a = new "
    "Counter(); var h = 1; for (var i = 0; i < 10; i++) { a.add(h); if (i == 4) { h = 0.5; } } return "
    "a.n; } result = run();",
    "class Two { var n = 0; var m = 0; function add(k) { n = n + 1; m = m + k; return n; } } function "
    "run() { var a = new Two(); var h = 1; for (var i = 0; i < 10; i++) { a.add(h); if (i == 4) { h = "
    "0.5; } } return '' + a.n + ',' + a.m; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var a = new "
    "Counter(); for (var i = 0; i < 4; i++) { a.add(1); } a.n = 0.25; for (var i = 0; i < 4; i++) { "
    "a.add(1); } return a.n; } result = run();",
    "var g = 3; class Scaled { var n = 0; function add(k) { n = n + k * g; return n; } } function run() { "
    "var a = new Scaled(); for (var i = 0; i < 10; i++) { a.add(i); g = g + 1; } return '' + a.n + ',' + "
    "g; } result = run();",
    "class Shadow { var n = 5; function add(n) { n = n + 1; return n; } } function run() { var a = new "
    "Shadow(); for (var i = 0; i < 10; i++) { a.add(i); } return a.n; } result = run();",
    "class Local { var n = 5; function add(k) { var n = k; n = n + 1; return n; } } function run() { var "
    "a = new Local(); for (var i = 0; i < 10; i++) { a.add(i); } return a.n; } result = run();",
    "class Div { var n = 1000; var m = 0; function add(k) { m = m + 1; n = n / k; return n; } } function "
    "run() { var a = new Div(); try { for (var i = 3; i > -3; i--) { a.add(i); } } catch (e) { } return "
    "'' + a.n + ',' + a.m; } result = run();",
    "class Wide { int n = 2147483600; function add(k) { n = n + k; } } function run() { var a = new "
    "Wide(); for (var i = 0; i < 10; i++) { a.add(20); } return a.n; } result = run();",
    "class Bump { var n = 0; function add(k) { n += k; n *= 3; n %= 1000003; } } function run() { var a = "
    "new Bump(); for (var i = 0; i < 40; i++) { a.add(i); } return a.n; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } class Sub extends Counter { } "
    "function run() { var b = new Sub(); for (var i = 0; i < 10; i++) { b.add(i); } return b.n; } result "
    "= run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } class Twice extends Counter { "
    "function add(k) { n = n + 2 * k; return n; } } function run() { var a = new Counter(); var b = new "
    "Twice(); for (var i = 0; i < 10; i++) { a.add(i); b.add(i); } return '' + a.n + ',' + b.n; } result "
    "= run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var a = new "
    "Counter(); var s = 0; for (var i = 0; i < 10; i++) { s = a.add(i) * 2; } return '' + s + ',' + a.n; "
    "} result = run();",
    // clos20: a closure whose body stores Integer arithmetic to its captured
    // names, called in a loop in a function: the names read after the loop,
    // changed by another closure of the scope, two closures of one scope and
    // one closure twice a round, the maker's own loop, the closure replaced,
    // a maker's parameter stored, overflow, a division by zero under try and
    // a captured name turned Number.
    "function counter(step) { var n = 0; return function() { n += step; return n; }; } function run() { "
    "var next = counter(3); var s = 0; for (var i = 0; i < 300; i++) { s = next() & 1023; } "
    "return '' + s + ',' + next(); } result = run();",
    "var peek = 0; function counter(step) { var n = 5; peek = function() { return n; }; return function() { n = n * 3 + step; "
    "return n & 65535; }; } function run() { var next = counter(7); var s = 0; for (var i = 0; i < 50; i++) "
    "{ s = next() + i; } return '' + s + ',' + peek(); } result = run();",
    "function counter(step) { return function() { step += 2; return step; }; } function run() { "
    "var next = counter(1); var s = 0; for (var i = 0; i < 40; i++) { s = next() * 2 + s; } "
    "return '' + s + ',' + next(); } result = run();",
    "var bump = 0; function pair() { var n = 1; bump = function() { n = n * 2 + 1; return n & 255; }; return function() "
    "{ n += 3; return n; }; } function run() { var next = pair(); var s = 0; var t = 0; "
    "for (var i = 0; i < 30; i++) { s = next() & 4095; t = bump() + t; } return '' + s + ',' + t + ',' + next(); } "
    "result = run();",
    "function counter(step) { var n = 0; return function() { n += step; return n; }; } function run() { "
    "var next = counter(2); var s = 0; var t = 0; for (var i = 0; i < 20; i++) { s = next() + 1; t = next() - s; } "
    "return '' + s + ',' + t + ',' + next(); } result = run();",
    "var reset = 0; function pair() { var n = 0; reset = function() { n = 100; return n; }; return function() { n += 1; "
    "return n; }; } function run() { var next = pair(); var s = 0; for (var i = 0; i < 30; i++) "
    "{ s = next() + s; if (i % 7 == 0) { reset(); } } return '' + s + ',' + next(); } result = run();",
    "function run() { var n = 0; var next = function() { n += 4; return n; }; var s = 0; "
    "for (var i = 0; i < 25; i++) { s = next() + n; } return '' + s + ',' + n; } result = run();",
    "function counter(step) { var n = 0; return function() { n += step; return n; }; } function run() { "
    "var next = counter(3); var other = counter(100); var s = 0; for (var i = 0; i < 30; i++) "
    "{ s = next() + s; if (i == 10) { next = other; } } return '' + s + ',' + next(); } result = run();",
    "function counter(step) { var n = 0; return function() { n += step; return n; }; } function run() { "
    "var a = counter(3); var b = counter(5); var next = a; var s = 0; for (var r = 0; r < 2; r++) { "
    "for (var i = 0; i < 10; i++) { s = next() + s; } next = b; } return '' + s + ',' + a() + ',' + b(); } "
    "result = run();",
    "function counter(step) { var n = 1; return function() { n = n * 1000003 + step; return n; }; } "
    "function run() { var next = counter(11); var s = 0; for (var i = 0; i < 40; i++) { s = next() ^ s; } "
    "return '' + s + ',' + next(); } result = run();",
    "var peek = 0; function counter() { var n = 0; var k = 5; peek = function() { return '' + n + ',' + k; }; "
    "return function() { n += 1; k = k - 1; return n / k; }; } function run() { var next = counter(); "
    "var s = 0; var r = 0; try { for (var i = 0; i < 9; i++) { r = r + 1; s = next() + s; } } catch (e) "
    "{ r = -r; } return '' + s + ',' + r + ',' + peek(); } result = run();",
    "var half = 0; function counter() { var n = 1; half = function() { n = n / 2.0; return 0; }; return function() "
    "{ n += 3; return n; }; } function run() { var next = counter(); var s = 0; for (var i = 0; i < 6; i++) "
    "{ s = next() + s; } half(); for (var i = 0; i < 4; i++) { s = next() + s; } return '' + s + ',' + next(); } "
    "result = run();",
    "function counter() { var n = 0; var d = 1.5; return function() { n += 1; return n + d; }; } "
    "function run() { var next = counter(); var s = 0; for (var i = 0; i < 6; i++) { s = next() & 255; } "
    "return s; } result = run();",
    // rmeth21: a method statement run inline in the rounds in registers, the
    // loops in functions: program 2's loop, the loop's own statements reading
    // the member, a member stored twice and one read alone, literal and name
    // arguments mixed, returns that divide by zero after the stores, one loop
    // on receivers of three classes in turn, members whose Integers other
    // names hold, a loop name like the member, a closure inline beside it,
    // wrapping past 64 bits, a block that declares and one with an if, a
    // loop whose test is of a Number, a receiver turned null, a missing
    // argument and a member turned String between loops.
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var c = new "
    "Counter(); var i = 0; while (i < 1000) { c.add(1); i = i + 1; } return '' + c.n + ',' + i; } result = "
    "run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var c = new "
    "Counter(); var s = 0; for (var i = 0; i < 20; i++) { c.add(i); s = s + c.n; } return '' + s + ',' + c.n; "
    "} result = run();",
    "class Twice { var n = 1; function add(k) { n = n * 2; n = n + k; return n; } } function run() { var c = "
    "new Twice(); for (var i = 0; i < 10; i++) { c.add(i); } return c.n; } result = run();",
    "class Scale { var f = 3; var n = 0; function add(k) { n = n + k * f; } } function run() { var c = new "
    "Scale(); for (var i = 0; i < 10; i++) { c.add(i); } return '' + c.n + ',' + c.f; } result = run();",
    "class Mix { var n = 0; var m = 7; function add(a, b) { n = n + a * b; m = m - a + b; return m; } } "
    "function run() { var c = new Mix(); for (var i = 0; i < 10; i++) { c.add(i, 3); } var d = new Mix(); for "
    "(var i = 0; i < 10; i++) { d.add(2, i); } return '' + c.n + ',' + c.m + ',' + d.n + ',' + d.m; } result "
    "= run();",
    "class R { var n = 0; function add(k) { n = n + 1; return 100 / k; } } function run() { var c = new R(); "
    "try { for (var i = 3; i > -3; i--) { c.add(i); } } catch (e) { } return c.n; } result = run();",
    "class R { var n = 0; function add(k) { n = n + 1; return 100 / k; } } function run() { var c = new R(); "
    "try { for (var i = 10; i >= 0; i--) { c.add(i); } } catch (e) { } return c.n; } result = run();",
    "class Div { var n = 0; var m = 0; function add(k) { m = m + 1; n = n + 100 / k; } } function run() { "
    "var c = new Div(); try { for (var i = 10; i >= 0; i--) { c.add(i); } } catch (e) { } return '' + c.n + "
    "',' + c.m; } result = run();",
    "class Q { var n = 5; function add(k) { return 10 / k; } } function run() { var c = new Q(); var i = 10; "
    "try { while (i >= 0) { c.add(i); i = i - 1; } } catch (e) { } return '' + i + ',' + c.n; } result = "
    "run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } class Down { var n = 100; function "
    "add(k) { n = n - k; return n; } } function run(c) { for (var i = 0; i < 10; i++) { c.add(i); } return "
    "c.n; } result = '' + run(new Counter()) + ',' + run(new Down()) + ',' + run(new Counter());",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } class Twice extends Counter { "
    "function add(k) { n = n + 2 * k; return n; } } function run(c) { for (var i = 0; i < 10; i++) { "
    "c.add(i); } return c.n; } result = '' + run(new Counter()) + ',' + run(new Twice()) + ',' + run(new "
    "Counter());",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var c = new "
    "Counter(); c.add(5); var t = c.n; var r = c.add(1); for (var i = 0; i < 10; i++) { c.add(1); } return '' "
    "+ t + ',' + r + ',' + c.n; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var c = new "
    "Counter(); var n = 0; for (var i = 0; i < 10; i++) { c.add(i); n = n + 2; } return '' + c.n + ',' + n; } "
    "result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var k = 0; var "
    "next = function() { k += 1; return k; }; var c = new Counter(); var s = 0; for (var i = 0; i < 10; i++) "
    "{ c.add(i); s = next() + s; } return '' + s + ',' + k + ',' + c.n; } result = run();",
    "class Big { var n = 1; function add(k) { n = n * 1000003 + k; } } function run() { var c = new Big(); "
    "for (var i = 0; i < 40; i++) { c.add(i); } return c.n; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var c = new "
    "Counter(); for (var i = 0; i < 10; i++) { var t = i * 2; c.add(t); } return c.n; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var c = new "
    "Counter(); var s = 0; for (var i = 0; i < 10; i++) { c.add(i); if (i == 5) { s = s + 1; } } return '' + "
    "c.n + ',' + s; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var c = new "
    "Counter(); var t = 0.5; while (t < 10) { c.add(1); t = t + 1; } return '' + c.n + ',' + t; } result = "
    "run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var c = new "
    "Counter(); var r = 0; try { for (var i = 0; i < 10; i++) { c.add(i); r = r + 1; if (i == 3) { c = null; "
    "} } } catch (e) { r = -r; } return '' + r; } result = run();",
    "class Pair { var n = 0; function add(a, b) { n = n + a + b; return n; } } function run() { var c = new "
    "Pair(); var r = 'none'; try { for (var i = 0; i < 5; i++) { c.add(i); } } catch (e) { r = 'raised'; } "
    "return '' + c.n + ',' + r; } result = run();",
    "class Counter { var n = 0; function add(k) { n = n + k; return n; } } function run() { var c = new "
    "Counter(); for (var i = 0; i < 6; i++) { c.add(i); } c.n = 'x'; var r = 'none'; try { for (var i = 0; i "
    "< 3; i++) { c.add(1); } } catch (e) { r = 'raised'; } return '' + c.n + ',' + r; } result = run();",
    // names21: loops whose names are a call's parameters, locals a closure
    // captured, globals read and stored (in a function and at the top level)
    // and receivers inside an argument, each loop run more than once; and
    // the loops that must give way: a parameter the loop turns Number, a
    // typed parameter, a captured local or parameter the closure called in
    // the loop changes, a global a function the loop calls changes or turns
    // Number, a class declared by a function the loop calls, recursion from
    // the loop, a receiver named like a class, a loop that raised in try.
    "function fill(t, m) { var s = 0; for (var i = 0; i < m; i++) { s += i & t; } return s; } "
    "result = '' + fill(3, 50) + ',' + fill(7, 9) + ',' + fill(1, 0);",
    "function grow(n, k) { for (var i = 0; i < k; i++) { n = n * 3 + i; } return n; } "
    "result = '' + grow(1, 10) + ',' + grow(2, 0) + ',' + grow(-5, 3);",
    "function turn(n, k) { var i = 0; while (i < k) { n = n + i; if (i == 4) n = n * 0.5; i++; } return n; } "
    "result = '' + turn(3, 9) + ',' + turn(3, 4);",
    "function f(int n) { for (var i = 0; i < 5; i++) { n = n + i * 1000000000; } return n; } "
    "result = '' + f(3) + ',' + f(2147483000);",
    "function count(m, step) { var i = 0; var s = 0; while (i < m) { s = s + step; i = i + step; } "
    "return '' + s + ',' + i; } result = count(100, 7) + ';' + count(5, 1);",
    "function run(k) { var n = 0; var peek = function() { return n; }; var s = 0; for (var i = 0; i < k; i++) "
    "{ n += i & 3; s = s + n; } return '' + s + ',' + peek(); } result = run(30) + ';' + run(3);",
    "function run() { var n = 1; var bump = function() { n = n * 2; return n & 1023; }; var s = 0; var t = 0; "
    "for (var i = 0; i < 12; i++) { s = s + n; t = bump() + t; } return '' + s + ',' + t + ',' + n; } "
    "result = run() + ';' + run();",
    "function run(n) { var bump = function() { n = n + 100; return n & 7; }; var s = 0; var t = 0; "
    "for (var i = 0; i < 6; i++) { s = s + n; t = bump() + t; } return '' + s + ',' + t + ',' + n; } "
    "result = run(1) + ';' + run(5);",
    "function run() { var n = 3; var half = function() { n = n / 2.0; return 1; }; var s = 0; "
    "for (var i = 0; i < 8; i++) { n = n + 1; s = half() + s; s = s + n; } return '' + s + ',' + n; } "
    "result = run();",
    "var k = 3; function h(m) { var s = 0; for (var i = 0; i < m; i++) { s += i & k; } return s; } "
    "result = '' + h(40) + ',' + h(7); k = 12; result = result + ',' + h(40);",
    "var total = 0; function add(m) { for (var i = 0; i < m; i++) { total += i & 7; } return total; } "
    "result = '' + add(40) + ',' + add(3) + ',' + total;",
    "var g = 1; function set(v) { g = v; return v; } function run() { var s = 0; var t = 0; "
    "for (var i = 0; i < 10; i++) { s = s + g; t = set(i * 2) + t; } return '' + s + ',' + t + ',' + g; } "
    "result = run() + ';' + run();",
    "var g = 1; function half() { g = g / 2.0; return 1; } function run() { var s = 0; "
    "for (var i = 0; i < 6; i++) { g = g + 1; s = half() + s; s = s + g; } return '' + s + ',' + g; } "
    "result = run();",
    "var s = 0; var t = 0; function mk() { class Qs { } return 1; } function run() { "
    "for (var i = 0; i < 6; i++) { s = s + i; t = mk() + t; } return '' + s + ',' + t; } result = run();",
    "var s = 0; var t = 0; function mk() { class s { } return 1; } for (var i = 0; i < 6; i++) "
    "{ s = s + i; t = mk() + t; } result = '' + s + ',' + t;",
    "var s = 0; var n = 0; for (var i = 0; i < 300; i++) { s = s + (i & 15); n += 2; } var w = 0; "
    "while (w < 50) { s = s - w; w = w + 1; } result = '' + s + ',' + n + ',' + w;",
    "var s = 0; for (var i = 0; i < 10; i++) { s = s + i; } for (var i = 0; i < 10; i++) { s = s - i * 2; } "
    "var big = 9223372036854775000; for (var i = 0; i < 10; i++) { big = big + 100; } result = '' + s + ',' + big;",
    "int c = 0; var s = 0; for (var i = 0; i < 20; i++) { c = c + 200000000; s = s + 1; } result = '' + c + ',' + s;",
    "function r(n, d) { if (d == 0) return 1; var s = 0; for (var i = 0; i < n; i++) { s = s + i * d; "
    "s = r(n, d - 1) + s; } return s; } result = '' + r(3, 3) + ',' + r(5, 1);",
    "var depth = 0; function r(n) { if (n < 0) return 0; var s = 0; for (var i = 0; i < 3; i++) { "
    "depth = depth + 1; s = s + depth; s = r(n - 1) + s; } return s; } result = '' + r(3) + ',' + depth;",
    "function t2(p, m, keys) { for (var i = 0; i < 6; i++) { var k = keys[i % 2]; p.put(k, m.get(k) + i); } "
    "return '' + p.get('a') + ',' + p.get('b'); } function run() { var m = new HashMap(); m.put('a', 1); "
    "m.put('b', 2); var p = new HashMap(); return t2(p, m, ['a', 'b']) + ';' + t2(m, m, ['b', 'a']); } "
    "result = run();",
    "class Box { function get(k) { return 100; } } function run() { var Box = new HashMap(); Box.put('a', 1); "
    "var p = new HashMap(); var keys = ['a']; for (var i = 0; i < 3; i++) { var k = keys[0]; "
    "p.put(k, Box.get(k) + i); } return p.get('a'); } result = run();",
    "function miss(d) { var s = 0; try { for (var i = 0; i < 6; i++) { s = s + 10 / (d - i); } } "
    "catch (e) { return 'at ' + s; } return 'none ' + s; } var r = ''; for (var j = 0; j < 3; j++) "
    "{ r = r + miss(3 + j) + ';'; } result = r + miss(100);",
    // gmeth21: calls and method calls on the general path: recursion deep
    // and past the depth limit (caught, then calls again), a throw inside a
    // method caught by its caller, a callee storing into a global its
    // caller reads, a subclass's method calling super, a callee that
    // declares locals and closures captured after it returned, fewer and
    // more arguments than parameters, methods on maps' closures and on a
    // class declared in a function, and a method that empties its object's
    // variable.
    "function d(n) { if (n == 0) return 0; return d(n - 1) + 1; } class R { function d(n) { if (n == 0) "
    "return 0; return this.d(n - 1) + 2; } } var r = new R(); result = '' + d(600) + ',' + r.d(300);",
    "function d(n) { return n == 0 ? 0 : d(n - 1) + 1; } class R { function d(n) { return n == 0 ? 0 : "
    "this.d(n - 1) + 1; } } var s = ''; try { d(5000); } catch (e) { s = s + 'deep:' + e; } try { new R().d(5000); } "
    "catch (e) { s = s + ',deep:' + e; } result = s + ',' + d(10) + ',' + new R().d(7);",
    "class A { var k = 0; function f(x) { k += 1; if (x % 3 == 2) throw 'big' + x; return x * 2; } } var a = new A(); "
    "var s = ''; for (var i = 0; i < 7; i++) { try { a.f(i); s = s + a.f(i) + ','; } catch (e) { s = s + e + ';'; } } "
    "result = s + a.k;",
    "var g = 0; class A { function bump(k) { g = g + k; return g; } } function add(k) { g = g * 2 + k; } "
    "var a = new A(); var s = ''; for (var i = 0; i < 5; i++) { a.bump(i); s = s + g + ','; add(i); "
    "s = s + g + ';'; } result = s;",
    "class A { var k = 3; function f(x) { return x * 10 + k; } } class B extends A { function f(x) { "
    "return super.f(x + 1) * 2; } } class C extends B { function f(x) { return super.f(x) + 1; } } "
    "var b = new B(); var c = new C(); var s = ''; for (var i = 0; i < 4; i++) { b.f(i); s = s + b.f(i) + ',' "
    "+ c.f(i) + ';'; } result = s;",
    "class M { function mk(k) { var n = k; var t = 'x'; var f = function() { n += 1; t = t + n; return t; }; "
    "return f; } } function mk2(k) { var a = k * 2; return function(j) { a += j; return a; }; } var m = new M(); "
    "var fs = []; for (var i = 0; i < 3; i++) { fs.push(m.mk(i)); m.mk(i); } var g = mk2(5); "
    "result = fs[0]() + fs[1]() + fs[0]() + fs[2]() + ',' + g(1) + ',' + g(2);",
    "class A { function f(a, b = 7) { return '' + a + ':' + b; } function v(a, ...) { return a + 1; } } "
    "function f(a, b = 'q', c = 2) { return '' + a + b + c; } var o = new A(); var s = ''; for (var i = 0; i < 3; i++) "
    "{ o.f(i); o.v(i, i, i); s = s + o.f(i) + ',' + o.f(i, i) + ',' + o.v(i, 1, 2) + ',' + f(i) + ',' "
    "+ f(i, i) + ';'; } result = s;",
    "var o = {}; function mk(step) { var n = 0; return function(k) { o.f = null; n += step + k; return n; }; } "
    "var s = ''; for (var i = 0; i < 3; i++) { o.f = mk(i); o.f(1); o.f = mk(i + 10); s = s + o.f(2) + ','; } "
    "result = s + (o.f == null);",
    "function mk(base) { class L { var q = 1; function get(x) { o = null; base += x + q; return base; } } "
    "return new L(); } var o; var s = ''; for (var i = 0; i < 3; i++) { o = mk(i * 10); o.get(1); o = mk(i); "
    "s = s + o.get(5) + ','; } result = s + (o == null);",
    // lit21: negative Integer literals in loops' conditions and stores:
    // countdowns to negative bounds with each comparison, negative steps
    // and store literals, a negation of a negation, the extreme Integer
    // written as arithmetic, subtraction written without spaces, Number
    // literals after a minus, and a name that is not an Integer.
    "function run() { var s = 0; for (var i = 5; i > -3; i--) { s = s + i * 3; } var t = 0; "
    "for (var j = 4; j >= -4; j -= 2) { t += j; } var w = 0; var k = 0; while (k != -5) { k--; w = w + k; } "
    "var q = 0; var m = -9; while (m < - -2) { m++; q += m; } var e = 0; var n = 3; while (n == -(-3)) "
    "{ n--; e++; } var z = 0; for (var c = -1; c >= -3; c--) { z += c; } return '' + s + ',' + t + ',' + w + "
    "',' + q + ',' + e + ',' + z; } result = run();",
    "function run() { var x = 3; var s = 0; var a = [0, 0, 0, 0]; var u = 10; for (var i = 0; i < 8; i++) "
    "{ x = x * -1; s += -2; s = s - -3; s = s + x * -5; s -= -1; a[1] = -7; u = -u; if (x < -2) { s += -100; } } "
    "var d = 0; for (var j = 20; j > -20; j += -3) { d = d + j; } return '' + x + ',' + s + ',' + a[1] + ',' + u + "
    "',' + d; } result = run();",
    "function run() { var lo = -9223372036854775807 - 1; var s = ''; for (var i = -9223372036854775807 + 2; "
    "i > -9223372036854775807 - 1; i--) { s = s + i + ';'; } var c = 0; for (var k = lo + 3; k >= -9223372036854775807; "
    "k--) { c++; if (c == 5) { k = lo - 10000; } } var n = 0; var v = lo; for (var r = 0; r < 2; r++) { v = -v; n = n + (v == lo ? 1 : 0); } "
    "return s + c + ',' + n + ',' + (-9223372036854775808) + ',' + (0 - -9223372036854775807); } result = run();",
    "function run() { var a = 10; var b = 0; for (var i = 0; i < 4; i++) { b = a -3; a = a-1; b = b -i; } "
    "var c = 0; for (var j = 9; j > 3 -5; j--) { c = c -1; } var f = 0.5; var g = 0; for (var k = 0; k > -1.5; "
    "k = k - 1) { f = f * -1.5; g++; } var h = 2.5; var m = 0; while (h > -3) { h = h - 1; m++; } "
    "return '' + a + ',' + b + ',' + c + ',' + f + ',' + g + ',' + h + ',' + m; } result = run();",
    // mstmt21: method statements whose value is let go of unread: a body
    // that empties its receiver's variable before `return n;`, a member
    // returned and then changed, a local temporary, `this`, a nested call
    // whose value the body reads, the same methods read in expressions, and
    // statements in a function's loop (its kept answers).
    "var c; class C { var n = 0; var r = 1.0; function add(k) { r = r * 0.5; n = n + k; c = null; return n; } } "
    "var s = ''; for (var i = 0; i < 4; i++) { c = new C(); c.add(i); s = s + (c == null) + ','; c = new C(); "
    "s = s + c.add(i + 1) + ';'; } result = s;",
    "class C { var n = 1; var r = 1.0; function f() { r = r + 1.0; return n; } function g() { var t = n; "
    "n = n * 3; return t; } } var c = new C(); var s = ''; for (var i = 0; i < 4; i++) { c.f(); c.n = c.n + i; "
    "c.g(); s = s + c.f() + ',' + c.g() + ',' + c.n + ';'; } result = s + c.r;",
    "class T { var r = 0.5; function t(k) { r = r * 2.0; var x = '' + k + 'z' + r; return x; } function u(k) "
    "{ var a = [k, k + 1]; return a; } } var o = new T(); var s = ''; for (var i = 0; i < 4; i++) { o.t(i); "
    "o.u(i); s = s + o.t(i) + o.u(i)[1] + ','; } result = s;",
    "class M { var n = 0; var r = 1.0; function me() { r = r * 2.0; n += 1; return this; } } var m = new M(); "
    "for (var i = 0; i < 5; i++) { m.me(); } result = '' + m.n + ',' + m.me().me().n + ',' + m.r + ',' + "
    "(m.me() == m);",
    "function inner(k) { var w = k * 2; return w; } class D { var n = 0; var r = 1.0; function outer(k) { "
    "r = r + 0.5; var v = inner(k) + 1; n = n + v; return v; } } var d = new D(); var s = ''; "
    "for (var i = 0; i < 4; i++) { d.outer(i); s = s + d.n + ',' + d.outer(i) + ';'; } result = s;",
    "class C { var n = 0; var r = 1.0; function add(k) { r = r * 0.5; n = n + k; return n; } } "
    "function run(m) { var c = new C(); var t = 0; for (var i = 0; i < m; i++) { c.add(i); t = t + c.add(1); } "
    "return '' + c.n + ',' + t; } result = run(5) + ';' + run(0) + ';' + run(9);",
};

}  // namespace

const std::vector<const char*>& ParsedStatementPrograms() {
  static const std::vector<const char*> programs = [] {
    std::vector<const char*> all(std::begin(kParsedStatementPrograms), std::end(kParsedStatementPrograms));
    const std::span<const char* const> fast = FastFormPrograms();
    all.insert(all.end(), fast.begin(), fast.end());
    return all;
  }();
  return programs;
}

}  // namespace PalimorTest
