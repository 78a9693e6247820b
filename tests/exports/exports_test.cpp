// The shared library exports the interface that scripts and callers bind by
// name, and keeps everything else hidden.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/script_vm/qys_script_bindings.h"
#include "linux/platform/pf_http.h"

namespace {

// GoogleTest builds a new fixture object for each test, so each test opens the library through its
// own handle and closes it again. The tests share no state through the fixture, though whatever
// else the process has loaded stays visible to a process-wide query such as IsLoaded.
class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves function references at once, so a library with an undefined function fails
    // here and not at some later call. RTLD_LOCAL keeps its names out of the global scope, which
    // is why the lookups below go through this handle.
    m_handle = dlopen(ZORVIK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use m_handle
    // without checking it again.
    ASSERT_NE(m_handle, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after SetUp has failed, and then there is no handle to close.
    if (m_handle != nullptr) {
      dlclose(m_handle);
    }
  }
  void* m_handle = nullptr;
};

// The file names of the objects the library depends on.
std::vector<std::string> Dependencies(void* handle) {
  // The map belongs to the loader and is only read here. It describes the one object behind the
  // handle, so the result holds its direct dependencies and not what those depend on in turn.
  link_map* map = nullptr;
  std::vector<std::string> names;
  // Failure is reported as an empty list. The caller has to reject that, because a loop over no
  // names would pass without checking anything.
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    return names;
  }
  const char* strings = nullptr;
  // A DT_NEEDED entry holds only an offset into the string table, and it may stand before the
  // DT_STRTAB entry. The table is therefore found in a pass of its own before any name is read.
  // The array carries no length; DT_NULL ends it.
  for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_STRTAB) {
      // The value is taken as an absolute address, without adding the load base from map->l_addr.
      // That relies on the loader having relocated this entry in memory, as glibc does on common
      // platforms.
      strings = reinterpret_cast<const char*>(entry->d_un.d_ptr);
    }
  }
  // Without a string table the loop body is not entered and the list stays empty.
  for (const ElfW(Dyn)* entry = map->l_ld; strings != nullptr && entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_NEEDED) {
      // With d_val 17, for example, the name starts 17 bytes into the table and runs to the next
      // zero byte. The text is copied, so the names do not depend on the library staying mapped.
      names.emplace_back(strings + entry->d_un.d_val);
    }
  }
  return names;
}

// Whether an object whose file name starts with prefix is loaded.
bool IsLoaded(const char* prefix) {
  // dl_iterate_phdr takes a plain function pointer, so the lambda cannot capture anything. This
  // record carries the prefix in and the answer out through the data pointer.
  struct Search {
    const char* prefix;
    bool found;
  } search{prefix, false};
  // The walk covers the objects loaded in the whole process, not just those reached from one
  // handle.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* search = static_cast<Search*>(data);
        // The main program is usually listed with an empty name. A null or empty name ends up as
        // empty text, which does not match a non-empty prefix.
        const char* path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        const char* slash = std::strrchr(path, '/');
        const char* name = slash != nullptr ? slash + 1 : path;
        // Once set, found stays set through the remaining objects. For "/usr/lib/libcurl.so.4" the
        // name is "libcurl.so.4", which matches the prefix "libcurl.so"; "libcurl-gnutls.so.4"
        // would not.
        search->found = search->found || std::strncmp(name, search->prefix, std::strlen(search->prefix)) == 0;
        // Zero asks for the next object; any other value would end the walk.
        return 0;
      },
      &search);
  return search.found;
}

