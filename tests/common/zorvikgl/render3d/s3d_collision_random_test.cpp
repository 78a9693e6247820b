// The collision tests against a brute-force reference in double precision
// (every triangle, sphere and box of a random scene), on the plain and the
// SSE triangle paths, which must also agree with each other bit for bit;
// and the same queries from eight threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "collision_fixture.h"

namespace {

using namespace ZorvikGL;
using namespace collision_fixture;

// Puts the same random shapes, drawn once as floats, into an S3DCollision mesh and into the double
// lists of a Scene, then asks both the same seeded probes. Scene tries its candidates one by one
// and answers in three values; the mesh must match where the answer is firm. Probes too close to
// call are skipped but counted, so a test cannot pass by skipping nearly everything. Contacts and
// sweeps run once under each ForcePath setting, and those two results are compared even where
// Scene is unsure.
struct D3 {
  double x, y, z;
};
D3 operator-(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator+(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator*(const D3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Len(const D3& a) { return std::sqrt(Dot(a, a)); }

// The reference's answer to one candidate: certainly yes, certainly no, or
// too close to a decision boundary to tell float from double.
enum Answer { no, yes, unsure };

// The band of 1e-4 is in the unit of the caller's slack: a length for spheres, a length times an
// edge for corners, a squared length for swept spheres. A slack of 0.00005 is unsure; so is one of
// exactly 1e-4.
Answer Decide(double slack) {  // slack > 0: yes
  return slack > 1e-4 ? yes : slack < -1e-4 ? no : unsure;
}
// Three-valued "and": one firm no settles it even beside an unsure, while yes needs both.
Answer Both(Answer a, Answer b) {
  return a == no || b == no ? no : a == yes && b == yes ? yes : unsure;
}

// Corners are turned so that bc is the longest edge, which makes the angles at b and c acute. n is
// the unit normal; the sines and cosines belong to b and c, the only corners tested.
struct Triangle {
  D3 a, b, c, n;
  double ab, ac, bc, cosB, sinB, cosC, sinC;
};

struct Scene {
  std::vector<Triangle> triangles;
  std::vector<std::array<double, 4>> spheres;  // centre, radius
  std::vector<std::array<double, 4>> boxes;    // centre, half size

  // Inside the triangle widened by about m (the corner tests).
  static Answer Corners(const Triangle& t, const D3& p, double m) {
    const D3 pb = p - t.b, pc = p - t.c;
    // The point is inside corner b when its angle to both edges there is at most B, that is, when
    // its projection on each edge reaches |pb| cosB. Taking m sinB off that bound lets a point lie
    // about m outside an edge. With m = 0, a point on b itself gives slack 0 and so unsure.
    double w = Len(pb) * t.cosB - m * t.sinB;
    Answer in = Both(Decide(Dot(t.a - t.b, pb) - t.ab * w), Decide(Dot(t.c - t.b, pb) - t.bc * w));
    w = Len(pc) * t.cosC - m * t.sinC;
    in = Both(in, Decide(Dot(t.a - t.c, pc) - t.ac * w));
    return Both(in, Decide(Dot(t.b - t.c, pc) - t.bc * w));
  }

  // Triangles are left out: this is what IsColliding is held to, and Contact adds them on top.
  Answer Overlap(const D3& p, double r) const {
    Answer any = no;
    auto take = [&any](Answer a) { any = any == yes || a == yes ? yes : any == unsure || a == unsure ? unsure : no; };
    for (const auto& s : spheres) {
      take(Decide(s[3] + r - Len(p - D3{s[0], s[1], s[2]})));
    }
    for (const auto& b : boxes) {
      // Distance outside the box per axis, 0 within its extent, so a centre inside the box leaves
      // the whole radius as slack.
      const double out[3] = {std::max(std::fabs(p.x - b[0]) - b[3], 0.0), std::max(std::fabs(p.y - b[1]) - b[3], 0.0),
                             std::max(std::fabs(p.z - b[2]) - b[3], 0.0)};
      take(Decide(r - std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2])));
    }
    return any;
  }

  Answer Contact(const D3& p, double r) const {
    Answer any = Overlap(p, r);
    for (const Triangle& t : triangles) {
      // Needed for the result, not only for speed: the update at the end of the loop does not look
      // for an earlier yes and would overwrite it with no.
      if (any == yes) {
        break;
      }
      const double d = Dot(p - t.a, t.n);
      // The sphere must reach the plane, and its centre dropped onto the plane must lie in the
      // triangle widened by a tenth of the radius.
      const Answer a = Both(Decide(r - std::fabs(d)), Corners(t, p - t.n * d, 0.1 * r));
      any = a == yes ? yes : (any == unsure || a == unsure) ? unsure : no;
    }
    return any;
  }

  // The nearest hit of a sweep from s along unit u for length len, and
  // whether some candidate was too close to call near that distance.
  double Sweep(const D3& s, const D3& u, double len, double r, bool& doubtful) const {
    // Starting at len makes len the answer for "no hit", since a candidate must be strictly nearer
    // to count. An unsure one never moves best; it only sets doubtful, whatever its distance.
    double best = len;
    doubtful = false;
    auto near = [&](double t, Answer a) {
      if (a == yes && t < best) {
        best = t;
      }
      if (a == unsure) {
        doubtful = true;
      }
    };
    for (const auto& sp : spheres) {
      const D3 c{sp[0], sp[1], sp[2]};
      const double R = sp[3] + r, w = Dot(c - s, u);
      // Squared distance of the sphere's centre from the sweep's line, with w the distance along
      // the line to the closest point. Head on, with the centre 10 ahead and R = 1.1, i2 is 0 and
      // the hit is at 10 - 1.1 = 8.9.
      const double i2 = Dot(c - s, c - s) - w * w;
      if (w >= 0 && i2 <= R * R) {
        near(w - std::sqrt(R * R - i2), Decide(R * R - i2));
      }
    }
    for (const auto& b : boxes) {
      // The box grown by r turns the moving sphere into a moving point, and the sweep enters when
      // the last of the three axis intervals begins. For half size 1, r = 0.1 and a start 5 before
      // the centre, one axis gives 3.9 to 6.1.
      const double lo[3] = {b[0] - b[3] - r, b[1] - b[3] - r, b[2] - b[3] - r};
      const double hi[3] = {b[0] + b[3] + r, b[1] + b[3] + r, b[2] + b[3] + r};
      const double sv[3] = {s.x, s.y, s.z}, uv[3] = {u.x, u.y, u.z};
      double enter = 0, leave = 1e300;
      for (int k = 0; k < 3; ++k) {
        const double t0 = (lo[k] - sv[k]) / uv[k], t1 = (hi[k] - sv[k]) / uv[k];
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
      }
      // An enter of 0 means that the start is already in the grown box or that the box lies behind
      // it.
      if (enter > 0 && enter <= leave) {
        // Past an edge or a corner the swept box's square edges stand out
        // of the sphere's true path: no firm answer there.
        const D3 at = s + u * enter;
        const double c[3] = {at.x - b[0], at.y - b[1], at.z - b[2]};
        int outside = 0;
        for (double v : c) {
          outside += std::fabs(v) > b[3] + 1e-4 ? 1 : 0;
        }
        // One axis outside is a face hit; two or three are an edge or a corner. The factor 10
        // makes a passage shorter than 1e-5 through the grown box unsure.
        near(enter, outside > 1 ? unsure : Decide((leave - enter) * 10));
      }
    }
    for (const Triangle& t : triangles) {
      const double den = Dot(u, t.n);
      if (std::fabs(den) < 1e-6) {
        continue;
      }
      // Distance at which the centre itself meets the plane, with no radius taken off. Either sign
      // of den is accepted, so both faces can be hit. The corners are then widened by the full r,
      // not by the tenth that Contact uses.
      const double d = Dot(t.a - s, t.n) / den;
      if (d >= 0 && d < len) {
        near(d, Corners(t, s + u * d, r));
      }
    }
    return best;
  }
};

Triangle MakeTriangle(D3 p0, D3 p1, D3 p2) {
  const D3 p[3] = {p0, p1, p2};
  const double l01 = Len(p0 - p1), l02 = Len(p0 - p2), l21 = Len(p2 - p1);
  // Picks the corner opposite the longest edge as a; ties go to l21, then l02. With l02 longest, r
  // = 1 gives a = p1, b = p2, c = p0. The rotation is cyclic, so the normal keeps its direction.
  // The corners must not lie in a line, as the normal is divided by its length.
  const int r = (l21 >= l01 && l21 >= l02) ? 0 : (l02 > l21 && l02 >= l01) ? 1 : 2;
  Triangle t{p[r], p[(r + 1) % 3], p[(r + 2) % 3], {}, 0, 0, 0, 0, 0, 0, 0};
  t.ab = Len(t.a - t.b), t.ac = Len(t.a - t.c), t.bc = Len(t.b - t.c);
  const D3 n = Cross(t.b - t.a, t.c - t.a);
  t.n = n * (1 / Len(n));
  t.cosB = Dot(t.a - t.b, t.c - t.b) / (t.bc * t.ab);
  t.cosC = Dot(t.a - t.c, t.b - t.c) / (t.bc * t.ac);
  // Rounding can push the cosine just past 1, and the root of a negative number would be NaN.
  t.sinB = std::sqrt(std::max(0.0, 1 - t.cosB * t.cosB));
  t.sinC = std::sqrt(std::max(0.0, 1 - t.cosC * t.cosC));
  return t;
}

// Smallest corner angle of a triangle, in radians.
double SmallestAngle(const D3& a, const D3& b, const D3& c) {
  auto angle = [](const D3& p, const D3& q, const D3& r) {
    return std::acos(std::clamp(Dot(q - p, r - p) / (Len(q - p) * Len(r - p)), -1.0, 1.0));
  };
  return std::min({angle(a, b, c), angle(b, c, a), angle(c, a, b)});
}

class CollisionRandom : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(-10, 10), size(0.5f, 3), half(0.2f, 1.5f);
    std::vector<std::array<float, 3>> corners;
    while (m_scene.triangles.size() < 300) {
      const std::array<float, 3> a{pos(rng), pos(rng), pos(rng)};
      std::array<float, 3> b = a, c = a;
      for (int k = 0; k < 3; ++k) {
        b[k] += size(rng) * (rng() % 2 ? 1 : -1);
        c[k] += size(rng) * (rng() % 2 ? 1 : -1) * 0.7f;
      }
      const D3 da{a[0], a[1], a[2]}, db{b[0], b[1], b[2]}, dc{c[0], c[1], c[2]};
      // About 20 degrees. Slivers are drawn again, so the scene ends with exactly 300 triangles in
      // the mesh and in m_scene.
      if (SmallestAngle(da, db, dc) < 0.35) {
        continue;
      }
      corners.insert(corners.end(), {a, b, c});
      m_scene.triangles.push_back(MakeTriangle(da, db, dc));
    }
    ASSERT_EQ(0, AddTriangles(m_mesh, corners));
    for (int i = 0; i < 30; ++i) {
      const float c[3] = {pos(rng), pos(rng), pos(rng)};
      const float r = half(rng);
      ASSERT_EQ(0, m_mesh.AddSphere(c, r, i));
      m_scene.spheres.push_back({c[0], c[1], c[2], r});
      const float b[3] = {pos(rng), pos(rng), pos(rng)};
      const float h = half(rng);
      // Cubes only, because Scene keeps a single half size for each box.
      const float hs[3] = {h, h, h};
      ASSERT_EQ(0, m_mesh.AddBox(b, hs, 100 + i));
      m_scene.boxes.push_back({b[0], b[1], b[2], h});
    }
  }

