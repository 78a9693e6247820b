// ZorvikGL::ZGLOpenGLPlaneShader: the light program of unlit 2D draws
// (the renderers' fills, images and image meshes): the vertex colour
// times the main texture with the material's, effect's and vertex alpha,
// premultiplied as the default programs give it. It keeps the default
// shader's attribute and uniform names, so the default shader's material,
// texture and draw code drive it unchanged. What it leaves out (lights,
// fog, shadows, further targets, the other textures, material and shade
// colours, added vertex colours, the effect colour, trimming) is what the
// renderers check before they choose it: for such a draw the default
// programs' full formula comes to the same bytes.
//
// One program a context, kept in the context's shader registry; every GL
// call runs on a thread on which the context is current.
#pragma once

#include <memory>
#include <vector>

#include "common/zorvikgl/s2d_vector.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"

namespace ZorvikGL {

class ZGLImage;

class ZORVIK_API ZGLOpenGLPlaneShader : public ZGLOpenGLDefaultShader {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLPlaneShader, ZGLOpenGLDefaultShader)

 public:
  explicit ZGLOpenGLPlaneShader(ZGLOpenGLContext* context);
  ~ZGLOpenGLPlaneShader() override;

  // The name the context's registry keeps the program under.
  static const char16_t* const kRegistryName;

  // Whether a draw of material's front side through program (a default
  // program of the context) may go through the plane program instead:
  // vertex alpha, no flag asking for more, a white
  // material colour with nothing added and no shade colour, no deepness,
  // and program's material lookup is flat. The caller answers for the
  // rest: no lights, fog, shadow maps or further targets, no effect
  // colour and no added vertex colour.
  static bool Takes(const S3DMaterial& material, const ZGLOpenGLDefaultShader& program);
  // The context's plane program, built and registered on first use; null
  // when the context cannot build it (no GLSL, or a failed compile). On
  // the context's GL thread.
  static ZGLOpenGLPlaneShader* ForContext(ZGLOpenGLContext* context);

  // The material a draw it takes applies: material itself for an image;
  // for a fill (no image) one that samples a single white texel, which
  // changes nothing, as the full programs' missing texture.
  const S3DMaterial* DrawnMaterial(const S3DMaterial& material);
  // The texture coordinates of count vertices drawn with it: coordinates
  // for an image; for a fill the white texel's centre at every vertex.
  const S2DVector* DrawnCoordinates(const S3DMaterial& material, const S2DVector* coordinates, unsigned count);

  // Compiles the program with the version line and switches the
  // non-shading default program would get: 0, -1 without GLSL, else the
  // failed compile's result.
  int CreatePlaneProgram(S3DShaderBuildListener* listener);

 private:
  std::unique_ptr<ZGLImage> m_pWhite;
  std::unique_ptr<S3DMaterial> m_pFill;
  std::vector<S2DVector> m_arrayFillCoordinates;
};

}  // namespace ZorvikGL
