// The parsed statement tests' programs for the fast forms of loops,
// declarations, calls, arithmetic and maps: each block names the work that
// added it and the edge cases where a fast form must answer as the general
// reading does.
#include "pl_parsed_statement_programs.h"

#include <iterator>

namespace PalimorTest {
namespace {

const char* const kFastFormPrograms[] = {
    // map14: declarations whose value is an element (`var e = a[index];`),
    // read from the array's slot: elements of every kind (packed Integers,
    // Integer objects, Numbers, Strings, objects, arrays, null, gaps) and
    // changing between rounds, the declared copy changed (never the
    // element), the array replaced by another array, a String, a map or
    // null, indexes of other kinds, negative, past the end and past
    // INT32_MAX, the index's names changed by a called function, a constant
    // array, a class's name, a `with` scope over a map of that name, names
    // defined by System.eval, the depth cap, and map keys declared so.
    "var o = {n: 1}; var a = [1, 2.5, 'ab', null, o, [7, 8], true, -4]; var s = ''; "
    "for (var k = 0; k < 16; k++) { var e = a[k % 8]; s = s + e + ','; if (k == 4) e.n = 5; if (k == 5) e[0] = 9; } "
    "result = s + o.n + a[5][0];",
    "var a = []; for (var i = 0; i < 6; i++) { a.push(i * 3 - 4); } var s = ''; var keep; "
    "for (var i = 0; i < 12; i++) { var e = a[i % 6]; if (i == 1) keep = e; e += 100; s = s + e + ','; "
    "if (i == 7) a[2] = 77; if (i == 8) a[3] = a[3] * 3; } result = s + keep + ',' + a[1] + ',' + a[2];",
    "var keys = ['a', 'bb', 'ccc']; var s = ''; for (var i = 0; i < 9; i++) { var k = keys[(i * 2) % 3]; "
    "k += 'x'; s = s + k + keys[(i * 2) % 3] + ','; if (i == 4) keys[1] = keys[1] + 'y'; } result = s + keys[1];",
    "var a = ['p', 'q', 'r']; var s = ''; for (var i = 0; i < 15; i++) { var e = a[i % 3]; s = s + e + ';'; "
    "if (i == 2) a = [i, i * 2, i * 3]; if (i == 5) a = 'xyz'; if (i == 8) a = {0: 'm', 1: 'n', 2: 'o'}; "
    "if (i == 11) a = [[1], [2], [3]]; } result = s;",
    "var a = ['p', 'q', 'r']; var s = ''; for (var i = 0; i < 5; i++) { var e = a[i % 3]; s = s + e; "
    "if (i == 2) a = null; } result = s;",
    "var a = [10, 20, 30]; var idx = [0, 1.0, 2, 1.5]; var s = ''; for (var i = 0; i < 4; i++) { var j = idx[i]; "
    "var e = a[j]; s = s + e + ','; } result = s;",
    "var a = [10, 20, 30]; var s = ''; for (var i = 0; i < 5; i++) { var e = a['' + (i % 3)]; s = s + e + ','; } "
    "result = s;",
    "var a = [10, 20, 30]; var s = ''; for (var i = 2; i > -3; i--) { var e = a[i]; s = s + e + ','; } result = s;",
    "var a = [10, 20, 30]; var s = ''; for (var i = 0; i < 5; i++) { var e = a[i]; s = s + e + ','; } result = s;",
    "var a = [10, 20, 30]; var big = 2147483647; var s = ''; for (var i = 0; i < 3; i++) { var e = a[big + i]; "
    "s = s + e; } result = s;",
    "var a = [10, 20, 30]; var big = 4294967296; var s = ''; for (var i = 0; i < 3; i++) { var e = a[big + i]; "
    "s = s + e; } result = s;",
    "var a = []; a[4] = 'x'; var s = ''; for (var i = 0; i < 6; i++) { var e = a[i]; s = s + e + ','; } "
    "result = s + a.length();",
    "var a = [5, 6, 7]; var j = 0; function next() { j = (j + 2) % 3; a = [j * 10, j * 11, j * 12]; return j; } "
    "var s = ''; for (var i = 0; i < 6; i++) { var e = a[j]; s = s + e + ','; next(); } result = s;",
    "const var a = ['u', 'v']; var s = ''; for (var i = 0; i < 4; i++) { var e = a[i % 2]; e = e + i; s = s + e; } "
    "result = s + a[0];",
    "var s = ''; for (var i = 0; i < 2; i++) { var e = String[i]; s = s + e; } result = s;",
    "var a = ['x', 'y']; var o = {a: ['w', 'z']}; var s = ''; with (o) { for (var i = 0; i < 4; i++) { "
    "var e = a[i % 2]; s = s + e; } } result = s;",
    "var a = ['x', 'y']; var s = ''; for (var i = 0; i < 4; i++) { var e = a[i % 2]; s = s + e; "
    "if (i == 1) System.eval('a = [7, 8];'); } result = s;",
    "var a = [1, 2]; function r(n) { var e = a[n % 2]; return e + r(n + 1); } result = r(0);",
    "var b = 100; var a = [b, b * 2]; var s = ''; for (var i = 0; i < 4; i++) { var e = a[i % 2]; e++; "
    "s = s + e + ','; } result = s + a[0] + a[1];",
    "var keys = ['red', 'green', 'blue']; var m = new HashMap(); for (var i = 0; i < 3; i++) { m.put(keys[i], 0); } "
    "for (var i = 0; i < 30; i++) { var k = keys[(i * 7) % 3]; m.put(k, m.get(k) + i % 3); k += '!'; "
    "if (i == 10) keys[1] = 'grey'; if (i == 20) m.put('grey', 2.5); } "
    "result = '' + m.get('red') + ',' + m.get('green') + ',' + m.get('blue') + ',' + m.get('grey') + ',' + m.size();",
    "var m = new HashMap(); var ks = ['a', 'b']; m.put('a', 1); m.put('b', 2); var names = m.keys(); var s = ''; "
    "for (var i = 0; i < 4; i++) { var n = names[i % 2]; n = n + '?'; s = s + n + names[i % 2]; } result = s;",
    // prod14: three and four native calls in one loop (their sites keep
    // their choices side by side), the assigned product's result kept by an
    // array and fed back, a `for` loop's product whose argument changes
    // class, and a receiver made const between two loops.
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var d = new Vector3D4(1, 1, 1, 0);\nfunction run() { var w; var a = []; var i = 0;\n"
    "while (i < 5) { w = m.mul(v); a.push(w); v.add(d); i = i + 1; }\n"
    "return '' + a[0].x + ',' + a[4].x + ',' + (a[3] === a[4]) + ',' + w.y + ',' + v.x; } result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var q = new Quaternion(); var a = new Quaternion(0.8, 0.1, -0.3, 0.5).normalize();\n"
    "var b = new Quaternion(0.2, -0.7, 0.4, 0.55).normalize();\nfunction run() { var w; var z; var i = 0;\n"
    "while (i < 6) { w = m.mul(v); z = m.mul(w); q.slerp(a, b, 0.3); m.mul(z); i = i + 1; }\n"
    "return '' + w.x + ',' + z.y + ',' + q.x + ',' + (w === z); } result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "function turn(k) { if (k == 2) v = new Matrix4D(); return k; }\n"
    "function run() { var s = ''; var t; for (var k = 0; k < 5; k++) { m.mul(v); t = turn(k); }\n"
    "for (var k = 0; k < 3; k++) { m.mul(v); }\nreturn '' + (v instanceof Matrix4D) + ',' + m.mul(v).m[0]; }\n"
    "result = run();",
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "function run() { var w; for (var k = 0; k < 3; k++) { w = m.mul(v); m.mul(v); }\nconst var c = m;\n"
    "for (var k = 0; k < 3; k++) { w = c.mul(v); c.mul(v); }\nreturn '' + w.x + ',' + w.y; } result = run();",
    // sieve14: element stores in a loop's block of stores, with its
    // condition and step, in fused rounds and not: a sieve; index and value
    // arithmetic; an index turning into an integral Number through the step;
    // values of every kind read from another array, and stored over elements
    // of every kind; packed slots' range and a wrapping value; indexes past
    // the end, negative and a String; a constant and typed arrays; an array
    // replaced, grown, shrunk and given a String element by a call, and
    // replaced by System.eval; an array found through a with scope
    "var a = []; for (var k = 0; k < 60; k++) { a.push(1); } var c = 0; for (var i = 2; i < 60; i++) { "
    "if (a[i] == 1) { c++; for (var j = i * 2; j < 60; j += i) { a[j] = 0; } } } result = '' + c + ';' + a;",
    "var a = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]; var j = 0; while (j < 10) { a[j + 1] = j * j - 3; j = j + 1; } "
    "var n = 0; for (var k = 9; k >= 0; k -= 2) { a[k] = n; a[n] = k; n = n + 1; } "
    "result = '' + a + ';' + j + ';' + n;",
    "var a = [0, 0, 0, 0, 0, 0, 0, 0]; var s = 0.5; var j = 0; for (j = 0; j < 7; j += s) { a[j] = j; s = s * 2; } "
    "result = '' + a + ';' + j + ';' + s;",
    "var all = [[1, 1, 1, 9, 1, 1], [1, 1, 1, 1.5, 1, 1], [1, 1, 1, 'x', 1, 1], [1, 1, 1, [2], 1, 1], "
    "[1, 1, 1, {y: 1}, 1, 1], [1, 1, 1, null, 1, 1], [1, 1, 1, false, 1, 1], [1, 1, 1, 4.0, 1, 1]]; var r = ''; "
    "var j = 0; for (var s = 0; s < 8; s++) { var a = all[s]; var v = all[(s + 1) % 8]; var c = [0, 0]; "
    "try { for (j = 0; j < 6; j++) { a[j] = j * 3; c[0] = v[j]; c[1] = c[0]; } } catch (e) { r = r + 'c' + j; } "
    "r = r + a + ':' + c + ';'; } result = r;",
    "var x = [0, 1, 2, 3, 4.0, '5', 6, 7.5, -1, 99]; var r = ''; var j = 0; for (var s = 3; s < 10; s++) { "
    "var a = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]; var y = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]; y[s] = x[s]; "
    "try { for (j = 0; j < 10; j++) { a[y[j]] = j + 100; } } catch (e) { r = r + 'c' + j; } r = r + a + ';'; } "
    "result = r;",
    "var a = [0, 0, 0, 0, 0]; for (var j = 0; j < 5; j++) { a[j] = 4611686018427387901 + j; } var b = [0, 0]; "
    "for (var k = 0; k < 2; k++) { b[k] = 9223372036854775807 + k; } result = '' + a + ';' + b + ';' + (a[4] - 1);",
    "var a = [0, 0, 0]; for (var j = 0; j < 5; j++) { a[j] = j + 1; } result = '' + a;",
    "var a = [0, 0, 0];\nfor (var j = 2; j > -3; j--) { a[j] = 7 - j; }\nresult = '' + a;",
    "var a = [0, 0, 0]; var s = '1'; for (var j = 0; j < 3; j++) { a[s] = j; a[j] = j * 5; } result = '' + a;",
    "const var a = [1, 2];\nfor (var j = 0; j < 2; j++) { a[j] = 5; }\nresult = '' + a;",
    "var t = new int[4]; var u = new byte[4]; for (var j = 0; j < 4; j++) { t[j] = j * 1500000000; "
    "u[j] = j * 100; } result = '' + t + ';' + u;",
    "var a = [0, 0, 0, 0, 0, 0]; var b = [7, 7, 7, 7, 7, 7, 7, 7]; var t = 0; "
    "function swap(k) { if (k == 2) { a = b; } if (k == 3) { a.push(5); a.push(6); } if (k == 4) { a[5] = 'text'; } "
    "if (k == 6) { a.pop(); } return k; } "
    "for (var j = 0; j < 9; j++) { a[j] = j + 10; t = swap(j); } result = '' + a + ';' + b + ';' + t;",
    "var a = [0, 0, 0, 0]; var keep = a; var t = 0; "
    "function ev(k) { if (k == 1) { System.eval('a = [5, 5, 5, 5, 5, 5];'); } return k; } "
    "for (var j = 0; j < 6; j++) { a[j] = j; t = ev(j); } result = '' + a + ';' + keep;",
    "var o = {a: [0, 0, 0, 0]}; var a = [9, 9, 9, 9]; with (o) { for (var j = 0; j < 4; j++) { a[j] = j * 2; } } "
    "result = '' + o.a + ';' + a;",
    // look14: stores whose value reads no name but the target's, read,
    // computed and written in one look: kinds changing between rounds (an
    // Integer, a Number, a String, an object, null), a value another holder
    // shares, 64-bit wrap, a Number in the integer arithmetic, a division
    // by zero, the nesting cap, typed and constant targets
    "var s = 3; var t = ''; for (var k = 0; k < 9; k++) { s = -s; s = s * 2 + 1; t = t + s + ','; "
    "if (k == 2) s = 1.25; if (k == 4) s = 'q'; if (k == 5) s = 7; if (k == 6) s = {a: 1}; if (k == 7) s = null; } "
    "result = t;",
    "function f() { var s = 0.0; var sign = 1.0; for (var k = 0; k < 40; k++) { s += sign / (2 * k + 1); "
    "sign = -sign; } return s; } var s = 0.0; var sign = 1.0; for (var k = 0; k < 40; k++) { "
    "s += sign / (2 * k + 1); sign = -sign; } result = '' + f() + ',' + s + ',' + sign;",
    "var a = 5; var b = a; var x = 2.5; var y = x; var arr = [a, x]; for (var k = 0; k < 3; k++) { a = a * 3 - 1; "
    "x = x * 2 - 0.5; } result = '' + a + ',' + b + ',' + x + ',' + y + ',' + arr[0] + ',' + arr[1];",
    "var m = 9223372036854775807; var n = -9223372036854775807; for (var k = 0; k < 3; k++) { m = m + 1 - 0; "
    "n = (n - 2) * 1; n = -n; } result = '' + m + ',' + n;",
    "var h = 7; var r = ''; for (var k = 0; k < 4; k++) { h = (h * 3 + 1) % 10 / 2; h = h + 0.5 - 0.5; r = r + h + ';'; "
    "h = h * 1; } result = r;",
    "var z = 3; var r = ''; for (var k = 0; k < 5; k++) { z = z - 1; r = r + z + ','; z = 12 / z; r = r + z + ';'; "
    "z = 3 - k; }\nresult = r;",
    "var w = 'text'; var r = ''; for (var k = 0; k < 3; k++) { w = 6 * 7 - k * 0 + 1; r = r + w + ','; w = 'again'; "
    "w = -2.5 * 4; r = r + w + ','; w = [1]; } result = r;",
    "int q = 4; const var c = 9; var r = ''; for (var k = 0; k < 3; k++) { q = q * 2 + 1; r = r + q + ','; }\n"
    "c = c * 2 + 1; result = r;",
    "var u = 1; function bump() { u = u * 10 + 0; return u; } var r = ''; for (var k = 0; k < 3; k++) { "
    "u = u * 2 + 1; r = r + bump() + ','; System.eval('u = u + 0.5 * 2;'); u = -u; r = r + u + ';'; } result = r;",
    "var d = 1; var r = ''; for (var k = 0; k < 3; k++) { d = ((((((((((d + 1)))))))))) * 1; r = r + d; } "
    "result = r;",
    // chain14: `else if` chains whose tests read names again: tests of
    // other names between tests of one name, the name on the right, kinds
    // changing between rounds (Integer, Number, String), a part declaring
    // the name in its block, a with-scope's object gaining and changing the
    // member, a part's call changing the name, a name found nowhere until
    // System.eval declares it, compared tests among the Integer ones
    "var a = 0; var b = 0; var s = ''; for (var k = 0; k < 9; k++) { if (a == 0) s += 'A'; else if (b == 1) s += 'B'; "
    "else if (a < 3) s += 'C'; else if (b == a) s += 'D'; else if (a != b) s += 'F'; else s += 'E'; a = k % 4; "
    "b = (k * 5) % 3; } result = s;",
    "var s = ''; for (var k = 0; k < 8; k++) { var r = k % 4 == 1 ? k + 0.5 : (k % 4 == 2 ? 'x' + k : k); "
    "if (r == 0) s += 'z'; else if (r == 5.5) s += 'f'; else if (r < 4) s += 'l'; else if (r == 'x6') s += 'X'; "
    "else s += r; s += ','; } result = s;",
    "var r = 0; var s = ''; for (var k = 0; k < 6; k++) { if (r == 0) { var r = k; s += 'a' + r; r = 1; } "
    "else if (r == 1) s += 'b'; else if (r < 4) { s += r; } else s += '.'; if (k == 2) r = 3; } result = s + r;",
    "var n = 7; var o = {m: 1}; var s = ''; for (var k = 0; k < 6; k++) { with (o) { if (n == 0) s += 'z'; "
    "else if (n == 7) s += 's'; else if (n < 3) s += 'w' + n; else s += n; } if (k == 1) o.n = 0; "
    "if (k == 3) o.n = 2; } result = s + n;",
    "var g = 0; function bump() { g = g + 1; return g; } var s = ''; for (var k = 0; k < 6; k++) { "
    "if (g == 0) s += bump(); else if (g == 1) s += 'o' + bump(); else if (g < 5) { s += 'l'; g = g + 2; } "
    "else s += g; } result = s;",
    "var s = ''; var a = 1; for (var k = 0; k < 4; k++) { try { if (a == 0) s += '0'; else if (q == a) s += 'q'; "
    "else if (a == 1) s += 'n'; } catch (e) { s += 'E'; } if (k == 1) System.eval('var q = 1;'); } result = s;",
    "var s = ''; for (var i = 0; i < 8; i++) { var r = i % 5; if (r == 0) s += 'a'; else if ((r & 1) == 1) s += 'o'; "
    "else if (r == 2) s += 't'; else if (r < i) s += r; else s += '-'; } result = s;",
    "function f(x) { var s = ''; for (var i = 0; i < 5; i++) { if (x == 0) s += 'z'; else if (x == 1) s += 'o'; "
    "else if (x < 10) s += x; else s += 'b'; x = x * 3 - 1; } return s; } result = f(0) + ',' + f(1) + ',' + f(4.5);",
    // sieve15: a for loop's block of stores from its first round: a
    // condition false from the start (a name declared before, a declared
    // one read after, the loop's own name of another kind), a first round
    // whose store or step refuses, raises or ends the loop, an element read
    // by the condition, a condition in a group, a condition followed by
    // more than its expression before the ';'
    "var a = [0, 0, 0, 0]; var j = 9; var n = 0; for (j = 7; j < 4; j++) { a[j] = 1; n = n + 1; } "
    "for (var k = 5; k <= 4; k += 2) { a[k] = 2; } for (var i = 1; i < 3; i++) { for (var m = i * 2; m < 4; m += i) "
    "{ a[m] = a[m] + 1; n = n + m; } } result = '' + a + ';' + j + ';' + n;",
    "var a = [0, 0, 0]; var r = ''; for (var j = 'x'; j < 3; j++) { a[0] = 5; } for (var j = 0.5; j < 3; j++) { "
    "a[1] = j; } for (var j = 2; j < 3; j += 0.25) { a[2] = j * 4; } result = '' + a + ';' + r;",
    "var a = [1, 1]; var r = ''; for (var t = 0; t < 3; t++) { try { for (var j = t; j < 4; j++) { a[j - t * 2] = j; "
    "r = r + j; } } catch (e) { r = r + 'c'; } r = r + a.length + ';'; } result = r + a;",
    "var a = [3, 0, 0, 0, 0]; var n = 0; for (var j = 1; j < a[0]; j++) { a[j] = j * 10; n = n + 1; a[0] = 4; } "
    "for (var j = 0; (j < 2); j++) { a[4] = a[4] + 1; } result = '' + a + ';' + n;",
    "var a = [0, 0, 0, 0]; var n = 0; function f(k) { n = n + k; return k; } "
    "for (var j = 0; j < 4 && f(j) < 3; j++) { a[j] = n; } for (var j = 0; j < 2, j < 3; j++) { a[j] = a[j] + 7; } "
    "result = '' + a + ';' + n;",
    "var a = [0, 0, 0, 0, 0, 0]; var s = 0; for (var i = 1; i < 6; i++) { for (var j = i; j < 6; j += i) { "
    "a[j] = a[j] + i; s = s + j; } if (i == 2) { a = [9, 9, 9, 9, 9, 9]; } } result = '' + a + ';' + s;",
    // sieve16: a for loop's `var` initialiser read from the loop's parse:
    // more names after the first, values of every kind from one start to
    // the next (a raise caught per start), an element, a call, a name of
    // the enclosing scope shadowed and read after, wrapping and division;
    // conditions compared with an Integer literal whose left side changes
    // kind, a negative and a large literal
    "var r = ''; var k = 3; for (var i = 0; i < 3; i++) { for (var j = i * 2, m = j + k; j < 5; j += 2) { "
    "r = r + j + ':' + m + ','; } } result = r;",
    "var r = ''; var vals = [2, 2.5, 'x', null, [1], true, 7]; for (var t = 0; t < 7; t++) { var v = vals[t]; "
    "try { for (var j = v * 2; j < 9; j += 3) { r = r + j + ';'; } } catch (e) { r = r + 'c'; } r = r + '|'; } "
    "result = r;",
    "var a = [4, 5, 6]; var n = 0; function f(x) { n = n + x; return x + 1; } for (var i = 0; i < 3; i++) { "
    "for (var j = a[i]; j < 7; j++) { n = n + j; } for (var j = f(i); j < 3; j++) { n = n + 100; } "
    "for (var j = a[i + 5]; j < 1; j++) { n = n + 1000; } } result = n;",
    "var j = 'outer'; var s = 0; for (var i = 0; i < 3; i++) { for (var j = i + 1; j < 5; j++) { s = s + j; } "
    "s = s * 2; } result = '' + j + ';' + s;",
    "var big = 9223372036854775807; var r = ''; for (var j = big + 1; j < 0 && r.length < 3; j++) { r = r + 'x'; } "
    "for (var i = 0; i < 4; i++) { try { for (var j = 9 / (i - 2), q = i; j < 9; j += 4) { r = r + j + ','; } } "
    "catch (e) { r = r + 'c'; } } result = r;",
    "var a = [1, 0, 1, 2, 1.0, '1', null, -1, 4294967296]; var c = ''; for (var i = 0; i < 9; i++) { "
    "if (a[i] == 1) { c = c + 'y'; } else { c = c + 'n'; } if (a[i] != -1) { c = c + '+'; } "
    "if (a[i] == 4294967296) { c = c + 'L'; } try { if (a[i] * 3 >= 3) { c = c + 'g'; } } catch (e) { c = c + 'e'; } } "
    "result = c;",
    "var x = 0; var c = 0; for (var i = 0; i < 12; i++) { if (x % 4 == 3) { c = c + 1; } if (i == 5) { x = 0.5; } "
    "if (i == 8) { x = 'q'; } if (i == 10) { x = 7; } x = x + 1; } result = '' + c + ';' + x;",
    // sieve16: element stores of fused rounds whose index and value are a
    // name or a literal each: values and indexes of other kinds from one
    // round to the next (an integral and a real Number, a String, null),
    // a literal index and a literal value past the packed range, a
    // negative index, an array replaced by a constant one, by a String and
    // by a typed array between the loop's runs
    "var a = [0, 0, 0, 0, 0, 0]; var v = 1; var r = ''; for (var t = 0; t < 6; t++) { try { "
    "for (var j = 0; j < 6; j += 2) { a[j] = v; a[1] = j; a[3] = 4611686018427387904; } } "
    "catch (e) { r = r + 'c'; } if (t == 1) { v = 2.5; } if (t == 2) { v = 'w'; } if (t == 3) { v = null; } "
    "if (t == 4) { v = 4611686018427387904; } r = r + a + ';'; } result = r;",
    "var a = [0, 0, 0, 0]; var x = 1; var r = ''; for (var t = 0; t < 6; t++) { try { "
    "var end = t + 3; for (var j = t; j < end; j++) { a[x] = j; } } catch (e) { r = r + 'c'; } "
    "if (t == 0) { x = 2.0; } if (t == 1) { x = 1.5; } if (t == 2) { x = -1; } if (t == 3) { x = '3'; } "
    "if (t == 4) { x = 7; } r = r + a + ';'; } result = r;",
    "const var k = [1, 2, 3]; var a = [0, 0, 0]; var r = ''; for (var t = 0; t < 4; t++) { try { "
    "for (var j = 0; j < 3; j++) { a[j] = t; } } catch (e) { r = r + 'c'; } r = r + a + ';'; "
    "if (t == 0) { a = k; } if (t == 1) { a = 'abc'; } if (t == 2) { a = new byte[3]; } } result = r + k;",
    // call15: calls at one site whose kept parameter cells take each
    // call's arguments whatever the last call left: three arguments whose
    // kinds change between rounds, recursion with variables as arguments
    // and a throw partway down, closures holding their call's scope,
    // defaults and extra arguments, methods given variables of two kinds,
    // a function replaced by its own call, narrow integer types
    "function mix(a, b, c) { return (a * 31 + b) ^ c; } function add(a, b, c) { return a + b + c; } var s = 0; "
    "var t = ''; for (var i = 0; i < 10; i++) { s = mix(s & 65535, i & 255, i); "
    "t = t + s + ',' + add(i == 4 ? 2.5 : i, i == 6 ? 'x' : s, i == 8 ? 0.25 : i) + ';'; } result = t;",
    "function down(n, acc) { if (n == 3) throw 'at' + acc; if (n == 0) return acc; var m = n - 1; "
    "return down(m, acc + n); } var r = ''; for (var k = 1; k < 6; k++) { try { r = r + down(k, 0) + ';'; } "
    "catch (e) { r = r + e + ';'; } } result = r;",
    "function counter(step) { var n = 0; return function() { n += step; return n; }; } var cs = []; "
    "for (var k = 1; k < 4; k++) cs.push(counter(k)); var s = ''; for (var r = 0; r < 3; r++) "
    "for (var k = 0; k < 3; k++) s = s + cs[k]() + ','; result = s;",
    "function f(a, b = 7, ...) { return a * 10 + b; } var s = ''; for (var i = 0; i < 5; i++) "
    "s = s + (i % 2 == 0 ? f(i) : f(i, i, i)) + ','; result = s;",
    "class P { var x = 1.0; function step(dt) { x = x + dt; return x; } } var p = new P(); var d = 0.5; var s = ''; "
    "for (var i = 0; i < 4; i++) { s = s + p.step(d) + ',' + p.step(i) + ';'; } result = s;",
    "var f = function(a) { if (a == 2) f = function(b) { return b * 100; }; return a; }; var s = ''; "
    "for (var i = 0; i < 5; i++) s = s + f(i) + ','; result = s;",
    "byte b = 120; var v = b; var w = 120; function g(n, m) { n += 5; m += 10; return '' + n + '/' + m; } "
    "var s = ''; for (var i = 0; i < 3; i++) { s = s + g(v, w) + ',' + g(w, v) + ',' + g(i + 120, v) + ';'; } "
    "result = s + v + w;",
    // call16: calls whose last argument is a name alone, its variable's
    // kind changing between rounds, the callee storing into it or into its
    // parameter, an earlier argument stepping it; returns of names passing
    // their ';' from the parse, a comment before it; a call's value with an
    // operator and a literal after it, the function replaced by one
    // returning a String
    "var g = 1; function f(k, a) { var r = '' + a + '/' + g; a += 1; g = k; return r; } var s = ''; "
    "for (var i = 0; i < 8; i++) { s = s + f(i, g) + ',' + f(i++, i) + ';'; if (i == 3) g = 1.5; "
    "if (i == 5) g = 'w'; if (i == 7) g = [i]; } result = s + g;",
    "function id(a) { return a /* it */ ; } function two(a, b) { var t = b; return t; } var x = 3; var s = ''; "
    "for (var i = 0; i < 4; i++) { s = s + id(x) + two(i, x) + ','; x = x + 0.5; } result = s + id(null) + two(1, true);",
    "function mk() { var n = 0; return function() { n += 3; return n; }; } var c = mk(); function h(k) { return k * 2; } "
    "var s = ''; var a = 0; for (var i = 0; i < 6; i++) { a = c() & 5; s = s + a; a = h(i) - 1; s = s + a; "
    "a = h(i) == 4; s = s + a; a = c() * 0.5; s = s + a + ','; if (i == 3) c = function() { return 'x'; }; } result = s;",
    "byte b = 120; var w = 7; function g() { return b; } function u() { return w; } var s = ''; var a = 0; "
    "for (var i = 0; i < 4; i++) { a = g() + 10; s = s + a + ','; a = u() * 3; s = s + a + ','; a = u() < 8; "
    "s = s + a + ';'; if (i == 1) w = 2.5; if (i == 2) b = 3; } result = s + b + w;",
    // num15: Integer and Number arithmetic whose steps each take their
    // pair of kinds inline: the series with its sum and sign changing kind
    // between rounds (an Integer, a Number in the integer mode, a negative
    // zero, a String), each operator with a literal and with a name on the
    // right over each kind (literal zeros among them), an element read by
    // a typed index and negated, members of each kind
    "var s = 0.0; var sign = 1.0; var r = ''; for (var k = 0; k < 9; k++) { s += sign / (2 * k + 1); sign = -sign; "
    "r = r + s + ','; try { r = r + (s / 4) + ';'; } catch (e) { r = r + 'x;'; } if (k == 1) s = 3; if (k == 2) sign = 2; if (k == 3) { Number m = 5; s = m; } "
    "if (k == 4) sign = -0.0; if (k == 5) { Number w = -7; sign = w; } if (k == 6) s = 9223372036854775807; "
    "if (k == 7) s = 'w'; } result = r + (1 / sign);",
    "Number m = 7; var vals = [9, -2.5, m, -0.0, 1e308, -9223372036854775807 - 1]; var s = ''; "
    "for (var k = 0; k < 6; k++) { var v = vals[k]; var a = 0; a = v * 1 * 3; s = s + a + ','; a = v * 1 / 4; "
    "s = s + a + ','; a = v * 1 % 4; s = s + a + ','; a = v * 1 + 1; s = s + a + ','; a = v * 1 - 1; s = s + a + ','; "
    "a = v * 1 << 2; s = s + a + ','; a = v * 1 >> 1; s = s + a + ','; a = v * 1 >>> 1; s = s + a + ','; "
    "a = v * 1 & 6; s = s + a + ','; a = v * 1 | 1; s = s + a + ','; a = v * 1 ^ 5; s = s + a + ','; "
    "a = v * 1 * 0 + 0; s = s + (a / 2) + ','; try { a = v * 1 / 0; s = s + a + ','; } catch (e) { s = s + 'd,'; } "
    "try { a = v * 1 % 0; s = s + a + ';'; } catch (e) { s = s + 'm;'; } } result = s;",
    "Number m = -3; var vals = [6, 2.5, m, -0.0, 0]; var s = ''; for (var k = 0; k < 5; k++) { "
    "for (var j = 0; j < 5; j++) { var v = vals[k]; var w = vals[j]; var a = 0; try { a = (v + 0) * w; "
    "s = s + a + ','; a = (v + 0) / w; s = s + a + ','; a = (v + 0) - w; s = s + a + ','; a = (v + 0) + w; "
    "s = s + a + ','; a = (v * 1) % w; s = s + a + ','; a = (v * 1) << w; s = s + a + ','; a = (v * 1) >> w; "
    "s = s + a + ','; a = (v * 1) >>> w; s = s + a + ','; a = (v - 0) & w; s = s + a + ','; a = (v - 0) | w; "
    "s = s + a + ','; a = (v - 0) ^ w; s = s + a + ';'; } catch (e) { s = s + 'x;'; } } } result = s;",
    "byte q = 200; int w = -5; var a = [q, w, 3]; var x = 0; var r = ''; for (var k = 0; k < 3; k++) { "
    "x = -a[k] * 1; r = r + x + ','; x = -a[k] - 0.5; r = r + x + ','; x = a[k] * 2 + a[k]; r = r + x + ';'; } "
    "result = r;",
    "byte b = 1; var a = [4, 5.5, 6]; var x = 0; var r = ''; for (var k = 0; k < 3; k++) { try { x = -a[b] * 2; "
    "r = r + x + ','; x = -a[k] + 0.5; r = r + x + ','; x = a[k] * 1.5 - a[b]; r = r + x + ';'; } "
    "catch (e) { r = r + 'x;'; } b = b + 1; } result = r;",
    "Number m = 2; var o = {x: 1.5, y: 2, z: m}; var p = 0; var r = ''; for (var k = 0; k < 5; k++) { "
    "try { p = o.x * 2 + o.y; r = r + p + ','; p = -o.y * o.x - k; r = r + p + ','; p = o.z / 4 + o.z * o.y; "
    "r = r + p + ';'; } catch (e) { r = r + 'x;'; } if (k == 1) o.x = 3; if (k == 2) o.y = -0.0; "
    "if (k == 3) o.y = 'q'; } result = r;",
    "Number m = 5; var vals = [7, -2.5, m, -0.0, 1e308, 9223372036854775807, 0]; var s = ''; "
    "for (var k = 0; k < 7; k++) { var v = vals[k]; var a = 0; a = 3 * v + 0; s = s + a + ','; a = 3 + v * 1; "
    "s = s + a + ','; a = 6 & v * 1; s = s + a + ','; a = 6 | v * 1; s = s + a + ','; a = 6 ^ v * 1; s = s + a + ','; "
    "a = 2 * 3 * v - 0; s = s + a + ','; a = 10 - v * 1; s = s + a + ','; a = 1 << v * 1; s = s + a + ','; "
    "a = -1 >> v * 1; s = s + a + ','; a = -0.0 * 1 + v * 1; s = s + (1 / a) + ','; "
    "try { a = 12 / (v * 1); s = s + a + ','; a = 12 % (v * 1); s = s + a + ';'; } catch (e) { s = s + 'z;'; } } "
    "result = s;",
    // num16: names read by Integer and Number arithmetic whose kinds change
    // between rounds (an Integer, a real, null, a String, an object, a
    // Number in the integer mode, a negative zero), typed Integers negated
    // and mixed with reals through their variables, and members and
    // elements read after values already taken (the steps' stack in use)
    "var s = 0.0; var sign = 1.0; var d = 2; var r = ''; for (var k = 0; k < 9; k++) { "
    "try { s += sign / (d * k + 1); } catch (e) { r = r + 'e'; } sign = -sign; r = r + s + ','; "
    "if (k == 1) d = 2.5; if (k == 2) d = null; if (k == 3) d = 'q'; if (k == 4) d = {v: 1}; "
    "if (k == 5) { Number m = 3; d = m; } if (k == 6) d = -0.0; if (k == 7) sign = 'w'; } result = r;",
    "byte b = 100; short t = -3; int w = 7; var x = 0; var r = ''; for (var k = 0; k < 4; k++) { "
    "x = -b * 2 + 0.5; r = r + x + ','; x = -t - b; r = r + x + ','; x = -w * 1.5 - -t; r = r + x + ','; "
    "x = b * t + w / 2.0; r = r + x + ';'; b = b + 60; t = t * 5; w = -w; } result = r;",
    "var o = {x: 3, y: -4}; var a = [5, 6, 7, 8]; var h = 0; var r = ''; for (var k = 0; k < 7; k++) { "
    "try { h = (h * 31 + a[k % 4] * o.x - o.y) % 1000003; r = r + h + ','; "
    "h = o.y + a[(k + 1) % 4] * (o.x - a[k % 4]); r = r + h + ','; h = 1 - (2 - (3 - (o.x - a[k % 4]))); "
    "r = r + h + ';'; } catch (e) { r = r + 'x;'; } if (k == 2) o.x = 2.5; if (k == 3) a[1] = 'z'; "
    "if (k == 4) o.y = 9; if (k == 5) o.x = -0.0; } result = r;",
    "var m = new HashMap(); m.put('size', 5); m.put('n', 2); var o = {length: 4, n: 1.5}; var r = ''; "
    "for (var k = 0; k < 4; k++) { var x = 0; try { x = m.n * 3 + k; r = r + x + ','; x = o.n * 2 - o.length; "
    "r = r + x + ','; x = m.size * 2 + k; r = r + x + ';'; } catch (e) { r = r + 'e;'; } if (k == 1) m.put('n', 'q'); "
    "if (k == 2) o = m; } result = r;",
    // num17: names on the right of operators and names or the target on
    // the left of a right side of several steps (read by the operator's
    // own step), their kinds changing between rounds (an Integer, zero, a
    // real, a Number in the integer mode, a String, null, an object), the
    // operators whose operands do not change places among them; and an
    // operator with an Integer literal on a computed value (an element, a
    // member, a method's and a function's result, a shared Integer that must
    // stay as it is, a typed Integer, a comparison, a division by zero)
    "var a = 7; var b = 3; var r = ''; for (var k = 0; k < 9; k++) { try { var x = a * 31 + b; r = r + x + ','; "
    "x = a - b; r = r + x + ','; x = a / b; r = r + x + ','; x = a % b; r = r + x + ','; x = a << b; "
    "r = r + x + ','; x = a >> b; r = r + x + ','; x = a >>> b; r = r + x + ','; x = (a ^ b) & k | b; "
    "r = r + x + ','; x = a * 2 - b; r = r + x + ','; x = (a + 1) / b; r = r + x + ','; x = (a - 1) % b; "
    "r = r + x + ','; x = (a + 2) << b; r = r + x + ','; x = (a * 1) >> b; r = r + x + ','; x = (a - 3) >>> b; "
    "r = r + x + ';'; } catch (e) { r = r + 'e;'; } if (k == 1) b = 0; if (k == 2) b = 2.5; if (k == 3) a = -9.75; "
    "if (k == 4) { Number m = 4; b = m; } if (k == 5) b = 'q'; if (k == 6) b = null; if (k == 7) { a = {v: 1}; "
    "b = 5; } } result = r;",
    "var s = 0.0; var sign = 1.0; var h = 5; var x = 3; var y = 40; var r = ''; for (var k = 0; k < 10; k++) { "
    "try { s += sign / (2 * k + 1); h = (h + (x >> 1)) % 1003; y = y - (x * 2); y -= x * 3 - k; "
    "var z = x / (k - 4); r = r + s + ',' + h + ',' + y + ',' + z + ','; var v = x % (k - 6); r = r + v + ','; "
    "v = x - (k * 2 - x) / (1 + k); r = r + v + ';'; sign = -sign; } catch (e) { r = r + 'e;'; } "
    "if (k == 2) x = 7.5; if (k == 4) x = 11; if (k == 5) y = 'q'; if (k == 6) { y = 3; h = 2.25; } "
    "if (k == 7) sign = null; if (k == 8) { Number m = 6; x = m; } } result = r;",
    "var n = 10; function g() { return n; } byte bb = 120; function gb() { return bb; } "
    "class C { var v = 5; function get() { return v; } } var c = new C(); var a = [4, 2.5, 'ab', 9, -7]; "
    "var o = {x: 6}; var r = ''; for (var k = 0; k < 7; k++) { try { var t = a[k % 5] * 3; r = r + t + ','; "
    "t = o.x % 4; r = r + t + ','; t = c.get() - 2; r = r + t + ',' + c.v + ','; t = g() + 1; r = r + t + ',' + n + ','; "
    "t = gb() + 10; r = r + t + ','; t = a[k % 5] >> 1; r = r + t + ','; t = (a[k % 5] == 9); r = r + t + ','; "
    "t = (o.x != 6); r = r + t + ';'; } catch (e) { r = r + 'e;'; } try { var u = a[k % 5] / 0; r = r + u; } "
    "catch (e) { r = r + 'z'; } try { var u = c.get() % 0; r = r + u; } catch (e) { r = r + 'y;'; } n = n + 1; "
    "if (k == 2) o.x = 'z'; if (k == 3) { n = 2.5; c.v = 1.5; } if (k == 4) { o.x = 13; c.v = null; } bb = bb + 3; } "
    "result = r + n + bb;",
    // name15: variables of the frame below a loop body's kept scope read,
    // stepped and stored in the body: the body gaining the name mid-round
    // or on some rounds (a case's declaration, System.eval), kinds changing
    // between rounds, an else-if chain's parts storing into them, a called
    // function and System.eval storing into them, an inner loop reading the
    // outer body's variable
    "var r = 'o'; var s = ''; for (var k = 0; k < 4; k++) { s += r; switch (k % 3) { case 1: var r = k; } s += r; "
    "var t = k; } result = s + r;",
    "var g = 1; var s = ''; for (var k = 0; k < 6; k++) { var t = k; g++; g += t; s += g + ','; if (k == 1) g = 2.5; "
    "if (k == 3) g = 'x'; if (k == 4) g = 9; } result = s + g;",
    "var s = 0; var i = 0; while (i < 30) { var r = i % 7; if (r == 0) s += 1; else if (r == 1) s += 3; "
    "else if (r == 2) s -= 2; else if (r < 5) s += r; else s -= 1; if (i == 9) s = s * 1.5; if (i == 20) s = 7; "
    "i++; } result = '' + s + ',' + i;",
    "var s = 0; for (var i = 0; i < 24; i++) { switch (i % 6) { case 0: s += 1; break; case 1: s += 2; break; "
    "case 2: case 3: s -= 1; break; case 4: s += 5; System.eval('s = s + 100;'); break; default: s += 0; } "
    "var t = i; } result = s;",
    "var g = 0; function set(v) { g = v; } var s = ''; var i = 0; while (i < 5) { var t = i; g += 1; s += g; "
    "set(t * 10); s += g + ','; i++; } result = s + g + i;",
    "var r = 'o'; var s = ''; for (var i = 0; i < 3; i++) { switch (i) { case 1: var r = i * 7; } "
    "for (var j = 0; j < 2; j++) { var t = j; s += r; r = r + 1; } s += ';'; } result = s + r;",
    // cond16: else-if chains whose tests read the same name in other tokens,
    // other names, or a compared test between two of them, the tested
    // variable changing kind between rounds (Integer, Number, String,
    // object); Integer stores and steps at a block's end, before another
    // statement on their line, and on values they refuse
    "var s = ''; for (var i = 0; i < 12; i++) { var a = i % 4; var b = i % 3; if (a == 0) s += 'a'; "
    "else if (b == 0) s += 'b'; else if (a == 1) s += 'c'; else if (b < 2) s += 'd'; else if (a == b) s += 'e'; "
    "else s += 'f'; } result = s;",
    "var s = ''; for (var i = 0; i < 10; i++) { var r = i % 5; if (r == 0) s += 0; else if ((r & 1) == 1) s += 1; "
    "else if (r == 2) s += 2; else if (r < 4) s += 3; else s += 4; } result = s;",
    "var s = ''; var r = 0; for (var i = 0; i < 12; i++) { if (i % 4 == 0) r = i; else if (i % 4 == 1) r = i * 0.5; "
    "else if (i % 4 == 2) r = 'x' + i; else r = [i]; if (r == 4) s += 'p'; else if (r == 2.5) s += 'q'; "
    "else if (r == 8) s += 'h'; else if (r < 9) s += 'l'; else s += r; s += ','; } result = s;",
    "var x = 1; var n = 0; var s = ''; for (var i = 0; i < 4; i++) { if (i < 2) { x += 2; n++; } else { x -= 1; n--; } "
    "x = x * 3; n += x; s += x + ',' + n + ';'; } { n++; } { x += n; } result = s + x;",
    "var t = 1.5; var u = 'a'; var v = 2; var s = ''; for (var i = 0; i < 4; i++) { t++; s += t; try { u++; } "
    "catch (e) { s += 'e'; } s += u; v += 1; v -= i; if (i == 1) v = 0.25; if (i == 2) v = 'w'; s += v + ','; } "
    "result = s;",
    "var s = ''; var b = false; for (var i = 0; i < 10; i++) { var r = i % 5; if (r == 0) s += 'z'; "
    "else if (r == 1 || r == 3) s += 'o'; else if (!b) { s += 'n'; b = true; } else if (s.length() > 6) s += 'l'; "
    "else if (r < 4) s += 'q'; else s += r; } result = s;",
    // map15: a map's calls whose method name an entry of the map may take
    // (put and removed again, a map with such an entry and one without
    // taking turns in one variable, the map replaced by another kind), and
    // get and put of keys that differ, of one length and hash (UUyR56 and
    // pTk0Nu), of other kinds, with keys put before, removed and cleared
    // between the two
    "var a = new HashMap(); var b = new HashMap(); b.put('put', 7); var m = a; var s = ''; "
    "for (var i = 0; i < 14; i++) { m = i % 3 == 2 ? b : a; try { m.put('x', m.get('x') + i % 4); s += m.get('x'); } "
    "catch (e) { s += 'e'; } if (i == 4) a.put('put', 1); if (i == 8) a.remove('put'); if (i == 11) a = [1, 2]; "
    "s += ','; } result = s;",
    "var m = new HashMap(); var ks = ['UUyR56', 'pTk0Nu', 'b', 'a', 'ab', 3, 2.5]; m.put('b', 1); m.put('3', 4); "
    "var s = ''; for (var i = 0; i < 21; i++) { var k = ks[i % 7]; var q = ks[(i + 1) % 7]; try { "
    "m.put(q, m.get(k) + i % 3); m.put(k, m.get(k) * 2); } catch (e) { s += 'e'; } if (i == 6) m.remove('b'); "
    "if (i == 9) m.put('0', 0); if (i == 13) m.clear(); s += m.get(q) + ','; } result = s + m.size();",
    "var m = new HashMap(); var k = 'ab'; m.put(k, 1); var s = ''; for (var i = 0; i < 6; i++) { "
    "m.put(k, m.get(k) + 1); s += m.get('ab') + '.' + m.get('abc') + ','; if (i == 2) k += 'c'; } result = s;",
    "var m = new HashMap(); m.put('a', 1); m.put('b', 10); var s = ''; for (var i = 0; i < 6; i++) { "
    "var k = i % 2 == 0 ? 'a' : 'b'; var q = i % 2 == 0 ? 'b' : 'a'; m.put(q, m.get(k) + 1); "
    "m.put(k, m.get(q) * 2); s += m.get('a') + ',' + m.get('b') + ';'; } result = s;",
    "var m = new HashMap(); m.put('n', 1); var s = ''; for (var i = 0; i < 6; i++) { try { "
    "m.put('n', m.get('n') + i); } catch (e) { s += 'e'; } s += m.get('n') + ','; "
    "if (i == 1) m.put('put', function(k, v) { s += 'f'; }); if (i == 3) m.put('get', 5); if (i == 4) m.clear(); } "
    "result = s;",
    "class Box { var m = new HashMap(); function bump(k) { m.put(k, m.get(k) + 1); return m.get(k); } } "
    "var b = new Box(); b.m.put('x', 2); var s = ''; for (var i = 0; i < 4; i++) { var k = 'x'; s += b.bump(k) + ','; "
    "var m = b.m; m.put(k, m.get(k) + 10); if (i == 2) { b.m = new HashMap(); b.m.put('x', 0); } } result = s + b.m.get('x');",
    // decl16: declarations in loop bodies taking last round's entry and
    // cell: constants, values of every kind in turn (a String written
    // into last round's String, which an array, a map, a closure or
    // another variable may hold meanwhile), the name read before its
    // declaration, declared in a called function, by System.eval and in
    // a with scope, more names after the first, and a do loop's body
    "var s = ''; for (var i = 0; i < 5; i++) { const var c = i; try { c = 9; } catch (e) { s += 'C'; } s += c; } result = s;",
    "var vs = ['ab', 3, 2.5, 'cd', null, {v: 1}, [4], 'ef', -7]; var kept = []; var s = ''; "
    "for (var i = 0; i < 18; i++) { var e = vs[i % 9]; if (i % 4 == 0) kept.push(e); s = s + e + ';'; } "
    "for (var j = 0; j < kept.length(); j++) { s = s + kept[j] + ','; } result = s;",
    "var a = ['p', 'qq']; var keep = ''; var m = new HashMap(); var fs = []; var s = ''; for (var i = 0; i < 8; i++) { "
    "var k = a[i % 2]; if (i == 2) keep = k; if (i == 3) m.put('k', k); if (i == 5) fs.push(function() { return k; }); "
    "s = s + k; } result = s + keep + m.get('k') + fs[0]();",
    "var o = {n: 'ab'}; var s = ''; for (var i = 0; i < 6; i++) { var t = o.n; t += i; s = s + t + o.n + ','; "
    "if (i == 2) o.n = 7; if (i == 3) o.n = 'q'; if (i == 4) o.n = 2.5; } result = s;",
    "var s = ''; var g = 'G'; function f() { var g = 'f'; return g; } for (var i = 0; i < 4; i++) { "
    "try { s += r; } catch (e) { s += 'R'; } var r = 'x' + i; s += f() + r; if (i == 1) System.eval('var q = 5;'); "
    "try { s += q; } catch (e) { s += 'Q'; } } result = s + g;",
    "var s = ''; var o = {r: 'o'}; for (var i = 0; i < 4; i++) { with (o) { var r = 'w' + i; s += r; } s += r + o.r; } "
    "result = s;",
    "var s = ''; for (var i = 0; i < 3; i++) { var a = 'a' + i, b = a, c = i; b += '!'; s = s + a + b + c; } result = s;",
    "var s = ''; var n = 0; do { var t = 'd' + n; var u = t; u += n; s = s + t + u; n++; } while (n < 4); result = s;",
    // decl17: switches whose block's frame is still to be made when they
    // start: heads and labels of the general reading that declare names
    // (System.eval), an Integer head with its labels, cases that declare,
    // continue, fall through or return
    "var s = ''; var i = 0; while (i < 4) { switch ('' + System.eval('var h = ' + i + ';')) { case '1': s += 'one'; "
    "break; default: s += 'x'; } i++; } try { s += h; } catch (e) { s += 'H'; } result = s;",
    "var s = ''; var k = 1; var i = 0; while (i < 4) { switch (i) { case k: s += 'k'; break; "
    "case System.eval('var g = 2'): s += 'g'; break; default: s += '.'; } i++; } "
    "try { s += g; } catch (e) { s += 'G'; } result = s;",
    "var s = ''; var i = 0; while (i < 8) { switch (i % 4) { case 0: var a = i; case 1: s += 'f'; break; "
    "case 2: i += 1; continue; default: System.eval('var e = ' + i); } try { s += a; } catch (x) { s += 'A'; } "
    "try { s += e; } catch (x) { s += 'E'; } i++; } try { s += a + e; } catch (x) { s += 'O'; } result = s;",
    "function f(n) { for (var i = 0; i < 9; i++) { switch (i % 4) { case 3: return i * n; case 1: continue; "
    "default: n++; } } return -1; } var s = ''; for (var j = 0; j < 3; j++) { s += f(j) + ','; } result = s;",
    // map16: map keys of one length that differ in one unit only, on each
    // side of a four-unit word (the entry found last is tried first, its
    // name compared without its hash), and keys of one hash that differ in
    // their first four units (l9On and H8aa) with a common tail
    "var m = new HashMap(); var ks = ['keyA1', 'keyA2', 'abcdefgh1', 'abcdefgh2', 'abcdefg1', 'abcdefg2', 'ab', 'ac', "
    "'l9On', 'H8aa', 'l9Onq', 'H8aaq', 'l9Onxyz', 'H8aaxyz']; for (var i = 0; i < 14; i++) { m.put(ks[i], i); } "
    "var s = ''; for (var i = 0; i < 28; i++) { var k = ks[i % 14]; var q = ks[(i + 1) % 14]; m.put(q, m.get(k) + 1); "
    "s += m.get(k) + '.' + m.get(q) + ','; } result = s + m.size();",
    // values of every kind put, one variable's kind changing between
    // rounds, the variable changed after its put (the map keeps its own
    // copy of a plain value), and a cell's target replaced between a get
    // and a put
    "var m = new HashMap(); var vs = [1, 2.5, 'xy', true, null, 7, [3], 'z']; var s = ''; "
    "for (var i = 0; i < 16; i++) { var v = vs[i % 8]; var k = 'k' + i % 3; m.put(k, v); if (i % 8 < 3) v += 1; "
    "var w = m.get(k); s += w + '/' + v + ','; v = 'q'; s += m.get(k) + ';'; } result = s;",
    // a native method's receiver of each kind in one variable between
    // rounds (a map, an array, a String, null), through a function's
    // parameter too
    "function len(o) { return o.length(); } var os = [new HashMap(), [1, 2], 'abc', null, [5]]; var s = ''; "
    "for (var i = 0; i < 10; i++) { var o = os[i % 5]; try { s += o.length() + '|' + len(o); } catch (e) { s += 'e'; } "
    "try { o.push(i); s += o.length(); } catch (e) { s += 'p'; } try { o.put('a', i); s += o.get('a'); } "
    "catch (e) { s += 'm'; } s += ','; } result = s;",
    // map17: objects and maps of many members: members read and written
    // in a loop while their kinds change, names of one hash (UUyR56 and
    // pTk0Nu), a prefix, names missing (a class's function table asked for
    // each), and a map grown past its hash index's size and shrunk again
    "var o = {a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, UUyR56: 8, h: 9}; var s = ''; "
    "for (var i = 0; i < 12; i++) { o.a = o.a + o.h; o.e = o.UUyR56 * 2 + i; o.UUyR56 = o.UUyR56 + o.b; "
    "s += o.a + '.' + o.e + '.' + o.UUyR56 + ','; if (i == 4) o.h = 'x'; if (i == 7) o.h = 1.5; } result = s;",
    "var m = new HashMap(); var ks = ['UUyR56', 'pTk0Nu', 'UUyR5', 'k1', 'k2', 'k3', 'k4', 'k5', 'k6', 'k7', 'k8', "
    "'k9', 'k10', 'k11', 'k12', 'k13', 'k14', 'k15', 'k16', 'k17']; var s = ''; "
    "for (var i = 0; i < 60; i++) { var k = ks[(i * 7) % 20]; var q = ks[(i * 3) % 20]; "
    "if (i % 5 == 4) { m.remove(k); } else { m.put(k, (m.get(k) == null ? 0 : m.get(k)) + i); } "
    "s += k + '=' + m.get(k) + '/' + m.get(q) + '/' + m.size() + ','; } result = s;",
    // a method named as a native of the class that an object's own member,
    // a map's entry or nothing of the receiver's own shadows, the receiver
    // changing between rounds
    "var os = [{push: function(x) { return 'own' + x; }}, [1], new HashMap(), {q: 1}, 'str']; var s = ''; "
    "os[2].put('size', 5); for (var i = 0; i < 10; i++) { var o = os[i % 5]; try { s += o.push(i); } "
    "catch (e) { s += 'p'; } try { s += o.size(); } catch (e) { s += 'z'; } try { s += o.length(); } "
    "catch (e) { s += 'l'; } s += ','; } result = s;",
    // loop16: a for loop's step `name++` or `name--` after its fused
    // rounds: an Integer of a narrow type wrapping, a Number the rounds'
    // own stores leave in the name, a step counting down, a constant
    "byte b = 0; var s = 0; var t = 0; for (b = 120; s < 1500; b++) { s = s + 100; t = t + b; } "
    "for (b = -120; s > 0; b--) { s = s - 100; t = t * 3 + b; } result = '' + b + ';' + s + ';' + t;",
    "var i = 0; var s = 0; var r = ''; for (i = 0; i < 9; i++) { s = s + i; i = i * 1.5; } r = r + i + ';' + s + ';'; "
    "for (i = 8; i > 0; i--) { s = s + i * 3; } for (i = 2; i < 40; i++) { s = s + i; i = i + i; } "
    "result = r + i + ';' + s;",
    "const var c = 0; var s = 0; var r = ''; try { for (; c < 3; c++) { s = s + 1; } } catch (e) { r = 'c'; } "
    "var k = 5; for (; k > 0; k--) { s = s + k; } result = r + c + ';' + s + ';' + k;",
    // loop16: a step of the store form (`j += x`) whose name the test
    // orders against a literal: a step wrapping past the largest Integer
    // (bounded by a second name where Integers are made as Numbers), a
    // step of a Number, a step changed between the loop's runs
    "var s = 0; var r = ''; var x = 3; for (var t = 0; t < 3; t++) { for (var j = 0; j <= 39; j += x) { s = s + j; } "
    "for (var j = 99; j > 0; j -= x) { s = s + 1; } r = r + s + ','; x = t == 0 ? 2.5 : 7; } var n = 0; "
    "for (var j = 9223372036854775800; j > 0; j += 3) { n = n + 1; if (n > 5) { break; } } result = r + s + ';' + n;",
    // loop16: the step read once for the run while the body runs the
    // general way: the name declared again in the body's scope, a name
    // whose kind changes (a Number, a String, a narrow Integer wrapping),
    // steps of other forms (compound, two names, a call that moves the
    // bound), no step at all, `continue` before the step
    "var r = ''; for (var i = 0; i < 4; i++) { var i = 10; r = r + i + ','; } result = r;",
    "var r = ''; var i = 0; try { for (i = 0; i < 6 && r.length < 40; i++) { if (i == 2) { i = 2.5; } "
    "if (i == 4.5) { i = 'x'; } r = r + i + ','; } } catch (e) { r = r + 'c'; } result = r + i;",
    "byte b = 0; var r = ''; var k = 0; for (b = 125; k < 6; b++) { k = k + 1; if (b < 0) { r = r + b; } } "
    "for (b = -126; k < 12; b--) { k = k + 1; if (b > 0) { r = r + b; } } result = r + ';' + b;",
    "var r = ''; var n = 6; function f() { n = n - 1; return 1; } "
    "for (var i = 0, j = 9; i < n; i += f(), j--) { if (j % 2 == 0) { r = r + i + j; } } "
    "for (var k = 0; ; k++) { if (k > 3) { break; } r = r + k; } var m = 0; for (; m < 3;) { m = m + 1; "
    "if (m == 2) { continue; } r = r + 'm'; } for (var q = 0; q < 6; q++) { if (q % 2 == 0) { continue; } "
    "r = r + q; } result = r + ';' + n;",
    // cond17: store and step targets whose kept answers learn that their
    // names are no class, beside targets that name a class (a declaration's
    // start, which raises here) in the same slots and frames, in called
    // functions and with scopes
    "class q { } function g() { var q = 1; q += 2; q++; return q; } var r = ''; "
    "for (var k = 0; k < 3; k++) { try { r = r + g() + ','; } catch (e) { r += 'e'; } } result = r;",
    "class q { } function g(k) { var a = k; var b = 1; var c = 2; a += 1; b++; c += a; if (k == 2) { q += 2; } "
    "if (k == 3) { q++; } return a + b * c; } var r = ''; for (var k = 0; k < 5; k++) { try { r = r + g(k) + ','; } "
    "catch (e) { r += 'e'; } } result = r;",
    "class q { } var a = 0; var b = 0; var r = ''; for (var k = 0; k < 6; k++) { a += k; b++; "
    "try { if (k % 3 == 1) { q += 1; } if (k % 3 == 2) { q--; } } catch (e) { r += 'e'; } r = r + a + b + ','; } "
    "result = r;",
    "function g() { var z = 1; z += 2; z++; return z; } var r = ''; for (var k = 0; k < 4; k++) { "
    "try { r = r + g() + ','; } catch (e) { r += 'e'; } if (k == 1) { class z { } } } result = r;",
    "function g(k) { var z = k; var y = 2; z += y; y++; z++; return z * y; } var r = ''; "
    "for (var k = 0; k < 5; k++) { try { r = r + g(k) + ','; } catch (e) { r += 'e'; } if (k == 2) { class y { } } } "
    "result = r;",
    // cond17: else-if chains whose else parts are kept once tested as ifs:
    // an if in a then part with its own else-ifs, else-ifs that return the
    // tested name or recurse, in with scopes that hide the tested name on
    // some rounds, tests on values of other kinds on some rounds
    "var s = ''; for (var i = 0; i < 10; i++) { var r = i % 5; if (r < 3) if (r == 1) s += 'a'; "
    "else if (r == 2) s += 'b'; else s += 'c'; else if (r == 3) s += 'd'; else s += 'e'; } result = s;",
    "function f(n) { if (n == 0) return 100; else if (n < 3) return n; else if (n == 5) { return n * 2; } "
    "else return f(n - 1) + 1; } var s = ''; for (var i = 0; i < 9; i++) { s += f(i) + ','; } result = s;",
    "var r = 0; var s = ''; for (var i = 0; i < 8; i++) { r = i % 3; with (i % 2 == 0 ? {r: 7} : {q: 1}) { "
    "if (r == 0) s += 'z'; else if (r == 7) s += 's'; else if (r == 1) s += 'o'; else s += 't'; } } result = s;",
    "var s = ''; for (var i = 0; i < 9; i++) { var r = i % 3 == 0 ? i : (i % 3 == 1 ? 'x' : i * 0.5); "
    "if (r == 3) s += 'a'; else if (r == 2) s += 'b'; else if (r == 'x') s += 'c'; else if (r < 3) s += 'd'; "
    "else s += r; s += ','; } result = s;",
    "var a = 0; var b = 0; var s = ''; function h(k) { a += k; b++; return a; } "
    "for (var k = 0; k < 5; k++) { a++; s = s + h(k) + ','; b += 2; with ({a: 100}) { a += 1; s += a; } s += b; } "
    "result = s + ';' + a;",
    // loop17: an assigned structure kernel's argument replaced by its own
    // statement each round, by another statement of the round, and the
    // receiver and the argument replaced between the loops' runs
    "var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var v = new Vector3D4(1, 2, 3, 1); "
    "var d = new Vector3D4(1, 1, 1, 0); var w; var i = 0; while (i < 6) { v = m.mul(v); i = i + 1; } "
    "var r = '' + v.x + ',' + v.y + ';'; for (var j = 0; j < 5; j++) { w = m.mul(v); v = m.mul(d); } "
    "r = r + w.x + ',' + v.y + ';'; m = new Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); v = d; "
    "var k = 0; while (k < 4) { w = m.mul(v); k = k + 1; } result = r + w.x + ',' + w.w;",
    // memb18: members read in arithmetic and stored at sites that keep
    // their last answer, while the answer stops holding: two objects of
    // the same names in other orders read in turn at one site, the
    // variable given another object, a member added before the names read
    // (a table grown past its hash index's size) and one made a String,
    // a map whose entries are removed and put again, a map's member named
    // as a function of its class, an object of a class with functions, a
    // member that comes to hold a class (the store a declaration's start)
    "var os = [{x: 1, y: 2, z: 3}, {z: 30, y: 20, x: 10}, {y: 7, x: 5}]; var s = ''; "
    "for (var i = 0; i < 12; i++) { var o = os[i % 3]; o.x = o.x + o.y; o.y = (o.y + o.x) & 255; "
    "s += o.x + '.' + o.y + ','; } result = s;",
    "var p = {x: 0, y: 0, z: 0}; var q = {y: 5, z: 6, x: 7}; var s = ''; for (var i = 0; i < 10; i++) { "
    "p.x = p.x + 1; p.y = (p.y + p.x) & 65535; p.z = p.z ^ p.y; s += p.x + p.y + p.z + ','; "
    "if (i == 3) { var t = p; p = q; q = t; } if (i == 6) { p = {z: 1, x: 2, y: 3, w: 4}; } } result = s;",
    "var p = {b: 1, x: 2}; var s = ''; for (var i = 0; i < 24; i++) { p.x = p.x + p.b; s += p.x + ','; "
    "if (i == 2) { p.a = 5; } if (i > 4 && i < 22) { p['k' + i] = i; } if (i == 8) { p.b = 'b'; } "
    "if (i == 10) { p.b = 2; } } result = s + p.a;",
    "var m = new HashMap(); m.put('x', 1); m.put('y', 2); var s = ''; for (var i = 0; i < 12; i++) { "
    "try { m.x = m.x + m.y; s += m.x; } catch (e) { s += 'e'; } if (i % 4 == 1) { m.remove('x'); } "
    "if (i % 4 == 2) { m.put('x', i); } s += ','; } result = s;",
    "var m = new HashMap(); m.put('size', 3); m.put('k', 1); var s = ''; for (var i = 0; i < 4; i++) { "
    "try { m.k = m.k + m.size; s += m.k; } catch (e) { s += 'e'; } try { m.size = m.k + 1; s += m.get('size'); } "
    "catch (e) { s += 'f'; } s += ','; } result = s;",
    "class K { function x() { return 1; } } var o = new K(); var p = {x: 4, y: 1}; var s = ''; "
    "for (var i = 0; i < 6; i++) { var t = i % 2 == 0 ? o : p; try { t.y = t.x + 1; s += t.y; } "
    "catch (e) { s += 'e'; } s += ','; } result = s;",
    "class C { } var o = {k: 1, j: 2}; var s = ''; for (var i = 0; i < 4; i++) { try { o.k = o.k + o.j; "
    "s += o.k; } catch (e) { s += 'e'; } if (i == 1) { o.k = C; } if (i == 2) { o.k = 7; } s += ','; } result = s;",
    // num18: loops of stores in a function called again and again (the
    // loops' parses published, their names kept), whose rounds hold their
    // names' values apart and write them back when they end: Numbers and
    // Integers mixed, a store whose result changes its variable's kind on
    // some rounds, a division by a name that reaches zero, element stores
    // past the end and of Numbers, variables another name or an array
    // shares, outer loops' variables read by inner ones, closures and typed
    // variables, and Integers that wrap
    "function run(p) { var s = 0.0; var sign = 1.0; for (var k = 0; k < 40; k++) { s += sign / (2 * k + 1); sign "
    "= -sign; } return '' + s + ',' + sign; } var out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + "
    "'|'; } result = out;",
    "function run(p) { var s = 1; var h = 0; var r = ''; for (var k = 0; k < 8; k++) { s = s + h; h = k * 0.5; } "
    "for (var k = 0; k < 6; k++) { h = h * 2; s = s - k; } return r + s + ',' + h; } var out = ''; for (var q = "
    "0; q < 3; q++) { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var s = 1; var h = 0.5; var r = ''; for (var k = 0; k < 4; k++) { s = s + h; } r = r + s; "
    "var n = 2.5; var m = 3; for (var k = 0; k < 5; k++) { m = m * 2; n = n - m; } var x = 0.5; var t = 3; var c "
    "= 0; for (var k = 0; k < 4; k++) { x = t * 2 + k; c += k; } var y = 7; var i = 0; while (i < 3) { y = y / 2; "
    "i = i + 1; } var u = 1; var w = 0.25; for (var k = 0; k < 4; k++) { u = u * w + 1; c += k; } var z = 0.75; "
    "for (var k = 0; k < 4; k++) { z = -z * 2; c = c * 2 + k; } return r + ',' + n + ',' + m + ',' + x + ',' + y "
    "+ ',' + u + ',' + z + ',' + c; } var out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + '|'; } "
    "result = out;",
    "function run(p) { var d = 3; var s = 0; var r = ''; try { for (var i = 0; i < 6; i++) { s = s + 12 / d; d = "
    "d - 1; } } catch (e) { r = 'c'; } var t = 5; try { for (var j = 0; j < 6; j += 1) { t = t % (3 - j) + 7; } } "
    "catch (e) { r += 'd'; } return r + s + ',' + d + ',' + t; } var out = ''; for (var q = 0; q < 3; q++) { out "
    "= out + run(q) + '|'; } result = out;",
    "function run(p) { var a = [0, 0, 0]; var v = 2.7; var r = ''; try { for (var i = 0; i < 5; i++) { a[i] = v; "
    "v = v + 1; } } catch (e) { r = 'c'; } var b = [1, 2, 3, 4]; var w = 9; for (var i = 3; i >= 0; i--) { b[i] = "
    "w; w = w * 2; } return r + a + ',' + v + ';' + b + ',' + w; } var out = ''; for (var q = 0; q < 3; q++) { "
    "out = out + run(q) + '|'; } result = out;",
    "function run(p) { var a = [5, 6]; var x = a[0]; var y = x; for (var i = 0; i < 3; i++) { x += 1; a[1] = x; } "
    "var z = 4; var q = [z, z]; for (var i = 0; i < 2; i++) { q[i] = z; z = z * 3; } return '' + a + ',' + x + "
    "',' + y + ';' + q + ',' + z; } var out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + '|'; } "
    "result = out;",
    "function run(p) { var a = []; for (var i = 0; i <= 80; i++) { a.push(1); } var c = 0; for (var i = 2; i <= "
    "80; i++) { if (a[i] == 1) { c++; for (var j = i * 2; j <= 80; j += i) { a[j] = 0; } } } return '' + c + ';' "
    "+ a; } var out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var s = 0; var i = 0; var n = 3; for (var k = 0; k < 4; k++) { i = 0; while (i < n) { s = "
    "s + i * n; i = i + 1; } n = n + 2; } var t = 0; for (var p = 0; p < 5; p++) { for (var q = 0; q < p; q++) { "
    "t += (p ^ q) & 3; } } return '' + s + ',' + i + ',' + n + ',' + t; } var out = ''; for (var q = 0; q < 3; "
    "q++) { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var n = 0; var f = function() { return n; }; for (var k = 0; k < 5; k++) { n += k; } var m "
    "= 1.5; var g = function() { m = m * 2; return m; }; for (var k = 0; k < 3; k++) { m = m + k; } return '' + n "
    "+ ',' + f() + ',' + m + ',' + g() + ',' + m; } var out = ''; for (var q = 0; q < 3; q++) { out = out + "
    "run(q) + '|'; } result = out;",
    "function run(p) { var r = 0; byte b = 0; var k = 0; for (b = 120; k < 12; b++) { k = k + 1; r = r + b; } int "
    "w = 5; for (var j = 0; j < 4; j++) { w = w * 3 + j; } return '' + r + ',' + b + ',' + w; } var out = ''; for "
    "(var q = 0; q < 3; q++) { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var x = 1; var h = 7; for (var k = 0; k < 70; k++) { x = x * 3 + 1; h = (h + (x >> 7)) % "
    "1000003; } var t = 0.5; var s = 0.0; for (var k = 10; k >= 0; k--) { s = s * t + k; } var u = 2; for (var k "
    "= 0; k < 3; k++) { u = -u; u = u * 2 - k; } return '' + x + ',' + h + ',' + s + ',' + u; } var out = ''; for "
    "(var q = 0; q < 3; q++) { out = out + run(q) + '|'; } result = out;",
    // loop18: loops of stores, steps and ifs in a function called again
    // and again, whose rounds hold their names' values apart: tests true and
    // false on alternate rounds, else-if chains, nested ifs and an if
    // without an else, a part that divides by a name that reaches zero, a
    // part whose result changes its variable's kind, a test of a Number, and
    // steps of names others share; do loops of such bodies
    "function run(p) { var s = 0; var t = 0; var i = 0; while (i < 30) { if ((i & 1) == 0) s = s + i; else t = t "
    "* 3 + 1; if (i % 5 == 0) s += 2; else if (i % 5 == 1) s -= 1; else if (i < 10) t += i; else s = s ^ t; i++; "
    "} return '' + s + ',' + t + ',' + i; } var out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + '|'; "
    "} result = out;",
    "function run(p) { var total = 0; for (var k = 1; k < 12; k++) { var n = k + p; var c = 0; while (n > 1) { "
    "if ((n & 1) == 0) n = n >> 1; else n = 3 * n + 1; c++; total--; } total += c * 100; } return '' + total; } "
    "var out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var s = 0; var t = 0; var u = 0; for (var k = 0; k < 20; k++) { if (k > 5) if (k % 2 == 0) "
    "s += k; else s -= 1; else t++; if (k < p + 3) u = u + 2; if (k - u > 0) u--; } return '' + s + ',' + t + ',' "
    "+ u; } var out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var d = 4; var s = 0; var r = ''; try { for (var i = 0; i < 12; i++) { if (i % 2 == 0) s = "
    "s + 12 / d; else d = d - 1; } } catch (e) { r = 'c'; } var h = 0; var c = 0; for (var i = 0; i < 8; i++) { "
    "if (i == 3 + p) h = h + 0.5; else h = h + 1; c++; } var x = 1.5; var m = 0; for (var i = 0; i < 4; i++) { if "
    "(x < i) m += 1; else m += 2; } return r + s + ',' + d + ',' + h + ',' + c + ',' + m; } var out = ''; for (var "
    "q = 0; q < 3; q++) { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var n = 0; var f = function() { return n; }; var a = [3]; var e = 0; for (var k = 0; k < 5; "
    "k++) { if (k != 2) n++; else n--; e++; } var b = 127; for (var k = 0; k < 4; k++) { if (b > 0) b++; } return "
    "'' + n + ',' + f() + ',' + e + ',' + a + ',' + b; } var out = ''; for (var q = 0; q < 3; q++) { out = out + "
    "run(q) + '|'; } result = out;",
    "function run(p) { var total = 0; var r = ''; for (var k = 1; k < 9; k++) { var n = k + p; do { if ((n & 1) "
    "== 0) n = n >> 1; else n = 3 * n + 1; total++; } while (n > 1); } var d = 3; var s = 0; var c = 0; try { "
    "do { s = s + 6 / d; if (d > 0) d--; c++; } while (c < 8); } catch (e) { r = 'c'; } return r + total + ',' + "
    "s + ',' + d + ',' + c; } var out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + '|'; } result = "
    "out;",
    // idx19: element reads and stores: arrays growing while a loop stores,
    // elements of other kinds (String, Number, null) in an Integer array,
    // indexes out of range and negative, an array shared by two names, an
    // array replaced mid-loop, element reads compared with literals and read
    // into declared names, which later stores into the name or the element
    // leave apart
    "var a = []; for (var i = 0; i < 6; i++) { a.push(1); } var c = 0; for (var i = 2; i < 6; i++) { "
    "if (a[i] == 1) { c++; for (var j = i * 2; j < 12; j += i) { a[j] = 0; } } } result = '' + c + a + a.length();",
    "var a = [1, 1, 1, 1]; a[1] = 'x'; a[2] = 2.5; a[3] = null; var s = ''; for (var i = 0; i < 4; i++) { "
    "if (a[i] == 1) s += 'o'; else s += '-'; a[i] = 7; } result = s + a;",
    "var a = [3, 3, 3]; for (var j = 0; j < 5; j += 2) { a[j] = j; } result = '' + a + a.length();",
    "var a = [3, 3, 3]; for (var j = 2; j > -2; j -= 1) { a[j] = j; } result = '' + a;",
    "var a = [3, 3, 3]; var s = ''; for (var i = -1; i < 5; i++) { if (a[i] == 3) s += i; } result = s;",
    "var a = [0, 0, 0]; var b = a; for (var j = 0; j < 3; j++) { b[j] = j + 1; } result = '' + a + (a === b);",
    "var a = [0, 0, 0]; var b = a; var s = ''; for (var j = 0; j < 3; j++) { a[j] = j; if (j == 1) a = [5, 5, 5]; } "
    "result = '' + a + b;",
    "var a = [0, 0, 0, 0]; var s = 0; for (var j = 0; j < 4; j++) { a[j] = j; if (a[j] == 2) a = [9, 9, 9, 9]; "
    "s += a[j]; } result = '' + s + a;",
    "var a = new int[4]; for (var j = 0; j < 4; j++) { a[j] = 300 * j; } var b = (byte[]) [0, 0, 0]; "
    "for (var j = 0; j < 3; j++) { b[j] = 200 + j; } result = '' + a + b;",
    "var a = [1, 2, 3]; a[1] = 4611686018427387904; for (var j = 0; j < 3; j++) { a[j] = a[j] + 4611686018427387903; } "
    "result = '' + a;",
    "var keys = ['r', 'g', 'b']; var s = ''; for (var i = 0; i < 5; i++) { var k = keys[(i * 2) % 3]; k += i; "
    "s = s + k + keys[(i * 2) % 3]; } result = s + keys;",
    "var keys = ['r', 'g', 'b']; var s = ''; for (var i = 0; i < 4; i++) { var k = keys[i % 3]; keys[i % 3] = 'z' + i; "
    "s = s + k + ','; } result = s + keys;",
    "var keys = ['r', 2, null, 1.5, [1]]; var s = ''; for (var i = 0; i < 6; i++) { var k = keys[i]; "
    "s = s + k + ';'; } result = s;",
    "var keys = [10, 20]; var s = ''; for (var i = 0; i < 3; i++) { var k = keys[i - 1]; s = s + k + ';'; } "
    "result = s;",
    "var keys = [1, 2]; var t = 0; for (var i = 0; i < 4; i++) { var k = keys[i & 1]; k++; keys[i & 1] += 10; "
    "t = t + k; } result = '' + t + keys;",
    "var x = 7; var a = []; for (var i = 0; i < 3; i++) { a.push(x); a.push(i); x++; } a[0] = 1; "
    "result = '' + a + x;",
    "var a = new Object[3]; var s = ''; for (var i = 0; i < 4; i++) { a.push(i); s += a.length(); } result = s;",
    // chain19: loops whose body declares names from Integer arithmetic,
    // their rounds holding the declared names themselves: a give-way after
    // the declaration with the name read after it, a declared name shadowing
    // an outer one and stored and stepped, stores before the declaration and
    // two declarations, a declaration dividing by zero and one of a typed
    // Integer, a closure capturing the declared name, a name read before its
    // declaration and one the condition reads, do and nested loops, a
    // declared name made Number
    "function run(p) { var s = 0; var t = 0; var i = 0; while (i < 20) { var r = i % 5; s += r; if (i == 7 + p) s ="
    " s + 0.5; t = t * 2 + r; i++; } return '' + s + ',' + t + ',' + i; } var out = ''; for (var q = 0; q < 3; q++)"
    " { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var r = 100 + p; var s = 0; for (var i = 0; i < 15; i++) { var r = i % 7; r = r * 3; r++; if"
    " (r > 9) s += r; else s -= 1; } var g = ''; try { g = '' + r; } catch (e) { g = 'gone'; } return '' + s + ',' "
    "+ g; } var out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var s = 0; var u = 1; var i = 0; while (i < 25) { u = u * 3 % 101; var a = (u ^ i) & 7; var "
    "b = a * 2 + p; if (b < 6) s += b; else if (a == 3) s -= 2; else s += 1; i++; } return '' + s + ',' + u; } var "
    "out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var d = 5 - p; var s = 0; var r = ''; try { for (var i = 0; i < 9; i++) { var q = 60 / d; s "
    "+= q; d--; } } catch (e) { r = 'c'; } int w = 2147483600; var t = 0; for (var k = 0; k < 6; k++) { var v = w +"
    " k * 20; t = t ^ v; } return r + s + ',' + d + ',' + t; } var out = ''; for (var q = 0; q < 3; q++) { out = ou"
    "t + run(q) + '|'; } result = out;",
    "function run(p) { var fs = []; var s = 0; for (var i = 0; i < 4; i++) { var r = i * 10 + p; fs.push(function()"
    " { return r; }); } for (var k = 0; k < 4; k++) { s += fs[k](); } var x = 7; var t = 0; var j = 0; while (j < 5"
    ") { t += x; var x = j * 2; j++; } return '' + s + ',' + t + ',' + x; } var out = ''; for (var q = 0; q < 3; q+"
    "+) { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var n = 3; var c = 0; while (n < 40) { var n = n * 2; c++; } var total = 0; for (var k = 1; "
    "k < 6; k++) { var m = k + p; var steps = 0; do { var h = m & 1; if (h == 0) m = m >> 1; else m = 3 * m + 1; st"
    "eps++; } while (m > 1); total += steps; } var z = 0; for (var i = 0; i < 6; i++) { var y = i * 3; if (i == 2 +"
    " p) y = y + 0.25; z = z + y; } return '' + n + ',' + c + ',' + total + ',' + z; } var out = ''; for (var q = 0"
    "; q < 3; q++) { out = out + run(q) + '|'; } result = out;",
    // chain19: switches of Integer values in loop bodies: fall-through
    // labels and a default, the default first, a case of nothing, an if as a
    // case, a switch of a declared name, a case that falls into the next
    // (left to the statement list), a Number in a case's store, a case that
    // divides by a name reaching zero
    "function run(p) { var s = 0; var t = 0; for (var i = 0; i < 40; i++) { switch ((i + p) % 6) { case 0: s += 1; "
    "break; case 1: s += 2; break; case 2: case 3: s -= 1; break; case 4: t++; break; default: s += 0; } } var u = "
    "0; var j = 0; while (j < 30) { var r = j % 9; switch (r) { default: u += 3; break; case 7: break; case 1: case"
    " 8: if (u > 20) u -= 4; else u += 1; break; case 2: u = u * 2 + p; } j++; } return '' + s + ',' + t + ',' + u;"
    " } var out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + '|'; } result = out;",
    "function run(p) { var s = 0; var h = 1.5; var w = 0; for (var i = 0; i < 24; i++) { switch (i % 5 - p) { case "
    "0: s += i; break; case 1: s -= 2; case 2: s += 5; break; default: w++; } } var v = 0; for (var k = 0; k < 12; "
    "k++) { var m = k % 4; switch (m) { case 0: v = v + h; break; case 1: v += 1; break; case 3: v = v * 2; break; "
    "} if (k == 5) h = 2; } var z = 0; var d = 2; try { for (var k = 0; k < 6; k++) { switch (k % 3) { case 0: z +="
    " 1; break; case 1: z = z + 8 / d; d--; break; } } } catch (e) { z = z * 100; } return '' + s + ',' + w + ',' +"
    " v + ',' + z + ',' + d; } var out = ''; for (var q = 0; q < 3; q++) { out = out + run(q) + '|'; } result = out"
    ";",
};

}  // namespace

std::span<const char* const> FastFormPrograms() {
  return {std::begin(kFastFormPrograms), std::end(kFastFormPrograms)};
}

}  // namespace PalimorTest