  S3DCollision m_mesh;
  Scene m_scene;
};

struct Probe {
  S3DVector p, q;
  float r;
};

// Starts reach 2 beyond the range of the shapes' positions, and each axis moves by at most 8. The
// same seed gives the same list.
std::vector<Probe> Probes(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(-12, 12), step(-8, 8);
  std::uniform_real_distribution<float> radius(0.01f, 0.8f);
  std::vector<Probe> out;
  for (int i = 0; i < count; ++i) {
    const S3DVector p{pos(rng), pos(rng), pos(rng)};
    out.push_back({p, {p.x + step(rng), p.y + step(rng), p.z + step(rng)}, radius(rng)});
  }
  return out;
}

TEST_F(CollisionRandom, OverlapAgreesWithTheReference) {
  int checked = 0;
  for (const Probe& probe : Probes(1, 10000)) {
    const Answer expected = m_scene.Overlap({probe.p.x, probe.p.y, probe.p.z}, probe.r);
    S3DCollisionQuery q;
    const bool got = m_mesh.IsColliding(probe.p, probe.r, q);
    if (expected != unsure) {
      ASSERT_EQ(expected == yes, got) << probe.p.x << " " << probe.p.y << " " << probe.p.z << " r " << probe.r;
      ++checked;
    }
  }
  EXPECT_GT(checked, 9900);
}

