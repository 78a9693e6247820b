// Outline triangulation: the tabled outlines, the merging of near
// duplicates, ear tests against their definition, and properties over
// seeded random star and comb outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"

namespace {

using namespace ZorvikGL;
using Shaper = S3DMeshShaper;
using Outline = std::vector<S3DVertexPosition>;
using Indices = std::vector<uint32_t>;

Indices Triangulate(const Outline& outline, unsigned* result = nullptr) {
  SSystem::SArray<uint32_t> out;
  SSystem::SArray<int32_t> links;
  const unsigned length = Shaper::TriangulateOutline(out, links, outline.data(), unsigned(outline.size()));
  if (result) *result = length;
  return Indices(out.begin(), out.end());
}

Outline Flat(std::initializer_list<std::pair<float, float>> points) {
  Outline outline;
  for (auto [x, y] : points) outline.push_back({x, y, 0, 1});
  return outline;
}

TEST(OutlineTriangulation, TabledOutlines) {
  struct Case {
    const char* what;
    Outline outline;
    Indices expected;
  } cases[] = {
      {"unit square", Flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), {0, 1, 3, 1, 2, 3}},
      {"L-shaped hexagon", Flat({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}),
       {1, 2, 0, 2, 3, 0, 0, 3, 5, 3, 4, 5}},
      {"notched square", Flat({{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}), {2, 3, 1, 3, 1, 4, 1, 4, 0}},
      {"two vertices", Flat({{0, 0}, {1, 0}}), {}},
      {"all at one point", Flat({{1, 2}, {1, 2}, {1, 2}, {1, 2}}), {}},
  };
  for (const Case& c : cases) {
    unsigned result = 99;
    EXPECT_EQ(c.expected, Triangulate(c.outline, &result)) << c.what;
    EXPECT_EQ(c.expected.size(), result) << c.what;
  }
}

// Signed area of triangle (a, b, c) in the xy plane, counter-clockwise positive.
double Area(const Outline& o, uint32_t a, uint32_t b, uint32_t c) {
  return 0.5 * ((double(o[b].x) - o[a].x) * (double(o[c].y) - o[a].y) -
                (double(o[c].x) - o[a].x) * (double(o[b].y) - o[a].y));
}

TEST(OutlineTriangulation, TriangleRepeatedVertexAndExistingOutput) {
  const Outline triangle = Flat({{0, 0}, {3, 0}, {0, 2}});
  const Indices t = Triangulate(triangle);
  ASSERT_EQ(3u, t.size());
  EXPECT_GT(Area(triangle, t[0], t[1], t[2]), 0) << "keeps the outline's direction";

  const Outline repeated = Flat({{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}});
  const Indices r = Triangulate(repeated);
  ASSERT_EQ(6u, r.size());
  for (uint32_t i : r) EXPECT_NE(3u, i);

  SSystem::SArray<uint32_t> out;
  out.Add(7);
  out.Add(8);
  SSystem::SArray<int32_t> links;
  const Outline square = Flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_EQ(8u, Shaper::TriangulateOutline(out, links, square.data(), 4));
  EXPECT_EQ(7u, out[0]);
  EXPECT_EQ(0u, out[2]);
  EXPECT_GE(links.GetLength(), 8u);
  EXPECT_EQ(0u, Shaper::TriangulateOutline(out, links, square.data(), 2));
  EXPECT_EQ(8u, out.GetLength()) << "untouched for n < 3";
}

TEST(OutlineTriangulation, CancellingNormalUsesTheAreaNormal) {
  // A five-pointed star: five convex tips and five reflex inner corners,
  // whose unit vertex crosses cancel out.
  Outline star;
  for (int k = 0; k < 10; ++k) {
    const double angle = (90 + 36 * k) * M_PI / 180, r = k % 2 ? 0.8 : 2.0;
    star.push_back({float(r * std::cos(angle)), float(r * std::sin(angle)), 0, 1});
  }
  const Indices t = Triangulate(star);
  ASSERT_EQ(3u * 8, t.size());
  double total = 0;
  for (size_t i = 0; i < t.size(); i += 3) {
    const double area = Area(star, t[i], t[i + 1], t[i + 2]);
    EXPECT_GE(area, -1e-9) << "triangle " << i / 3;
    total += area;
  }
  EXPECT_NEAR(8 * std::sin(M_PI / 5), total, 1e-5) << "the triangles tile the star without overlap";
}

// A star-shaped outline: sorted angles, radii in [0.3, 1].
Outline StarOutline(std::mt19937& random, unsigned n) {
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<float> angles(n);
  for (unsigned i = 0; i < n; ++i) angles[i] = (i + 0.1f + 0.8f * unit(random)) * float(2 * M_PI) / n;
  Outline outline;
  for (float a : angles) {
    const float r = 0.3f + 0.7f * unit(random);
    outline.push_back({r * std::cos(a), r * std::sin(a), 0, 1});
  }
  return outline;
}

// A comb: a spine along the bottom and teeth of random height upward.
Outline CombOutline(std::mt19937& random, unsigned teeth) {
  std::uniform_real_distribution<float> height(0.5f, 3);
  Outline outline = Flat({{0, 0}, {float(2 * teeth), 0}});
  for (unsigned k = teeth; k-- > 0;) {
    const float h = 1 + height(random), x = float(2 * k);
    outline.push_back({x + 1.5f, h, 0, 1});
    outline.push_back({x + 0.5f, h, 0, 1});
    if (k > 0) {
      outline.push_back({x + 0.0f, 1, 0, 1});
    }
  }
  outline.push_back({0, 1, 0, 1});
  return outline;
}

// Strictly inside triangle (a, b, c), counter-clockwise.
bool Inside(const Outline& o, uint32_t a, uint32_t b, uint32_t c, uint32_t k) {
  const double e = 1e-7;
  return Area(o, a, b, k) > e && Area(o, b, c, k) > e && Area(o, c, a, k) > e;
}

// Turns the flat outline into a tilted plane (the result is compared in
// the outline's own plane coordinates, which stay x, y).
Outline Tilted(const Outline& flat, float angle) {
  Outline out;
  const float c = std::cos(angle), s = std::sin(angle);
  for (const auto& p : flat) out.push_back({p.x, p.y * c, p.y * s + 5, 1});
  return out;
}

// Polygon area by the shoelace formula, counter-clockwise positive.
double OutlineArea(const Outline& o) {
  double sum = 0;
  for (size_t i = 0; i < o.size(); ++i) {
    const auto& a = o[i];
    const auto& b = o[(i + 1) % o.size()];
    sum += double(a.x) * b.y - double(b.x) * a.y;
  }
  return sum / 2;
}

// The ear test one point at a time, as the definition reads: every other
// remaining vertex, strictly inside the ear seen along c or within eps of
// the inner part of an edge, blocks it.
bool ReferenceEarBlocked(int32_t v, const Shaper::OUTLINE_LINK* links, const S3DFloatVector& c, const Outline& o,
                         float eps) {
  auto at = [&o](int32_t i) { return S3DFloatVector{o[size_t(i)].x, o[size_t(i)].y, o[size_t(i)].z}; };
  auto minus = [](const S3DFloatVector& a, const S3DFloatVector& b) {
    return S3DFloatVector{a.x - b.x, a.y - b.y, a.z - b.z};
  };
  auto cross = [](const S3DFloatVector& a, const S3DFloatVector& b) {
    S3DFloatVector out;
    return a.CrossProduct(out, b);
  };
  const int32_t p = links[v].previous, q = links[v].next;
  const S3DFloatVector Pv = at(v), Pp = at(p), Pq = at(q);
  S3DFloatVector u[3] = {minus(Pp, Pv), minus(Pq, Pp), minus(Pv, Pq)};
  const S3DFloatVector start[3] = {Pv, Pp, Pq};
  float L[3];
  for (int e = 0; e < 3; ++e) {
    L[e] = float(u[e].Length());
    u[e].Normalize();
  }
  for (int32_t k = links[q].next; k != p; k = links[k].next) {
    const S3DFloatVector Pk = at(k), A = minus(Pp, Pk), B = minus(Pq, Pk), D = minus(Pv, Pk);
    if (cross(A, B).DotProduct(c) > 0 && cross(B, D).DotProduct(c) > 0 && cross(D, A).DotProduct(c) > 0) {
      return true;
    }
    const S3DFloatVector toStart[3] = {D, A, B};
    for (int e = 0; e < 3; ++e) {
      const float along = minus(Pk, start[e]).DotProduct(u[e]);
      const float squared = toStart[e].DotProduct(toStart[e]) - along * along;
      if (along > eps && along < L[e] - eps && squared < eps * eps) return true;
    }
  }
  return false;
}

// Ear tests over rings longer than one batch of gathered points, with
// vertices dropped from the ring and points put inside ears and on edges.
TEST(OutlineTriangulation, EarTestsDecideAsOnePointAtATime) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1, 1);
  unsigned blocked = 0, free = 0;
  for (int round = 0; round < 400; ++round) {
    const int32_t n = 3 + int32_t(random() % 198);
    Outline o(static_cast<size_t>(n));
    for (auto& p : o) p = {unit(random), unit(random), round % 2 ? 0.0f : 0.2f * unit(random), 1};
    std::vector<Shaper::OUTLINE_LINK> links(static_cast<size_t>(n));
    std::vector<int32_t> ring;
    for (int32_t i = 0; i < n; ++i) {
      if (i < 3 || random() % 4 != 0) ring.push_back(i);
    }
    for (size_t r = 0; r < ring.size(); ++r) {
      links[size_t(ring[r])] = {ring[(r + ring.size() - 1) % ring.size()], ring[(r + 1) % ring.size()]};
    }
    const int32_t v = ring[random() % ring.size()];
    const int32_t p = links[size_t(v)].previous, q = links[size_t(v)].next;
    // Now and then a ring vertex moved onto the middle of an edge of the ear
    // or next to its centre.
    const int32_t k = links[size_t(q)].next;
    if (k != p && round % 3 == 1) {
      o[size_t(k)] = {(o[size_t(v)].x + o[size_t(p)].x) / 2, (o[size_t(v)].y + o[size_t(p)].y) / 2,
                      (o[size_t(v)].z + o[size_t(p)].z) / 2, 1};
    } else if (k != p && round % 3 == 2) {
      o[size_t(k)] = {(o[size_t(v)].x + o[size_t(p)].x + o[size_t(q)].x) / 3,
                      (o[size_t(v)].y + o[size_t(p)].y + o[size_t(q)].y) / 3,
                      (o[size_t(v)].z + o[size_t(p)].z + o[size_t(q)].z) / 3, 1};
    }
    for (const float eps : {0.0f, 0.002f, 0.05f}) {
      for (const S3DFloatVector c : {S3DFloatVector{0, 0, 1}, S3DFloatVector{0, 0, -1}, S3DFloatVector{0.3f, -0.2f, 0.9f}}) {
        const bool expected = ReferenceEarBlocked(v, links.data(), c, o, eps);
        ASSERT_EQ(expected, Shaper::IsEarBlocked(v, links.data(), &c.x, o.data(), eps))
            << "round " << round << " ring " << ring.size() << " eps " << eps;
        ++(expected ? blocked : free);
      }
    }
  }
  EXPECT_GT(blocked, 500u);
  EXPECT_GT(free, 500u);
}

