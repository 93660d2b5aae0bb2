// Mode-shape tables of the blade and the turbine, the plot script and the
// all-nodes binary files, run on motion matrices and mode shapes filled here.
#include <cstdint>
#include <cstring>

#include "driver/filehandling_detail.h"
#include "driver_test_support.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/esys.h"
#include "utils/utils/ffmt.h"

namespace {

using driver_test::DriverTest;
using driver_test::exists;
using driver_test::fields;
using driver_test::ra;
using driver_test::read_file;
using driver_test::read_lines;

namespace fh = filehandling_mod;

void keep_body_motion(int, int, int) {}
void keep_substructure_motion(int, int) {}

// One E14.6 field of a hand-made table row.
std::string e14(double x) { return ffmt::e(x, 14, 6); }

class ModeShapes : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        saved_body = fh::detail::body_motion;
        saved_sub = fh::detail::substructure_motion;
        fh::detail::body_motion = keep_body_motion;
        fh::detail::substructure_motion = keep_substructure_motion;
        esys::nesys = 0;
        constants::raddeg = 180.0 / constants::pi;
    }
    void TearDown() override {
        fh::detail::body_motion = saved_body;
        fh::detail::substructure_motion = saved_sub;
        esys::nesys = 0;
        if (unit_ > 0) units::close(unit_);
        DriverTest::TearDown();
    }

    // Tower, shaft and blade substructures of one body each with one
    // element (the blade `ne_blade`), states 0..np; DOFs: tower 1-6, shaft
    // 7-12, blade sets from 13 on, N = 6 ne_blade each. The reduced motion
    // matrix of each body picks x, y and the rotation about z of every
    // element end from the element's own DOFs.
    void model(int np, int ne_blade = 1, const char* tower_name = "tower") {
        auto& s = model_data::substructure;
        s.allocate(3);
        model_data::nopstate = np;
        const int ne[3] = {1, 1, ne_blade};
        const char* names[3] = {tower_name, "shaft", "blade"};
        int dof = 1;
        for (int k = 1; k <= 3; ++k) {
            auto& sub = s(k);
            sub.nbodies = 1;
            sub.idof_first = dof;
            sub.ndofs = 6 * ne[k - 1];
            sub.body_data.allocate(1);
            auto& b = sub.body_data(1);
            b.name = names[k - 1];
            b.nelem = ne[k - 1];
            b.element_data.allocate(ne[k - 1]);
            for (int e = 1; e <= ne[k - 1]; ++e) {
                auto& ed = b.element_data(e);
                ed.length = 1.5;
                ed.s_end = 1.5 * e;
                ed.idof_global.allocate(6);
                for (int d = 1; d <= 6; ++d) ed.idof_global(d) = dof + 6 * (e - 1) + d - 1;
            }
            sub.opstate.allocate(bnd{0, np});
            for (int o = 0; o <= np; ++o) {
                auto& bk = sub.opstate(o).body_kine;
                bk.allocate(1);
                auto& l = bk(1).linear_motion_mat;
                auto& lf = bk(1).linear_motion_mat_full;
                l.allocate(3 * ne[k - 1], 6 * ne[k - 1]);
                lf.allocate(6 * ne[k - 1], 6 * ne[k - 1]);
                for (int e = 1; e <= ne[k - 1]; ++e) {
                    l(3 * e - 2, 6 * e - 5) = 1.0;
                    l(3 * e - 1, 6 * e - 4) = 1.0;
                    l(3 * e, 6 * e) = 1.0;
                    for (int r = 1; r <= 6; ++r) lf(6 * (e - 1) + r, 6 * (e - 1) + r) = 1.0;
                }
                // All nodes of the substructure: the first node fixed, each
                // element end follows its own DOFs.
                auto& lsub = sub.opstate(o).linear_motion_mat_full;
                lsub.allocate(6 * (ne[k - 1] + 1), 6 * ne[k - 1]);
                for (int r = 1; r <= 6 * ne[k - 1]; ++r) lsub(6 + r, r) = 1.0;
            }
            dof += k == 3 ? 18 * ne[k - 1] : 6 * ne[k - 1];
        }
        ndof_ = dof - 1;
        oper_.allocate(3, std::max(np, 1));
        for (int i = 1; i <= np; ++i) {
            oper_(1, i) = 0.5 * i;   // rotor speed
            oper_(2, i) = 0.01 * i;  // pitch
            oper_(3, i) = 4.0 + i;   // wind speed
        }
    }

    void modes(int n, int np) {
        re_.allocate(ndof_, std::max(n, 1), std::max(np, 1));
        im_.allocate(ndof_, std::max(n, 1), std::max(np, 1));
    }

    int open_table(const std::string& name) {
        fh::filename = path(name);
        genout_tools2::getfreeunit(unit_);
        units::open(unit_, fh::filename, units::action::write);
        return unit_;
    }
    std::vector<std::string> table() {
        units::close(unit_);
        unit_ = 0;
        return read_lines(fh::filename);
    }

    int ndof_ = 0;
    farray<double, 2> oper_;
    farray<double, 3> re_, im_;
    int unit_ = 0;
    fh::detail::body_motion_fn saved_body = nullptr;
    fh::detail::substructure_motion_fn saved_sub = nullptr;
};

