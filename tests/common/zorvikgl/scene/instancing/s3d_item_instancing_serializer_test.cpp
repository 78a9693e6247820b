// The instance holder: the instance data text against an independent
// reference in both directions, the group transform, the index map and the
// reference list, the mode names, collecting from controllers and the
// caps.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "instancing_test_support.h"

namespace {

using namespace InstancingTest;

std::vector<std::string> Reference(const std::vector<std::string>& args) {
  return ScriptLines("common/zorvikgl/scene/instancing/instancing_reference.py", args);
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

std::u16string Text(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

struct ReferenceData {
  std::vector<S4DMatrix> matrices;
  std::vector<ZGLColorEffect> colours;
  std::string recordHex;
  std::string text;
};

ReferenceData Data(int seed, int count) {
  ReferenceData data;
  for (const std::string& line : Reference({"data", std::to_string(seed), std::to_string(count)})) {
    const std::vector<std::string> w = Words(line);
    if (w[0] == "inst") {
      S4DMatrix m;
      for (int k = 0; k < 16; ++k) {
        (&m.m11)[k] = FromBits(static_cast<uint32_t>(std::stoul(w[1 + k], nullptr, 16)));
      }
      data.matrices.push_back(m);
      data.colours.push_back({static_cast<uint32_t>(std::stoul(w[17], nullptr, 16)),
                              static_cast<uint32_t>(std::stoul(w[18], nullptr, 16))});
    } else if (w[0] == "record") {
      data.recordHex = w[1];
    } else if (w[0] == "text") {
      data.text = w[1];
    }
  }
  return data;
}

std::string Hex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string Ascii(const SSystem::SString& text) {
  return std::string(text.GetString(), text.GetString() + text.GetLength());
}

class Holder : public ::testing::Test {
 protected:
  EngineScope engine;
  S3DItemInstancingSerializer holder;
};

TEST_F(Holder, InstanceDataTextsAreAcceptedOrRefusedWhole) {
  for (const std::string& line : Reference({"cases"})) {
    const std::vector<std::string> w = Words(line);
    ASSERT_EQ(w.size(), 5u) << line;
    std::string text = w[4] == "-" ? "" : w[4];
    for (char& c : text) {
      c = c == '_' ? ' ' : c;
    }
    const auto result = holder.SetInstanceData(Text(text).c_str());
    EXPECT_EQ(result == S3DItemInstancingSerializer::loadAccepted, w[2] == "1") << w[1];
    EXPECT_EQ(holder.m_arrayMatrices.GetLength(), std::stoul(w[3])) << w[1];
    EXPECT_EQ(holder.m_arrayLocal.GetLength(), std::stoul(w[3])) << w[1];
    EXPECT_EQ(Ascii(holder.m_strInstanceData), text) << w[1] << ": the text is kept as it was given";
  }
}

TEST_F(Holder, ReadsAndWritesTheReferenceBytesExactly) {
  for (int count : {1, 7, 1000}) {
    const ReferenceData data = Data(count, count);
    ASSERT_EQ(data.matrices.size(), size_t(count));
    // Reading the reference's text gives its instances bit for bit.
    ASSERT_EQ(holder.SetInstanceData(Text(data.text).c_str()), S3DItemInstancingSerializer::loadAccepted);
    ASSERT_EQ(holder.m_arrayMatrices.GetLength(), unsigned(count));
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < 16; ++k) {
        ASSERT_EQ(Bits((&holder.m_arrayMatrices[i].m11)[k]), Bits((&data.matrices[i].m11)[k])) << i << "," << k;
      }
      ASSERT_EQ(holder.m_arrayColours[i].rgbMul, data.colours[i].rgbMul);
      ASSERT_EQ(holder.m_arrayColours[i].rgbAdd, data.colours[i].rgbAdd);
    }
    // Instances put in by hand encode to the reference's record and text.
    S3DItemInstancingSerializer built;
    for (int i = 0; i < count; ++i) {
      built.m_arrayMatrices.Add(data.matrices[i]);
      built.m_arrayColours.Add(data.colours[i]);
    }
    built.UpdateInstanceData();
    EXPECT_EQ(Ascii(built.m_strInstanceData), data.text);
    std::vector<uint8_t> record(built.GetInstanceRecordSize());
    EXPECT_EQ(built.WriteInstanceRecord(record.data()), 4u + 72u * count);
    EXPECT_EQ(Hex(record.data(), record.size()), data.recordHex);
  }
}

TEST_F(Holder, AQuarterTurnTurnsEveryInstanceAboutItsOwnOriginAndWritesBackTheLoadedParts) {
  const ReferenceData data = Data(3, 4);
  holder.SetInstanceData(Text(data.text).c_str());
  const double quarter = std::sqrt(0.5);
  const double turn[4] = {quarter, 0.0, quarter, 0.0};  // a quarter turn about y
  holder.SetRotation(turn);
  const double zoom[3] = {2.0, 1.0, 0.5};
  holder.SetZoom(zoom);
  const S3DMatrix g = S3DItemInstancingSerializer::GroupMatrix(turn, zoom);
  for (unsigned i = 0; i < 4; ++i) {
    const S4DMatrix& m = holder.m_arrayMatrices[i];
    const S4DMatrix& l = data.matrices[i];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        const double expected = l.At(r, 0) * (&g.m11)[c] + l.At(r, 1) * (&g.m11)[3 + c] + l.At(r, 2) * (&g.m11)[6 + c];
        EXPECT_NEAR(m.At(r, c), expected, 1e-3 * (1 + std::fabs(expected))) << i << r << c;
      }
      EXPECT_EQ(Bits(m.At(r, 3)), Bits(l.At(r, 3))) << "translations stay";
    }
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(Bits(m.At(3, c)), Bits(l.At(3, c))) << "the fourth row is carried";
    }
  }
  std::vector<uint8_t> record(holder.GetInstanceRecordSize());
  holder.WriteInstanceRecord(record.data());
  EXPECT_EQ(Hex(record.data(), record.size()), data.recordHex) << "the loaded 3 x 3 parts are written back";
  // The same turn again changes nothing (and does not rework).
  const S4DMatrix before = holder.m_arrayMatrices[0];
  holder.SetRotation(turn);
  EXPECT_EQ(std::memcmp(&before, &holder.m_arrayMatrices[0], sizeof before), 0);
}

