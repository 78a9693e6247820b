// Every vector, matrix, quaternion, colour and Bezier routine against the
// golden table that math3d_reference.py computes from the routines'
// formulas: the edge cases and a thousand random inputs each. Doubles agree
// within 1e-12 of the value's scale, the single-precision twins within one
// unit in the last place of it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_quaternion.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/zgl_bezier_curve.h"
#include "common/zorvikgl/zgl_color.h"
#include "common/zorvikgl/zgl_color_effect.h"
#include "support/python_script.h"

namespace {

using namespace ZorvikGL;
using Values = std::vector<double>;

// Routine name -> its lines, each the inputs followed by the outputs.
using GoldenTable = std::map<std::string, std::vector<Values>>;

// Runs the reference script on the first call and keeps the parsed table for the rest of the
// process. Each output line is split at white space: the first word picks the routine, the others
// become its values in order. A blank line would file an empty entry under an empty name, which
// the size comparison in the test then catches.
const GoldenTable& Golden() {
  static const GoldenTable table = [] {
    GoldenTable t;
    std::string output;
    const int status = ZorvikTest::RunPythonScript(
        ZorvikTest::TestSourceFile("common/zorvikgl/render3d/math3d_reference.py"), {}, output);
    // This function returns a value, so a fatal ASSERT cannot be used here. A failed run is
    // recorded and parsing goes on with whatever was printed; the test's own size checks stop it
    // afterwards.
    EXPECT_EQ(status, 0) << output.substr(0, 2000);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string name, word;
      words >> name;
      Values values;
      while (words >> word) {
        // strtod also reads nan and inf, which stream extraction into a double does not reliably
        // do. A word that is no number becomes 0 without an error.
        values.push_back(std::strtod(word.c_str(), nullptr));
      }
      t[name].push_back(std::move(values));
    }
    return t;
  }();
  return table;
}

S3DVector Vector(const double* v) { return {v[0], v[1], v[2]}; }
// The table holds doubles, so the inputs of the single-precision routines are rounded to float
// here, before the routine sees them.
S3DFloatVector FloatVector(const double* v) { return {float(v[0]), float(v[1]), float(v[2])}; }
S3DMatrix Matrix(const double* v) { return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]}; }
// Fills only the three by three part, row by row: k = 5 goes to row 1, column 2. The empty braces
// zero the remaining w column, which the table does not carry.
S3DFloatMatrix FloatMatrix(const double* v) {
  S3DFloatMatrix m{};
  for (int k = 0; k < 9; ++k) {
    m.At(k / 3, k % 3) = float(v[k]);
  }
  return m;
}
// The Of overloads flatten a result in the order in which the reference must print it: x, y, z for
// vectors, row by row for matrices, q0 first for quaternions. Widening a float to double is exact,
// so no error is added before the comparison.
Values Of(const S3DVector& v) { return {v.x, v.y, v.z}; }
Values Of(const S3DFloatVector& v) { return {v.x, v.y, v.z}; }
Values Of(const S3DMatrix& m) {
  Values out;
  for (int k = 0; k < 9; ++k) {
    out.push_back(m.At(k / 3, k % 3));
  }
  return out;
}
Values Of(const S3DFloatMatrix& m) {
  Values out;
  for (int k = 0; k < 9; ++k) {
    out.push_back(m.At(k / 3, k % 3));
  }
  return out;
}
Values Of(const S3DQuaternion& q) { return {q.q0, q.q1, q.q2, q.q3}; }
Values Of(const S3DFloatQuaternion& q) { return {q.q0, q.q1, q.q2, q.q3}; }

// Reads a point count and then three coordinates per point. With a count of 4 the points start at
// in[1], in[4], in[7] and in[10], and what follows the path begins at in[13].
std::vector<S3DFloatVector> Path(const double* in) {
  std::vector<S3DFloatVector> points(static_cast<size_t>(in[0]));
  for (size_t i = 0; i < points.size(); ++i) {
    points[i] = FloatVector(in + 1 + 3 * i);
  }
  return points;
}

// One table entry: inputs tells where a line's inputs end and its expected outputs begin, and run
// calls the routine on those inputs and flattens the result. A tolerance of 0 demands equal
// values, as the packed colours need.
struct Routine {
  // The number of inputs of a line (Bezier paths: by their point count).
  std::function<size_t(const double* in)> inputs;
  std::function<Values(const double* in)> run;
  double tolerance;  // relative to max(1, |expected|)
};

constexpr double kDouble = 1e-12;
constexpr double kFloat = FLT_EPSILON;

std::function<size_t(const double*)> Fixed(size_t n) {
  return [n](const double*) { return n; };
}

// Counts the leading point count, the coordinates and the extra values after them. Four points
// with one extra value make 1 + 12 + 1 = 14 inputs. The line must hold at least its count, since
// in[0] is read here.
std::function<size_t(const double*)> PathPlus(size_t extra) {
  return [extra](const double* in) { return 1 + 3 * size_t(in[0]) + extra; };
}

