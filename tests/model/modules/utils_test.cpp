/*
 * Pins down the conventions and edge cases of the numerical helpers: rotations, small vectors,
 * wrapping, interpolation and binary array files. Rotations are held as Euler parameters with the
 * scalar part first, and are checked against elementary matrices, by round trips and by
 * composition order. The helpers at the top compare matrices and vectors with an absolute
 * tolerance, where zero demands exact equality. The array tests use a fixture that sends the log
 * to a temporary folder and restores the previous log unit afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "model/general/global_vars.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"
#include "tests/support/rotation_reference.h"
#include "utils/io/units.h"

namespace {

using utils::vec4;
constexpr double pi = 3.14159265358979323846;
constexpr double tol = 1e-14;

// Lets a matrix be written as it looks on paper, whatever the storage order of mat33. Nine numbers
// are required, since the loops read nine; entry (2,3) comes from v[5].
mat33 rows(std::initializer_list<double> r) {
    // Entries given row by row.
    std::vector<double> v(r);
    mat33 a;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) a(i, j) = v[static_cast<std::size_t>(3 * (i - 1) + (j - 1))];
    return a;
}

using test_support::mul;
using test_support::rx;
using test_support::ry;
using test_support::rz;

void expect_mat(const mat33& a, const mat33& b, double t = tol) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), t) << "(" << i << "," << j << ")";
}
template <class V>
void expect_vec(const V& a, std::initializer_list<double> b, double t = tol) {
    // The list sets how many elements are compared, counting from 1; further elements of a would
    // go unchecked.
    int i = 1;
    for (double x : b) {
        EXPECT_NEAR(a(i), x, t) << "element " << i;
        ++i;
    }
}

// The axis must have unit length for the result to be a rotation. The half angle enters: a quarter
// turn about z gives (0.7071, 0, 0, 0.7071).
vec4 ep_axis(double theta, double k1, double k2, double k3) {
    return vec4{std::cos(theta / 2), std::sin(theta / 2) * k1, std::sin(theta / 2) * k2, std::sin(theta / 2) * k3};
}

TEST(Rotations, MatrixOfEulerParameters) {
    mat33 a;
    utils::camat(vec4{1, 0, 0, 0}, a);
    expect_mat(a, utils::imat3());
    utils::camat(ep_axis(pi / 2, 0, 0, 1), a);
    // The first column is (0, 1, 0): a positive quarter turn about z carries x into y.
    expect_mat(a, rows({0, -1, 0, 1, 0, 0, 0, 0, 1}));
    utils::camat(ep_axis(0.7, 1, 0, 0), a);
    expect_mat(a, rx(0.7));
    utils::camat(ep_axis(-0.4, 0, 1, 0), a);
    expect_mat(a, ry(-0.4));
}

TEST(Rotations, EulerParametersOfMatrixByBranch) {
    vec4 e;
    utils::amat2euler(utils::imat3(), e);
    expect_vec(e, {1, 0, 0, 0});
    // For a half turn the trace is -1 and the scalar parameter is zero, so the vector part cannot
    // be found by dividing by it; the largest component has to lead instead.
    utils::amat2euler(rows({1, 0, 0, 0, -1, 0, 0, 0, -1}), e);  // half turn about x: branch 2
    expect_vec(e, {0, 1, 0, 0});
    utils::amat2euler(rows({-1, 0, 0, 0, 1, 0, 0, 0, -1}), e);  // half turn about y: branch 3
    expect_vec(e, {0, 0, 1, 0});
    utils::amat2euler(rows({-1, 0, 0, 0, -1, 0, 0, 0, 1}), e);  // half turn about z: branch 4
    expect_vec(e, {0, 0, 0, 1});
    // Parameters back from their matrix, one case per branch; the branch fixes
    // the sign (e0 > 0 in branch 1, else the dominant vector component > 0).
    struct ecase {
        vec4 e;
        double sign;
    };
    // At 3 rad the trace is 1 + 2 cos 3 = -0.98, which leaves the first branch. For -3 rad about z
    // the dominant component sin(-1.5) is negative, so all parameters come back negated; at -0.5
    // rad the scalar part 0.97 leads and the signs stay.
    const ecase ec[] = {
        {ep_axis(0.5, 0.6, 0, 0.8), 1},  {ep_axis(3.0, 1, 0, 0), 1}, {ep_axis(3.0, 0, 1, 0), 1},
        {ep_axis(3.0, 0, 0, 1), 1},      {ep_axis(-3.0, 0, 0, 1), -1}, {ep_axis(-0.5, 0.6, 0, 0.8), 1},
    };
    for (const auto& c : ec) {
        mat33 m;
        utils::camat(c.e, m);
        utils::amat2euler(m, e);
        for (int i = 1; i <= 4; ++i) EXPECT_NEAR(e(i), c.sign * c.e(i), tol);
    }
    // A turn of 2.5 rad about an oblique axis: negative trace, and the round trip holds.
    const double n = std::sqrt(1.0 + 4.0 + 9.0);
    mat33 a, b;
    utils::camat(ep_axis(2.5, 1 / n, 2 / n, 3 / n), a);
    utils::amat2euler(a, e);
    // Compared as matrices because e and -e describe the same rotation.
    utils::camat(e, b);
    expect_mat(a, b);
    // Scaled columns give the same parameters.
    mat33 s = a;
    for (int i = 1; i <= 3; ++i) {
        // Columns 1 and 3 now have lengths 2 and 0.5, which amat2euler_scale must divide out
        // before it extracts the parameters.
        s(i, 1) *= 2.0;
        s(i, 3) *= 0.5;
    }
    vec4 es;
    utils::amat2euler_scale(s, es);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(es(i), e(i), 1e-14);
    EXPECT_EQ(s(1, 1), 2.0 * a(1, 1));  // the argument is not changed
}

TEST(Rotations, CompositionInReferenceAndInBodyFrame) {
    const vec4 p = ep_axis(pi / 2, 1, 0, 0);
    const vec4 q = ep_axis(pi / 2, 0, 0, 1);
    vec4 r, r2;
    mat33 a;
    // sumrot applies p first and then q about the fixed axes, so q's matrix stands on the left.
    // sumrotrel takes q about the axes already turned by p, which equals sumrot with its arguments
    // exchanged.
    utils::sumrot(p, q, r);
    utils::camat(r, a);
    expect_mat(a, mul(rz(pi / 2), rx(pi / 2)));
    utils::sumrotrel(p, q, r);
    utils::camat(r, a);
    expect_mat(a, mul(rx(pi / 2), rz(pi / 2)));
    utils::sumrot(q, p, r2);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(r(i), r2(i), tol);
    // The result may be one of the inputs.
    vec4 pp = p;
    // With the output aliasing an input, the products must be finished before the first component
    // is overwritten.
    utils::sumrot(pp, q, pp);
    utils::sumrot(p, q, r);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(pp(i), r(i), tol);
}

TEST(Rotations, EulerAngleSequences) {
    vec4 e;
    // The first angle turns about z and so lands in the fourth parameter; the third turns about x
    // and lands in the second.
    utils::ev2ep(vec3{0.8, 0, 0}, e);
    expect_vec(e, {std::cos(0.4), 0, 0, std::sin(0.4)});
    utils::ev2ep(vec3{0, 0, 0.8}, e);
    expect_vec(e, {std::cos(0.4), std::sin(0.4), 0, 0});
    // The half angle -1.25 has cosine 0.32 and sine -0.95. The expected signs are reversed so that
    // the dominant component is positive, the same rule amat2euler follows.
    utils::ev2ep(vec3{-2.5, 0, 0}, e);
    expect_vec(e, {-std::cos(1.25), 0, 0, std::sin(1.25)});
    // ev2ep is Rx(phi3) Ry(phi2) Rz(phi1), ev2amat is Rz(phi1) Ry(phi2) Rx(phi3).
    const vec3 phi{0.3, -0.5, 1.1};
    mat33 a;
    utils::ev2ep(phi, e);
    utils::camat(e, a);
    expect_mat(a, mul(mul(rx(1.1), ry(-0.5)), rz(0.3)));
    utils::ev2amat(phi, a);
    expect_mat(a, mul(mul(rz(0.3), ry(-0.5)), rx(1.1)));
    utils::ev2amat_2(phi, a);
    expect_mat(a, mul(mul(rz(1.1), ry(-0.5)), rx(0.3)));
    vec3 back;
    utils::ev2amat(vec3{0, -0.5, 1.1}, a);
    utils::amat2ev(a, back);
    expect_vec(back, {0, -0.5, 1.1});
    // The same matrix read with the other sequence gives the angles in reverse order.
    utils::amat2ev_2(a, back);
    expect_vec(back, {1.1, -0.5, 0});
    // The first angle divides by a22, not a11.
    utils::ev2amat(vec3{0.3, 0.4, 0}, a);
    utils::amat2ev(a, back);
    expect_vec(back, {std::atan(std::tan(0.3) * std::cos(0.4)), 0.4, 0});
    utils::amat2ev(utils::imat3(), back);
    expect_vec(back, {0, 0, 0});
}

TEST(Rotations, AxisAngleAndRotationVector) {
    vec4 e;
    // The axis is used at the length given: 2 * sin(pi/6) = 1, so a caller has to normalise it
    // beforehand.
    utils::eaa2ep(vec4{0, 0, 2, pi / 3}, e);
    expect_vec(e, {std::cos(pi / 6), 0, 0, 1});
    // A scalar part of 2 lies outside the range of the arc cosine. It is limited to 1 in the
    // argument itself, and axis and angle come back as zero.
    vec4 big{2, 0, 0, 0}, kt;
    utils::ep2eaa(big, kt);
    expect_vec(big, {1, 0, 0, 0});
    expect_vec(kt, {0, 0, 0, 0});
    vec4 q = ep_axis(2.0, 0.6, 0.0, 0.8), kt2;
    utils::ep2eaa(q, kt2);
    expect_vec(kt2, {0.6, 0.0, 0.8, 2.0});
    mat33 a;
    utils::rot2amat(vec3{0, 0, pi / 2}, a);
    expect_mat(a, rz(pi / 2));
    utils::rot2amat(vec3{0.3, 0, 0}, a);
    expect_mat(a, rx(0.3));
    // A vector this short has no usable direction; the zero tolerance demands the exact identity.
    utils::rot2amat(vec3{1e-15, 0, 0}, a);
    expect_mat(a, utils::imat3(), 0.0);
}

TEST(Rotations, RotateVectorsAndMatricesAndFiveAngles) {
    expect_vec(utils::rotate(vec3{1, 0, 0}, vec3{0, 0, 1}, pi / 2), {0, 1, 0});
    expect_vec(utils::rotate(vec3{1, 2, 3}, vec3{0, 0, 1}, 0.0), {1, 2, 3}, 0.0);
    // About the diagonal by 120 degrees the axes cycle.
    const double s3 = 1 / std::sqrt(3.0);
    expect_vec(utils::rotate(vec3{1, 0, 0}, vec3{s3, s3, s3}, 2 * pi / 3), {0, 1, 0});
    const mat33 m = rows({1, 2, 3, 4, 5, 6, 7, 8, 10});
    // rotate_mat multiplies from the left, turning the columns of m. The tolerance is wider
    // because the entries reach 10.
    expect_mat(utils::rotate_mat(m, vec3{0, 1, 0}, 0.4), mul(ry(0.4), m), 1e-13);
    expect_mat(utils::trans_gb(0, 0, 0, 0, 0), utils::imat3());
    // trans_gb returns the transposed rotation, so a positive angle appears as a negative turn.
    expect_mat(utils::trans_gb(0.7, 0, 0, 0, 0), rz(-0.7));
    // The five angles act in the order z, x, y, x, z; the expected matrix is the transpose of this
    // product.
    mat33 b = mul(mul(mul(mul(rz(0.1), rx(0.2)), ry(0.3)), rx(0.4)), rz(0.5));
    mat33 bt;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) bt(i, j) = b(j, i);
    expect_mat(utils::trans_gb(0.1, 0.2, 0.3, 0.4, 0.5), bt);
}

// Products worked by hand; a rotation times its transpose is the identity.
TEST(Rotations, MatrixProductsAndTranspose) {
    const mat33 x = rows({1, 2, 3, 4, 5, 6, 7, 8, 10});
    const mat33 y = rows({2, 0, 1, -1, 3, 0, 0, 1, 4});
    // Small integers are exact in floating point, so no tolerance is needed. Entry (1,2) is 1*0 +
    // 2*3 + 3*1 = 9.
    expect_mat(utils::matmul(x, y), rows({0, 9, 13, 3, 21, 28, 6, 34, 47}), 0.0);
    expect_mat(utils::transpose(x), rows({1, 4, 7, 2, 5, 8, 3, 6, 10}), 0.0);
    expect_vec(utils::matmul(x, vec3{1, -1, 2}), {5, 11, 19}, 0.0);
    const mat33 r = mul(rz(0.3), rx(-1.1));
    expect_mat(utils::matmul(r, utils::transpose(r)), utils::imat3());
    expect_mat(utils::matmul(utils::transpose(r), r), utils::imat3());
}

TEST(Vectors, ProductsLengthsAndNorms) {
    expect_vec(utils::crossprod(vec3{1, 0, 0}, vec3{0, 1, 0}), {0, 0, 1});
    const vec3 v{1, -2, 3}, w{0.5, 4, -1};
    mat33 m;
    utils::asym(v, m);
    const vec3 c = utils::crossprod(v, w);
    // Multiplying by the antisymmetric matrix of v must equal the cross product with v on the
    // left; a transposed matrix would flip the sign.
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(m(i, 1) * w(1) + m(i, 2) * w(2) + m(i, 3) * w(3), c(i), tol);
    expect_mat(utils::asymmat(v), m, 0.0);
    const double d[] = {3, 4, 12};
    // The count limits the sum to the leading elements: 3 and 4 give 5, and adding 12 gives 13.
    EXPECT_EQ(utils::length(2, d), 5.0);
    EXPECT_EQ(utils::length(3, d), 13.0);
    EXPECT_EQ(utils::vec_length(std::span<const double>(d, 3)), 13.0);
    EXPECT_EQ(utils::vec_length(std::span<const double>()), 0.0);
    EXPECT_EQ(utils::vec3_length(vec3{2, 3, 6}), 7.0);
    const float f[] = {3.0f, 4.0f};
    EXPECT_EQ(utils::vec_length_r4(f), 5.0f);
    const double two[] = {3, 4};
    auto n = utils::vec_norm(std::span<const double>(two, 2));
    EXPECT_DOUBLE_EQ(n(1), 0.6);
    EXPECT_DOUBLE_EQ(n(2), 0.8);
    expect_vec(utils::vec_norm(vec3{0, 0, 0}), {0, 0, 0}, 0.0);
    // A length of 1e-10 counts as zero and yields the zero vector rather than a direction made of
    // rounding noise.
    expect_vec(utils::vec_norm(vec3{1e-10, 0, 0}), {0, 0, 0}, 0.0);
    // Distance from a point to a line along z: the component 7 along the axis drops out and sqrt(9
    // + 16) = 5 remains.
    EXPECT_DOUBLE_EQ(utils::distance(vec3{0, 0, 1}, vec3{0, 0, 0}, vec3{3, 4, 7}), 5.0);
}

TEST(Vectors, TwoPlaneVectors) {
    struct pcase {
        vec3 k;
        std::initializer_list<double> u, w, kn;
    };
    const double r = 1 / std::sqrt(2.0);
    const pcase cases[] = {
        {vec3{0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {vec3{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {vec3{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {vec3{1, 1, 0}, {0, 0, 1}, {r, -r, 0}, {r, r, 0}},
    };
    for (const auto& c : cases) {
        // k is copied because the call normalises it in place; kn holds the expected unit vector.
        vec3 k = c.k, u, w;
        utils::get_two_plane_vectors(k, u, w);
        expect_vec(u, c.u);
        expect_vec(w, c.w);
        expect_vec(k, c.kn);
    }
    // A general axis gives a right-handed orthonormal triad (u, w, k).
    vec3 k{0.3, -2.0, 1.1}, u, w;
    utils::get_two_plane_vectors(k, u, w);
    auto dot = [](const vec3& a, const vec3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); };
    EXPECT_NEAR(dot(u, k), 0, tol);
    EXPECT_NEAR(dot(w, k), 0, tol);
    EXPECT_NEAR(dot(u, u), 1, tol);
    EXPECT_NEAR(dot(k, k), 1, tol);
    // w is k x u, which fixes its sign and makes the triad right-handed.
    const vec3 kxu = utils::crossprod(k, u);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(kxu(i), w(i), tol);
}

TEST(VectorsDeathTest, ZeroAxisIsAnInputError) {
    // The axis is short but not exactly zero, so this checks a length threshold and not a
    // comparison with zero.
    vec3 k{0, 0, 1e-12}, u, w;
    EXPECT_EXIT(utils::get_two_plane_vectors(k, u, w), testing::ExitedWithCode(1), "Axis of zero length");
}

TEST(Wraps, RealIntegerAndAngle) {
    // The range is half open: the lower bound stays as it is, while the upper bound wraps to the
    // lower.
    EXPECT_DOUBLE_EQ(utils::modulus_r_rea(370, 0, 360), 10);
    EXPECT_DOUBLE_EQ(utils::modulus_r_rea(-10, 0, 360), 350);
    EXPECT_DOUBLE_EQ(utils::modulus_r_rea(360, 0, 360), 0);
    EXPECT_DOUBLE_EQ(utils::modulus_r_rea(-180, -180, 180), -180);
    struct icase {
        int i, a, b, r;
    };
    // For integers both ends belong to the range. 1..3 has a period of 3, so -7 becomes -7 + 9 =
    // 2, and a range of one value maps everything to it.
    const icase ic[] = {{0, 1, 3, 3}, {4, 1, 3, 1}, {3, 1, 3, 3}, {-1, 1, 3, 2}, {7, 5, 5, 5}, {1, 1, 3, 1}, {-7, 1, 3, 2}};
    for (const auto& c : ic) EXPECT_EQ(utils::modulus_r_int(c.i, c.a, c.b), c.r) << c.i << " in " << c.a << ".." << c.b;
    global_vars::global_vars_init();
    EXPECT_EQ(utils::mod_pi(pi), pi);
    // Opposite to modulus_r_rea, the upper end is the one kept: -pi becomes pi.
    EXPECT_EQ(utils::mod_pi(-pi), pi);
    EXPECT_NEAR(utils::mod_pi(3 * pi / 2), -pi / 2, tol);
    EXPECT_EQ(utils::mod_pi(2 * pi), 0.0);
    EXPECT_NEAR(utils::mod_pi(-0.5), -0.5, tol);
}

TEST(Interpolation, LinesAndAverages) {
    EXPECT_DOUBLE_EQ(utils::intpol(0.5, 0, 1, 10, 20), 15);
    // Beyond the interval the line is continued: 10 + 2 * (20 - 10) = 30. The next case has its
    // nodes in descending order.
    EXPECT_DOUBLE_EQ(utils::intpol(2, 0, 1, 10, 20), 30);
    EXPECT_DOUBLE_EQ(utils::intpol(1.5, 2, 1, 10, 20), 15);
    // Nodes 5e-8 apart count as coincident, and the first value is returned instead of dividing by
    // the tiny gap.
    EXPECT_EQ(utils::intpol(5, 1, 1 + 5e-8, 3, 7), 3);
    const double f0[] = {0, 10}, f1[] = {2, 20};
    auto v = utils::intpol_v(0.5, 0, 1, f0, f1);
    ASSERT_EQ(v.size(1), 2);
    EXPECT_DOUBLE_EQ(v(1), 1);
    EXPECT_DOUBLE_EQ(v(2), 15);
    const double a[] = {1, 2, 3, 4};
    EXPECT_EQ(utils::average(a), 2.5);
    // An average over no elements is not a number, so callers have to test for emptiness
    // themselves.
    EXPECT_TRUE(std::isnan(utils::average(std::span<const double>())));
}

class BinaryArrays : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the template must be a writable array.
        // Each test gets a folder of its own.
        char tmpl[] = "/tmp/tarvik_utils_XXXXXX";
        dir = ::mkdtemp(tmpl);
        // Saved before the switch, so TearDown can hand the log back to its earlier unit.
        saved = logging::logfile_unit;
        units::open(log_unit, dir + "/log", units::action::write);
        logging::logfile_unit = log_unit;
    }
    void TearDown() override {
        // Restored before the unit is closed, so logfile_unit does not refer to a closed unit.
        logging::logfile_unit = saved;
        units::close(log_unit);
        std::filesystem::remove_all(dir);
    }
    std::string log_text() {
        // Without the flush, lines still held in the buffer would be absent from the file opened
        // next.
        units::flush(log_unit);
        std::ifstream in(dir + "/log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Header (nr, nc) and the given doubles, little-endian, plus extra bytes.
    std::string write_file(int nr, int nc, std::vector<double> v, std::string extra = "") {
        std::string bytes;
        auto put = [&](const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); };
        std::int32_t h[2] = {nr, nc};
        put(h, 8);
        for (double x : v) put(&x, 8);
        bytes += extra;
        const std::string f = dir + "/array.bin";
        // The temporary stream is destroyed at the end of this statement, which writes and closes
        // the file before its path is returned. A later call replaces the same file.
        std::ofstream(f, std::ios::binary) << bytes;
        return f;
    }
    std::string dir;
    int saved = 0;
    static constexpr int log_unit = 97301;
};

TEST_F(BinaryArrays, ReadByColumnsAndReportFailures) {
    // The six numbers fill the 2 x 3 array column by column, so 3 lands in (1,2). The extra bytes
    // after them must not matter.
    const std::string f = write_file(2, 3, {1, 2, 3, 4, 5, 6}, "trailing bytes");
    farray<double, 2> a;
    a.allocate(2, 3);
    EXPECT_EQ(utils::read_array(2, 3, a, f), utils::read_array_ok);
    EXPECT_EQ(a(1, 1), 1);
    EXPECT_EQ(a(2, 1), 2);
    EXPECT_EQ(a(1, 2), 3);
    EXPECT_EQ(a(2, 3), 6);

    farray<double, 1> b;
    b.allocate(6);
    b = -1.0;
    // 3 x 2 and 2 x 3 both hold six numbers, so the dimensions themselves are compared and not
    // their product.
    EXPECT_EQ(utils::read_array(3, 2, b, f), utils::read_array_size_mismatch);
    EXPECT_EQ(b(1), -1.0);
    EXPECT_NE(log_text().find(" Size mis-match in \"READ_ARRAY(...)\", skipping read!"), std::string::npos);

    // A file that ends inside its columns leaves the array as it was.
    const std::string s = write_file(2, 3, {1, 2, 3});
    a = 7.0;
    EXPECT_EQ(utils::read_array(2, 3, a, s), utils::read_array_short_file);
    EXPECT_EQ(a(1, 1), 7.0);
    EXPECT_EQ(utils::read_array(2, 3, a, dir + "/missing.bin"), utils::read_array_open_failed);
    EXPECT_EQ(a(2, 3), 7.0);
}

TEST_F(BinaryArrays, WrittenFileReadsBack) {
    const double v[] = {0.5, -1.25, 3e100, 4};
    const std::string f = dir + "/w.bin";
    ASSERT_EQ(utils::write_array(4, 1, v, f), 0);
    // Two 4-byte dimensions and four 8-byte reals, with no record marks around them.
    EXPECT_EQ(std::filesystem::file_size(f), 8u + 32u);
    farray<double, 1> a;
    a.allocate(4);
    EXPECT_EQ(utils::read_array(4, 1, a, f), utils::read_array_ok);
    EXPECT_EQ(a(3), 3e100);
    EXPECT_EQ(utils::write_array(4, 1, v), 0);
}

TEST_F(BinaryArrays, FolderIsNotReadAsAnArray) {
    // A folder opens for reading on this system but holds no bytes; it is
    // reported as a file that cannot be opened, not as a short one.
    farray<double, 1> a;
    a.allocate(1);
    a = 4.0;
    EXPECT_EQ(utils::read_array(1, 1, a, dir), utils::read_array_open_failed);
    EXPECT_EQ(a(1), 4.0);
    EXPECT_NE(log_text().find(" Error opening file in \"READ_ARRAY(...)\": " + dir + ", skipping read!"), std::string::npos);
}

}  // namespace
