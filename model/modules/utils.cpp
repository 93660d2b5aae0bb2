/*
 * Collects the small numerical helpers of the model: conversions between Euler parameters,
 * rotation matrices, angles and axis-angle form, reading and writing of binary arrays, vector
 * lengths and normalisation, and wrapping of angles and indices. The conversions meet in the
 * rotation matrix, which camat builds from parameters and amat2euler turns back. Arrays travel as
 * two 32-bit dimensions followed by 64-bit reals, and the reader reports trouble through a status
 * code and a log line instead of ending the run. The functions keep no state between calls.
 */
#include "model/modules/utils.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lapack_prototypes.h"
#include "model/general/global_vars.h"
#include "utils/io/logging.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace utils {

// ---- Euler parameters and rotation matrices --------------------------------

void camat(const vec4& e, mat33& a) {
    // Holds for parameters of unit length; other lengths give a matrix that is not a pure
    // rotation. e and -e give the same matrix, since the parameters enter in products of two.
    const double e0 = e(1), e1 = e(2), e2 = e(3), e3 = e(4);
    a(1, 1) = 1.0 - 2.0 * (e2 * e2 + e3 * e3);
    a(1, 2) = 2.0 * (e1 * e2 - e0 * e3);
    a(1, 3) = 2.0 * (e1 * e3 + e0 * e2);
    a(2, 1) = 2.0 * (e1 * e2 + e0 * e3);
    a(2, 2) = 1.0 - 2.0 * (e1 * e1 + e3 * e3);
    a(2, 3) = 2.0 * (e2 * e3 - e0 * e1);
    a(3, 1) = 2.0 * (e1 * e3 - e0 * e2);
    a(3, 2) = 2.0 * (e2 * e3 + e0 * e1);
    a(3, 3) = 1.0 - 2.0 * (e1 * e1 + e2 * e2);
}

// Inverse of camat. The branch is chosen so that the parameter taken from the square root is well
// away from zero, because the other three are divided by it. s is four times that parameter.
void amat2euler(const mat33& a, vec4& e) {
    const double t = a(1, 1) + a(2, 2) + a(3, 3);
    if (t > 0.0) {
        const double s = 2.0 * std::sqrt(t + 1.0);
        e(1) = s / 4.0;
        e(2) = (a(3, 2) - a(2, 3)) / s;
        e(3) = (a(1, 3) - a(3, 1)) / s;
        e(4) = (a(2, 1) - a(1, 2)) / s;
    } else if (a(1, 1) > a(2, 2) && a(1, 1) > a(3, 3)) {
        const double s = 2.0 * std::sqrt(1.0 + a(1, 1) - a(2, 2) - a(3, 3));
        e(1) = (a(3, 2) - a(2, 3)) / s;
        e(2) = s / 4.0;
        e(3) = (a(1, 2) + a(2, 1)) / s;
        e(4) = (a(1, 3) + a(3, 1)) / s;
    } else if (a(2, 2) > a(3, 3)) {
        const double s = 2.0 * std::sqrt(1.0 - a(1, 1) + a(2, 2) - a(3, 3));
        e(1) = (a(1, 3) - a(3, 1)) / s;
        e(2) = (a(1, 2) + a(2, 1)) / s;
        e(3) = s / 4.0;
        e(4) = (a(2, 3) + a(3, 2)) / s;
    } else {
        const double s = 2.0 * std::sqrt(1.0 - a(1, 1) - a(2, 2) + a(3, 3));
        e(1) = (a(2, 1) - a(1, 2)) / s;
        e(2) = (a(1, 3) + a(3, 1)) / s;
        e(3) = (a(2, 3) + a(3, 2)) / s;
        e(4) = s / 4.0;
    }
}

// Accepts a matrix whose columns have drifted from unit length. Lengths are corrected but angles
// between columns are not, and a column of zero length must not be passed, since its length is a
// divisor.
void amat2euler_scale(const mat33& a, vec4& e) {
    mat33 b = a;
    for (int j = 1; j <= 3; ++j) {
        const double l = vec_length(std::span<const double>(b.data() + 3 * (j - 1), 3));
        for (int i = 1; i <= 3; ++i) b(i, j) = b(i, j) / l;
    }
    amat2euler(b, e);
}

