// The console objects.
#include "common/system/s_console.h"

#include "common/system/s_file.h"

namespace ZorvikGL {

// Creates the two console streams empty at load; attaching gives each a heap-allocated file that
// it then owns, and detaching flushes both before either file is let go.
SSystem::SSyncBufferedFile cout;
SSystem::SSyncBufferedFile cin;

void AttachConsoleFiles() {
  auto* output = new SSystem::SFile;
  output->Open(u"<stdout>", SSystem::modeWrite);
  cout.AttachFile(output, true);
  auto* input = new SSystem::SFile;
  input->Open(u"<stdin>", SSystem::modeRead);
  cin.AttachFile(input, true);
}

void DetachConsoleFiles() {
  cout.Flush();
  cin.Flush();
  cout.DetachFile();
  cin.DetachFile();
}

}  // namespace ZorvikGL
