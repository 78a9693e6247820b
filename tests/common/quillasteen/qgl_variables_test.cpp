// The variables processor: deeds counted by labels and by name, shared flags
// set by the flag commands, read marks as bit arrays in Base64 members of
// the read table, and read marks that reach the read table when the game
// saves or the kernel closes, so that a new kernel finds them.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/palimor/pl_types.h"
#include "common/quillasteen/qgl_variables_processor.h"
#include "common/system/s_xml_document.h"
#include "qgl_test_support.h"

namespace QuillasteenTest {
namespace {

using QuillasteenGL::QGLKernel;
using QuillasteenGL::QGLVariablesProcessor;

// A kernel with the processors "core" and "variables" over shared flags the
// test owns.
class QuillasteenVariables : public ::testing::Test {
 protected:
  // The order matters: the context needs the machine, the shared flags are made by the context,
  // and StartKernel hands those flags to the processor.
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0));
    context = new Palimor::PLContext(machine);
    shared = context->NewInstanceByName(u"HashMap");
    ASSERT_NE(nullptr, shared);
    StartKernel();
  }
  void TearDown() override {
    // The kernel goes first because closing it writes unsaved read marks into the shared flags,
    // which must still exist then. The context follows once its last object is released, and the
    // machine comes last.
    kernel.reset();
    context->ReleaseObject(shared);
    delete context;
    machine->Shutdown();
    Palimor::PLObject::Release(machine);
  }

  // A new kernel whose variables processor binds the shared flags.
  void StartKernel() {
    kernel = std::make_unique<QGLKernel>();
    kernel->Attach(machine, nullptr, &manager);
    ASSERT_NE(nullptr, kernel->AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor"));
    variables = static_cast<QGLVariablesProcessor*>(kernel->AddProcessor(u"QuillasteenGL::QGLVariablesProcessor"));
    ASSERT_NE(nullptr, variables);
    kernel->SetErrorListener(&listener);
    variables->SetContext(new Palimor::PLContext(machine));
    // The processor gets a reference of its own, so the fixture's reference stays valid for later
    // kernels and for TearDown. The flags must be set before the two binds, which put their tables
    // inside them.
    variables->SetSharedFlags(Palimor::PLObject::Retain(shared));
    variables->BindSharedRead();
    variables->BindSharedDeed();
  }

  // Runs the commands as module name until its thread ends.
  void Run(const char* name, const std::string& commands) {
    // The file must be in the manager before CreateThread asks for it. The same name is passed as
    // the thread's title, which is why deeds of module scene01 are counted under keys such as
    // scene01#start.
    manager.files[name] = Module(commands);
    SSystem::SString module = ZorvikTest::Utf16(name);
    ASSERT_NE(nullptr, kernel->CreateThread(module.GetString(), nullptr, nullptr, module.GetString()));
    // At most 10 turns, so a thread that does not end shows up as a failed count below and not as
    // a hang.
    for (int turn = 0; turn < 10 && kernel->GetThreadCount() > 0; ++turn) {
      kernel->ExecuteThreads();
    }
    EXPECT_EQ(0u, kernel->GetThreadCount());
  }

  // A member of object as an integer; INT64_MIN when it has none.
  int64_t Integer(Palimor::PLObject* object, const char16_t* name) {
    // A null object, a missing member and a value that does not convert all end as INT64_MIN, so
    // callers can chain this with a lookup that may have failed.
    Palimor::PLObject* member = object != nullptr ? object->GetMember(context, name) : nullptr;
    int64_t value = std::numeric_limits<int64_t>::min();
    if (member != nullptr && member->Dereference() != nullptr && !member->Dereference()->GetInteger(value)) {
      // Set again because a failed GetInteger may have written to value.
      value = std::numeric_limits<int64_t>::min();
    }
    context->ReleaseObject(member);
    return value;
  }
  std::string Text(Palimor::PLObject* object, const char16_t* name) {
    Palimor::PLObject* member = object->GetMember(context, name);
    SSystem::SString text;
    // The text is copied into a string of its own before the member is released, so the result
    // does not depend on the member's lifetime.
    bool found = member != nullptr && member->Dereference() != nullptr && member->Dereference()->ToString(text);
    context->ReleaseObject(member);
    return found ? ZorvikTest::Utf8(text.GetString()) : "<none>";
  }
  // The shared flags' member name, bound in a new reference.
  Palimor::PLObject* Table(const char16_t* name) {
    // The table is retained before the member that leads to it is released. The caller must
    // release the result, which is null when there is no such member.
    Palimor::PLObject* member = shared->GetMember(context, name);
    Palimor::PLObject* table = member != nullptr ? Palimor::PLObject::Retain(member->Dereference()) : nullptr;
    context->ReleaseObject(member);
    return table;
  }
  void SetText(Palimor::PLObject* object, const char16_t* name, const char16_t* text) {
    // SetMember hands back an object that the caller must release, even when the result is of no
    // interest.
    context->ReleaseObject(object->SetMember(context, name, context->NewString(text)));
  }

  ManualClock clock;
  // The manager and the listener are declared before the kernel, which is given their addresses,
  // so they are destroyed after it even if TearDown did not reset it.
  MemoryModuleManager manager;
  Listener listener;
  Palimor::PLVirtualMachine* machine = nullptr;
  Palimor::PLContext* context = nullptr;
  Palimor::PLObject* shared = nullptr;
  std::unique_ptr<QGLKernel> kernel;
  // Belongs to the current kernel, so it must be fetched again whenever the kernel is replaced.
  QGLVariablesProcessor* variables = nullptr;
};