// Quaternion product q * p: the result turns by p first and then by q, with both given in the same
// fixed frame. The order of the arguments matters through the cross product.
void sumrot(const vec4& p, const vec4& q, vec4& r) {
    const vec3 pv{p(2), p(3), p(4)};
    const vec3 qv{q(2), q(3), q(4)};
    const double p0 = p(1), q0 = q(1);
    const double r0 = p0 * q0 - (pv(1) * qv(1) + pv(2) * qv(2) + pv(3) * qv(3));
    const vec3 c = crossprod(qv, pv);
    r(1) = r0;
    for (int i = 1; i <= 3; ++i) r(i + 1) = p0 * qv(i) + q0 * pv(i) + c(i);
}

void sumrotrel(const vec4& p, const vec4& q, vec4& r) {
    mat33 a;
    camat(p, a);
    const double big_p0 = q(1);
    vec3 big_pv;
    // q is given in the frame already turned by p, so its vector part is first carried to the
    // fixed frame with p's matrix. From there the steps are those of sumrot, with the scalar part
    // of q unchanged.
    for (int i = 1; i <= 3; ++i) big_pv(i) = a(i, 1) * q(2) + a(i, 2) * q(3) + a(i, 3) * q(4);
    const vec3 pv{p(2), p(3), p(4)};
    const double p0 = p(1);
    const vec3 c = crossprod(big_pv, pv);
    const double r0 = p0 * big_p0 - (pv(1) * big_pv(1) + pv(2) * big_pv(2) + pv(3) * big_pv(3));
    r(1) = r0;
    for (int i = 1; i <= 3; ++i) r(i + 1) = big_p0 * pv(i) + p0 * big_pv(i) + c(i);
}

void ev2ep(const vec3& phi, vec4& e) {
    const double c1 = std::cos(phi(1)), s1 = std::sin(phi(1));
    const double c2 = std::cos(phi(2)), s2 = std::sin(phi(2));
    const double c3 = std::cos(phi(3)), s3 = std::sin(phi(3));
    // This matrix is Rx(phi3) * Ry(phi2) * Rz(phi1). ev2amat multiplies the same three turns in
    // the opposite order, so the two agree for a single non-zero angle but not in general.
    mat33 a;
    a(1, 1) = c1 * c2;
    a(1, 2) = -s1 * c2;
    a(1, 3) = s2;
    a(2, 1) = c1 * s2 * s3 + s1 * c3;
    a(2, 2) = c1 * c3 - s1 * s2 * s3;
    a(2, 3) = -c2 * s3;
    a(3, 1) = s1 * s3 - c1 * s2 * c3;
    a(3, 2) = s1 * s2 * c3 + c1 * s3;
    a(3, 3) = c2 * c3;
    amat2euler(a, e);
}

void ev2amat(const vec3& phi, mat33& a) {
    const double c1 = std::cos(phi(1)), s1 = std::sin(phi(1));
    const double c2 = std::cos(phi(2)), s2 = std::sin(phi(2));
    const double c3 = std::cos(phi(3)), s3 = std::sin(phi(3));
    // The product Rz(phi1) * Ry(phi2) * Rx(phi3), written out.
    a(1, 1) = c1 * c2;
    a(1, 2) = c1 * s2 * s3 - s1 * c3;
    a(1, 3) = c1 * s2 * c3 + s1 * s3;
    a(2, 1) = s1 * c2;
    a(2, 2) = s1 * s2 * s3 + c1 * c3;
    a(2, 3) = s1 * s2 * c3 - c1 * s3;
    a(3, 1) = -s2;
    a(3, 2) = c2 * s3;
    a(3, 3) = c2 * c3;
}

// Takes the angles in the order x, y, z, while ev2amat expects the z angle first.
void ev2amat_2(const vec3& phi, mat33& a) { ev2amat(vec3{phi(3), phi(2), phi(1)}, a); }

