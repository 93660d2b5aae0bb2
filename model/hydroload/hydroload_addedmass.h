// Hydrodynamic added mass of a hydrodynamic element, built once at
// initialisation into the added-mass matrices of the bodies it lies on:
// the transverse added mass per length of the submerged part of every beam
// element, integrated with a 4-point Gauss rule, and the concentrated axial
// added masses at the sections, mapped onto each body's frame and elastic
// degrees of freedom.
#pragma once

#include "model/hydroload/hydroload_typesnvars.h"
#include "model/loadlinker/gen_mbdy_link.h"

namespace hydroload_addedmass {

// Adds the element's added mass to MHYDC of its bodies (allocating MHYD and
// MHYDC where missing). A link whose segments change body or element inside
// a segment stops the run.
void hydroload_addedmass_init(genlink_type& link, hydro_element_type& element, water_properties_type& water);
// t diag(c(1), c(2), 0) t^T.
mat33 hydroload_addedmass_getcms(const fixed_array<double, 2>& c, const mat33& t);

}  // namespace hydroload_addedmass
