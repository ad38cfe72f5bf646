// The affine matrices of content streams: six numbers (a b c d e f) that
// compose as row vectors, so applying M and then N is M * N.
#pragma once

#include <cmath>
#include <span>

#include "pdf/object.h"

namespace qor::pdf {

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static Matrix translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

    friend Matrix operator*(const Matrix& m, const Matrix& n) {
        return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
                m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
    }

    bool finite() const { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
                                 std::isfinite(e) && std::isfinite(f); }

    void apply(double x, double y, double& outX, double& outY) const {
        outX = a * x + c * y + e;
        outY = b * x + d * y + f;
    }
};

// A number operand: "int" and "real" count, anything else is 0.
inline double numberOf(const Object& operand) { return operand.isNumber() ? operand.asNumber() : 0; }

// A matrix of six number operands, or false when they are not six numbers.
inline bool matrixOf(std::span<const Object> operands, Matrix& out) {
    if (operands.size() != 6) return false;
    for (const Object& operand : operands)
        if (!operand.isNumber()) return false;
    out = {operands[0].asNumber(), operands[1].asNumber(), operands[2].asNumber(),
           operands[3].asNumber(), operands[4].asNumber(), operands[5].asNumber()};
    return true;
}

}  // namespace qor::pdf
