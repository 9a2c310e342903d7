// The control's arithmetic rules: round half to even, overflow instead of wrapping.
#include "progres/arith.h"

#include <cmath>
#include <limits>

namespace progres {

const char* ControlError::what() const noexcept { return com::DescribeResult(hr_); }

void RaiseOverflow() { throw ArithmeticError(com::DISP_E_OVERFLOW); }
void RaiseDivisionByZero() { throw ArithmeticError(com::DISP_E_DIVBYZERO); }

std::int32_t IntDiv32(std::int32_t a, std::int32_t b)
{
    if (b == 0) RaiseDivisionByZero();
    return ToInt32(std::int64_t(a) / b);  // INT_MIN \ -1 overflows
}

std::int32_t Mod32(std::int32_t a, std::int32_t b)
{
    if (b == 0) RaiseDivisionByZero();
    // Widened because INT_MIN % -1 is undefined in 32 bits; here it gives 0.
    return std::int32_t(std::int64_t(a) % b);
}

double Divide(double a, double b)
{
    if (b == 0) {
        // NaN / 0 counts as an overflow like 0 / 0, while 5 / 0 goes on to the division by zero.
        if (a == 0 || std::isnan(a)) RaiseOverflow();
        RaiseDivisionByZero();
    }
    const double r = a / b;
    // A finite dividend that reaches infinity, as 1e308 / 0.1 does, overflows; an infinite
    // dividend keeps its infinity.
    if (std::isinf(r) && std::isfinite(a)) RaiseOverflow();
    return r;
}

}  // namespace progres
