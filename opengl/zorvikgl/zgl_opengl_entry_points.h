// The GL functions of the OpenGL device, fetched at run time, and the
// groups of functions that a feature needs together.
//
// Nothing of GL is linked: every function is a process-wide pointer named
// after it (g_gl.glBindBuffer), null when the driver returns none. Code uses
// a group's functions only when the group's flag is set, and a function of
// no group only after testing its pointer. The base functions are those of
// OpenGL 1.1 that every context has, plus glGetStringi.
//
// The pointers and flags are written once per load under
// SSystem::g_csmutexGlobal, with a context current on the loading thread,
// and read without a lock by every GL thread afterwards; all contexts of
// the process share them.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "common/system/zorvik_api.h"

// The fixed-point coverage function of OpenGL ES 1.x, which the desktop
// headers do not declare.
typedef void(APIENTRYP ZGLPFNSAMPLECOVERAGEXPROC)(GLfixed value, GLboolean invert);

namespace ZorvikGL {

// X(group, name, type) for each base function.
#define ZGL_OPENGL_BASE_FUNCTIONS(X) \
  X(Base, glBindTexture, decltype(&::glBindTexture)) \
  X(Base, glBlendFunc, decltype(&::glBlendFunc)) \
  X(Base, glClear, decltype(&::glClear)) \
  X(Base, glClearColor, decltype(&::glClearColor)) \
  X(Base, glClearDepth, decltype(&::glClearDepth)) \
  X(Base, glColorMask, decltype(&::glColorMask)) \
  X(Base, glCullFace, decltype(&::glCullFace)) \
  X(Base, glDeleteTextures, decltype(&::glDeleteTextures)) \
  X(Base, glDepthFunc, decltype(&::glDepthFunc)) \
  X(Base, glDepthMask, decltype(&::glDepthMask)) \
  X(Base, glDisable, decltype(&::glDisable)) \
  X(Base, glDrawArrays, decltype(&::glDrawArrays)) \
  X(Base, glDrawBuffer, decltype(&::glDrawBuffer)) \
  X(Base, glDrawElements, decltype(&::glDrawElements)) \
  X(Base, glEnable, decltype(&::glEnable)) \
  X(Base, glFinish, decltype(&::glFinish)) \
  X(Base, glFlush, decltype(&::glFlush)) \
  X(Base, glFrontFace, decltype(&::glFrontFace)) \
  X(Base, glGenTextures, decltype(&::glGenTextures)) \
  X(Base, glGetBooleanv, decltype(&::glGetBooleanv)) \
  X(Base, glGetError, decltype(&::glGetError)) \
  X(Base, glGetFloatv, decltype(&::glGetFloatv)) \
  X(Base, glGetIntegerv, decltype(&::glGetIntegerv)) \
  X(Base, glGetString, decltype(&::glGetString)) \
  X(Base, glGetTexImage, decltype(&::glGetTexImage)) \
  X(Base, glGetTexLevelParameteriv, decltype(&::glGetTexLevelParameteriv)) \
  X(Base, glIsEnabled, decltype(&::glIsEnabled)) \
  X(Base, glIsTexture, decltype(&::glIsTexture)) \
  X(Base, glLineWidth, decltype(&::glLineWidth)) \
  X(Base, glLoadIdentity, decltype(&::glLoadIdentity)) \
  X(Base, glLoadMatrixf, decltype(&::glLoadMatrixf)) \
  X(Base, glMatrixMode, decltype(&::glMatrixMode)) \
  X(Base, glMultMatrixf, decltype(&::glMultMatrixf)) \
  X(Base, glPixelStorei, decltype(&::glPixelStorei)) \
  X(Base, glPointSize, decltype(&::glPointSize)) \
  X(Base, glPolygonOffset, decltype(&::glPolygonOffset)) \
  X(Base, glReadBuffer, decltype(&::glReadBuffer)) \
  X(Base, glReadPixels, decltype(&::glReadPixels)) \
  X(Base, glScalef, decltype(&::glScalef)) \
  X(Base, glScissor, decltype(&::glScissor)) \
  X(Base, glStencilFunc, decltype(&::glStencilFunc)) \
  X(Base, glStencilMask, decltype(&::glStencilMask)) \
  X(Base, glStencilOp, decltype(&::glStencilOp)) \
  X(Base, glTexImage2D, decltype(&::glTexImage2D)) \
  X(Base, glTexParameteri, decltype(&::glTexParameteri)) \
  X(Base, glTexSubImage2D, decltype(&::glTexSubImage2D)) \
  X(Base, glViewport, decltype(&::glViewport)) \
  X(Base, glColor4f, decltype(&::glColor4f)) \
  X(Base, glColorPointer, decltype(&::glColorPointer)) \
  X(Base, glDisableClientState, decltype(&::glDisableClientState)) \
  X(Base, glEnableClientState, decltype(&::glEnableClientState)) \
  X(Base, glFogf, decltype(&::glFogf)) \
  X(Base, glFogfv, decltype(&::glFogfv)) \
  X(Base, glFogi, decltype(&::glFogi)) \
  X(Base, glGetLightfv, decltype(&::glGetLightfv)) \
  X(Base, glGetMaterialfv, decltype(&::glGetMaterialfv)) \
  X(Base, glHint, decltype(&::glHint)) \
  X(Base, glLightf, decltype(&::glLightf)) \
  X(Base, glLightfv, decltype(&::glLightfv)) \
  X(Base, glLightModelfv, decltype(&::glLightModelfv)) \
  X(Base, glMaterialf, decltype(&::glMaterialf)) \
  X(Base, glMaterialfv, decltype(&::glMaterialfv)) \
  X(Base, glNormalPointer, decltype(&::glNormalPointer)) \
  X(Base, glShadeModel, decltype(&::glShadeModel)) \
  X(Base, glTexCoordPointer, decltype(&::glTexCoordPointer)) \
  X(Base, glVertexPointer, decltype(&::glVertexPointer)) \
  X(Base, glGetStringi, PFNGLGETSTRINGIPROC)

// X(group, name, type) for each fetched function, in loading order.
#define ZGL_OPENGL_ENTRY_POINTS(X) \
  X(Multitexture, glActiveTexture, PFNGLACTIVETEXTUREPROC) \
  X(Multitexture, glClientActiveTexture, decltype(&::glClientActiveTexture)) \
  X(Multitexture, glCompressedTexImage1D, PFNGLCOMPRESSEDTEXIMAGE1DPROC) \
  X(Multitexture, glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC) \
  X(Multitexture, glCompressedTexImage3D, PFNGLCOMPRESSEDTEXIMAGE3DPROC) \
  X(Multitexture, glCompressedTexSubImage1D, PFNGLCOMPRESSEDTEXSUBIMAGE1DPROC) \
  X(Multitexture, glCompressedTexSubImage2D, PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC) \
  X(Multitexture, glCompressedTexSubImage3D, PFNGLCOMPRESSEDTEXSUBIMAGE3DPROC) \
  X(Multitexture, glGetCompressedTexImage, PFNGLGETCOMPRESSEDTEXIMAGEPROC) \
  X(Multitexture, glLoadTransposeMatrixd, decltype(&::glLoadTransposeMatrixd)) \
  X(Multitexture, glLoadTransposeMatrixf, decltype(&::glLoadTransposeMatrixf)) \
  X(Multitexture, glMultTransposeMatrixd, decltype(&::glMultTransposeMatrixd)) \
  X(Multitexture, glMultTransposeMatrixf, decltype(&::glMultTransposeMatrixf)) \
  X(Multitexture, glMultiTexCoord1d, decltype(&::glMultiTexCoord1d)) \
  X(Multitexture, glMultiTexCoord1dv, decltype(&::glMultiTexCoord1dv)) \
  X(Multitexture, glMultiTexCoord1f, decltype(&::glMultiTexCoord1f)) \
  X(Multitexture, glMultiTexCoord1fv, decltype(&::glMultiTexCoord1fv)) \
  X(Multitexture, glMultiTexCoord1i, decltype(&::glMultiTexCoord1i)) \
  X(Multitexture, glMultiTexCoord1iv, decltype(&::glMultiTexCoord1iv)) \
  X(Multitexture, glMultiTexCoord1s, decltype(&::glMultiTexCoord1s)) \
  X(Multitexture, glMultiTexCoord1sv, decltype(&::glMultiTexCoord1sv)) \
  X(Multitexture, glMultiTexCoord2d, decltype(&::glMultiTexCoord2d)) \
  X(Multitexture, glMultiTexCoord2dv, decltype(&::glMultiTexCoord2dv)) \
  X(Multitexture, glMultiTexCoord2f, decltype(&::glMultiTexCoord2f)) \
  X(Multitexture, glMultiTexCoord2fv, decltype(&::glMultiTexCoord2fv)) \
  X(Multitexture, glMultiTexCoord2i, decltype(&::glMultiTexCoord2i)) \
  X(Multitexture, glMultiTexCoord2iv, decltype(&::glMultiTexCoord2iv)) \
  X(Multitexture, glMultiTexCoord2s, decltype(&::glMultiTexCoord2s)) \
  X(Multitexture, glMultiTexCoord2sv, decltype(&::glMultiTexCoord2sv)) \
  X(Multitexture, glMultiTexCoord3d, decltype(&::glMultiTexCoord3d)) \
  X(Multitexture, glMultiTexCoord3dv, decltype(&::glMultiTexCoord3dv)) \
  X(Multitexture, glMultiTexCoord3f, decltype(&::glMultiTexCoord3f)) \
  X(Multitexture, glMultiTexCoord3fv, decltype(&::glMultiTexCoord3fv)) \
  X(Multitexture, glMultiTexCoord3i, decltype(&::glMultiTexCoord3i)) \
  X(Multitexture, glMultiTexCoord3iv, decltype(&::glMultiTexCoord3iv)) \
  X(Multitexture, glMultiTexCoord3s, decltype(&::glMultiTexCoord3s)) \
  X(Multitexture, glMultiTexCoord3sv, decltype(&::glMultiTexCoord3sv)) \
  X(Multitexture, glMultiTexCoord4d, decltype(&::glMultiTexCoord4d)) \
  X(Multitexture, glMultiTexCoord4dv, decltype(&::glMultiTexCoord4dv)) \
  X(Multitexture, glMultiTexCoord4f, decltype(&::glMultiTexCoord4f)) \
  X(Multitexture, glMultiTexCoord4fv, decltype(&::glMultiTexCoord4fv)) \
  X(Multitexture, glMultiTexCoord4i, decltype(&::glMultiTexCoord4i)) \
  X(Multitexture, glMultiTexCoord4iv, decltype(&::glMultiTexCoord4iv)) \
  X(Multitexture, glMultiTexCoord4s, decltype(&::glMultiTexCoord4s)) \
  X(Multitexture, glMultiTexCoord4sv, decltype(&::glMultiTexCoord4sv)) \
  X(Multitexture, glSampleCoverage, PFNGLSAMPLECOVERAGEPROC) \
  X(BufferObject, glBeginQuery, PFNGLBEGINQUERYPROC) \
  X(BufferObject, glBindBuffer, PFNGLBINDBUFFERPROC) \
  X(BufferObject, glBufferData, PFNGLBUFFERDATAPROC) \
  X(BufferObject, glBufferSubData, PFNGLBUFFERSUBDATAPROC) \
  X(BufferObject, glDeleteBuffers, PFNGLDELETEBUFFERSPROC) \
  X(BufferObject, glDeleteQueries, PFNGLDELETEQUERIESPROC) \
  X(BufferObject, glEndQuery, PFNGLENDQUERYPROC) \
  X(BufferObject, glGenBuffers, PFNGLGENBUFFERSPROC) \
  X(BufferObject, glGenQueries, PFNGLGENQUERIESPROC) \
  X(BufferObject, glGetBufferParameteriv, PFNGLGETBUFFERPARAMETERIVPROC) \
  X(BufferObject, glGetBufferPointerv, PFNGLGETBUFFERPOINTERVPROC) \
  X(BufferObject, glGetBufferSubData, PFNGLGETBUFFERSUBDATAPROC) \
  X(BufferObject, glGetQueryObjectiv, PFNGLGETQUERYOBJECTIVPROC) \
  X(BufferObject, glGetQueryObjectuiv, PFNGLGETQUERYOBJECTUIVPROC) \
  X(BufferObject, glGetQueryiv, PFNGLGETQUERYIVPROC) \
  X(BufferObject, glIsBuffer, PFNGLISBUFFERPROC) \
  X(BufferObject, glIsQuery, PFNGLISQUERYPROC) \
  X(BufferObject, glMapBuffer, PFNGLMAPBUFFERPROC) \
  X(BufferObject, glUnmapBuffer, PFNGLUNMAPBUFFERPROC) \
  X(Ungrouped, glAlphaFuncx, PFNGLALPHAFUNCXOESPROC) \
  X(Ungrouped, glClearColorx, PFNGLCLEARCOLORXOESPROC) \
  X(Ungrouped, glClearDepthx, PFNGLCLEARDEPTHXOESPROC) \
  X(Ungrouped, glColor4x, PFNGLCOLOR4XOESPROC) \
  X(Ungrouped, glDepthRangex, PFNGLDEPTHRANGEXOESPROC) \
  X(Ungrouped, glFogx, PFNGLFOGXOESPROC) \
  X(Ungrouped, glFogxv, PFNGLFOGXVOESPROC) \
  X(Ungrouped, glFrustumf, PFNGLFRUSTUMFOESPROC) \
  X(Ungrouped, glFrustumx, PFNGLFRUSTUMXOESPROC) \
  X(Ungrouped, glLightModelx, PFNGLLIGHTMODELXOESPROC) \
  X(Ungrouped, glLightModelxv, PFNGLLIGHTMODELXVOESPROC) \
  X(Ungrouped, glLightx, PFNGLLIGHTXOESPROC) \
  X(Ungrouped, glLightxv, PFNGLLIGHTXVOESPROC) \
  X(Ungrouped, glLineWidthx, PFNGLLINEWIDTHXOESPROC) \
  X(Ungrouped, glLoadMatrixx, PFNGLLOADMATRIXXOESPROC) \
  X(Ungrouped, glMaterialx, PFNGLMATERIALXOESPROC) \
  X(Ungrouped, glMaterialxv, PFNGLMATERIALXVOESPROC) \
  X(Ungrouped, glMultMatrixx, PFNGLMULTMATRIXXOESPROC) \
  X(Ungrouped, glMultiTexCoord4x, PFNGLMULTITEXCOORD4XOESPROC) \
  X(Ungrouped, glNormal3x, PFNGLNORMAL3XOESPROC) \
  X(Ungrouped, glOrthof, PFNGLORTHOFOESPROC) \
  X(Ungrouped, glOrthox, PFNGLORTHOXOESPROC) \
  X(Ungrouped, glPointSizex, PFNGLPOINTSIZEXOESPROC) \
  X(Ungrouped, glPolygonOffsetx, PFNGLPOLYGONOFFSETXOESPROC) \
  X(Ungrouped, glRotatex, PFNGLROTATEXOESPROC) \
  X(Ungrouped, glSampleCoveragex, ZGLPFNSAMPLECOVERAGEXPROC) \
  X(Ungrouped, glScalex, PFNGLSCALEXOESPROC) \
  X(Ungrouped, glTexEnvx, PFNGLTEXENVXOESPROC) \
  X(Ungrouped, glTexEnvxv, PFNGLTEXENVXVOESPROC) \
  X(Ungrouped, glTexParameterx, PFNGLTEXPARAMETERXOESPROC) \
  X(Ungrouped, glTranslatex, PFNGLTRANSLATEXOESPROC) \
  X(FrameBufferObject, glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC) \
  X(FrameBufferObject, glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC) \
  X(FrameBufferObject, glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC) \
  X(FrameBufferObject, glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC) \
  X(FrameBufferObject, glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC) \
  X(FrameBufferObject, glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC) \
  X(FrameBufferObject, glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC) \
  X(FrameBufferObject, glFramebufferTexture1D, PFNGLFRAMEBUFFERTEXTURE1DPROC) \
  X(FrameBufferObject, glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC) \
  X(FrameBufferObject, glFramebufferTexture3D, PFNGLFRAMEBUFFERTEXTURE3DPROC) \
  X(FrameBufferObject, glFramebufferTextureLayer, PFNGLFRAMEBUFFERTEXTURELAYERPROC) \
  X(FrameBufferObject, glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC) \
  X(FrameBufferObject, glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC) \
  X(FrameBufferObject, glGenerateMipmap, PFNGLGENERATEMIPMAPPROC) \
  X(FrameBufferObject, glGetFramebufferAttachmentParameteriv, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC) \
  X(FrameBufferObject, glIsFramebuffer, PFNGLISFRAMEBUFFERPROC) \
  X(FrameBufferObject, glIsRenderbuffer, PFNGLISRENDERBUFFERPROC) \
  X(FrameBufferObject, glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC) \
  X(FrameBufferObject, glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC) \
  X(ShaderObject, glAttachShader, PFNGLATTACHSHADERPROC) \
  X(ShaderObject, glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC) \
  X(ShaderObject, glBlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC) \
  X(ShaderObject, glCompileShader, PFNGLCOMPILESHADERPROC) \
  X(ShaderObject, glCreateProgram, PFNGLCREATEPROGRAMPROC) \
  X(ShaderObject, glCreateShader, PFNGLCREATESHADERPROC) \
  X(ShaderObject, glDeleteProgram, PFNGLDELETEPROGRAMPROC) \
  X(ShaderObject, glDeleteShader, PFNGLDELETESHADERPROC) \
  X(ShaderObject, glDetachShader, PFNGLDETACHSHADERPROC) \
  X(ShaderObject, glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC) \
  X(ShaderObject, glDrawBuffers, PFNGLDRAWBUFFERSPROC) \
  X(ShaderObject, glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC) \
  X(ShaderObject, glGetActiveAttrib, PFNGLGETACTIVEATTRIBPROC) \
  X(ShaderObject, glGetActiveUniform, PFNGLGETACTIVEUNIFORMPROC) \
  X(ShaderObject, glGetAttachedShaders, PFNGLGETATTACHEDSHADERSPROC) \
  X(ShaderObject, glGetAttribLocation, PFNGLGETATTRIBLOCATIONPROC) \
  X(ShaderObject, glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC) \
  X(ShaderObject, glGetProgramiv, PFNGLGETPROGRAMIVPROC) \
  X(ShaderObject, glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC) \
  X(ShaderObject, glGetShaderSource, PFNGLGETSHADERSOURCEPROC) \
  X(ShaderObject, glGetShaderiv, PFNGLGETSHADERIVPROC) \
  X(ShaderObject, glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC) \
  X(ShaderObject, glGetUniformfv, PFNGLGETUNIFORMFVPROC) \
  X(ShaderObject, glGetUniformiv, PFNGLGETUNIFORMIVPROC) \
  X(ShaderObject, glGetVertexAttribPointerv, PFNGLGETVERTEXATTRIBPOINTERVPROC) \
  X(ShaderObject, glGetVertexAttribdv, PFNGLGETVERTEXATTRIBDVPROC) \
  X(ShaderObject, glGetVertexAttribfv, PFNGLGETVERTEXATTRIBFVPROC) \
  X(ShaderObject, glGetVertexAttribiv, PFNGLGETVERTEXATTRIBIVPROC) \
  X(ShaderObject, glIsProgram, PFNGLISPROGRAMPROC) \
  X(ShaderObject, glIsShader, PFNGLISSHADERPROC) \
  X(ShaderObject, glLinkProgram, PFNGLLINKPROGRAMPROC) \
  X(ShaderObject, glShaderSource, PFNGLSHADERSOURCEPROC) \
  X(ShaderObject, glStencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC) \
  X(ShaderObject, glStencilMaskSeparate, PFNGLSTENCILMASKSEPARATEPROC) \
  X(ShaderObject, glStencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC) \
  X(ShaderObject, glUniform1f, PFNGLUNIFORM1FPROC) \
  X(ShaderObject, glUniform1fv, PFNGLUNIFORM1FVPROC) \
  X(ShaderObject, glUniform1i, PFNGLUNIFORM1IPROC) \
  X(ShaderObject, glUniform1iv, PFNGLUNIFORM1IVPROC) \
  X(ShaderObject, glUniform2f, PFNGLUNIFORM2FPROC) \
  X(ShaderObject, glUniform2fv, PFNGLUNIFORM2FVPROC) \
  X(ShaderObject, glUniform2i, PFNGLUNIFORM2IPROC) \
  X(ShaderObject, glUniform2iv, PFNGLUNIFORM2IVPROC) \
  X(ShaderObject, glUniform3f, PFNGLUNIFORM3FPROC) \
  X(ShaderObject, glUniform3fv, PFNGLUNIFORM3FVPROC) \
  X(ShaderObject, glUniform3i, PFNGLUNIFORM3IPROC) \
  X(ShaderObject, glUniform3iv, PFNGLUNIFORM3IVPROC) \
  X(ShaderObject, glUniform4f, PFNGLUNIFORM4FPROC) \
  X(ShaderObject, glUniform4fv, PFNGLUNIFORM4FVPROC) \
  X(ShaderObject, glUniform4i, PFNGLUNIFORM4IPROC) \
  X(ShaderObject, glUniform4iv, PFNGLUNIFORM4IVPROC) \
  X(ShaderObject, glUniformMatrix2fv, PFNGLUNIFORMMATRIX2FVPROC) \
  X(ShaderObject, glUniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC) \
  X(ShaderObject, glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC) \
  X(ShaderObject, glUseProgram, PFNGLUSEPROGRAMPROC) \
  X(ShaderObject, glValidateProgram, PFNGLVALIDATEPROGRAMPROC) \
  X(ShaderObject, glVertexAttrib1d, PFNGLVERTEXATTRIB1DPROC) \
  X(ShaderObject, glVertexAttrib1dv, PFNGLVERTEXATTRIB1DVPROC) \
  X(ShaderObject, glVertexAttrib1f, PFNGLVERTEXATTRIB1FPROC) \
  X(ShaderObject, glVertexAttrib1fv, PFNGLVERTEXATTRIB1FVPROC) \
  X(ShaderObject, glVertexAttrib1s, PFNGLVERTEXATTRIB1SPROC) \
  X(ShaderObject, glVertexAttrib1sv, PFNGLVERTEXATTRIB1SVPROC) \
  X(ShaderObject, glVertexAttrib2d, PFNGLVERTEXATTRIB2DPROC) \
  X(ShaderObject, glVertexAttrib2dv, PFNGLVERTEXATTRIB2DVPROC) \
  X(ShaderObject, glVertexAttrib2f, PFNGLVERTEXATTRIB2FPROC) \
  X(ShaderObject, glVertexAttrib2fv, PFNGLVERTEXATTRIB2FVPROC) \
  X(ShaderObject, glVertexAttrib2s, PFNGLVERTEXATTRIB2SPROC) \
  X(ShaderObject, glVertexAttrib2sv, PFNGLVERTEXATTRIB2SVPROC) \
  X(ShaderObject, glVertexAttrib3d, PFNGLVERTEXATTRIB3DPROC) \
  X(ShaderObject, glVertexAttrib3dv, PFNGLVERTEXATTRIB3DVPROC) \
  X(ShaderObject, glVertexAttrib3f, PFNGLVERTEXATTRIB3FPROC) \
  X(ShaderObject, glVertexAttrib3fv, PFNGLVERTEXATTRIB3FVPROC) \
  X(ShaderObject, glVertexAttrib3s, PFNGLVERTEXATTRIB3SPROC) \
  X(ShaderObject, glVertexAttrib3sv, PFNGLVERTEXATTRIB3SVPROC) \
  X(ShaderObject, glVertexAttrib4Nbv, PFNGLVERTEXATTRIB4NBVPROC) \
  X(ShaderObject, glVertexAttrib4Niv, PFNGLVERTEXATTRIB4NIVPROC) \
  X(ShaderObject, glVertexAttrib4Nsv, PFNGLVERTEXATTRIB4NSVPROC) \
  X(ShaderObject, glVertexAttrib4Nub, PFNGLVERTEXATTRIB4NUBPROC) \
  X(ShaderObject, glVertexAttrib4Nubv, PFNGLVERTEXATTRIB4NUBVPROC) \
  X(ShaderObject, glVertexAttrib4Nuiv, PFNGLVERTEXATTRIB4NUIVPROC) \
  X(ShaderObject, glVertexAttrib4Nusv, PFNGLVERTEXATTRIB4NUSVPROC) \
  X(ShaderObject, glVertexAttrib4bv, PFNGLVERTEXATTRIB4BVPROC) \
  X(ShaderObject, glVertexAttrib4d, PFNGLVERTEXATTRIB4DPROC) \
  X(ShaderObject, glVertexAttrib4dv, PFNGLVERTEXATTRIB4DVPROC) \
  X(ShaderObject, glVertexAttrib4f, PFNGLVERTEXATTRIB4FPROC) \
  X(ShaderObject, glVertexAttrib4fv, PFNGLVERTEXATTRIB4FVPROC) \
  X(ShaderObject, glVertexAttrib4iv, PFNGLVERTEXATTRIB4IVPROC) \
  X(ShaderObject, glVertexAttrib4s, PFNGLVERTEXATTRIB4SPROC) \
  X(ShaderObject, glVertexAttrib4sv, PFNGLVERTEXATTRIB4SVPROC) \
  X(ShaderObject, glVertexAttrib4ubv, PFNGLVERTEXATTRIB4UBVPROC) \
  X(ShaderObject, glVertexAttrib4uiv, PFNGLVERTEXATTRIB4UIVPROC) \
  X(ShaderObject, glVertexAttrib4usv, PFNGLVERTEXATTRIB4USVPROC) \
  X(ShaderObject, glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC) \
  X(ProgramBinary, glGetProgramBinary, PFNGLGETPROGRAMBINARYPROC) \
  X(ProgramBinary, glProgramBinary, PFNGLPROGRAMBINARYPROC) \
  X(ProgramBinary, glProgramParameteri, PFNGLPROGRAMPARAMETERIPROC) \
  X(VertexArrayObject, glBindVertexArray, PFNGLBINDVERTEXARRAYPROC) \
  X(VertexArrayObject, glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC) \
  X(VertexArrayObject, glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC) \
  X(VertexArrayObject, glIsVertexArray, PFNGLISVERTEXARRAYPROC) \
  X(Ungrouped, glTexImage3D, PFNGLTEXIMAGE3DPROC) \
  X(Ungrouped, glTexSubImage3D, PFNGLTEXSUBIMAGE3DPROC) \
  X(Ungrouped, glCopyImageSubData, PFNGLCOPYIMAGESUBDATAPROC) \
  X(Ungrouped, glGetMultisamplefv, PFNGLGETMULTISAMPLEFVPROC) \
  X(Ungrouped, glSampleMaski, PFNGLSAMPLEMASKIPROC) \
  X(Ungrouped, glTexImage2DMultisample, PFNGLTEXIMAGE2DMULTISAMPLEPROC) \
  X(Ungrouped, glTexImage3DMultisample, PFNGLTEXIMAGE3DMULTISAMPLEPROC) \
  X(Instancing, glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC) \
  X(Instancing, glDrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC) \
  X(Instancing, glVertexAttribDivisor, PFNGLVERTEXATTRIBDIVISORPROC) \
  X(ComputeShader, glBindImageTexture, PFNGLBINDIMAGETEXTUREPROC) \
  X(ComputeShader, glMemoryBarrier, PFNGLMEMORYBARRIERPROC) \
  X(ComputeShader, glDispatchCompute, PFNGLDISPATCHCOMPUTEPROC)

// The values count up from 0 and serve directly as indices into g_glEntryGroups, for example
// ShaderObject is 3. A new group needs three matching edits: an enumerator before Count, rows in
// the entry table that carry its name, and a constant of that name in zglLoadGLEntryPointsFrom,
// where the rows are expanded. A group without rows would be reported as present, since the loader
// starts each flag at true and only a null function clears it.
enum class ZGLOpenGLEntryGroup : int {
  // Covers 46 functions and reaches well beyond texture units: compressed texture upload,
  // transposed matrix loading and glSampleCoverage belong to it as well. Because the flag needs
  // all of them, a driver that returns glActiveTexture but not glMultTransposeMatrixd leaves the
  // group off. Code that needs just one of these functions still has to go by the whole group, or
  // move the row to another group.
  Multitexture,
  // Covers 19 functions, both the buffer calls and the query calls from glBeginQuery to glIsQuery.
  // One flag therefore answers for vertex buffers and for occlusion queries, and a driver lacking
  // either half has neither as far as this table is concerned. glMapBuffer and glGetBufferSubData
  // count too, so a driver that offers plain uploads through glBufferData but not these leaves the
  // flag at 0.
  BufferObject,
  // Covers 19 functions. Blitting, multisampled renderbuffers and attaching a single texture layer
  // are part of the condition, so a set flag also allows resolving a multisampled target with
  // glBlitFramebuffer. glGenerateMipmap sits here too, so mipmap generation has to be guarded by
  // this group and not by one about textures. The calls that create 3D or multisampled textures
  // are ungrouped and need a pointer test of their own, even when this flag is set.
  FrameBufferObject,
  // The largest group, with 93 functions. Besides shaders, programs, uniforms and vertex
  // attributes it holds glDrawBuffers, glBlendEquationSeparate and the separate stencil calls, so
  // those are guarded by it as well. It is the one group with a second condition: when
  // disableGL2_0 is set, the flag is 0 although the functions may all have been fetched. A
  // non-null g_gl.glCreateProgram is therefore no proof that shaders may be used; ask for the
  // flag.
  ShaderObject,
  // Three functions: reading a linked program back, loading it again, and the parameter call with
  // which a program is marked as retrievable before it is linked. The flag says that the functions
  // exist, not that a binary will be accepted. GL lets a driver report zero binary formats and
  // reject a binary after a driver change, so callers need the compile path as a fallback.
  // Compiling and linking themselves are in ShaderObject, so that group is needed too.
  ProgramBinary,
  // Four functions to create, bind, test and delete vertex array objects. A core profile context
  // draws nothing without a bound vertex array object, while a compatibility context has a default
  // one, so a clear flag still leaves room for drawing in the latter. Vertex array objects aren't
  // shared between contexts, unlike buffers in a share group, even though the function pointers
  // here serve all contexts.
  VertexArrayObject,
  // Three functions: the two instanced draws and glVertexAttribDivisor. The divisor came into GL
  // later than the draws, so a driver may return the draws alone, and the group then stays off.
  // With divisor 0 an attribute advances per vertex; with divisor 1 it advances per instance, so
  // 100 instances read 100 elements, and with divisor 2 they read 50. The attribute arrays
  // themselves are set up with functions of ShaderObject.
  Instancing,
  // Three functions: image binding, the memory barrier and the dispatch. The first two entered GL
  // one version before glDispatchCompute, so a driver may return them without the dispatch, and
  // the group is then off. Creating, linking and using a compute program goes through
  // ShaderObject, so compute work needs both flags. After a dispatch that writes images,
  // glMemoryBarrier is needed before the results are read, which is why it belongs to the same
  // condition.
  ComputeShader,
  // Not a group but the number of groups, 8, and so it must stay last. It sizes g_glEntryGroups
  // and the loader's tally and ends the loop that copies one into the other. As an index it lies
  // one past the end: the valid ones run from 0 to 7.
  Count
};

// Holds one typed pointer per table row, 67 base functions followed by 228 fetched ones, 295 in
// all. Members bear the exact GL names, so a call reads g_gl.glClear(mask) and is checked against
// the real signature. The group of a function isn't recorded here; it exists in the table rows
// and, after loading, in the flags. Don't list members by hand: a pointer outside the tables would
// never be fetched and would stay null.
struct ZGLOpenGLEntryPoints {
// Drops the group and declares a member, so the glBindBuffer row becomes "PFNGLBINDBUFFERPROC
// glBindBuffer;". Rows with decltype(&::glClear) take the type from the GL header's declaration.
// The operand isn't evaluated, so this creates no link dependency on glClear. The leading ::
// matters: inside the struct the member has the same name as the function, and the qualified form
// keeps naming the global one.
#define ZGL_DECLARE_GL_ENTRY(group, name, type) type name;
  // The loader expands the same two lists in the same order, so a new row yields both a member and
  // its fetch. A function may stand in only one of the lists and only once, because a second row
  // would declare the member twice and fail to compile. Rows added to the second list also change
  // the count that the .cpp file asserts, while rows added to the base list don't.
  ZGL_OPENGL_BASE_FUNCTIONS(ZGL_DECLARE_GL_ENTRY)
  ZGL_OPENGL_ENTRY_POINTS(ZGL_DECLARE_GL_ENTRY)
#undef ZGL_DECLARE_GL_ENTRY
};

// The one instance for the process, defined zero-filled, so before the first load each call
// through it would go through a null pointer. A later load assigns every member again, and a
// function that the new resolver doesn't know turns null even if it was found before. As the
// pointers are plain and unsynchronised, a load must be finished before other threads start to use
// them.
ZORVIK_API extern ZGLOpenGLEntryPoints g_gl;
// One flag per group: every function of the group was returned (and, for
// the shader objects, GLSL is not disabled).
ZORVIK_API extern uint8_t g_glEntryGroups[int(ZGLOpenGLEntryGroup::Count)];

// Returns false for every group until a load has run, because the flags start at 0. A true result
// means that each function of the group was non-null at the last load, so Instancing allows all
// three of its calls without further tests. It makes no GL call and needs no current context, but
// for the same reason it says nothing about the context at hand. The index isn't checked, so pass
// a real group and never Count.
inline bool zglHasEntryGroup(ZGLOpenGLEntryGroup group) { return g_glEntryGroups[int(group)] != 0; }

// How many functions the loader fetches (the base ones not counted).
ZORVIK_API int zglCountGLEntryPoints();

// Fetches the base functions and every entry point through resolve, in
// order, and sets the group flags. Pointers of functions that resolve does
// not know become null; nothing is traced.
ZORVIK_API void zglLoadGLEntryPointsFrom(void* (*resolve)(const char* name));

}  // namespace ZorvikGL
