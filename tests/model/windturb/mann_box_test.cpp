// The Mann turbulence box: its sub-block, its component files and their
// generation, the scaling at initialisation and the look-up with its buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model/windturb/windturb_mann.h"
#include "model/windturb/windturb_tshadow_pot.h"
#include "quenmarglobals.h"
#include "tests/support/memory_limit.h"
#include "windturb_test_support.h"

namespace {

using namespace windturb_test;
using windturb_typesnvars::gwsd;
using windturb_typesnvars::gwv;

// Writes a component file: value of grid point (x, y, z), x plane by x plane, z fastest.
void write_box(const std::string& path, int nx, int ny, int nz, const std::function<double(int, int, int)>& f) {
    std::vector<float> v;
    for (int x = 1; x <= nx; ++x)
        for (int y = 1; y <= ny; ++y)
            for (int z = 1; z <= nz; ++z) v.push_back(static_cast<float>(f(x, y, z)));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(v.data()),
                                                static_cast<std::streamsize>(v.size() * 4));
}

std::vector<float> read_floats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> v;
    float x;
    while (in.read(reinterpret_cast<char*>(&x), 4)) v.push_back(x);
    return v;
}

class MannBox : public ::testing::Test {
protected:
    void SetUp() override {
        reset_wind();
        windturb_tshadow_pot::tsp_input = tsp_input_type{};
        windturb_mann::open_retry_wait = 0.0;
        windturb_mann::read_capacity = 50000000.0;
        quenmarglobals::error_flag = false;
        gwsd.wsp = 8.0;
        global_vars::global.deltat = 0.125;
        global_vars::global.time_stop = 1.0;
        for (int i = 1; i <= 3; ++i) gwv.wind_to_global(i, i) = 1.0;
    }
    void TearDown() override {
        windturb_mann::open_retry_wait = 1.0;
        windturb_mann::read_capacity = 50000000.0;
        windturb_tshadow_pot::tsp_input = tsp_input_type{};
        reset_wind();
    }
    // A box record for files u, v, w in the scratch folder (only the components asked for).
    mann_input_type box(int nx, int ny, int nz, double dx, double dy, double dz, const std::string& comps = "uvw") {
        mann_input_type mi;
        mi.box_points = fixed_array<std::int64_t, 3>{nx, ny, nz};
        mi.box_spacing = vec3{dx, dy, dz};
        for (int k = 1; k <= 3; ++k) {
            const char c = "uvw"[k - 1];
            if (comps.find(c) == std::string::npos) continue;
            mi.windfilename(k) = dir.file(std::string("box_") + c + ".bin");
            mi.turbcomp_exist(k) = true;
        }
        return mi;
    }
    mann_input_type read_block(const std::string& body) {
        snippet_reader r(dir, "begin mann ;\n" + body + "end mann ;\n");
        mann_input_type mi;
        windturb_mann::manninput(r.mf, mi);
        return mi;
    }
    scratch_dir dir;
};

// ---- The sub-block -----------------------------------------------------------------------

TEST_F(MannBox, SubBlockSettingsAndDefaults) {
    captured_log log(dir);
    const mann_input_type mi = read_block(
        "  filename_u ./Turb/U.bin ;\n\n  ;\n  box_dim_u 8192 1.5 ;\n  box_dim_v 32 3 ;\n  box_dim_w 32 3 ;\n"
        "  create_turb_parameters 29.4 1.0 0.0 7 1.9 ;\n  reverse_mann_box 0.5 ;\n");
    EXPECT_EQ(mi.windfilename(1), "./turb/u.bin");
    EXPECT_EQ(mi.windfilename(2), "dummy_v.dat");
    EXPECT_EQ(mi.windfilename(3), "dummy_w.dat");
    EXPECT_TRUE(mi.turbcomp_exist(1));
    EXPECT_FALSE(mi.turbcomp_exist(2));
    EXPECT_FALSE(mi.turbcomp_exist(3));
    EXPECT_EQ(mi.box_points(1), 8192);
    EXPECT_DOUBLE_EQ(mi.box_spacing(1), 1.5);
    ASSERT_TRUE(mi.ctp);
    EXPECT_FLOAT_EQ(mi.ctp->length_scale, 29.4f);
    EXPECT_EQ(mi.ctp->gamma, 0.0f);
    EXPECT_EQ(mi.ctp->seed, 7);
    EXPECT_TRUE(mi.ctp->high_freq_comp);
    EXPECT_EQ(mi.ctp->generator_library, "Fieldsynthlib.so");
    EXPECT_FALSE(mi.reverse_mann_box);
    EXPECT_EQ(mi.scaling_method, 1);
    EXPECT_EQ(log.count("In mann turb: V-component not used"), 1);
    EXPECT_EQ(log.count("In mann turb: W-component not used"), 1);
    EXPECT_EQ(log.count("U-component not used"), 0);
    EXPECT_EQ(log.count("Mann commands read with succes"), 1);
    const mann_input_type plain = read_block("  box_dim_u 2 1 ;\n  box_dim_v 2 1 ;\n  box_dim_w 2 1 ;\n");
    EXPECT_TRUE(plain.reverse_mann_box);
    EXPECT_FALSE(plain.ctp);
}

