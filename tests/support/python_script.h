// Runs a Python script of the tests (an independent implementation of a
// format, a fixture) and collects what it prints.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/source_path.h"

namespace ZorvikTest {

// A file of the tests' source tree, by its path below tests/.
inline std::string TestSourceFile(const std::string& path) { return SourcePath("tests/" + path); }

// Runs python3 script with args, standard output and error going to output.
// Returns the exit status, or -1 when the script could not run to its end.
inline int RunPythonScript(const std::string& script, const std::vector<std::string>& args,
                           std::string& output) {
  // The distribution's interpreter starts fastest; any python3 will do.
  std::vector<std::string> argv = {access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3",
                                   script};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, output);
}

}  // namespace ZorvikTest
