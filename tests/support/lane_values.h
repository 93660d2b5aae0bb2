// Random operands for the tests that hold a kernel's builds (two doubles or
// four to a register, plain loops) bit for bit: entries of random sign over
// many orders of magnitude, some of them zero of either sign, so that the
// sums of every lane round in their own way.
#pragma once

#include <cmath>
#include <random>

namespace test_support {

class lane_values {
public:
    // Magnitudes 10^(-decades) to 10^decades; one entry in zero_one_in a
    // zero, +0 and -0 alike where signed_zeros, else +0.
    lane_values(std::mt19937& gen, double decades, int zero_one_in, bool signed_zeros)
        : gen_(gen), decades_(decades), zero_(0, zero_one_in - 1), signed_zeros_(signed_zeros) {}

    double operator()() {
        const int z = zero_(gen_);
        if (z == 0) return 0.0;
        if (z == 1 && signed_zeros_) return -0.0;
        return u_(gen_) * std::pow(10.0, decades_ * u_(gen_));
    }

private:
    std::mt19937& gen_;
    double decades_;
    std::uniform_real_distribution<double> u_{-1.0, 1.0};
    std::uniform_int_distribution<int> zero_;
    bool signed_zeros_;
};

}  // namespace test_support
