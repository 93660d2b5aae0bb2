// The visual block: cross-section outlines of every body node for a
// visualisation library named by the user, rigid-body points of the
// structure, and an output object for a user library. Offered to hosts: the
// model reader does not reach the block, and nothing in the library uses what
// visual_init builds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/body_typesnvars.h"
#include "utils/utils/farray.h"

namespace visual {

// The section routine: main-body number, node position in the frame of the
// main body's first body (3), number of outline points produced, the outline
// (2 x points, column-major) and the section's orientation matrix (3 x 3).
using section_proc_t = void (*)(std::int32_t* mbdy_nr, double* pos, std::int32_t* npoints, double* xy,
                                double* matrix);

// Settings of the block.
struct nh_visual_type {
    bool active = false;
    int sec_points = 20;             // outline points each section has room for
    bool default_section = true;     // the built-in circle; false once a library is named
    std::string dll_name;            // visualisation library
    std::string proc_name;           // its section procedure
    section_proc_t proc = nullptr;
    std::intptr_t dll_handle = 0;
};

// One "rigid_body" line.
struct visual_rbody_input_type {
    std::string mbdy_name;
    int elem_nr = 0;                 // element counted along the main body
    int node_nr = 0;                 // 1: the element's first node, else its second
};

// One cross-section at a body node.
struct visual_section_type {
    body_type* main_body_ref = nullptr;  // first body of the section's main body
    body_type* body_ref = nullptr;       // body of the node
    int elem_nr = 0;                     // element of that body at which the node lies
    double elem_pos = 1.0;
    int npoints = 0;
    mat33 matrix{};
    farray<double, 2> xy;                // (2, room): point j is (xy(1, j), xy(2, j))
};

// A rigid-body point resolved to a body and element.
struct visual_rbody_type {
    body_type* body_ref = nullptr;       // null when the look-up failed
    int elem_nr = 0;
    double elem_pos = 0.0;               // 0: first node of the element, 1: second node
};

extern nh_visual_type nh_visual;
extern output_type visual_output;
extern int visual_nrbodies;
extern farray<visual_rbody_input_type, 1> visual_rbody_input;
extern farray<visual_section_type, 1> visual_sections;  // 1..nvisual_sections in use
extern int adim;                                         // capacity of visual_sections
extern int nvisual_sections;
extern farray<visual_rbody_type, 1> visual_rbody;

// Reads one visual block, from the line after its "begin" line through its
// "end" line.
void visual_input(masterfile_type*& masterfile);

// No effect.
void visual_call();

// The section routine, the sections of every body node, the output object
// and the rigid-body points; the settings are nh_visual unless given.
void visual_init(nh_visual_type* settings = nullptr);

// Adds one section (a reference that the next growth of the store moves).
visual_section_type& visual_add_section();
// Grows the store's capacity by 10, keeping its sections.
void visual_extend_section();
// The built-in section routine: a circle of radius 2 in 20 points.
void visual_default_section(std::int32_t* mbdy_nr, double* pos, std::int32_t* npoints, double* xy, double* matrix);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace visual
