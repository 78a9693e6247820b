// The kernel stepped turn by turn on a clock the test moves: the control
// commands as small scenarios, the bounds of a turn and of a thread's stack,
// thread ids and names, broadcasts, expansion of texts and interrupts.
#include <atomic>
#include <functional>
#include <thread>

#include "common/palimor/pl_context.h"
#include "common/system/s_memory_reference_file.h"
#include "qgl_test_support.h"

namespace QuillasteenTest {
namespace {

using QuillasteenGL::QGLThread;

// Fixture for tests that step the kernel by hand. Start puts a script into the manager's file
// table and creates a thread on it, Run moves the clock and executes turns, and Eval, SetGlobal
// and Global change or read script variables from outside. Nothing in a script runs until
// ExecuteThreads is called, so a test can post interrupts, suspend threads or replace modules
// between turns.
class QuillasteenKernel : public KernelTest {
 public:
  // The base goes first because SetGlobal already uses its kernel and machine. Creating n here
  // lets a script assign it, and Global read it, from the first turn.
  void SetUp() override {
    KernelTest::SetUp();
    // A global the scenarios count with.
    SetGlobal(u"n", kernel->GetContext()->NewNumber(0));
  }
  // value: taken over.
  void SetGlobal(const char16_t* name, Palimor::PLObject* value) {
    // CreateMember hands back an object that the caller has to release, even though the result is
    // not used here.
    kernel->GetContext()->ReleaseObject(machine->CreateMember(kernel->GetContext(), name, value));
  }
  void Eval(const char16_t* text) { kernel->GetContext()->ReleaseObject(kernel->EvaluateExpression(text, nullptr)); }
  // Uses one name as both file name and thread name, so terminate and FindThreadByName can find
  // the thread by it. A second Start with the same name overwrites the file entry. The result is
  // null when the thread could not be created, which is why tests assert on it before going on.
  QGLThread* Start(const std::string& commands, const char* name = "main") {
    manager.files[name] = Module(commands);
    SSystem::SString text = ZorvikTest::Utf16(name);
    return kernel->CreateThread(text.GetString(), nullptr, nullptr, text.GetString());
  }
  // Runs turns, the clock moved before each; trace lines as "turn:text".
  std::string Run(int turns, int64_t msPerTurn, const std::function<void(int)>& before = nullptr) {
    std::string text;
    for (int turn = 0; turn < turns; ++turn) {
      // The clock moves before the turn, so with 100 ms per turn the first turn already runs at
      // 100, not at 0. Expected turn numbers of waits depend on this.
      clock.Advance(msPerTurn);
      // The hook sits between the clock and the turn: a skip request or a variable set for turn 2
      // is seen by the commands of turn 2.
      if (before) {
        before(turn);
      }
      kernel->ExecuteThreads();
      for (const std::string& line : listener.warnings) {
        // Traces of a script and warnings of the kernel arrive in the same list and keep their
        // order. Kernel warnings carry their own line end, which is why expected texts contain a
        // line feed followed by the separating space.
        text += (text.empty() ? "" : " ") + std::to_string(turn) + ":" + line;
      }
      // Without the clearing, the lines of this turn would be reported again under the next turn's
      // number.
      listener.warnings.clear();
    }
    return text;
  }
  // Gives -1 when the global does not exist, which keeps a missing variable apart from one that
  // holds 0.
  int64_t Global(const char16_t* name) {
    Palimor::PLObject* value = machine->GetMember(kernel->GetContext(), name);
    int64_t number = -1;
    if (value != nullptr) {
      value->GetInteger(number);
    }
    kernel->GetContext()->ReleaseObject(value);
    return number;
  }
};

// One row of the table below. before is optional and runs ahead of each turn with the fixture and
// the turn number; rows that leave it out get an empty function.
struct Scenario {
  const char* name;
  std::string commands;
  int turns;
  int64_t msPerTurn;
  std::string expected;
  std::function<void(QuillasteenKernel&, int)> before = {};
};

// Each row runs as a thread of its own on the shared kernel, so whatever a row leaves behind has
// to be cleared before the next one starts.
TEST_F(QuillasteenKernel, CoreCommandScenarios) {
  // The turn in an expected text follows from the clock. With start_timer at 500 ms per turn, the
  // timer starts at 500, so 1000 is reached at 1500 in turn 2 and 3000 at 3500 in turn 6: both
  // count from the timer, not from the previous wait. Without start_timer the count runs from the
  // creation of the thread: at 300 ms per turn, 1000 is first passed at 1200, in turn 3.
  const std::vector<Scenario> scenarios = {
      {"if elseif elseif else",
       "<if cond=\"false\"><trace text=\"a\"/></if><elseif cond=\"false\"><trace text=\"b\"/></elseif>"
       "<elseif cond=\"true\"><trace text=\"c\"/></elseif><else><trace text=\"d\"/></else><trace text=\"e\"/>",
       1, 10, "0:c 0:e"},
      {"if without cond runs the else",
       "<if><trace text=\"a\"/></if><else><trace text=\"b\"/></else><trace text=\"c\"/>", 1, 10, "0:b 0:c"},
      {"a true if passes over its elseif and else",
       "<if cond=\"1\"><trace text=\"a\"/></if><elseif cond=\"1\"><trace text=\"b\"/></elseif><else><trace text=\"c\"/></else>"
       "<trace text=\"d\"/>",
       1, 10, "0:a 0:d"},
      {"while without cond until break",
       "<eval src=\"n = 0\"/><while><eval src=\"n = n + 1\"/><if cond=\"n == 3\"><break/></if>"
       "<trace text=\"%(n)\"/></while><trace text=\"done %(n)\"/>",
       1, 10, "0:1 0:2 0:done 3"},
      {"continue evaluates the condition again",
       "<eval src=\"n = 0\"/><while cond=\"n &lt; 3\"><eval src=\"n = n + 1\"/><if cond=\"n == 2\"><continue/></if>"
       "<trace text=\"%(n)\"/></while><trace text=\"end\"/>",
       1, 10, "0:1 0:3 0:end"},
      {"return inside an if of a routine",
       "<call label=\"sub\"/><trace text=\"back\"/><jump label=\"end\"/><label id=\"sub\"/><trace text=\"in\"/>"
       "<if cond=\"true\"><return/></if><trace text=\"never\"/><label id=\"end\"/><trace text=\"end\"/>",
       1, 10, "0:in 0:back 0:end"},
      {"call of an enclosing block's label loses the return position",
       "<if cond=\"true\"><call label=\"r\"/><trace text=\"after call\"/></if><trace text=\"after if\"/>"
       "<jump label=\"end\"/><label id=\"r\"/><trace text=\"routine\"/><return/><label id=\"end\"/>",
       2, 10, "0:routine"},
      {"fwait moves on in the next turn", "<trace text=\"a\"/><fwait/><trace text=\"b\"/>", 2, 10, "0:a 1:b"},
      {"wait 500 across a 2 s suspension", "<wait time=\"500\"/><trace text=\"done\"/>", 9, 100, "7:done",
       [](QuillasteenKernel& test, int turn) {
         // The wait begins at 100 in turn 0 and the thread's time stops at 200. The resume in turn
         // 3 lets it go on from 200, so turns 4 to 7 bring it to 600, which is 500 after the
         // start. The same wait without a suspension ends in turn 5.
         if (turn == 1) test.kernel->Suspend();
         if (turn == 2) test.clock.Advance(2000);
         if (turn == 3) test.kernel->Resume();
       }},
      {"wait 500 without a suspension", "<wait time=\"500\"/><trace text=\"done\"/>", 9, 100, "5:done"},
      {"start_timer, wait_timer 1000 and 3000",
       "<start_timer/><wait_timer time=\"1000\"/><trace text=\"one\"/><wait_timer time=\"3000\"/><trace text=\"three\"/>",
       8, 500, "2:one 6:three"},
      {"wait_timer without start_timer", "<wait_timer time=\"1000\"/><trace text=\"t\"/>", 5, 300, "3:t"},
      {"wait_for with timeout 0 ends at once", "<wait_for cond=\"false\" timeout=\"0\"/><trace text=\"x\"/>", 1, 10,
       "0:x"},
      {"wait_for with an empty timeout waits", "<wait_for cond=\"false\" timeout=\"\"/><trace text=\"x\"/>", 3, 1000,
       ""},
      {"wait_for until an event skip", "<wait_for cond=\"false\"/><trace text=\"x\"/>", 5, 10, "3:x",
       [](QuillasteenKernel& test, int turn) { test.skipper->requested = turn == 3 ? 8 : 0; }},
      {"wait_for ignores a skip the thread prohibits",
       "<prohibit_skip flags=\"event\"/><wait_for cond=\"false\"/><trace text=\"x\"/>", 5, 10, "",
       [](QuillasteenKernel& test, int) { test.skipper->requested = 8; }},
      {"wait_for a condition", "<eval src=\"n = 0\"/><wait_for cond=\"n == 1\"/><trace text=\"x\"/>", 4, 10, "2:x",
       [](QuillasteenKernel& test, int turn) {
         if (turn == 2) test.Eval(u"n = 1");
       }},
      {"a time skip cuts a wait short", "<wait time=\"100000\"/><trace text=\"skipped\"/>", 3, 10, "1:skipped",
       [](QuillasteenKernel& test, int turn) { test.skipper->requested = turn == 1 ? 1 : 0; }},
      {"failed jump", "<jump file=\"intro\" label=\"start\"/><trace text=\"next\"/>", 1, 10,
       "0:failed to .jump: intro#start\n 0:next"},
      {"jump without label or file", "<jump/><trace text=\"next\"/>", 1, 10, "0:failed to .jump: #\n 0:next"},
      {"guarded jump", "<jump label=\"x\" cond=\"false\"/><trace text=\"a\"/><label id=\"x\"/><trace text=\"b\"/>", 1,
       10, "0:a 0:b"},
      {"thread block runs from the next turn",
       "<thread name=\"t\"><trace text=\"child\"/></thread><trace text=\"parent\"/><fwait/><trace text=\"p2\"/>", 2,
       10, "0:parent 1:p2 1:child"},
      {"return at the entry halts", "<return/><trace text=\"x\"/>", 2, 10, ""},
      {"break without while halts", "<break/><trace text=\"x\"/>", 2, 10, ""},
      {"script exceptions count as false", "<if cond=\"undefinedName\"><trace text=\"a\"/></if><trace text=\"b\"/>",
       1, 10, "0:b"},
      {"unknown tags and text are skipped with a trace", "<bogus/>text<trace text=\"a\"/>", 1, 10,
       "0:unknown message script command <bogus> skipped\n 0:message script node that is no command skipped\n 0:a"},
      {"trace expands its text", "<eval src=\"n = 7\"/><trace text=\"n=%(n) 100%%\"/>", 1, 10, "0:n=7 100%"},
  };
  for (size_t i = 0; i < scenarios.size(); ++i) {
    const Scenario& scenario = scenarios[i];
    SCOPED_TRACE(scenario.name);
    // A name per row, s0, s1 and so on, gives each script its own module instead of one already
    // loaded under a shared name.
    ASSERT_NE(nullptr, Start(scenario.commands, ("s" + std::to_string(i)).c_str()));
    std::function<void(int)> before;
    // Wrapping an empty function in the lambda would give Run a hook that tests as set and throws
    // std::bad_function_call when called, so before stays empty for such rows.
    if (scenario.before) {
      before = [this, &scenario](int turn) { scenario.before(*this, turn); };
    }
    EXPECT_EQ(scenario.expected, Run(scenario.turns, scenario.msPerTurn, before));
    // A state without threads deletes every thread.
    SSystem::SXMLDocument empty;
    // Rows that end in an endless wait, such as wait_for with an empty timeout, would otherwise
    // leave their thread running into the following rows.
    kernel->LoadState(&empty, kernel.get());
    // The row with prohibited skips leaves 8 requested after its last turn. Kept, that would end
    // the wait_for of the next row in turn 0 instead of turn 2.
    skipper->requested = 0;
  }
}

TEST_F(QuillasteenKernel, ExpandText) {
  SetGlobal(u"s", kernel->GetContext()->NewString(u"q"));
  struct Case {
    const char16_t* text;
    const char16_t* expanded;
  };
  // Expressions inside %( ) may hold brackets within quoted strings, a missing closing bracket
  // ends the expression at the end of the text, and an unknown name expands to nothing. A percent
  // sign that starts neither %( nor %% is dropped, so %a% leaves a.
  const Case cases[] = {
      {u"a%(s)b", u"aqb"}, {u"100%%", u"100%"}, {u"x%", u"x"}, {u"%(\"(\" + s + \")\")", u"(q)"},
      {u"%(missing)z", u"z"}, {u"%(s", u"q"}, {u"%a%", u"a"}, {u"", u""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.expanded, ZorvikTest::Text(kernel->ExpandText(test.text, nullptr))) << ZorvikTest::Utf8(test.text);
  }
}

TEST_F(QuillasteenKernel, AWhileWithoutWaitEndsItsTurnAtTheFrameTimeOut) {
  // The loop has no command that waits, so only the kernel's own limits can hand control back to
  // the test.
  QGLThread* thread = Start("<eval src=\"n = 0\"/><while><eval src=\"n = n + 1\"/></while>");
  ASSERT_NE(nullptr, thread);
  // Each reading now moves the clock by 1 ms, so time passes inside a single ExecuteThreads and
  // the time limit of the turn can be reached.
  clock.SetStepPerReading(1);
  kernel->ExecuteThreads();
  int64_t first = Global(u"n");
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 1000) << "100 ms at 1 ms per look at the clock";
  kernel->ExecuteThreads();
  EXPECT_GT(Global(u"n"), first) << "the loop goes on at the next turn";
  // With the clock still, the time limit cannot be reached any more, and the number of commands is
  // what ends the turn. That makes the result exact: 5000 more rounds in one turn.
  clock.SetStepPerReading(0);
  int64_t before = Global(u"n");
  kernel->ExecuteThreads();
  EXPECT_EQ(before + 5000, Global(u"n")) << "a frozen clock still ends the turn after the command cap";
}

TEST_F(QuillasteenKernel, ASelfCallingRoutineHaltsAtTheStackCap) {
  // The routine calls itself before it ever returns, so each round adds a return position to the
  // stack until the cap halts the thread, all within one turn.
  QGLThread* thread = Start("<label id=\"r\"/><call label=\"r\"/>");
  ASSERT_NE(nullptr, thread);
  // Acquired before the run, so the test's own reference is the one still counted once the thread
  // is gone.
  QuillasteenGL::QGLModule* module = manager.AcquireModule(u"main");
  Run(1, 10);
  EXPECT_EQ(0u, kernel->GetThreadCount());
  EXPECT_EQ(1, module->GetRefCount()) << "the halted thread gave every position's reference back";
  manager.ReleaseModule(module);
}

TEST_F(QuillasteenKernel, ModuleReferencesReturnToZeroWhenThreadsEnd) {
  manager.files["sub"] = Module("<trace text=\"sub\"/><return/>");
  // Turn 0 calls sub and comes back, starts t and stops at the fwait. Turn 1 jumps to sub, whose
  // return now has no caller and ends the thread. t first runs in turn 1, waits there and ends in
  // turn 2, hence three turns.
  ASSERT_NE(nullptr, Start("<if cond=\"1\"><call file=\"sub\"/></if><thread name=\"t\"><fwait/></thread><fwait/>"
                           "<jump file=\"sub\"/>"));
  EXPECT_EQ("0:sub 1:sub", Run(3, 10));
  EXPECT_EQ(0u, kernel->GetThreadCount());
  for (const char16_t* name : {u"main", u"sub"}) {
    QuillasteenGL::QGLModule* module = manager.AcquireModule(name);
    ASSERT_NE(nullptr, module);
    // The count of 1 is the reference just acquired, so the ended threads hold none.
    EXPECT_EQ(1, module->GetRefCount()) << ZorvikTest::Utf8(name);
    manager.ReleaseModule(module);
  }
}

TEST_F(QuillasteenKernel, AReplacedModuleStaysAliveForTheThreadInIt) {
  ASSERT_NE(nullptr, Start("<fwait/><trace text=\"old\"/>"));
  std::string text = Module("<trace text=\"new\"/>");
  SSystem::SMemoryReferenceFile file(text.data(), static_cast<unsigned>(text.size()));
  // The thread has been created but has not run yet, so its position already holds the old module
  // when the name main gets a new one.
  QuillasteenGL::QGLModule* fresh = manager.LoadModuleFromStream(&file, u"main");
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ("1:old", Run(2, 10));
  manager.ReleaseModule(fresh);
}

TEST_F(QuillasteenKernel, CreateThreadWithAFailedJumpGivesNoThread) {
  EXPECT_EQ(nullptr, kernel->CreateThread(u"missing", u"x", nullptr, nullptr));
  EXPECT_EQ(0u, kernel->GetThreadCount());
  // The failure is reported by exactly one warning; the jump does not add one of its own.
  ASSERT_EQ(1u, listener.warnings.size());
  EXPECT_EQ("failed to start a thread at missing#x\n", listener.warnings[0]);
}

TEST_F(QuillasteenKernel, ThreadIdsAndNames) {
  manager.files["m"] = Module("<fwait/>");
  // The next id is the highest 32-bit value, so the thread after it has to wrap. It gets 100
  // rather than 0 or 1.
  kernel->SetNextThreadId(0xFFFFFFFF);
  // Both threads share a name, which the kernel accepts. Look-up by name then gives the first one
  // and is case-sensitive, so Same finds nothing.
  QGLThread* last = kernel->CreateThread(u"m", nullptr, nullptr, u"same");
  QGLThread* wrapped = kernel->CreateThread(u"m", nullptr, nullptr, u"same");
  ASSERT_NE(nullptr, last);
  ASSERT_NE(nullptr, wrapped);
  EXPECT_EQ(0xFFFFFFFFu, last->GetId());
  EXPECT_EQ(100u, wrapped->GetId());
  EXPECT_EQ(last, kernel->FindThreadByName(u"same")) << "the one added first";
  EXPECT_EQ(wrapped, kernel->FindThreadById(100));
  EXPECT_EQ(nullptr, kernel->FindThreadByName(u"Same"));
  EXPECT_EQ(nullptr, kernel->FindThreadById(1));
}

TEST_F(QuillasteenKernel, TerminateMovesAThreadOutAndDeletesItAfterTheTurns) {
  // Turn 0 starts t and stops at the fwait, leaving two threads. In turn 1 the first terminate
  // removes t, while an unknown name and a missing name do nothing, as the trace of x shows. The
  // last one hits the running thread itself, and its next command is no longer executed.
  ASSERT_NE(nullptr, Start("<thread name=\"t\"><wait time=\"10000\"/></thread><fwait/><terminate name=\"t\"/>"
                           "<terminate name=\"none\"/><terminate/><trace text=\"x\"/><terminate name=\"main\"/>"
                           "<trace text=\"never\"/>"));
  EXPECT_EQ("", Run(1, 10));
  EXPECT_EQ(2u, kernel->GetThreadCount());
  EXPECT_EQ("0:x", Run(1, 10));
  EXPECT_EQ(0u, kernel->GetThreadCount());
}

TEST_F(QuillasteenKernel, SkipMasks) {
  QGLThread* thread = Start("<prohibit_skip flags=\"all\"/><permit_skip flags=\"time, event\"/><fwait/>"
                            "<prohibit_skip flags=\"time|bogus\"/><permit_skip/><wait_for cond=\"false\"/>");
  ASSERT_NE(nullptr, thread);
  Run(1, 10);
  // The thread starts with all bits set. Prohibiting all clears the lowest five, giving
  // 0xFFFFFFE0, and permitting time and event sets bits 0 and 3 again, giving 0xFFFFFFE9.
  // IsSkippable takes the bit's index, not a mask.
  EXPECT_EQ(0xFFFFFFE9u, thread->GetSkipMask());
  EXPECT_TRUE(thread->IsSkippable(0));
  EXPECT_FALSE(thread->IsSkippable(1));
  EXPECT_TRUE(thread->IsSkippable(3));
  Run(1, 10);
  // Prohibiting time clears bit 0. The unknown flag name next to it is ignored, and permit_skip
  // without flags changes nothing.
  EXPECT_EQ(0xFFFFFFE8u, thread->GetSkipMask());
}

// Covers both forms of the thread command, the inline block and the file. Their threads start with
// an empty mask, whereas one made by CreateThread starts with a full one.
TEST_F(QuillasteenKernel, ThreadsStartedByCommandsAreNotSkippable) {
  manager.files["other"] = Module("<fwait/>");
  ASSERT_NE(nullptr, Start("<thread name=\"a\"><fwait/></thread><thread file=\"other\" name=\"b\"/><fwait/>"));
  Run(1, 10);
  for (const char16_t* name : {u"a", u"b"}) {
    QGLThread* started = kernel->FindThreadByName(name);
    ASSERT_NE(nullptr, started) << ZorvikTest::Utf8(name);
    EXPECT_EQ(0u, started->GetSkipMask());
  }
}

TEST_F(QuillasteenKernel, InterruptsCallAndReturnToTheInterruptedCommand) {
  QGLThread* thread = Start("<wait time=\"300\"/><trace text=\"after wait\"/><return/>"
                            "<label id=\"irq\"/><trace text=\"interrupt\"/><return/>");
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ("", Run(1, 100));
  // 0 means the request was accepted. Posted with 1, the routine's return leads back to the
  // interrupted wait; the tests that post with 0 use routines without a return.
  EXPECT_EQ(0, thread->PostInterrupt(nullptr, u"irq", 1));
  // Requests are taken after a finished command: the wait finishes first,
  // and after the routine's return it runs again from its start.
  EXPECT_EQ("2:interrupt 5:after wait", Run(7, 100));
}

TEST_F(QuillasteenKernel, DisabledInterruptsRefuseRequestsUntilTheBlockEnds) {
  QGLThread* thread = Start("<if cond=\"1\"><dis_interrupt/><fwait/><nop/></if><fwait/><trace text=\"end\"/><return/>"
                            "<label id=\"irq\"/><trace text=\"interrupt\"/>");
  ASSERT_NE(nullptr, thread);
  Run(1, 10);
  // The thread is still inside the if block that holds dis_interrupt, so the request is refused
  // with 1 and not kept for later. Leaving the block in the next turn lifts the refusal by itself.
  EXPECT_EQ(1, thread->PostInterrupt(nullptr, u"irq", 0));
  Run(1, 10);
  EXPECT_EQ(0, thread->PostInterrupt(nullptr, u"irq", 0));
  // Taken after the next finished command.
  EXPECT_EQ("0:end 0:interrupt", Run(1, 10));
}

// PostInterrupt is called from four threads while this one executes turns. Each request taken adds
// 1 to n, so a lost or doubled request shows in the final count.
TEST_F(QuillasteenKernel, InterruptsPostedFromOtherThreadsAreAllTaken) {
  // The script loops without end, so the thread the posters point to stays alive while they post.
  // The routine goes back by a jump, which fits requests posted without a return.
  QGLThread* thread = Start("<label id=\"loop\"/><fwait/><jump label=\"loop\"/>"
                            "<label id=\"irq\"/><eval src=\"n = n + 1\"/><jump label=\"loop\"/>");
  ASSERT_NE(nullptr, thread);
  Eval(u"n = 0");
  constexpr int kPosters = 4;
  constexpr int kEach = 100;
  std::atomic<int> refused{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < kPosters; ++i) {
    posters.emplace_back([thread, &refused] {
      for (int k = 0; k < kEach; ++k) {
        // Adds up the results, where 1 stands for a refusal, so the sum is the number of refused
        // requests.
        refused += thread->PostInterrupt(nullptr, u"irq", 0);
      }
    });
  }
  // The bound on turns makes a lost request fail the test instead of hanging it.
  for (int turn = 0; turn < 100000 && Global(u"n") < kPosters * kEach; ++turn) {
    kernel->ExecuteThreads();
  }
  for (std::thread& poster : posters) {
    // Joined before any expectation is checked, since destroying a std::thread that is still
    // joinable ends the program.
    poster.join();
  }
  // Requests posted after the first loop gave up may still be waiting, so some more turns take
  // them before the count is compared.
  for (int turn = 0; turn < 1000 && Global(u"n") < kPosters * kEach; ++turn) {
    kernel->ExecuteThreads();
  }
  EXPECT_EQ(0, refused.load());
  EXPECT_EQ(kPosters * kEach, Global(u"n"));
}

TEST_F(QuillasteenKernel, SuspendTwiceResumeOnceKeepsTheTickStill) {
  QGLThread* thread = Start("<wait_for cond=\"false\"/>");
  ASSERT_NE(nullptr, thread);
  clock.Advance(100);
  thread->Suspend();
  thread->Suspend();
  clock.Advance(500);
  // Suspensions are counted: two calls need two resumes, so the thread stays suspended here.
  thread->Resume();
  EXPECT_EQ(QGLThread::statusSuspend, thread->GetStatus());
  EXPECT_EQ(100, thread->GetTick());
  EXPECT_EQ(nullptr, thread->GetCurrentCode());
  clock.Advance(500);
  thread->Resume();
  EXPECT_EQ(QGLThread::statusExecute, thread->GetStatus());
  clock.Advance(50);
  // The thread's time stood at 100 during the whole 1000 ms of suspension, and the 50 ms after the
  // second resume are added to that.
  EXPECT_EQ(150, thread->GetTick());
  thread->Resume();  // not clamped: the next Suspend only brings it back to 0
  thread->Suspend();
  EXPECT_EQ(QGLThread::statusExecute, thread->GetStatus());
}

TEST_F(QuillasteenKernel, AJumpToAnotherModuleTakesExactlyTheFlagsPassed) {
  manager.files["other"] = Module("<nop/><label id=\"x\"/><wait_for cond=\"false\"/>");
  QGLThread* thread = Start("<call file=\"other\" label=\"x\"/>");
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(QGLThread::flagThread, thread->GetPosition().nFlags);
  // 0 means success, even though the label does not exist: finding the module is enough for
  // JumpTo. JumpToLabel at the end of this test does fail on an unknown label.
  EXPECT_EQ(0, thread->JumpTo(u"other", u"missing", 0));
  // The position had flagThread from the creation of the thread. The jump passed 0, and the old
  // flag is not carried over.
  EXPECT_EQ(0u, thread->GetPosition().nFlags);
  EXPECT_EQ(0, thread->GetPosition().nIndex) << "a missing label starts the module from its first command";
  Run(1, 10);
  // The turn passes the nop at index 0 and the label at index 1, then stays on the wait_for at
  // index 2.
  EXPECT_EQ(2, thread->GetPosition().nIndex);
  EXPECT_EQ(u"other", ZorvikTest::Text(thread->GetPosition().pBlock->pModule->m_strName));
  EXPECT_EQ(1, thread->JumpTo(u"nowhere", nullptr, 0));
  EXPECT_EQ(1, thread->JumpToLabel(u"nolabel", 0));
}

TEST_F(QuillasteenKernel, BroadcastsAndCommandLookUp) {
  // A kernel that has been given nothing: a wait time comes back unchanged, no skip is requested,
  // and running a script or an expression fails with 1 or null.
  QuillasteenGL::QGLKernel bare;
  EXPECT_EQ(250, bare.AdjustWaitTime(250, 0));
  EXPECT_FALSE(bare.IsSkipRequested(0));
  EXPECT_EQ(1, bare.ParseScript(nullptr, u"1"));
  EXPECT_EQ(nullptr, bare.EvaluateExpression(u"1", nullptr));
  // The cast is not checked at run time and relies on the core processor being the first one in
  // the kernel; the name compared next confirms it.
  auto* core = static_cast<QuillasteenGL::QGLEpicFuncProcessor*>(kernel->GetProcessors()[0]);
  EXPECT_EQ(u"core", std::u16string(core->GetProcessorName()));
  EXPECT_EQ(nullptr, core->FindFunction(u"Jump"));
  EXPECT_NE(nullptr, core->FindFunction(u"jump"));
  for (const char16_t* name : {u"jump", u"call", u"return", u"if", u"elseif", u"else", u"while", u"break",
                               u"continue", u"thread", u"terminate", u"eval", u"fwait", u"wait", u"wait_for",
                               u"start_timer", u"wait_timer", u"permit_skip", u"prohibit_skip", u"dis_interrupt",
                               u"trace", u"nop"}) {
    EXPECT_NE(nullptr, core->FindFunction(name)) << ZorvikTest::Utf8(name);
  }
  // A label is a jump target within a module and not a command with a function, so look-up gives
  // null for it.
  EXPECT_EQ(nullptr, core->FindFunction(u"label"));
  EXPECT_EQ(nullptr, kernel->AddProcessor(u"QuillasteenGL::QGLKernel")) << "not a processor";
  EXPECT_EQ(nullptr, kernel->AddProcessor(u"NoSuchClass"));
  // The value is a mask while the kernel's calls take an index: 4 is bit 2, so the request is
  // asked for, and notified, as 2.
  skipper->requested = 4;
  EXPECT_TRUE(kernel->IsSkipRequested(2));
  kernel->NotifySkipped(2);
  EXPECT_EQ(1, skipper->skipped[2]);
}

}  // namespace
}  // namespace QuillasteenTest
