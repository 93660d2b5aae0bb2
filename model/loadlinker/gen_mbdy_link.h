// Links of load points to the structure: each set of load points (the
// aerodynamic sections of a blade, the sections of a drag, hydrodynamic or
// soil element) is tied to the beam elements of one main body. Per
// evaluation the structure's motion goes to the load points, and their
// distributed and concentrated loads come back as element and body loads;
// each rotor's hub frame follows its shaft. The loads of a link can also be
// linearised into added stiffness, damping and mass of its bodies.
#pragma once

#include <string_view>

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/loadlinker/distloadfunction.h"
#include "model/loadlinker/distloadlink.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/mbe_timoshenko.h"
#include "utils/utils/farray.h"

// Added matrices that a link last computed for one of its bodies (raw).
struct added_kcm_type {
    farray<double, 2> kadd;
    farray<double, 2> cadd;
    farray<double, 2> madd;
};

// One structure node of the linked main body.
struct genlink_node_type {
    vec3 xnode{};                          // position, element-geometry coordinates
    body_type* sbody = nullptr;            // body of the element that starts here (last node: last element)
    body_type* sbody2 = nullptr;           // body of the element that ends here (first node: as sbody)
    body_element_type* selem = nullptr;    // element that starts here (last node: last element)
    body_element_type* selem2 = nullptr;   // element that ends here (first node: as selem)
    double zloc1 = 0.0;                    // coordinate on selem
    double zloc2 = 0.0;                    // coordinate on selem2
};

// The link of one load point.
struct genlink_section_type {
    vec3 xsec{};                           // reference position of the load point
    double zrel = 0.0;                     // relative position along the main body
    int isec = 0;                          // index in the load object's array
    aero_section_type* secl = nullptr;     // the load point
    body_type* body = nullptr;             // body of the carrying element
    body_element_type* elem = nullptr;     // carrying element
    double zel = 0.0;                      // coordinate on elem from its first node (m)
    vec3 rsec{};                           // structure point to load point, section axes
    vec3 relem{};                          // the same, element axes
    vec3 fsec{};                           // force per unit length at the structure point, global
    vec3 msec{};                           // moment per unit length about the structure point, global
    fixed_array<double, 6, 12> nshape{};   // shape functions at zel, body axes
    fixed_array<double, 12, 6> nshapet{};  // its transpose
    fixed_array<double, 3, 6> transf{};    // rigid transfer from the structure point to the load point
    vec3 xbody{};                          // reference position of the load point, body axes
};

// One entry of the sorted list of nodes and load points.
struct genlink_point_type {
    int ptype = 0;                         // 0 merged away, 1 node, 2 load point, 3 both
    double zrel = 0.0;
    genlink_node_type* pstrc = nullptr;
    genlink_section_type* paero = nullptr;
};

// One link between one load object and one main body.
struct genlink_type {
    base_link_type* baselink = nullptr;    // the owner's frame record
    int nbodies = 0;
    vec_view_t<body_type> body;            // the main body's bodies, body(1..nbodies)
    farray<added_kcm_type, 1> added_kcm;   // one per body, on first use
    int nnodes = 0;
    farray<genlink_node_type, 1> node;
    int nsecs = 0;
    farray<genlink_section_type, 1> asec;
    int npoints = 0;
    farray<genlink_point_type, 1> pts;
    int nmerged = 0;
    int ndlfs = 0;
    farray<distloadfunction_type, 1> dlf;  // dlf(k) spans load points k and k+1
    int ndlls = 0;
    farray<distloadlink_type, 1> dll;
    farray<double, 1> totfrc;              // total force and moment (6), made on demand
};

// Where a rotor's hub sits on the structure.
struct hublink_type {
    rotor_type* hld = nullptr;             // the rotor whose hub frame is kept
    int hubnode = 0;                       // node of the shaft body; 0: its last node
    body_type* shaft = nullptr;            // the body that carries the hub
    int hubvec = 0;                        // signed shaft frame axis along the rotor axis, +-1 to +-3
};
using hub_link_type = hublink_type;

// The link of one rotor's blades and hub to the structure.
struct rotor_link_type {
    farray<genlink_type, 1> bladelinks;    // one per blade, in blade order
    hublink_type hublink;
};

namespace gen_mbdy_link {

extern farray<rotor_link_type, 1> rotorslink;  // one per rotor, in rotor order
extern farray<genlink_type, 1> aerodraglinks;  // one per drag element
extern farray<genlink_type, 1> hydrolinks;     // one per hydrodynamic element
extern farray<genlink_type, 1> soillinks;      // one per soil element

// Allocates the nodes, section links and point list of a link whose node and
// section counts are set.
void genlink_initialise(genlink_type& link);

// Builds a link between the load points seclinks and the bodies of one main
// body (nnodes its node count). The load points must be ordered along their
// span coordinate; two at one span coordinate end the run with an error
// naming the load object (owner).
void genlink_create_link(genlink_type& link, farray<aero_section_type, 1>& seclinks, base_link_type& baselink,
                         vec_view_t<body_type> bodies, int nnodes, std::string_view owner = "");
// The same for load points held as a member of larger records.
template <class R>
void genlink_create_link(genlink_type& link, farray<R, 1>& records, aero_section_type R::*point,
                         base_link_type& baselink, vec_view_t<body_type> bodies, int nnodes,
                         std::string_view owner = "");

// Point on the node polyline at the relative coordinate zrel.
void genlink_get_structure_point(const genlink_type& link, double zrel, vec3& pos);
// Orders the point list by relative position (stable).
void genlink_sort(genlink_type& link);
// Joins a node and a load point closer than 1.0e-4 in relative position.
void genlink_merge(genlink_type& link);

// Structure motion to the load points, and the base frame from the first body.
void genlink_update_input(genlink_type& link);
// Hub frame of a rotor from its shaft.
void hublink_update_input(hublink_type& hub);
// Distributed loads of the load points to the bodies.
void genlink_update_distforce(genlink_type& link);
// Concentrated loads of the load points to the nearest node of their element.
void genlink_update_cforce(genlink_type& link);

// Added stiffness, damping and mass of the link's bodies by forward
// differences of the loads that load_function computes.
using load_function_type = void (*)();
void numerical_update_added_stiffness(genlink_type* sl, load_function_type load_function);
void numerical_update_added_damping(genlink_type* sl, load_function_type load_function);
void numerical_update_added_mass(genlink_type* sl, load_function_type load_function);

// Nodes to unit 98 and load points to unit 99, when those units are open.
void genlink_dump_definition(const genlink_type& link);

// ---- Template definition -----------------------------------------------------------

namespace detail {
void create_link(genlink_type& link, int nsecs, aero_section_type* (*at)(void*, int), void* records,
                 base_link_type& baselink, vec_view_t<body_type> bodies, int nnodes, std::string_view owner);
}

template <class R>
void genlink_create_link(genlink_type& link, farray<R, 1>& records, aero_section_type R::*point,
                         base_link_type& baselink, vec_view_t<body_type> bodies, int nnodes, std::string_view owner) {
    struct ctx {
        farray<R, 1>* r;
        aero_section_type R::*p;
    } c{&records, point};
    auto at = [](void* v, int i) -> aero_section_type* {
        ctx* x = static_cast<ctx*>(v);
        return &((*x->r)(i).*(x->p));
    };
    detail::create_link(link, records.allocated() ? records.size(1) : 0, at, &c, baselink, bodies, nnodes, owner);
}

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace gen_mbdy_link
