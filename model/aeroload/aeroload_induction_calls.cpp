/*
 * Routes a rotor through set-up, post-set-up and the per-step update of its induction model. The
 * stages share the state behind rotor.dyn_induc, which set-up creates and the radius check later
 * reads. In a new step the radius check runs first if switched on, then the BEM update, and for
 * method 2 the near-wake update on top of the BEM result.
 */
#include "model/aeroload/aeroload_induction_calls.h"

#include <memory>

#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_induction_nearwake_sweep.h"
#include "model/aeroload/aeroload_induction_vawt.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/modules/utils.h"

namespace aeroload_induction_calls {

// Method 0 zeroes induc_g here because the later stages have no branch for it. A value outside 0
// to 3 returns with nothing changed.
void get_induction_init(rotor_type& rotor, aeinp_type& aeinp) {
    const int m = aeinp.induction_method;
    if (m == 0) {
        for (int b = 1; b <= rotor.nblades; ++b)
            for (int s = 1; s <= rotor.blade(b).nsec; ++s) rotor.blade(b).sec(s).induc_g = vec3{0.0, 0.0, 0.0};
        return;
    }
    if (m < 1 || m > 3) return;
    if (!rotor.dyn_induc) rotor.dyn_induc = std::make_shared<induction_state_type>();
    if (m == 1) {
        aeroload_induction_bem::get_induction_bem_init(rotor, aeinp);
    } else if (m == 2) {
        // This changes the caller's input and has to precede the BEM set-up, which receives it.
        // The BEM set-up in turn precedes the plain near-wake set-up, which sizes its arrays from
        // bem->nrad.
        aeinp.tiploss_method = 0;
        aeroload_induction_bem::get_induction_bem_init(rotor, aeinp);
        if (aeinp.nw_sweep)
            aeroload_induction_nearwake_sweep::get_induction_nearwake_sweep_init(rotor);
        else
            aeroload_induction_nearwake::get_induction_nearwake_init(rotor);
    } else {
        aeroload_induction_vawt::get_induction_vawt_init(rotor, aeinp);
    }
}

void get_induction_post_init(rotor_type& rotor, aeinp_type& aeinp) {
    if (aeinp.induction_method == 1 || aeinp.induction_method == 2)
        aeroload_induction_bem::get_induction_bem_post_init(rotor, aeinp);
    else if (aeinp.induction_method == 3)
        aeroload_induction_vawt::get_induction_vawt_post_init(rotor);
}

void get_induction(rotor_type& rotor, aeinp_type& aeinp, vec3& vinf, bool newstep) {
    const int m = aeinp.induction_method;
    if (!newstep) return;
    if (m == 1 || m == 2) {
        bool ok = true;
        if (aeinp.only_update_r_mono_incr) determine_bem_rad_mono_incr(rotor, ok);
        // A failed check skips the near-wake part too, not just the BEM update.
        if (!ok) return;
        aeroload_induction_bem::get_induction_bem_update(rotor, aeinp, newstep, vinf);
        if (m == 2 && global_vars::global.time > 10.0) {
            aeroload_calcforces::calc_alfavrel(rotor);
            if (aeinp.nw_sweep)
                aeroload_induction_nearwake_sweep::get_induction_nearwake_sweep_update(rotor, aeinp, newstep);
            else
                aeroload_induction_nearwake::get_induction_nearwake_update(rotor, aeinp, newstep);
        }
    } else if (m == 3) {
        aeroload_induction_vawt::get_induction_vawt_update(rotor, aeinp, newstep, 1.0);
    }
}

void determine_bem_rad_mono_incr(const rotor_type& rotor, bool& ok) {
    ok = true;
    if (!rotor.dyn_induc || !rotor.dyn_induc->bem) return;
    const int n = rotor.dyn_induc->bem->nrad;
    const rotor_blade_type& bl = rotor.blade(rotor.blade.lbound(1));
    // The BEM state has one radial point per section of the first blade.
    const int last = n < bl.nsec ? n : bl.nsec;
    farray<double, 1> radius;
    radius.allocate(last > 0 ? last : 0);
    // With more than 12 points only the last 11 are checked: 30 points give i0 = 20. The point
    // before i0 gets radius 0, so the first comparison has a defined partner.
    const int i0 = last <= 12 ? 2 : last - 10;
    if (i0 - 1 >= 1 && i0 - 1 <= last) radius(i0 - 1) = 0.0;
    for (int i = i0; i <= last; ++i) {
        vec3 p;
        for (int c = 1; c <= 3; ++c) p(c) = bl.sec(i).pos_g(c) - rotor.center_g(c);
        const vec3 q = utils::matmul(rotor.tgr, p);
        // Squared distances keep the order of the distances, so no root is needed. Component 2
        // lies along the axis and is left out.
        radius(i) = q(1) * q(1) + q(3) * q(3);
        if (radius(i) <= radius(i - 1)) ok = false;
    }
    if (!ok) input_tools::log_text("*** WARNING *** Radius not mono. increase, aero induc. is not updated!");
}

}  // namespace aeroload_induction_calls
