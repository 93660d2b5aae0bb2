/*
 * Keeps a growable list of bearing sensors and turns the frames of two bodies into a relative
 * angle and speed. A sensor is added first, filled in by the caller, then initialised, which
 * stores perpendicular directions in body axes. Each update rotates those directions to global
 * axes, takes the angle from two projections and differences it against the angle of the previous
 * step.
 */
#include "model/modules/pitchsensor.h"

#include <cmath>

#include "model/general/global_vars.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace pitchsensor {

farray<pitchsensor_type, 1> pitchsensors;
int npitchsensor = 0;
int adim = 0;

namespace {

// Rotation of a node's frame relative to its body frame: the identity for a
// node without rotation coordinates.
mat33 node_frame(const body_type& b, int n) {
    if (n < 2) return utils::imat3();
    const int k = b.nr;
    mat33 a;
    // After the first b.nr entries each node has six coordinates, rotations last: node 2 reads k+4
    // to k+6, node 3 reads k+10 to k+12.
    utils::rot2amat(vec3{b.qall(k + 6 * n - 8), b.qall(k + 6 * n - 7), b.qall(k + 6 * n - 6)}, a);
    return a;
}

double clamp_unit(double x) {
    if (std::fabs(x) > 1.0) return x > 0.0 ? 1.0 : -1.0;
    return x;
}

}  // namespace

void pitchsensor_extend() {
    farray<pitchsensor_type, 1> grown;
    grown.allocate(adim + 10);
    for (int i = 1; i <= adim; ++i) grown(i) = pitchsensors(i);
    // The records move to new storage here, so pointers to sensors obtained before the growth no
    // longer refer to the list.
    pitchsensors = std::move(grown);
    adim += 10;
}

void pitchsensor_add(pitchsensor_type*& sensor) {
    npitchsensor += 1;
    if (npitchsensor > adim) pitchsensor_extend();
    sensor = &pitchsensors(npitchsensor);
}

void pitchsensor_initialise(pitchsensor_type& sensor) {
    mat33 ptilde;
    utils::asym(sensor.axis, ptilde);
    int col = 0;
    // Columns of the skew matrix are perpendicular to the axis. The first one long enough is
    // taken: for axis (1, 0, 0) column 1 is zero, so column 2 serves.
    for (int j = 1; j <= 3 && col == 0; ++j) {
        const double sq = ptilde(1, j) * ptilde(1, j) + ptilde(2, j) * ptilde(2, j) + ptilde(3, j) * ptilde(3, j);
        if (sq > 1.0e-6) col = j;
    }
    if (col == 0) {
        logging::log_error_c("Bearing sensor " + std::string(stringutils::trim_trailing_blanks(sensor.name)) +
                             ": the bearing axis is too short to give a reference direction");
    }
    vec3 dirvec{ptilde(1, col), ptilde(2, col), ptilde(3, col)};
    const double ld = utils::length(3, dirvec.data());
    for (int i = 1; i <= 3; ++i) dirvec(i) /= ld;
    const double la = utils::length(3, sensor.axis.data());
    for (int i = 1; i <= 3; ++i) sensor.axis(i) /= la;
    sensor.r1 = utils::matmul_t(sensor.body1->amat, dirvec);
    sensor.axis1 = utils::matmul_t(sensor.body1->amat, sensor.axis);
    const vec3 wl = utils::crossprod(sensor.axis, dirvec);
    sensor.rw = utils::matmul_t(sensor.body1->amat, wl);
    sensor.r2 = utils::matmul_t(sensor.body2->amat, dirvec);
    // Both bodies share the same direction now, so the measured angle is zero and only the offset
    // remains; the first step then starts without a jump in speed.
    sensor.angle = sensor.offset;
}

void pitchsensor_update(pitchsensor_type& sensor, bool new_step) {
    // Copied once per step, so that repeated iterations all difference against the same old angle.
    if (new_step) sensor.angle_old = sensor.angle;
    const mat33 a1 = node_frame(*sensor.body1, sensor.node1);
    const vec3 rwg = utils::matmul(sensor.body1->amat, utils::matmul(a1, sensor.rw));
    const vec3 r1g = utils::matmul(sensor.body1->amat, utils::matmul(a1, sensor.r1));
    const mat33 a2 = node_frame(*sensor.body2, sensor.node2);
    const vec3 r2g = utils::matmul(sensor.body2->amat, utils::matmul(a2, sensor.r2));
    // rwg and r1g are perpendicular unit vectors, so these projections act as sine and cosine of
    // the angle.
    sensor.proj_rw = r2g(1) * rwg(1) + r2g(2) * rwg(2) + r2g(3) * rwg(3);
    sensor.proj_r1 = r2g(1) * r1g(1) + r2g(2) * r1g(2) + r2g(3) * r1g(3);
    sensor.angle = std::atan2(clamp_unit(sensor.proj_rw), clamp_unit(sensor.proj_r1)) + sensor.offset;
    const double pi = global_vars::global.pi;
    const double dt = global_vars::global.deltat;
    const double d = sensor.angle - sensor.angle_old;
    // A change beyond pi is taken as a wrap of atan2: from 3.1 to -3.1 the difference is -6.2, and
    // adding 2 pi gives about 0.083 rad. A true rotation above pi in one step cannot be told apart
    // from this.
    if (std::fabs(d) <= pi) {
        sensor.speed = d / dt;
    } else if (sensor.angle < sensor.angle_old) {
        sensor.speed = (sensor.angle + 2.0 * pi - sensor.angle_old) / dt;
    } else {
        sensor.speed = (sensor.angle - (sensor.angle_old + 2.0 * pi)) / dt;
    }
}

void pitchsensor_get_from_name(pitchsensor_type*& sensor, std::string_view name) {
    const std::string_view key = stringutils::trim_trailing_blanks(name);
    for (int i = 1; i <= npitchsensor; ++i) {
        if (stringutils::trim_trailing_blanks(pitchsensors(i).name) == key) {
            sensor = &pitchsensors(i);
            return;
        }
    }
    sensor = nullptr;
    logging::log_plain_line(" *** ERROR *** Bearing sensor " + std::string(key) + " not found");
}

void reset_state() {
    pitchsensors = farray<pitchsensor_type, 1>{};
    npitchsensor = 0;
    adim = 0;
}

}  // namespace pitchsensor
