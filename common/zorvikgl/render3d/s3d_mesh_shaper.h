// ZorvikGL::S3DMeshShaper: the builder of meshes that effects regenerate
// every frame (ribbons along paths, swept tubes, billboard and letter quads,
// grids over caller positions), with the shapes they are built from
// (lightning paths, geodesic spheres and their cells) and the triangulation
// of closed outlines.
//
// A shaper serves one owner, from one thread at a time, and keeps its work
// arrays between calls: they only grow (in whole multiples of 256 elements),
// so an effect rebuilt every frame allocates nothing once it has reached its
// size. Ribbons and tubes need no shaper: they write straight into a vertex
// buffer's locked arrays.
//
// Sources: s3d_mesh_shaper.cpp (work arrays, grids),
// s3d_mesh_shaper_ribbon.cpp (ribbons and tubes), s3d_mesh_shaper_billboard.cpp
// (billboards and letters), s3d_mesh_shaper_outline.cpp, s3d_mesh_shaper_thunder.cpp,
// s3d_mesh_shaper_geodesic.cpp.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

class S3DMaterial;
class ZGLImageObject;

class ZORVIK_API S3DMeshShaper : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DMeshShaper, VKLObject)

 public:
  // Flags of the grid layout.
  static constexpr uint32_t gridWrapU = 0x01;      // each row closes from its last vertex to its first
  static constexpr uint32_t gridWrapV = 0x02;      // the last vertex row joins the first (apexes ignored)
  static constexpr uint32_t gridStartApex = 0x10;  // vertex 0 is an apex fanned to the first row
  static constexpr uint32_t gridEndApex = 0x20;    // an apex after the last row, fanned to it
  static constexpr uint32_t gridFlip = 0x40;       // every triangle runs the other way

  // A grid of c columns and r rows of quads over vertex rows of c + 1
  // vertices. A layout without triangles is empty: nothing is drawn.
  struct GRID_LAYOUT {
    uint32_t triangleCount;
    uint32_t vertexCount;
    uint32_t firstRowVertex;  // 1 with a start apex, else 0
    uint32_t endApex;         // the end apex's index; with wrap in v, where rows wrap to the first
    uint32_t rowCount;        // quad rows actually emitted
  };

  // What a vertex buffer hands out between AllocatePrimitiveBuffer and
  // AddPrimitiveBuffer (its lock is held in between): positions, normals,
  // texture coordinates, colour pairs and indices.
  using PRIMITIVE_ARRAYS = S3DVertexBufferInterface::PrimitiveBuffer;

  // A camera-facing ribbon: cross-sections of 2n − 1 vertices (the centre
  // and n − 1 on each side) along a path.
  struct RIBBON_STYLE {
    uint32_t flags;         // bit 0: the end joins the start
    float uRange;           // u runs from 0 to this across the ribbon
    float vScale;           // v grows by this per unit of path length
    float vOrigin;          // v at the first cross-section
    float depthBias;        // each centre moves this far along the view direction
    const S3DVertexColorPair* colors;  // n pairs, pair j at distance j from the centre
    uint32_t halfCount;     // n, at least 2
    const float* profile;   // n side offsets as multiples of the width, or null
  };
  static constexpr uint32_t ribbonClosed = 1;

  // A tube of circular section swept along a path with optional
  // hemispherical caps. The texture v grows along the body with the
  // distance travelled × v scale (added after each ring), from where the
  // start cap left it; each cap advances it by cap v length in equal steps.
  struct TUBE_STYLE {
    uint32_t flags;      // bit 0: start cap, bit 1: end cap
    float radius;
    uint32_t segments;   // vertices per ring, at least 2
    uint32_t capRings;   // rings per cap
    float uRange, vScale, uOrigin, vOrigin;
    float capVLength;    // v advance over one cap
    uint32_t rgbMul, rgbAdd;
  };
  static constexpr uint32_t tubeStartCap = 1;
  static constexpr uint32_t tubeEndCap = 2;

  // One link of the ring of outline vertices still to be cut; previous −1
  // marks a vertex that has left the ring.
  struct OUTLINE_LINK {
    int32_t previous;
    int32_t next;
  };

  // The shape of a lightning path.
  struct THUNDER_SHAPE {
    double zigzagAmplitude;  // bound of the per-point jitter
    double zigzagStep;       // target length of one generated step
    double waveAmplitude;    // bound of the wave offsets
    double waveLength;       // path distance between two wave offsets
  };
  // An image drawn as flat quads (billboards), usually facing the viewer.
  struct BILLBOARD_IMAGE {
    ZGLImageObject* image;  // possibly with several frames
    float anchorX, anchorY;  // the image's point (pixels) placed at a billboard's position
    float scaleX, scaleY;    // world units per pixel along the quad's two axes
    float angle;             // degrees, in the quad's own plane
    float depthOffset;       // each billboard is pushed this far away from the viewer (0: none)

    // The quad's corners (z and w 0) for the image points (0, 0), (W, 0),
    // (0, H), (W, H), anchored, scaled and turned; returns (W, H).
    ZGLSize GetCorners(S3DVertexPosition corners[4]) const;
  };

  // One letter of a run of letters sharing one glyph image. The glyph image
  // and its frame are resolved by the caller, which groups letters by image.
  struct LETTER_QUAD {
    ZGLImageObject* glyphImage;
    int32_t frame;
    int32_t glyphX, glyphY;  // the glyph within its glyph image (pixels)
    int32_t width, height;   // pixels
    float anchorX, anchorY;  // pixels
    float x, y, z;           // position
    uint32_t rgbMul, rgbAdd;
    float scaleX, scaleY;
    float directionX, directionY, directionZ;  // read with letterOriented
    float roll;                                // radians, read with letterOriented
  };

  struct LETTER_STYLE {
    S3DFloatMatrix viewRotation;  // columns: the world directions of the quad's x and y axes, the view direction
    S3DFloatVector viewer;
    float roll;         // degrees
    float depthOffset;  // letters farther from the viewer than this are pushed this far away
    uint32_t flags;     // letterOriented: each letter turned to its own direction and roll
    uint32_t paintFlags;
    uint32_t materialOption;
  };
  static constexpr uint32_t letterOriented = 1;

  // Paint flags of billboards: the texture is smoothed; colour pairs bring
  // vertex alpha.
  static constexpr uint32_t billboardSmoothing = 0x400;
  static constexpr uint32_t billboardVertexAlpha = 0x20000000;

  class ThunderContext;
  class GeodesicSphere;
  struct GEODESIC_CELL;
  class GeodesicCells;

  S3DMeshShaper();
  ~S3DMeshShaper() override;
  S3DMeshShaper(const S3DMeshShaper&) = delete;
  S3DMeshShaper& operator=(const S3DMeshShaper&) = delete;

  // ---- grids
  // Fills layout for c columns and r rows under flags; returns the triangle
  // count. Counts are formed in 64 bits: a grid past the primitive caps of
  // the limits header (or one whose apexes use up its rows) has none.
  static uint32_t CalcGridLayout(GRID_LAYOUT& layout, uint32_t flags, uint32_t columns, uint32_t rows);
  // Writes 3 × layout.triangleCount indices of a layout made with the same
  // flags and columns; returns the end of what it wrote.
  static uint32_t* FillGridIndices(uint32_t flags, uint32_t columns, const GRID_LAYOUT& layout, uint32_t* out);
  // A plain grid of (c + 1)(r + 1) positions as one triangle list: the
  // render buffer's result, or 1 without drawing when the grid is empty.
  int AddGridMesh(S3DRenderBufferInterface* buffer, S3DMaterial* material, uint32_t columns, uint32_t rows,
                  const S3DVertexPosition* positions);

  // ---- ribbons and tubes, written straight into a vertex buffer's arrays
  // A camera-facing ribbon through count points as one triangle list of the
  // buffer: 0, 1 for fewer than 2 points, a half count below 2 or a grid
  // past the caps (nothing written), else a failure of the buffer's
  // AllocatePrimitiveBuffer or the result of its AddPrimitiveBuffer. Widths
  // are count floats, alphas count values (clamped to 255) or null.
  static int AddRibbon(S3DVertexBufferInterface* buffer, const S3DFloatVector& view, const RIBBON_STYLE& style,
                       uint32_t count, const S3DVertexPosition* points, const float* widths, const uint32_t* alphas);
  // The ribbon's cross-section vertices: (2n − 1) × m of them. Nothing is
  // written for fewer than 2 points or a half count below 2.
  static void FillRibbonVertices(const PRIMITIVE_ARRAYS& arrays, const S3DFloatVector& view,
                                 const RIBBON_STYLE& style, uint32_t count, const S3DVertexPosition* points,
                                 const float* widths, const uint32_t* alphas);
  // The horizontal vector across the first segment, (1, 0, 0) for a vertical
  // one or fewer than 2 points.
  static S3DFloatVector& GetTubeStartVector(S3DFloatVector& out, uint32_t count, const S3DVertexPosition* points);
  // The tube's rings: the start cap's, one per point, the end cap's, each of
  // style.segments vertices. Nothing for fewer than 2 points or segments.
  static void FillTubeVertices(const PRIMITIVE_ARRAYS& arrays, const TUBE_STYLE& style,
                               const S3DFloatVector& startVector, uint32_t count, const S3DVertexPosition* points,
                               const float* radiusFactors, const int32_t* alphas);

  // ---- billboards and letters. The view rotation's first two columns are
  // the world directions of a quad's x and y axes, its third the view
  // direction (normals are its opposite). Paint flags and the material
  // option are the low and high words of the surface flags that select the
  // image's unshaded material. An orientation is a direction and a roll
  // (radians, in w): the quad is turned so that its z axis runs along the
  // direction, then rolled about it. A batch whose vertices or indices pass
  // the primitive caps of the limits header draws nothing and answers 1.
  //
  // A batch of count billboards drawn with the fewest triangle lists: one
  // when the image's frames share a texture, else one per run of equal
  // frame index (frame images are made once per batch and handed to the
  // buffer; a run whose frame index is not below the frame count is
  // skipped). 0, also for count 0; 1 without an image.
  int BuildBillboardQuads(S3DRenderBufferInterface* buffer, const S3DFloatMatrix& viewRotation,
                          const S3DFloatVector& viewer, uint32_t paintFlags, uint32_t materialOption,
                          const BILLBOARD_IMAGE& image, uint32_t count, const S3DVertexPosition* positions,
                          const uint32_t* frames, const S3DVertexColorPair* colors, const float* scales,
                          const S3DVertexPosition* orientations, const float* stretches);
  // count billboards of one image as one triangle list: the buffer's result;
  // 0 for count 0, 1 without an image. Colours, scales, orientations and
  // stretches (which lengthen the quad's x axis of oriented billboards) may
  // be null.
  int AddBillboardQuads(S3DRenderBufferInterface* buffer, const S3DFloatMatrix& viewRotation,
                        const S3DFloatVector& viewer, uint32_t paintFlags, uint32_t materialOption,
                        const BILLBOARD_IMAGE& image, uint32_t count, const S3DVertexPosition* positions,
                        const S3DVertexColorPair* colors, const float* scales, const S3DVertexPosition* orientations,
                        const float* stretches);
  // Writes 4 × count vertices and 6 × count indices of billboards whose
  // frames share one texture; texture coordinates come from the frame's
  // rectangle (frame 0's when the index is not below the frame count).
  static void FillAtlasBillboardQuads(const PRIMITIVE_ARRAYS& arrays, const S3DFloatMatrix& viewRotation,
                                      const S3DFloatVector& viewer, const BILLBOARD_IMAGE& image,
                                      const ZGLImageRect* frameRects, uint32_t frameCount, uint32_t count,
                                      const S3DVertexPosition* positions, const uint32_t* frames,
                                      const S3DVertexColorPair* colors, const float* scales,
                                      const S3DVertexPosition* orientations, const float* stretches);
  // A run of letters sharing image as one triangle list, each glyph offset
  // (x, y) placing its letter's glyph image within image: the buffer's
  // result; 0 for count 0, 1 without an image.
  int AddLetterQuads(S3DRenderBufferInterface* buffer, const LETTER_STYLE& style, ZGLImageObject* image,
                     uint32_t count, const ZGLImageRect* glyphOffsets, const LETTER_QUAD* letters);

  // ---- outlines
  // Appends the triangles of the closed outline vertices[0..n-1] to out (three
  // indices each, running with the outline); links is scratch (set to 2n
  // elements when shorter). Returns out's length, or 0 when fewer than
  // three distinct vertices remain (out untouched).
  static unsigned TriangulateOutline(SSystem::SArray<uint32_t>& out, SSystem::SArray<int32_t>& links,
                                     const S3DVertexPosition* vertices, unsigned n);
  // Whether the ear at v may not be cut: another remaining vertex lies
  // inside it (seen along c) or within eps of one of its edges.
  static bool IsEarBlocked(int32_t v, const OUTLINE_LINK* links, const float c[3],
                           const S3DVertexPosition* vertices, float eps);
  // The first vertex after start (stopping at stop) that is convex with
  // respect to normal and whose ear is free; fallback when there is none.
  static int32_t FindOutlineEar(int32_t fallback, int32_t stop, int32_t start, const OUTLINE_LINK* links,
                                const float normal[3], const S3DVertexPosition* vertices, float eps);

  // ---- work arrays (the first n elements of each are valid after a call)
  S3DVertexPosition* GetPositions() { return m_positions.GetData(); }
  S3DVertexPosition* GetNormals() { return m_normals.GetData(); }
  S2DVector* GetTextureCoordinates() { return m_textureCoordinates.GetData(); }
  S3DVertexColorPair* GetColors() { return m_colors.GetData(); }
  uint32_t* GetIndices() { return m_indices.GetData(); }

 protected:
  // Makes array at least n elements long under the work-array policy.
  template <class T>
  static T* Prepare(SSystem::SArray<T>& array, unsigned n, unsigned granule = 256) {
    if (array.GetLength() < n) {
      // Released first: the old contents are scratch, so nothing is copied.
      array.RemoveAll();
      array.SetLength((n + granule - 1) / granule * granule);
    }
    return array.GetData();
  }
  // Vertex arrays for vertexCount vertices and indexCount indices.
  void PrepareVertices(unsigned vertexCount, unsigned indexCount);
  // The work arrays as a vertex buffer would hand them out.
  PRIMITIVE_ARRAYS WorkArrays();

  SSystem::SArray<S3DVertexPosition> m_positions;
  SSystem::SArray<S3DVertexPosition> m_normals;
  SSystem::SArray<S2DVector> m_textureCoordinates;
  SSystem::SArray<S3DVertexColorPair> m_colors;
  SSystem::SArray<uint32_t> m_indices;
  SSystem::SArray<ZGLImageRect> m_frameRectangles;
};

