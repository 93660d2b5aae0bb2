// Records of the analysis settings that the analysis block of the model file
// fills: iteration limits of the steady state, the controller parameters and
// its block diagram, the substructure definitions, the flap linearisation
// range, and the system inputs and sensors of the controller sub-block.
// Texts hold the trimmed text; the reader cuts them at the field widths given
// in the comments where a file or a C interface needs the width.
#pragma once

#include <string>

#include "farray.h"

// Limits of the BEM, steady-state and optimal-operation iterations
// (system_data::steady_state_convergence_limits).
struct convergence_limits_type {
    double bem_tolerance = 1.0e-6;     // tolerance of the induction iteration
    int bem_max_iterations = 10000;    // maximum number of induction iterations
    double bem_relaxation = 0.02;      // weight of the newly computed induction
    double steady_tolerance = 1.0e-5;  // tolerance of the iteration with blade deflection
    int steady_max_iterations = 500;   // maximum of the outer and of the inner iterations
    double steady_relaxation = 0.0;    // relaxation of the deflection update (0: none)
    double optimal_search_width = 10.0;  // half-width of the first search interval
    double optimal_pitch_width = 5.0;    // half-width of the pitch search interval [deg]
    double optimal_tolerance = 1.0e-9;   // tolerance of the one-dimensional minimisation
};

// Generator torque PI controller (model_data::pi_torque_controller), units as written.
struct pi_torque_controller_type {
    double kp = 0.0;          // proportional gain, region 2 [Nm/(rad/s)]
    double ki = 0.0;          // integral gain, region 2 [Nm/rad]
    double k = 0.0;           // torque constant of region 1 [Nm/(rad/s)^2]
    int full_load_mode = 0;   // 0: constant torque above rated; otherwise constant power
};

// Collective pitch PI controller (model_data::pi_pitch_controller), units as written.
struct pi_pitch_controller_type {
    double kp = 0.0;   // proportional gain above rated [rad/(rad/s)]
    double ki = 0.0;   // integral gain above rated [rad/rad]
    double kp2 = 0.0;  // additional proportional gain of rotor-speed gain scheduling
    double ko1 = 0.0;  // linear coefficient of the schedule of kp2 [deg]
    double ko2 = 0.0;  // quadratic coefficient of the schedule of kp2 [deg^2]
    double k1 = 0.0;   // linear coefficient of the schedule of kp and ki [deg]
    double k2 = 0.0;   // quadratic coefficient of the schedule of kp and ki [deg^2]
};

// Cyclic pitch controller (model_data::pi_cyclic_controller), units as written.
struct pi_cyclic_controller_type {
    double phase = 0.0;             // [deg]
    double kp = 0.0;                // proportional gain [deg/MNm]
    double ki = 0.0;                // integral gain [deg/MNm]
    double offset_angle = 0.0;      // [deg]
    double filter_frequency = 0.0;  // second-order filter [Hz]
    double filter_damping = 0.0;    // damping ratio of that filter
};

// Connection tables of one block of the controller diagram: input or output k
// (1 to 20) in controller operating region r (0 to 3).
inline constexpr int sub_system_max_ports = 20;
inline constexpr int sub_system_max_region = 3;

template <class T>
farray<T, 2> sub_system_port_table() {
    farray<T, 2> a;
    a.allocate(bnd{1, sub_system_max_ports}, bnd{0, sub_system_max_region});
    return a;
}

// One block of the controller block diagram (model_data::sub_system).
struct sub_system_type {
    fixed_array<double, 4> parameters;  // the block's parameters, by type
    farray<int, 2> ix;                  // positions of the states, per state and region (made when needed)
    farray<int, 2> iy;                  // positions of the outputs, per output and region
    farray<int, 2> iu;                  // positions of the inputs, per input and region
    int nx = 0;                         // number of states
    int ny = 0;                         // number of outputs
    int nu = 0;                         // number of inputs
    farray<int, 2> input_sysno = sub_system_port_table<int>();            // feeding block number, 0 none
    farray<int, 2> input_portno = sub_system_port_table<int>();           // output of the feeding block, or external input
    farray<std::string, 2> input_sysname = sub_system_port_table<std::string>();  // feeding block's name (64), empty: external
    farray<int, 2> output_portno = sub_system_port_table<int>();          // controller output driven, 0 none
    std::string type_name;    // block type (64): "pi_pitch_col", "integrator", "lowpass_filter1", ...
    std::string system_name;  // the block's own name (64)
};