// The media, sound, network, font and toolkit libraries load when a feature
// first calls them, so a program that opens the library maps none of them.
TEST_F(ExportsTest, SystemLibrariesLoadAtTheFirstCallOfOneOfTheirFunctions) {
  const std::vector<std::string> needed = Dependencies(m_handle);
  // An ELF library like this one names at least some dependency, so an empty list means that
  // reading it failed, and the loop below would then prove nothing.
  ASSERT_FALSE(needed.empty());
  for (const std::string& name : needed) {
    for (const char* late : {"libcurl", "libpulse", "libasound", "libgtk-3", "libgdk-3", "libglib-2.0",
                             "libgobject-2.0", "libpango", "libavcodec", "libavformat", "libavutil",
                             "libswresample", "libswscale", "libfontconfig", "libfreetype", "libturbojpeg"}) {
      // With start position 0, rfind can match only at the beginning and returns 0 exactly when
      // name starts with late. "libgtk-3.so.0" gives 0 and fails the test, and "libpango" also
      // catches "libpangocairo-1.0.so.0".
      EXPECT_NE(name.rfind(late, 0), 0u) << name;
    }
  }
  // The first request of an HTTP session loads libcurl; a port nobody
  // listens on makes it fail at once.
  using Open = ZPlatform::HttpSession* (*)(const char*);
  using Send = ZPlatform::HttpRequest* (*)(ZPlatform::HttpSession*, const ZPlatform::HttpRequestSettings&);
  using Close = void (*)(ZPlatform::HttpSession*);
  // The casts are unchecked, so the three aliases must be kept equal to the declarations in
  // pf_http.h. A changed parameter type changes the mangled name and the lookup returns null, but
  // a changed return type is not part of the name and would go unnoticed here.
  auto open = reinterpret_cast<Open>(dlsym(m_handle, "_ZN9ZPlatform15OpenHttpSessionEPKc"));
  auto send = reinterpret_cast<Send>(
      dlsym(m_handle, "_ZN9ZPlatform15SendHttpRequestEPNS_11HttpSessionERKNS_19HttpRequestSettingsE"));
  auto close = reinterpret_cast<Close>(dlsym(m_handle, "_ZN9ZPlatform16CloseHttpSessionEPNS_11HttpSessionE"));
  // The pointers are called directly below, so a missing one has to end the test here.
  ASSERT_TRUE(open != nullptr && send != nullptr && close != nullptr);
  ZPlatform::HttpSession* session = open("exports-test");
  ASSERT_NE(session, nullptr);
  ZPlatform::HttpRequestSettings settings;
  settings.url = "http://127.0.0.1:1/";
  // A refused connection returns at once; the limit bounds the wait on a machine that drops the
  // packets instead.
  settings.timeoutMilliseconds = 2000;
  // Null is the expected result, since the connection fails. The attempt itself is what brings
  // libcurl in.
  EXPECT_EQ(send(session, settings), nullptr);
  close(session);
  // This runs after the session is closed, so libcurl is expected to stay mapped beyond the
  // session that loaded it.
  EXPECT_TRUE(IsLoaded("libcurl.so"));
}

