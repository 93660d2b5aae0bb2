// Jet-wake tower shadow of towers that follow a main body.
#pragma once

#include <memory>
#include <string>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/utils.h"
#include "utils/utils/farray.h"

// One row of a tower table: height along the tower axis above its base,
// radius (m) and drag coefficient there.
struct tsj2_sec_type {
    double z = 0.0;
    double radius = 0.0;
    double cd = 0.0;
};

struct tsj2_input_type {
    int nsec = 0;
    farray<tsj2_sec_type, 1> sec;  // rows from the base (z >= 0) to the top
    std::string tower_mbdy_link;   // name of the tower main body
};

// One tower of the model.
struct jet2_tower_type {
    std::shared_ptr<tsj2_input_type> tsj_input;  // the tower's table
    int body_nr = 0;                             // first body of the tower main body
    double time_last = 0.0;  // simulation time of the last refresh of the tower geometry (s)
    bool first_refresh = true;
    vec3 qall_ref{0.0, 0.0, 0.0};     // tower base: body frame origin at the last frame refresh
    mat33 amat_ref = utils::imat3();  // body frame rotation at the last frame refresh
    mat33 t_c2 = utils::imat3();      // centre-line orientation at its end; column 3 the tangent
    mat33 t_gt2 = utils::imat3();     // global to tower frame
    mat33 t_t2g = utils::imat3();     // tower frame to global; column 3 the tower axis
};

namespace windturb_tshadow_jet2 {

// Reads one tower's sub-block up to its "end" line into a new record;
// true when the table is complete.
bool tshadow_jet2_input(masterfile_type*& masterfile, std::shared_ptr<tsj2_input_type>& tsj_input);
// Grows the towers by one new record.
void inc_tj2v_all(farray<jet2_tower_type, 1>& tj2v_all, int& ntj2v);
void tshadow_jet2_init(jet2_tower_type& tower);
void tshadow_jet2_calc(const vec3& pos_g, const vec3& wsp_g, jet2_tower_type& tower, vec3& fact);
// Radius and drag coefficient at the height z along the axis; beyond an end
// row that row's values.
void gettower_radius_cd(double z, const tsj2_input_type& tsj_input, double& r, double& cd);

}  // namespace windturb_tshadow_jet2
