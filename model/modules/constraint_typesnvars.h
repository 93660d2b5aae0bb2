// The constraint record and the multipliers of all constraint equations.
//
// A constraint joins a body to the ground, two bodies to each other, or bodies
// to external systems through a few scalar equations. Its gradients are kept
// transposed: per attached body or external system k a matrix G(k).v with one
// row per coordinate of that object and one column per equation. Records move
// when the structure's list grows; the storage of their arrays does not (a
// user library keeps the addresses of GEQ and G, a named handle that of
// FIX(1)), and LAMBDA views entries of the one module array lambda.
#pragma once

#include <type_traits>

#include "model/modules/body_typesnvars.h"
#include "model/modules/esys.h"
#include "utils/utils/farray.h"

// Reference to an attached body.
struct constraint_body_ref {
    body_type* b = nullptr;
};

// Reference to an attached external system.
struct constraint_esys_ref {
    esys_type* e = nullptr;
};

// A matrix of one attached object (gradient or work block).
struct constraint_matrix {
    farray<double, 2> v;
};

// A vector of one attached object (reaction).
struct constraint_vector {
    farray<double, 1> v;
};

struct constraint_type {
    int type = 0;                          // type code; 0: empty record
    farray<constraint_body_ref, 1> body;   // nbodies entries
    farray<constraint_esys_ref, 1> esys;   // nesys entries (type 100 only)
    farray<int, 1> node;                   // node on each object; 2 entries (type 100: nbodies + nesys)
    fixed_array<int, 2> dof;               // DOF number per body (types 2 and 7)
    int neq = 0;                           // number of equations
    int nbodies = 0;                       // number of attached bodies
    int nesys = 0;                         // number of attached external systems
    fixed_array<double, 3, 2> x0;          // per body a reference position, body axes
    fixed_array<double, 3, 2> r0;          // per body a reference vector, body axes
    vec_view lambda;                       // the record's neq entries of constraint_typesnvars::lambda
    farray<constraint_vector, 1> reaction; // generalised constraint force on each object, G(k).v * lambda
    farray<constraint_matrix, 1> g;        // gradient blocks, NDOF_k x neq
    farray<double, 1> geq;                 // residuals
    farray<double, 1> fix;                 // parameters of the type
    double dot0 = 0.0;                     // value at which the scalar product of types 6, 12, 13 is held
    farray<constraint_matrix, 1> wrk;      // work blocks of the shape of g
    int idll = 0;                          // type 10: held frame-position component; type 100: library entry
    bool active = true;
    double disable_at = -1.0;              // inactive from this time on; negative: never
    double enable_at = -1.0;               // inactive before this time; negative: not used
};

// Growing the structure's list moves the records; it must not copy their arrays.
static_assert(std::is_nothrow_move_constructible_v<constraint_type>);

namespace constraint_typesnvars {
extern int nceq;                   // total number of constraint equations
extern farray<double, 1> lambda;   // Lagrange multipliers of all equations, records in list order
extern farray<double, 1> dlambda;  // Newton increments of lambda
extern const mat33 imat;           // the identity
extern fixed_array<double, 3, 3, 3> ekt;  // (:, :, k): cross-product matrix of the k-th unit vector
// The equation count and the multipliers back to their values before any
// model was read.
void reset_state();

}  // namespace constraint_typesnvars
