/*
 * Holds the one instance of the model, controller, input and sensor variables that the header
 * declares extern, so code that includes the header shares this state. The initial values are
 * those of an empty model: zero counts, false flags and default-constructed arrays. reset_state
 * puts the same values back, which lets another model be read in the same process without remains
 * of the previous one.
 */
#include "model_data.h"

namespace model_data {

farray<model_substructure_type, 1> substructure;
farray<global_dof_type, 1> global_dof_data;
int ndofs_global = 0;
int idof_gen_global = 0;
int idof_pitch_global = 0;
int idof_yaw_global = 0;
int ibody_tower_top = 0;
double nac_l = 0.0;
double sft_l = 0.0;
bool upwind_turbine = false;

bool is_controller = false;
bool is_cyclic_controller = false;
bool is_io = false;
bool is_pitch = false;
bool is_omega = false;
bool is_yaw = false;

double rho = 0.0;
int nopstate = 0;
bool is_user_defined_controller = false;

double a1coef = 0.0;
double a2coef = 0.0;
double b1coef = 0.0;
double b2coef = 0.0;
double taupre = 0.0;
double taubly = 0.0;

double a_nw = 0.0;
double k0_nw = 0.0;
double k1_nw = 0.0;
double k2_nw = 0.0;
double k3_nw = 0.0;
double a_fw = 0.0;
double k0_fw = 0.0;
double k1_fw = 0.0;
double k2_fw = 0.0;
double k3_fw = 0.0;

// No initialiser is written here, so the starting values come from the types themselves;
// reset_state gets them again from an empty-brace temporary.
pi_pitch_controller_type pi_pitch_controller;
pi_torque_controller_type pi_torque_controller;
pi_cyclic_controller_type pi_cyclic_controller;

farray<sub_system_type, 1> sub_system;
int nsub_system = 0;

farray<beta_input_type, 1> beta_input;
int nbeta_inputs = 0;
farray<load_input_type, 1> f_input;
int nf_inputs = 0;
farray<load_input_type, 1> m_input;
int nm_inputs = 0;
farray<esys_force_input_type, 1> esys_force_input;
int nesys_force_input = 0;
farray<bearing_input_type, 1> b_input;
int nb_inputs = 0;

farray<state_output_type, 1> s_output;
int ns_outputs = 0;
farray<vector_output_type, 1> f_output;
int nf_outputs = 0;
farray<vector_output_type, 1> m_output;
int nm_outputs = 0;
farray<bearing_output_type, 1> b_output;
int nb_outputs = 0;

// Works by plain assignment, one for each definition above. A variable added to the module needs
// its own assignment here too, or it keeps the value of the previous model after a reset.
void reset_state() {
    substructure = farray<model_substructure_type, 1>{};
    global_dof_data = farray<global_dof_type, 1>{};
    ndofs_global = idof_gen_global = idof_pitch_global = idof_yaw_global = ibody_tower_top = 0;
    nac_l = sft_l = 0.0;
    upwind_turbine = false;
    is_controller = is_cyclic_controller = is_io = is_pitch = is_omega = is_yaw = false;
    rho = 0.0;
    nopstate = 0;
    is_user_defined_controller = false;
    a1coef = a2coef = b1coef = b2coef = taupre = taubly = 0.0;
    a_nw = k0_nw = k1_nw = k2_nw = k3_nw = 0.0;
    a_fw = k0_fw = k1_fw = k2_fw = k3_fw = 0.0;
    pi_pitch_controller = pi_pitch_controller_type{};
    pi_torque_controller = pi_torque_controller_type{};
    pi_cyclic_controller = pi_cyclic_controller_type{};
    sub_system = farray<sub_system_type, 1>{};
    // Count and array are cleared together, because records 1 to nsub_system count as in use: a
    // count of 3 left over would send a loop into records that the new array doesn't hold.
    nsub_system = 0;
    beta_input = farray<beta_input_type, 1>{};
    f_input = farray<load_input_type, 1>{};
    m_input = farray<load_input_type, 1>{};
    esys_force_input = farray<esys_force_input_type, 1>{};
    b_input = farray<bearing_input_type, 1>{};
    nbeta_inputs = nf_inputs = nm_inputs = nesys_force_input = nb_inputs = 0;
    s_output = farray<state_output_type, 1>{};
    f_output = farray<vector_output_type, 1>{};
    m_output = farray<vector_output_type, 1>{};
    b_output = farray<bearing_output_type, 1>{};
    // The sensor counts follow the same rule as the input counts above: zero as soon as their
    // arrays are emptied.
    ns_outputs = nf_outputs = nm_outputs = nb_outputs = 0;
}

}  // namespace model_data
