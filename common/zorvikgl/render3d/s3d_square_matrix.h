// ZorvikGL::S3DSquareMatrix: a square matrix of doubles (row-major) with its
// inverse, the closed-form 4 × 4 inverse of the spline windows, and
// S3DSquareMatrix::MINOR, a view of a matrix without one row and one column.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"

namespace ZorvikGL {

class ZORVIK_API S3DSquareMatrix {
 public:
  class ZORVIK_API MINOR {
   public:
    MINOR() = default;
    MINOR(const MINOR&) = delete;
    MINOR& operator=(const MINOR&) = delete;

    // Views matrix without row leftRow and column leftColumn (a size-0 view
    // when the matrix has size 0 or either index is outside it).
    void Select(const S3DSquareMatrix& matrix, int leftRow, int leftColumn);
    // Views the whole matrix.
    void SelectWhole(const S3DSquareMatrix& matrix);
    // Sizes 1 to 3 by their explicit formulas; larger ones by elimination on
    // a copy (the same value up to rounding, without the factorial cost of
    // expanding along rows). 1 for a size-0 view.
    double Determinant() const;

    int GetSize() const { return m_nSize; }
    int GetStride() const { return m_nStride; }
    double At(int row, int column) const {
      return m_pElements[m_rowOffsets[unsigned(row)] + m_columnIndices[unsigned(column)]];
    }

   private:
    const double* m_pElements = nullptr;
    int m_nStride = 0;
    int m_nSize = 0;
    SSystem::SArray<int32_t> m_rowOffsets;     // row index × stride of each kept row
    SSystem::SArray<int32_t> m_columnIndices;  // each kept column
  };

  S3DSquareMatrix() = default;
  // A size × size matrix of zeros (size 0 when negative).
  explicit S3DSquareMatrix(int size) { SetSize(size); }

  // Resizes to size × size zeros.
  void SetSize(int size);
  int GetSize() const { return m_nSize; }
  double& At(int row, int column) { return m_elements[unsigned(row * m_nSize + column)]; }
  double At(int row, int column) const { return m_elements[unsigned(row * m_nSize + column)]; }
  const double* GetElements() const { return m_elements.GetData(); }

  // this = the inverse of matrix (which may be this). Size 1: the
  // reciprocal; sizes 2 and 3: the adjugate over the determinant; larger:
  // Gauss-Jordan elimination with partial pivoting. A singular matrix gives
  // non-finite elements (nothing checks for it).
  void SetInverse(const S3DSquareMatrix& matrix);
  // out = the inverse of the row-major 4 × 4 matrix m by its adjugate; all
  // zeros when the reciprocal of the determinant is infinite (out may be m).
  static void Inverse4(const double m[16], double out[16]);

 private:
  void InvertByAdjugate(const S3DSquareMatrix& matrix);
  void InvertByElimination(const S3DSquareMatrix& matrix);

  SSystem::SArray<double> m_elements;
  int32_t m_nSize = 0;
};

}  // namespace ZorvikGL