TEST_F(Holder, TheGroupMatrixTakesAnUnnormalisedQuaternionAsItIs) {
  const double q[4] = {2.0, 0.0, 0.0, 0.0};
  const S3DMatrix g = S3DItemInstancingSerializer::GroupMatrix(q, nullptr);
  EXPECT_DOUBLE_EQ(g.m11, 4.0);
  EXPECT_DOUBLE_EQ(g.m22, 4.0);
  EXPECT_DOUBLE_EQ(g.m12, 0.0);
}

TEST_F(Holder, TheIndexMapAndTheReferenceListFollowInsertionsAndRemovals) {
  struct Case {
    const char* what;
    std::vector<uint32_t> before;
    int remove;  // −1: an insertion
    std::vector<uint32_t> after;
    bool result;
  };
  const uint32_t x = S3DItemInstancingSerializer::kRemovedIndex;
  const Case cases[] = {
      {"insert", {0, x, 1}, -1, {1, x, 2}, true},
      {"remove 1 of three", {0, 1, 2}, 1, {0, x, 1}, true},
      {"remove 1 where no entry is 1", {0, 2}, 1, {0, 1}, false},
      {"remove 0 from a map with a hole", {x, 0, 3}, 0, {x, x, 2}, true},
  };
  for (const Case& c : cases) {
    S3DItemInstancingSerializer h;
    for (uint32_t v : c.before) {
      h.m_arrayIndexMap.Add(v);
    }
    if (c.remove < 0) {
      EXPECT_TRUE(h.InsertInstance(Translation(1, 2, 3), ZGLColorEffect{}, nullptr));
      EXPECT_EQ(h.m_arrayMatrices.GetLength(), 1u);
    } else {
      EXPECT_EQ(h.RemoveInstanceIndex(uint32_t(c.remove)), c.result) << c.what;
    }
    EXPECT_EQ(std::vector<uint32_t>(h.m_arrayIndexMap.begin(), h.m_arrayIndexMap.end()), c.after) << c.what;
  }
  for (uint32_t index : {0u, 1u, 2u, 5u}) {
    holder.m_arrayReferences.Add(new S3DItemInstancingSerializer::RefIndex(index));
  }
  holder.m_arrayReferences.Add(nullptr);
  holder.RemoveInstanceIndex(1);
  std::vector<uint32_t> left;
  for (auto* reference : holder.m_arrayReferences) {
    ASSERT_NE(reference, nullptr) << "null entries are dropped";
    left.push_back(reference->m_nIndex);
  }
  EXPECT_EQ(left, (std::vector<uint32_t>{0, 1, 4}));
}

