// Palimor native objects: weak and owning links to engine objects, the
// listener calls, kept script objects, equality, and the class
// "NativeObject" as scripts see it.
#include <gtest/gtest.h>

#include <string>

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_object.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLNativeObject;
using Palimor::PLObject;

// What happened to the engine objects of one test.
struct Events {
  int detached = 0;
  int released = 0;
  int destroyed = 0;
};

class Engine : public SSystem::SObject, public PLNativeObject::ObjectListener {
  VKL_DECLARE_RUNTIME_CLASS(Engine, SSystem::SObject, PLNativeObject::ObjectListener)

 public:
  explicit Engine(Events* events) : m_pEvents(events) {}
  ~Engine() override { ++m_pEvents->destroyed; }
  void OnNativeObjectDetached(PLNativeObject*) override { ++m_pEvents->detached; }
  void OnNativeObjectReleased(PLNativeObject*) override { ++m_pEvents->released; }

 private:
  Events* m_pEvents;
};

VKL_IMPLEMENT_RUNTIME_CLASS(Engine, "Test::NativeEngine", SSystem::SObject)

class PLNativeObjectTest : public PalimorTest::ScriptTest {
 protected:
  PLNativeObject* NewNative(SSystem::SObject* engine = nullptr) {
    return new PLNativeObject(machine->GetBuiltins().pNativeObject, engine);
  }
  Events events;
};

TEST_F(PLNativeObjectTest, AWeakLinkClearsWhenTheEngineObjectDies) {
  auto* engine = new Engine(&events);
  PLNativeObject* native = NewNative(engine);
  PLNativeObject* other = NewNative(engine);
  EXPECT_EQ(engine, native->GetEngineObject());
  EXPECT_TRUE(native->Equals(other));
  EXPECT_FALSE(native->Equals(nullptr));
  delete engine;
  EXPECT_EQ(nullptr, native->GetEngineObject());
  EXPECT_TRUE(native->Equals(nullptr));
  PLObject::Release(other);
  PLObject::Release(native);
  EXPECT_EQ(0, events.detached);  // nothing was left to tell
}

TEST_F(PLNativeObjectTest, ReleasingTellsTheListenerFirst) {
  auto* referenced = new Engine(&events);
  PLNativeObject* weak = NewNative(referenced);
  PLObject::Release(weak);
  EXPECT_EQ(1, events.detached);
  EXPECT_EQ(0, events.destroyed);
  delete referenced;

  Events owned;
  PLNativeObject* owning = NewNative();
  owning->AttachNativeObject(static_cast<SSystem::SObject*>(new Engine(&owned)));
  PLObject* copy = owning->Clone(context);
  EXPECT_TRUE(owning->Equals(copy));
  // The copy shares the holder: the engine object lives until both let go.
  PLObject::Release(owning);
  EXPECT_EQ(1, owned.released);
  EXPECT_EQ(0, owned.destroyed);
  PLObject::Release(copy);
  EXPECT_EQ(2, owned.released);
  EXPECT_EQ(1, owned.destroyed);
}

TEST_F(PLNativeObjectTest, DetachHandsTheEngineObjectOver) {
  PLNativeObject* native = NewNative();
  auto* engine = new Engine(&events);
  native->AttachNativeObject(static_cast<SSystem::SObject*>(engine));
  EXPECT_EQ(engine, native->DetachNativeObject());
  EXPECT_EQ(nullptr, native->GetEngineObject());
  EXPECT_TRUE(native->Equals(nullptr));
  EXPECT_EQ(nullptr, native->DetachNativeObject());
  PLObject::Release(native);
  EXPECT_EQ(0, events.destroyed);
  delete engine;
  // A referenced target stays attached and is answered as it is.
  Events kept;
  auto* target = new Engine(&kept);
  PLNativeObject* weak = NewNative(target);
  EXPECT_EQ(target, weak->DetachNativeObject());
  EXPECT_EQ(target, weak->GetEngineObject());
  PLObject::Release(weak);
  delete target;
}

TEST_F(PLNativeObjectTest, KeptObjectsAreRecordedOncePerAdd) {
  PLNativeObject* native = NewNative();
  PLObject* kept = context->NewString(u"handler");
  native->AddReferencedObject(kept);
  native->AddReferencedObject(kept);
  native->AddReferencedObject(nullptr);
  EXPECT_EQ(3, kept->GetRefCount());
  native->RemoveReferencedObject(kept);
  EXPECT_EQ(2, kept->GetRefCount());
  EXPECT_EQ(2, native->GetReferencedObjectCount());
  PLObject* stranger = context->NewString(u"other");
  native->RemoveReferencedObject(stranger);
  EXPECT_EQ(2, native->GetReferencedObjectCount());
  native->Reset(context);
  EXPECT_EQ(1, kept->GetRefCount());
  EXPECT_EQ(0, native->GetReferencedObjectCount());
  context->ReleaseObject(stranger);
  context->ReleaseObject(kept);
  context->ReleaseObject(native);
}

