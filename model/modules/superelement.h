// Superelements: reduced substructures built at a given time of a simulation.
// The block reader fills one record per block; at its time the record is
// built once (the linearised system, its shape sets, the reduced matrices and
// the data file); afterwards every step appends the reduced load vector.
#pragma once

#include <string>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/esys.h"
#include "model/modules/modalsys.h"
#include "utils/utils/farray.h"

namespace superelement {

struct superelement_type {
    bool built = false;                    // the build has started; it runs at most once
    double init_at = 0.0;                  // time at or after which it is built (s)
    std::string name;                      // name; the data file is name + ".dat"
    int index = -1;                        // position in superelements
    int nbody_iface = 0;
    int nesys_iface = 0;
    farray<std::string, 1> body_iface_body;  // body names of the body interface nodes
    farray<std::string, 1> esys_iface_body;  // external-system names of their interface nodes
    farray<int, 1> body_iface_node;
    farray<int, 1> esys_iface_node;
    farray<int, 1> iface_global_dofs;      // interface DOFs as system DOF numbers
    int nexclude_body = 0;
    farray<int, 1> exclude_ibody;          // structure body numbers of the excluded main bodies
    farray<std::string, 1> exclude_body;
    int nexclude_esys = 0;
    farray<int, 1> exclude_iesys;
    farray<std::string, 1> exclude_esys;
    modalsys::modalsys_type modal_system;  // the linearised system
    farray<double, 2> revec;               // rigid-body shapes
    farray<double, 2> sevec;               // static shapes, free interface
    farray<double, 2> sfevec;              // static shapes, fixed interface
    farray<double, 2> devec;               // eigen shapes
    farray<double, 2> cevec;               // internal shapes, fixed interface
    farray<double, 2> gevec;               // gravity shape
    int nshapes = 0;
    farray<int, 1> rshape_index;
    farray<int, 1> sshape_index;
    farray<int, 1> sfshape_index;
    farray<int, 1> dshape_index;
    farray<int, 1> cshape_index;
    farray<int, 1> gshape_index;
    farray<double, 2> shapes;              // ndof x nshapes, scaled shape set
    farray<double, 2> mr, cr, kr;          // reduced matrices
    farray<double, 2> rmatr;               // ndof x nshapes, reduced coordinates to all DOFs
    farray<double, 1> fext;                // loads of all DOFs at the step
    farray<double, 1> fr;                  // reduced loads at the step
    farray<double, 1> gext;                // gravity load
    int nout = 0;
    farray<std::string, 1> output_body;
    farray<int, 1> output_node;
    farray<double, 2> output_t;            // 6 nout x nshapes
    std::string write_shapes;
    std::string write_semi_full;
    std::string data_format = "binary";
    bool exclude_mhyd = false;
    std::string csys_body_iface_nodes;
    bool use_rigid_body_transformation = false;
    bool exclude_kadd = false;
    int data_unit = 0;                     // unit of the file being written; then of the data file
    int nof_rigid_modes = -1;
};

extern int nsuperelement;
extern farray<superelement_type, 1> superelements;  // superelements(1..nsuperelement)

// Appends one record with the defaults and returns it.
superelement_type& superelement_add();

// Reads one superelement block, the file positioned after its opening line.
void superelement_input(masterfile_type*& masterfile);

// Builds the superelement once its time has come; nothing when it is built
// already or its time is later.
void superelement_initialise(superelement_type& se, double time);

// Per-step update of a built superelement: reduced loads, appended to the
// data file.
void superelement_update(superelement_type& se);

// Gravity load vector gext of all DOFs from the present loads.
void superelement_gravity(superelement_type& se);

// Writes to unit the rows of one external system in a listing of a vector:
// its ndof values, taken from vec at positions first .. first + ndof - 1,
// six to a row after 45 blank columns, each row closed by two blanks and the
// system's name in 256 columns; the last row is filled with blank fields.
void superelement_write_esys_rows(int unit, const esys_type& es, const farray<double, 1>& vec, int first);

// The build stages one by one, for the tests; each works on a record whose
// linearised system is defined, as the build would have left it.
namespace stages {
// Steps 3 to 6 of the build: subsets, interface DOFs, excluded bodies and
// external systems, with the checks of the names and nodes of the lists.
void set_up(superelement_type& se);
void interface_coordinates(superelement_type& se);
void rigid_shapes(superelement_type& se);
void static_shapes_fixed(superelement_type& se);
void static_shapes_free(superelement_type& se);
void eigen_shapes(superelement_type& se);
void internal_shapes(superelement_type& se);
void gravity_shape(superelement_type& se);
void shape_set(superelement_type& se);
void interface_frame(superelement_type& se);
void excluded_rows_and_shape_file(superelement_type& se);
void reduced_matrices(superelement_type& se);
void semi_full_file(superelement_type& se);
void output_transformation(superelement_type& se);
void data_file(superelement_type& se);
// The checks of a build's start on the lists of the record (names, shape
// numbers, counts) against the defined system: an error line naming the
// superelement and the list, then the run stops.
void check_lists(superelement_type& se);
}  // namespace stages

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace superelement
