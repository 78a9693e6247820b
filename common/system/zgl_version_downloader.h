// ZorvikGL::ZGLVersionDownloader: the version list of an application's
// update packages, and the packages that apply to an installed version.
//
//   <versions>
//     <package condition="version < 120" version="120" display_name="..." description="...">
//       <file size="1000" .../>
//     </package>
//   </versions>
//
// Conditions are evaluated by ZGLVersionCondition, never run as scripts.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace ZorvikGL {

class ZORVIK_API ZGLVersionDownloader : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLVersionDownloader, VKLObject)

 public:
  // A version list comes from the network: a larger one is refused.
  static constexpr uint32_t kMaxVersionListBytes = 1 << 20;

  struct PACKAGE_INFO {
    int32_t nVersion = 0;
    SSystem::SString strDisplayName;
    SSystem::SString strDescription;
    uint32_t nFileCount = 0;
    uint64_t nTotalSize = 0;
  };

  // Reads the list from path (or URL) in the default opening order; 0 when
  // it was read whole and well formed, 1 otherwise (also beyond
  // kMaxVersionListBytes).
  int Load(const char16_t* path);
  // packages becomes the "package" elements of the list (owned by it), in
  // order, whose condition gives a nonzero value for version; a condition
  // that is empty or an error skips its package. Returns their number.
  int SelectPackages(SSystem::SPointerArray<SSystem::SXMLDocument>& packages, int64_t version);
  // info from package: its version, texts, and the number and summed sizes
  // of its "file" children. 0.
  int ReadPackage(PACKAGE_INFO& info, SSystem::SXMLDocument* package);

  const SSystem::SXMLDocument& GetDocument() const { return m_document; }

 private:
  SSystem::SXMLDocument m_document;
};

}  // namespace ZorvikGL