// Every outline: n − 2 triangles of indices below n that run with the
// outline. Convex ones besides: the triangles tile the outline and none
// holds another vertex. (Non-convex ones may overlap: the zigzag strip also
// cuts free reflex corners, whose triangles lie outside what is left and
// may cover vertices cut before, as in the notched square above.)
TEST(OutlineTriangulation, RandomStarCombAndConvexOutlines) {
  std::mt19937 random(42);
  std::uniform_int_distribution<unsigned> size(3, 200), teeth(1, 60);
  for (int round = 0; round < 3000; ++round) {
    const int kind = round % 3;  // star, comb, convex
    Outline flat;
    if (kind == 0) {
      flat = StarOutline(random, size(random));
    } else if (kind == 1) {
      flat = CombOutline(random, teeth(random));
    } else {
      flat = StarOutline(random, size(random));
      for (auto& p : flat) {
        const float r = std::hypot(p.x, p.y);
        p.x /= r, p.y /= r;
      }
    }
    const Outline outline = round % 2 == 0 ? flat : Tilted(flat, 0.7f);
    const uint32_t n = uint32_t(outline.size());
    const Indices t = Triangulate(outline);
    ASSERT_EQ(3u * (n - 2), t.size()) << "round " << round << " n " << n;
    double total = 0;
    for (size_t i = 0; i < t.size(); i += 3) {
      ASSERT_LT(t[i], n);
      ASSERT_LT(t[i + 1], n);
      ASSERT_LT(t[i + 2], n);
      const double area = Area(flat, t[i], t[i + 1], t[i + 2]);
      ASSERT_GE(area, -1e-9) << "round " << round << " triangle " << i / 3;
      total += area;
      if (kind != 2) continue;
      for (uint32_t k = 0; k < n; ++k) {
        if (k == t[i] || k == t[i + 1] || k == t[i + 2]) continue;
        ASSERT_FALSE(Inside(flat, t[i], t[i + 1], t[i + 2], k)) << "round " << round << " vertex " << k;
      }
    }
    if (kind == 2) {
      EXPECT_NEAR(OutlineArea(flat), total, 1e-5) << "round " << round;
    }
  }
}

}  // namespace
