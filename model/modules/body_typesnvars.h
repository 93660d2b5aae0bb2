// Records of the flexible bodies: the two-node beam element of a body, the
// concentrated masses, the body record and the list of all bodies.
#pragma once

#include <string>

#include "model/modules/fpm_timoshenko.h"
#include "model/modules/mbe_timoshenko.h"
#include "model/modules/utils.h"
#include "model/modules/visualization_typesnvars.h"
#include "model/topologi/topologi_timoschenko_types.h"
#include "utils/utils/farray.h"

// ---- Views ---------------------------------------------------------------------------

// A 1-based window on a contiguous range of a parent vector that shares its
// storage: writing through the view writes the parent. A view points into
// heap storage of its parent, so it stays valid when the record holding the
// parent is moved (the body list grows by moving its records).
template <class T>
struct vec_view_t {
    T* p = nullptr;
    int n = 0;

    T& operator()(int i) const {
#ifdef TARVIK_CHECK_BOUNDS
        if (p == nullptr) farray_detail::bounds_fail("view not associated", 0, 0, 0, -1);
        if (i < 1 || i > n) farray_detail::bounds_fail("view out of bounds", 1, i, 1, n);
#endif
        return p[i - 1];
    }
    bool associated() const { return p != nullptr; }
    int size() const { return n; }
    T* data() const { return p; }
};
using vec_view = vec_view_t<double>;

// A 1-based window on a rectangular block of a column-major parent matrix
// (leading dimension ld); shares the parent's storage.
struct mat_view {
    double* p = nullptr;
    int ld = 0;
    int m = 0;
    int n = 0;

    double& operator()(int i, int j) const {
#ifdef TARVIK_CHECK_BOUNDS
        if (p == nullptr) farray_detail::bounds_fail("view not associated", 0, 0, 0, -1);
        if (i < 1 || i > m) farray_detail::bounds_fail("view out of bounds", 1, i, 1, m);
        if (j < 1 || j > n) farray_detail::bounds_fail("view out of bounds", 2, j, 1, n);
#endif
        return p[static_cast<long>(j - 1) * ld + (i - 1)];
    }
    bool associated() const { return p != nullptr; }
    int size(int dim) const { return dim == 1 ? m : n; }
    double* data() const { return p; }
};

// ---- Beam element ------------------------------------------------------------------------

// One two-node beam element of a body (one entry of the body's element list).
// Its node views point into the state vectors of its body (set by the body's
// initialisation): they follow the body when the body list grows by moving
// its records, not when a record is copied.
// What every iteration of the time loop reads and writes lies at the head of
// the record, next to the fields of the inertia integrals that the update
// takes in turn (see inertia_integrals_type): the nodal loads and the node
// views, then the integrals and mass blocks. The set-up data follow.
struct body_element_type {
    int id = 0;                        // running number among all elements of all bodies, from 1
    int number = 0;                    // element number within the body, 1 to nelem
    bool first_call = true;            // the constant mass blocks are still to be computed
    fixed_array<double, 12> elem_load; // external nodal loads in the element's coordinate order
    // Views of the six coordinates, rates, accelerations and loads of the
    // element's first and second node (frame axes). Element 1's first node is
    // fixed to the frame: its views are body::zerodof and body::dummyext.
    vec_view dof1, dof2;
    vec_view dofdot1, dofdot2;
    vec_view dofdot21, dofdot22;
    vec_view qext1, qext2;
    inertia_integrals_type inertia;    // inertia shape integrals, mass blocks, quadratic-velocity terms
    farray<double, 2> kbody;           // (12, 12) element stiffness in body axes
    farray<double, 2> cbody;           // (12, 12) element damping in body axes
    element_geometry_type geometry;    // length, node positions and element axes in body axes
    element_section_type section;      // cross-section and element properties
    fpm_element_type fpm_data;         // set up only when section.fpm_flag is 1.0
};

// ---- Concentrated masses ---------------------------------------------------------------