const double deg90 = 89.99999749552191;

TEST_F(ModeShapes, TurbineTableWhirlAndZeroMode) {
    // Mode 1: cosine blade edge motion a = 1, sine b = i a: backward whirl
    // of magnitude |a| = 1, forward whirl 0; mode 2 zero everywhere.
    model(1);
    modes(2, 1);
    re_(19, 1, 1) = 1.0;  // a1 edge
    im_(25, 1, 1) = 1.0;  // b1 edge
    re_(8, 1, 1) = -0.2;  // shaft y
    fh::aeroelas_results = true;
    result_data::naemodes = 2;
    const int u = open_table("model.amp");
    fh::writeout_3bladedturbine_modeshapes(ndof_, 2, 1, re_, im_, true, oper_, u);
    EXPECT_FALSE(quenmarglobals::error_flag);
    const auto t = table();
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0], "# Modal MAGNITUDE | PHASE of the following DOFs");
    EXPECT_EQ(t[1], "# Last node of: tower, shaft, blade");
    std::string l3 = "# Mode number:", l4 = "# Column num.:";
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 30; ++j) l3 += ra(std::to_string(k), 14);
    for (int c = 2; c <= 61; ++c) l4 += ra(std::to_string(c), 14);
    EXPECT_EQ(t[2], l3);
    EXPECT_EQ(t[3], l4);
    EXPECT_EQ(t[4].substr(0, 56), "# Wind speed       TWR x [m]   phase [deg]     TWR y [m]");
    EXPECT_EQ(t[4].size(), 14u * 61);
    EXPECT_EQ(t[4].substr(14 * 29, 28), " FW tors [rad]   phase [deg]");
    ASSERT_EQ(t[5].size(), 14u * 61);
    // Abscissa, then (magnitude, phase) of the 15 outputs of mode 1.
    std::string row = "  0.500000E+01";
    const auto pair = [&](double m, double p) { row += e14(m) + e14(p); };
    for (int d = 1; d <= 15; ++d) {
        if (d == 5)
            pair(0.1, 179.99999499104382);  // half of 0.2, scaled by the largest (1)
        else if (d == 8)
            pair(1.0, deg90);  // backward whirl: x 0, y 2
        else
            pair(0.0, 0.0);
    }
    EXPECT_EQ(t[5].substr(0, 14 * 31), row);
    EXPECT_EQ(t[5].substr(14 * 15, 28), "  0.100000E+01  0.900000E+02");
    // The zero mode: magnitudes and phases 0, no scaling.
    for (int j = 31; j < 61; ++j) EXPECT_EQ(t[5].substr(14 * j, 14), "  0.000000E+00") << j;
}

TEST_F(ModeShapes, ForwardWhirlAndScalingToTheLargest) {
    // b = -i a: forward whirl |a|; the symmetric flap motion 3 is larger.
    model(1);
    modes(1, 1);
    re_(20, 1, 1) = 1.0;   // a1 flap
    im_(26, 1, 1) = -1.0;  // b1 flap
    re_(14, 1, 1) = 3.0;   // a0 flap
    const int u = open_table("model.amp");
    fh::writeout_3bladedturbine_modeshapes(ndof_, 1, 1, re_, im_, true, oper_, u);
    const auto t = table();
    const auto field = [&](int col) { return std::stod(t[5].substr(14 * (col - 1), 14)); };
    EXPECT_EQ(field(2 + 2 * 9), 1.0);                   // Sym flap
    EXPECT_NEAR(field(2 + 2 * 10), 0.0, 0.0);           // BW flap
    EXPECT_NEAR(field(2 + 2 * 11), 2.0 / 3.0, 1e-6);    // FW flap: 1 against 1.5
}

