// The recording devices of the settings: the recorder's list, the check of
// --set rec_device against it, and a machine without a sound server.
#include "app/brimsol_recording_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "brimsol_program.h"
#include "common/system/s_initialize.h"
#include "support/scoped_env.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"

namespace {

using SSystem::SString;

// Checks that an unlisted device name is refused while the recorder lists devices, and kept when
// it lists none. Two tests call the functions directly; the last runs the server program, whose
// environment keeps the test's sound server settings. SSystem is set up and taken down around each
// test, and without the test sound server the tests are skipped.
class RecordingDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZorvikTest::HasTestSoundServer()) {
      GTEST_SKIP() << "needs the test desktop's sound server (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
  }
  void TearDown() override {
    // gtest calls TearDown even after a skip in SetUp, so the same condition keeps Finalize from
    // running without Initialize.
    if (ZorvikTest::HasTestSoundServer()) {
      SSystem::Finalize();
    }
  }
};

TEST_F(RecordingDevicesTest, NamesAreCheckedAgainstTheRecordersList) {
  const std::vector<std::string> devices = ListBrimsolRecordingDevices();
  EXPECT_NE(std::find(devices.begin(), devices.end(), ZorvikTest::kTestSinkMonitor), devices.end());
  SString message;
  EXPECT_EQ(CheckBrimsolRecordingDevice(SString(u""), message), 0);
  EXPECT_EQ(CheckBrimsolRecordingDevice(SString(ZorvikTest::kTestSinkMonitor16), message), 0);
  // Letter case counts: this name differs from the one the message quotes only in its n and o.
  EXPECT_EQ(CheckBrimsolRecordingDevice(SString(u"Monitor of null output"), message), 1);
  EXPECT_NE(std::string(message.GetMultiByte()).find("\"Monitor of Null Output\""), std::string::npos)
      << message.GetMultiByte();
}

TEST_F(RecordingDevicesTest, WithoutAnyDeviceAnyNameIsKept) {
  ZorvikTest::TempDirectory folder;
  // The temporary stream closes at the end of the statement, so the file is complete before
  // ALSA_CONFIG_PATH names it.
  std::ofstream(folder / "empty.conf") << "# no sound card\n";
  ZorvikTest::ScopedEnv noServer("PULSE_SERVER", "unix:/nonexistent/pulse/native");
  ZorvikTest::ScopedEnv noCard("ALSA_CONFIG_PATH", (folder / "empty.conf").c_str());
  EXPECT_TRUE(ListBrimsolRecordingDevices().empty());
  SString message;
  EXPECT_EQ(CheckBrimsolRecordingDevice(SString(u"USB microphone"), message), 0);
}

TEST_F(RecordingDevicesTest, TheProgramRefusesAnUnknownDevice) {
  BrimsolTest::ProgramHome home;
  std::string errors;
  EXPECT_EQ(BrimsolTest::RunProgram(home, {"--set", "rec_device=No such device", "--headless"},
                                    nullptr, &errors),
            2);
  EXPECT_NE(errors.find("No recording device is called \"No such device\""), std::string::npos)
      << errors;
  EXPECT_NE(errors.find(ZorvikTest::kTestSinkMonitor), std::string::npos) << errors;
  // The home is new, so a profile could only come from this run: a refused setting must not leave
  // one behind.
  EXPECT_FALSE(std::ifstream(home.ProfilePath()).good());
}

}  // namespace
