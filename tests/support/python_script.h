// Runs a Python script of the tests (an independent implementation of a
// format, a fixture) and collects what it prints.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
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

// Runs a reference script of the tests (path below tests/) with one
// argument per case; one row of reals per line it prints (any form strtod
// reads, hexadecimal included).
inline std::vector<std::vector<double>> ReferenceRows(const std::string& script, const std::vector<std::string>& cases,
                                                      std::string& output) {
  std::vector<std::vector<double>> rows;
  if (RunPythonScript(TestSourceFile(script), cases, output) != 0) {
    return rows;
  }
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<double> row;
    for (std::string word; words >> word;) {
      row.push_back(std::strtod(word.c_str(), nullptr));
    }
    rows.push_back(row);
  }
  return rows;
}

// Reals as a reference case's fields, each after a comma, exact.
inline std::string ReferenceFields(std::initializer_list<double> values) {
  std::string text;
  for (double v : values) {
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), ",%.17g", v);
    text += buffer;
  }
  return text;
}

}  // namespace ZorvikTest