TEST_F(PLNativeObjectTest, ScriptsDisposeAndQuery) {
  auto* engine = new Engine(&events);
  PLNativeObject* native = NewNative();
  native->AttachNativeObject(static_cast<SSystem::SObject*>(engine));
  PLObject::Release(machine->SetMember(context, u"n", native));
  std::string address = std::to_string(reinterpret_cast<uintptr_t>(static_cast<SSystem::SObject*>(engine)));
  EXPECT_EQ(Run("result = n.getNativePointer();"), address);
  EXPECT_EQ(Run("result = (n.queryObject(NativeObject) == n) + ',' + (n.queryObject(String) == null);", false),
            "true,true");
  // dispose tells the engine object and lets it die; a second one finds
  // nothing.
  EXPECT_EQ(Run("n.dispose(); n.dispose(); result = n.getNativePointer() + ',' + n.equals(null);", false), "0,true");
  EXPECT_EQ(1, events.released);
  EXPECT_EQ(1, events.destroyed);
  EXPECT_EQ(Run("var m = new NativeObject(); result = m.getNativePointer() + ' ' + m.getClass().getName();", false),
            "0 NativeObject");
  EXPECT_EQ(Run("result = 'x'.getNativePointer;", false), "!getNativePointer メンバが見つかりません");
}

// A native object of a class of its own, as the library's classes make.
class DerivedNative : public PLNativeObject {
  VKL_DECLARE_RUNTIME_CLASS(DerivedNative, PLNativeObject)

 public:
  using PLNativeObject::PLNativeObject;
};

VKL_IMPLEMENT_RUNTIME_CLASS(DerivedNative, "Test::DerivedNative", PLNativeObject)

// A native object a host sets as a global, read again and again by a
// function (through its captured scope: kept answers) in an expression and
// as a method statement's receiver, and from inside a `with` (the scope
// chain's kept answers): each run finds the object the global holds now,
// and once the run is over a replaced or removed global's object ends at
// once, its engine object with it (no kept answer holds it any more), for
// a plain native object and one of a class of its own.
TEST_F(PLNativeObjectTest, AHostsNativeGlobalIsFoundAgainAndEndsWithItsGlobal) {
  ASSERT_EQ(Run("function reads() { var p = 0; for (var i = 0; i < 3; i++) { host.queryObject(NativeObject);"
                "  p = host.getNativePointer(); } return '' + p + readsWith(); }"
                "function readsWith() { var p = 0; var o = {}; with (o) { for (var i = 0; i < 3; i++) {"
                "  host.queryObject(NativeObject); p = host.getNativePointer(); } } return ' ' + p; }"),
            "null");
  for (const bool derived : {false, true}) {
    Events first;
    Events second;
    const auto set = [&](Events* seen) {
      PLNativeObject* native = derived ? new DerivedNative(machine->GetBuiltins().pNativeObject) : NewNative();
      auto* engine = new Engine(seen);
      native->AttachNativeObject(static_cast<SSystem::SObject*>(engine));
      PLObject::Release(machine->SetMember(context, u"host", native));
      return std::to_string(reinterpret_cast<uintptr_t>(static_cast<SSystem::SObject*>(engine)));
    };
    const std::string firstAddress = set(&first);
    const std::string firstRead = firstAddress + " " + firstAddress;
    EXPECT_EQ(Run("result = reads() + ' ' + reads();", false), firstRead + " " + firstRead);
    const std::string secondAddress = set(&second);
    EXPECT_EQ(1, first.destroyed) << derived;
    const std::string secondRead = secondAddress + " " + secondAddress;
    EXPECT_EQ(Run("result = reads() + ' ' + reads();", false), secondRead + " " + secondRead);
    EXPECT_EQ(Run("result = reads();", false), secondRead);
    context->ReleaseObject(machine->DeleteMember(context, u"host"));
    EXPECT_EQ(1, second.destroyed) << derived;
    EXPECT_EQ(Run("result = reads();", false), "!未定義シンボル 'host'");
  }
}

// Method statements on native objects of a class of their own run as on a
// plain one: a dispose through the statement lets the engine object go,
// and an object with a member of its own of the method's name still calls
// the class's method.
TEST_F(PLNativeObjectTest, StatementsOnDerivedNativeObjectsCallTheClassMethod) {
  ASSERT_EQ(Run("function drop(o) { o.dispose(); return o.getNativePointer(); }"), "null");
  for (const bool ownMember : {false, true}) {
    Events seen;
    auto* native = new DerivedNative(machine->GetBuiltins().pNativeObject);
    native->AttachNativeObject(static_cast<SSystem::SObject*>(new Engine(&seen)));
    if (ownMember) {
      PLObject::Release(native->CreateMember(context, u"dispose", context->NewString(u"own")));
    }
    PLObject::Release(machine->SetMember(context, u"d", native));
    EXPECT_EQ(Run("result = '' + drop(d) + drop(d);", false), "00") << ownMember;
    EXPECT_EQ(1, seen.released) << ownMember;
    EXPECT_EQ(1, seen.destroyed) << ownMember;
    context->ReleaseObject(machine->DeleteMember(context, u"d"));
  }
}

class PlainNativeClass : public Palimor::RGenericNativeObjectClass {
 public:
  using RGenericNativeObjectClass::RGenericNativeObjectClass;
};

TEST_F(PLNativeObjectTest, NativeClassesDeriveFromNativeObject) {
  auto* type = new PlainNativeClass(machine->GetBuiltins().pClass, u"Gadget");
  machine->RegisterClass(type, false);
  machine->InitializePendingClasses();
  EXPECT_EQ(machine->GetBuiltins().pNativeObject, type->GetBaseClass());
  EXPECT_EQ(Run("var g = new Gadget(); result = g.getNativePointer() + ' ' + g.getClass().getName() + ' ' + "
                "(g instanceof NativeObject);"),
            "0 Gadget true");
}

}  // namespace
