#include "model/loadlinker/distloadlink.h"

#include "imsl_qd.h"
#include "model/modules/mbe_timoshenko.h"

namespace distloadlink {

void distloadlink_initialise(distloadlink_type& dll) {
    distloadfunction_type& f = *dll.f;
    body_element_type& el = *dll.e;
    dll.ngp = (f.ndegree + 3) / 2 + 1;
    const int n = dll.ngp;
    dll.ze.allocate(n);
    dll.zl.allocate(n);
    dll.wi.allocate(n);
    dll.fzi.allocate(f.npts, n);
    dll.fmi.allocate(6, n);
    dll.nzi.allocate(6, 12, n);
    imsl_qd::dgqrul(n, 1, 0.0, 0.0, 0, nullptr, dll.ze.data(), dll.wi.data());
    for (int k = 1; k <= n; ++k) {
        dll.ze(k) = ((dll.zhigh - dll.zlow) * dll.ze(k) + (dll.zhigh + dll.zlow)) * 0.5;
        dll.zl(k) = dll.zscale * dll.ze(k) + dll.zoffset;
    }
    mbe_timoshenko::mat6x12 nz;
    for (int k = 1; k <= n; ++k) {
        if (el.section.fpm_flag == 1.0)
            mbe_timoshenko::getshapefunction(dll.ze(k), el.fpm_data, nz);
        else
            mbe_timoshenko::getshapefunction_ori(dll.ze(k), el.section, el.geometry, nz);
        for (int j = 1; j <= 12; ++j)
            for (int i = 1; i <= 6; ++i) dll.nzi(i, j, k) = nz(i, j);
        distloadfunction::distloadfunction_calcfz(f, dll.zl(k));
        for (int j = 1; j <= f.npts; ++j) dll.fzi(j, k) = f.fz(j);
    }
}

}  // namespace distloadlink