// Without a configuration the read table is the member ".read". The pointers are compared, so the
// processor must work on the very table that lies in the shared flags and not on a copy.
TEST_F(QuillasteenVariables, BindingMakesBothTablesInsideTheSharedFlags) {
  EXPECT_NE(nullptr, variables->GetReadTable());
  EXPECT_NE(nullptr, variables->GetDeedTable());
  Palimor::PLObject* read = Table(u".read");
  EXPECT_EQ(variables->GetReadTable(), read);
  context->ReleaseObject(read);
}

TEST_F(QuillasteenVariables, LabelsCountDeedsUnderTitleAndId) {
  Run("scene01", "<label id=\"start\"/><label id=\"start\"/><label id=\"start\"/><label/>");
  EXPECT_EQ(3, Integer(variables->GetDeedTable(), u"scene01#start"));
  // IncrementDeed returns the new count: after three labels it gives 4, and 4 - 1 is the 3 that
  // was stored.
  EXPECT_EQ(3, variables->IncrementDeed(u"scene01#start") - 1);
}

TEST_F(QuillasteenVariables, DeedsSaturateAndCommandsWithoutArgumentsDoNothing) {
  // The count starts at the largest int64 value, so the one add_deed below would overflow if the
  // processor did not stop there.
  context->ReleaseObject(variables->GetDeedTable()->SetMember(
      context, u"max", context->NewInteger(std::numeric_limits<int64_t>::max(), Palimor::integerInt64)));
  Run("deeds", "<add_deed var=\"max\"/><add_deed var=\"seen\"/><add_deed var=\"seen\"/><add_deed var=\"\"/><add_deed/>");
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), Integer(variables->GetDeedTable(), u"max"));
  EXPECT_EQ(2, Integer(variables->GetDeedTable(), u"seen"));
  // The empty and the absent var must not create a member, not even one with an empty name.
  EXPECT_EQ(2, variables->GetDeedTable()->GetElementCount() - 0) << "only max and seen";
}

TEST_F(QuillasteenVariables, SharedFlagCommands) {
  struct Case {
    const char* commands;
    const char16_t* flag;
    int64_t expected;
  };
  // The shared flags live on from case to case, so each case uses a flag name of its own. An
  // absent flag counts from 0 when added to: "created" becomes 0 + 5 = 5, and "sum" becomes 0 + 2
  // - 7 = -5. A command that lacks its var or its expression leaves no flag behind.
  const Case cases[] = {
      {"<add_sflag var=\"created\" expr=\"5\"/>", u"created", 5},
      {"<add_sflag var=\"sum\" expr=\"2\"/><add_sflag var=\"sum\" expr=\"-7\"/>", u"sum", -5},
      {"<set_sflag var=\"set\" expr=\"40+2\"/>", u"set", 42},
      {"<set_sflag var=\"twice\" expr=\"1\"/><set_sflag var=\"twice\" expr=\"2\"/>", u"twice", 2},
      {"<init_sflag var=\"init\" expr=\"7\"/>", u"init", 7},
      {"<set_sflag var=\"kept\" expr=\"1\"/><init_sflag var=\"kept\" expr=\"kept_error(\"/>", u"kept", 1},
      {"<set_sflag var=\"missing\"/><set_sflag expr=\"1\"/><add_sflag var=\"missing\" expr=\"\"/>", u"missing",
       std::numeric_limits<int64_t>::min()},
      {"<set_sflag var=\"wrap\" expr=\"9223372036854775807\"/><add_sflag var=\"wrap\" expr=\"1\"/>", u"wrap",
       std::numeric_limits<int64_t>::min()},
  };
  int index = 0;
  for (const Case& test : cases) {
    // Each case gets its own module name, flags0, flags1 and so on. The temporary string lives
    // until Run returns, so passing its c_str is valid.
    Run(("flags" + std::to_string(index++)).c_str(), test.commands);
    EXPECT_EQ(test.expected, Integer(shared, test.flag)) << test.commands;
  }
  // init_sflag on an existing flag never evaluated its broken expression.
  EXPECT_TRUE(listener.errors.empty());
}