TEST_F(ModeShapes, TurbineTableWithExternalSystemsAndRotorSpeed) {
    esys::nesys = 1;
    model(2, 1, "Tower");
    modes(1, 2);
    re_(1, 1, 2) = 4.0;
    result_data::nmodes = 1;
    system_data::modal_vs_wind = false;
    const int u = open_table("m_struc.amp");
    fh::writeout_3bladedturbine_modeshapes(ndof_, 1, 2, re_, im_, false, oper_, u);
    const auto t = table();
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[1], "# Last node of: Tower, shaft, blade and interface node of super elements.");
    EXPECT_EQ(t[4].substr(0, 14), "# Rotor speed ");
    EXPECT_EQ(t[4].substr(14 * 31), "      SE x [m]   phase [deg]      SE y [m]   phase [deg]  SE yaw [rad]   phase [deg]");
    EXPECT_EQ(t[6].size(), 14u * 37);
    EXPECT_EQ(t[6].substr(0, 14), "  0.100000E+01");  // rotor speed of point 2, rad/s
    // Tower x and the interface x both 1 after scaling (state 0 for both points).
    EXPECT_EQ(t[6].substr(14, 14), "  0.100000E+01");
    EXPECT_EQ(t[6].substr(14 * 31, 14), "  0.100000E+01");
    // The script addresses 36 columns and converts the rotor speed to rpm.
    const auto s = read_lines(path("m_struc_plot_turbinemodes.gnu"));
    ASSERT_EQ(s.size(), 39u);
    EXPECT_EQ(s[10], "plot 'm_struc.amp' us ($1*30/pi):(column(36*(k-1)+2)) t 'Lat. twr [m]' w lp pt 6 lw 3, \\");
    EXPECT_EQ(s[8], "set xlabel 'Rotation speed [RPM]'");
    EXPECT_EQ(s[36], "     'm_struc.amp' us ($1*30/pi):(column(36*(k-1)+30)*180/pi) t 'FW tors. [deg]' w lp pt 6 lt 3 lw 3");
}

TEST_F(ModeShapes, PlotScriptBesideItsTable) {
    model(0);
    modes(0, 0);
    fh::aeroelas_results = true;
    result_data::naemodes = 2;
    const int u = open_table("model.amp");
    fh::writeout_3bladedturbine_modeshapes(ndof_, 0, 0, re_, im_, true, oper_, u);
    EXPECT_EQ(table().size(), 5u);
    const auto s = read_lines(path("model_plot_turbinemodes.gnu"));
    ASSERT_EQ(s.size(), 74u);
    EXPECT_EQ(s[3], "k=  1");
    EXPECT_EQ(s[4], "set out 'mode1.eps'");
    EXPECT_EQ(s[10], "plot 'model.amp' us ($1*1.000):(column(30*(k-1)+2)) t 'Lat. twr [m]' w lp pt 6 lw 3, \\");
    EXPECT_EQ(s[8], "set xlabel 'Wind Speed [m/s]'");
    EXPECT_EQ(s[38], "k=  2");
    EXPECT_EQ(s[39], "set out 'mode2.eps'");
    EXPECT_EQ(s[37], "unset multiplot");
    EXPECT_EQ(s[73], "set out");
    EXPECT_FALSE(exists(path("plot_turbinemodes.gnu")));

    result_data::naemodes = 0;
    fh::gnuplot_turbinemodes();
    EXPECT_EQ(read_lines(path("model_plot_turbinemodes.gnu")),
              (std::vector<std::string>{"reset", "set key above width -4", "set term post eps colo soli 10", "set out"}));
}

