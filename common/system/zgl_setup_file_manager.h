// ZorvikGL::ZGLSetupFileManager: the install log, a record of every
// directory and file an installation put on the machine.
//
//   <setup>
//     <directory path="/opt/app" created="1">      (first recorded path)
//       <directory path="data" created="1">        (relative to its parent)
//         <file path="a.bin"/>
//       </directory>
//     </directory>
//   </setup>
//
// Paths and names compare without ASCII case, and '/' and '\' both
// separate (and compare alike).
#pragma once

#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSetupFileManager : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSetupFileManager, VKLObject)

 public:
  // Reads the log from path (through the URL opener, else the default
  // opening order); 0 and the log path set when it was read, else the
  // reader's nonzero result.
  int Load(const char16_t* path);
  // The "directory" element of path, made (nested under the deepest one
  // recorded that holds it) when missing; the "setup" element for "".
  SSystem::SXMLDocument* AddDirectory(const char16_t* path);
  // The "file" element of path in its directory's element, made when missing.
  SSystem::SXMLDocument* AddFile(const char16_t* path);

  SSystem::SString m_strLogPath;
  SSystem::SXMLDocument m_document;
};

}  // namespace ZorvikGL
