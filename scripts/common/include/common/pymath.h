#pragma once
// Numeric rules shared by every routine whose result decides where the bot
// clicks or what it logs. They follow the arithmetic of Python 3 exactly:
//  - py_round(x, n): round on the exact binary value, exact halves to even;
//  - py_mod(x, y): floating remainder with the sign of the divisor;
//  - floordiv / py_imod: integer division rounding toward minus infinity;
//  - trunc_to_int: int(x), truncation toward zero;
//  - py_round_int: round(x) to a whole number, halves to even;
//  - radians / degrees: x * (pi / 180) and x * (180 / pi);
//  - py_hypot: the two-argument hypot of Python 3.10+ (compensated sum
//    with a final correction), which can differ in the last bit from libm.
// Header-only; no state.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace pymath {

inline constexpr double pi = 3.141592653589793;

inline double radians(double x) { return x * (pi / 180.0); }
inline double degrees(double x) { return x * (180.0 / pi); }

// round(x, ndigits) for ndigits >= 0: the decimal nearest the exact binary
// value (ties to even), read back as the nearest double. Non-finite values
// come back unchanged; the sign of a zero result is kept (-0.04 -> -0.0).
inline double py_round(double x, int ndigits) {
    if (ndigits < 0) throw std::invalid_argument("py_round: negative ndigits not supported");
    if (!std::isfinite(x)) return x;
    if (ndigits > 340) return x;  // beyond every digit a double can carry
    int n = std::snprintf(nullptr, 0, "%.*f", ndigits, x);
    if (n <= 0) throw std::runtime_error("py_round: formatting failed");
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::snprintf(buf.data(), buf.size(), "%.*f", ndigits, x);
    return std::strtod(buf.data(), nullptr);
}

// int(x): truncation toward zero. NaN and infinities fail as in Python;
// values beyond long long fail with overflow_error.
inline long long trunc_to_int(double x) {
    if (std::isnan(x)) throw std::domain_error("cannot convert float NaN to integer");
    if (std::isinf(x)) throw std::overflow_error("cannot convert float infinity to integer");
    double t = std::trunc(x);
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        throw std::overflow_error("integer out of range");
    return static_cast<long long>(t);
}

// round(x) with no digits: nearest whole number, halves to even.
inline long long py_round_int(double x) {
    if (std::isnan(x)) throw std::domain_error("cannot convert float NaN to integer");
    if (std::isinf(x)) throw std::overflow_error("cannot convert float infinity to integer");
    double r = std::round(x);               // halves away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
    return trunc_to_int(r);
}

// Python's float x % y: the remainder computed exactly (fmod), moved into the
// sign of y by one addition of y. For y = 360 a tiny negative remainder may
// become exactly 360.0 after the addition.
inline double py_mod(double x, double y) {
    if (y == 0.0) throw std::domain_error("float modulo");
    double m = std::fmod(x, y);
    if (m != 0.0) {
        if ((y < 0.0) != (m < 0.0)) m += y;
    } else {
        m = std::copysign(0.0, y);
    }
    return m;
}

inline double py_mod360(double x) { return py_mod(x, 360.0); }

// Python's a // b and a % b on whole numbers (rounding toward minus infinity).
inline long long floordiv(long long a, long long b) {
    if (b == 0) throw std::domain_error("integer division or modulo by zero");
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

inline long long py_imod(long long a, long long b) {
    return a - floordiv(a, b) * b;
}

// math.floor / math.ceil to whole numbers.
inline long long floor_to_int(double x) { return trunc_to_int(std::floor(x)); }
inline long long ceil_to_int(double x) { return trunc_to_int(std::ceil(x)); }

namespace detail {
struct DoubleLength { double hi; double lo; };
inline DoubleLength dl_fast_sum(double a, double b) {
    double x = a + b;
    double y = (a - x) + b;
    return {x, y};
}
inline DoubleLength dl_mul(double x, double y) {
    double z = x * y;
    double zz = std::fma(x, y, -z);
    return {z, zz};
}
inline double vector_norm2(double a, double b, double max) {
    if (std::isinf(max)) return max;
    if (max == 0.0) return max;
    int max_e = 0;
    std::frexp(max, &max_e);
    if (max_e < -1023) {
        return DBL_MIN * vector_norm2(a / DBL_MIN, b / DBL_MIN, max / DBL_MIN);
    }
    double scale = std::ldexp(1.0, -max_e);
    double csum = 1.0, frac1 = 0.0, frac2 = 0.0;
    for (double v : {a, b}) {
        double x = v * scale;
        DoubleLength pr = dl_mul(x, x);
        DoubleLength sm = dl_fast_sum(csum, pr.hi);
        csum = sm.hi;
        frac1 += pr.lo;
        frac2 += sm.lo;
    }
    double h = std::sqrt(csum - 1.0 + (frac1 + frac2));
    DoubleLength pr = dl_mul(-h, h);
    DoubleLength sm = dl_fast_sum(csum, pr.hi);
    csum = sm.hi;
    frac1 += pr.lo;
    frac2 += sm.lo;
    double x = csum - 1.0 + (frac1 + frac2);
    h += x / (2.0 * h);
    return h / scale;
}
}  // namespace detail

// math.hypot(x, y) of Python 3.10 and later.
inline double py_hypot(double x, double y) {
    double ax = std::fabs(x), ay = std::fabs(y);
    if (std::isinf(ax) || std::isinf(ay)) return std::numeric_limits<double>::infinity();
    if (std::isnan(ax) || std::isnan(ay)) return std::numeric_limits<double>::quiet_NaN();
    return detail::vector_norm2(ax, ay, ax > ay ? ax : ay);
}

}  // namespace pymath
