// The root classes of the Palimor library ("Object", "Class", "var",
// "Function", "Exception"), each case a small script run on a fresh machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLObject;

using PLCoreClassesTest = PalimorTest::ScriptTest;

TEST_F(PLCoreClassesTest, ObjectMethods) {
  const Row rows[] = {
      {"var o = {a: 1}; result = o.equals(o) + ',' + o.equals({a: 1}) + ',' + o.equals(null);", "true,false,false"},
      {"result = 'x'.equals('x');", "true"},
      {"var o = {a: 1}; result = o.toString();", "{a:1,}"},
      {"result = (5).toString();", "5"},
      {"result = 'ab'.getClass().getName();", "String"},
      {"class P {} var p = new P(); result = p.getClass().getName();", "P"},
      // A class object's class is "Class", which itself has none.
      {"class P {} result = P.getName() + ',' + (P.getClass() == Class);", "P,true"},
      {"var o = {}; o.wait(-1);", "!オブジェクトモニタを所有していません"},
      {"var o = {}; synchronized (o) { o.wait(-1); }", "!タイムアウト時間が負数です"},
      {"var o = {}; synchronized (o) { o.wait(1); result = 'woke'; }", "woke"},
      {"var o = {}; o.notify(); o.notifyAll(); result = 'none waiting';", "none waiting"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLCoreClassesTest, VarFunctionAndExceptionClasses) {
  const Row rows[] = {
      {"var f = function(String s) : int { return 1; }; result = f.getClass().getName();",
       "Function<int,Object,String>"},
      {"var f = function() { }; result = f.getClass().getName() + ' ' + (f instanceof Function);",
       "Function<void,Object> true"},
      // A function is a map too.
      {"function f() { } f.put('k', 3); result = f.get('k');", "3"},
      {"result = new Exception('went wrong').toString();", "went wrong"},
      {"result = '[' + new Exception() + ']';", "[]"},
      {"new Exception('a', 'b');", "!Exception の構築引数が多すぎます"},
      {"new Exception(null);", "!Exception の初期値が不正です"},
      {"new NullPointerException('a', 'b');", "!NullPointerException の構築引数が多すぎます"},
      {"result = new NullPointerException('x').getClass().getName();", "Exception"},
      {"try { throw new Exception('thrown'); } catch (Exception e) { result = e; }", "thrown"},
      // A script class derived from an exception class gets its message from
      // the inherited constructor.
      {"class MyError extends Exception { } var e = new MyError('mine'); result = e.getClass().getName();",
       "MyError"},
  };
  RunRows(rows, std::size(rows));
}

class PLCoreClassesDirectTest : public PalimorTest::ExpressionTest {
 protected:
  // The text of what the first overload of the method answers with self as
  // `this` (null included); the arguments are released.
  std::string CallMethod(const char16_t* className, const char16_t* name, PLObject* self,
                         std::initializer_list<PLObject*> args) {
    auto* function = static_cast<Palimor::PLFunctionObject*>(ClassNamed(className)->FindFunction(name));
    PLObject* result =
        context->CallPrototype(function->GetPrototype(0), self, args.begin(), static_cast<int>(args.size()), true);
    for (PLObject* argument : args) {
      context->ReleaseObject(argument);
    }
    return result != nullptr ? TextOf(result) : context->HasException() ? "raised: " + TakeMessage() : "null";
  }
};

TEST_F(PLCoreClassesDirectTest, NullThisAndNonClassThis) {
  EXPECT_EQ(CallMethod(u"Object", u"equals", nullptr, {context->NewPointer(nullptr, nullptr)}), "true");
  EXPECT_EQ(CallMethod(u"Object", u"equals", nullptr, {context->NewString(u"x")}), "false");
  EXPECT_EQ(CallMethod(u"Object", u"toString", nullptr, {}), "null");
  EXPECT_EQ(CallMethod(u"Object", u"getClass", nullptr, {}), "null");
  PLObject* text = context->NewString(u"x");
  EXPECT_EQ(CallMethod(u"Class", u"getName", text, {}), "raised: Class.getName 関数の this が Class ではありません");
  // An object without a text form.
  auto* bare = new PalimorTest::BareObject;
  EXPECT_EQ(CallMethod(u"Object", u"toString", bare, {}), "raised: Object を文字列へ変換できません");
  context->ReleaseObject(bare);
  // The map methods that need a map name themselves; the others work on
  // whatever they get.
  for (const char16_t* method : {u"remove", u"freeze", u"isEmpty", u"get", u"put"}) {
    EXPECT_EQ(CallMethod(u"HashMap", method, text, {}),
              "raised: HashMap." + PalimorTest::U8(method) + " 関数の this が HashMap ではありません");
  }
  EXPECT_EQ(CallMethod(u"HashMap", u"size", text, {}), "0");
  EXPECT_EQ(CallMethod(u"HashMap", u"keyAt", nullptr, {}), "");
  EXPECT_EQ(CallMethod(u"HashMap", u"keys", nullptr, {}), "[]");
  context->ReleaseObject(text);
}

TEST_F(PLCoreClassesDirectTest, TypedMapClassesRegisterTypedMethods) {
  Palimor::PLClass* map = machine->GetHashMapClass(ClassNamed(u"String"));
  ASSERT_EQ(map, machine->GetHashMapClass(ClassNamed(u"String")));
  for (const char16_t* name : {u"remove", u"get", u"put"}) {
    auto* function = static_cast<Palimor::PLFunctionObject*>(map->FindFunction(name));
    ASSERT_NE(nullptr, function);
    ASSERT_EQ(1, function->GetPrototypeCount()) << PalimorTest::U8(name);
    EXPECT_EQ(ClassNamed(u"String"), function->GetPrototype(0)->m_pReturnClass);
  }
  auto* put = static_cast<Palimor::PLFunctionObject*>(map->FindFunction(u"put"));
  EXPECT_EQ("String key, String obj", ZorvikTest::Utf8(put->GetPrototype(0)->FormatParameterList()));
}

TEST_F(PLCoreClassesDirectTest, VarMakesNullAndCastsEverythingToItself) {
  Palimor::PLClass* var = machine->GetBuiltins().pVar;
  PLObject* made = var->NewInstance(context, nullptr);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(nullptr, made->Dereference());
  context->ReleaseObject(made);
  for (PLObject* value : {context->NewString(u"s"), context->NewArray(4, nullptr), context->NewInteger(3, 7)}) {
    PLObject* cast = var->CastObject(context, value, 0);
    EXPECT_EQ(value, cast);
    EXPECT_TRUE(var->IsInstance(value, 0));
    context->ReleaseObject(cast);
    context->ReleaseObject(value);
  }
  EXPECT_EQ(nullptr, var->CastObject(context, nullptr, 1));
}

}  // namespace

namespace {

TEST_F(PLCoreClassesTest, HashMapMethods) {
  const Row rows[] = {
      {"var m = new HashMap(); var first = m.put('a', 1); var second = m.put('a', 2); "
       "result = (first == null) + ',' + (second != null) + ',' + m.get('a');",
       "true,true,2"},
      // freeze stops member assignment from adding members, not put.
      {"var m = {a: 1}; m.freeze(); m.put('b', 2); m.a = 5; result = m.b + ',' + m.a;", "2,5"},
      {"var m = {a: 1}; m.freeze(); m.c = 3;", "!c メンバが見つかりません"},
      {"var m = new HashMap(); m.put('b', 1); m.put('a', 2); var k = m.keys(); "
       "result = k.toString() + ' ' + k.getClass().getName();",
       "[\"a\",\"b\"] String[]"},
      {"var m = {x: 1, y: 2}; result = '[' + m.keyAt(5) + '] ' + m.keyAt(1) + ' ' + m.size();", "[] y 2"},
      {"var m = new HashMap(); var a = m.isEmpty('x'); m.put('x', null); result = a + ',' + m.isEmpty('x');",
       "true,false"},
      {"var m = {a: 1, b: 2}; var r = m.remove('a'); result = r + ',' + m.size() + ',' + m.remove('zz');",
       "1,1,null"},
      {"var m = {a: 1, b: 2}; m.clear(); result = m.size() + ',' + m.get('a');", "0,null"},
      {"var f = function() { }; f.put('k', 3); result = f.get('k');", "3"},
      // Keys: a String variable read again after it changed, null as the
      // empty text, a key built by an operator, a number refused; values
      // counted up in place through get and put.
      {"var m = new HashMap(); var k = 'x'; m.put(k, 1); k = 'y'; m.put(k, 2); m.put('5', 'five'); "
       "m.put(null, 3); m.put('a' + 'b', 4); "
       "result = m.get('x') + ',' + m.get('y') + ',' + m.get('5') + ',' + m.get(null) + m.get('') + ',' + "
       "m.get('ab') + ',' + m.size() + ',' + m.isEmpty('5') + ',' + m.remove('5') + ',' + m.isEmpty('5');",
       "1,2,five,33,4,5,false,five,true"},
      {"var m = new HashMap(); m.put('5', 1); m.get(5);", "!関数の呼び出しで引数がプロトタイプに一致しません"},
      // One key however its String was made: a literal, a concatenation,
      // a number joined to a text, a method's result, an element's copy, a
      // part of a longer text; a longer and a shorter key stay apart.
      {"var m = new HashMap(); var parts = ['ke', 'y12']; m.put('key12', 1); m.put('ke' + 'y12', m.get('key12') + 1); "
       "m.put('key' + 12, m.get('KEY12'.toLowerCase()) + 1); m.put(parts[0] + parts[1], m.get('a key12 b'.substring(2, 7)) + 1); "
       "m.put('key1', 10); m.put('key123', 20); "
       "result = m.get('key12') + ',' + m.get('key1') + ',' + m.get('key123') + ',' + m.size() + ',' + "
       "m.isEmpty('key12'.substring(0, 4)) + ',' + m.remove('key' + 12) + ',' + m.get('key12');",
       "4,10,20,3,false,4,null"},
      {"var keys = ['p', 'q', 'r']; var m = new HashMap(); for (var i = 0; i < 3; i++) { m.put(keys[i], 0); } "
       "for (var i = 0; i < 30; i++) { var k = keys[i % 3]; m.put(k, m.get(k) + i); } "
       "result = m.get('p') + ',' + m.get('q') + ',' + m.get('r') + ',' + m.size();",
       "135,145,155,3"},
      // HashMap<String>: put takes Strings, member assignment converts to
      // String.
      {"var m = new HashMap<String>(); m.put('n', 's'); result = m.get('n') + m.getClass().getName();",
       "sHashMap<String>"},
      {"var m = new HashMap<String>(); m.put('n', 5);", "!関数の呼び出しで引数がプロトタイプに一致しません"},
      {"var m = new HashMap<String>(); m.k = 7;", "!String へ型変換できません"},
      {"var m = new HashMap(String); m.k = 'x'; m.j = 7;", "!String へ型変換できません"},
      // map16: keys of one length that differ in one unit after a common
      // four-unit word, looked up right after each other (the entry found
      // last is tried first, by its name alone), and keys of one hash that
      // differ in their first four units (l9On and H8aa).
      {"var m = new HashMap(); m.put('keyA1', 1); m.put('keyA2', 2); m.put('l9On', 3); m.put('H8aa', 4); "
       "m.put('abcdefgh1', 5); m.put('abcdefgh2', 6); m.put('l9Onxy', 7); m.put('H8aaxy', 8); var s = ''; "
       "var ks = ['keyA2', 'keyA1', 'H8aa', 'l9On', 'abcdefgh2', 'abcdefgh1', 'H8aaxy', 'l9Onxy']; "
       "for (var i = 0; i < 8; i++) { var k = ks[i]; m.put(k, m.get(k) * 10); s += m.get(k) + ','; } "
       "result = s + m.size();",
       "20,10,40,30,60,50,80,70,8"},
      // map16: an Integer put over a member's own Integer: the member keeps
      // the value's class (a byte's wraps, a plain one's does not), a copy
      // read before is not changed, nor the variable put.
      {"byte b = 127; var m = new HashMap(); var s = ''; for (var i = 0; i < 4; i++) { var c = m.get('k'); "
       "if (i % 2 == 0) m.put('k', b); else m.put('k', 127); var w = m.get('k'); w++; "
       "s += m.get('k').getClass().getName() + ':' + w + ':' + c + ','; } b++; result = s + b + ',' + m.get('k');",
       "byte:-128:null,Integer:128:127,byte:-128:127,Integer:128:127,-128,127"},
      {"var m = new HashMap(); var v = 5; m.put('k', v); m.put('k', v); v++; var c = m.get('k'); "
       "m.put('k', m.get('k') + v); m.put('k', v); v += 10; result = c + ',' + m.get('k') + ',' + v;",
       "5,6,16"},
      // map16: members assigned a variable's value, a String's and an
      // object's, then the variables assigned anew.
      {"var m = new HashMap(); var v = 1; var t = 'a'; var o = [1]; m.x = v; m['y'] = t; m.z = o; m.put('w', v); "
       "v = 2; t = 'b'; o = [2]; result = m.x + ',' + m.y + ',' + m.z + ',' + m.w + ',' + m.get('x');",
       "1,a,[1],1,1"},
  };
  RunRows(rows, std::size(rows));
}

}  // namespace

namespace {

// Three script threads wait on one object; notify wakes the most recent
// waiter first. The waiters write the globals inside the monitor, so they
// are read inside it too: a read outside could meet a String the moment
// its writer lets go of it.
class PLObjectMonitorScriptTest : public PalimorTest::ScriptTest {
 protected:
  std::string Global(const std::string& name) {
    return Run("synchronized (lock) { result = '' + " + name + "; }", false);
  }
  // Waits (at most 20 s) until the global has the text.
  bool AwaitGlobal(const std::string& name, const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Global(name) != text) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

TEST_F(PLObjectMonitorScriptTest, NotifyWakesTheLatestWaiterFirst) {
  ASSERT_EQ(Run("var lock = {}; var log = ''; var ready = 0; result = 'set';"), "set");
  std::vector<std::thread> threads;
  for (int k = 1; k <= 3; ++k) {
    threads.emplace_back([this, k] {
      Palimor::PLContext own(machine);
      std::string source = "synchronized (lock) { ready = " + std::to_string(k) + "; lock.wait(); log = log + '" +
                           std::to_string(k) + "'; }";
      std::replace(source.begin(), source.end(), '\'', '"');
      SSystem::SString text = ZorvikTest::Utf16(source);
      SSystem::SString name = ZorvikTest::Utf16("waiter" + std::to_string(k) + ".txt");
      machine->RunScriptText(&own, text.GetString(), name.GetString());
      EXPECT_FALSE(own.HasException());
    });
    EXPECT_TRUE(AwaitGlobal("ready", std::to_string(k)));
    // The monitor comes free only once the thread waits in it.
    EXPECT_EQ(Run("synchronized (lock) { result = 'entered'; }", false), "entered");
  }
  for (const char* expected : {"3", "32", "321"}) {
    EXPECT_EQ(Run("synchronized (lock) { lock.notify(); result = 'notified'; }", false), "notified");
    EXPECT_TRUE(AwaitGlobal("log", expected));
  }
  Run("lock.notifyAll();", false);
  for (std::thread& thread : threads) {
    thread.join();
  }
}

}  // namespace
