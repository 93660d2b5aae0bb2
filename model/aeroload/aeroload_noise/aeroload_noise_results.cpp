// The result arrays of the noise step: spectra per section, blade and rotor,
// band and integrated levels, and the loading-thickness pressures. Band
// columns of one spectrum lie next to each other in memory.
#include <algorithm>

#include "model/aeroload/aeroload_noise/aeroload_noise.h"

namespace aeroload_noise {

int nobsl = 0;
farray<double, 2> psdd;
farray<double, 3> psd_rotor;
farray<double, 4> psd_blade;
farray<double, 5> psd_sct;
farray<double, 4> psd_te_sct;
farray<double, 4> psd_azi;
farray<double, 1> titc_xfact;
farray<double, 2> trel1pct, trel10pct;
farray<double, 2> spl_rot, spla_rot;
farray<double, 3> spl_bld, spla_bld;
farray<double, 2> spl, spla;
farray<double, 2> plt_rotor;
farray<double, 3> plt_blade;
farray<double, 3> pac_load_sct, pac_thick_sct;

void alloc_dealloc_noise(int nfreq, int nblades, int nscts_max, bool create) {
    if (create) {
        const int nf = std::max(nfreq, 0), nb = std::max(nblades, 0), ns = std::max(nscts_max, 0);
        const int no = std::max(nobsl, 0);
        const bnd src{0, 4}, comp{0, 2};
        psdd.allocate(nf, 1);
        psd_rotor.allocate(nf, src, no);
        psd_blade.allocate(nf, nb, src, no);
        psd_sct.allocate(nf, nb, ns, src, no);
        psd_te_sct.allocate(nf, nb, ns, 2);
        psd_azi.allocate(nf, nb, src, no);
        titc_xfact.allocate(nf);
        trel1pct.allocate(nb, ns);
        trel10pct.allocate(nb, ns);
        // Spectra start at a vanishing power rather than zero, so that their
        // levels stay finite.
        psd_rotor.fill(1e-99);
        psdd.fill(1e-99);
        psd_blade.fill(1e-99);
        psd_sct.fill(1e-99);
        psd_te_sct.fill(1e-99);
        spl_rot.allocate(src, no);
        spla_rot.allocate(src, no);
        spl_bld.allocate(nb, src, no);
        spla_bld.allocate(nb, src, no);
        spl.allocate(nf, no);
        spla.allocate(nf, no);
        if (wriolt) {
            plt_rotor.allocate(comp, no);
            plt_blade.allocate(nb, comp, no);
            pac_load_sct.allocate(nb, ns, no);
            pac_thick_sct.allocate(nb, ns, no);
        }
        return;
    }
    psdd.deallocate();
    psd_rotor.deallocate();
    psd_blade.deallocate();
    psd_sct.deallocate();
    psd_te_sct.deallocate();
    psd_azi.deallocate();
    titc_xfact.deallocate();
    trel1pct.deallocate();
    trel10pct.deallocate();
    spl_bld.deallocate();
    spla_bld.deallocate();
    spl_rot.deallocate();
    spla_rot.deallocate();
    spl.deallocate();
    spla.deallocate();
    if (wriolt) {
        plt_rotor.deallocate();
        plt_blade.deallocate();
        pac_load_sct.deallocate();
        pac_thick_sct.deallocate();
    }
}

}  // namespace aeroload_noise
