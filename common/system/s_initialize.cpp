// Counted start-up and shut-down of the engine.
#include "common/system/s_initialize.h"

#include <cstdlib>

#include "common/system/s_dependent_notification.h"
#include "common/system/s_environment_interface.h"
#include "common/system/s_fragment_file.h"
#include "common/system/s_heap_memory_hooks.h"
#include "common/system/s_http_file.h"
#include "common/system/s_internet_session.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_resource_file.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_standard_file_opener.h"
#include "common/system/s_thread.h"
#include "common/system/s_url_opener.h"
#include "linux/platform/pf_clipboard.h"
#include "linux/platform/pf_display.h"
#include "linux/platform/pf_ui.h"
#include "linux/platform/pf_system_info.h"

namespace SSystem {
namespace {

constexpr const char* kEngineVersion = "KeltoZKT 4.07";

int g_countInitialize = 0;

void TraceLocalTime() {
  char16_t zone[32];
  const int bias = DifferenceInLocalTime(zone, 32);
  zone[31] = 0;
  char zoneText[32];
  for (int i = 0; i < 32; ++i) {
    zoneText[i] = static_cast<char>(zone[i]);  // zone abbreviations are ASCII
  }
  DATE_TIME now;
  CurrentLocalDate(now);
  // Hours and minutes of the offset east of UTC; the sign is written once, so
  // offsets such as -03:30 read right.
  const int east = -bias;
  const int magnitude = std::abs(east);
  Trace("current time: %04d/%02d/%02d %02d:%02d:%02d %s %c%02d:%02d\n", now.year, now.month,
        now.day, now.hour, now.minute, now.second, zoneText, east < 0 ? '-' : '+',
        magnitude / 3600, magnitude / 60 % 60);
}

void ReadLanguage() {
  const unsigned id = ZPlatform::UserLanguageId();
  Trace("Language ID: %04X\n", id);
  if ((id & 0x7F) == 0x11) {
    Trace(" Japanese mode\n");
    g_languageTarget = LANGUAGE_JAPANESE;
  } else {
    Trace(" English mode\n");
    g_languageTarget = LANGUAGE_ENGLISH;
  }
}

void ReadProcessors() {
  g_cpuFamily = CPU_FAMILY_UNKNOWN;
  g_cpuFeatures = GetCPUFeatures();
  g_cpuLogicalCount = GetLogicalProcessorCount();
  Trace("CPU family: %d\n", static_cast<int>(g_cpuFamily));
  Trace("CPU features: 0x%08x\n", static_cast<unsigned>(g_cpuFeatures));
  Trace("logical processors: %d\n", static_cast<int>(g_cpuLogicalCount));
}

void TraceMemoryStatus() {
  MEMORY_STATUS status;
  GetMemoryStatus(status);
  Trace("system memory info;\n");
  Trace("  total physical: %d [MB]\n", static_cast<int>(status.totalPhysical >> 20));
  Trace("  avail physical: %d [MB]\n", static_cast<int>(status.availablePhysical >> 20));
  Trace("  total virtual: %d [MB]\n", static_cast<int>(status.totalVirtual >> 20));
  Trace("  avail virtual: %d [MB]\n", static_cast<int>(status.availableVirtual >> 20));
}

int FindDefaultScheme(const char16_t* path) { return g_defURLOpener.FindScheme(path); }

// Paths opened by name end in the engine's URL opener from now on.
void RegisterURLSchemes() {
  g_fileResolver.pURLOpener = &g_defURLOpener;
  g_fileResolver.pfnFindScheme = FindDefaultScheme;
  g_defURLOpener.AddScheme(u"file://", new SStandardFileOpener,
                           SVirtualURLOpener::SCHEME_KEEPS_ROOT | SVirtualURLOpener::SCHEME_DISK);
  // The web schemes hand the whole URL back to the request opener.
  g_defURLOpener.AddScheme(u"http://",
                           new SOffsetFileOpener(u"http://", u'/', new SHttpFileOpener, true),
                           SVirtualURLOpener::SCHEME_NETWORK);
  g_defURLOpener.AddScheme(u"https://",
                           new SOffsetFileOpener(u"https://", u'/', new SHttpFileOpener, true),
                           SVirtualURLOpener::SCHEME_NETWORK);
  g_defURLOpener.AddScheme(u"assets://", new SWin32PEBinResourceOpener(&g_moduleProgramResources),
                           0);
  g_defURLOpener.AddScheme(u"fragments://", new SFragmentFileOpener(new SStandardFileOpener),
                           SVirtualURLOpener::SCHEME_KEEPS_ROOT | SVirtualURLOpener::SCHEME_DISK);
}

void RemoveURLSchemes() {
  g_defURLOpener.RemoveAllSchemes();
  g_fileResolver.pURLOpener = nullptr;
  g_fileResolver.pfnFindScheme = nullptr;
}

}  // namespace

void Initialize() {
  if (__atomic_add_fetch(&g_countInitialize, 1, __ATOMIC_ACQ_REL) != 1) {
    return;
  }
  Trace("SSystem::Initialize (%s)\n", kEngineVersion);
  InitializeHeap();
  TraceLocalTime();
  ReadLanguage();
  GetPlatformInformation(g_infoPlatform);
  ReadProcessors();
  TraceMemoryStatus();
  g_mutexGlobal = new SSharableMutex;
  SThread::AllocateSlots();
  StartMilliSecClock();
  SInternetSession::CreateDefault();
  RegisterURLSchemes();
}

void Finalize() {
  if (__atomic_sub_fetch(&g_countInitialize, 1, __ATOMIC_ACQ_REL) != 0) {
    return;
  }
  Trace("SSystem::Finalize\n");
  // Open dialogs are declined and their waiting callers released before the
  // threads and locks they use go.
  ZPlatform::ShutdownUserInterface();
  g_dnsLibServ.CloseAll();
  // Stock threads may still be opening files: the openers, locks and heap
  // go only after every one of them has ended.
  SThread::StopStockThreads();
  // The default environment stays its owner's to delete.
  SEnvironmentInterface::m_pDefault.store(nullptr);
  // Display modes an owner changed come back with the connection's close.
  ZPlatform::CloseDisplay();
  ZPlatform::ShutdownClipboard();
  ReleaseLowMemoryCallbacks();
  SInternetSession::DeleteDefault();
  RemoveURLSchemes();
  ReleaseLowMemoryCallbacks();
  delete g_mutexGlobal;
  g_mutexGlobal = nullptr;
  SThread::FreeSlots();
  FinalizeHeap();
}

}  // namespace SSystem