TEST_F(CollisionRandom, ContactAgreesWithTheReferenceOnBothPaths) {
  int checked = 0, found = 0;
  for (const Probe& probe : Probes(2, 10000)) {
    const Answer expected = m_scene.Contact({probe.p.x, probe.p.y, probe.p.z}, probe.r);
    S3DCollisionQuery plain, sse;
    bool gotPlain, gotSse;
    {
      ForcePath path(false);
      gotPlain = m_mesh.FindContact(probe.p, probe.r, plain);
    }
    {
      // Each setting has a block of its own, so the two ForcePath objects never exist at once.
      ForcePath path(true);
      gotSse = m_mesh.FindContact(probe.p, probe.r, sse);
    }
    ASSERT_EQ(gotPlain, gotSse);
    if (gotPlain) {
      ASSERT_EQ(plain.hitEntry, sse.hitEntry);
      ASSERT_EQ(plain.element, sse.element);
      // Compares the bits, so even a zero of the other sign would fail.
      ASSERT_EQ(0, std::memcmp(plain.worldPoint, sse.worldPoint, sizeof plain.worldPoint));
      const double n = std::sqrt(double(plain.worldNormal[0]) * plain.worldNormal[0] +
                                 double(plain.worldNormal[1]) * plain.worldNormal[1] +
                                 double(plain.worldNormal[2]) * plain.worldNormal[2]);
      EXPECT_NEAR(1, n, 1e-5);
      ++found;
    }
    if (expected != unsure) {
      ASSERT_EQ(expected == yes, gotPlain) << probe.p.x << " " << probe.p.y << " " << probe.p.z << " r " << probe.r;
      ++checked;
    }
  }
  EXPECT_GT(checked, 9800);
  EXPECT_GT(found, 300);
}

