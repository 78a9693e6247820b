// Fixtures of the plug-in tests: a document written by the test (one
// composition "c" of the given children, beside a script asset) loaded
// through a real composition manager, whose tag tables hold the plug-ins;
// the script machine's globals read and set; and a listener that keeps the
// script diagnostics a composition reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_debug_tracer.h"
#include "common/zorvikgl/scene/composer/composer_recording_support.h"
#include "common/zorvikgl/scene/composer/composer_test_support.h"
#include "support/python_script.h"
#include "support/temp_directory.h"

namespace PluginTest {

// A run of a reference script of the tests: one line of reals per case.
inline std::vector<std::vector<double>> ReferenceRows(const std::string& script, const std::vector<std::string>& cases) {
  std::string output;
  std::vector<std::vector<double>> rows = ZorvikTest::ReferenceRows(script, cases, output);
  EXPECT_EQ(rows.size(), cases.size()) << output;
  return rows;
}

inline std::string Fields(std::initializer_list<double> values) { return ZorvikTest::ReferenceFields(values); }
inline std::string Fields(const ZorvikGL::S3DVector& v) { return Fields({v.x, v.y, v.z}); }
inline std::string Fields(const ZorvikGL::S3DMatrix& m) {
  return Fields({m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33});
}

inline void ExpectNear(const ZorvikGL::S3DVector& actual, const std::vector<double>& row, size_t at, double tolerance,
                       const char* what) {
  ASSERT_GE(row.size(), at + 3) << what;
  EXPECT_NEAR(actual.x, row[at], tolerance) << what;
  EXPECT_NEAR(actual.y, row[at + 1], tolerance) << what;
  EXPECT_NEAR(actual.z, row[at + 2], tolerance) << what;
}

using ComposerTest::RecordingComposer;
using ComposerTest::Utf8;
using Composition = ZorvikGL::S3DSceneComposer::Composition;
using ItemSerializer = ZorvikGL::S3DSceneComposer::ItemSerializer;
using Controller = ZorvikGL::S3DSceneComposer::Controller;

// Keeps every script error message a composition reports.
class ErrorListener : public ZorvikGL::S3DSceneDebugTracer::Listener {
 public:
  void OnScriptError(const char16_t* message, const char16_t*, int, const char16_t*) override {
    errors.push_back(Utf8(message));
  }
  void OnScriptText(const char16_t*) override {}
  std::vector<std::string> errors;
};

class DocumentFixture : public ::testing::Test {
 protected:
  class Manager : public ZorvikGL::S3DCompositionManager {
   public:
    ZorvikGL::S3DSceneComposer* CreateComposer() override { return new RecordingComposer(this); }
  };

  void SetUp() override {
    std::filesystem::create_directories(dir / "writable");
    ASSERT_TRUE(manager.SetWritableFolder(SSystem::SString((dir / "writable").c_str()).GetString()));
  }
  void TearDown() override {
    composition.reset();
    document.reset();
  }

  // Loads a document of one composition "c" (attributes on its element)
  // whose root space holds children, with script as its script asset, and
  // instantiates "c" with the listener as its host value.
  Composition* Load(const std::string& children, const std::string& script = "",
                    const std::string& attributes = "total_frames='1000' frames_per_sec='60' frame_scale='1'") {
    static int serial = 0;
    const std::string name = "doc" + std::to_string(++serial);
    ComposerTest::WriteText(dir / ("doc/" + name + ".pl"), script);
    ComposerTest::WriteText(dir / ("doc/" + name + ".xml"),
                            "<scene><assets><script_palimor id='s' src='" + name +
                                ".pl'/></assets><compositions><composition id='c' " + attributes +
                                "><space><children>" + children + "</children></space></composition></compositions></scene>");
    document = std::make_unique<RecordingComposer>(&manager);
    EXPECT_EQ(document->Load(SSystem::SString((dir / ("doc/" + name + ".xml")).c_str()).GetString()), 0);
    EXPECT_TRUE(document->errors.empty()) << ::testing::PrintToString(document->errors);
    composition.reset(document->CreateComposition(document->FindComposition(u"c", false), nullptr, false));
    if (composition != nullptr) {
      composition->SetHostValue(static_cast<ZorvikGL::S3DSceneDebugTracer::Listener*>(&listener));
    }
    return composition.get();
  }

  // The first controller of item path as T, or null.
  template <class T>
  T* ControllerOf(const char16_t* path, uint32_t index = 0) {
    ItemSerializer* item = composition != nullptr ? composition->FindItem(path) : nullptr;
    return item != nullptr && index < item->GetControllerCount() ? vkl_cast<T>(item->GetController(index))
                                                                 : nullptr;
  }

  Palimor::PLContext* MainContext() { return manager.GetScriptMachine()->GetMainContext(); }
  // Runs statements in the machine's main context, as a script of the host.
  void Run(const char16_t* statements) {
    Palimor::PLContext* context = MainContext();
    Palimor::PLObject* value = context->EvaluateSource(statements, nullptr, nullptr);
    EXPECT_FALSE(context->HasException()) << Utf8(statements);
    context->ClearException();
    context->ReleaseObject(value);
  }
  // The integer value of a script expression, or -999 when it has none.
  int64_t Integer(const char16_t* expression) {
    Palimor::PLContext* context = MainContext();
    Palimor::PLObject* value = context->EvaluateSource(expression, nullptr, nullptr);
    int64_t result = -999;
    if (value == nullptr || !value->GetInteger(result)) {
      result = -999;
    }
    context->ClearException();
    context->ReleaseObject(value);
    return result;
  }
  // Steps the playing composition by whole ticks of 16 ms.
  void Step(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      composition->Update(nullptr, 16);
    }
  }

  ComposerTest::EngineScope engine;
  ZorvikTest::TempDirectory dir;
  Manager manager;
  ErrorListener listener;
  std::unique_ptr<RecordingComposer> document;
  std::unique_ptr<Composition> composition;
};

}  // namespace PluginTest
