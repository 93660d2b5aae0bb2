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

void distloadlink_gauss_sums(distloadlink_type& dll) {
    const body_element_type& el = *dll.e;
    const element_geometry_type& g = el.geometry;
    const mat33& ae = g.local_vec;
    const int np = dll.fzi.size(1);
    dll.gs.allocate(gs_rows, np);
    for (int p = 1; p <= np; ++p) {
        // Nodal loads in body axes of element-axes moments, E NZI(4:6, :)^T,
        // summed over the points before the turn of the moment into element
        // axes. Those of a force are the transpose of the displacement sums.
        double hn[12][3] = {};
        for (int k = 1; k <= dll.ngp; ++k) {
            const double w = dll.wi(k) * dll.fzi(p, k);
            dll.gs(gs_s0, p) += w;
            for (int i = 1; i <= 3; ++i)
                dll.gs(gs_q0 + i - 1, p) += w * (g.r1(i) + (dll.ze(k) * g.r12(i)) / g.l);
            // Displacement of the point in body axes from the node values in
            // body axes: ae NZI(1:3, :, k) E^T.
            for (int blk = 0; blk < 4; ++blk)
                for (int c = 1; c <= 3; ++c)
                    for (int i = 1; i <= 3; ++i) {
                        double s = 0.0;
                        for (int r = 1; r <= 3; ++r) {
                            double n_ae = 0.0;
                            for (int l = 1; l <= 3; ++l) n_ae += dll.nzi(r, 3 * blk + l, k) * ae(c, l);
                            s += ae(i, r) * n_ae;
                        }
                        dll.gs(gs_mq + 12 * (i - 1) + 3 * blk + c - 1, p) += w * s;
                    }
            for (int blk = 0; blk < 4; ++blk)
                for (int c = 1; c <= 3; ++c)
                    for (int i = 1; i <= 3; ++i) {
                        double s = 0.0;
                        for (int l = 1; l <= 3; ++l) s += ae(i, l) * dll.nzi(3 + c, 3 * blk + l, k);
                        hn[3 * blk + i - 1][c - 1] += w * s;
                    }
        }
        // The moment taken in body axes: its columns turned by ae^T.
        for (int c = 1; c <= 3; ++c)
            for (int r = 0; r < 12; ++r) {
                double s = 0.0;
                for (int l = 1; l <= 3; ++l) s += hn[r][l - 1] * ae(c, l);
                dll.gs(gs_hm + r + 12 * (c - 1), p) = s;
            }
    }
}

}  // namespace distloadlink