TEST_F(MannBox, SubBlockSwitchesAndScalings) {
    const std::string dims = "  box_dim_u 4 1 ;\n  box_dim_v 4 1 ;\n  box_dim_w 4 1 ;\n";
    struct flag_case {
        const char* flag;
        bool on;
    };
    for (const flag_case& c : {flag_case{"1", true}, {"1.9", true}, {"2", false}, {"0", false}}) {
        const mann_input_type mi = read_block(dims + "  create_turb_parameters 29.4 1.0 3.9 7.8 " + c.flag + " ;\n");
        EXPECT_EQ(mi.ctp->high_freq_comp, c.on) << c.flag;
        EXPECT_EQ(mi.ctp->seed, 7);
        EXPECT_FLOAT_EQ(mi.ctp->gamma, 3.9f);
    }
    {
        const mann_input_type mi = read_block(dims + "  std_scaling 1 0.8 0.5 ;\n  factor_scaling 2 3 4 ;\n");
        EXPECT_FALSE(mi.std_scale_u || mi.std_scale_v || mi.std_scale_w);
        EXPECT_EQ(*mi.factor_scale_w, 4.0);
    }
    {
        captured_log log(dir);
        const mann_input_type mi = read_block(dims + "  factor_scaling 2 3 4 ;\n  std_scaling 1 0.8 0.5 ;\n");
        EXPECT_FALSE(mi.factor_scale_u || mi.factor_scale_v || mi.factor_scale_w);
        EXPECT_EQ(*mi.std_scale_v, 0.8);
        EXPECT_TRUE(log.has("*** WARNING ***"));
        EXPECT_TRUE(log.has("In mann module: Std scaling applied - other scalings bypassed. Instead of using std "
                            "scaling, consider the right gamma factor in mann turb"));
    }
    struct method_case {
        const char* given;
        int method;
        bool warned;
    };
    for (const method_case& c : {method_case{"3", 1, true}, {"1.6", 2, false}, {"1", 1, false}, {"2", 2, false}}) {
        captured_log log(dir);
        const mann_input_type mi = read_block(dims + "  scaling_method " + c.given + " ;\n");
        EXPECT_EQ(mi.scaling_method, c.method) << c.given;
        EXPECT_EQ(log.has("Turbulence scaling method not recognized - Default (center line) is applied"), c.warned);
    }
    {
        captured_log log(dir);
        read_block(dims + "  dont_scale 1 ;\n  factor_scaling 1 1 1 ;\n  scaling_method 2 ;\n");
        EXPECT_EQ(log.count("dont_scale has been actived - The scaling_method option is ignored!"), 1);
        EXPECT_EQ(log.count("factor_scaling has been actived - The scaling_method option is ignored!"), 1);
    }
    {
        // The warnings depend on the order: after scaling_method there is none.
        captured_log log(dir);
        const mann_input_type mi = read_block(dims + "  scaling_method 2 ;\n  dont_scale 1 ;\n");
        EXPECT_EQ(mi.dont_scale, 1);
        EXPECT_FALSE(log.has("has been actived"));
        EXPECT_EQ(log.count("In mann module: Dont scale applied - turbulence scalings are bypassed"), 1);
    }
}

TEST_F(MannBox, SubBlockFatalInput) {
    const std::string dims = "  box_dim_u 4 1 ;\n  box_dim_v 4 1 ;\n  box_dim_w 4 1 ;\n";
    struct fatal_case {
        std::string body, message;
    };
    const std::vector<fatal_case> cases = {
        {dims + "  create_turb_parameters 29.4 1.0 -0.1 7 1 ;\n", "Mann turbulence gamma value must be larger than zero!"},
        {dims + "  create_turb_parameters 0 1.0 1 7 1 ;\n", "Mann turbulence length scale must be larger than zero!"},
        {dims + "  create_turb_parameters 29 0 1 7 1 ;\n", "Mann turbulence alpha eps value must be larger than zero!"},
        {"  filename_u a.bin ;\n  box_dim_u 4 1 ;\n  box_dim_v 4 1 ;\n", "Not all needed Mann commands present - error"},
        {dims + "  filename_u a.bin ;\n  filename_w a.bin ;\n", "Turbulence filename u equals filename w"},
        {dims + "  filename_v b.bin ;\n  filename_w b.bin ;\n", "Turbulence filename v equals filename w"},
        {dims + "  box_dimu 4 1 ;\n", "Error in command line 5 Masterfile name: "},
    };
    for (const fatal_case& c : cases)
        EXPECT_EXIT(read_block(c.body), ::testing::ExitedWithCode(1), c.message) << c.body;
}

// ---- Index routines ------------------------------------------------------------------------

TEST(MannAxes, PeriodicAndMirroredIndices) {
    struct axis_case {
        double x;
        int n;
        int i0;
        double frac;
        int i1;
    };
    // Periodic: the last plane joins the first.
    for (const axis_case& c : {axis_case{1.0, 8, 1, 0.0, 2}, {8.5, 8, 8, 0.5, 1}, {9.25, 8, 1, 0.25, 2},
                               {0.5, 8, 8, 0.5, 1}, {-15.0, 8, 1, 0.0, 2}, {3.75, 8, 3, 0.75, 4}}) {
        int i0 = 0, i1 = 0;
        double f = -1.0;
        windturb_mann::repeat_axis(c.x, c.n, i0, f, i1);
        EXPECT_EQ(i0, c.i0) << c.x;
        EXPECT_DOUBLE_EQ(f, c.frac) << c.x;
        EXPECT_EQ(i1, c.i1) << c.x;
    }
    // Mirrored at both ends: n + 1 onto n - 1, 0 onto 2.
    for (const axis_case& c : {axis_case{6.0, 5, 4, 0.0, 4}, {0.0, 5, 2, 0.0, 2}, {1.0, 5, 1, 0.0, 1},
                               {5.0, 5, 5, 0.0, 5}, {5.5, 5, 4, 0.5, 5}, {2.25, 5, 2, 0.25, 3},
                               {-0.5, 5, 2, 0.5, 3}, {9.0, 5, 1, 0.0, 1}, {3.7, 1, 1, 0.0, 1}}) {
        int i0 = 0, i1 = 0;
        double f = -1.0;
        windturb_mann::mirror_axis(c.x, c.n, i0, f, i1);
        EXPECT_EQ(i0, c.i0) << c.x << " " << c.n;
        EXPECT_NEAR(f, c.frac, 1e-12) << c.x;
        EXPECT_EQ(i1, c.i1) << c.x;
    }
}

