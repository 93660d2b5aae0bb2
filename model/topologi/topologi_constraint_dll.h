// Constraints whose equations a user library computes (the "dll" sub-blocks
// of the constraint sub-block): the reader, the set-up that creates their
// type-100 records and lends the library the storage of the body states, the
// residuals and the gradient blocks, and the update that has the library
// refresh them.
#pragma once

#include <cstdint>
#include <string>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

// A vector of doubles of one body node of a library constraint.
struct constraint_dll_vector {
    farray<double, 1> v;
};

// The procedures of a constraint library; every argument by address but the
// text length.
using constraint_dll_init_proc = void (*)(std::int64_t* slot, std::int32_t* selector, double* a3, double* a4,
                                          double* a5, double* a6, double* a7, char* user, std::int64_t user_len);
using constraint_dll_update_proc = void (*)(std::int64_t* slot, double* time);

// One "dll" sub-block of the constraint input.
struct constraint_dll_type {
    std::string filename;                   // the library file
    std::string init_name = "init";         // name of its init procedure
    constraint_dll_init_proc init_proc = nullptr;
    std::string update_name = "update";     // name of its update procedure
    constraint_dll_update_proc update_proc = nullptr;
    int neq = 0;                            // equations
    int nbodies = 0;                        // body nodes
    int nesys = 0;                          // external-system nodes
    farray<std::string, 1> mbdy_names;      // main body of each body node
    farray<int, 1> mbdy_nodes;              // main-body node of each body node; -1 "last" until set-up
    farray<constraint_dll_vector, 1> q0;    // reference state vector of each body node's body
    farray<constraint_dll_vector, 1> q;     // state vector the library reads
    farray<std::string, 1> esys_names;      // external system of each external-system node
    farray<int, 1> esys_nodes;              // its node number
    int cstr_index = 0;                     // place of the constraint in the structure's list
    std::int64_t data_slot = 0;             // the library's instance slot; never read here
    std::string user;                       // text of the "user" or "id" line (256 characters)
    double disable_at = -1.0;
    double enable_at = -1.0;
};

namespace topologi_constraint_dll {

// The library constraints in input order; their number is the list's size.
extern farray<constraint_dll_type, 1> constraint_dlls;

// The number of records of a list (0 when it was never grown).
int constraint_dll_count(const farray<constraint_dll_type, 1>& list);

// Reads one "dll" sub-block up to its "end" line into the record.
void constraint_dll_input(masterfile_type*& masterfile, constraint_dll_type& record);

// Appends one default record, keeping the earlier ones.
void constraint_dll_inc(farray<constraint_dll_type, 1>& list);

// Sets up the first count records of list as type-100 constraints of the
// structure, in input order, and hands their storage to the libraries.
void constraint_dll_init(structur_type& structure, farray<constraint_dll_type, 1>& list, int count);

// Refreshes the body states held for the library of entry dll_index and
// calls its update procedure with the time; the library writes the
// residuals and gradients of the constraint record through the storage it
// received at set-up.
void constraint_dll_update(double time, int dll_index);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace topologi_constraint_dll