void amat2ev(const mat33& a, vec3& phi) {
    phi(1) = std::atan(a(2, 1) / a(2, 2));
    phi(2) = std::asin(-a(3, 1));
    phi(3) = std::atan(a(3, 2) / a(3, 3));
}

void amat2ev_2(const mat33& a, vec3& phi) {
    phi(1) = std::atan(a(3, 2) / a(3, 3));
    phi(2) = std::asin(-a(3, 1));
    phi(3) = std::atan(a(2, 1) / a(2, 2));
}

void eaa2ep(const vec4& kt, vec4& e) {
    // Euler parameters hold the half angle. The axis in kt(1..3) must have unit length for e to
    // have it too; a turn of pi about z gives e = (0, 0, 0, 1) up to rounding.
    const double h = kt(4) / 2.0;
    const double s = std::sin(h);
    e(1) = std::cos(h);
    e(2) = s * kt(1);
    e(3) = s * kt(2);
    e(4) = s * kt(3);
}

void ep2eaa(vec4& e, vec4& kt) {
    // The caller's e is normalised in place. A vector no longer than 1e-9 becomes zero here, which
    // leads to a zero axis and an angle of pi.
    e = vec_norm(e);
    const double theta = 2.0 * std::acos(e(1));
    const double s = std::sqrt(1.0 - e(1) * e(1));
    // The threshold is held in single precision.
    const double tiny = static_cast<double>(1.0e-20f);
    // s is the sine of the half angle. When it vanishes there is no turn and the axis is
    // undefined, so the vector part is passed on without the division.
    if (s < tiny) {
        kt(1) = e(2);
        kt(2) = e(3);
        kt(3) = e(4);
    } else {
        kt(1) = e(2) / s;
        kt(2) = e(3) / s;
        kt(3) = e(4) / s;
    }
    kt(4) = theta;
}

// Rodrigues' formula: the part of w along k is kept and the rest turns by theta, following the
// right-hand rule. k must have unit length.
vec3 rotate(const vec3& w, const vec3& k, double theta) {
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const vec3 kw = crossprod(k, w);
    const double kdw = k(1) * w(1) + k(2) * w(2) + k(3) * w(3);
    vec3 r;
    for (int i = 1; i <= 3; ++i) r(i) = c * w(i) + s * kw(i) + (1.0 - c) * kdw * k(i);
    return r;
}

mat33 rotate_mat(const mat33& m, const vec3& k, double theta) {
    mat33 r;
    // Turning the columns one by one equals multiplying m from the left by the rotation matrix.
    for (int j = 1; j <= 3; ++j) {
        const vec3 col = rotate(vec3{m(1, j), m(2, j), m(3, j)}, k, theta);
        for (int i = 1; i <= 3; ++i) r(i, j) = col(i);
    }
    return r;
}


namespace {

mat33 rx(double t) {
    mat33 r = imat3();
    r(2, 2) = std::cos(t);
    r(2, 3) = -std::sin(t);
    r(3, 2) = std::sin(t);
    r(3, 3) = std::cos(t);
    return r;
}

mat33 ry(double t) {
    mat33 r = imat3();
    r(1, 1) = std::cos(t);
    r(1, 3) = std::sin(t);
    r(3, 1) = -std::sin(t);
    r(3, 3) = std::cos(t);
    return r;
}

mat33 rz(double t) {
    mat33 r = imat3();
    r(1, 1) = std::cos(t);
    r(1, 2) = -std::sin(t);
    r(2, 1) = std::sin(t);
    r(2, 2) = std::cos(t);
    return r;
}

}  // namespace

mat33 trans_gb(double a1, double a2, double a3, double a4, double a5) {
    // The transpose of a product of rotations is its inverse, so this equals Rz(-a5) * Rx(-a4) *
    // Ry(-a3) * Rx(-a2) * Rz(-a1).
    return transpose(matmul(matmul(matmul(matmul(rz(a1), rx(a2)), ry(a3)), rx(a4)), rz(a5)));
}

// ---- Binary arrays, averages and interpolation ------------------------------

