// What the script host's 3D bindings add to a frame: a module submits a
// frame of 10,000 lit triangles (ten indexed lists of 1,000, with normals)
// to a software render context through the natives of RenderContext
// (Begin3DRenderer, ten AddIndexedTriangleList, End3DRenderer, then
// PaintContext::Finish), against the same calls made directly on the
// engine's render context. Both draw into a 256 x 256 image; the ratio is
// the whole frame's, so the binding's share is ratio − 1
// (`scripts/bench_compare.sh script_render_frame` prints it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_image_object.h"
#include "common/script_vm/qys_material_object.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_render_context_object.h"
#include "common/script_vm/qys_render_context_owner_object.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "support/qys_script_program.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikGL::S3DVertexPosition;
using ZorvikTest::At;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptProgram;

constexpr int kLists = 10;
constexpr int kQuadsAcross = 50;
constexpr int kQuadRows = 10;  // 1,000 triangles a list
constexpr uint32_t kListVertices = (kQuadsAcross + 1) * (kQuadRows + 1);
constexpr uint32_t kListTriangles = kQuadsAcross * kQuadRows * 2;
constexpr int kTargetSide = 256;

// The frame's geometry: ten strips of a wavy sheet, each list's vertices,
// normals and indices one after another.
struct Sheet {
  std::vector<S3DVertexPosition> positions;
  std::vector<S3DVertexPosition> normals;
  std::vector<uint32_t> indices;

  Sheet() {
    for (int list = 0; list < kLists; ++list) {
      for (int row = 0; row <= kQuadRows; ++row) {
        for (int column = 0; column <= kQuadsAcross; ++column) {
          const float x = -1.0f + 2.0f * float(column) / kQuadsAcross;
          const float y = -1.0f + 2.0f * float(list * kQuadRows + row) / (kLists * kQuadRows);
          positions.push_back({x, y, 3.0f + 0.2f * std::sin(4 * x) * std::cos(3 * y), 1});
          normals.push_back({-0.3f * std::cos(4 * x), 0.2f * std::sin(3 * y), -1, 0});
        }
      }
      for (int row = 0; row < kQuadRows; ++row) {
        for (int column = 0; column < kQuadsAcross; ++column) {
          const uint32_t a = uint32_t(row * (kQuadsAcross + 1) + column);
          const uint32_t b = a + kQuadsAcross + 1;
          for (uint32_t index : {a, b, a + 1, a + 1, b, b + 1}) {
            indices.push_back(index);
          }
        }
      }
    }
  }
};

void PrepareContext(ZorvikGL::S3DRenderContextInterface& rc) {
  const float screen[3] = {kTargetSide / 2.0f, kTargetSide / 2.0f, 200};
  rc.SetProjectionScreen(screen, 1.0, 1.0);
  const ZorvikGL::S3DLightEntry sun{ZorvikGL::lightTypeVector, 0xFFFFFF, 1.0f, 0, {}, {0.2f, 0.3f, 1, 0}, 0, 0, {}};
  rc.SetLightEntries(&sun, 1);
}

void PrepareMaterial(ZorvikGL::S3DMaterial& material) {
  material.front.flagsShading = ZorvikGL::shadingMethodGouraud;
  material.front.colorBase = {0xFFC0A080, 0x00101010};
  material.front.nDiffusion = 220;
}

// Whether the sheet covers the middle of the target.
bool DrewSomething(ZorvikGL::ZGLImageObject& target) {
  uint32_t pixel = 0;
  target.GetPixel(&pixel, kTargetSide / 2, kTargetSide / 2);
  return (pixel & 0xFFFFFF) != 0;
}

// frame(context, material, positions, normals, indices): one frame, the
// arrays' lists one after another, as a compiler emits the calls (the last
// argument pushed first, each call's slots dropped after it).
std::vector<uint8_t> FrameModule() {
  ScriptProgram p;
  p.Function(u"frame");
  ScriptAssembler& a = p.code;
  for (uint8_t r = 1; r <= 5; ++r) {
    a.Load(TYPE_64, r, At(REG_SP, 8 * r));
  }
  a.MoveImmediate(6, 0);
  a.Push(6);
  a.Push(1);
  p.CallNative(u"ZorvikGL::RenderContext::Begin3DRenderer");
  a.AddSP(16);
  for (int list = 0; list < kLists; ++list) {
    a.AddImmediate(7, 5, int32_t(list * kListTriangles * 12));  // indices
    a.Push(7);
    a.Push(6);  // colour pairs
    a.Push(6);  // texture coordinates
    a.AddImmediate(7, 4, int32_t(list * kListVertices * 16));  // normals
    a.Push(7);
    a.AddImmediate(7, 3, int32_t(list * kListVertices * 16));  // positions
    a.Push(7);
    a.MoveImmediate(7, kListVertices);
    a.Push(7);
    a.MoveImmediate(7, kListTriangles);
    a.Push(7);
    a.Push(6);  // render flags
    a.Push(2);
    a.Push(1);
    p.CallNative(u"ZorvikGL::RenderContext::AddIndexedTriangleList");
    a.AddSP(80);
  }
  a.Push(6);
  a.Push(1);
  p.CallNative(u"ZorvikGL::RenderContext::End3DRenderer");
  a.AddSP(16);
  a.Push(1);
  p.CallNative(u"ZorvikGL::PaintContext::Finish");
  a.AddSP(8);
  a.Ret();
  return p.Build();
}

