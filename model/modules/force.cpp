/*
 * Turns a time law into a force and a moment and adds them to the loads of one body node.
 * force_update_force writes the two vectors for time t and force_update passes on whatever they
 * hold, so the first has to run before the second.
 */
#include "model/modules/force.h"

#include "NUM_LIB/source/imsl_sv.h"
#include "model/modules/body.h"

namespace force {

namespace {
double uniform() {
    double r = 0.0;
    imsl_sv::drnun(1, &r);
    return r;
}

void ramp(force_type& f, double s) {
    for (int i = 1; i <= 3; ++i) {
        f.force(i) = f.force_dir(i) * f.amplitude * f.force_scale * s;
        f.moment(i) = f.moment_dir(i) * f.amplitude * f.moment_scale * s;
    }
}

void turn(const farray<double, 2>& a, vec3& v) {
    // The copy keeps the old components, since v is overwritten while the product is still being
    // formed.
    const vec3 w = v;
    for (int i = 1; i <= 3; ++i) v(i) = a(i, 1) * w(1) + a(i, 2) * w(2) + a(i, 3) * w(3);
}
}  // namespace

void force_update_force(force_type& f, double t) {
    switch (f.type) {
        case 1:
            // Subtracting 0.5 centres the draw on zero: a force_scale of 10 gives components
            // between -5 and 5.
            for (int i = 1; i <= 3; ++i) f.force(i) = f.force_scale * (uniform() - 0.5);
            for (int i = 1; i <= 3; ++i) f.moment(i) = f.moment_scale * (uniform() - 0.5);
            break;
        case 2:
            // Past time_limit the load stays at its last value: amplitude 2, scale 1, direction 1
            // and limit 5 give 6 at t = 3 and 10 from t = 5 on.
            ramp(f, t < f.time_limit ? t : f.time_limit);
            break;
        case 3:
            if (t > f.time_limit) {
                f.force = vec3{0.0, 0.0, 0.0};
                f.moment = vec3{0.0, 0.0, 0.0};
            } else {
                ramp(f, t);
            }
            break;
        case 4:
            return;
        default:
            break;
    }
    if (!f.global) {
        turn(f.body->amat, f.force);
        turn(f.body->amat, f.moment);
    }
}

void force_update(force_type& f) {
    body::body_external_force(*f.body, f.body_node, f.force);
    body::body_external_moment(*f.body, f.body_node, f.moment);
}

}  // namespace force