namespace {

void plain_log_line(const std::string& text) { logging::log_plain_line(text); }

std::int32_t le_int32(const unsigned char* b) {
    // Assembling the value byte by byte fixes the file's order as lowest byte first, whatever the
    // byte order of the machine. Going through unsigned types keeps the shifts well defined.
    const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return static_cast<std::int32_t>(u);
}

double le_double(const unsigned char* b) {
    std::uint64_t u = 0;
    // Starts at the highest byte, which is the last one in the file. memcpy then moves the bit
    // pattern into the double without a numeric conversion.
    for (int k = 7; k >= 0; --k) u = (u << 8) | b[k];
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

void put_le_int32(std::vector<unsigned char>& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>((u >> (8 * k)) & 0xffu));
}

void put_le_double(std::vector<unsigned char>& out, double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<unsigned char>((u >> (8 * k)) & 0xffu));
}

// Lays out the format that read_array expects: nr, nc, then the values in the storage order of a.
// A 2 x 3 array takes 8 + 6 * 8 = 56 bytes. A negative dimension is written as given but counts as
// zero values.
std::vector<unsigned char> array_bytes(int nr, int nc, const double* a) {
    std::vector<unsigned char> out;
    const long n = static_cast<long>(nr > 0 ? nr : 0) * static_cast<long>(nc > 0 ? nc : 0);
    out.reserve(8 + 8 * static_cast<std::size_t>(n));
    put_le_int32(out, nr);
    put_le_int32(out, nc);
    for (long k = 0; k < n; ++k) put_le_double(out, a[k]);
    return out;
}

}  // namespace

int read_array(int nr, int nc, double* a, std::string_view filename) {
    const std::string path(
        stringutils::trim_trailing_blanks(path_utils::fix_path("", stringutils::trim_trailing_blanks(filename))));
    // Only a plain file is read: a folder opens but holds nothing, a pipe
    // could block the open, and the columns are checked against the length.
    struct stat st {};
    std::FILE* f = (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (f == nullptr) {
        plain_log_line(ffmt::line() << "Error opening file in \"READ_ARRAY(...)\": " << path << ", skipping read!");
        return read_array_open_failed;
    }
    unsigned char head[8];
    int status = read_array_ok;
    if (std::fread(head, 1, 8, f) != 8) {
        status = read_array_short_file;
    } else if (le_int32(head) != nr || le_int32(head + 4) != nc) {
        status = read_array_size_mismatch;
    } else {
        // The whole array is read before A is touched, so that a short file
        // leaves A as it was.
        const std::size_t n = static_cast<std::size_t>(nr > 0 ? nr : 0) * static_cast<std::size_t>(nc > 0 ? nc : 0);
        // The columns must be in the file before a buffer is made for them.
        if (static_cast<std::uintmax_t>(st.st_size) < 8 + 8 * static_cast<std::uintmax_t>(n)) {
            status = read_array_short_file;
        } else {
            std::vector<unsigned char> bytes(8 * n);
            if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
                status = read_array_short_file;
            else
                for (std::size_t k = 0; k < n; ++k) a[k] = le_double(bytes.data() + 8 * k);
        }
    }
    std::fclose(f);
    if (status == read_array_size_mismatch)
        plain_log_line(ffmt::line() << "Size mis-match in \"READ_ARRAY(...)\", skipping read!");
    else if (status == read_array_short_file)
        plain_log_line(ffmt::line() << "File too short in \"READ_ARRAY(...)\": " << path << ", skipping read!");
    return status;
}

int read_array(int nr, int nc, farray<double, 2>& a, std::string_view filename) {
    // Checked before the file is opened, because the pointer version below has no means of knowing
    // how much room a has.
    if (!a.allocated() || a.size(1) != nr || a.size(2) != nc) {
        plain_log_line(ffmt::line() << "Size mis-match in \"READ_ARRAY(...)\", skipping read!");
        return read_array_size_mismatch;
    }
    return read_array(nr, nc, a.data(), filename);
}

int read_array(int nr, int nc, farray<double, 1>& a, std::string_view filename) {
    // A vector needs the right total length only. The product is formed in long so that two large
    // dimensions are less likely to overflow.
    if (!a.allocated() || static_cast<long>(a.size(1)) != static_cast<long>(nr) * nc) {
        plain_log_line(ffmt::line() << "Size mis-match in \"READ_ARRAY(...)\", skipping read!");
        return read_array_size_mismatch;
    }
    return read_array(nr, nc, a.data(), filename);
}

int write_array(int nr, int nc, const double* a) {
    // Without a file name the bytes go to a temporary file, so the return value tells whether
    // writing worked but nothing remains to be read back.
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return 1;
    const std::vector<unsigned char> bytes = array_bytes(nr, nc, a);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);  // a scratch file: removed on closing
    return ok ? 0 : 1;
}

