// "SoundPlayer", "SoundPlayer.Format" and "SoundPlayer.Listener" through
// scripts: the format conversions, argument checks and bounds, listener
// references, and tones played into the test desktop's null sink (static and
// streamed by a script listener), heard again on its monitor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/classes/pl_sound_player_class.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/script_vm/qys_script_listener_slot.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/zgl_sound_player.h"
#include "pl_media_test_support.h"
#include "support/trace_capture.h"

namespace SoundPlayerClassTest {

using PLSoundPlayerClassTest = PalimorTest::MediaScriptTest;

// A Format of 44100 Hz, 2 channels, 16 bits in `fmt`.
constexpr const char* kCdFormat =
    "var fmt = new SoundPlayer.Format(); fmt.frequency = 44100; fmt.channels = 2; fmt.bitsPerSample = 16;";

TEST_F(PLSoundPlayerClassTest, FormatConversions) {
  const Row rows[] = {
      {"result = '' + fmt.samplesToBytes(100) + ',' + fmt.bytesToSamples(400) + ',' + fmt.samplesToMilliSec(44100) +"
       "',' + fmt.milliSecToSamples(500);",
       "400,100,1000,22050"},
      // Truncation towards zero, and the byte count rounding towards minus infinity.
      {"result = '' + fmt.bytesToSamples(7) + ',' + fmt.samplesToMilliSec(-44099) + ',' + fmt.milliSecToSamples(-1);",
       "1,-999,-44"},
      {"var z = new SoundPlayer.Format(); result = '' + z.bytesToSamples(400) + ',' + z.samplesToMilliSec(44100) +"
       "',' + z.samplesToBytes(100) + ',' + z.milliSecToSamples(500) + ',' + z.format + z.frequency + z.channels +"
       "z.bitsPerSample;",
       "0,0,0,0,0000"},
      // 8-bit mono: a byte per sample; 12 bits do not round up.
      {"var f = new SoundPlayer.Format(); f.channels = 1; f.bitsPerSample = 12; result = '' + f.samplesToBytes(3) +"
       "',' + f.samplesToBytes(-1);",
       "4,-2"},
      // Extreme values wrap rather than trap.
      {"result = '' + fmt.samplesToBytes(9223372036854775807) + ',' + fmt.bytesToSamples(-9223372036854775807 - 1);",
       "-4,0"},
      {"result = '' + SoundPlayer.formatSoundLinearPCM + ',' + fmt.getClass().getName();", "0,Format"},
  };
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(std::string(kCdFormat) + row.source), row.expected) << row.source;
  }
}

TEST_F(PLSoundPlayerClassTest, ArgumentsWithoutOpening) {
  const Row rows[] = {
      {"var p = new SoundPlayer(); result = '' + p.open(null) + p.isPlaying() + p.isPaused() +"
       "p.getPlayingPosition();",
       "falsefalsefalse0"},
      // No platform player yet: the facade's answers.
      {"var p = new SoundPlayer(); var b = new Uint8Pointer(new ArrayBuffer(8));"
       "result = '' + p.writeStatic(b, 8) + p.write(b, 8) + p.play() + p.close() + p.prepareStream();",
       "false0falsetruefalse"},
      {"var p = new SoundPlayer(); result = '' + p.writeStatic(null, 8) + p.write(null, 8);", "false0"},
      // Channel counts beyond the engine's limit, or negative, are refused.
      {"var p = new SoundPlayer(); var v = (float[]) [1, 1]; result = '' + p.getVolume(v, 17) + p.setVolume(v, -1) +"
       "p.getVolume(v, 100000000);",
       "falsefalsefalse"},
      {"var p = new SoundPlayer(); p.setListener(null); result = 'ok';", "ok"},
  };
  RunRows(rows, std::size(rows));
  // A first argument that is no array.
  Run("var p = new SoundPlayer();");
  Palimor::PLObject* player = machine->GetMember(context, u"p");
  for (const char16_t* method : {u"getVolume", u"setVolume"}) {
    EXPECT_EQ("false", CallDirectly(u"SoundPlayer", method, player,
                                    {context->NewString(u"x"), context->NewInteger(2, Palimor::integerInt64)}));
  }
  // Called without its argument (as a caller that gives fewer).
  EXPECT_EQ("false", CallDirectly(u"SoundPlayer", u"open", player, {}));
  context->ReleaseObject(player);
  Palimor::PLObject* other = context->NewInteger(1, Palimor::integerInt64);
  for (const char16_t* method : {u"isPlaying", u"open", u"setListener", u"getVolume"}) {
    EXPECT_EQ("raised: this が SoundPlayer ではありません", CallDirectly(u"SoundPlayer", method, other, {}));
  }
  context->ReleaseObject(other);
}

