/*
 * Collects the settings of a visual block and builds from them one cross-section for each node of
 * each body that has elements. visual_input fills nh_visual, visual_output and the rigid-body
 * list; visual_init then picks a section routine, runs it node by node through visual_add_section
 * and resolves the rigid-body lines to bodies and elements. Reading therefore comes first, and the
 * structure and main bodies must exist before visual_init runs. All results lie in the variables
 * of this namespace, which reset_state returns to their defaults together.
 */
#include "model/dispatch/visual.h"

#include <cmath>

#include "dll_utils.h"
#include "ffmt.h"
#include "logging.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/genout_master_output.h"
#include "model/modules/structure_typesnvars.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "string_utils.h"

namespace visual {

nh_visual_type nh_visual;
output_type visual_output;
int visual_nrbodies = 0;
farray<visual_rbody_input_type, 1> visual_rbody_input;
farray<visual_section_type, 1> visual_sections;
int adim = 0;
int nvisual_sections = 0;
farray<visual_rbody_type, 1> visual_rbody;

namespace {

// Declared noreturn, so callers put no return after it and rely on log_error_ci to end the run.
// The offending line is logged first, then the cause if one is given.
[[noreturn]] void input_error(const masterfile_type* mf, const std::string& cause = {}) {
    input_tools::log_line_content(mf);
    if (!cause.empty()) input_tools::log_text(cause);
    logging::log_error_ci("Error in command line ", mf->line_nr);
}

// Returns only for a readable integer; any other word ends in input_error, so callers need not
// test the result. The index i counts words from 1, the command itself being word 1.
int int_word(const command_words_type& words, int i, const masterfile_type* mf) {
    int v = 0;
    if (input_tools::read_int_word(input_tools::word(words, i), v) != 0)
        input_error(mf, input_tools::word_cause(words, i, "an integer"));
    return v;
}

void add_rigid_body(const command_words_type& words, const masterfile_type* mf) {
    visual_rbody_input_type r;
    r.mbdy_name = input_tools::word(words, 2);
    r.elem_nr = int_word(words, 3, mf);
    r.node_nr = int_word(words, 4, mf);
    // The array grows before the count goes up, so the new record has a place at index
    // visual_nrbodies. The two integers were read before this, and a bad line leaves both list and
    // count untouched.
    visual_rbody_input.grow(visual_nrbodies + 1);
    visual_nrbodies += 1;
    visual_rbody_input(visual_nrbodies) = r;
}

}  // namespace

void visual_input(masterfile_type*& mf) {
    nh_visual.active = true;
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(mf, line, words);
        // Refers into words, which next_line refills, so it holds for this pass of the loop only.
        const std::string& w1 = input_tools::word(words, 1);
        const int n = words.nwords;
        if (w1 == "sec_points") {
            if (n != 2) input_error(mf);
            nh_visual.sec_points = int_word(words, 2, mf);
        } else if (w1 == "dll") {
            if (n != 3) input_error(mf);
            // Naming a library switches the built-in circle off here, but nothing is loaded until
            // visual_init.
            nh_visual.default_section = false;
            nh_visual.dll_name = input_tools::word(words, 2);
            nh_visual.proc_name = input_tools::word(words, 3);
        } else if (w1 == "begin") {
            if (input_tools::word(words, 2) == "output") {
                // The sensors read stay in the output object.
                genout_master_output::masteroutput(mf, visual_output);
                visual_output.data_format = "tarvik_dll";
                // Reaches outside this module: after an output block the global time stands at one
                // time step.
                global_vars::global.time = global_vars::global.deltat;
            } else {
                input_tools::log_command_line_error(mf);
            }
        } else if (w1 == "rigid_body") {
            if (n != 4) input_error(mf);
            add_rigid_body(words, mf);
        } else if (w1 == "end") {
            input_tools::log_text("Visual commands read with succes");
            return;
        } else if (w1 == ";") {
            input_tools::log_line(ffmt::line() << "Command line ignored. Line number: " << mf->line_nr);
        } else if (n == 0) {
            // A blank line.
        } else {
            // An unknown command ends the run, whereas a line starting with a lone semicolon is
            // logged and skipped.
            input_error(mf);
        }
    }
}

void visual_call() {}

void visual_extend_section() {
    // Keeps adim equal to the size of the store; visual_add_section decides by adim alone when to
    // grow.
    visual_sections.grow(adim + 10);
    adim += 10;
}

visual_section_type& visual_add_section() {
    nvisual_sections += 1;
    // Grows in steps of ten: the first section raises the capacity from 0 to 10, the eleventh from
    // 10 to 20. Growth can move the sections, so a reference from an earlier call must not be used
    // afterwards.
    if (adim < nvisual_sections) visual_extend_section();
    return visual_sections(nvisual_sections);
}

void visual_default_section(std::int32_t* mbdy_nr, double*, std::int32_t* npoints, double* xy, double* matrix) {
    *npoints = 20;
    for (int k = 0; k <= 19; ++k) {
        // The step is pi/10, so 20 points go once round without repeating the first. k = 0 gives
        // (0, 2) and k = 5 gives (2, 0), x and y lying next to each other in xy.
        const double a = k * 0.3141592653589793;
        xy[2 * k] = 2.0 * std::sin(a);
        xy[2 * k + 1] = 2.0 * std::cos(a);
    }
    for (int i = 0; i < 9; ++i) matrix[i] = 0.0;
    // The number is the main-body index passed by visual_init; 2 and 6 are fixed here and do not
    // come from the input.
    if (*mbdy_nr == 2 || *mbdy_nr == 6) {
        // Rows (1, 0, 0), (0, 0, -1), (0, -1, 0), stored by column.
        matrix[0] = 1.0;
        matrix[5] = -1.0;
        matrix[7] = -1.0;
    } else {
        matrix[0] = matrix[4] = matrix[8] = 1.0;
    }
}