// A point mass with its own inertia, fixed through an offset to one body node.
// Positions, offsets and inertias in frame axes. The creator fills node,
// offset, mass and inertia; the body's first update the constant terms; every
// update the others.
struct body_conc_mass_type {
    int node = 0;                          // body node that carries the mass, 1 to nelem+1
    vec3 offset;                           // position of the mass relative to the node
    double mass = 0.0;
    mat33 inertia;                         // about the mass's centre; products of inertia negated
    mat33 inertia_work;                    // J: copy of inertia taken at the first update
    bool initialised = false;              // the constant terms exist
    vec3 node_pos0;                        // undeformed position of the node
    vec3 offset_work;                      // r: copy of offset taken at the first update
    vec3 pos0;                             // undeformed position of the mass
    vec3 pos;                              // p: current position of the mass
    mat33 offset_tilde;                    // cross-product matrix of r
    mat33 pos_tilde;                       // cross-product matrix of p
    mat33 m_trans_trans;                   // m*I
    mat33 m_trans_rot;                     // -m*A*p~
    mat33 m_rot_rot;                       // J - m*p~*p~
    fixed_array<double, 3, 6> m_trans_q;   // [m*A, -m*A*r~]
    fixed_array<double, 3, 6> m_rot_q;     // [m*p~, J - m*p~*r~]
    mat66 m_q_q;                           // [m*I, -m*r~; m*r~, J - m*r~*r~]
    int dof_trans = 0;                     // index in QALL of the node's first translation
    int dof_rot = 0;                       // index in QALL of the node's first rotation
    vec3 qv_trans;                         // quadratic-velocity terms: frame translation (global axes)
    vec3 qv_rot;                           // frame rotation
    fixed_array<double, 6> qv_q;           // the node's six coordinates
};

// ---- Flexible body -----------------------------------------------------------------------

// One flexible body: a moving frame (origin position and Euler parameters)
// carrying a chain of beam elements whose nodes move elastically relative to
// it. Every all-coordinate vector has ntot = 6 + 6*nelem entries: 1-3 the frame
// origin (global axes), 4-6 the frame rotation, then six elastic coordinates
// (frame axes) of each node 2 to nelem+1; node 1 is fixed to the frame. Blocks
// are named R (frame) and Q (elastic), rows first.
struct body_type {
    // Identity and counts.
    int subset_index = 0;        // position in the selection of the last system eigenanalysis
    int id = 0;                  // number among all bodies initialised for the model
    int modal_number = 0;        // position in the structure's body list, set by the body eigenanalysis
    std::string name;            // trimmed
    int nelem = 0;
    int nq = 0;                  // 6*nelem
    int nr = 0;                  // ndimr + ndimt
    int ntot = 0;                // nr + nq
    int ndimt = 3;
    int ndimr = 3;
    int work_columns = 12;       // columns of workrn and workqn
    int nconc_mass = 0;

    // Frame orientation.
    farray<double, 2> amat;      // frame to global axes
    farray<double, 2> gmat;      // frame rotation rates to angular velocity; identity
    farray<double, 2> gdot;      // zero
    farray<double, 3> damat;     // (:, :, k): derivative of amat for a rotation about frame axis k
    utils::vec4 euler{1.0, 0.0, 0.0, 0.0};
    utils::vec4 eulerdot;
    utils::vec4 eulerdot2;
    utils::vec4 eulerold{1.0, 0.0, 0.0, 0.0};
    bool rebuild_matrices = true;  // the next update builds the constant matrices

    // Elements and concentrated masses.
    farray<body_element_type, 1> elem;
    farray<body_conc_mass_type, 1> conc_mass;

    // Mass, damping and stiffness.
    farray<double, 2> kqq, cqq, mrr, mqr, mqq;
    // The band of kqq, cqq and mqq as last built, for their products in the
    // residual: the rows beside the diagonal within which the column groups
    // below take their rows (-1 before the first build): all that hold
    // entries and, where the groups need them, a few more.
    int qq_band = -1;
    // The columns of that band in groups: runs of consecutive columns whose
    // nonzero entries in the three matrices lie in one run of rows within
    // the band of every column of the group (the six columns of a node when
    // the matrices are made of element blocks). (1, g), (2, g): the group's
    // first and last column; (3, g), (4, g): the first and last row of its
    // run, the last before the first when the group's columns are zero;
    // (5, g): where its entries begin in qq_blocks.
    farray<int, 2> qq_groups;
    // The entries of each group's columns on its run of rows (the run by the
    // group's columns, column-major), group after group: (:, 1) of kqq,
    // (:, 2) of cqq, (:, 3) of mqq. Made with qq_groups.
    farray<double, 2> qq_blocks;
    // Where kqq, cqq and mqq are made of the 6 x 6 blocks of the elastic
    // nodes, nonzero only on a node's rows and those of its two neighbours,
    // with the block of a node's rows in the columns of the node before it
    // the transpose of the block on the other side of the diagonal (as the
    // element blocks give them): for node n (column n), the twelve rows of
    // node n-1 and node n in the six columns of node n, column-major, of
    // kqq (entries 1 to 72), cqq (73 to 144) and mqq (145 to 216); the rows
    // of node 0 (the frame-fixed node) zero. The residual takes each block
    // beside the diagonal once, as it stands and as its transpose.
    // Unallocated where the matrices have another pattern.
    farray<double, 2> qq_nodes;