// A listener whose class does not define onStream, and the references a
// player keeps of its listeners.
TEST_F(PLSoundPlayerClassTest, ListenerReferences) {
  ASSERT_EQ(Run("class Quiet extends SoundPlayer.Listener { }"
                "var p = new SoundPlayer(); var a = new Quiet(); var b = new SoundPlayer.Listener();"
                "result = 'ok';"),
            "ok");
  Palimor::PLObject* player = machine->GetMember(context, u"p");
  auto* object = vkl_cast<Palimor::PLSoundPlayerClass::PlayerObject>(player->Dereference());
  ASSERT_NE(object, nullptr);
  auto* facade = vkl_cast<ZorvikGL::ZGLSoundPlayer>(Palimor::GetNativeEngineObject(player));
  ASSERT_NE(facade, nullptr);
  Palimor::PLObject* a = machine->GetMember(context, u"a");
  auto* listenerA = vkl_cast<Palimor::PLSoundPlayerClass::Listener>(a->Dereference());
  ASSERT_NE(listenerA, nullptr);

  Run("p.setListener(a); p.setListener(a);", false);
  EXPECT_EQ(object->GetReferencedObjectCount(), 1);
  EXPECT_EQ(object->FindListener(), listenerA);
  // The facade holds the listener for the platform player to come.
  EXPECT_EQ(facade->SetListener(listenerA), listenerA);
  // Called without onStream: nothing happens.
  listenerA->OnStream(facade);

  Run("p.setListener(b);", false);
  EXPECT_EQ(object->GetReferencedObjectCount(), 1);
  EXPECT_NE(object->FindListener(), listenerA);
  Run("p.setListener(null);", false);
  EXPECT_EQ(object->GetReferencedObjectCount(), 0);
  EXPECT_EQ(facade->SetListener(nullptr), nullptr);

  // A player object let go with a listener installed takes it out of the
  // engine player, which outlives it here.
  ZorvikGL::ZGLSoundPlayer hostPlayer;
  auto* borrowed = new Palimor::PLSoundPlayerClass::PlayerObject(machine->FindClass(u"SoundPlayer"), &hostPlayer);
  context->ReleaseObject(machine->CreateMember(context, u"h", borrowed));
  Run("h.setListener(a);", false);
  EXPECT_EQ(hostPlayer.SetListener(listenerA), listenerA);
  context->ReleaseObject(machine->DeleteMember(context, u"h"));
  EXPECT_EQ(hostPlayer.SetListener(nullptr), nullptr);
  context->ReleaseObject(a);
  context->ReleaseObject(player);
}

// A handler's exception stays with the listener's own context: traced and
// dropped, and the next call runs again.
TEST_F(PLSoundPlayerClassTest, AnExceptionInOnStreamIsTracedAndDropped) {
  ASSERT_EQ(Run("var calls = 0; class Throwing extends SoundPlayer.Listener {"
                "  function onStream(SoundPlayer player) { calls = calls + 1;"
                "    throw new Exception('stream handler failed ' + player.isPlaying()); } }"
                "var t = new Throwing(); result = 'ok';"),
            "ok");
  Palimor::PLObject* value = machine->GetMember(context, u"t");
  auto* listener = vkl_cast<Palimor::PLSoundPlayerClass::Listener>(value->Dereference());
  ASSERT_NE(listener, nullptr);
  ZorvikGL::ZGLSoundPlayer player;
  ZorvikTest::TraceCapture trace;
  listener->OnStream(&player);
  listener->OnStream(&player);
  EXPECT_TRUE(trace.Contains("stream handler failed false")) << trace.All();
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(Run("result = calls;", false), "2");
  context->ReleaseObject(value);
}

