// "AudioPlayer" and "MediaOptionalInfo" through scripts: constants, the
// volume-line mask and line gains, argument bounds, the machine's policy on
// paths, the copies between "MediaOptionalInfo" objects and the engine
// record; and live on the test desktop's null sink: WAV and WVZ files
// written here play, loop, fade, follow their volume line, play from an
// open file object the script let go of, and play again from a clone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/palimor/classes/pl_media_optional_info_class.h"
#include "common/palimor/classes/pl_random_access_file_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_queue_buffer.h"
#include "common/system/s_script_policy.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_media_optional_info.h"
#include "pl_media_test_support.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/wvz_sound_file.h"

namespace AudioPlayerClassTest {

using PLAudioPlayerClassTest = PalimorTest::MediaScriptTest;

TEST_F(PLAudioPlayerClassTest, ConstantsMasksAndLines) {
  const Row rows[] = {
      {"result = '' + AudioPlayer.modeOpenDynamicRead + ',' + AudioPlayer.modeOpenMask + ',' + AudioPlayer.lineMusic +"
       "',' + AudioPlayer.lineUserFirst + ',' + AudioPlayer.lineCount;",
       "4,255,4,7,32"},
      {"var p = new AudioPlayer(); var m = '' + p.getVolumeLineMask(); p.setVolumeLineMask(0); m = m + ',' +"
       "p.getVolumeLineMask(); p.setVolumeLine(36); m = m + ',' + p.getVolumeLineMask(); p.setVolumeLine(33);"
       "m = m + ',' + p.getVolumeLineMask(); p.resetVolumeLine(0); p.resetVolumeLine(1); m = m + ',' +"
       "p.getVolumeLineMask(); p.resetVolumeLine(36); m = m + ',' + p.getVolumeLineMask();"
       "p.setVolumeLineMask(0x100000080); result = m + ',' + p.getVolumeLineMask();",
       "3,3,19,19,19,3,131"},
      {"result = '' + AudioPlayer.getLineVolume(-1) + ',' + AudioPlayer.getLineVolume(32) + ',' +"
       "AudioPlayer.getLineVolume(9);",
       "1.,1.,1."},
      {"AudioPlayer.setLineVolume(32, 0.25); AudioPlayer.setLineVolume(9, 0.25); var a = AudioPlayer.getLineVolume(9);"
       "AudioPlayer.setLineVolume(9, 1);"
       "result = '' + a + ',' + AudioPlayer.getLineVolume(32) + ',' + AudioPlayer.getLineVolume(9);",
       "0.25,1.,1."},
      // A fade of no duration sets the volumes at once.
      {"var p = new AudioPlayer(); p.beginFadeVolume((float[]) [0.25, 0.5], 2, 0); var v = (float[]) [0, 0];"
       "result = '' + p.isVolumeFading() + p.getVolume(v, 2) + v[0] + ',' + v[1];",
       "falsetrue0.25,0.5"},
      // A flushed fade is at its target at once; a cancelled one stays where
      // it was (here at its start: a player that does not play does not
      // fade). Without a fade, neither changes anything.
      {"var p = new AudioPlayer(); var v = (float[]) [0, 0]; p.beginFadeVolume((float[]) [0.25, 0.5], 2, 100000);"
       "var a = '' + p.isVolumeFading(); p.flushFadeVolume(); p.cancelFadeVolume(); p.flushFadeVolume();"
       "result = a + p.isVolumeFading() + p.getVolume(v, 2) + v[0] + ',' + v[1];",
       "truefalsetrue0.25,0.5"},
      {"var p = new AudioPlayer(); var v = (float[]) [0, 0]; p.setVolume((float[]) [0.75, 0.5], 2);"
       "p.beginFadeVolume((float[]) [0, 0], 2, 100000); p.cancelFadeVolume(); p.flushFadeVolume();"
       "result = '' + p.isVolumeFading() + p.getVolume(v, 2) + v[0] + ',' + v[1];",
       "falsetrue0.75,0.5"},
      // Channel counts beyond the engine's limit, or negative, are refused.
      {"var p = new AudioPlayer(); var v = (float[]) [1, 1]; result = '' + p.getVolume(v, 17) + p.setVolume(v, -1) +"
       "p.setVolume(v, 16); p.beginFadeVolume(v, 100000, 10); result = result + p.isVolumeFading();",
       "falsefalsetruefalse"},
      {"var p = new AudioPlayer(); result = '' + p.open('') + p.isPlaying() + p.getTotalLength() + p.getPosition();",
       "falsefalse00"},
      {"var i = new MediaOptionalInfo(); result = '' + i.m_nFlags + i.m_nLoopStart + i.m_nLoopEnd + '[' + i.m_strTitle +"
       "i.m_strPlayer + i.m_strComposer + i.m_strArranger + ']' + MediaOptionalInfo.flagLoopEnd +"
       "MediaOptionalInfo.flagVocalPlayer + MediaOptionalInfo.flagArranger;",
       "000[]2832"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLAudioPlayerClassTest, CreateTakesOnlyFilesAndThisIsChecked) {
  Run("var p = new AudioPlayer();");
  Palimor::PLObject* player = machine->GetMember(context, u"p");
  EXPECT_EQ("false", CallDirectly(u"AudioPlayer", u"create", player, {context->NewString(u"not a file")}));
  EXPECT_EQ("false", CallDirectly(u"AudioPlayer", u"getVolume", player,
                                  {nullptr, context->NewInteger(2, Palimor::integerInt64)}));
  // A line gain given without its volume is 0.
  CallDirectly(u"AudioPlayer", u"setLineVolume", nullptr, {context->NewInteger(9, Palimor::integerInt64)});
  EXPECT_EQ(Run("result = AudioPlayer.getLineVolume(9); AudioPlayer.setLineVolume(9, 1);", false), "0.");
  context->ReleaseObject(player);
  Palimor::PLObject* other = context->NewInteger(1, Palimor::integerInt64);
  for (const char16_t* method : {u"play", u"getVolumeLineMask", u"clonePlayer"}) {
    EXPECT_EQ("raised: this が AudioPlayer ではありません", CallDirectly(u"AudioPlayer", method, other, {}));
  }
  context->ReleaseObject(other);
}

TEST_F(PLAudioPlayerClassTest, MediaInformationCopiesBothWays) {
  ZorvikGL::ZGLMediaOptionalInfo info;
  info.m_nFlags = ZorvikGL::ZGLMediaOptionalInfo::flagTitle;
  info.m_nLoopStart = -5;
  info.m_nLoopEnd = 1LL << 40;
  info.m_strTitle = u"タイトル";
  info.m_strPlayer = u"p";
  info.m_strComposer = u"c";
  info.m_strArranger = u"a";
  Run("var i = new MediaOptionalInfo(); var partial = new Object();");
  Palimor::PLObject* object = machine->GetMember(context, u"i");
  Palimor::PLMediaOptionalInfoClass::CopyToScript(context, info, object->Dereference());
  EXPECT_EQ(Run("result = '' + i.m_nFlags + ',' + i.m_nLoopStart + ',' + i.m_nLoopEnd + ',' + i.m_strTitle +"
                "i.m_strPlayer + i.m_strComposer + i.m_strArranger;",
                false),
            "4,-5,1099511627776,タイトルpca");
  Run("i.m_nLoopEnd = 7; i.m_strComposer = 'x';", false);
  ZorvikGL::ZGLMediaOptionalInfo back;
  Palimor::PLMediaOptionalInfoClass::CopyFromScript(context, object->Dereference(), back);
  EXPECT_EQ(back.m_nFlags, 4u);
  EXPECT_EQ(back.m_nLoopStart, -5);
  EXPECT_EQ(back.m_nLoopEnd, 7);
  EXPECT_EQ(ZorvikTest::Utf8(back.m_strTitle), "タイトル");
  EXPECT_EQ(ZorvikTest::Utf8(back.m_strComposer), "x");
  context->ReleaseObject(object);
  // An object without the members leaves the record as it was.
  Palimor::PLObject* partial = machine->GetMember(context, u"partial");
  ZorvikGL::ZGLMediaOptionalInfo kept;
  kept.m_nLoopStart = 3;
  kept.m_strTitle = u"t";
  Palimor::PLMediaOptionalInfoClass::CopyFromScript(context, partial->Dereference(), kept);
  EXPECT_EQ(kept.m_nLoopStart, 3);
  EXPECT_EQ(ZorvikTest::Utf8(kept.m_strTitle), "t");
  EXPECT_FALSE(context->HasException());
  context->ReleaseObject(partial);
}

TEST_F(PLAudioPlayerClassTest, APathThePolicyRefusesOpensNothing) {
  ZorvikTest::TempDirectory allowed;
  ZorvikTest::TempDirectory refused;
  ASSERT_TRUE(ZorvikTest::WriteToneFile(allowed / "tone.wav", 1000, 0.2));
  ASSERT_TRUE(ZorvikTest::WriteToneFile(refused / "tone.wav", 1000, 0.2));
  machine->SetPolicy(SSystem::SScriptPolicy::ForDocument(ZorvikTest::Utf16(allowed.Path()).GetString(), nullptr));
  EXPECT_EQ(Run("var p = new AudioPlayer(); result = '' + p.open('" + refused / "tone.wav" + "') + p.getTotalLength() +"
                "',' + p.open('" + allowed / "tone.wav" + "') + p.getTotalLength() + ',' + p.getSampleFrequency();"),
            "false0,true9600,48000");
}

// The player keeps the file object it reads, and only that one.
TEST_F(PLAudioPlayerClassTest, ThePlayerKeepsOnlyTheFileItReads) {
  ZorvikTest::TempDirectory dir;
  ASSERT_TRUE(ZorvikTest::WriteToneFile(dir / "a.wav", 1000, 0.2));
  ASSERT_TRUE(ZorvikTest::WriteToneFile(dir / "b.wav", 1000, 0.1));
  ASSERT_EQ(Run("var p = new AudioPlayer(); var dir = '" + dir.Path() + "';"
                "result = '' + p.create(new RandomAccessFile(dir + '/a.wav', 'r')) + p.getTotalLength();"),
            "true9600");
  Palimor::PLObject* player = machine->GetMember(context, u"p");
  auto* native = vkl_cast<Palimor::PLNativeObject>(player->Dereference());
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->GetReferencedObjectCount(), 1);
  EXPECT_EQ(Run("result = '' + p.create(new RandomAccessFile(dir + '/b.wav', 'r')) + p.getTotalLength();", false),
            "true4800");
  EXPECT_EQ(native->GetReferencedObjectCount(), 1);
  EXPECT_EQ(Run("result = '' + p.close();", false), "true");
  EXPECT_EQ(native->GetReferencedObjectCount(), 0);
  EXPECT_EQ(Run("var f = new RandomAccessFile(dir + '/a.wav', 'r'); result = '' + p.create(f) + p.open(dir + '/b.wav') +"
                "p.getTotalLength();",
                false),
            "truetrue4800");
  EXPECT_EQ(native->GetReferencedObjectCount(), 0);
  // A streamed sound reads a file of its own: the script's file object
  // closed, the sound and its clone still read theirs.
  EXPECT_EQ(Run("f = new RandomAccessFile(dir + '/a.wav', 'r');"
                "result = '' + p.create(f, AudioPlayer.modeOpenDynamicRead); f.close();"
                "var c = p.clonePlayer(); result = result + p.getTotalLength() + ',' + c.getTotalLength();",
                false),
            "true9600,9600");
  EXPECT_EQ(native->GetReferencedObjectCount(), 1);
  context->ReleaseObject(player);
}

// A file whose copy would not read its data (a queue, a connection) is read
// through the script's own object, as the player keeps it.
TEST_F(PLAudioPlayerClassTest, AFileWithoutAnIndependentCopyIsReadThroughTheScriptsObject) {
  ZorvikTest::TempDirectory dir;
  ASSERT_TRUE(ZorvikTest::WriteToneFile(dir / "a.wav", 1000, 0.2));
  std::ifstream in(dir / "a.wav", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto* queue = new SSystem::SQueueBuffer;
  ASSERT_EQ(queue->Write(bytes.data(), static_cast<unsigned>(bytes.size())), bytes.size());
  Palimor::PLObject* file = Palimor::PLRandomAccessFileClass::NewFile(context, queue);
  ASSERT_NE(file, nullptr);
  Run("var p = new AudioPlayer();");
  Palimor::PLObject* player = machine->GetMember(context, u"p");
  EXPECT_EQ(CallDirectly(u"AudioPlayer", u"create", player, {Palimor::PLObject::Retain(file)}), "true");
  EXPECT_EQ(Run("result = p.getTotalLength();", false), "9600");
  auto* native = vkl_cast<Palimor::PLNativeObject>(player->Dereference());
  ASSERT_NE(native, nullptr);
  ASSERT_EQ(native->GetReferencedObjectCount(), 1);
  EXPECT_EQ(native->GetReferencedObject(0), file);
  context->ReleaseObject(file);
  context->ReleaseObject(player);
}

// Sound files of tones written here, played from scripts.
class PLAudioPlayerLiveTest : public PalimorTest::LiveMediaScriptTest {
 protected:
  void SetUp() override {
    LiveMediaScriptTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    ASSERT_TRUE(ZorvikTest::WriteToneFile(m_dir / "tone.wav", 1000, 2.0, 0.5));
    ASSERT_TRUE(ZorvikTest::WriteToneFile(m_dir / "short.wav", 1000, 0.3, 0.5));
    std::ofstream(m_dir / "tone.wvz", std::ios::binary) << ZorvikTest::WvzFileImage(ZorvikTest::StereoTones({{1500, 2.0}}));
    ASSERT_EQ(Run("var result; var p; var dir = '" + m_dir.Path() + "';"), "null");
  }
  void TearDown() override {
    if (m_script != nullptr) {
      Run("AudioPlayer.setLineVolume(4, 1);");
    }
    LiveMediaScriptTest::TearDown();
  }
  // The tone file looping in `p` until heard.
  bool PlayLooped(const std::string& name, double frequency) {
    return Run("p = new AudioPlayer(); result = '' + p.open(dir + '/" + name + "') + p.setLoop() + p.play();") ==
               "truetruetrue" &&
           Hears(frequency);
  }

  ZorvikTest::TempDirectory m_dir;
};

TEST_F(PLAudioPlayerLiveTest, WaveAndWvzFilesPlayAndLoop) {
  ASSERT_TRUE(PlayLooped("tone.wav", 1000));
  EXPECT_EQ(Run("result = '' + p.stop() + p.close();"), "truetrue");
  EXPECT_TRUE(Hears(0));
  ASSERT_EQ(Run("var w = new AudioPlayer(); result = '' + w.open(dir + '/tone.wvz') + w.getSampleFrequency() +"
                "w.play();"),
            "true48000true");
  EXPECT_TRUE(Hears(1500));
  EXPECT_EQ(Run("result = '' + w.stop();"), "true");
  // A 0.3 s sound set to loop without arguments still plays a second on.
  ASSERT_TRUE(PlayLooped("short.wav", 1000));
  EXPECT_TRUE(RecordsMore(1000));
  EXPECT_EQ(Run("result = '' + p.isPlaying();"), "true");
  EXPECT_TRUE(Hears(1000));
  EXPECT_EQ(Run("result = '' + p.stop();"), "true");
}

TEST_F(PLAudioPlayerLiveTest, AFadeToSilenceIsHalfWayAfterHalfItsTime) {
  ASSERT_TRUE(PlayLooped("tone.wav", 1000));
  const size_t start = m_monitor.SampleCount();
  ASSERT_EQ(Run("p.beginFadeVolume((float[]) [0, 0], 2, 1000); result = '' + p.isVolumeFading();"), "true");
  ASSERT_TRUE(RecordsMore(2000));
  const std::vector<int16_t> heard = m_monitor.Samples();
  const size_t window = 10 * kSamplesPerMs;
  const double full = Rms(heard, start - window, window);
  ASSERT_GT(full, 5000);
  // Where the fade starts to be heard (the monitor lags behind the call).
  size_t onset = start;
  while (onset + window < heard.size() && Rms(heard, onset, window) / full > 0.97) {
    onset += window;
  }
  ASSERT_LT(onset + 1400 * kSamplesPerMs, heard.size());
  const double halfWay = Rms(heard, onset + 480 * kSamplesPerMs, window) / full;
  EXPECT_GT(halfWay, 0.3);
  EXPECT_LT(halfWay, 0.7);
  EXPECT_LT(Rms(heard, onset + 1300 * kSamplesPerMs, window * 10), 0.01 * full);
  EXPECT_EQ(Run("result = '' + p.isVolumeFading();"), "false");
  Run("p.stop();");
}

// A fade cancelled half-way keeps the volumes it reached, on the sink too;
// a flushed one is at its target at once.
TEST_F(PLAudioPlayerLiveTest, ACancelledFadeStaysAndAFlushedOneEndsAtItsTarget) {
  ASSERT_TRUE(PlayLooped("tone.wav", 1000));
  ASSERT_TRUE(RecordsMore(300));
  const double full = NewestRms();
  ASSERT_GT(full, 5000);
  ASSERT_EQ(Run("p.beginFadeVolume((float[]) [0, 0], 2, 2000); result = '' + p.isVolumeFading();"), "true");
  ASSERT_TRUE(RecordsMore(800));
  ASSERT_EQ(Run("p.cancelFadeVolume(); var v = (float[]) [0, 0]; result = '' + p.isVolumeFading() + p.getVolume(v, 2);"),
            "falsetrue");
  const double reached = std::stod(Run("result = v[0];"));
  EXPECT_GT(reached, 0.2);
  EXPECT_LT(reached, 0.9);
  EXPECT_EQ(Run("result = '' + (v[1] == v[0]);"), "true");
  // 1.5 s later (past the fade's end) nothing has moved.
  ASSERT_TRUE(RecordsMore(1500));
  EXPECT_EQ(std::stod(Run("var w = (float[]) [0, 0]; p.getVolume(w, 2); result = w[0];")), reached);
  EXPECT_NEAR(NewestRms() / full, reached, 0.1);

  ASSERT_EQ(Run("p.beginFadeVolume((float[]) [1, 1], 2, 100000); p.flushFadeVolume(); var u = (float[]) [0, 0];"
                "result = '' + p.isVolumeFading() + p.getVolume(u, 2) + u[0] + ',' + u[1];"),
            "falsetrue1.,1.");
  ASSERT_TRUE(RecordsMore(500));
  EXPECT_NEAR(NewestRms() / full, 1.0, 0.1);
  Run("p.stop();");
}

TEST_F(PLAudioPlayerLiveTest, ALineGainHalvesThePlayersOnItsLine) {
  ASSERT_TRUE(PlayLooped("tone.wav", 1000));
  Run("p.setVolumeLine(AudioPlayer.lineMusic); var q = new AudioPlayer();");
  ASSERT_TRUE(RecordsMore(300));
  const double full = NewestRms();
  ASSERT_GT(full, 5000);
  Run("AudioPlayer.setLineVolume(4, 0.5);");
  ASSERT_TRUE(RecordsMore(600));
  EXPECT_NEAR(NewestRms() / full, 0.5, 0.05);
  // Off the line, the player is heard whole again.
  Run("p.resetVolumeLine(4);");
  ASSERT_TRUE(RecordsMore(600));
  EXPECT_NEAR(NewestRms() / full, 1.0, 0.05);
  Run("p.stop();");
}

TEST_F(PLAudioPlayerLiveTest, AFileObjectAndACloneKeepPlaying) {
  // The script closes its file object: the player streams from its own.
  ASSERT_EQ(Run("var f = new RandomAccessFile(dir + '/tone.wav', 'r'); p = new AudioPlayer();"
                "result = '' + p.create(f, AudioPlayer.modeOpenDynamicRead); f.close();"
                "result = result + p.setLoop() + p.setVolume((float[]) [0.5, 0.5], 2) + p.play();"),
            "truetruetruetrue");
  ASSERT_TRUE(Hears(1000));
  ASSERT_TRUE(RecordsMore(300));
  const double half = NewestRms();
  // The clone plays the same sound with the same volumes after its source
  // was stopped and let go.
  ASSERT_EQ(Run("var c = p.clonePlayer(); p.stop(); p = null; var v = (float[]) [0, 0];"
                "result = '' + c.getVolume(v, 2) + v[0] + ',' + v[1] + ',' + c.getVolumeLineMask() + c.play();"),
            "true0.5,0.5,3true");
  ASSERT_TRUE(Hears(1000));
  ASSERT_TRUE(RecordsMore(300));
  EXPECT_NEAR(NewestRms() / half, 1.0, 0.1);
  Run("c.stop();");
}

}  // namespace AudioPlayerClassTest