// Main bodies, target logarithmic decrements and actuator of one substructure
// as the analysis block defines them.
struct substructure_type {
    int nnames = 0;                       // names in use, 0 to 10
    fixed_array<std::string, 10> names;   // main-body names (256 each)
    int nlog_decrements = 0;              // values of the last "log_decrements" line
    farray<double, 1> log_decrements;     // target logarithmic decrements (not made until given)
    std::string actuator_name;            // bearing1 driven through a second-order actuator (256)
    double actuator_freq = 12.0;          // natural frequency of the actuator [Hz]
    double actuator_damping = 0.7;        // damping ratio of the actuator
};

// Flap linearisation settings.
struct ateflap_lin_type {
    fixed_array<double, 2> beta_lin_range{-10.0, 10.0};  // flap-angle range of the gradient fit
    int save_gradflaps = 0;                                // 1 or more: write the fitted gradients
};

// Moment input on a bearing (model_data::b_input).
struct bearing_input_type {
    std::string bearing_kind;  // "bearing1" or "bearing2" (16)
    std::string bearing_name;  // (64)
    std::string mbc_option;    // multi-blade coordinate option word (16)
    int global_dof = 0;        // running number over the model of the named bearing (its ibear_global)
    int mbc_code = 0;          // 0 collective, 1 cosine, 2 sine
    int input_no = 0;          // the record's input number
};

// Force input on a degree of freedom of the external systems (model_data::esys_force_input).
struct esys_force_input_type {
    std::string esys_name;  // external-system name (64)
    int esys_dof = 0;       // external-system DOF on which the force acts
    int input_no = 0;       // the record's input number
};

// Force or moment input on a main-body element (model_data::f_input, model_data::m_input).
struct load_input_type {
    std::string mbdy_name;          // (64)
    std::string coordinate_system;  // "local", the main body's name, or other (64); then as resolved
    std::string coordinate_system_read;  // the word as read, kept by the model translation
    std::string mbc_option;         // (16)
    int global_dof = 0;             // global DOF on which the input acts
    int element = 0;                // element number on the main body
    int component = 0;              // direction 1, 2 or 3
    int mbc_code = 0;               // 0 collective, 1 cosine, 2 sine
    int input_no = 0;               // the record's input number
};

// Flap-angle input (model_data::beta_input).
struct beta_input_type {
    std::string mbc_option;  // "no", "collective", "cosine" or "sine" (16)
    int input_no = 0;        // the record's input number
    int mbc_code = 0;        // 0 collective, 1 cosine, 2 sine
    int flap_no = 0;         // flap section number
    int flap_column = 0;     // number of flap sections x mbc_code + flap_no
};

// Bearing sensor (model_data::b_output).
struct bearing_output_type {
    std::string bearing_kind;  // "bearing1" or "bearing2" (16)
    std::string bearing_name;  // (64)
    std::string mbc_option;    // (16)
    int global_dof = 0;        // global DOF of the bearing rotation
    int substructure_no = 0;   // 1 ground-fixed, 2 rotating axisymmetric, 3 rotating three-bladed
    int body_no = 0;           // body of that substructure holding the bearing
    int bearing_no = 0;        // bearing within that body
    int mbc_code = 0;          // 0 collective, 1 cosine, 2 sine
    int unit_code = 0;         // unit selection 1 to 5
    int component = 0;         // 1 angle, 2 angular speed
    int sensor_no = 0;         // the record's sensor number
    double scale = 0.0;        // factor of the unit selection
};

// Component of a force or moment vector sensor (model_data::f_output, model_data::m_output).
struct vector_output_type {
    std::string mbdy_name;          // (64)
    std::string mbc_option;         // (16)
    std::string coordinate_system;  // (64) as read, then as resolved by the model translation
    std::string coordinate_system_read;  // the word as read, kept by the model translation
    int substructure_no = 0;
    int mbdy_no = 0;    // position of the main body in the substructure's list
    int element = 0;
    int node = 0;       // 1 first, 2 second node of the element
    int component = 0;  // 1, 2, 3: x, y, z
    int mbc_code = 0;
    int sensor_no = 0;
};

// Component of a main-body state sensor (model_data::s_output).
struct state_output_type {
    std::string mbdy_name;          // (64)
    std::string mbc_option;         // (16)
    std::string coordinate_system;  // (64) as read, then as resolved by the model translation
    std::string coordinate_system_read;  // the word as read, kept by the model translation
    int substructure_no = 0;
    int mbdy_no = 0;
    int element = 0;
    int component = 0;   // 1, 2, 3
    int mbc_code = 0;
    int sensor_no = 0;
    int state_kind = 0;  // 1 position, 2 velocity, 3 acceleration, 4 Euler angles
    double relative_position = 0.0;  // position of the point along the element
};
