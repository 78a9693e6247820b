// Fixtures of the document tests: files written by the tests, and a
// document that keeps the messages it reports.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "composer_test_support.h"

namespace ComposerTest {

// Writes text as the file path, making its folders.
inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A document that keeps its messages.
class RecordingComposer : public S3DSceneComposer {
 public:
  explicit RecordingComposer(ZorvikGL::S3DCompositionManager* manager) : S3DSceneComposer(manager) {}
  void ReportError(const char16_t* message, const char16_t*, int, const char16_t*) override {
    errors.push_back(Utf8(message));
  }
  int CountErrors(const std::string& part) const {
    return static_cast<int>(std::count_if(errors.begin(), errors.end(),
                                          [&part](const std::string& e) { return e.find(part) != std::string::npos; }));
  }
  std::vector<std::string> errors;
};

}  // namespace ComposerTest
