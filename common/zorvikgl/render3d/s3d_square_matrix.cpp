/*
 * Inverts square matrices of doubles and takes determinants, with the method chosen by size.
 * SetInverse handles size 1 itself, sends other sizes up to 3 to the adjugate, which reads the
 * whole matrix and then one minor per element through MINOR, and sends larger ones to Gauss-Jordan
 * elimination. A MINOR copies no elements: it holds a pointer into the matrix plus index tables,
 * so the matrix must stay alive and keep its size while the view is read. Both private inverses
 * build a separate result and move it in last, which lets a matrix be inverted into itself.
 * Inverse4 works alone on plain arrays.
 */
#include "common/zorvikgl/render3d/s3d_square_matrix.h"

#include <cmath>
#include <utility>
#include <vector>

namespace ZorvikGL {

namespace {

// Determinant of a size × size row-major copy by elimination with partial
// pivoting (the copy is destroyed).
double EliminationDeterminant(std::vector<double>& a, int size) {
  // The result is the product of the pivots, negated once per row swap. For rows (0, 2) and (3, 4)
  // the swap makes det -1, then the pivots 3 and 2 give -6, which equals 0·4 - 2·3.
  double det = 1.0;
  for (int k = 0; k < size; ++k) {
    int pivot = k;
    for (int r = k + 1; r < size; ++r) {
      if (std::fabs(a[size_t(r * size + k)]) > std::fabs(a[size_t(pivot * size + k)])) {
        pivot = r;
      }
    }
    // The pivot is the largest entry left in the column, so zero here means the whole rest of the
    // column is zero: the determinant is 0, and the division by p below is never reached.
    if (a[size_t(pivot * size + k)] == 0.0) {
      return 0.0;
    }
    if (pivot != k) {
      for (int c = k; c < size; ++c) {
        std::swap(a[size_t(k * size + c)], a[size_t(pivot * size + c)]);
      }
      det = -det;
    }
    const double p = a[size_t(k * size + k)];
    det *= p;
    for (int r = k + 1; r < size; ++r) {
      const double f = a[size_t(r * size + k)] / p;
      // Starts right of the pivot column: the entries below the pivot are not cleared, because no
      // later step reads them.
      for (int c = k + 1; c < size; ++c) {
        a[size_t(r * size + c)] -= f * a[size_t(k * size + c)];
      }
    }
  }
  return det;
}

}  // namespace

void S3DSquareMatrix::MINOR::Select(const S3DSquareMatrix& matrix, int leftRow, int leftColumn) {
  const int full = matrix.GetSize();
  const bool inside = leftRow >= 0 && leftRow < full && leftColumn >= 0 && leftColumn < full;
  m_pElements = matrix.GetElements();
  m_nStride = full;
  m_nSize = inside ? full - 1 : 0;
  m_rowOffsets.SetLength(unsigned(m_nSize));
  m_columnIndices.SetLength(unsigned(m_nSize));
  for (int i = 0, row = 0, column = 0; i < m_nSize; ++i, ++row, ++column) {
    // Steps over the left-out row once; after that row is past leftRow and the test fails. With
    // full 4 and leftRow 1, the kept rows are 0, 2 and 3, stored as offsets 0, 8 and 12.
    row += row == leftRow;
    column += column == leftColumn;
    m_rowOffsets[unsigned(i)] = row * full;
    m_columnIndices[unsigned(i)] = column;
  }
}

void S3DSquareMatrix::MINOR::SelectWhole(const S3DSquareMatrix& matrix) {
  const int size = matrix.GetSize();
  m_pElements = matrix.GetElements();
  m_nStride = size;
  m_nSize = size;
  m_rowOffsets.SetLength(unsigned(size));
  m_columnIndices.SetLength(unsigned(size));
  for (int i = 0; i < size; ++i) {
    m_rowOffsets[unsigned(i)] = i * size;
    m_columnIndices[unsigned(i)] = i;
  }
}

double S3DSquareMatrix::MINOR::Determinant() const {
  switch (m_nSize) {
    case 0:
      // The empty product, so inverting a size-0 matrix divides by nothing and yields another
      // size-0 matrix.
      return 1.0;
    case 1:
      return At(0, 0);
    case 2:
      return At(0, 0) * At(1, 1) - At(0, 1) * At(1, 0);
    case 3:
      return At(0, 0) * (At(1, 1) * At(2, 2) - At(1, 2) * At(2, 1)) -
             At(0, 1) * (At(1, 0) * At(2, 2) - At(1, 2) * At(2, 0)) +
             At(0, 2) * (At(1, 0) * At(2, 1) - At(1, 1) * At(2, 0));
    default:
      break;
  }
  std::vector<double> copy(size_t(m_nSize) * size_t(m_nSize));
  for (int r = 0; r < m_nSize; ++r) {
    for (int c = 0; c < m_nSize; ++c) {
      copy[size_t(r * m_nSize + c)] = At(r, c);
    }
  }
  return EliminationDeterminant(copy, m_nSize);
}

void S3DSquareMatrix::SetSize(int size) {
  m_nSize = size > 0 ? size : 0;
  // Emptied first so that no old element is carried into the new size; InvertByElimination writes
  // only the ones of its identity and counts on zeros elsewhere.
  m_elements.SetLength(0);
  m_elements.SetLength(unsigned(m_nSize) * unsigned(m_nSize));
}

void S3DSquareMatrix::SetInverse(const S3DSquareMatrix& matrix) {
  if (matrix.GetSize() == 1) {
    // Read before SetSize, which would wipe the element when matrix is this object.
    const double element = matrix.At(0, 0);
    SetSize(1);
    At(0, 0) = 1.0 / element;
    return;
  }
  if (matrix.GetSize() <= 3) {
    InvertByAdjugate(matrix);
    return;
  }
  InvertByElimination(matrix);
}

void S3DSquareMatrix::InvertByAdjugate(const S3DSquareMatrix& matrix) {
  const int size = matrix.GetSize();
  MINOR whole;
  whole.SelectWhole(matrix);
  const double d = whole.Determinant();
  S3DSquareMatrix result(size);
  MINOR minor;
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      // Row j and column i are left out for element (i, j), which does the transposing of the
      // adjugate. For rows (4, 7) and (2, 6), d is 10, and element (0, 1) leaves out row 1 and
      // column 0, keeps 7 and becomes -0.7.
      minor.Select(matrix, j, i);
      const double sign = (i + j) % 2 == 0 ? 1.0 : -1.0;
      result.At(i, j) = sign * minor.Determinant() / d;
    }
  }
  *this = std::move(result);
}

