// The control's arithmetic rules.
//
// Fractions become integers by rounding to the nearest, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4), and fail with an overflow when the result does not fit the target width. 32-bit
// integer arithmetic fails with an overflow instead of wrapping. Division in double precision
// fails with a division by zero (with an overflow when the dividend is zero as well).
//
// A failure throws ArithmeticError; the operation that contains it is abandoned and the error goes
// back to the caller (a dispatch caller gets its result code).
#pragma once

#include "progres/com/com.h"

#include <cmath>
#include <cstdint>
#include <exception>

namespace progres {

// A failure of an operation of the control, carrying its result code for a dispatch caller.
class ControlError : public std::exception {
public:
    explicit ControlError(com::HRESULT hr) : hr_(hr) {}
    com::HRESULT result() const { return hr_; }
    const char* what() const noexcept override;

private:
    com::HRESULT hr_;
};

// An overflow or a division by zero.
class ArithmeticError : public ControlError {
public:
    using ControlError::ControlError;
};

[[noreturn]] void RaiseOverflow();
[[noreturn]] void RaiseDivisionByZero();

// Round half to even, then narrow; overflow outside the range (or for NaN).
double RoundHalfEven(double value);  // no narrowing
std::int32_t RoundToInt32(double value);
std::int16_t RoundToInt16(double value);

// Narrowing of an integer.
std::int16_t ToInt16(std::int64_t value);
std::int32_t ToInt32(std::int64_t value);

// 32-bit integer arithmetic that fails instead of wrapping.
std::int32_t Add32(std::int32_t a, std::int32_t b);
std::int32_t Sub32(std::int32_t a, std::int32_t b);
std::int32_t Mul32(std::int32_t a, std::int32_t b);
// Integer division truncating toward zero (\) and its remainder (mod, sign of the dividend);
// division by zero fails.
std::int32_t IntDiv32(std::int32_t a, std::int32_t b);
std::int32_t Mod32(std::int32_t a, std::int32_t b);

// a / b in double precision with the failure rules above.
double Divide(double a, double b);

// ---- the small ones inline: they sit in every drawing loop ------------------------------------

inline double RoundHalfEven(double value)
{
    // Adding and taking away 1.5 * 2^52 leaves the nearest integer, halves to even, in the
    // default rounding mode, for every |value| below 2^51; the rest goes the long way.
    constexpr double kShift = 6755399441055744.0;
    if (value > -2251799813685248.0 && value < 2251799813685248.0) return (value + kShift) - kShift;
    return std::nearbyint(value);
}

inline std::int32_t RoundToInt32(double value)
{
    const double r = RoundHalfEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) [[unlikely]]
        RaiseOverflow();
    return std::int32_t(r);
}

inline std::int16_t RoundToInt16(double value)
{
    const double r = RoundHalfEven(value);
    if (!(r >= -32768.0 && r <= 32767.0)) [[unlikely]]
        RaiseOverflow();
    return std::int16_t(r);
}

inline std::int16_t ToInt16(std::int64_t value)
{
    if (value < -32768 || value > 32767) [[unlikely]]
        RaiseOverflow();
    return std::int16_t(value);
}

inline std::int32_t ToInt32(std::int64_t value)
{
    if (value < -2147483648LL || value > 2147483647LL) [[unlikely]]
        RaiseOverflow();
    return std::int32_t(value);
}

inline std::int32_t Add32(std::int32_t a, std::int32_t b) { return ToInt32(std::int64_t(a) + b); }
inline std::int32_t Sub32(std::int32_t a, std::int32_t b) { return ToInt32(std::int64_t(a) - b); }
inline std::int32_t Mul32(std::int32_t a, std::int32_t b) { return ToInt32(std::int64_t(a) * b); }

}  // namespace progres