// A lightning path: a smooth polyline of source points cut into short steps,
// each generated point pushed sideways by a slowly wandering wave offset
// plus a fast zigzag jitter. The random state belongs to the caller, so a
// stored state regenerates the same bolt.
class ZORVIK_API S3DMeshShaper::ThunderContext {
 public:
  // One draw of the caller-owned generator: state := state × 251 + 9685387
  // (modulo 2^32), yielding state × amplitude × 2^-31.
  static double Draw(int32_t& state, double amplitude);

  // Starts the path at start, discarding the previous one (memory kept).
  void InitThunderPath(int32_t& state, const double start[3], const THUNDER_SHAPE& shape);
  // Extends the path to point; nothing at all (no draw either) when point is
  // closer than 1e-7 to the last source point.
  void AddThunderPoint(int32_t& state, const double point[3], const THUNDER_SHAPE& shape);
  // Removes the oldest source segment's points but the one that ends it.
  void DropFirstSegment();

  SSystem::SArray<S3DVertexPosition> m_points;  // the generated path (w = 0)
  SSystem::SArray<double> m_parameters;         // source segment + fraction along it
  uint32_t m_nSourceCount = 0;
  float m_lastSource[3] = {0, 0, 0};
  double m_wave[2] = {0, 0};
  double m_previousWave[2] = {0, 0};
  double m_distance = 0;  // path length since the current wave offset was drawn
};