class PLSoundPlayerLiveTest : public PalimorTest::LiveMediaScriptTest {
 protected:
  // The engine object of the native object in the global name.
  SSystem::SObject* EngineOf(const char16_t* name) {
    Palimor::PLObject* object = m_script->machine->GetMember(m_script->context, name);
    SSystem::SObject* engine = Palimor::GetNativeEngineObject(object);
    m_script->context->ReleaseObject(object);
    return engine;
  }
};

// 441 stereo frames of a 1 kHz tone at 44100 Hz (ten whole periods) in
// `tone`, 1764 bytes.
constexpr const char* kToneScript =
    "var result;"
    "var fmt = new SoundPlayer.Format(); fmt.frequency = 44100; fmt.channels = 2; fmt.bitsPerSample = 16;"
    "var toneBuffer = new ArrayBuffer(1764); var samples = new Int16Pointer(toneBuffer);"
    "for (var i = 0; i < 441; i++) { var v = Math.round(Math.sin(2 * Math.PI * 1000 * i / 44100) * 12000);"
    "  samples[2 * i] = v; samples[2 * i + 1] = v; }"
    "var tone = new Uint8Pointer(toneBuffer);"
    "class ToneFeeder extends SoundPlayer.Listener {"
    "  var offset = 0; var calls = 0;"
    "  function onStream(SoundPlayer player) {"
    "    calls = calls + 1;"
    "    for (;;) { var n = player.write(tone + offset, 1764 - offset); if (n == 0) break;"
    "      offset = (offset + n) % 1764; }"
    "  }"
    "}";

TEST_F(PLSoundPlayerLiveTest, StaticAndStreamedTones) {
  // No channel asked for: the engine is asked for none, which a player
  // with a sound answers (a facade without its player yet does not).
  ASSERT_EQ(Run(std::string(kToneScript) +
                "var p = new SoundPlayer(); var v = (float[]) [0.5]; var none = '' + p.getVolume(v, 0);"
                "result = none + p.open(fmt) + p.writeStatic(tone, 1764) + p.getVolume(v, 0) + v[0] + p.play(1) +"
                "p.isPlaying();"),
            "falsetruetruetrue0.5truetrue");
  EXPECT_TRUE(Hears(1000)) << "static tone";
  ASSERT_EQ(Run("result = '' + p.stop() + p.isPlaying();"), "truefalse");
  EXPECT_TRUE(Hears(0));

  // A count past the pointer's view is cut to it; the stream plays what the
  // listener writes.
  ASSERT_EQ(Run("var feeder = new ToneFeeder(); p.setListener(feeder);"
                "result = '' + p.prepareStream(8820) + p.write(tone, 1000000) + p.play();"),
            "true1764true");
  EXPECT_TRUE(Hears(1000)) << "streamed tone";

  // Once taken out, the listener is never called again. Its count is read
  // only then: the stream thread writes it while it calls.
  Run("p.setListener(null);");
  const std::string calls = Run("result = feeder.calls;");
  ASSERT_NE(calls, "0");
  EXPECT_TRUE(RecordsMore(600));
  EXPECT_EQ(Run("result = feeder.calls;"), calls);
  EXPECT_EQ(Run("result = '' + p.stop() + p.close();"), "truetrue");
}

