// GLB files built in code for the glTF importer's tests and fuzz seeds: a
// binary chunk filled by the test, buffer views and accessors over it, and
// the rest of the document as JSON text. An importer that records every
// message it reports.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/system/s_byte_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_gltf_importer.h"

namespace gltf_test {

using namespace ZorvikGL;

class GlbBuilder {
 public:
  // Appends raw bytes to the binary chunk (4-byte aligned first) and a
  // buffer view over them: the view's index.
  int View(const void* data, size_t size, size_t stride = 0) {
    while (m_bin.size() % 4 != 0) {
      m_bin.push_back(0);
    }
    const size_t offset = m_bin.size();
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_bin.insert(m_bin.end(), bytes, bytes + size);
    std::string view = "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                       ",\"byteLength\":" + std::to_string(size);
    if (stride != 0) {
      view += ",\"byteStride\":" + std::to_string(stride);
    }
    m_views.push_back(view + "}");
    return int(m_views.size() - 1);
  }
  // An accessor over a new view of values: its index.
  template <class T>
  int Accessor(const std::vector<T>& values, int componentType, const char* type, size_t count) {
    const int view = View(values.data(), values.size() * sizeof(T));
    return RawAccessor("{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" +
                       std::to_string(componentType) + ",\"count\":" + std::to_string(count) + ",\"type\":\"" +
                       type + "\"}");
  }
  int Floats(const std::vector<float>& values, const char* type, size_t perElement) {
    return Accessor(values, 5126, type, values.size() / perElement);
  }
  int Indices(const std::vector<uint16_t>& values) { return Accessor(values, 5123, "SCALAR", values.size()); }
  int RawAccessor(const std::string& json) {
    m_accessors.push_back(json);
    return int(m_accessors.size() - 1);
  }
  int RawView(const std::string& json) {
    m_views.push_back(json);
    return int(m_views.size() - 1);
  }
  // A top-level member of the document, as JSON text.
  void Set(const std::string& member, const std::string& json) { m_members[member] = json; }
  // Replaces the buffer list (for buffers that are not the binary chunk).
  void SetBuffers(const std::string& json) { m_buffers = json; }

  std::string Json() const {
    std::string json = "{\"asset\":{\"version\":\"2.0\"}";
    json += ",\"buffers\":" + (m_buffers.empty() ? "[{\"byteLength\":" + std::to_string(BinSize()) + "}]" : m_buffers);
    json += ",\"bufferViews\":" + List(m_views) + ",\"accessors\":" + List(m_accessors);
    for (const auto& [member, value] : m_members) {
      json += ",\"" + member + "\":" + value;
    }
    return json + "}";
  }

  std::vector<uint8_t> Build() const {
    std::string json = Json();
    while (json.size() % 4 != 0) {
      json += ' ';
    }
    std::vector<uint8_t> bin = m_bin;
    if (bin.empty()) {
      bin.resize(4);
    }
    while (bin.size() % 4 != 0) {
      bin.push_back(0);
    }
    std::vector<uint8_t> out;
    Put(out, 0x46546C67);  // "glTF"
    Put(out, 2);
    Put(out, uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    Put(out, uint32_t(json.size()));
    Put(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    Put(out, uint32_t(bin.size()));
    Put(out, 0x004E4942);  // "BIN\0"
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
  }

 private:
  size_t BinSize() const { return m_bin.empty() ? 4 : (m_bin.size() + 3) / 4 * 4; }
  static std::string List(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
      out += (i > 0 ? "," : "") + items[i];
    }
    return out + "]";
  }
  static void Put(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
  }

  std::vector<uint8_t> m_bin;
  std::vector<std::string> m_views;
  std::vector<std::string> m_accessors;
  std::map<std::string, std::string> m_members;
  std::string m_buffers;
};

// Records every message of an import.
class RecordingImporter : public S3DModelGLTFImporter {
 public:
  void ReportError(const char16_t* message) override { errors.emplace_back(message); }
  void ReportWarning(const char16_t* message) override { warnings.emplace_back(message); }
  std::vector<std::u16string> errors;
  std::vector<std::u16string> warnings;
};

// Imports bytes into model through importer: Load's result.
// With ZORVIK_WRITE_MODEL_SEEDS=<folder> set, every imported file is also
// written there (gltf_<n>.glb): the fuzz target's seeds are made so.
inline int Import(RecordingImporter& importer, S3DModelBuffer& model, const std::vector<uint8_t>& bytes) {
  if (const char* folder = std::getenv("ZORVIK_WRITE_MODEL_SEEDS")) {
    static int written = 0;
    std::ofstream(std::string(folder) + "/gltf_" + std::to_string(written++) + ".glb", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  SSystem::SByteBuffer file;
  file.SetLength(unsigned(bytes.size()));
  if (!bytes.empty()) {
    std::memcpy(file.GetData(), bytes.data(), bytes.size());
  }
  return importer.Load(&model, &file);
}

}  // namespace gltf_test