const std::map<std::string, Routine>& Routines() {
  static const std::map<std::string, Routine> routines = {
      {"normalize", {Fixed(3), [](const double* in) { return Of(Vector(in).Normalize()); }, kDouble}},
      {"cross",
       {Fixed(6),
        [](const double* in) {
          S3DVector out;
          return Of(Vector(in).CrossProduct(out, Vector(in + 3)));
        },
        kDouble}},
      {"transform",
       {Fixed(12),
        [](const double* in) {
          // The vector is both source and destination, so this also covers the in-place use, where
          // writing x too early would spoil y and z.
          S3DVector v = Vector(in + 9);
          return Of(Matrix(in).TransformVector(v, v));
        },
        kDouble}},
      {"multiply",
       {Fixed(18), [](const double* in) { return Of(Matrix(in).MultiplyMatrix(Matrix(in + 9))); }, kDouble}},
      {"inverse",
       {Fixed(9),
        [](const double* in) {
          S3DMatrix m;
          return Of(m.Inverse(Matrix(in)));
        },
        kDouble}},
      {"to_direction",
       {Fixed(12),
        [](const double* in) {
          S3DMatrix m = Matrix(in);
          m.RotateToDirection(Vector(in + 9));
          return Of(m);
        },
        kDouble}},
      {"between",
       {Fixed(6),
        [](const double* in) {
          S3DMatrix m;
          m.SetRotationBetween(Vector(in), Vector(in + 3));
          return Of(m);
        },
        kDouble}},
      {"axis",
       {Fixed(5),
        [](const double* in) {
          S3DMatrix m;
          // The sine comes first and the cosine second, followed by the axis; swapping them would
          // turn by the complementary angle.
          m.SetAxisRotation(in[0], in[1], Vector(in + 2));
          return Of(m);
        },
        kDouble}},
      {"quaternion",
       {Fixed(9),
        [](const double* in) {
          S3DQuaternion q;
          q.FromMatrix(Matrix(in));
          return Of(q);
        },
        kDouble}},
      {"look_at",
       {Fixed(9),
        [](const double* in) {
          S3DMatrix m;
          S3DVector position;
          m.SetLookAt(position, Vector(in), Vector(in + 3), Vector(in + 6));
          // The nine matrix elements come first and the three of the position after them, twelve
          // outputs in all.
          Values out = Of(m);
          for (double c : Of(position)) {
            out.push_back(c);
          }
          return out;
        },
        kDouble}},
      {"fnormalize",
       {Fixed(3),
        [](const double* in) {
          S3DFloatVector out;
          return Of(FloatVector(in).NormalizeTo(out));
        },
        kFloat}},
      {"fmultiply",
       {Fixed(18),
        [](const double* in) { return Of(FloatMatrix(in).MultiplyMatrix(FloatMatrix(in + 9))); }, kFloat}},
      {"finverse",
       {Fixed(9),
        [](const double* in) {
          S3DFloatMatrix m;
          return Of(m.Inverse(FloatMatrix(in)));
        },
        kFloat}},
      {"fto_direction",
       {Fixed(12),
        [](const double* in) {
          S3DFloatMatrix m = FloatMatrix(in);
          m.RotateToDirection(FloatVector(in + 9));
          return Of(m);
        },
        kFloat}},
      {"ffrom_direction",
       {Fixed(12),
        [](const double* in) {
          S3DFloatMatrix m = FloatMatrix(in);
          m.RotateFromDirection(FloatVector(in + 9));
          return Of(m);
        },
        kFloat}},
      {"fbetween",
       {Fixed(6),
        [](const double* in) {
          S3DFloatMatrix m;
          return Of(m.SetRotationBetween(FloatVector(in), FloatVector(in + 3)));
        },
        kFloat}},
      {"faxis",
       {Fixed(5),
        [](const double* in) {
          S3DFloatMatrix m;
          // Only the axis is narrowed to float; the sine and cosine are passed as the doubles from
          // the table.
          m.SetAxisRotation(in[0], in[1], FloatVector(in + 2));
          return Of(m);
        },
        kFloat}},
      {"fquaternion",
       {Fixed(9),
        [](const double* in) {
          S3DFloatQuaternion q;
          q.FromMatrix(FloatMatrix(in));
          return Of(q);
        },
        kFloat}},
      {"fquaternion_normalize",
       {Fixed(4),
        [](const double* in) {
          S3DFloatQuaternion q{float(in[0]), float(in[1]), float(in[2]), float(in[3])};
          q.Normalize();
          return Of(q);
        },
        kFloat}},
      {"effect_apply",
       {Fixed(3),
        [](const double* in) {
          // A double holds every 32-bit integer exactly, so packed colours pass through the table
          // without loss and can be compared with tolerance 0.
          const ZGLColorEffect effect{uint32_t(in[0]), uint32_t(in[1])};
          uint32_t out;
          return Values{double(effect.Apply(out, uint32_t(in[2])))};
        },
        0}},
      {"effect_combine",
       {Fixed(4),
        [](const double* in) {
          const ZGLColorEffect effect{uint32_t(in[0]), uint32_t(in[1])}, inner{uint32_t(in[2]), uint32_t(in[3])};
          ZGLColorEffect out;
          // The inner effect acts first and this one second, so the line lists the outer pair
          // before the inner pair.
          effect.Combine(out, inner);
          return Values{double(out.rgbMul), double(out.rgbAdd)};
        },
        0}},
      {"color_from_vector",
       {Fixed(3),
        [](const double* in) {
          // All bits start set, so a byte left over from before the call would show in the result.
          uint32_t out = 0xFFFFFFFF;
          return Values{double(ZGLColor::FromVector(out, Vector(in)))};
        },
        0}},
      {"color_to_vector",
       {Fixed(1),
        [](const double* in) {
          S3DVector out;
          return Of(ZGLColor::ToVector(out, uint32_t(in[0])));
        },
        0}},
      {"bezier_segment",
       {Fixed(2),
        [](const double* in) {
          // The parameter goes in and comes back through t, rescaled to the position within the
          // segment found. With 7 points, 0.75 yields segment 1 and 0.5, and both values are
          // compared.
          double t = in[1];
          const int i = zglBezierCurveSegment(uint32_t(in[0]), &t);
          return Values{double(i), t};
        },
        kDouble}},
      {"bezier_point",
       {PathPlus(1),
        [](const double* in) {
          const auto points = Path(in);
          S3DFloatVector out{7, 7, 7};
          return Of(*zglBezierCurvePoint(points.data(), uint32_t(points.size()), in[1 + 3 * points.size()], &out));
        },
        kFloat}},
      {"bezier_segment_point",
       {PathPlus(2),
        [](const double* in) {
          const auto points = Path(in);
          const double* rest = in + 1 + 3 * points.size();
          // The sevens make an untouched result recognisable: a segment index past the path leaves
          // out as it was, so a line for that case must expect 7 7 7.
          S3DFloatVector out{7, 7, 7};
          return Of(*zglBezierSegmentPoint(points.data(), uint32_t(points.size()), rest[0], &out, int(rest[1])));
        },
        kFloat}},
      {"bezier_tangent",
       {PathPlus(1),
        [](const double* in) {
          const auto points = Path(in);
          S3DFloatVector out{7, 7, 7};
          zglBezierCurveTangent(points.data(), uint32_t(points.size()), in[1 + 3 * points.size()], &out);
          return Of(out);
        },
        kFloat}},
  };
  return routines;
}

