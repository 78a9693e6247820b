/*
 * Gives the core commands their list head and the processor that is built from it under the name
 * "core".
 */
#include "common/quillasteen/qgl_epic_core_processor.h"

#include "common/zorvikgl/zgl_object.h"

namespace QuillasteenGL {

// Constant initialised, so no registration can run before it and be wiped out.
EPIC_FUNC_ENTRY* g_pCoreEpicFuncs = nullptr;

ZGL_IMPLEMENT_DYNCREATE(QGLEpicCoreProcessor, "QuillasteenGL::QGLEpicCoreProcessor", QGLEpicFuncProcessor,
                        qglNewEpicCoreProcessor)

QGLEpicCoreProcessor::QGLEpicCoreProcessor() : QGLEpicFuncProcessor(g_pCoreEpicFuncs, u"core") {}

}  // namespace QuillasteenGL