// dlsym compares exact spellings, "vkl_stub_relloc" included, so a hook compiled with C++ linkage
// would be stored under a mangled name and not be found.
TEST_F(ExportsTest, MemoryHooksAreExportedWithCLinkage) {
  for (const char* name : {"vkl_stub_malloc", "vkl_stub_relloc", "vkl_stub_free"}) {
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
}

// What the interface's inline code reaches is exported (the interface
// header check finds every such name); the engine's inner parts are not:
// the heap's internals, its thread-local cache, the pixel kernels' level,
// the script assemblers.
TEST_F(ExportsTest, NamesTheInterfaceReachesAreExportedAndInnerPartsAreNot) {
  for (const char* name : {"_ZN7Palimor21EndUnreferencedObjectEPNS_8PLObjectEPNS_9PLContextE",
                           "_ZN7SSystem10SeekTargetElimm", "_ZN7SSystem15SHeapMemoryLock13LockContendedEv",
                           "_ZN8ZorvikGL19ZGLLetteringContext11SetDefaultsEv", "zglIsSameCodecName"}) {
    // EXPECT and not ASSERT, so one run reports every missing name in the list.
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
  for (const char* name : {"_ZN7SSystem11SHeapMemory13GetEngineHeapEv", "_ZN7SSystem20t_pRecentThreadCacheE",
                           "_ZN7SSystem18g_bEngineHeapHooksE", "_ZN8ZorvikGL23GetBestPixelKernelLevelEv",
                           "_ZNK13QYSZorvik2JIT16Zorvik2Assembler14CurrentAddressEv"}) {
    // Null means that the dynamic symbol table has no such name. A renamed function gives null as
    // well, so these strings must follow any rename or the check loses its meaning.
    EXPECT_EQ(dlsym(m_handle, name), nullptr) << name;
  }
}

// In a mangled name each part is preceded by its length, as in 14 for m_RuntimeClass, so a rename
// must change the number too. A variable's name does not encode its type; these lookups prove that
// the record is present, not what it holds.
TEST_F(ExportsTest, RuntimeClassRecordsAreExported) {
  // VKLObject::m_RuntimeClass and SSystem::SCriticalSection::m_RuntimeClass.
  EXPECT_NE(dlsym(m_handle, "_ZN9VKLObject14m_RuntimeClassE"), nullptr);
  EXPECT_NE(dlsym(m_handle, "_ZN7SSystem16SCriticalSection14m_RuntimeClassE"), nullptr);
  // SSystem::SString and the plain records ZorvikCL::CRC32Context and MD5Context.
  for (const char* name : {"_ZN7SSystem7SString14m_RuntimeClassE",
                           "_ZN8ZorvikCL12CRC32Context14m_RuntimeClassE",
                           "_ZN8ZorvikCL10MD5Context14m_RuntimeClassE",
                           "_ZN7SSystem14SFileInterface14m_RuntimeClassE",
                           "_ZN7SSystem5SFile14m_RuntimeClassE",
                           "_ZN7SSystem10SChunkFile14m_RuntimeClassE",
                           "_ZN5OXMIR23ZGLSimpleCrypt32Context14m_RuntimeClassE",
                           "_ZN7SSystem17SVirtualURLOpener14m_RuntimeClassE"}) {
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
}

// Function names do encode their parameters. SplitURL ends in a const char16_t pointer and six
// SString references, the last five abbreviated as S3_, so adding or dropping one would make this
// lookup fail.
TEST_F(ExportsTest, NetworkInterfaceIsExported) {
  // Sockets, request files, the session list and the URL text functions.
  for (const char* name : {"_ZN7SSystem7SSocket14m_RuntimeClassE",
                           "_ZN7SSystem11SSyncSocket14m_RuntimeClassE",
                           "_ZN7SSystem12SAsyncSocket14m_RuntimeClassE",
                           "_ZN7SSystem18SHttpFileInterface14m_RuntimeClassE",
                           "_ZN7SSystem9SHttpFile14m_RuntimeClassE",
                           "_ZN7SSystem13SInternetFile14m_RuntimeClassE",
                           "_ZN7SSystem15SHttpFileOpener14m_RuntimeClassE",
                           "_ZN7SSystem17SHttpSimpleClient14m_RuntimeClassE",
                           "_ZN7SSystem17SHttpSimpleServer14m_RuntimeClassE",
                           "_ZN7SSystem16SInternetSession10m_pisFirstE",
                           "_ZN7SSystem16SInternetSession12m_pisDefaultE",
                           "_ZN7SSystem15EncodeURLStringERNS_7SStringEPKDs",
                           "_ZN7SSystem8SplitURLEPKDsRNS_7SStringES3_S3_S3_S3_S3_"}) {
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
}

TEST_F(ExportsTest, EngineGlobalsAreExported) {
  for (const char* name : {"_ZN7SSystem15g_csmutexGlobalE", "_ZN7SSystem13g_mutexGlobalE",
                           "_ZN7SSystem14g_infoPlatformE", "_ZN7SSystem13g_cpuFeaturesE",
                           "_ZN7SSystem17g_cpuLogicalCountE", "_ZN7SSystem11g_tlsThreadE",
                           "_ZN7SSystem12g_tlsStorageE", "_ZN7SSystem12g_dnsLibServE",
                           "_ZN7SSystem7SThread14m_pStockThreadE",
                           "_ZN7SSystem7SThread20m_countStockedThreadE",
                           "_ZN7SSystem7SThread25m_countRunningStockThreadE",
                           "_ZN8ZorvikGL4coutE", "_ZN8ZorvikGL3cinE",
                           "_ZN7SSystem14g_fileResolverE",
                           "_ZN7SSystem14g_defURLOpenerE"}) {
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
}

// Names with C linkage carry no parameter types, so these lookups still succeed after a signature
// changes.
TEST_F(ExportsTest, ImageCoreIsExportedWithCLinkage) {
  for (const char* name :
       {"zglAllocImageMemory", "zglReleaseImageMemory", "zglAddRefImageMemory", "zglGetImageMemorySize",
        "zglCreateImageBuffer", "zglNewImageBufferView", "zglReferImageBuffer", "zglReleaseImageBuffer",
        "zglSetImageBufferName", "zglBufferFlagsToRecordFlags", "zglClipImageBufferRects", "zglCopyImageBuffer",
        "zglFillImageBuffer", "zglBlendImageBuffer", "zglBlendBackImageBuffer", "zglAdditionalBlendImageBuffer",
        "zglMultiplierBlendImageBuffer", "zglEnlargeHalfImageBuffer", "zglOrthogonalRotateImageBuffer",
        "zglSelectColorConverter", "zglSelectLineUnpacker", "zglSelectLinePacker", "zglConvertImageBuffer",
        "zglSwapImageBufferRGB", "zglEncodeBC1Block", "zglDecodeBC1Block", "zglRecordFlagsToBufferFlags",
        "zglGetAddressableImageBuffer", "zglNormalizeImageBuffer", "zglNormalizeImageBufferFormat",
        "zglCreateNativeBitmap", "zglDeleteNativeBitmap", "zglCreateNativeIcon", "zglDestroyNativeIcon",
        "zglGetNativeIconSerial", "zglGetCurrentCursorIcon", "zglCreateImageBufferFromBitmap",
        "zglCreateImageBufferFromIcon", "zglApplyIconMask", "zglConvertFloatSamples", "zglConvertInt32Samples",
        "zglMilliSecToUnits64", "zglMinFloat", "zglMaxFloat", "zglMaxDouble"}) {
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
  for (const char* name : {"_ZN8ZorvikGL22g_countUsedImageBufferE", "_ZN8ZorvikGL22g_bytesUsedImageBufferE",
                           "_ZN8ZorvikGL25g_bytesMaxUsedImageBufferE", "_ZN8ZorvikGL20g_defaultImageFormatE",
                           "_ZN8ZorvikGL19g_defaultImageDepthE", "_ZN8ZorvikGL14ZGLImageBuffer16ptrFirstBufChainE",
                           "_ZN8ZorvikGL22g_reciprocalAlphaTableE",
                           "_ZN8ZorvikGL23ZGLImageBufferInterface14m_RuntimeClassE",
                           "_ZN8ZorvikGL20ZGLImageSystemMemory14m_RuntimeClassE",
                           "_ZN8ZorvikGL29ZGLImageObjectBufferInterface14m_RuntimeClassE",
                           "_ZN8ZorvikGL21ZGLImageWin32DIBitmap14m_RuntimeClassE",
                           "_ZN8ZorvikGL14ZGLImageObject14m_RuntimeClassE", "_ZN8ZorvikGL8ZGLImage14m_RuntimeClassE",
                           "_ZN8ZorvikGL13ZGLSmartImage14m_RuntimeClassE",
                           "_ZN8ZorvikGL13ZGLMultiImage14m_RuntimeClassE",
                           "_ZN8ZorvikGL14ZGLDisplayMode14m_RuntimeClassE"}) {
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
}

// Painters, draw lists, the warp grid and atlas building.
TEST_F(ExportsTest, PaintingIsExported) {
  // The K in _ZNK marks a const member function; dropping const from Length would change its
  // exported name.
  for (const char* name : {"zglMapWarpGridPoint", "zglUnmapWarpGridPoint", "_ZNK8ZorvikGL9S2DVector6LengthEv",
                           "_ZN8ZorvikGL24ZGLPaintContextInterface14m_RuntimeClassE",
                           "_ZN8ZorvikGL24ZGLPaintParameterContext14m_RuntimeClassE",
                           "_ZN8ZorvikGL15ZGLPaintContext14m_RuntimeClassE",
                           "_ZN8ZorvikGL23ZGLDrawContextInterface14m_RuntimeClassE",
                           "_ZN8ZorvikGL21ZGLDrawImageParamList14m_RuntimeClassE",
                           "_ZN8ZorvikGL16ZGLAreaAllocator14m_RuntimeClassE",
                           "_ZN8ZorvikGL24S3DRenderBufferInterface14m_RuntimeClassE",
                           "_ZN8ZorvikGL22g_pfnCreatePaintBufferE", "_ZN8ZorvikGL23g_imageMaterialResolverE"}) {
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
}

// The 3D math: the Bezier path functions with C linkage, the vector,
// matrix, quaternion and colour routines by their C++ names.
TEST_F(ExportsTest, MathIsExported) {
  for (const char* name : {"zglBezierCurveSegment", "zglBezierCurvePoint", "zglBezierSegmentPoint",
                           "zglBezierCurveTangent", "_ZN8ZorvikGL9S3DVector9NormalizeEv",
                           "_ZN8ZorvikGL9S3DMatrix7InverseERKS0_",
                           "_ZN8ZorvikGL13S3DQuaternion10FromMatrixERKNS_9S3DMatrixE",
                           "_ZN8ZorvikGL14S3DFloatMatrix18SetRotationBetweenERKNS_14S3DFloatVectorES3_",
                           "_ZN8ZorvikGL18S3DFloatQuaternion9NormalizeEv",
                           "_ZN8ZorvikGL8ZGLColor10FromVectorERjRKNS_9S3DVectorE",
                           "_ZNK8ZorvikGL14ZGLColorEffect7CombineERS0_RKS0_"}) {
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
}

// The script processor's globals and operations that natives and plug-ins
// use by name.
TEST_F(ExportsTest, ScriptProcessorIsExported) {
  // QYSZorvik2Processor is a single scope name of 19 characters, separate from the QYSZorvik2
  // scope that holds the machine objects.
  for (const char* name : {"_ZN19QYSZorvik2Processor19maskGlobalInterruptE",
                           "_ZN19QYSZorvik2Processor18countRuningContextE",
                           "_ZN19QYSZorvik2Processor17countAssertLockedE",
                           "_ZN19QYSZorvik2Processor11signalLeaveE",
                           "_ZN19QYSZorvik2Processor14signalUnlockedE",
                           "_ZN19QYSZorvik2Processor17mutexGlobalAtomicE",
                           "_ZN19QYSZorvik2Processor14mutexQuickLockE",
                           "_ZN19QYSZorvik2Processor12entrySysCallE",
                           "_ZN19QYSZorvik2Processor10AssertLockEv",
                           "_ZN19QYSZorvik2Processor12AssertUnlockEv",
                           "_ZN19QYSZorvik2Processor7Context16TranslateAddressEjjj",
                           "_ZN19QYSZorvik2Processor7Context16SetExceptionTextEPKDs",
                           "_ZN19QYSZorvik2Processor12ContextShell14m_RuntimeClassE"}) {
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
}

// Scripts create machine objects by the constructors' plain names, and the
// host reaches the machine objects' classes by their records.
TEST_F(ExportsTest, ScriptObjectConstructorsAreExportedWithCLinkage) {
  // In the mangled names the digits run together: "QYSZorvik212BufferObject" is QYSZorvik2
  // followed by the length 12 and BufferObject.
  for (const char* name : {"qys_new_object_SSystem_Buffer", "qys_new_object_SSystem_DualBuffer",
                           "qys_new_object_SSystem_HeapBuffer", "qys_new_object_SSystem_Reference",
                           "_ZN10QYSZorvik212BufferObject14m_RuntimeClassE",
                           "_ZN10QYSZorvik210ObjectHeap14m_RuntimeClassE"}) {
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
}

// Scripts bind the thread class's natives by their plain names, and the
// host drives machines and threads through their records.
TEST_F(ExportsTest, MachineAndThreadInterfaceIsExported) {
  for (const char* name : {"qys_new_object_SSystem_Thread",
                           "qys_nakedcall_SSystem_Thread_IsRunning",
                           "qys_nakedcall_SSystem_Thread_Wait",
                           "qys_nakedcall_SSystem_Thread_BeginThread",
                           "qys_nakedcall_SSystem_Thread_BeginFrameThread",
                           "qys_nakedcall_SSystem_Thread_ContinueFrameThread",
                           "qys_nakedcall_SSystem_Thread_ThrowException",
                           "qys_nakedcall_SSystem_Thread_GetCurrentThread",
                           "qys_nakedcall_SSystem_Thread_GetCurrentThreadProc",
                           "qys_nakedcall_SSystem_Thread_GetLocalStorageAs",
                           "qys_nakedcall_SSystem_Thread_SetLocalStorageAs",
                           "_ZN10QYSZorvik210StandardVM14m_RuntimeClassE",
                           "_ZN10QYSZorvik212ThreadObject14m_RuntimeClassE"}) {
    EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
  }
}

// The binding tables and the exports always agree: a row's function is the
// export of its name, a row without function has no export (its family is
// not built), and the rows are in the order the machines search them.
template <class Row>
void ExpectTableAgreesWithExports(void* handle, const Row* rows, unsigned count, const std::string& prefix) {
  std::u16string previous;
  for (unsigned i = 0; i < count; ++i) {
    const std::u16string name(rows[i].name);
    // The comparison is strict and by code unit, so a duplicate name fails as well as a misplaced
    // one. Capitals sort before the underscore, and the underscore before small letters.
    EXPECT_LT(previous, name) << "row " << i << " out of order";
    previous = name;
    // Each UTF-16 unit is cut to one char, which keeps the text intact only for ASCII names.
    const std::string narrow(name.begin(), name.end());
    void* exported = dlsym(handle, (prefix + narrow).c_str());
    if (rows[i].function != nullptr) {
      // A row whose export is missing fails here too, because its function is then compared with
      // null.
      EXPECT_EQ(reinterpret_cast<void*>(rows[i].function), exported) << narrow;
    } else if (narrow.rfind("__vpz_", 0) != 0) {
      EXPECT_EQ(exported, nullptr) << narrow << " is exported: generate the tables again";
    }
  }
}

TEST_F(ExportsTest, BindingTablesAgreeWithTheExports) {
  const auto* natives =
      static_cast<const QYSZorvik2::NATIVE_BINDING*>(dlsym(m_handle, "_ZN10QYSZorvik214entryNakedCallE"));
  const auto* constructors =
      static_cast<const QYSZorvik2::CONSTRUCTOR_BINDING*>(dlsym(m_handle, "_ZN10QYSZorvik214entryNewObjectE"));
  // Both tables are read right away, so a missing one must stop the test.
  ASSERT_NE(natives, nullptr);
  ASSERT_NE(constructors, nullptr);
  // dlsym returns only an address, so the row counts are written out here. Adding or removing a
  // row means changing the count and the last index below.
  ExpectTableAgreesWithExports(m_handle, natives, 433, "qys_nakedcall_");
  ExpectTableAgreesWithExports(m_handle, constructors, 32, "qys_new_object_");
  // Index 432 is the last of 433 rows, and 31 the last of 32. Checking the names there ties the
  // counts to the tables: a row inserted earlier would push another name into that place.
  EXPECT_EQ(std::u16string(natives[432].name), u"__vpz_throw_exception");
  EXPECT_EQ(std::u16string(constructors[31].name), u"ZorvikGL_WindowMenu");
}

}  // namespace