TEST_F(Holder, ModeNamesMatchOnlyExactly) {
  struct Case {
    const char16_t* text;
    uint32_t sorting;
    uint32_t culling;
  };
  // Each row starts from sorting 2 and culling 1.
  const Case cases[] = {
      {u"no_sorting", 0, 1},         {u"only_transparenct", 1, 1}, {u"all_items", 2, 1},
      {u"only_transparent", 2, 1},   {u"All_items", 2, 1},         {u"all_item", 2, 1},
      {u"no_culling", 2, 0},         {u"by_z", 2, 1},              {u"by_frustum", 2, 2},
      {u"by_Z", 2, 1},               {u"by_frustrum", 2, 1},       {u"", 2, 1},
  };
  for (const Case& c : cases) {
    holder.m_nSortingMode = 2;
    holder.m_nCullingMode = 1;
    holder.SetSortingMode(c.text);
    holder.SetCullingMode(c.text);
    EXPECT_EQ(holder.m_nSortingMode, c.sorting) << Utf8(c.text);
    EXPECT_EQ(holder.m_nCullingMode, c.culling) << Utf8(c.text);
  }
  holder.SetSortingMode(nullptr);
  EXPECT_EQ(holder.m_nSortingMode, 2u);
}

TEST_F(Holder, TextsAndPushesPastTheCapAreRefusedOrCut) {
  const uint32_t cap = SSystem::kMaxComposerInstances;
  std::vector<uint8_t> bytes(16 + 4 + 72ull * (cap + 1));
  S3DItemInstancingSerializer::WriteHeader(bytes.data(), bytes.size() - 16);
  const uint32_t n = cap + 1;
  std::memcpy(bytes.data() + 16, &n, 4);
  SSystem::SString text;
  text.EncodeBase64(bytes.data(), unsigned(bytes.size()));
  EXPECT_EQ(holder.SetInstanceData(text.GetString()), S3DItemInstancingSerializer::loadOverCap);
  EXPECT_EQ(holder.m_arrayMatrices.GetLength(), 0u);
  EXPECT_EQ(holder.m_strInstanceData.GetLength(), text.GetLength()) << "kept for a save that loses nothing";
  std::vector<S4DMatrix> many(cap - 2, Translation(0, 0, 0));
  std::vector<ZGLColorEffect> colours(cap - 2);
  holder.AppendInstances(many.data(), colours.data(), cap - 2, nullptr);
  holder.AppendInstances(many.data(), colours.data(), 5, nullptr);
  EXPECT_EQ(holder.m_arrayCollectedMatrices.GetLength(), cap);
  EXPECT_EQ(holder.m_arrayCollectedIndices[cap - 1], 1u) << "the push is cut after what fits";
  holder.AppendInstances(many.data(), colours.data(), 1, nullptr);
  EXPECT_EQ(holder.m_arrayCollectedMatrices.GetLength(), cap);
}

