// Eigenanalysis of the whole multibody system, or of a chosen part of it,
// linearised at its present state: selection of bodies and external systems,
// elimination of the constraints, projected mass, damping and stiffness
// matrices and their modes.
#pragma once

#include <complex>
#include <memory>
#include <string_view>

#include "model/modules/body_typesnvars.h"
#include "utils/utils/farray.h"

namespace modalsys {

using real_matrix = farray<double, 2>;
using complex_vector = farray<std::complex<double>, 1>;
using complex_matrix = farray<std::complex<double>, 2>;
// A result array shared by a system record and the module name that made it;
// released when nothing refers to it any more.
template <class A>
using shared = std::shared_ptr<A>;

// One selected body or external system of a system record.
struct modal_member_type {
    int nr = 0;                 // body: position in the selection; external system: its number
    vec_view_t<int> nindex;     // the member's system coordinate numbers (view of modal_nindex)
    mat_view k, c, m;           // the member's diagonal blocks of gk, gc, gm
    farray<double, 1> qinit;    // body: frame position; external system: its coordinates
    mat_view kadd;              // the member's own wrkndofndof: constraint-force stiffness
};

// The linearised system of a selection of bodies and external systems.
struct modalsys_type {
    farray<int, 1> ibody_subset;              // selected bodies, in system order
    farray<int, 1> iesys_subset;              // selected external systems, in system order
    int ndof = 0;                             // system coordinates
    int nind = 0;                             // independent coordinates
    farray<int, 1> modal_nindex;              // 1..ndof
    farray<modal_member_type, 1> modal_bodies;
    farray<modal_member_type, 1> modal_esyss;
    shared<real_matrix> k, c, m;              // reduced matrices, nind x nind
    shared<real_matrix> gk, gc, gm;           // full matrices, ndof x ndof
    bool cstr_stiffness = true;               // add the stiffness of the constraint forces
    farray<double, 2> rmat;                   // basis of the independent coordinates, ndof x nind
    shared<complex_vector> eval;              // eigenvalues of the kept modes
    shared<complex_matrix> evec;              // mode shapes of the kept modes
    farray<double, 2> add_cstr;               // optional extra constraint rows, nadd x ndof
};

// Module arrays; each refers to the array of the last call that made it.
extern shared<real_matrix> gk, gc, gm;
extern shared<real_matrix> kk, cc, mm;
extern shared<real_matrix> temp;
extern shared<complex_vector> eval;
extern shared<complex_matrix> evec;
extern farray<double, 2> a, b;   // work copies of stiffness and mass of the undamped solution
extern farray<int, 1> key;       // order of the undamped modes; empty between calls
// Damped frequency [Hz], natural frequency [Hz] and logarithmic decrement [%]
// of each reported mode; alive during one call of modalsys_output.
extern farray<double, 1> fd, fn, logd;

// Numbers the coordinates of the selection, eliminates the constraints and
// forms the full and the reduced mass, damping and stiffness matrices of the
// record at the present state of the structure.
void modalsys_defsys(modalsys_type& sys);

// Modes of a defined record: damped through the first-order form, or
// undamped through the generalised eigenproblem in ascending order; nmode
// modes are kept.
void modalsys_solve(modalsys_type& sys, bool damped, int nmode);

// Result files of a solved record: the text file of frequencies and
// decrements at filename and one binary animation file of 40 frames per
// mode beside it; with a visualisation file requested, the eigenmodes are
// handed to it.
void modalsys_output(modalsys_type& sys, bool damped, int nmode, std::string_view filename);

// The external systems' part of a mode animation file on the open unit:
// the header part when header is true, otherwise the part of frame `frame`
// of mode `mode`, whose displacement of all system coordinates is gvec.
// Writes nothing while the external systems are left out of animations.
void write_esys(bool header, modalsys_type& sys, int unit, int mode = 0, int frame = 0,
                const farray<double, 1>& gvec = {});

// Real parts of the modal mass and stiffness matrices of the first nmodes
// modes, each mode shape scaled to a largest modulus of 1, written to
// "MODAL_MASS.DAT" and "MODAL_STIF.DAT" in the working folder.
void modalsys_output_modal_mass_stiffness(const modalsys_type& sys, int nmodes);

// Eigenanalysis of all bodies and external systems, linearised at the
// present state, in standard form or not, for nmodes modes (0: the default);
// result files named from filename.
void modalsys_do_structure(std::string_view filename, bool standard_form, int nmodes);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace modalsys