int write_array(int nr, int nc, const double* a, std::string_view filename) {
    const std::string path(stringutils::trim_trailing_blanks(filename));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    const std::vector<unsigned char> bytes = array_bytes(nr, nc, a);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may reach the disk only at closing, so a failed close counts as a failed
    // write. The call stands first in the condition so that the file is closed even after a write
    // error.
    ok = (std::fclose(f) == 0) && ok;
    return ok ? 0 : 1;
}

double average(std::span<const double> v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    // v must not be empty, since its size is the divisor.
    return sum / static_cast<double>(v.size());
}

farray<double, 1> intpol_v(double x, double x1, double x2, std::span<const double> f0, std::span<const double> f1) {
    farray<double, 1> r;
    r.allocate(static_cast<int>(f0.size()));
    // The length comes from f0; f1 must hold at least as many values.
    for (std::size_t i = 0; i < f0.size(); ++i) r(static_cast<int>(i) + 1) = intpol(x, x1, x2, f0[i], f1[i]);
    return r;
}

// ---- Vector helpers and angle wraps ------------------------------------------

double length(int n, const double* v) {
    // The BLAS routine takes its arguments by address, which is why the stride needs a variable.
    const int one = 1;
    return std::sqrt(ddot_(&n, v, &one, v, &one));
}

double vec_length(std::span<const double> vec) {
    double sum = 0.0;
    for (double x : vec) sum += x * x;
    return std::sqrt(sum);
}

float vec_length_r4(std::span<const float> vec) {
    double sum = 0.0;
    for (float x : vec) {
        // The square is rounded to single precision before it is added in double, so the result
        // can differ in the last digits from converting the components first.
        const float sq = x * x;
        sum += static_cast<double>(sq);
    }
    return static_cast<float>(std::sqrt(sum));
}

namespace {

template <class V>
V normalised(const V& vec, std::span<const double> s) {
    V r = vec;
    const double l = vec_length(s);
    // Vectors no longer than 1e-9 become zero instead of being divided by a tiny length, so
    // callers may get a zero vector back and must not assume unit length.
    for (std::size_t i = 0; i < s.size(); ++i) r.data()[i] = l > 1.0e-9 ? s[i] / l : 0.0;
    return r;
}

}  // namespace

farray<double, 1> vec_norm(std::span<const double> vec) {
    farray<double, 1> r;
    r.allocate(static_cast<int>(vec.size()));
    const double l = vec_length(vec);
    for (std::size_t i = 0; i < vec.size(); ++i) r(static_cast<int>(i) + 1) = l > 1.0e-9 ? vec[i] / l : 0.0;
    return r;
}

vec4 vec_norm(const vec4& vec) { return normalised(vec, std::span<const double>(vec.data(), 4)); }
vec3 vec_norm(const vec3& vec) { return normalised(vec, std::span<const double>(vec.data(), 3)); }

double distance(const vec3& a, const vec3& b, const vec3& c) {
    const vec3 d{c(1) - b(1), c(2) - b(2), c(3) - b(3)};
    // With a of unit length, this is the distance of c from the line through b along a. Another
    // length of a scales the result.
    return vec3_length(crossprod(a, d));
}