// ---- collecting from controllers

struct Collecting : Holder {
  std::unique_ptr<TargetItem> item{new TargetItem};

  ZorvikGL::S3DInstanceEntryController* AddEntry(float x) {
    auto* entry = new ZorvikGL::S3DInstanceEntryController;
    entry->SetVectorParameter(0, {x, 0, 0});
    item->AddController(entry);
    return entry;
  }
  std::vector<float> CollectedX() {
    std::vector<float> xs;
    for (const S4DMatrix& m : item->instancing.m_arrayCollectedMatrices) {
      xs.push_back(m.m14);
    }
    return xs;
  }
};

TEST_F(Collecting, ContributionsArriveInControllerOrderAndDisabledOnesAreSkipped) {
  AddEntry(1);
  ZorvikGL::S3DInstanceEntryController* second = AddEntry(2);
  AddEntry(3);
  second->SetFlags(second->GetFlags() | Controller::flagDisabled);
  item->PrepareFrame(nullptr);
  EXPECT_EQ(CollectedX(), (std::vector<float>{1, 3}));
  EXPECT_FALSE(item->instancing.m_flagCollectedOnly);
  EXPECT_EQ(item->instancing.m_arrayCollectedIndices[1], 0u) << "index within its contribution";
  EXPECT_EQ(item->instancing.m_arrayCollectedSources[0], static_cast<ItemSerializer*>(item.get()));
}

TEST_F(Collecting, APotentialControllerSeesTheSetWithTheOwnInstancesInFrontAndMayReplaceIt) {
  item->instancing.m_arrayMatrices.Add(Translation(10, 0, 0));
  item->instancing.m_arrayColours.Add(ZGLColorEffect{});
  AddEntry(1);
  auto* potential = new PotentialController;
  item->AddController(potential);
  AddEntry(2);
  item->PrepareFrame(nullptr);
  EXPECT_TRUE(item->instancing.m_flagCollectedOnly);
  EXPECT_EQ(potential->log, (std::vector<std::string>{"shown 2"}));
  EXPECT_EQ(CollectedX(), (std::vector<float>{10, 1, 2})) << "own first, then the contributions";
  S4DMatrix got;
  ASSERT_TRUE(item->instancing.GetInstance(0, &got, nullptr));
  EXPECT_EQ(got.m14, 10.0f);
  item->instancing.ResetDrawOrder();
  EXPECT_EQ(item->instancing.m_arrayIndexMap.GetLength(), 3u) << "own instances are not counted twice";

  potential->replacement = {Translation(7, 0, 0), Translation(8, 0, 0)};
  potential->log.clear();
  item->PrepareFrame(nullptr);
  EXPECT_EQ(CollectedX(), (std::vector<float>{7, 8, 2})) << "the replacement is stored before the next contribution";
  item->instancing.NotifyPotentialInstancing(item.get());
  EXPECT_EQ(potential->log, (std::vector<std::string>{"shown 2", "receive 3"}));
}

TEST_F(Collecting, NotificationsReachDisabledPotentialControllersToo) {
  auto* potential = new PotentialController;
  potential->SetFlags(Controller::flagDisabled);
  item->AddController(potential);
  item->instancing.InsertInstance(Translation(0, 0, 0), ZGLColorEffect{}, item.get());
  item->instancing.NotifyInstanceRemoved(4, item.get());
  EXPECT_EQ(potential->log, (std::vector<std::string>{"inserted 0", "removed 4"}));
  item->PrepareFrame(nullptr);
  EXPECT_FALSE(item->instancing.m_flagCollectedOnly) << "but collecting skips them";
}

}  // namespace