// A player let go while its stream thread keeps calling the listener, and
// a listener that replaces itself from its own handler, again and again.
TEST_F(PLSoundPlayerLiveTest, ListenerLetGoWhileStreaming) {
  ASSERT_EQ(Run(std::string(kToneScript) +
                "class SelfReplacing extends ToneFeeder {"
                "  function onStream(SoundPlayer player) { super.onStream(player);"
                "    if (calls > 3) player.setListener(new ToneFeeder()); }"
                "}"
                "var p; var f; result = 'ok';"),
            "ok");
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(Run("p = new SoundPlayer(); f = new ToneFeeder(); p.setListener(f);"
                  "result = '' + p.open(fmt) + p.prepareStream(1764) + p.play();"),
              "truetruetrue");
    // Sound on the sink, not the feeder's count, shows the stream calling:
    // the stream thread writes the count while this thread would read it.
    EXPECT_TRUE(Hears(1000));
    Run("p = null; f = null;");
    ASSERT_EQ(Run("p = new SoundPlayer(); p.setListener(new SelfReplacing());"
                  "result = '' + p.open(fmt) + p.prepareStream(1764) + p.play();"),
              "truetruetrue");
    EXPECT_TRUE(RecordsMore(100));
    Run("p = null;");
  }
}

// The player a handler is given keeps nothing itself: a listener it sets
// is kept by the script's player, so after the handler returns (and its
// player object is let go) the replacement goes on being called.
TEST_F(PLSoundPlayerLiveTest, ReplacementSetByHandlerKeepsBeingCalled) {
  ASSERT_EQ(Run(std::string(kToneScript) +
                "var replacement = null;"
                "class ReplaceOnce extends ToneFeeder {"
                "  function onStream(SoundPlayer player) { super.onStream(player);"
                "    if (replacement == null) { replacement = new ToneFeeder(); player.setListener(replacement); } }"
                "}"
                "var p = new SoundPlayer(); p.setListener(new ReplaceOnce());"
                "result = '' + p.open(fmt) + p.prepareStream(1764) + p.play();"),
            "truetruetrue");
  // Script values are read only once the stream no longer calls a listener.
  ASSERT_TRUE(RecordsMore(500));
  ASSERT_EQ(Run("p.setListener(null); result = replacement == null ? 'none' : 'set';"), "set");
  EXPECT_GT(std::stoi(Run("result = replacement.calls;")), 3);
  Run("p = null; replacement = null;");
}

// A handler that lets go of its own player on the stream thread, inside the
// engine player's call: by dropping the script's last reference to it or by
// disposing of it. (The first call runs inside "play", on the script's
// thread; the third runs on the stream thread.) The engine player goes once
// that call has returned, and the listener is not called again.
TEST_F(PLSoundPlayerLiveTest, AHandlerLetsGoOfItsOwnPlayer) {
  ASSERT_EQ(Run(std::string(kToneScript) +
                "var p; var how; var feeder;"
                "class LettingGo extends ToneFeeder {"
                "  function onStream(SoundPlayer player) { super.onStream(player);"
                "    if (calls == 3) { if (how == 'drop') p = null; else p.dispose(); } }"
                "}"
                "result = 'ok';"),
            "ok");
  for (const char* how : {"drop", "dispose"}) {
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(Run(std::string("how = '") + how +
                    "'; feeder = new LettingGo(); p = new SoundPlayer(); p.setListener(feeder);"
                    "result = '' + p.open(fmt) + p.prepareStream(1764);"),
                "truetrue");
      SSystem::SSyncReference engine(EngineOf(u"p"));
      ASSERT_NE(engine.GetTarget(), nullptr);
      ASSERT_EQ(Run("result = '' + p.play();"), "true");
      ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return engine.GetTarget() == nullptr; })) << how;
      QYSZorvik2::WaitForHandedOffDeletions();
      EXPECT_EQ(Run("result = feeder.calls;"), "3") << how << " " << round;
    }
  }
}

