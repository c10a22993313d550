// One value read from an input port: real, complex or fixed-point.  The
// payload lives inside the object, so reading an input allocates nothing.
#pragma once

#include "framework/fixed_point.hpp"
#include "framework/host_callback_table.hpp"

namespace kerno::tovar {

class port_value {
public:
    enum kind_code : int { real_kind = 0, complex_kind = 1, fixed_point_kind = 2 };

    explicit port_value(double real) : kind_(real_kind), real_(real) {}
    explicit port_value(complex_pair complex) : kind_(complex_kind), complex_(complex) {}
    explicit port_value(const fixed_point_value& fixed) : kind_(fixed_point_kind), fixed_(fixed) {}

    // Made once by read_input, used once: never copied.
    port_value(const port_value&) = delete;
    port_value& operator=(const port_value&) = delete;

    int kind() const { return kind_; }

    // What the models compare with 0.5: the real part of a complex value and
    // the represented number of a fixed-point value.
    double as_real() const {
        switch (kind_) {
            case real_kind:
                return real_;
            case complex_kind:
                return complex_.real;
            default:
                return fixed_.as_real();
        }
    }

    complex_pair as_complex() const { return kind_ == complex_kind ? complex_ : complex_pair{as_real(), 0.0}; }
    const fixed_point_value* as_fixed_point() const { return kind_ == fixed_point_kind ? &fixed_ : nullptr; }

private:
    int kind_;
    union {
        double real_;
        complex_pair complex_;
        fixed_point_value fixed_;
    };
};

}  // namespace kerno::tovar