TEST_F(QuillasteenVariables, FlagCommandsWithoutSharedFlagsDoNothing) {
  // Dropping the shared flags also takes the deed table away, so IncrementDeed answers 0. The
  // fixture's own reference keeps the old object alive, which lets the last check see that no flag
  // was written to it.
  variables->SetSharedFlags(nullptr);
  Run("none", "<set_sflag var=\"a\" expr=\"1\"/><add_sflag var=\"b\" expr=\"1\"/><add_deed var=\"c\"/><label id=\"d\"/>");
  EXPECT_EQ(0, variables->IncrementDeed(u"c"));
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), Integer(shared, u"a"));
}

// Bits count from the top of each byte. Position 20 is byte 20 / 8 = 2 and bit 20 % 8 = 4, so the
// mask is 0x80 >> 4 = 0x08, the array grows to 3 bytes and bitCount becomes 20 + 1 = 21.
TEST_F(QuillasteenVariables, MarkReadSetsOneBitOfAGrowingArray) {
  variables->MarkRead(u"title", 20);
  const QGLVariablesProcessor::ReadRecord* record = variables->FindReadRecord(u"title");
  ASSERT_NE(nullptr, record);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0x08}), record->bits);
  EXPECT_EQ(21u, record->bitCount);
  EXPECT_TRUE(variables->IsRead(u"title", 20));
  // Position 21 still lies within the third byte but is past bitCount; position 19 is its clear
  // neighbour on the other side.
  EXPECT_FALSE(variables->IsRead(u"title", 21));
  EXPECT_FALSE(variables->IsRead(u"title", 19));
  EXPECT_FALSE(variables->IsRead(u"other", 20));
  // A lower position sets its bit in the same record without shrinking or growing the array, so
  // the record pointer taken above still serves.
  variables->MarkRead(u"title", 0);
  EXPECT_EQ(0x80, record->bits[0]);
  EXPECT_EQ(3u, record->bits.size());
  EXPECT_TRUE(record->changed);
}

TEST_F(QuillasteenVariables, ReadTableMembersDecodeAsBitArrays) {
  struct Case {
    const char16_t* text;
    std::vector<uint32_t> set;
    uint32_t bitCount;
  };
  // Each decoded byte adds 8 to bitCount, since the text does not tell where the last mark was. In
  // the last case the four characters before the fault give 3 bytes, so 24 bits stay and all that
  // follows the fault is dropped.
  const Case cases[] = {
      {u"gAE=", {0, 15}, 16},       // 0x80 0x01
      {u"", {}, 0},                 // nothing read yet
      {u"/w==", {0, 1, 2, 3, 4, 5, 6, 7}, 8},
      {u"gAEB*gAE=", {0, 15, 23}, 24},  // the whole groups before the fault stay
  };
  for (const Case& test : cases) {
    Palimor::PLObject* table = variables->GetReadTable();
    SetText(table, u"module", test.text);
    // The records are separate from the table, so a changed member counts only after this call.
    // Every case reuses the same member, so loading must also replace the record of the case
    // before.
    variables->LoadReadRecords();
    const QGLVariablesProcessor::ReadRecord* record = variables->FindReadRecord(u"module");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(test.bitCount, record->bitCount);
    // Goes 8 positions past the end, so reading outside the array must answer false. For the empty
    // text these are the only positions tried.
    for (uint32_t bit = 0; bit < test.bitCount + 8; ++bit) {
      bool expected = std::find(test.set.begin(), test.set.end(), bit) != test.set.end();
      EXPECT_EQ(expected, variables->IsRead(u"module", bit)) << bit;
    }
  }
}

TEST_F(QuillasteenVariables, ChangedRecordsAreWrittenBackOnSave) {
  // Marks change only the record in memory. Positions 0 and 15 make the bytes 0x80 0x01, which
  // reach the table as "gAE=" when SaveState runs; the record then no longer counts as changed.
  variables->MarkRead(u"scene", 0);
  variables->MarkRead(u"scene", 15);
  EXPECT_EQ("", Text(variables->GetReadTable(), u"scene")) << "made empty when marked first";
  SSystem::SXMLDocument element;
  EXPECT_EQ(0, variables->SaveState(&element, kernel.get()));
  EXPECT_EQ("gAE=", Text(variables->GetReadTable(), u"scene"));
  EXPECT_FALSE(variables->FindReadRecord(u"scene")->changed);
  EXPECT_EQ(0u, element.m_arrayChildren.GetLength()) << "no game flags, nothing saved";
}

