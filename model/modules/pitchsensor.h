// Bearing angle sensors: the rotation angle of a second body relative to a
// first body about a bearing axis, and its speed, measured from the current
// frames of one node on each body. Every bearing adds its sensors when its
// constraints are built; the output sensors find them by name.
#pragma once

#include <string>
#include <string_view>

#include "model/modules/body_typesnvars.h"
#include "utils/utils/farray.h"

struct pitchsensor_type {
    std::string name;                // the bearing's name
    body_type* body1 = nullptr;      // the reference body
    int node1 = 0;
    vec3 axis1;                      // bearing axis in the node frame of body 1
    vec3 r1;                         // reference direction in the node frame of body 1
    vec3 rw;                         // axis x reference direction, node frame of body 1
    body_type* body2 = nullptr;      // the measured body
    int node2 = 0;
    vec3 r2;                         // reference direction in the node frame of body 2
    vec3 axis{0.0, 0.0, 1.0};        // bearing axis, global axes; unit after initialisation
    double angle = 0.0;              // current angle (rad), offset included
    double offset = 0.0;             // added to the measured angle (rad)
    double angle_old = 0.0;          // angle at the end of the previous time step
    double proj_r1 = 0.0;            // projections before clamping
    double proj_rw = 0.0;
    double speed = 0.0;              // angle speed (rad/s)
};

namespace pitchsensor {

extern farray<pitchsensor_type, 1> pitchsensors;  // records 1 .. npitchsensor in use
extern int npitchsensor;
extern int adim;                                  // capacity, a multiple of 10

// Appends a sensor with the defaults; the pointer is valid until the next addition.
void pitchsensor_add(pitchsensor_type*& sensor);
// Body-frame vectors of a sensor whose name, bodies, nodes, axis and offset
// are set, with the bodies in their initial configuration. An axis too short
// to give a reference direction ends the run with an error line.
void pitchsensor_initialise(pitchsensor_type& sensor);
// Angle, projections and speed from the current body states; new_step at
// the first iteration of a time step.
void pitchsensor_update(pitchsensor_type& sensor, bool new_step);
// The first sensor of that name (trailing blanks ignored; leading blanks and
// case count), or null with a line in the log.
void pitchsensor_get_from_name(pitchsensor_type*& sensor, std::string_view name);
// Grows the list by 10 records, keeping the existing ones.
void pitchsensor_extend();

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace pitchsensor