void visual_init(nh_visual_type* settings) {
    // A reference, so the handle and procedure found below are stored in the caller's record, or
    // in nh_visual when none is given.
    nh_visual_type& s = settings != nullptr ? *settings : nh_visual;
    section_proc_t routine = &visual_default_section;
    if (!s.default_section) {
        s.dll_handle = dll_utils::loaddll2(stringutils::trim_trailing_blanks(s.dll_name));
        if (s.dll_handle == 0)
            input_tools::log_text("DLL " + std::string(stringutils::trim_trailing_blanks(s.dll_name)) +
                                  " could not be loaded - error!");
        else
            s.proc = reinterpret_cast<section_proc_t>(
                dll_utils::loadsymbol2(s.dll_handle, stringutils::trim_trailing_blanks(s.proc_name)));
        // Without a procedure, routine keeps pointing at the built-in circle and the sections are
        // still built.
        if (s.proc == nullptr)
            input_tools::log_text("DLL " + std::string(stringutils::trim_trailing_blanks(s.proc_name)) +
                                  " could not be loaded - error!");
        else
            routine = s.proc;
    }

    structur_type& st = *structure_typesnvars::gpstrc;
    // Room for the built-in outline's 20 points whatever the setting.
    const int room = std::max(s.sec_points, 20);
    // Null main bodies count as none: the loop is skipped and only the rigid-body part remains.
    auto* mbds = topologi_mainbody_typesnvars::mbds;
    const int nmb = mbds != nullptr ? mbds->size(1) : 0;
    for (int k = 1; k <= nmb; ++k) {
        const auto& mb = (*mbds)(k);
        if (mb.nbody_nr_vec < 1) continue;
        // The first body's frame serves as the frame of the whole main body; all node positions
        // below are expressed in it.
        body_type& first = st.body(mb.body_nr_vec(1));
        for (int l = 1; l <= mb.nbody_nr_vec; ++l) {
            body_type& b = st.body(mb.body_nr_vec(l));
            // A body without elements has no nodes to draw.
            for (int c = 0; c <= b.nelem && b.nelem >= 1; ++c) {
                // A body with n elements has n + 1 nodes. Pass 0 takes the first node of element
                // 1, pass c the second node of element c: with 3 elements the pairs (e, t) are (1,
                // 0), (1, 1), (2, 1), (3, 1).
                const int e = c == 0 ? 1 : c;
                const double t = c == 0 ? 0.0 : 1.0;
                const element_geometry_type& geo = b.elem(e).geometry;
                double rg[3], rm[3];
                for (int i = 1; i <= 3; ++i) {
                    double v = b.r(i);
                    // Global position: the body's origin plus its rotation matrix times the local
                    // point r1 + t * r12, which is the start of the element for t = 0 and its end
                    // for t = 1.
                    for (int j = 1; j <= 3; ++j) v += b.amat(i, j) * (geo.r1(j) + t * geo.r12(j));
                    rg[i - 1] = v;
                }
                for (int i = 1; i <= 3; ++i) {
                    double v = 0.0;
                    // The swapped indices apply the transpose of the first body's matrix, which
                    // turns the global offset back into that body's frame.
                    for (int j = 1; j <= 3; ++j) v += first.amat(j, i) * (rg[j - 1] - first.r(j));
                    rm[i - 1] = v;
                }
                // Valid until the next call of visual_add_section, hence fetched afresh for each
                // node.
                visual_section_type& sec = visual_add_section();
                sec.main_body_ref = &first;
                sec.body_ref = &b;
                sec.elem_nr = e;
                sec.xy.allocate(2, room);
                // Points the routine does not write stay at (0, 0).
                for (int j = 1; j <= room; ++j) sec.xy(1, j) = sec.xy(2, j) = 0.0;
                std::int32_t mbdy_nr = k, npoints = 0;
                routine(&mbdy_nr, rm, &npoints, sec.xy.data(), sec.matrix.data());
                sec.npoints = npoints;
                // Compared with the setting and not with room: with sec_points at 12 the built-in
                // outline fits its 20 places, yet the line is logged.
                if (npoints > s.sec_points)
                    input_tools::log_line(ffmt::line() << "In \"VISUAL\" input, \"SEC_POINTS\" must be >= " << npoints);
            }
        }
    }

    visual_output.data_format = "tarvik_dll";

    if (visual_nrbodies != 0) {
        visual_rbody.allocate(visual_nrbodies);
        for (int i = 1; i <= visual_nrbodies; ++i) {
            const visual_rbody_input_type& in = visual_rbody_input(i);
            visual_rbody_type& r = visual_rbody(i);
            // Cleared before the look-up, so that a name or element it cannot resolve leaves null
            // and 0.
            r.body_ref = nullptr;
            r.elem_nr = 0;
            topologi_mainbody_typesnvars::get_bodynelem_by_mbdy_namenelemnr(in.mbdy_name, in.elem_nr, r.body_ref,
                                                                           r.elem_nr);
            r.elem_pos = in.node_nr == 1 ? 0.0 : 1.0;
        }
    }
}

void reset_state() {
    nh_visual = nh_visual_type{};
    visual_output = output_type{};
    visual_nrbodies = 0;
    visual_rbody_input = farray<visual_rbody_input_type, 1>{};
    visual_sections = farray<visual_section_type, 1>{};
    // Has to return to 0 along with the emptied store; otherwise visual_add_section would see
    // capacity left and index an array without elements.
    adim = 0;
    nvisual_sections = 0;
    visual_rbody = farray<visual_rbody_type, 1>{};
}

}  // namespace visual
