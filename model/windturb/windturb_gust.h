// The deterministic gusts of the free wind: extreme operating gust (eog),
// direction change (edc), coherent gust (ecg) and wind shear (ews); the
// coherent gust with direction change (ecd) is edc and ecg together.
#pragma once

#include "model/windturb/windturb_typesnvars.h"

namespace windturb_gust {

// The eog gust travels with the mean wind; changes the along-wind component.
void gust_eog(const iec_gust_type& gust, const vec3& posm, vec3& wspm);
// Direction offset (rad) of the edc gust at the current time.
void gust_edc(const iec_gust_type& gust, double& offset);
// Speed rise of the ecg gust added to u.
void gust_ecg(const iec_gust_type& gust, double& u);
// Transient shear of the ews gust.
void gust_ews(const iec_gust_type& gust, const vec3& posm, vec3& wspm);

}  // namespace windturb_gust