TEST_F(ModeShapes, PlotScriptQuotesTheTableName) {
    fh::aeroelas_results = true;
    result_data::naemodes = 1;
    fh::filename = path("it's.amp");
    fh::gnuplot_turbinemodes();
    const auto s = read_lines(path("it's_plot_turbinemodes.gnu"));
    ASSERT_EQ(s.size(), 39u);
    EXPECT_EQ(s[10].substr(0, 20), "plot 'it''s.amp' us ");

    // A name with a line break would become script commands: refused.
    fh::filename = path("a\nset.amp");
    fh::gnuplot_turbinemodes();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("a\nset_plot_turbinemodes.gnu")));
    const auto log = log_lines();
    EXPECT_EQ(log.back(), "Error in saving the plot script of the turbine mode shapes: the table's file name holds a line break");
}

TEST_F(ModeShapes, TurbineTableRefusesMissingData) {
    model(2);
    modes(1, 2);
    // A tower body without elements.
    model_data::substructure(1).body_data(1).nelem = 0;
    int u = open_table("model.amp");
    fh::writeout_3bladedturbine_modeshapes(ndof_, 1, 2, re_, im_, true, oper_, u);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(table().empty());
    // More points than operational states.
    quenmarglobals::error_flag = false;
    model(1);
    modes(1, 2);
    oper_.allocate(3, 2);
    u = open_table("model.amp");
    fh::writeout_3bladedturbine_modeshapes(ndof_, 1, 2, re_, im_, true, oper_, u);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(table().empty());
    EXPECT_FALSE(exists(path("model_plot_turbinemodes.gnu")));
}

TEST_F(ModeShapes, BladeTable) {
    // Beam model 0 (three components) with two elements; mode 1 has tip x 2
    // and y i, element 1 x 1: normalised to the tip x. Mode 2 has no tip
    // motion and stays unscaled.
    model(1, 2);
    modes(2, 1);
    re_(13 + 6, 1, 1) = 2.0;  // element 2, x
    im_(13 + 7, 1, 1) = 1.0;  // element 2, y
    re_(13, 1, 1) = 1.0;      // element 1, x
    re_(14, 2, 1) = -0.5;     // mode 2: element 1, y
    const int u = open_table("model_Blade.amp");
    fh::writeout_blade_modeshapes(ndof_, 2, 1, re_, im_, true, oper_, u);
    EXPECT_FALSE(quenmarglobals::error_flag);
    const auto t = table();
    ASSERT_EQ(t.size(), 6u);
    std::string l1 = "# Mode number:              ", l2 = "# Column number:            ";
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 6; ++j) l1 += ra(std::to_string(k), 14);
    for (int c = 3; c <= 14; ++c) l2 += ra(std::to_string(c), 14);
    EXPECT_EQ(t[0], l1);
    EXPECT_EQ(t[1], l2);
    EXPECT_EQ(t[2], fields({"# Wind speed  ", "radius [m]", "u_x bld [m]", "phase_x [deg]", "u_y bld [m]",
                            "phase_y [deg]", "theta [rad]", "phase_t [deg]", "u_x bld [m]", "phase_x [deg]",
                            "u_y bld [m]", "phase_y [deg]", "theta [rad]", "phase_t [deg]"},
                           14));
    EXPECT_EQ(t[3], e14(5.0) + e14(1.5) + e14(0.5) + e14(0.0) + e14(0.0) + e14(0.0) + e14(0.0) + e14(0.0) +
                        e14(0.0) + e14(0.0) + e14(0.5) + e14(179.99999499104382) + e14(0.0) + e14(0.0));
    EXPECT_EQ(t[4], e14(5.0) + e14(3.0) + e14(1.0) + e14(0.0) + e14(0.5) + e14(deg90) + e14(0.0) + e14(0.0) +
                        e14(0.0) + e14(0.0) + e14(0.0) + e14(0.0) + e14(0.0) + e14(0.0));
    EXPECT_EQ(t[5], "");
}

