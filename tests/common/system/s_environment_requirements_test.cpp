// The hardware requirements test: too little free memory or missing
// processor features ask the user, in the engine's language or with the
// document's own text, and any answer but OK keeps the application from
// launching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/script_vm/qys_jit_processor_features.h"
#include "common/system/s_environment.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_memory_reference_file.h"
#include "linux/platform/pf_ui.h"
#include "support/temp_directory.h"

namespace {

using SSystem::SEnvironment;

// Records each box and gives the next scripted answer (OK when none is left).
class RequirementBoxes : public ZPlatform::UserInterfaceSink {
 public:
  RequirementBoxes() { m_previous = ZPlatform::SetUserInterfaceSink(this); }
  ~RequirementBoxes() override { ZPlatform::SetUserInterfaceSink(m_previous); }
  int MessageBox(const char* text, const char* caption, int kind, void*) override {
    texts.push_back(text);
    captions.push_back(caption);
    kinds.push_back(kind);
    if (answers.empty()) {
      return SSystem::MB_RESULT_OK;
    }
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }

  std::vector<int> answers;
  std::vector<std::string> texts;
  std::vector<std::string> captions;
  std::vector<int> kinds;

 private:
  ZPlatform::UserInterfaceSink* m_previous = nullptr;
};

uint32_t g_requirementFeatures = 0x73;
uint32_t RequirementFeatures() { return g_requirementFeatures; }

// Applies xml to a fresh environment in English with the features given.
class EnvironmentRequirementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedLanguage = SSystem::g_languageTarget;
    SSystem::g_languageTarget = SSystem::LANGUAGE_ENGLISH;
    QYSZorvik2JIT::g_pfnQueryProcessorFeatures = RequirementFeatures;
    g_requirementFeatures = 0x73;
  }
  void TearDown() override {
    SSystem::g_languageTarget = m_savedLanguage;
    QYSZorvik2JIT::g_pfnQueryProcessorFeatures = nullptr;
  }
  void Apply(const std::string& xml) {
    SSystem::SXMLDocument document;
    ASSERT_EQ(document.ReadDocument(xml.data(), xml.size(), nullptr), 0);
    // Only what is read here: no save directory is made.
    SSystem::SXMLDocument* root = document.m_arrayChildren[0];
    for (unsigned i = 0; i < root->m_arrayChildren.GetLength(); ++i) {
      SSystem::SXMLDocument* child = root->m_arrayChildren[i];
      if (child != nullptr && child->m_strTag == u"requirement") {
        m_environment.ReadRequirementElement(*child);
      } else if (child != nullptr && child->m_strTag == u"display") {
        m_environment.ReadDisplayElement(*child);
      }
    }
  }

  SSystem::LanguageType m_savedLanguage = SSystem::LANGUAGE_JAPANESE;
  SEnvironment m_environment;
  RequirementBoxes m_boxes;
};

TEST_F(EnvironmentRequirementTest, FeaturesAskOnlyWhenMissing) {
  Apply("<script><display caption='Game'/><requirement cpu_features='simd128 float'/></script>");
  g_requirementFeatures = 0x73;
  EXPECT_EQ(m_environment.CheckRequirements(), 0);
  EXPECT_TRUE(m_boxes.texts.empty());
  g_requirementFeatures = 0x11;  // no SSE2
  m_boxes.answers = {SSystem::MB_RESULT_CANCEL};
  EXPECT_EQ(m_environment.CheckRequirements(), 1);
  ASSERT_EQ(m_boxes.texts.size(), 1u);
  EXPECT_EQ(m_boxes.texts[0],
            "Not recommended processor features.\n(Will not be enough performance to run)\nWill you launch?");
  EXPECT_EQ(m_boxes.captions[0], "Game");
  EXPECT_EQ(m_boxes.kinds[0], SSystem::MB_KIND_OK_CANCEL);
  EXPECT_EQ(m_environment.CheckRequirements(), 0);  // OK launches anyway
}

TEST_F(EnvironmentRequirementTest, MemoryAsksWithTheRequirement) {
  Apply("<script><requirement memory='2147483647'/></script>");
  m_boxes.answers = {SSystem::MB_RESULT_CANCEL};
  EXPECT_EQ(m_environment.CheckRequirements(), 1);
  ASSERT_EQ(m_boxes.texts.size(), 1u);
  EXPECT_EQ(m_boxes.texts[0],
            "Not enough memory to launch.\n(recommends : 2147483647 MB)\nWill you launch?");
  SSystem::g_languageTarget = SSystem::LANGUAGE_JAPANESE;
  EXPECT_EQ(m_environment.CheckRequirements(), 0);
  ASSERT_EQ(m_boxes.texts.size(), 2u);
  EXPECT_NE(m_boxes.texts[1].find("2147483647 MB"), std::string::npos);
  EXPECT_EQ(m_boxes.texts[1].rfind("メモリの空き容量", 0), 0u);

  SEnvironment small;
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  element.SetAttrString(u"memory", u"1");
  small.ReadRequirementElement(element);
  EXPECT_EQ(small.CheckRequirements(), 0);  // one megabyte is always free
  EXPECT_EQ(m_boxes.texts.size(), 2u);
}

TEST_F(EnvironmentRequirementTest, DocumentTextsReplaceTheBuiltInOnes) {
  ZorvikTest::TempDirectory temp;
  std::string xml = "<script><save_dir path='" + temp.Path() +
                    "'/><text ID_CONFIRM_REQ_MEMORY='Need %(0) MB\\nGo? %(1)'/>"
                    "<requirement memory='2147483647' cpu_features='saturation'/></script>";
  SSystem::SMemoryReferenceFile file(xml.data(), static_cast<unsigned>(xml.size()));
  ASSERT_EQ(m_environment.LoadEnvironment(file, nullptr), 0);
  m_boxes.answers = {SSystem::MB_RESULT_OK};
  EXPECT_EQ(m_environment.CheckRequirements(), 0);
  ASSERT_EQ(m_boxes.texts.size(), 1u);
  EXPECT_EQ(m_boxes.texts[0], "Need 2147483647 MB\nGo? %(1)");
}

}  // namespace
