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

ZGL_IMPLEMENT_DYNCREATE(SkipProcessor, "QuillasteenTest::SkipProcessor", QuillasteenGL::QGLEpicFuncProcessor,
                        NewSkipProcessor)

}  // namespace QuillasteenTest