// The icosahedron on the unit sphere (rings at y = ±0.5) and its four-way
// subdivisions, with the neighbours of every vertex.
class ZORVIK_API S3DMeshShaper::GeodesicSphere {
 public:
  struct ADJACENCY {
    uint32_t count;
    uint32_t index[6];  // in the order the edges were first recorded
  };
  struct VERTEX {
    float x, y, z;
  };
  struct TRIANGLE {
    uint32_t a, b, c;
  };

  // Discards any previous content and builds the 12-vertex, 20-triangle base.
  void Initialize();
  // One level of refinement: 0, or 1 (and nothing changed) past the limits
  // header's cap on levels or before Initialize.
  int Subdivide();
  // Records the edge in both neighbour lists (once).
  void AddEdge(uint32_t a, uint32_t b);

  int GetLevel() const { return m_nLevel; }

  SSystem::SArray<VERTEX> m_vertices;
  SSystem::SArray<TRIANGLE> m_triangles;
  SSystem::SArray<ADJACENCY> m_neighbours;

 private:
  // The midpoint of old edge (a, b), found through a's previous neighbours.
  uint32_t Midpoint(uint32_t a, uint32_t b) const;

  SSystem::SArray<ADJACENCY> m_previousNeighbours;
  SSystem::SArray<ADJACENCY> m_midpoints;
  int m_nLevel = -1;  // subdivisions since Initialize; −1 before it
};

struct S3DMeshShaper::GEODESIC_CELL {
  uint32_t cornerCount;  // 5 or 6
  float centre[3];
  float corners[6][3];
};

// Cells in the manner of a truncated icosahedron: a pentagon or hexagon
// around every vertex of a geodesic sphere, then a hexagon on every
// triangle; each runs counter-clockwise seen from outside.
class ZORVIK_API S3DMeshShaper::GeodesicCells : public SSystem::SArray<GEODESIC_CELL> {
 public:
  void Build(const GeodesicSphere& sphere);
  unsigned AddCell(const GEODESIC_CELL& cell) { return Add(cell); }
};

}  // namespace ZorvikGL