// A NaN agrees only with another NaN. This needs its own branch because a comparison involving NaN
// is false even when both sides are NaN. The sign of a zero is not compared.
bool Agrees(double actual, double expected, double tolerance) {
  if (std::isnan(expected) || std::isnan(actual)) {
    return std::isnan(expected) && std::isnan(actual);
  }
  // The bound grows with large values but never drops below the tolerance itself: at 1e-12, an
  // expected 1000 allows 1e-9, while an expected 0.001 still allows 1e-12.
  return std::fabs(actual - expected) <= tolerance * std::max(1.0, std::fabs(expected));
}

TEST(S3DMathGolden, EveryRoutineAgreesWithTheReferenceOnEdgeAndRandomInputs) {
  const GoldenTable& golden = Golden();
  // Equal sizes here, together with finding each routine's name in the loop, prove that both sides
  // hold the same set of names.
  ASSERT_EQ(golden.size(), Routines().size()) << "the reference and the test name the same routines";
  for (const auto& [name, routine] : Routines()) {
    SCOPED_TRACE(name);
    const auto found = golden.find(name);
    ASSERT_NE(found, golden.end());
    ASSERT_GE(found->second.size(), 1000u);
    int failures = 0;
    for (size_t line = 0; line < found->second.size(); ++line) {
      const Values& values = found->second[line];
      const size_t inputs = routine.inputs(values.data());
      // At least one output must follow the inputs. The check comes before the split and the call,
      // which would otherwise read past the end of a short line or compare nothing.
      ASSERT_LT(inputs, values.size()) << "line " << line;
      const Values expected(values.begin() + long(inputs), values.end());
      const Values actual = routine.run(values.data());
      ASSERT_EQ(actual.size(), expected.size()) << "line " << line;
      for (size_t k = 0; k < expected.size(); ++k) {
        // The counter rises only on a disagreement, because && skips its right side otherwise.
        // Only the first five per routine print details; later ones are just counted.
        if (!Agrees(actual[k], expected[k], routine.tolerance) && ++failures <= 5) {
          ADD_FAILURE() << "line " << line << " output " << k << ": " << actual[k] << " against " << expected[k];
        }
      }
    }
    // Reports the full count: with 12 disagreements, five are described above and this line shows
    // 12 against 0. It is not fatal, so the remaining routines still run.
    EXPECT_EQ(failures, 0);
  }
}

}  // namespace
