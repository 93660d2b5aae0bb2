#include "model/topologi/topologi_constraint_dll.h"

#include <algorithm>

#include "model/genout/input_tools.h"
#include "model/modules/constraint.h"
#include "model/modules/esys.h"
#include "model/modules/structur.h"
#include "model/topologi/topologi_constraint_detail.h"
#include "model/topologi/topologi_input_checks.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "utils/io/dll_utils.h"
#include "utils/io/logging.h"
#include "utils/utils/string_utils.h"

namespace topologi_constraint_dll {

farray<constraint_dll_type, 1> constraint_dlls;

namespace {

namespace d = topologi_constraint::detail;

constexpr int user_length = 256;

// A double the library may use as it likes; never read here.
double scratch = 0.0;

int integer(const masterfile_type* mf) { return input_tools::trunc_int(d::number(2, mf)); }

// One node line: the next entry of the name and node lists, which hold as
// many entries as the count as it stood at the first line of the kind
// (capacity, -1 before that line). A line beyond them (also one before the
// count line) is refused. The lists grow line by line, so that a count that
// the lines do not fill takes no memory.
void node_line(const masterfile_type* mf, int count, int& capacity, int& lines, farray<std::string, 1>& names,
               farray<int, 1>& nodes, bool last_allowed) {
    if (lines == 0 && capacity < 0) {
        capacity = std::max(count, 0);
        names.allocate(0);
        nodes.allocate(0);
    }
    if (lines + 1 > capacity)
        d::command_line_error(mf, "More " + d::word(1) + " lines than the count " + std::to_string(capacity) +
                                      " given before the first of them (nbodies or nesys before the node lines)");
    ++lines;
    names.grow(lines);
    nodes.grow(lines);
    names(lines) = d::word(2);
    nodes(lines) = last_allowed && d::word(3) == "last" ? -1 : input_tools::trunc_int(d::number(3, mf));
}

[[noreturn]] void library_error(std::string_view what, std::string_view name) {
    input_tools::log_text(std::string(what) + std::string(stringutils::trim_trailing_blanks(name)) +
                          " could not be loaded - error!");
    input_tools::stop_run();
}

// The external system of a node line; a name that none has ends the run.
esys_type* attached_esys(const std::string& name) {
    esys_type* es = nullptr;
    esys::esys_getbyname(name, es);
    if (es == nullptr) {
        const std::string_view es_name = stringutils::trim_trailing_blanks(name);
        input_tools::log_text("*** ERROR *** External system of the dll constraint not found, name: " +
                              (es_name.empty() ? std::string("(blank: no name given)") : std::string(es_name)));
        input_tools::stop_run();
    }
    return es;
}

// The body of the constraint's i-th main-body node and the node within it;
// a "last" node becomes the main body's node count on the way.
body_type* attached_body(constraint_dll_type& rec, int i, int& node) {
    if (rec.mbdy_nodes(i) == -1)
        rec.mbdy_nodes(i) = topologi_mainbody_typesnvars::get_main_body_input_by_name(rec.mbdy_names(i)).nnodes;
    body_type* b = nullptr;
    node = 0;
    d::find_body(rec.mbdy_names(i), rec.mbdy_nodes(i), 0, b, node);
    return b;
}

// The coordinates of the bodies and external systems that the constraint
// binds.
long attached_coordinates(constraint_dll_type& rec) {
    long n = 0;
    for (int i = 1; i <= rec.nbodies; ++i) {
        int node = 0;
        n += attached_body(rec, i, node)->ntot;
    }
    for (int j = 1; j <= rec.nesys; ++j) n += attached_esys(rec.esys_names(j))->ndof;
    return n;
}

}  // namespace

int constraint_dll_count(const farray<constraint_dll_type, 1>& list) { return list.allocated() ? list.size(1) : 0; }

void constraint_dll_input(masterfile_type*& mf, constraint_dll_type& r) {
    int nbody_lines = 0, nesys_lines = 0;
    int nbody_capacity = -1, nesys_capacity = -1;
    topologi_input_checks::count_line nbodies_line, nesys_line;
    for (;;) {
        const std::string& w1 = d::next_command(mf);
        if (w1 == "dll" || w1 == "filename") {
            r.filename = d::word(2);
        } else if (w1 == "init") {
            r.init_name = d::word(2);
        } else if (w1 == "update") {
            r.update_name = d::word(2);
        } else if (w1 == "neq") {
            r.neq = integer(mf);
        } else if (w1 == "nbodies") {
            r.nbodies = integer(mf);
            nbodies_line = topologi_input_checks::model_count(mf, r.nbodies);
        } else if (w1 == "nesys") {
            r.nesys = integer(mf);
            nesys_line = topologi_input_checks::model_count(mf, r.nesys);
        } else if (w1 == "mbdy_node" || w1 == "body_node") {
            node_line(mf, r.nbodies, nbody_capacity, nbody_lines, r.mbdy_names, r.mbdy_nodes, true);
        } else if (w1 == "esys_node") {
            node_line(mf, r.nesys, nesys_capacity, nesys_lines, r.esys_names, r.esys_nodes, false);
        } else if (w1 == "id" || w1 == "user") {
            std::string user = " ";
            for (int i = 2; i <= d::words.nwords; ++i) user += d::word(i) + " ";
            r.user = input_tools::cut(user, user_length);
        } else if (w1 == "disable_at") {
            r.disable_at = d::number(2, mf);
        } else if (w1 == "enable_at") {
            r.enable_at = d::number(2, mf);
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            // A count below none, or beyond the lines that could follow it, is
            // named first.
            for (const auto* cl : {&nbodies_line, &nesys_line})
                if (cl->count < 0)
                    input_tools::log_text("*** ERROR *** In constraint dll, " +
                                          std::string(cl == &nbodies_line ? "nbodies " : "nesys ") +
                                          std::to_string(cl->count) + " at " + cl->where + " is less than 0");
            if (r.nbodies != nbody_lines && nbodies_line.beyond_lines())
                topologi_input_checks::log_beyond_lines(nbodies_line, "In constraint dll, nbodies",
                                                        "one mbdy_node line per body");
            if (r.nesys != nesys_lines && nesys_line.beyond_lines())
                topologi_input_checks::log_beyond_lines(nesys_line, "In constraint dll, nesys",
                                                        "one esys_node line per external system");
            // A library constraint has at least one equation.
            d::end_of_block(r.nesys == nesys_lines && r.nbodies == nbody_lines && r.neq >= 1, "dll");
            return;
        } else {
            d::unknown_command(mf, "dll constraint sub-block",
                               "dll (filename), init, update, neq, nbodies, nesys, mbdy_node, esys_node, id (user), "
                               "disable_at, enable_at or end");
        }
    }
}

void constraint_dll_inc(farray<constraint_dll_type, 1>& list) { d::inc_list(list); }

void constraint_dll_init(structur_type& structure, farray<constraint_dll_type, 1>& list, int count) {
    for (int r = 1; r <= count; ++r) {
        constraint_dll_type& rec = list(r);
        structur::inc_constraint_array(structure);
        const int k = structure.ncstr;
        constraint_type& c = structure.cstr(k);
        c.idll = r;
        c.neq = rec.neq;
        c.nbodies = rec.nbodies;
        c.nesys = rec.nesys;
        c.disable_at = rec.disable_at;
        c.enable_at = rec.enable_at;
        rec.cstr_index = k;
        // The equations are sized before the bodies are attached: more of them
        // than the coordinates of the bodies and external systems they bind
        // could not be independent, and would size the gradient blocks by a
        // count that nothing bounds.
        const long coords = attached_coordinates(rec);
        if (rec.neq > coords) {
            input_tools::log_text("*** ERROR *** The dll constraint " +
                                  std::string(stringutils::trim_trailing_blanks(rec.filename)) + " has neq " +
                                  std::to_string(rec.neq) + " equations, more than the " + std::to_string(coords) +
                                  " coordinates of its " + std::to_string(std::max(rec.nbodies, 0)) + " bodies and " +
                                  std::to_string(std::max(rec.nesys, 0)) + " external systems");
            input_tools::stop_run();
        }
        constraint::constraint_create(c, 100);

        const int nb = std::max(rec.nbodies, 0);
        rec.q0.allocate(nb);
        rec.q.allocate(nb);
        for (int i = 1; i <= rec.nbodies; ++i) {
            int node = 0;
            body_type* b = attached_body(rec, i, node);
            c.body(i).b = b;
            c.node(i) = node;
            // The reference state: each node at its place in the body frame
            // (node k+1 in entries 6k+1 to 6k+3), the frame at rest at zero.
            const int n = b->ntot;
            farray<double, 1>& q0 = rec.q0(i).v;
            farray<double, 1>& q = rec.q(i).v;
            q0.allocate(n);
            q.allocate(n);
            q0.fill(0.0);
            for (int e = 1; e <= b->nelem; ++e) {
                const auto& geo = b->elem(e).geometry;
                for (int j = 1; j <= 3; ++j) q0(6 * e + j) = geo.r1(j) + geo.r12(j);
            }
            for (int j = 1; j <= n; ++j) q(j) = j <= 6 ? b->qall(j) : q0(j);
        }
        for (int j = 1; j <= rec.nesys; ++j) {
            esys_type* es = attached_esys(rec.esys_names(j));
            c.esys(j).e = es;
            c.node(rec.nbodies + j) = rec.esys_nodes(j);
        }
        constraint::constraint_initialise(c);

        const std::intptr_t h = dll_utils::loaddll2(rec.filename);
        if (h == 0) library_error("*** ERROR *** DLL ", rec.filename);
        input_tools::log_text("Succes opening external DLL " +
                              std::string(stringutils::trim_trailing_blanks(rec.filename)));
        rec.init_proc = reinterpret_cast<constraint_dll_init_proc>(dll_utils::loadsymbol2(h, rec.init_name));
        if (rec.init_proc == nullptr) library_error("*** ERROR *** The DLL subroutine", rec.init_name);
        rec.update_proc = reinterpret_cast<constraint_dll_update_proc>(dll_utils::loadsymbol2(h, rec.update_name));
        if (rec.update_proc == nullptr) library_error("*** ERROR *** The DLL subroutine", rec.update_name);

        // The library keeps the addresses it is handed here for the run.
        rec.user.resize(user_length, ' ');
        char* user = rec.user.data();
        std::int32_t selector = 0;
        double a3 = rec.neq, a4 = rec.nbodies, a5 = rec.nesys;
        rec.init_proc(&rec.data_slot, &selector, &a3, &a4, &a5, c.geq.data(), &scratch, user, user_length);
        for (int i = 1; i <= rec.nbodies; ++i) {
            body_type& b = *c.body(i).b;
            selector = i;
            double ndof = b.ntot, node = c.node(i);
            rec.init_proc(&rec.data_slot, &selector, &ndof, rec.q(i).v.data(), b.amat.data(), &node, c.g(i).v.data(),
                          user, user_length);
        }
        for (int j = 1; j <= rec.nesys; ++j) {
            esys_type& es = *c.esys(j).e;
            selector = -j;
            double ndof = es.ndof, node = c.node(rec.nbodies + j);
            rec.init_proc(&es.data_slot, &selector, &ndof, es.qall.data(), &node, c.g(rec.nbodies + j).v.data(),
                          &scratch, user, user_length);
        }
    }
}

void constraint_dll_update(double time, int dll_index) {
    if (structure_typesnvars::gpstrc == nullptr || dll_index < 1 || dll_index > constraint_dll_count(constraint_dlls) ||
        constraint_dlls(dll_index).update_proc == nullptr)
        logging::log_error_c("Library constraint " + logging::int2str(dll_index) + " has no library set up");
    constraint_dll_type& r = constraint_dlls(dll_index);
    constraint_type& c = structure_typesnvars::gpstrc->cstr(r.cstr_index);
    for (int i = 1; i <= c.nbodies; ++i) {
        const body_type& b = *c.body(i).b;
        farray<double, 1>& q = r.q(i).v;
        const farray<double, 1>& q0 = r.q0(i).v;
        for (int j = 1; j <= b.ntot; ++j) q(j) = q0(j) + b.qall(j);
    }
    r.update_proc(&r.data_slot, &time);
}

void reset_state() {
    constraint_dlls = farray<constraint_dll_type, 1>{};
}

}  // namespace topologi_constraint_dll