TEST_F(ModeShapes, BladeTableOfTheFullBeamOverRotorSpeed) {
    model(2, 1);
    model_data::substructure(3).body_data(1).element_data(1).beam_model = 1.0;
    modes(0, 2);
    const int u = open_table("model_Blade.amp");
    fh::writeout_blade_modeshapes(ndof_, 0, 2, re_, im_, false, oper_, u);
    const auto t = table();
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[0], "# Mode number:              ");
    EXPECT_EQ(t[2], "# Rotor speed     radius [m]");
    EXPECT_EQ(t[5], e14(1.0) + e14(1.5));
    EXPECT_EQ(t[6], "");

    // Twelve columns per mode with the full beam.
    modes(1, 2);
    const int u2 = open_table("model_Blade.amp");
    fh::writeout_blade_modeshapes(ndof_, 1, 2, re_, im_, false, oper_, u2);
    const auto t2 = table();
    EXPECT_EQ(t2[2].size(), 14u * 14);
    EXPECT_EQ(t2[2].substr(14 * 13), "phase_tz [deg]");

    // A blade without elements is refused.
    model_data::substructure(3).body_data(1).nelem = 0;
    const int u3 = open_table("model_Blade.amp");
    fh::writeout_blade_modeshapes(ndof_, 1, 2, re_, im_, false, oper_, u3);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(table().empty());
}

// Reads the records of a file framed by their lengths.
std::vector<std::string> records(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        std::int32_t n = 0;
        std::memcpy(&n, bytes.data() + at, 4);
        out.push_back(bytes.substr(at + 4, static_cast<std::size_t>(n)));
        at += 8 + static_cast<std::size_t>(n);
    }
    return out;
}

template <class T>
std::vector<T> items(const std::string& rec) {
    std::vector<T> v(rec.size() / sizeof(T));
    std::memcpy(v.data(), rec.data(), v.size() * sizeof(T));
    return v;
}