// A handler that disposes of its own player on the stream thread while
// other script threads are inside native calls on it: one in a setListener
// that waits for that very handler call to end, one calling it again and
// again. The engine player goes only once every call has returned, wherever
// the last one returns; calls after the dispose find it empty. The handler
// waits until both callers are on their way in, so that the setListener
// caller is inside its call before the dispose however late its thread runs.
TEST_F(PLSoundPlayerLiveTest, AHandlerDisposesOfItsPlayerWhileOtherThreadsCallIt) {
  ASSERT_EQ(Run(std::string(kToneScript) +
                "var p; var feeder; var inside; var entering; var listening;"
                "class Disposing extends ToneFeeder {"
                "  function onStream(SoundPlayer player) { super.onStream(player);"
                "    if (calls == 3) { inside = true;"
                "      for (var k = 0; !(entering && listening) && k < 3000000; k++) {}"
                "      for (var j = 0; j < 20000; j++) {}"
                "      p.dispose(); } }"
                "}"
                "result = 'ok';"),
            "ok");
  const char16_t* const callers[] = {
      u"listening = true; p.setListener(new ToneFeeder());",
      u"entering = true; for (var n = 0; n < 4000; n++) { try { p.isPlaying(); p.getPlayingPosition(); } "
      u"catch (e) { } }",
  };
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(Run("inside = false; entering = false; listening = false;"
                  "feeder = new Disposing(); p = new SoundPlayer(); p.setListener(feeder);"
                  "result = '' + p.open(fmt) + p.prepareStream(1764);"),
              "truetrue");
    SSystem::SSyncReference engine(EngineOf(u"p"));
    ASSERT_NE(engine.GetTarget(), nullptr);
    ASSERT_EQ(Run("result = '' + p.play();"), "true");
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Run("result = '' + inside;") == "true"; })) << round;
    std::vector<std::thread> threads;
    for (const char16_t* source : callers) {
      threads.emplace_back([this, source] {
        Palimor::PLContext own(m_script->machine);
        m_script->machine->RunScriptText(&own, source, u"caller.txt");
        Palimor::PLObject* exception = own.TakeException();
        SSystem::SString message;
        EXPECT_TRUE(exception == nullptr || !exception->ToString(message)) << ZorvikTest::Utf8(message);
        own.ReleaseObject(exception);
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return engine.GetTarget() == nullptr; })) << round;
    QYSZorvik2::WaitForHandedOffDeletions();
    EXPECT_EQ(Run("result = feeder.calls;"), "3") << round;
  }
}

// A handler that closes its own player, or opens and plays it again, on the
// stream thread: the engine player stops its own stream thread from that
// thread. A reopened stream goes on being fed, and a closed player opens and
// plays again from the script.
TEST_F(PLSoundPlayerLiveTest, AHandlerClosesOrReopensItsOwnPlayer) {
  ASSERT_EQ(Run(std::string(kToneScript) +
                "var reopen; var p; var feeder;"
                "class Reopening extends ToneFeeder {"
                "  var done = false;"
                "  function onStream(SoundPlayer player) {"
                "    if (calls == 2 && !done) { done = true; player.close();"
                "      if (reopen) { player.open(fmt); player.prepareStream(1764); player.play(); } }"
                "    super.onStream(player); }"
                "}"
                "result = 'ok';"),
            "ok");
  for (bool reopen : {true, false}) {
    ASSERT_EQ(Run(std::string("reopen = ") + (reopen ? "true" : "false") +
                  "; p = new SoundPlayer(); feeder = new Reopening(); p.setListener(feeder);"
                  "result = '' + p.open(fmt) + p.prepareStream(1764) + p.play();"),
              "truetruetrue");
    if (!reopen) {
      // Closed from its third call, the stream calls its listener no more.
      ASSERT_TRUE(RecordsMore(300));
      EXPECT_EQ(Run("result = feeder.calls;"), "3");
      ASSERT_EQ(Run("result = '' + p.open(fmt) + p.prepareStream(1764) + p.play();"), "truetruetrue");
    }
    ASSERT_TRUE(RecordsMore(1500));
    EXPECT_TRUE(Hears(1000));
    // 1.5 s of 5 ms halves: many more calls than the four a stream left
    // unfed after the restart had (a busy machine merges many turns).
    Run("p.setListener(null);");
    EXPECT_GT(std::stoi(Run("result = feeder.calls;")), 12) << reopen;
    EXPECT_EQ(Run("result = '' + feeder.done + p.stop() + p.close();"), "truetruetrue");
    Run("p = null;");
  }
}

}  // namespace SoundPlayerClassTest
