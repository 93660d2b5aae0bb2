// Records of a Mann turbulence box: the input record read from the model
// file, the generation settings of a box synthesised on demand, and the
// run-time state of the scaling and the look-up buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "utils/utils/farray.h"

namespace windturb_mann {

// The synthesis procedure of the box generator library: point counts, box
// lengths, spectral level alpha*eps^(2/3), length scale, shear distortion,
// high-frequency switch (-1 on, 0 off), seed, and the work array it fills.
using generator_procedure_type = void (*)(std::int64_t nx, std::int64_t ny, std::int64_t nz, float lx, float ly,
                                          float lz, float alpha_eps, float length_scale, float gamma,
                                          std::int32_t high_freq_comp, std::int32_t seed, float* data);

}  // namespace windturb_mann

// How a missing box is synthesised.
struct create_turb_parameters_type {
    float length_scale = 0.0f;  // turbulence length scale L (m)
    float gamma = 0.0f;         // shear distortion
    int seed = 0;
    bool high_freq_comp = false;
    float alpha_eps = 0.0f;  // spectral level alpha*eps^(2/3)
    std::string generator_library = "Fieldsynthlib.so";
    std::intptr_t library_handle = 0;
    windturb_mann::generator_procedure_type generator_procedure = nullptr;
};

struct mann_input_type {
    fixed_array<std::string, 3> windfilename{"dummy_u.dat", "dummy_v.dat", "dummy_w.dat"};
    fixed_array<std::int64_t, 3> box_points{};  // nx, ny, nz
    vec3 box_spacing{};                         // dx, dy, dz (m)
    std::optional<double> std_scale_u;
    std::optional<double> std_scale_v;
    std::optional<double> std_scale_w;
    std::optional<double> factor_scale_u;
    std::optional<double> factor_scale_v;
    std::optional<double> factor_scale_w;
    int scaling_method = 1;  // 1 centre line in time, 2 whole box in space
    int dont_scale = 0;      // 1: the turbulence scalings are bypassed
    fixed_array<int, 3> buffer_unit{};
    fixed_array<bool, 3> turbcomp_exist{};
    bool reverse_mann_box = true;
    std::shared_ptr<create_turb_parameters_type> ctp;
};

struct mann_runtime_type {
    farray<float, 1> data;  // generator work array, only during a generation
    farray<float, 1> aa;    // one component in file order, only while files are written
    vec3 scale_factor{};
    vec3 turb_mean_level{};
    double buffer_start = 0.0;     // box plane held in buffer plane 1
    farray<double, 4> buffer;      // (3, buffer_planes, buffer_ny, buffer_nz)
    farray<double, 1> xdata;
    farray<double, 1> ydata;
    farray<double, 1> zdata;
    int buffer_planes = 0;
    int buffer_ny = 0;
    int buffer_nz = 0;
    vec3 var_target{};
    bool refill_needed = true;
    bool whole_box_buffered = false;
};
