// The main bodies of the structure block as one list, searched by name.
#pragma once

#include <string>
#include <string_view>

#include "model/modules/body_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_mainbody_typesnvars {

// The main bodies read so far, mbds(1..), in input order: the main-body list
// of the structure input, pointed at it each time it grows. None before the
// first main body.
extern farray<topologi_typesnvars::main_body_input_type, 1>* mbds;

// A main-body name as the messages show it: the name, or "(blank: no name
// given)" for an empty one.
std::string shown_name(std::string_view name);

// The first main body whose name equals the given one (trailing blanks
// ignored on both sides; case and leading blanks count). A name that no main
// body has ends the run: "*** ERROR *** Main body not found, name: " and the
// name go to the log, and the exit status is 1.
topologi_typesnvars::main_body_input_type& get_main_body_input_by_name(std::string_view name);

// The same among main bodies 1..nsearch only (the main bodies read before
// the one being read, for a copy).
topologi_typesnvars::main_body_input_type& get_main_body_input_by_name(std::string_view name, int nsearch);

// Whether a main body of that name has been read; no message. The analysis
// block checks the main bodies of its substructures with it.
bool main_body_defined(std::string_view name);

// Look-ups of bodies, nodes and elements by main-body references, once the
// main bodies are split into bodies. Main-body nodes and elements count from 1
// along the main body; consecutive bodies share their junction node, the last
// node of the earlier body and node 1 of the later one. A body reference
// points into the structure's body list and stays valid until that list
// grows. Every look-up first finds the main body by name (fatal when none).

// The body holding main-body node n and n's number on it. At a junction node
// the earlier body answers unless prefer_next is set. A node outside the main
// body gives a log line and no body (null); the run goes on.
void get_bodynnode_by_mbdy_namennode(std::string_view name, int n, bool prefer_next, body_type*& body, int& nodenr);

// The body and element of which main-body node n is end iend (1: the element
// that starts at the node, 2: the element that ends there). Nodes below 2 give
// element 1 with end n. A node beyond the main body ends the run.
void get_bodynelemnnode_by_mbdy_namennode(std::string_view name, int n, int iend, body_type*& body, int& elemnr,
                                          int& elemend);

// The body holding main-body element m and m's number on it; an element
// outside the main body gives a log line and no body.
void get_bodynelem_by_mbdy_namenelemnr(std::string_view name, int m, body_type*& body, int& elemnr);

// The body and element holding curve distance s along the main body and the
// position of s in the element, 0 at its first node and 1 at its second. A
// distance at or beyond the end is the end of the last element, one before
// the start the start of the first. A main body without bodies gives a log
// line and no body.
void get_bodynelem_by_mbdy_name_r(std::string_view name, double s, body_type*& body, int& elemnr, double& pos);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace topologi_mainbody_typesnvars
