// A global Integer that a script on one thread counts up while another
// thread reads it, each on a context of its own on one machine. The
// counting writes the global's Integer in place (`++` always does; a store
// or a compound assignment does while nothing but the global's cell holds
// the Integer), and a reader reaches that Integer through the cell it holds
// (a host's member read, a script's name) without a reference of its own:
// under ThreadSanitizer each such read and write must be one the other
// thread may meet, and every read must see a count the writer wrote, never
// less than the one it read before nor past the last; the global ends at
// the full count.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_script_support.h"

namespace {

constexpr int kCount = 20000;

struct Case {
  const char* name;
  const char* step;  // the writer's statement that counts g up by one
  bool scriptReads;  // the reader is a script (else the host)
};

class PLSharedIntegerTest : public PalimorTest::ScriptTest, public ::testing::WithParamInterface<Case> {
 protected:
  // The host's reads of g until the writer is done: the counts that went
  // back or past the last one, as text (empty when none did).
  std::string ReadByHost(Palimor::PLContext& own, const std::atomic<bool>& done) {
    std::string wrong;
    int64_t last = 0;
    while (!done) {
      Palimor::PLObject* value = machine->GetMember(&own, u"g");
      int64_t count = -1;
      if (value == nullptr || !value->GetInteger(count) || count < last || count > kCount) {
        wrong += std::to_string(count) + " after " + std::to_string(last) + "; ";
      }
      last = count;
      own.ReleaseObject(value);
    }
    return wrong;
  }
  // The script's reads of g until the writer is done: the rounds whose
  // reads went back or past the last count.
  std::string ReadByScript(Palimor::PLContext& own, const std::atomic<bool>& done) {
    std::string wrong;
    while (!done) {
      Palimor::PLObject* value = own.EvaluateSource(u"peek(100)", nullptr, nullptr);
      SSystem::SString text;
      if (value == nullptr || !value->ToString(text) || text != SSystem::SString(u"0")) {
        wrong += (value != nullptr ? ZorvikTest::Utf8(text) : "raised") + "; ";
      }
      own.ReleaseObject(value);
      own.ClearException();
    }
    return wrong;
  }
};

TEST_P(PLSharedIntegerTest, ReadsSeeTheCountsTheWriterWrote) {
  const Case& c = GetParam();
  ASSERT_EQ("null", Run("var g = 0; function count(n) { var i = 0; while (i < n) { " + std::string(c.step) +
                        " i = i + 1; } return i; }"
                        "function peek(n) { var last = 0; var wrong = 0; var i = 0; while (i < n) { var v = g + 0;"
                        "  if (v < last || v > " + std::to_string(kCount) + ") { wrong = wrong + 1; } last = v;"
                        "  i = i + 1; } return wrong; }"));
  std::atomic<bool> done{false};
  std::string counted;
  std::thread writer([&] {
    Palimor::PLContext own(machine);
    const SSystem::SString call = ZorvikTest::Utf16("count(" + std::to_string(kCount) + ")");
    Palimor::PLObject* value = own.EvaluateSource(call.GetString(), nullptr, nullptr);
    SSystem::SString text;
    counted = value != nullptr && value->ToString(text) ? ZorvikTest::Utf8(text) : "raised";
    own.ReleaseObject(value);
    own.ClearException();
    done = true;
  });
  std::string wrong;
  std::thread reader([&] {
    Palimor::PLContext own(machine);
    wrong = c.scriptReads ? ReadByScript(own, done) : ReadByHost(own, done);
  });
  writer.join();
  reader.join();
  EXPECT_EQ(std::to_string(kCount), counted);
  EXPECT_EQ("", wrong);
  EXPECT_EQ(std::to_string(kCount), TextOf(machine->GetMember(context, u"g")));
}

INSTANTIATE_TEST_SUITE_P(Writers, PLSharedIntegerTest,
                         ::testing::Values(Case{"StoreReadByHost", "g = g + 1;", false},
                                           Case{"StoreReadByScript", "g = g + 1;", true},
                                           Case{"CompoundReadByHost", "g += 1;", false},
                                           Case{"CompoundReadByScript", "g += 1;", true},
                                           Case{"IncrementReadByHost", "g++;", false},
                                           Case{"IncrementReadByScript", "g++;", true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
