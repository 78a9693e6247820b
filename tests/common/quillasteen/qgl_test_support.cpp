/*
 * Registers the "label" command in a function list and makes the processor class that serves it
 * creatable by name, and runs a module's commands on the fixture's kernel until their thread ends.
 */
#include "qgl_test_support.h"

namespace QuillasteenTest {

QuillasteenGL::EPIC_FUNC_ENTRY* g_pSkipperFuncs = nullptr;

namespace {

int PassLabel(QuillasteenGL::QGLEpicProcessor*, QuillasteenGL::QGLThread*, QuillasteenGL::QGLCode*) {
  return QuillasteenGL::QGL_RESULT_NEXT;
}

QuillasteenGL::EPIC_FUNC_ENTRY g_labelEntry = {u"label", PassLabel, nullptr};
const QuillasteenGL::EPIC_FUNC_ENTRY* g_labelRegistered = QuillasteenGL::qglRegisterEpicFunc(g_pSkipperFuncs, &g_labelEntry);

}  // namespace

void KernelTest::Run(const std::string& commands) {
  // The counter goes up first, so the names run g1, g2 and so on, and no module replaces an
  // earlier one.
  const std::string name = "g" + std::to_string(++modules);
  manager.files[name] = Module(commands);
  const SSystem::SString text = ZorvikTest::Utf16(name);
  ASSERT_NE(nullptr, kernel->CreateThread(text.GetString(), nullptr, nullptr, text.GetString()));
  // A script that never ends fails the check below after 20 turns instead of hanging.
  for (int turn = 0; turn < 20 && kernel->GetThreadCount() > 0; ++turn) {
    kernel->ExecuteThreads();
  }
  ASSERT_EQ(0u, kernel->GetThreadCount()) << commands;
}

void KernelTest::Configure(const std::string& xml) {
  SSystem::SXMLDocument config;
  ASSERT_EQ(0, config.ReadDocument(xml.data(), xml.size(), nullptr));
  kernel->Configure(config.m_arrayChildren[0]);
}

ZGL_IMPLEMENT_DYNCREATE(SkipProcessor, "QuillasteenTest::SkipProcessor", QuillasteenGL::QGLEpicFuncProcessor,
                        NewSkipProcessor)

}  // namespace QuillasteenTest