TEST_F(CollisionRandom, SweepFindsTheNearestHitOnBothPaths) {
  int checked = 0, hits = 0;
  for (const Probe& probe : Probes(3, 10000)) {
    const D3 s{probe.p.x, probe.p.y, probe.p.z}, e{probe.q.x, probe.q.y, probe.q.z};
    const double len = Len(e - s);
    // Starts inside a shape answer at the start; the reference leaves them out.
    if (m_scene.Overlap(s, probe.r) != no || len < 1e-3) {
      continue;
    }
    bool doubtful;
    const double expected = m_scene.Sweep(s, (e - s) * (1 / len), len, probe.r, doubtful);
    S3DCollisionQuery plain, sse;
    // Goes in as the reach of the sweep and comes out as the hit's distance, so both queries need
    // it set first.
    plain.nearestDistance = sse.nearestDistance = float(len);
    bool gotPlain, gotSse;
    {
      ForcePath path(false);
      gotPlain = m_mesh.SweepSphere(probe.p, probe.q, probe.r, plain);
    }
    {
      ForcePath path(true);
      gotSse = m_mesh.SweepSphere(probe.p, probe.q, probe.r, sse);
    }
    ASSERT_EQ(gotPlain, gotSse);
    ASSERT_EQ(plain.nearestDistance, sse.nearestDistance);
    ASSERT_EQ(plain.element, sse.element);
    // Comes after the comparison of the two paths, which has to hold for doubtful sweeps too.
    if (doubtful) {
      continue;
    }
    ++checked;
    const bool hit = expected < len;
    ASSERT_EQ(hit, gotPlain) << s.x << " " << s.y << " " << s.z << " len " << len << " ref " << expected;
    if (hit) {
      ++hits;
      ASSERT_NEAR(expected, plain.nearestDistance, 1e-5 * std::max(1.0, expected));
    }
  }
  EXPECT_GT(checked, 5000);
  EXPECT_GT(hits, 1000);
}

TEST_F(CollisionRandom, EightThreadsGiveTheSingleThreadAnswers) {
  const std::vector<Probe> probes = Probes(4, 2000);
  struct Result {
    bool overlap, contact, sweep;
    float distance;
    S3DCollisionEntry* entry;
  };
  auto run = [&](std::vector<Result>& out) {
    out.clear();
    for (const Probe& p : probes) {
      S3DCollisionQuery a, b, c;
      Result r{};
      r.overlap = m_mesh.IsColliding(p.p, p.r, a);
      r.contact = m_mesh.FindContact(p.p, p.r, b);
      // Beyond the longest possible sweep, 8√3 or about 13.9, so the reach never cuts one short.
      c.nearestDistance = 20;
      r.sweep = m_mesh.SweepSphere(p.p, p.q, p.r, c);
      r.distance = c.nearestDistance;
      r.entry = r.sweep ? c.hitEntry : b.hitEntry;
      out.push_back(r);
    }
  };
  std::vector<Result> single;
  run(single);
  // Full size before the first thread starts, so no reallocation moves a vector that a thread is
  // filling. Each thread writes to its own vector and uses its own queries; only the mesh and the
  // probes are shared.
  std::vector<std::vector<Result>> results(8);
  std::vector<std::thread> threads;
  for (auto& r : results) {
    threads.emplace_back([&run, &r] { run(r); });
  }
  for (auto& t : threads) {
    t.join();
  }
  for (const auto& r : results) {
    ASSERT_EQ(single.size(), r.size());
    for (size_t i = 0; i < r.size(); ++i) {
      ASSERT_EQ(single[i].overlap, r[i].overlap);
      ASSERT_EQ(single[i].contact, r[i].contact);
      ASSERT_EQ(single[i].sweep, r[i].sweep);
      ASSERT_EQ(single[i].distance, r[i].distance);
      ASSERT_EQ(single[i].entry, r[i].entry);
    }
  }
}

}  // namespace