// ---- Files and generation ------------------------------------------------------------------

// Runs the body with the scratch folder as the current folder.
struct in_folder {
    std::filesystem::path saved = std::filesystem::current_path();
    explicit in_folder(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~in_folder() { std::filesystem::current_path(saved); }
};

TEST_F(MannBox, GenerationWritesAllThreeFiles) {
    std::filesystem::copy_file(TARVIK_BOX_GENERATOR, dir.file("Fieldsynthlib.so"));
    in_folder here(dir.path());
    captured_log log(dir);
    mann_input_type mi = read_block("  filename_u turb/new/u.bin ;\n  box_dim_u 4 2 ;\n  box_dim_v 2 3 ;\n"
                                    "  box_dim_w 8 0.5 ;\n  create_turb_parameters 29.4 0.5 3.9 12 1 ;\n");
    mann_runtime_type ms;
    windturb_mann::turb_mann_verify_file(mi, ms);
    EXPECT_TRUE(log.has("Turbulence file turb/new/u.bin does not exist"));
    EXPECT_TRUE(log.has("Turbulence generation starts ..."));
    EXPECT_TRUE(log.has("Turbulence generation finished, output starts ..."));
    EXPECT_FALSE(ms.data.allocated());
    EXPECT_FALSE(ms.aa.allocated());
    std::ifstream args("generator_args.txt");
    std::string line;
    std::getline(args, line);
    EXPECT_EQ(line, "4 2 8 8 6 4 0.5 29.3999996 3.9000001 -1 12");
    // The u file and the default names of the unused components, box part only.
    const char* names[3] = {"turb/new/u.bin", "dummy_v.dat", "dummy_w.dat"};
    for (int k = 1; k <= 3; ++k) {
        const std::vector<float> v = read_floats(names[k - 1]);
        ASSERT_EQ(v.size(), 4u * 2u * 8u) << names[k - 1];
        for (int x = 1; x <= 4; ++x)
            for (int y = 1; y <= 2; ++y)
                for (int z = 1; z <= 8; ++z)
                    ASSERT_EQ(v[static_cast<std::size_t>((x - 1) * 16 + (y - 1) * 8 + z - 1)],
                              1000 * k + 100 * x + 10 * y + z);
    }
    // All files present: nothing is generated again.
    std::filesystem::remove("generator_args.txt");
    windturb_mann::turb_mann_verify_file(mi, ms);
    EXPECT_FALSE(std::filesystem::exists("generator_args.txt"));
}

TEST_F(MannBox, GenerationRefusals) {
    in_folder here(dir.path());
    const std::string dims = "  box_dim_v 32 1 ;\n  box_dim_w 32 1 ;\n  filename_u u.bin ;\n";
    struct fatal_case {
        std::string body, message;
    };
    const std::vector<fatal_case> cases = {
        {"  box_dim_u 8192 1 ;\n  box_dim_v 32 1 ;\n  box_dim_w 30 1 ;\n  filename_u u.bin ;\n"
         "  create_turb_parameters 29.4 1 3.9 1 1 ;\n",
         "Error in turbulence box dimensions. Value must be a power of 2."},
        {"  box_dim_u 1 1 ;\n" + dims + "  create_turb_parameters 29.4 1 3.9 1 1 ;\n",
         "Error in turbulence box dimensions. Value must be a power of 2."},
        {"  box_dim_u 8 1 ;\n" + dims, "Turbulence file ./u.bin does not exist"},
        // A power-of-two box whose generator library is missing gets past the dimension check.
        {"  box_dim_u 8 1 ;\n" + dims + "  create_turb_parameters 29.4 1 3.9 1 1 ;\n",
         "Fieldsynthlib.so could not be loaded - error!"},
    };
    for (const fatal_case& c : cases) {
        EXPECT_EXIT(
            {
                mann_input_type mi = read_block(c.body);
                mann_runtime_type ms;
                windturb_mann::turb_mann_verify_file(mi, ms);
            },
            ::testing::ExitedWithCode(1), c.message)
            << c.body;
    }
}

// ---- Initialisation -------------------------------------------------------------------------

TEST_F(MannBox, GivenFactorsAndTheLookUpOfALinearField) {
    // A field linear in y and z and in x within the box: the trilinear look-up returns it exactly.
    const int nx = 16, ny = 5, nz = 4;
    const double dx = 2.0, dy = 3.0, dz = 1.5;
    mann_input_type mi = box(nx, ny, nz, dx, dy, dz);
    auto field = [](int k, int x, int y, int z) { return 10.0 * k + 0.5 * x + 0.25 * y - 0.125 * z; };
    for (int k = 1; k <= 3; ++k)
        write_box(mi.windfilename(k), nx, ny, nz, [&](int x, int y, int z) { return field(k, x, y, z); });
    mi.factor_scale_u = 2.0;
    mi.factor_scale_v = 3.0;
    mi.factor_scale_w = 0.5;
    mann_runtime_type ms;
    captured_log log(dir);
    windturb_mann::turb_mann_init(mi, ms, 0.1, 1.0, 0.0);
    EXPECT_TRUE(ms.whole_box_buffered);
    EXPECT_EQ(ms.buffer_planes, nx);
    EXPECT_EQ(ms.scale_factor, (vec3{2.0, 3.0, 0.5}));
    EXPECT_EQ(ms.turb_mean_level, (vec3{0.0, 0.0, 0.0}));
    EXPECT_EQ(log.count("Scale factor u="), 1);
    EXPECT_FALSE(log.has("var_target"));
    // y index 1 on the positive side, z index 1 on the negative side; travel s = tU - x.
    auto expected = [&](int k, double s, double y, double z) {
        const double ix = s / dx + 1.0, iy = (ny - 1) * 0.5 - y / dy + 1.0, iz = z / dz + (nz - 1) * 0.5 + 1.0;
        return (10.0 * k + 0.5 * ix + 0.25 * iy - 0.125 * iz) * ms.scale_factor(k);
    };
    struct point_case {
        double t, x, y, z;
    };
    for (const point_case& p : {point_case{0.0, 0.0, 0.0, 0.0}, {0.5, 0.0, 1.0, -0.3}, {1.0, -3.0, -5.9, 2.2},
                                {1.25, 1.0, 4.0, 0.7}}) {
        global_vars::global.time = p.t;
        vec3 turb{};
        windturb_mann::get_turb_mann(vec3{p.x, p.y, p.z}, mi, ms, turb);
        const double s = p.t * gwsd.wsp - p.x;
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(turb(k), expected(k, s, p.y, p.z), 1e-5) << p.t << " " << k;
    }
    // At t = 0 and the origin: plane 1 on the centre line (the mean of the middle lines in z).
    global_vars::global.time = 0.0;
    vec3 turb{};
    windturb_mann::get_turb_mann(vec3{0.0, 0.0, 0.0}, mi, ms, turb);
    EXPECT_NEAR(turb(1), (field(1, 1, 3, 2) + field(1, 1, 3, 3)) / 2.0 * 2.0, 1e-5);
    // Just below nx dx of travel the last plane is joined to the first.
    global_vars::global.time = (nx - 0.5) * dx / gwsd.wsp;
    windturb_mann::get_turb_mann(vec3{0.0, 0.0, 0.0}, mi, ms, turb);
    EXPECT_NEAR(turb(1), ((field(1, nx, 3, 2) + field(1, 1, 3, 2)) / 2.0 - 0.0625) * 2.0, 1e-5);
    EXPECT_FALSE(log.has("reading new buffer"));
}

TEST_F(MannBox, ReflectionAcrossAndOnlyTheUComponent) {
    const int nx = 4, ny = 3, nz = 3;
    mann_input_type mi = box(nx, ny, nz, 1.0, 2.0, 2.0, "u");
    mi.reverse_mann_box = false;
    mi.dont_scale = 1;
    write_box(mi.windfilename(1), nx, ny, nz, [](int x, int y, int z) { return 100 * x + 10 * y + z; });
    mann_runtime_type ms;
    windturb_mann::turb_mann_init(mi, ms, 0.1, 1.0, 0.0);
    EXPECT_EQ(ms.ydata(1), 2.0);
    EXPECT_EQ(ms.ydata(2), 0.0);
    EXPECT_EQ(ms.ydata(3), -2.0);
    EXPECT_EQ(ms.zdata(1), -2.0);
    EXPECT_EQ(ms.zdata(3), 2.0);
    // Flag false: y index ny lies on the positive side; one spacing beyond it reflects onto ny - 1.
    vec3 turb{7.0, 8.0, 9.0};
    windturb_mann::get_turb_mann(vec3{0.0, 2.0 + 2.0, 0.0}, mi, ms, turb);
    EXPECT_DOUBLE_EQ(turb(1), 100 + 10 * 2 + 2);
    EXPECT_DOUBLE_EQ(turb(2), 8.0);
    EXPECT_DOUBLE_EQ(turb(3), 9.0);
    // Flag false sweeps plane 1, then nx, nx - 1, ...
    global_vars::global.time = 1.0 / gwsd.wsp;
    windturb_mann::get_turb_mann(vec3{0.0, 0.0, 0.0}, mi, ms, turb);
    EXPECT_DOUBLE_EQ(turb(1), 100 * nx + 10 * 2 + 2);
}

// Centre-line value of plane p of the scaling box below.
double centre(int p) { return std::sin(1.3 * p) + 0.2 * p; }

TEST_F(MannBox, CentreLineScaling) {
    // U dt = dx: the scaling window meets every plane once on the grid points.
    const int nx = 8, ny = 3, nz = 3;
    mann_input_type mi = box(nx, ny, nz, 1.0, 1.0, 1.0);
    for (int k = 1; k <= 3; ++k)
        write_box(mi.windfilename(k), nx, ny, nz, [k](int x, int y, int z) {
            return y == 2 && z == 2 ? k * centre(x) : 50.0 * y + z;  // off-centre lines must not count
        });
    double mean = 0.0, var = 0.0;
    for (int p = 1; p <= nx; ++p) mean += centre(p) / nx;
    for (int p = 1; p <= nx; ++p) var += (centre(p) - mean) * (centre(p) - mean) / (nx - 1);
    {
        mann_runtime_type ms;
        captured_log log(dir);
        windturb_mann::turb_mann_init(mi, ms, 0.1, 1.0, 0.0);
        EXPECT_NEAR(ms.var_target(1), 0.64, 1e-15);
        EXPECT_EQ(ms.var_target(2), 0.0);
        EXPECT_TRUE(log.has("In mann, var_target(1)="));
        EXPECT_NEAR(ms.turb_mean_level(1), mean, 1e-6);
        EXPECT_NEAR(ms.turb_mean_level(3), 3 * mean, 1e-6);
        const double f = std::sqrt(0.64 / var);
        EXPECT_NEAR(ms.scale_factor(1), f, 1e-6 * f);
        // v and w take the u factor.
        EXPECT_EQ(ms.scale_factor(2), ms.scale_factor(1));
        EXPECT_EQ(ms.scale_factor(3), ms.scale_factor(1));
        // The look-up then gives a centre-line series of the target variance.
        std::vector<double> u;
        for (int i = 1; i <= nx; ++i) {
            global_vars::global.time = i * 0.125;
            vec3 turb{};
            windturb_mann::get_turb_mann(vec3{0.0, 0.0, 0.0}, mi, ms, turb);
            u.push_back(turb(1));
        }
        double m = 0.0, s2 = 0.0;
        for (double x : u) m += x / nx;
        for (double x : u) s2 += (x - m) * (x - m) / (nx - 1);
        EXPECT_NEAR(m, 0.0, 1e-6);
        EXPECT_NEAR(s2, 0.64, 1e-6);
    }
    {
        mi.std_scale_u = 1.0;
        mi.std_scale_v = 0.8;
        mi.std_scale_w = 0.5;
        gwsd.wsp = 10.0;  // U dt no longer dx: only the targets are checked here
        mann_runtime_type ms;
        windturb_mann::turb_mann_init(mi, ms, 0.1, 1.0, 0.0);
        EXPECT_NEAR(ms.var_target(1), 1.0, 1e-15);
        EXPECT_NEAR(ms.var_target(2), 0.64, 1e-15);
        EXPECT_NEAR(ms.var_target(3), 0.25, 1e-15);
    }
}

TEST_F(MannBox, HorizontalCorrectionMeetsTheTarget) {
    const int nx = 8, ny = 1, nz = 1;
    mann_input_type mi = box(nx, ny, nz, 1.0, 1.0, 1.0, "uv");
    write_box(mi.windfilename(1), nx, ny, nz, [](int x, int, int) { return centre(x); });
    write_box(mi.windfilename(2), nx, ny, nz, [](int x, int, int) { return 3.0 * std::cos(0.7 * x); });
    gwsd.horizontal_input = true;
    gwsd.wsp = 8.0;
    for (int method : {1, 2}) {
        mi.scaling_method = method;
        mann_runtime_type ms;
        windturb_mann::turb_mann_init(mi, ms, 0.25, 1.0, 0.0);
        // The horizontal speed over the whole box (its planes are the window's samples).
        std::vector<double> h;
        for (int p = 1; p <= nx; ++p) {
            const double u = ms.scale_factor(1) * (centre(p) - ms.turb_mean_level(1)) + 8.0;
            const double v = ms.scale_factor(2) * (3.0 * std::cos(0.7 * p) - ms.turb_mean_level(2));
            h.push_back(std::hypot(u, v));
        }
        double m = 0.0, s2 = 0.0;
        for (double x : h) m += x / nx;
        for (double x : h) s2 += (x - m) * (x - m) / (nx - 1);
        EXPECT_NEAR(s2, 4.0, 4.0 * 2.5e-4) << method;
    }
}

TEST_F(MannBox, EntireBoxScalingOverSeveralPasses) {
    const int nx = 11, ny = 2, nz = 3;
    mann_input_type mi = box(nx, ny, nz, 1.0, 1.0, 1.0, "uw");
    mi.scaling_method = 2;
    auto fu = [](int x, int y, int z) { return std::sin(0.3 * x * y) + 0.1 * z; };
    auto fw = [](int x, int y, int z) { return std::cos(0.5 * x + y) * z; };
    write_box(mi.windfilename(1), nx, ny, nz, fu);
    write_box(mi.windfilename(3), nx, ny, nz, fw);
    auto stats = [&](const std::function<double(int, int, int)>& f, double& mean, double& var) {
        mean = var = 0.0;
        for (int x = 1; x <= nx; ++x)
            for (int y = 1; y <= ny; ++y)
                for (int z = 1; z <= nz; ++z) mean += static_cast<float>(f(x, y, z));
        mean /= nx * ny * nz;
        for (int x = 1; x <= nx; ++x)
            for (int y = 1; y <= ny; ++y)
                for (int z = 1; z <= nz; ++z) {
                    const double d = static_cast<float>(f(x, y, z)) - mean;
                    var += d * d;
                }
        var /= nx * ny * nz - 1;
    };
    double mu = 0, vu = 0, mw = 0, vw = 0;
    stats(fu, mu, vu);
    stats(fw, mw, vw);
    // Read capacity of 4 planes: passes of 4, 4 and 3 planes; then 11 planes in one pass.
    for (double capacity : {4.0 * ny * nz, 5.0e7}) {
        windturb_mann::read_capacity = capacity;
        captured_log log(dir);
        mann_runtime_type ms;
        windturb_mann::turb_mann_init(mi, ms, 0.1, 1.0, 0.0);
        EXPECT_EQ(log.count("Entire turbulence box does not fit in read-buffer. Reading over multiple passes."),
                  capacity < 100 ? 4 : 0);
        EXPECT_NEAR(ms.turb_mean_level(1), mu, 1e-12);
        EXPECT_NEAR(ms.turb_mean_level(3), mw, 1e-12);
        EXPECT_NEAR(ms.scale_factor(1), std::sqrt(0.64 / vu), 1e-12);
        EXPECT_EQ(ms.scale_factor(3), ms.scale_factor(1));
        EXPECT_EQ(ms.scale_factor(2), 0.0);
    }
}

TEST_F(MannBox, BufferLayoutAndRefills) {
    // A buffer of 4 planes over a box of 16: look-ups refill around the plane they need.
    const int nx = 16, ny = 2, nz = 2;
    mann_input_type mi = box(nx, ny, nz, 1.0, 1.0, 1.0, "u");
    mi.dont_scale = 1;
    write_box(mi.windfilename(1), nx, ny, nz, [](int x, int, int) { return x; });
    windturb_mann::read_capacity = 4.0 * ny * nz;
    global_vars::global.max_rotor_diameter = 0.5;  // margin of one plane
    mann_runtime_type ms;
    captured_log log(dir);
    windturb_mann::turb_mann_init(mi, ms, 0.1, 1.0, 0.0);
    EXPECT_FALSE(ms.whole_box_buffered);
    EXPECT_EQ(ms.buffer_planes, 4);
    EXPECT_EQ(ms.buffer_start, -3.0);
    EXPECT_TRUE(ms.refill_needed);
    struct step_case {
        double s;      // travel
        double start;  // buffer start after the look-up
        double value;
    };
    // Four planes leave a window of two: most steps refill, one between stays.
    const std::vector<step_case> steps = {{0.0, 0.0, 1.0},    {1.5, 1.0, 2.5},    {2.0, 2.0, 3.0},  {1.8, 2.0, 2.8},
                                          {14.0, 14.0, 15.0}, {15.5, 15.0, 8.5}, {16.5, 16.0, 1.5}};
    int refills = 0;
    double last_start = 1e9;
    for (const step_case& c : steps) {
        global_vars::global.time = c.s / gwsd.wsp;
        vec3 turb{};
        windturb_mann::get_turb_mann(vec3{0.0, 0.3, -0.2}, mi, ms, turb);
        EXPECT_EQ(ms.buffer_start, c.start) << c.s;
        EXPECT_NEAR(turb(1), c.value, 1e-12) << c.s;  // plane 16 joins plane 1: 16 and 1 average to 8.5
        if (ms.buffer_start != last_start) ++refills;
        last_start = ms.buffer_start;
        EXPECT_FALSE(ms.refill_needed);
    }
    EXPECT_EQ(log.count("In mann turb - reading new buffer, posM(1)="), refills);
    windturb_mann::close_turb_mann(mi);
}

TEST_F(MannBox, WorkedLayoutOfALargeBox) {
    // The capacity of 50 million values over 128 x 128 planes, kept to a 2 x 2 plane.
    const int nx = 8192;
    mann_input_type mi = box(nx, 2, 2, 1.0, 1.0, 1.0, "u");
    mi.dont_scale = 1;
    write_box(mi.windfilename(1), nx, 2, 2, [](int x, int, int) { return x % 7; });
    windturb_mann::read_capacity = 50000000.0 / (128.0 * 128.0) * 4.0;
    gwsd.wsp = 10.0;
    mann_runtime_type ms;
    captured_log log(dir);
    windturb_mann::turb_mann_init(mi, ms, 0.1, 1000.0, 0.0);
    EXPECT_EQ(ms.buffer_planes, 3051);
    EXPECT_EQ(ms.buffer_start, -3050.0);
    EXPECT_FALSE(ms.whole_box_buffered);
    EXPECT_TRUE(log.has(" Mann turb. box shorter than required - turbulence is reused after every"));
    EXPECT_TRUE(log.has("reused after every 819 seconds"));
    // Scaled over the entire box, read in three passes (2731, 2731 and 2730 planes): the
    // box statistics are those of the whole file.
    mi.dont_scale = 0;
    mi.scaling_method = 2;
    mann_runtime_type scaled;
    captured_log passes(dir);
    windturb_mann::turb_mann_init(mi, scaled, 0.1, 1000.0, 0.0);
    EXPECT_EQ(passes.count("Entire turbulence box does not fit in read-buffer. Reading over multiple passes."), 2);
    double mean = 0.0, var = 0.0;
    for (int x = 1; x <= nx; ++x) mean += (x % 7) / static_cast<double>(nx);
    for (int x = 1; x <= nx; ++x) var += 4.0 * ((x % 7) - mean) * ((x % 7) - mean) / (4.0 * nx - 1.0);
    EXPECT_NEAR(scaled.turb_mean_level(1), mean, 1e-12);
    EXPECT_NEAR(scaled.scale_factor(1), std::sqrt(1.0 / var), 1e-12);
}

TEST_F(MannBox, ReuseNoticeOnlyForLongerRuns) {
    mann_input_type mi = box(8192, 1, 1, 1.0, 1.0, 1.0, "u");
    mi.dont_scale = 1;
    write_box(mi.windfilename(1), 8192, 1, 1, [](int x, int, int) { return x; });
    gwsd.wsp = 10.0;
    captured_log log(dir);
    mann_runtime_type ms;
    windturb_mann::turb_mann_init(mi, ms, 0.1, 800.0, 0.0);
    EXPECT_FALSE(log.has("shorter than required"));
    // One grid line across: constant in y and z.
    global_vars::global.time = 0.25;
    vec3 turb{};
    windturb_mann::get_turb_mann(vec3{0.0, 17.0, -40.0}, mi, ms, turb);
    EXPECT_NEAR(turb(1), 3.5, 1e-12);
}

TEST_F(MannBox, InitialisationRefusals) {
    struct fatal_case {
        const char* what;
        std::function<void(mann_input_type&)> setup;
        double t_end;
        std::string message;
    };
    const std::vector<fatal_case> cases = {
        {"constant box", [](mann_input_type&) {}, 1.0, "has no variance - the turbulence cannot be scaled"},
        {"short window", [](mann_input_type& mi) { mi.windfilename(1) = mi.windfilename(2); }, 0.2,
         "the scaling window holds fewer than two time steps"},
        {"only v in use", [](mann_input_type& mi) { mi.turbcomp_exist(1) = false; }, 1.0,
         "In mann module: Turbulence factor for komp= 2 not defined and u-box does not exist. Try using "
         "\"dont_scale=1\" or \"std_scaling\"."},
        {"missing file", [](mann_input_type& mi) { mi.windfilename(3) = "/nonexistent/w.bin"; mi.ctp.reset(); }, 1.0,
         "Turbulence file /nonexistent/w.bin does not exist"},
        {"plane beyond capacity", [](mann_input_type&) { windturb_mann::read_capacity = 3.0; }, 1.0,
         "one plane of the box does not fit in the read buffer"},
    };
    for (const fatal_case& c : cases) {
        mann_input_type mi = box(8, 2, 2, 1.0, 1.0, 1.0, "uv");
        write_box(mi.windfilename(1), 8, 2, 2, [](int, int, int) { return 0.75; });
        write_box(mi.windfilename(2), 8, 2, 2, [](int x, int, int) { return x; });
        if (std::string(c.what) == "missing file") mi.turbcomp_exist(3) = true;
        c.setup(mi);
        mann_runtime_type ms;
        EXPECT_EXIT(windturb_mann::turb_mann_init(mi, ms, 0.1, c.t_end, 0.0), ::testing::ExitedWithCode(1),
                    c.message)
            << c.what;
    }
}

TEST_F(MannBox, UnreadableFilesStopTheRun) {
    // A file that vanishes after the check: eleven attempts, then the opening error.
    mann_input_type mi = box(8, 2, 2, 1.0, 1.0, 1.0, "u");
    mi.dont_scale = 1;
    write_box(mi.windfilename(1), 8, 2, 2, [](int x, int, int) { return x; });
    mann_runtime_type ms;
    windturb_mann::read_capacity = 4.0 * 4;
    windturb_mann::turb_mann_init(mi, ms, 0.1, 1.0, 0.0);
    std::filesystem::remove(mi.windfilename(1));
    vec3 turb{};
    EXPECT_EXIT(windturb_mann::get_turb_mann(vec3{0.0, 0.0, 0.0}, mi, ms, turb), ::testing::ExitedWithCode(1),
                "Error opening file Mann turbulence file: ");
    // A refill that cannot read its planes stops instead of using stale ones.
    write_box(mi.windfilename(1), 2, 2, 2, [](int x, int, int) { return x; });
    EXPECT_EXIT(windturb_mann::get_turb_mann(vec3{0.0, 0.0, 0.0}, mi, ms, turb), ::testing::ExitedWithCode(1),
                "Error reading mann turbulence: ");
    // The same for a box read whole at the initialisation.
    windturb_mann::read_capacity = 5.0e7;
    mann_runtime_type fresh;
    EXPECT_EXIT(windturb_mann::turb_mann_init(mi, fresh, 0.1, 1.0, 0.0), ::testing::ExitedWithCode(1),
                "Error reading mann turbulence: ");
}

// A damaged point count (2147483647 planes for a file of 16) stops the run
// with the reading error before the buffers of such a box are made: with
// the centre-line scaling they would take hundreds of gigabytes.
TEST_F(MannBox, BoxLongerThanItsFileStopsBeforeItsBuffers) {
    mann_input_type mi = box(16, 4, 4, 2.0, 3.0, 3.0, "u");
    write_box(mi.windfilename(1), 16, 4, 4, [](int x, int, int) { return x; });
    mi.box_points(1) = 2147483647;
    mann_runtime_type ms;
    EXPECT_EXIT(
        {
            if (test_support::address_cap_works) test_support::cap_address_space(512);
            windturb_mann::turb_mann_init(mi, ms, 0.1, 1.0, 0.0);
        },
        ::testing::ExitedWithCode(1), "Error reading mann turbulence: .*end of file");
}

TEST_F(MannBox, SampledSeriesKeepsTheSpectrumAndMeetsTheTarget) {
    // A box whose u along x is a sum of cosines of amplitude k^(-5/6) at wave
    // number k: its power at frequency f = kU/(nx dx) falls as k^(-5/3). One
    // box length is sampled at U dt = dx, so every plane is met once.
    const int nx = 256, kmax = 40;
    const double two_pi = 6.283185307179586;
    mann_input_type mi = box(nx, 1, 1, 1.0, 1.0, 1.0, "u");
    auto amplitude = [](int k) { return std::pow(static_cast<double>(k), -5.0 / 6.0); };
    write_box(mi.windfilename(1), nx, 1, 1, [&](int x, int, int) {
        double u = 0.0;
        for (int k = 1; k <= kmax; ++k) u += amplitude(k) * std::cos(two_pi * k * (x - 1) / nx + 0.7 * k);
        return u;
    });
    global_vars::global.time_stop = nx * 0.125;
    mann_runtime_type ms;
    windturb_mann::turb_mann_init(mi, ms, 0.1, global_vars::global.time_stop, 0.0);
    std::vector<double> u;
    for (int i = 0; i < nx; ++i) {
        global_vars::global.time = i * 0.125;
        vec3 turb{};
        windturb_mann::get_turb_mann(vec3{0.0, 0.0, 0.0}, mi, ms, turb);
        u.push_back(turb(1));
    }
    double m = 0.0, s2 = 0.0;
    for (double x : u) m += x / nx;
    for (double x : u) s2 += (x - m) * (x - m) / (nx - 1);
    EXPECT_NEAR(s2, 0.64, 1e-9);  // (TI U)^2
    // Periodogram by a direct transform, averaged over bands of five wave numbers.
    auto power = [&](int k) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < nx; ++i) {
            re += u[static_cast<std::size_t>(i)] * std::cos(two_pi * k * i / nx);
            im -= u[static_cast<std::size_t>(i)] * std::sin(two_pi * k * i / nx);
        }
        return 2.0 * (re * re + im * im) / (static_cast<double>(nx) * nx);
    };
    // Power per squared amplitude: half the squared scale factor, which the
    // target fixes through the series variance (n - 1)/n sum(f^2 a_k^2 / 2) = 0.64.
    const double level = power(1) / (amplitude(1) * amplitude(1));
    double sum_a2 = 0.0;
    for (int k = 1; k <= kmax; ++k) sum_a2 += amplitude(k) * amplitude(k);
    EXPECT_NEAR(level, 0.64 * (nx - 1.0) / nx / sum_a2, 1e-6 * level);
    for (int band = 0; band < kmax / 5; ++band) {
        double measured = 0.0, target = 0.0;
        for (int k = band * 5 + 1; k <= band * 5 + 5; ++k) {
            measured += power(k) / 5.0;
            target += level * amplitude(k) * amplitude(k) / 5.0;
        }
        EXPECT_NEAR(measured / target, 1.0, 1e-5) << "band " << band;
    }
    // Beyond the synthesised wave numbers nothing is left.
    EXPECT_NEAR(power(kmax + 3), 0.0, 1e-9);
}