// Counts the errors the natives raise (a frame must raise none).
class RaisedCount : public QYSZorvik2::ExceptionHandler {
 public:
  bool OnException(QYSZorvik2::StandardVM*, QYSZorvik2Processor::Context*, const char16_t* text) override {
    ++count;
    first = first != nullptr ? first : text;
    return true;
  }
  int count = 0;
  const char16_t* first = nullptr;
};

uint64_t Register(QYSZorvik2::StandardVM& machine, QYSZorvik2::Object* object) {
  QYSZorvik2Processor::AssertLock();
  const uint64_t reference = machine.RegisterObject(object, 0);
  QYSZorvik2Processor::AssertUnlock();
  return reference;
}

template <class T>
uint64_t CopyIn(QYSZorvik2::StandardVM& machine, const std::vector<T>& values) {
  const uint32_t bytes = uint32_t(values.size() * sizeof(T));
  const uint64_t block = machine.Allocate(bytes, 0);
  std::memcpy(machine.TranslateAddress(block, bytes), values.data(), bytes);
  return block;
}

void FrameFromScript(benchmark::State& state) {
  ZorvikGL::Initialize();
  QYSZorvik2Processor::Initialize();
  {
    const Sheet sheet;
    QYSZorvik2::ExecutableModule module;
    QYSZorvik2::StandardVM machine;
    std::vector<uint8_t> bytes = FrameModule();
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    if (module.Load(&file) != 0) {
      state.SkipWithError("module refused");
    }
    RaisedCount raised;
    machine.exception_handler = &raised;
    machine.Initialize();
    machine.AttachModule(&module, -1);
    auto* target = new QYSZorvik2::QYSImageObject;
    target->CreateBuffer(kTargetSide, kTargetSide, ZorvikGL::formatARGB, 32);
    Register(machine, target);
    auto* contextObject = new QYSZorvik2::RenderContextOwnerObject(ZorvikGL::s3dRendererSoftware, false);
    auto* materialObject = new QYSZorvik2::MaterialObject;
    PrepareMaterial(*materialObject);
    uint64_t arguments[5] = {Register(machine, contextObject), Register(machine, materialObject),
                             CopyIn(machine, sheet.positions), CopyIn(machine, sheet.normals),
                             CopyIn(machine, sheet.indices)};
    ZorvikGL::S3DRenderContextInterface& rc = *contextObject->GetRenderContext();
    rc.AttachTargetImage(target, nullptr, nullptr);
    PrepareContext(rc);
    const uint64_t address = machine.FindModuleFunction(u"frame", nullptr);
    for (auto _ : state) {
      rc.FillClearTarget(0xFF000000, 0);
      if (machine.CallFunction(address, arguments, 5) != 0) {
        state.SkipWithError("frame failed");
        break;
      }
    }
    if (raised.count != 0 || !DrewSomething(*target)) {
      std::fprintf(stderr, "raised %d: %s\n", raised.count,
                   raised.first != nullptr ? SSystem::SString(raised.first).GetMultiByte() : "");
      state.SkipWithError("the frame drew nothing or raised an error");
    }
    machine.exception_handler = nullptr;
    rc.DetachTargetImage();
    machine.Shutdown();
  }
  QYSZorvik2Processor::Finalize();
  ZorvikGL::Finalize();
  state.SetItemsProcessed(state.iterations() * kLists * kListTriangles);
}
BENCHMARK(FrameFromScript)->Name("Frame<Script>")->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameDirect(benchmark::State& state) {
  ZorvikGL::Initialize();
  {
    const Sheet sheet;
    ZorvikGL::ZGLMultiImage target;
    target.CreateBuffer(kTargetSide, kTargetSide, ZorvikGL::formatARGB, 32);
    ZorvikGL::S3DMaterial material;
    PrepareMaterial(material);
    ZorvikGL::S3DRenderContext rc(ZorvikGL::S3DRenderContext::CreateRenderer(ZorvikGL::s3dRendererSoftware), true);
    rc.AttachTargetImage(&target, nullptr, nullptr);
    PrepareContext(rc);
    for (auto _ : state) {
      rc.FillClearTarget(0xFF000000, 0);
      rc.Begin3DRenderer(0);
      for (int list = 0; list < kLists; ++list) {
        rc.AddIndexedTriangleList(&material, 0, kListTriangles, kListVertices,
                                  sheet.positions.data() + list * kListVertices,
                                  sheet.normals.data() + list * kListVertices, nullptr, nullptr,
                                  sheet.indices.data() + list * kListTriangles * 3);
      }
      rc.End3DRenderer(0);
      rc.Finish();
    }
    if (!DrewSomething(target)) {
      state.SkipWithError("the frame drew nothing");
    }
    rc.DetachTargetImage();
  }
  ZorvikGL::Finalize();
  state.SetItemsProcessed(state.iterations() * kLists * kListTriangles);
}
BENCHMARK(FrameDirect)->Name("Frame<Engine>")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