TEST_F(QuillasteenVariables, ReadMarksAndDeedsSurviveANewKernel) {
  Run("scene", "<label id=\"a\"/>");
  variables->MarkRead(u"scene", 3);
  variables->MarkRead(u"scene", 9);
  SSystem::SXMLDocument saved;
  kernel->SaveState(&saved, kernel.get());
  // Marked after the save, so only the closing of the kernel can bring this one into the shared
  // table.
  variables->MarkRead(u"later", 1);
  kernel.reset();  // closing writes the marks made after the save too
  // The new processor reads the same shared flags, which the fixture kept alive. Until this call
  // has run, variables still refers to the closed kernel and must not be used.
  StartKernel();
  EXPECT_TRUE(variables->IsRead(u"scene", 3));
  EXPECT_TRUE(variables->IsRead(u"scene", 9));
  EXPECT_FALSE(variables->IsRead(u"scene", 4));
  EXPECT_TRUE(variables->IsRead(u"later", 1));
  // The label counted scene#a once before the restart, so the next increment gives 2.
  EXPECT_EQ(2, variables->IncrementDeed(u"scene#a"));
}

// Game flags go with the game state in their own value form; a new game
// clears them.
TEST_F(QuillasteenVariables, GameFlagsAreSavedLoadedAndCleared) {
  Palimor::PLObject* flags = context->NewArray(0x7FFFFFFF, nullptr);
  context->ReleaseObject(flags->SetElement(context, 0, context->NewInteger(7, Palimor::integerInt64)));
  context->ReleaseObject(flags->SetElement(context, 1, context->NewInteger(9, Palimor::integerInt64)));
  // The processor gets its own reference, while the test keeps one to watch the same array through
  // clearing and loading.
  variables->SetGameFlags(Palimor::PLObject::Retain(flags));
  SSystem::SXMLDocument saved;
  ASSERT_EQ(0, variables->SaveState(&saved, kernel.get()));
  ASSERT_EQ(1u, saved.m_arrayChildren.GetLength());
  // Initialize empties the array in place and does not swap it for a new one, so the test's
  // pointer sees the count fall to 0 and, after LoadState, rise to 2 again.
  variables->Initialize();
  EXPECT_EQ(0, flags->GetElementCount());
  ASSERT_EQ(0, variables->LoadState(&saved, kernel.get()));
  ASSERT_EQ(2, flags->GetElementCount());
  Palimor::PLObject* second = flags->GetElement(context, 1);
  int64_t value = 0;
  EXPECT_TRUE(second != nullptr && second->GetInteger(value));
  EXPECT_EQ(9, value);
  context->ReleaseObject(second);
  SSystem::SXMLDocument empty;
  EXPECT_EQ(0, variables->LoadState(&empty, kernel.get())) << "no child: flags kept";
  EXPECT_EQ(2, flags->GetElementCount());
  context->ReleaseObject(flags);
}

TEST_F(QuillasteenVariables, ConfigurationEvaluatesFlagsAndNamesTables) {
  // This closes the fixture's kernel, so variables must be fetched again below. The flags object
  // is given to Attach here, and the configuration's expressions reach it as "this".
  kernel = std::make_unique<QGLKernel>();
  kernel->Attach(machine, shared, &manager);
  // Must exist before Configure, which evaluates this.game to find the game flags.
  context->ReleaseObject(shared->SetMember(context, u"game", context->NewInstanceByName(u"HashMap")));
  variables = static_cast<QGLVariablesProcessor*>(kernel->AddProcessor(u"QuillasteenGL::QGLVariablesProcessor"));
  SSystem::SXMLDocument config;
  const char text[] =
      "<config><variables game_flags=\"this.game\" shared_flags=\"this\" shared_read=\"seen\" shared_deed=\"done\"/>"
      "</config>";
  // The size leaves out the zero that ends the literal, which is not part of the document.
  ASSERT_EQ(0, config.ReadDocument(reinterpret_cast<const uint8_t*>(text), sizeof text - 1, nullptr));
  int index = config.FindChild(SSystem::SXMLDocument::nodeElement, u"config");
  ASSERT_GE(index, 0);
  // Configure also binds the tables under the configured names, so this test needs no bind calls
  // of its own.
  kernel->Configure(config.m_arrayChildren[static_cast<unsigned>(index)]);
  EXPECT_NE(nullptr, variables->GetGameFlags());
  EXPECT_EQ(shared, variables->GetSharedFlags());
  // Position 1 is the mask 0x80 >> 1 = 0x40 in a single byte, which is "QA==" in Base64.
  variables->MarkRead(u"m", 1);
  variables->IncrementDeed(u"d");
  // Writes changed records to the table at once, without a save or a closing kernel.
  variables->FlushReadRecords();
  Palimor::PLObject* seen = Table(u"seen");
  Palimor::PLObject* done = Table(u"done");
  EXPECT_EQ("QA==", Text(seen, u"m"));
  EXPECT_EQ(1, Integer(done, u"d"));
  context->ReleaseObject(seen);
  context->ReleaseObject(done);
}

}  // namespace
}  // namespace QuillasteenTest