// ---- The free wind with a Mann box -------------------------------------------------------------

TEST_F(MannBox, WindBlockWithAMannBoxAndTowerShadowThroughTheFreeWindQuery) {
    // u of plane x is x; the box is read from the wind block's sub-block (the
    // line reader lower-cases the path, the path fix finds its real case).
    // A tower of radius 3 at z = 0 to 2 at z = -20 stands on the global z axis.
    const int nx = 16, ny = 4, nz = 4;
    const std::string ufile = dir.file("Box_U.bin");
    write_box(ufile, nx, ny, nz, [](int x, int, int) { return x; });
    std::string block = "begin wind ;\n" + required_wind_lines("8");
    block.replace(block.find("turb_format 0"), 13, "turb_format 1");
    block.replace(block.find("tower_shadow_method 0"), 21, "tower_shadow_method 1");
    block += "  begin tower_shadow_potential ;\n    nsec 2 ;\n    radius 0 3 ;\n    radius -20 2 ;\n"
             "  end tower_shadow_potential ;\n";
    block += "  begin mann ;\n    filename_u " + ufile + " ;\n    box_dim_u 16 2 ;\n    box_dim_v 4 3 ;\n"
             "    box_dim_w 4 3 ;\n    factor_scaling 2 1 1 ;\n  end mann ;\nend wind ;\nnext ;\n";
    captured_log log(dir);
    snippet_reader r(dir, block);
    windturb_calls::windinput(r.mf);
    EXPECT_EQ(r.next_first_word(), "next");
    EXPECT_EQ(log.count("Mann commands read with succes"), 1);
    EXPECT_EQ(log.count("Wind commands read with succes"), 1);
    EXPECT_FALSE(log.has("*** ERROR ***"));
    ASSERT_TRUE(gwsd.tmid);
    windturb_calls::getwindspeed_init();
    EXPECT_EQ(gwsd.turb_format, 1);
    EXPECT_EQ(gwsd.tmid->windfilename(1), ufile);
    EXPECT_FALSE(log.has("is not available"));
    // Steps of the run: the mean wind (along global y here) plus twice the box value met at s = tU.
    for (int step = 0; step <= 8; ++step) {
        global_vars::global.time = step * 0.125;
        const vec3 w = wind_at(0.0, 0.0, -90.0);
        const double plane = step * 0.125 * 8.0 / 2.0 + 1.0;
        EXPECT_NEAR(w(2), 8.0 + 2.0 * plane, 1e-12) << step;
        EXPECT_NEAR(w(1), 0.0, 1e-12);
        EXPECT_NEAR(w(3), 0.0, 1e-12);
        if (step < 4) continue;
        // Behind the tower (wind along global y): 4 m downwind, 1 m aside, where its radius is 2.5 m.
        // The box there is the one met 4 m later; the potential flow of that free wind follows.
        const double u = 8.0 + 2.0 * ((step * 0.125 * 8.0 - 4.0) / 2.0 + 1.0);
        const double x = 1.0 / 2.5, y = 4.0 / 2.5, rho2 = x * x + y * y;
        const vec3 shadowed = wind_at(1.0, 4.0, -10.0, true);
        EXPECT_NEAR(shadowed(2), u * (1.0 + (x * x - y * y) / (rho2 * rho2)), 1e-12) << step;
        EXPECT_NEAR(wind_at(1.0, 4.0, -10.0)(2), u, 1e-12) << step;
    }
    windturb_calls::closewind();
}

TEST_F(MannBox, WindBlockWithoutItsMannSubBlock) {
    std::string block = "begin wind ;\n" + required_wind_lines("8");
    block.replace(block.find("turb_format 0"), 13, "turb_format 1");
    captured_log log(dir);
    snippet_reader r(dir, block + "end wind ;\n");
    windturb_calls::windinput(r.mf);
    EXPECT_EQ(log.count("*** ERROR *** Mann turbulence input not defined - error"), 1);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed wind commands present - error"), 1);
}

}  // namespace