// Completes an axis to a right-handed set: on return k has unit length, u and w are unit vectors
// normal to it, and w = k x u. k is changed in place.
void get_two_plane_vectors(vec3& k, vec3& u, vec3& w) {
    const vec3 m = vec_norm(k);
    int d = 0;
    double biggest = 0.0;
    for (int i = 1; i <= 3; ++i) {
        // The strict comparison keeps the lower index when two components are equally large. d
        // stays 0 if the normalised axis is zero.
        if (std::abs(m(i)) > biggest) {
            biggest = std::abs(m(i));
            d = i;
        }
    }
    // An axis of (nearly) zero length has no normal plane; it comes from the
    // model file (bearing and fix3 axes), so it is an input error.
    if (d == 0)
        logging::log_error_c("Axis of zero length given where a rotation axis is needed (get_two_plane_vectors)");
    // The two remaining indices in rising order: d = 2 gives ia = 1 and ib = 3.
    const int ia = d == 1 ? 2 : 1;
    const int ib = d == 3 ? 2 : 3;
    const double eps = static_cast<double>(1.0e-7f);
    u = 0.0;
    // An axis along a coordinate direction makes both candidates for the divisor below vanish, so
    // another coordinate direction is taken as u.
    if (std::abs(m(ia)) < eps && std::abs(m(ib)) < eps) {
        if (d == 1)
            u(2) = 1.0;
        else
            u(1) = 1.0;
    } else {
        u(d) = 0.0;
        // u has no component along d, and the other two are chosen to make the dot product with m
        // zero, dividing by the larger of m's two. For m = (0.6, 0.8, 0), d is 2, r is 0 and u =
        // (0, 0, 1), which leads to w = (0.8, -0.6, 0).
        if (std::abs(m(ia)) > std::abs(m(ib))) {
            const double r = m(ib) / m(ia);
            u(ib) = 1.0 / (1.0 + r * r);
            u(ia) = -m(ib) * u(ib) / m(ia);
        } else {
            const double r = m(ia) / m(ib);
            u(ia) = 1.0 / (1.0 + r * r);
            u(ib) = -m(ia) * u(ia) / m(ib);
        }
    }
    w = crossprod(m, u);
    // Needed because k still has its input length and the formulas above do not give u unit length
    // in general.
    const double lk = vec3_length(k);
    for (int i = 1; i <= 3; ++i) k(i) = k(i) / lk;
    const double lw = vec3_length(w);
    const double lu = vec3_length(u);
    for (int i = 1; i <= 3; ++i) {
        w(i) = w(i) / lw;
        u(i) = u(i) / lu;
    }
}

double modulus_r_rea(double x, double a, double b) {
    // Wraps x into the range from a up to but not including b, which must differ from a. floor
    // makes it work below a too: with a = 0 and b = 360, x = -10 gives j = -1 and the result 350,
    // and x = 360 gives 0.
    const double j = std::floor((x - a) / (b - a));
    return ((x - a) - (b - a) * j) + a;
}

// Wraps i into a..b with both ends included. For a = 1 and b = 3, i = 4 gives 1, i = 0 gives 3 and
// i = -1 gives 2.
int modulus_r_int(int i, int a, int b) {
    const int p = b - a + 1;
    if (p == 0) return b;  // an empty range (b = a - 1) has no wrap
    int s = (i - a + 1) % p;
    // The C++ remainder takes the sign of the dividend. In the example i = -1 leaves s = -1, which
    // this step lifts to 2.
    if (s != 0 && ((s < 0) != (p < 0))) s += p;  // modulo with the sign of p
    const int r = a - 1 + s;
    // A zero remainder stands for the upper end of the range: i = 3 gives s = 0 and r = 0, one
    // below a, and so returns b.
    return r == a - 1 ? b : r;
}

double mod_pi(double x) {
    const double pi = global_vars::global.pi;
    const double two_pi = pi + pi;
    // First brings x into 0 to two pi; the upper half is then moved down by one turn, so the
    // result lies above -pi and up to pi. Three halves of pi become minus one half, while -pi
    // itself comes out as pi.
    const double y = x - two_pi * std::floor(x / two_pi);
    return y > pi ? y - two_pi : y;
}

}  // namespace utils
