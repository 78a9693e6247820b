// Chunk files built by hand and models saved and loaded through the
// standard model file, for the model file tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_chunk_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"

namespace model_file_test {

using namespace ZorvikGL;
using Bytes = std::vector<uint8_t>;
using Strings = SSystem::SObjectArray<SSystem::SString>;

inline Bytes BytesOf(SSystem::SSmartBuffer& buffer) {
  Bytes bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), unsigned(bytes.size()));
  return bytes;
}

inline Bytes Save(S3DModelBuffer& model, S3DStdModelSaver& saver) {
  SSystem::SSmartBuffer buffer;
  EXPECT_EQ(saver.Save(&buffer, &model), 0);
  return BytesOf(buffer);
}

inline Bytes Save(S3DModelBuffer& model) {
  S3DStdModelSaver saver;
  return Save(model, saver);
}

inline int Load(S3DModelBuffer& model, const Bytes& bytes) {
  SSystem::SByteBuffer file;
  file.SetLength(unsigned(bytes.size()));
  if (!bytes.empty()) {
    std::memcpy(file.GetData(), bytes.data(), bytes.size());
  }
  S3DStdModelLoader loader;
  return loader.Load(&model, &file);
}

inline std::string Hex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// A chunk file of type with the given top-level content, built by hand.
inline Bytes ChunkFileOf(uint32_t type, const Bytes& body) {
  SSystem::SChunkFile::FILE_HEADER header;
  header.Set(type, "test");
  Bytes bytes(SSystem::SChunkFile::FILE_HEADER_SIZE);
  header.Store(bytes.data());
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

inline Bytes Chunk(const char* id, const Bytes& content) {
  Bytes bytes(8, ' ');
  std::memcpy(bytes.data(), id, strnlen(id, 8));
  const uint64_t length = content.size();
  for (int i = 0; i < 8; ++i) {
    bytes.push_back(uint8_t(length >> (8 * i)));
  }
  bytes.insert(bytes.end(), content.begin(), content.end());
  return bytes;
}

inline Bytes Units(std::u16string text) {
  Bytes bytes(text.size() * 2);
  if (!bytes.empty()) {
    std::memcpy(bytes.data(), text.data(), bytes.size());
  }
  return bytes;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.begin(), bytes.size());
  return bytes;
}

// A 2 × 2 ARGB texture (pixel i is colour + i) stored under id.
inline ZGLImageObject* AddTexture(S3DModelBuffer& model, const char16_t* id, uint32_t colour) {
  auto* image = new ZGLMultiImage;
  EXPECT_EQ(image->CreateBuffer(2, 2, formatARGB, 32), 0);
  ZGLImageInfo info;
  auto* pixels = reinterpret_cast<uint32_t*>(image->LockBuffer(&info, 0, nullptr));
  for (int i = 0; pixels != nullptr && i < 4; ++i) {
    pixels[i] = colour + uint32_t(i);
  }
  image->UnlockBuffer(0);
  model.m_libTexture.AddTexture(id, image);
  return image;
}

// The bone of the model's map under name, or null.
inline S3DModelBoneSpace* BoneOf(S3DModelBuffer& model, const char16_t* name) {
  const int index = model.m_mapBone.Find(name);
  return index >= 0 ? model.m_mapBone.GetValueAt(unsigned(index)) : nullptr;
}

// The morph target "smile" over the five vertices of mesh 0 (positions one
// higher, weight x / 4) and the division "face" with one split mesh.
inline void AddSmileAndFace(S3DModelBuffer& model) {
  auto* smile = new S3DModelBuffer::MeshVertices;
  smile->countVertex = 5;
  for (unsigned i = 0; i < 5; ++i) {
    smile->arrayVertex.Add({float(i), 1.0f + float(i % 2), 0.0f, 1.0f});
    smile->arrayWeight.Add(float(i) * 0.25f);
  }
  model.AddMorphMesh(u"smile", smile);
  model.GetMeshEntry(0)->arrayMorphTarget.Add(new SSystem::SString(u"smile"));
  model.ApplyMorphTargets();
  auto* division = new S3DModelBuffer::MeshDivision;
  division->arrayMorphTarget.Add(new SSystem::SString(u"smile"));
  auto* split = new S3DModelBuffer::MeshDivision::SplitMesh;
  split->name = u"face.0";
  split->arrayMorphTarget.Add(new SSystem::SString(u"smile.0"));
  division->arraySplitMesh.Add(split);
  model.m_mapMeshDivision.Insert(u"face", division);
}

// A collider marker "knee" at x 1.25, a pose "wave" turning "hip", and the
// meta-information and scene documents.
inline void AddMarkerPoseAndDocuments(S3DModelBuffer& model) {
  auto* marker = new S3DModelMarker;
  marker->kind = markerCollider;
  marker->x = 1.25f;
  model.m_mapMarker.Insert(u"knee", marker);
  auto* pose = new S3DModelPose;
  auto* joint = new S3DModelPose::Joint;
  joint->trackRotation.Add({1, 0, 0, 0});
  pose->SetJoint(u"hip", joint);
  model.m_libPose.AddPose(u"wave", pose);
  const char meta[] = "<meta_info><author name=\"x\"/></meta_info>";
  EXPECT_EQ(model.m_xmlMetaInfo.ReadDocument(meta, sizeof(meta) - 1, nullptr), 0);
  const char scene[] = "<scene><light/></scene>";
  EXPECT_EQ(model.m_xmlScene.ReadDocument(scene, sizeof(scene) - 1, nullptr), 0);
}

// With ZORVIK_WRITE_MODEL_SEEDS=<folder> set, writes bytes there as name:
// the fuzz seeds of the model file readers are made so.
inline void WriteSeedWhenAsked(const char* name, const Bytes& bytes) {
  const char* folder = std::getenv("ZORVIK_WRITE_MODEL_SEEDS");
  if (folder != nullptr) {
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
}

// Hands load every cut of good (each length below fine, then every step-th)
// and rounds copies with one to four flipped bits; each must answer 0 or 1.
template <class LoadBytes>
void ExpectDamagedBytesLoadOrFail(const Bytes& good, LoadBytes load, unsigned seed, int rounds, size_t fine = 256,
                                  size_t step = 7) {
  for (size_t length = 0; length < good.size(); length += (length < fine ? 1 : step)) {
    const int result = load(Bytes(good.begin(), good.begin() + long(length)));
    EXPECT_TRUE(result == 0 || result == 1) << length;
  }
  std::mt19937 random(seed);
  for (int round = 0; round < rounds; ++round) {
    Bytes damaged = good;
    for (int flips = 1 + int(random() % 4); flips > 0; --flips) {
      damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
    }
    const int result = load(damaged);
    EXPECT_TRUE(result == 0 || result == 1) << round;
  }
}

}  // namespace model_file_test
