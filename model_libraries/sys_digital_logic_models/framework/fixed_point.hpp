// Quantisation of a fixed-point input by the number format the host reports.
#pragma once

namespace kerno::tovar {

// The five ints in the order host callback 2 fills them.
struct fixed_point_format {
    int word_length;
    int fraction_length;
    int overflow_mode;   // 0 wrap, 1 saturate, anything else: zero
    int rounding_mode;   // 0 floor, 1 nearest (ties up), 2 toward zero, else floor
    int signedness;      // 0 signed, 1 unsigned, anything else: range [0, 0]
};

struct fixed_point_value {
    int word_length;
    int fraction_length;
    double value;  // the stored integer, or an overflow result (not always whole)
    int overflow_mode;
    int rounding_mode;
    int signedness;

    // The real number represented: value * 2^-fraction_length.
    double as_real() const;
};

fixed_point_value to_fixed_point(int word_length, int fraction_length, double value,
                                 int overflow_mode, int rounding_mode, int signedness);

// Result of overflow_mode for a scaled value s outside the format's range.
double apply_overflow(int word_length, double s, int overflow_mode, int signedness);

}  // namespace kerno::tovar