void S3DSquareMatrix::InvertByElimination(const S3DSquareMatrix& matrix) {
  const int n = matrix.GetSize();
  // Row operations turn this working copy into the identity, and the same operations on result,
  // which starts as the identity, turn it into the inverse.
  std::vector<double> a(matrix.GetElements(), matrix.GetElements() + size_t(n) * size_t(n));
  S3DSquareMatrix result(n);
  for (int i = 0; i < n; ++i) {
    result.At(i, i) = 1.0;
  }
  for (int k = 0; k < n; ++k) {
    int pivot = k;
    for (int r = k + 1; r < n; ++r) {
      if (std::fabs(a[size_t(r * n + k)]) > std::fabs(a[size_t(pivot * n + k)])) {
        pivot = r;
      }
    }
    if (pivot != k) {
      // Whole rows are swapped, since result can hold non-zero values in columns left of k.
      for (int c = 0; c < n; ++c) {
        std::swap(a[size_t(k * n + c)], a[size_t(pivot * n + c)]);
        std::swap(result.At(k, c), result.At(pivot, c));
      }
    }
    const double inv = 1.0 / a[size_t(k * n + k)];
    for (int c = 0; c < n; ++c) {
      a[size_t(k * n + c)] *= inv;
      result.At(k, c) *= inv;
    }
    for (int r = 0; r < n; ++r) {
      // Taken out before the inner loop, which overwrites this very entry when c reaches k.
      const double f = a[size_t(r * n + k)];
      if (r == k || f == 0.0) {
        continue;
      }
      for (int c = 0; c < n; ++c) {
        a[size_t(r * n + c)] -= f * a[size_t(k * n + c)];
        result.At(r, c) -= f * result.At(k, c);
      }
    }
  }
  *this = std::move(result);
}

void S3DSquareMatrix::Inverse4(const double m[16], double out[16]) {
  // 2 × 2 determinants of the top two rows (s) and the bottom two rows (c),
  // over the column pairs 01, 02, 03, 12, 13, 23.
  const double s0 = m[0] * m[5] - m[1] * m[4];
  const double s1 = m[0] * m[6] - m[2] * m[4];
  const double s2 = m[0] * m[7] - m[3] * m[4];
  const double s3 = m[1] * m[6] - m[2] * m[5];
  const double s4 = m[1] * m[7] - m[3] * m[5];
  const double s5 = m[2] * m[7] - m[3] * m[6];
  const double c0 = m[8] * m[13] - m[9] * m[12];
  const double c1 = m[8] * m[14] - m[10] * m[12];
  const double c2 = m[8] * m[15] - m[11] * m[12];
  const double c3 = m[9] * m[14] - m[10] * m[13];
  const double c4 = m[9] * m[15] - m[11] * m[13];
  const double c5 = m[10] * m[15] - m[11] * m[14];
  const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  double r = 1.0 / det;
  // Catches a determinant of zero and also one so tiny that its reciprocal overflows, such as
  // 1e-309.
  if (std::isinf(r)) {
    r = 0.0;
  }
  // All sixteen values are finished in a local array before out is written, because out may be the
  // array still being read. For a diagonal of 2, 4, 5, 10, s0 is 8, c5 is 50 and det is 400, so
  // the first element is 4 · 50 / 400 = 0.5.
  const double a[16] = {
      (m[5] * c5 - m[6] * c4 + m[7] * c3) * r,   (-m[1] * c5 + m[2] * c4 - m[3] * c3) * r,
      (m[13] * s5 - m[14] * s4 + m[15] * s3) * r, (-m[9] * s5 + m[10] * s4 - m[11] * s3) * r,
      (-m[4] * c5 + m[6] * c2 - m[7] * c1) * r,  (m[0] * c5 - m[2] * c2 + m[3] * c1) * r,
      (-m[12] * s5 + m[14] * s2 - m[15] * s1) * r, (m[8] * s5 - m[10] * s2 + m[11] * s1) * r,
      (m[4] * c4 - m[5] * c2 + m[7] * c0) * r,   (-m[0] * c4 + m[1] * c2 - m[3] * c0) * r,
      (m[12] * s4 - m[13] * s2 + m[15] * s0) * r, (-m[8] * s4 + m[9] * s2 - m[11] * s0) * r,
      (-m[4] * c3 + m[5] * c1 - m[6] * c0) * r,  (m[0] * c3 - m[1] * c1 + m[2] * c0) * r,
      (-m[12] * s3 + m[13] * s1 - m[14] * s0) * r, (m[8] * s3 - m[9] * s1 + m[10] * s0) * r,
  };
  for (int i = 0; i < 16; ++i) {
    out[i] = a[i];
  }
}

}  // namespace ZorvikGL
