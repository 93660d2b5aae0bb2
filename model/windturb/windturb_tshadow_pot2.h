// Potential-flow tower shadow of towers that follow a main body.
#pragma once

#include <memory>
#include <string>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/utils.h"
#include "model/windturb/windturb_tshadow_pot.h"
#include "utils/utils/farray.h"

// The table of one tower: rows upwards along the tower axis from the frame
// origin of the tower main body's first body.
struct tsp2_input_type {
    int nsec = 0;
    farray<tsp_sec_type, 1> sec;  // rows from the lowest (z >= 0) to the top
    std::string tower_mbdy_link;  // name of the tower main body
};

// One tower of the model.
struct pot2_tower_type {
    std::shared_ptr<tsp2_input_type> tsp_input;  // the tower's table
    int body_nr = 0;                             // first body of the tower main body
    double time_last = 0.0;  // simulation time of the last refresh of the tower geometry (s)
    bool first_refresh = true;
    vec3 qall_ref{0.0, 0.0, 0.0};     // body frame origin at the last frame refresh
    mat33 amat_ref = utils::imat3();  // body frame rotation at the last frame refresh
    mat33 t_c2 = utils::imat3();      // centre-line orientation at its end; column 3 the tangent
    mat33 t_t2g = utils::imat3();     // tower frame to global; column 3 the tower axis
    mat33 t_gt2 = utils::imat3();     // global to tower frame
};

// A query point seen from a tower on a main body. T3 is the tower frame
// turned about the tower axis so that the wind across the axis points along
// its +y axis. Beyond an end row of the table (z above the top row or below
// the first) the shadow is rounded about that end's axis point: its height,
// the distance from it and the angle phi of the turn towards the point;
// within the table the point's own height and phi 0.
struct tower_point_type {
    vec3 wsp_t2{0.0, 0.0, 0.0};   // the wind in the tower frame
    mat33 t_t3g = utils::imat3();  // T3 to global
    vec3 pos_t3{0.0, 0.0, 0.0};   // x across the wind, y along it, z along the axis
    bool beyond_end = false;
    double z_table = 0.0;       // height at which the table is read
    double phi = 0.0;           // turn about the end's axis point
    double end_distance = 0.0;  // from the end's axis point, beyond an end
};

namespace windturb_tshadow_pot2 {

// Reads one tower's sub-block up to its "end" line into a new record;
// true when the table is complete.
bool tshadow_pot2_input(masterfile_type*& masterfile, std::shared_ptr<tsp2_input_type>& tsp_input);
// Grows the towers by one new record.
void inc_tp2v_all(farray<pot2_tower_type, 1>& tp2v_all, int& ntp2v);
void tshadow_pot2_init(pot2_tower_type& tower);
void tshadow_pot2_calc(const vec3& pos_g, const vec3& wsp_g, pot2_tower_type& tower, vec3& fact);
// The frame of a tower that follows the first body of its main body: taken
// at the first query of a later simulation time when the body's origin or
// rotation has moved by more than 1e-6 (summed absolute changes).
void refresh_tower_frame(int body_nr, double& time_last, bool& first_refresh, vec3& qall_ref, mat33& amat_ref,
                         const mat33& t_c2, mat33& t_t2g, mat33& t_gt2);
// The tower main body's centre-line orientation at its end and its first
// body; a tower main body without centre line or bodies stops the run.
void init_tower_frame(const std::string& tower_mbdy_link, mat33& t_c2, int& body_nr);
// Places a query point against the tower of frame t_t2g (t_gt2 its transpose)
// based at qall_ref, whose table runs from height z_1 to z_top.
void place_tower_point(const vec3& pos_g, const vec3& wsp_g, const mat33& t_t2g, const mat33& t_gt2,
                       const vec3& qall_ref, double z_1, double z_top, tower_point_type& p);
// Radius at the distance z along the tower axis; 0 outside the table.
double gettower_radius(double z, const tsp2_input_type& tsp_input);

}  // namespace windturb_tshadow_pot2
