// Records of the external force elements: the base element (a force and a
// moment at a main-body node), the library element (force and moment from a
// user library) and the registry entry that holds either.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/modules/body_typesnvars.h"
#include "utils/utils/farray.h"

// A force and a moment, in global axes, at one node of a main body. A
// library element owns one as its BASE and keeps its outputs there.
struct force_base_type {
    int id = 0;                           // position in force_data::force_bases; 0 in a library element's base
    std::string name{'\0'};               // element name; no "name" line: a NUL that no sensor matches
    std::string mbdy_name{'\0'};          // main body that carries the element
    int mbdy_node = 0;                    // node on that main body
    body_type* body = nullptr;            // the body that holds the node, set by the initialisation
    int body_node = 0;                    // node number on body
    int element = 0;                      // element that starts at the node (the last at the last node)
    double element_coord = 0.0;           // place of the node on element (m)
    vec3 force{0.0, 0.0, 0.0};            // global axes (N)
    vec3 moment{0.0, 0.0, 0.0};           // global axes (N m)
    int nout = 0;                         // output values; 0 for a base element
    farray<double, 1> out;                // output values of a library element
    farray<std::string, 1> outlabel;      // their labels
};

// Procedures of a force library.
using force_init_proc = void (*)(char* init_string, std::int64_t length);
using force_update_proc = void (*)(double* time, double* x, double* xdot, double* xdot2, double* rmat,
                                   double* omega, double* omegadot, double* force, double* moment);
using force_output_proc = void (*)(int* count, std::int64_t* descriptor);
using force_output_label_proc = void (*)(int* index, char* label, std::int64_t length);

// A force and a moment at one body node computed by a user library from the
// node's motion.
struct force_dll_type {
    std::shared_ptr<force_base_type> base;   // name, place, force, moment and outputs
    std::string filename;                    // library file as given
    std::string init_name;                   // init procedure; blank: none
    std::string update_name = "update";      // update procedure
    std::string output_name = "output";      // output procedure
    std::string output_label_name;           // output-label procedure; blank: none
    std::intptr_t handle = 0;                // handle of the loaded library
    force_init_proc init_proc = nullptr;
    force_update_proc update_proc = nullptr;
    force_output_proc output_proc = nullptr;
    force_output_label_proc output_label_proc = nullptr;
    std::string init_string = std::string(256, '\0');  // handed to the init procedure
    bool loaded = false;                     // library and procedures bound
    mat33 tmat0;                             // reference rotation fixed at initialisation
    int nout_init = -1;                      // output count fixed at initialisation; -1 before it
};

// One entry of the registry: a base element (pb) or a library element (pd).
struct force_class_type {
    int id = 0;                     // position in force_data::force_classs
    force_base_type* pb = nullptr;  // element of force_data::force_bases, or none
    force_dll_type* pd = nullptr;   // element of force_data::force_dlls, or none
};