    // Load vectors.
    vec_view qvr, qvq;
    farray<double, 1> qvall;     // quadratic-velocity loads
    vec_view qextr, qextq;
    farray<double, 1> qextall;   // external loads

    // Effective matrix and its factors.
    farray<double, 2> keffrr, keffqr, keffqq, keffrq;
    farray<double, 2> fackeffqq;   // LU or dense Cholesky factor of keffqq
    farray<double, 2> bfackeffqq;  // band storage of keffqq and its band Cholesky factor
    farray<int, 1> ipvt;
    int band_rows = 0;             // min(nq, 12)
    bool keff_condensed = false;

    // Added and hydrodynamic matrices, allocated on demand, with their blocks.
    farray<double, 2> kadd;
    mat_view kaddrr, kaddqr, kaddrq, kaddqq;
    farray<double, 2> cadd;
    mat_view caddrr, caddqr, caddrq, caddqq;
    farray<double, 2> madd;
    mat_view maddrr, maddqr, maddrq, maddqq;
    farray<double, 2> mhyd;
    mat_view mhydrr, mhydqr, mhydrq, mhydqq;
    farray<double, 2> mhydc;
    mat_view mhydcrr, mhydcqr, mhydcrq, mhydcqq;

    // Condensation and solver work arrays.
    farray<double, 2> workqr, workrr, workrn, workqn;
    farray<int, 1> ipvtr;
    farray<double, 1> wrkndof;
    farray<double, 2> wrkndofndof;

    // State vectors and their views.
    farray<double, 1> qall;
    vec_view r, t, q;
    farray<double, 1> qalldot;
    vec_view rdot, tdot, qdot;
    vec3 tdotold;                // frame angular velocity (frame axes) of the previous time step
    farray<double, 1> qalldot2;
    vec_view rdot2, tdot2, qdot2;

    // Newmark prediction.
    farray<double, 1> predq, predqdot;
    utils::vec4 predeuler;
    utils::vec4 predeulerdot;

    // Residuals and increment.
    farray<double, 1> qres, gres, totres, inc;

    // Loads and damping settings.
    double gravity = 9.816;        // gravitational acceleration along global z
    vec3 gravity_vector;           // the run's gravity vector, copied at every update
    bool rigid = false;            // frame-only body
    std::string damping_type = "pos";
    const std::string* damp_file = nullptr;  // the main body's damping file name; none: null
    std::string vis_profile;       // visualisation profile name
    bool fpm = false;              // fully populated cross-section stiffness elements
    std::string damp_file_body;    // name of the body in the main body copied, or blank

    // Visualisation. The first body of a main body carries the main body's
    // outline ("cylinder", "cube", "blade" or blank, and its stations) and
    // refers to the main body's list of body numbers; per element the arc
    // length to its first node and the two radii of gyration of its section.
    std::string visualization_profile_type;
    farray<double, 2> visualization_profile_param;  // (stations, columns)
    farray<double, 2> visualization_beam_param;     // (nelem, 3)
    const farray<int, 1>* body_nr_vec = nullptr;    // the main body's bodies; first body only
    visualization_body_type visualization_data;     // time buffers and eigenmode frames
};

namespace body_typesnvars {
// All bodies of the structure, numbered from 1: a view of the structure's
// body array, renewed whenever that array grows.
extern vec_view_t<body_type> bodies;
// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace body_typesnvars