TEST_F(ModeShapes, AllNodesBinaryAndForces) {
    model(1);
    modes(1, 1);
    for (int d = 1; d <= ndof_; ++d) {
        re_(d, 1, 1) = d;
        im_(d, 1, 1) = -d;
    }
    fh::aeroelas_results = true;
    auto& a = model_data::substructure(3).body_aero_data;
    a.allocate(1);
    a(1).naerosections = 2;
    a(1).aerosec_data.allocate(2);
    a(1).aerosec_data(1).s = 0.75;
    farray<double, 3> fr, fi;
    fr.allocate(10, 1, 1);
    fi.allocate(10, 1, 1);
    fr(10, 1, 1) = 2.5;
    fi(1, 1, 1) = -1.0;
    const int c = 10;
    int ub = 0, uf = 0;
    genout_tools2::getfreeunit(ub);
    units::open(ub, path("model.bin"), units::action::write);
    genout_tools2::getfreeunit(uf);
    units::open(uf, path("model_force.bin"), units::action::write);
    fh::writeout_3bladedturbine_modeshapes_allnodes_alldofs(ndof_, 1, 1, re_, im_, true, oper_, ub, &c, &fr, &fi, &uf);
    units::close(ub);
    units::close(uf);
    EXPECT_FALSE(quenmarglobals::error_flag);
    const std::string bin = read_file(path("model.bin"));
    EXPECT_EQ(bin.substr(0, 12), std::string("\x04\0\0\0\x03\0\0\0\x04\0\0\0", 12));
    const auto r = records(bin);
    // Header: 3; per substructure: 1 body, 1 element, its curve length; (n, p).
    ASSERT_EQ(r.size(), 1u + 3 * 3 + 1 + 2 + 1 + 1 + 3);
    EXPECT_EQ(items<std::int32_t>(r[1]), std::vector<std::int32_t>{1});
    EXPECT_EQ(items<double>(r[3]), std::vector<double>{1.5});
    EXPECT_EQ(items<std::int32_t>(r[10]), (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(items<double>(r[11]), std::vector<double>{0.0});
    EXPECT_EQ(items<double>(r[12]), (std::vector<double>{0.5, 0.01, 5.0}));
    // Tower: 12 complex values, the first node still, the second the DOFs 1-6.
    const auto tower = items<double>(r[13]);
    ASSERT_EQ(tower.size(), 24u);
    EXPECT_EQ(tower[0], 0.0);
    EXPECT_EQ(tower[12], 1.0);
    EXPECT_EQ(tower[13], -1.0);
    EXPECT_EQ(tower[23], -6.0);
    // Blade: a0, a1 and b1 parts from the three coordinate sets.
    EXPECT_EQ(items<double>(r[15])[12], 13.0);
    EXPECT_EQ(items<double>(r[16])[12], 19.0);
    EXPECT_EQ(items<double>(r[17])[23], -30.0);

    // Forces: c, n, p, one section (10 / 9), then 10 pairs.
    const auto f = records(read_file(path("model_force.bin")));
    ASSERT_EQ(f.size(), 4u + 20u);
    EXPECT_EQ(items<std::int32_t>(f[0]), std::vector<std::int32_t>{10});
    EXPECT_EQ(items<double>(f[3]), std::vector<double>{0.75});
    EXPECT_EQ(items<double>(f[5]), std::vector<double>{-1.0});
    EXPECT_EQ(items<double>(f[22]), std::vector<double>{2.5});

    // Without force arrays: the counts and the section only.
    units::open(ub, path("model.bin"), units::action::write);
    units::open(uf, path("model_force.bin"), units::action::write);
    fh::writeout_3bladedturbine_modeshapes_allnodes_alldofs(ndof_, 1, 1, re_, im_, true, oper_, ub, &c, nullptr,
                                                            nullptr, &uf);
    units::close(ub);
    units::close(uf);
    EXPECT_EQ(records(read_file(path("model_force.bin"))).size(), 4u);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(ModeShapes, AllNodesWithoutPointsAndExternalSystemRecord) {
    model(1);
    modes(1, 1);
    fh::aeroelas_results = false;
    int ub = 0;
    genout_tools2::getfreeunit(ub);
    units::open(ub, path("m.bin"), units::action::write);
    fh::writeout_3bladedturbine_modeshapes_allnodes_alldofs(ndof_, 1, 0, re_, im_, false, oper_, ub);
    units::close(ub);
    auto r = records(read_file(path("m.bin")));
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(items<std::int32_t>(r[10]), (std::vector<std::int32_t>{1, 0}));

    // With an external system: one record of the whole mode vector per mode,
    // its first six entries the motion of the tower's first node (still).
    esys::nesys = 1;
    for (int d = 1; d <= ndof_; ++d) re_(d, 1, 1) = d;
    units::open(ub, path("m.bin"), units::action::write);
    fh::writeout_3bladedturbine_modeshapes_allnodes_alldofs(ndof_, 1, 1, re_, im_, false, oper_, ub);
    units::close(ub);
    r = records(read_file(path("m.bin")));
    const auto e = items<double>(r.back());
    ASSERT_EQ(e.size(), 2u * ndof_);
    EXPECT_EQ(e[0], 0.0);
    EXPECT_EQ(e[10], 0.0);
    EXPECT_EQ(e[12], 7.0);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(ModeShapes, ModalAmplitudeCommandWritesEveryFile) {
    // Aeroelastic results of one mode at one point, without force arrays:
    // the turbine table, its script, the mode-shape binary and the force
    // file with its counts.
    model(1);
    auto& o = model_data::substructure(3).opstate(1);
    o.rotor_speed = 1.25;
    o.wind_speed = 11.0;
    system_data::ndofs = ndof_;
    system_data::naeroforces = 0;
    result_data::naemodes = 1;
    result_data::aeroelas_remo.allocate(ndof_, 1, 1);
    result_data::aeroelas_immo.allocate(ndof_, 1, 1);
    result_data::aeroelas_remo(1, 1, 1) = 2.0;
    result_data::force_remo.deallocate();
    result_data::force_immo.deallocate();
    fh::aeroelas_results = true;
    fh::filename = path("model.amp");
    fh::savemodalamp_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
    const auto t = read_lines(path("model.amp"));
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[5].substr(0, 28), "  0.110000E+02  0.100000E+01");
    EXPECT_EQ(read_lines(path("model_plot_turbinemodes.gnu")).size(), 39u);
    EXPECT_EQ(records(read_file(path("model.bin"))).size(), 18u);
    EXPECT_EQ(records(read_file(path("model_force.bin"))).size(), 3u);

    // The blade alone: its table only.
    system_data::blade_only = true;
    fh::filename = path("model_Blade.amp");
    fh::savemodalamp_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(read_lines(path("model_Blade.amp")).size(), 5u);
    EXPECT_FALSE(exists(path("model_Blade.bin")));
}

}  // namespace
