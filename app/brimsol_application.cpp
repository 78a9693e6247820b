// The program's start-up and the choice between tray and headless.
#include "app/brimsol_application.h"

#include <csignal>
#include <cstdio>

#include "app/brimsol_command_line.h"
#include "app/brimsol_event_loop.h"
#include "app/brimsol_recording_devices.h"
#include "app/brimsol_server_app.h"
#include "app/brimsol_settings.h"
#include "app/brimsol_single_instance.h"
#include "common/system/s_initialize.h"
#include "linux/platform/pf_display.h"
#include "linux/platform/pf_ui.h"

using SSystem::SString;

namespace {

SBrimsolEventLoop* s_pLoop = nullptr;

// A display that went away cannot be served: the program ends as on an exit
// signal, after one line that says why.
void OnDisplayLost(const char* name) {
  std::fprintf(stderr, "brimsol-server: the X display %s closed the connection; stopping\n", name);
  if (SBrimsolEventLoop* loop = __atomic_load_n(&s_pLoop, __ATOMIC_ACQUIRE)) {
    loop->Stop();
  }
}

}  // namespace

int CBrimSolServerApp::Main(int argc, char** argv) {
  SBrimsolCommandLine commandLine;
  std::string error;
  if (ParseBrimsolCommandLine(argc, argv, commandLine, error) != 0) {
    std::fprintf(stderr, "brimsol-server: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (commandLine.help) {
    std::fputs(GetBrimsolUsage(), stdout);
    return 0;
  }
  Assignments assignments;
  for (const std::string& assignment : commandLine.assignments) {
    int setting;
    SString text;
    SString message;
    if (ParseBrimsolAssignment(assignment.c_str(), setting, text, message) != 0) {
      std::fprintf(stderr, "brimsol-server: --set %s: %s\n", assignment.c_str(),
                   message.GetMultiByte());
      return 2;
    }
    assignments.emplace_back(setting, text.GetMultiByte());
  }

  if (commandLine.checkPorts) {
    SSystem::Initialize();
    const int status = CheckPorts(assignments);
    SSystem::Finalize();
    return status;
  }
  const bool changes = !assignments.empty() || commandLine.accountCommand != accountCommandNone;
  SBrimsolSingleInstance instance;
  switch (instance.Acquire(error)) {
    case SBrimsolSingleInstance::acquired:
      break;
    case SBrimsolSingleInstance::heldElsewhere:
      if (changes) {
        std::fprintf(stderr, "brimsol-server: another copy is running; nothing was changed\n");
      }
      return commandLine.accountCommand != accountCommandNone ? 1 : 0;
    case SBrimsolSingleInstance::failed:
      std::fprintf(stderr, "brimsol-server: %s\n", error.c_str());
      return 1;
  }
  // From here on the exit signals take the exit path.
  SBrimsolEventLoop loop;
  __atomic_store_n(&s_pLoop, &loop, __ATOMIC_RELEASE);
  ZPlatform::SetDisplayLostHandler(OnDisplayLost);
  // Message boxes stay in the trace unless the tray's GTK shows them.
  ZPlatform::SetHeadlessUserInterface(true);
  SSystem::Initialize();
  const int status = Serve(commandLine, assignments, loop, argc, argv);
  SSystem::Finalize();
  __atomic_store_n(&s_pLoop, nullptr, __ATOMIC_RELEASE);
  return status;
}

int CBrimSolServerApp::Serve(const SBrimsolCommandLine& commandLine,
                             const Assignments& assignments, SBrimsolEventLoop& loop, int argc,
                             char** argv) {
  SBrimsolServerApp app;
  app.LoadProfile(SBrimsolServerApp::GetDefaultProfilePath());
  if (!assignments.empty()) {
    for (const auto& [setting, text] : assignments) {
      SString message;
      if (setting == settingRecDevice &&
          CheckBrimsolRecordingDevice(SString(text.c_str()), message) != 0) {
        std::fprintf(stderr, "brimsol-server: --set rec_device: %s\n", message.GetMultiByte());
        return 2;
      }
      WriteBrimsolSetting(app.m_profile, setting, SString(text.c_str()));
    }
    app.ReadAccountValues();
    if (app.SaveProfile() != 0) {
      std::fprintf(stderr, "brimsol-server: cannot save the profile %s\n",
                   app.m_profile.GetFilePath().GetMultiByte());
      return 1;
    }
  }
  if (commandLine.accountCommand != accountCommandNone) {
    const int status =
        RunBrimsolAccountCommand(app, loop, commandLine.accountCommand, commandLine.accountMail);
    if (app.SaveProfile() != 0) {
      std::fprintf(stderr, "brimsol-server: cannot save the profile %s\n",
                   app.m_profile.GetFilePath().GetMultiByte());
      return 1;
    }
    return status;
  }
  if (!commandLine.headless) {
    const int status = RunBrimsolTray(app, loop, argc, argv);
    if (status >= 0) {
      return status;
    }
  }
  return RunBrimsolHeadless(app, loop);
}

int CBrimSolServerApp::CheckPorts(const Assignments& assignments) {
  SBrimsolServerApp app;
  app.LoadProfile(SBrimsolServerApp::GetDefaultProfilePath());
  for (const auto& [setting, text] : assignments) {
    WriteBrimsolSetting(app.m_profile, setting, SString(text.c_str()));
  }
  std::string failure;
  const int result = app.ProbePorts(failure);
  if (result != SBrimsolServerApp::portsFree) {
    std::fprintf(stderr, "brimsol-server: cannot bind %s\n", failure.c_str());
  }
  return result;
}

void EndBrimsolAccountSession(SBrimsolServerApp& app, int signal) {
  if (signal == SIGTERM || signal == SIGHUP) {
    app.EndSession();
  }
  app.StopRefresh();
}
