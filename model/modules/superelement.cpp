/*
 * Reads superelement blocks of the model input into records, and turns the loads on a
 * superelement's bodies and external systems into forces on its shapes. superelement_input takes a
 * record from superelement_add and hands each known sub-block to read_sub_block; a block that
 * repeats an earlier name is read to its end, then dropped. superelement_update and
 * superelement_gravity follow the record's modal_system, which must be set first, as must gpstrc;
 * the update also needs nshapes, rmatr and data_unit. The records and their count are module-wide,
 * and reset_state clears them together.
 */
#include "model/modules/superelement.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace superelement {

// Records in use. After a dropped block the array is one record longer than this, so loops must
// run to this count and not to the array size.
int nsuperelement = 0;
farray<superelement_type, 1> superelements;

// Storage grows only when the new count exceeds it. The slot may be left from a dropped block, so
// it is set to a default record before it is numbered.
superelement_type& superelement_add() {
    ++nsuperelement;
    if (!superelements.allocated() || superelements.size(1) < nsuperelement) {
        if (!superelements.allocated() || superelements.size(1) < 1)
            superelements.allocate(1);
        else
            superelements.grow(nsuperelement);
    }
    superelement_type& s = superelements(nsuperelement);
    s = superelement_type{};
    s.index = nsuperelement;
    return s;
}

namespace {

using input_tools::word;

// An absent list counts as empty, so loops over it need no test of their own.
int count_of(const farray<int, 1>& x) { return x.allocated() ? x.size(1) : 0; }

// A value read as a free-format character value: a value in double quotes
// without them, else up to its first blank, comma or slash; cut to n
// characters when n > 0.
std::string list_value(const std::string& w, std::size_t n = 0) {
    std::string v;
    if (!w.empty() && w.front() == '"') {
        // The length is e - 1 because the text starts at position 1: for "ab" with its quotes, e
        // is 3 and two characters are taken. Without a closing quote the rest of the word is
        // taken.
        const std::size_t e = w.find('"', 1);
        v = w.substr(1, e == std::string::npos ? std::string::npos : e - 1);
    } else {
        v = w.substr(0, w.find_first_of(" ,/"));
    }
    if (n > 0 && v.size() > n) v.resize(n);
    return v;
}

// The model file ended inside a superelement block or sub-block.
[[noreturn]] void end_of_file(const masterfile_type* mf) {
    input_tools::log_error_in_command_line(mf);
    input_tools::stop_run();
}

// An integer word; false (and the line reported) when it holds none.
bool int_word(const command_words_type& words, int i, int& v, const masterfile_type* mf) {
    if (input_tools::read_int_word(word(words, i), v) != 0) {
        input_tools::log_command_line_error(mf, input_tools::word_cause(words, i, "an integer"));
        return false;
    }
    return true;
}

// Same contract as int_word: callers read into a local and store it only on success, so a bad word
// leaves the record's value as it was.
bool real_word(const command_words_type& words, int i, double& v, const masterfile_type* mf) {
    if (input_tools::read_real_word(word(words, i), v) != 0) {
        input_tools::log_command_line_error(mf, input_tools::word_cause(words, i, "a number"));
        return false;
    }
    return true;
}

// Words 2 .. n of the line as integers; false when one is not an integer.
bool int_words(const command_words_type& words, std::vector<int>& out, const masterfile_type* mf) {
    // On failure out keeps the words read before the bad one, so callers must use it only when the
    // result is true; one bad word then drops the whole line.
    out.clear();
    for (int i = 2; i <= words.nwords; ++i) {
        int v = 0;
        if (!int_word(words, i, v, mf)) return false;
        out.push_back(v);
    }
    return true;
}

// Adds v after the entries already held, so repeated lines of one kind accumulate: 1 2 followed by
// a line with 7 gives 1 2 7. An empty v leaves an absent list absent.
void append(farray<int, 1>& list, const std::vector<int>& v) {
    if (v.empty()) return;
    const int n0 = count_of(list);
    farray<int, 1> x;
    x.allocate(n0 + static_cast<int>(v.size()));
    for (int i = 1; i <= n0; ++i) x(i) = list(i);
    for (std::size_t k = 0; k < v.size(); ++k) x(n0 + static_cast<int>(k) + 1) = v[k];
    list = std::move(x);
}

// The sub-blocks; each kind is read once per block.
enum class sub { output, body_iface, exclude_bodies, exclude_esys, esys_iface, none };

// Matches the exact word; anything else gives none, which the caller must sort out before using
// the result as an index.
sub sub_of(const std::string& w) {
    if (w == "output") return sub::output;
    if (w == "body_iface_nodes") return sub::body_iface;
    if (w == "exclude_bodies") return sub::exclude_bodies;
    if (w == "exclude_esys") return sub::exclude_esys;
    if (w == "esys_iface_nodes") return sub::esys_iface;
    return sub::none;
}

// Reads a sub-block to its end line without storing anything.
void skip_sub_block(masterfile_type*& mf) {
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = word(words, 1);
        if (w1 == "end") return;
        if (w1 == "exit") end_of_file(mf);
    }
}

// A list is made with the entries its count line announces, up to this
// many; a longer list grows as its lines come, so that a count far beyond the
// lines given takes no memory.
constexpr int entries_at_once = 10000;

// Entry lines are counted in counter and checked against the announced count before anything is
// stored. The lists belong to s and are reached by pointer, so s must not move while the sub-block
// is read.
void read_sub_block(masterfile_type*& mf, superelement_type& s, sub kind) {
    line_type line;
    command_words_type words;
    // Counts entry lines, refused ones included, so every line after the first excess one is
    // refused too.
    int counter = 0;
    bool counted = false;
    int announced = 0;
    std::vector<farray<std::string, 1>*> list_names;
    std::vector<farray<int, 1>*> list_nodes;
    // The lists of the count line with n entries, those held kept, new ones
    // blank or 0.
    const auto resize_lists = [&](int n) {
        // Names and nodes of one sub-block are resized together; held relies on this when it asks
        // only the first list for its length.
        for (auto* x : list_names) x->grow(n);
        for (auto* x : list_nodes) x->grow(n);
    };
    const auto held = [&]() {
        if (!list_names.empty()) return list_names.front()->size(1);
        return list_nodes.empty() ? 0 : list_nodes.front()->size(1);
    };
    // Room for entry k (at most the count) of the lists, grown by doubling.
    const auto make_room = [&](int k) {
        // With 25000 announced and 10000 held, entry 10001 grows the lists to 20000 and entry
        // 20001 to 25000, the doubled size being capped by the count. The product is formed in
        // long long because twice a large int could overflow.
        if (held() >= k) return;
        resize_lists(std::max(k, static_cast<int>(std::min<long long>(2LL * held(), announced))));
    };
    auto count_line = [&](int& n, std::initializer_list<farray<std::string, 1>*> names,
                          std::initializer_list<farray<int, 1>*> nodes) {
        if (counted) {
            // A second count line would lose the list read so far.
            input_tools::log_at_line("*** ERROR *** Second count line in the sub-block ignored, line", mf);
            return;
        }
        int v = 0;
        // A count that is not an integer leaves counted false, so a later count line can still
        // make the lists.
        if (!int_word(words, 2, v, mf)) return;
        counted = true;
        n = v;
        // A negative count is kept in n but makes empty lists, and any entry line then exceeds it.
        announced = std::max(v, 0);
        // The pointers are copied because the initializer lists live only for this call, while
        // resize_lists needs them for the later entry lines.
        list_names.assign(names);
        list_nodes.assign(nodes);
        for (auto* x : names) {
            x->allocate(std::min(announced, entries_at_once));
            x->fill(std::string());
        }
        for (auto* x : nodes) x->allocate(std::min(announced, entries_at_once));
    };
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = word(words, 1);
        if (w1 == "exit") end_of_file(mf);
        // With 12000 announced and 10000 lines given, the lists hold 10000 and grow to 10001. With
        // 5 announced and 3 given they already hold 5, so nothing changes.
        if (w1 == "end") {
            // A count beyond the lines given keeps a blank entry after them,
            // as the announced list would have: the build refuses it alike.
            if (counted && counter < announced && held() <= counter) resize_lists(counter + 1);
            if (kind == sub::exclude_bodies && counter < s.nexclude_body)
                input_tools::log_at_line(
                    "WARNING: Too few exclude bodies read compared to specified number, line", mf);
            if (kind == sub::exclude_esys && counter < s.nexclude_esys)
                input_tools::log_at_line("WARNING: Too few exclude ESYS read compared to specified number, line", mf);
            return;
        }
        switch (kind) {
            case sub::output:
                if (w1 == "nout") {
                    count_line(s.nout, {&s.output_body}, {&s.output_node});
                } else if (w1 == "body_node") {
                    int node = 0;
                    // The node is read before counter moves, so a line with a bad node takes up no
                    // entry. This break leaves the switch, and reading goes on with the next line.
                    if (!int_word(words, 3, node, mf)) break;
                    if (++counter > s.nout) {
                        input_tools::log_at_line("*** ERROR *** Too many sensors ", mf);
                    } else {
                        // Room must be made before the store, since the lists may be shorter than
                        // the announced count.
                        make_room(counter);
                        s.output_body(counter) = list_value(word(words, 2), 50);
                        s.output_node(counter) = node;
                    }
                } else {
                    input_tools::log_command_line_error(mf);
                }
                break;
            case sub::body_iface:
                if (w1 == "nnodes") {
                    count_line(s.nbody_iface, {&s.body_iface_body}, {&s.body_iface_node});
                } else if (w1 == "body_node") {
                    int node = 0;
                    if (!int_word(words, 3, node, mf)) break;
                    if (++counter > s.nbody_iface) {
                        input_tools::log_at_line("*** ERROR *** Too many body interface nodes specified ", mf);
                    } else {
                        make_room(counter);
                        s.body_iface_body(counter) = list_value(word(words, 2), 50);
                        s.body_iface_node(counter) = node;
                        // The test follows the store, so the entry stays in the lists whatever
                        // node it names.
                        if (node != 1)
                            input_tools::log_at_line(
                                "*** ERROR *** Only 1st node af body allowed as interface node, ", mf);
                    }
                } else {
                    input_tools::log_command_line_error(mf);
                }
                break;
            case sub::exclude_bodies:
                if (w1 == "nbodies") {
                    // A list of names alone: with no node list given, held takes its length from
                    // the names.
                    count_line(s.nexclude_body, {&s.exclude_body}, {});
                } else if (w1 == "body") {
                    if (++counter > s.nexclude_body) {
                        input_tools::log_at_line("*** ERROR *** Too many bodies excluded, line", mf);
                    } else {
                        make_room(counter);
                        s.exclude_body(counter) = list_value(word(words, 2), 50);
                    }
                } else {
                    input_tools::log_command_line_error(mf);
                }
                break;
            case sub::exclude_esys:
                if (w1 == "nesys") {
                    count_line(s.nexclude_esys, {&s.exclude_esys}, {});
                } else if (w1 == "esys") {
                    if (++counter > s.nexclude_esys) {
                        input_tools::log_at_line("*** ERROR *** Too many ESYS excluded, line", mf);
                    } else {
                        make_room(counter);
                        s.exclude_esys(counter) = list_value(word(words, 2), 50);
                    }
                } else {
                    input_tools::log_command_line_error(mf);
                }
                break;
            case sub::esys_iface:
                if (w1 == "nnodes") {
                    count_line(s.nesys_iface, {&s.esys_iface_body}, {&s.esys_iface_node});
                } else if (w1 == "nof_rigid_modes") {
                    int v = 0;
                    // This line is no list entry, so it leaves counter alone and may stand before
                    // or after the count line.
                    if (int_word(words, 2, v, mf)) s.nof_rigid_modes = v;
                } else if (w1 == "esys_node") {
                    int node = 0;
                    if (!int_word(words, 3, node, mf)) break;
                    if (++counter > s.nesys_iface) {
                        input_tools::log_at_line("*** ERROR *** Too many esys interface nodes specified ", mf);
                    } else {
                        make_room(counter);
                        s.esys_iface_body(counter) = list_value(word(words, 2), 50);
                        s.esys_iface_node(counter) = node;
                    }
                } else {
                    input_tools::log_command_line_error(mf);
                }
                break;
            // Not reached from superelement_input, which skips unknown sub-blocks before calling.
            case sub::none:
                break;
        }
    }
}

}  // namespace

void superelement_input(masterfile_type*& masterfile) {
    // The record is taken before its name is known, and is given back at the end if the name
    // proves a duplicate. No other record is added meanwhile, so s stays valid throughout.
    superelement_type& s = superelement_add();
    line_type line;
    command_words_type words;
    // One flag per readable kind, indexed by the enumerator's value. A new kind must come before
    // none in the enum and needs one more flag here.
    bool seen[5] = {false, false, false, false, false};
    bool gravity_given = false;
    bool duplicate = false;
    std::vector<int> v;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        if (w1 == "begin") {
            const sub k = sub_of(word(words, 2));
            if (k == sub::none) continue;
            const int ik = static_cast<int>(k);
            if (seen[ik]) {
                // A second sub-block of one kind: the first list stays.
                input_tools::log_at_line("*** ERROR *** Second sub-block " + word(words, 2) + " ignored, line",
                                         masterfile);
                // The refused sub-block must still be consumed, or its end line would be taken as
                // the end of the superelement block.
                skip_sub_block(masterfile);
                continue;
            }
            seen[ik] = true;
            read_sub_block(masterfile, s, k);
        } else if (w1 == "end") {
            break;
        } else if (w1 == "exit") {
            end_of_file(masterfile);
        } else if (w1 == "name") {
            s.name = word(words, 2);
            // Only earlier records are compared, as the current one would match itself. Once set,
            // duplicate stays set, so the block's remaining lines are still read and the model
            // file stays in step, but no folders are made for a repeated name.
            for (int i = 1; i < nsuperelement; ++i)
                if (superelements(i).name == s.name) duplicate = true;
            if (duplicate) continue;
            genout_tools2::create_dirs_of_model_path(s.name);
        } else if (w1 == "init_at") {
            double t = 0.0;
            if (real_word(words, 2, t, masterfile)) s.init_at = t;
        } else if (w1 == "data_format") {
            s.data_format = word(words, 2);
        } else if (w1 == "write_shapes") {
            s.write_shapes = word(words, 2);
        } else if (w1 == "write_semi_full") {
            // Read as a free-format value, unlike data_format and write_shapes above, which keep
            // the word as it stands.
            s.write_semi_full = list_value(word(words, 2));
        } else if (w1 == "csys_body_iface_nodes") {
            s.csys_body_iface_nodes = list_value(word(words, 2));
        } else if (w1 == "static_shapes_fixed" || w1 == "static_shapes_fixed_ifnodes") {
            // Both spellings fill the same list, in the order the lines come.
            if (int_words(words, v, masterfile)) append(s.sfshape_index, v);
        } else if (w1 == "static_shapes" || w1 == "static_shapes_free_ifnodes") {
            if (int_words(words, v, masterfile)) append(s.sshape_index, v);
        } else if (w1 == "rigid_shapes") {
            if (int_words(words, v, masterfile)) append(s.rshape_index, v);
        } else if (w1 == "eigen_shapes") {
            if (int_words(words, v, masterfile)) append(s.dshape_index, v);
        } else if (w1 == "internal_shapes" || w1 == "cb_shapes") {
            if (int_words(words, v, masterfile)) append(s.cshape_index, v);
        } else if (w1 == "gravity_shapes") {
            if (gravity_given) {
                input_tools::log_at_line("*** ERROR *** Second gravity_shapes line ignored, line", masterfile);
                continue;
            }
            if (!int_words(words, v, masterfile)) continue;
            // Set only after the whole line has been read as integers, so a bad line does not
            // block a later good one. A line without numbers still allocates the list, with no
            // entries.
            gravity_given = true;
            s.gshape_index.allocate(static_cast<int>(v.size()));
            for (std::size_t k = 0; k < v.size(); ++k) s.gshape_index(static_cast<int>(k) + 1) = v[k];
        } else if (w1 == "exclude_mhyd") {
            s.exclude_mhyd = true;
        } else if (w1 == "exclude_kadd") {
            s.exclude_kadd = true;
        } else if (w1 == "use_rigid_body_transformation") {
            // Blank lines have no words and pass without a message.
            s.use_rigid_body_transformation = true;
        } else if (words.nwords >= 1) {
            input_tools::log_command_line_error(masterfile);
        }
    }
    if (duplicate) {
        // Two superelements of one name would write one data file.
        input_tools::log_at_line("*** ERROR *** A superelement named " + s.name +
                                     " exists already - this block is ignored, line",
                                 masterfile);
        // The message above uses s.name, so the record is cleared only after it. Lowering the
        // count frees the slot for the next superelement_add.
        superelements(nsuperelement) = superelement_type{};
        --nsuperelement;
    }
}

// Gathers the loads in fext, projects them on the shapes as fr = transpose(rmatr) * fext, and
// writes fr as one record to data_unit.
void superelement_update(superelement_type& se) {
    structur_type& st = *structure_typesnvars::gpstrc;
    const modalsys::modalsys_type& sys = se.modal_system;
    const int ndof = sys.ndof;
    // Made on the first call and reused afterwards, so ndof and nshapes must not grow later.
    if (!se.fext.allocated()) {
        se.fext.allocate(std::max(ndof, 0));
        se.fr.allocate(std::max(se.nshapes, 0));
    }
    se.fext.fill(0.0);
    // Entries already filled: bodies come first, then external systems, each in subset order.
    // Bodies with ntot 12 and 18 start at offsets 0 and 12, and the first external system at 30.
    // The total must fit ndof, and the rows of rmatr must follow the same order.
    int o = 0;
    for (int i = 1; i <= count_of(sys.ibody_subset); ++i) {
        body_type& b = st.body(sys.ibody_subset(i));
        for (int j = 1; j <= b.ntot; ++j) se.fext(o + j) = b.qextall(j);
        o += b.ntot;
    }
    for (int i = 1; i <= count_of(sys.iesys_subset); ++i) {
        esys_type& e = esys::esyss(sys.iesys_subset(i));
        // The residual enters with its sign reversed, to stand as a load beside qextall.
        for (int j = 1; j <= e.ndof; ++j) se.fext(o + j) = -e.qres(j);
        // A negative ndof adds no entries, and the max keeps it from moving the offset back.
        o += std::max(e.ndof, 0);
    }
    std::vector<double> w(static_cast<std::size_t>(std::max(se.nshapes, 0)), 0.0);
    // For shape j with rmatr entries 1 and 0.5 and loads 10 and 4, the sum is 10 + 2 = 12.
    for (int i = 1; i <= ndof; ++i)
        for (int j = 1; j <= se.nshapes; ++j) w[static_cast<std::size_t>(j - 1)] += se.rmatr(i, j) * se.fext(i);
    for (int j = 1; j <= se.nshapes; ++j) se.fr(j) = w[static_cast<std::size_t>(j - 1)];

    // Trailing blanks are dropped before the comparison. Any format other than these two writes
    // nothing, though fext and fr are still updated.
    const std::string fmt(stringutils::trim_trailing_blanks(se.data_format));
    if (fmt == "binary") {
        for (int j = 1; j <= se.nshapes; ++j) {
            const double x = se.fr(j);
            units::write_bytes(se.data_unit, &x, sizeof x);
        }
        // Flushed after each record, so finished records do not wait in the buffer until the file
        // is closed.
        units::flush(se.data_unit);
    } else if (fmt == "ascii") {
        std::string l;
        for (int j = 1; j <= se.nshapes; ++j) {
            l += ffmt::e(se.fr(j), 15, 6);
            // Lines break after 30 values, but not after the last one, which the write below the
            // loop handles: 60 shapes give two lines and 61 give three. With no shapes, one empty
            // line is written.
            if (j % 30 == 0 && j < se.nshapes) {
                units::write_line(se.data_unit, l);
                l.clear();
            }
        }
        units::write_line(se.data_unit, l);
        units::flush(se.data_unit);
    }
}

// Fills gext in the same order as fext, from the loads that qextall and qres hold at the call; the
// caller must have brought them up to date.
void superelement_gravity(superelement_type& se) {
    structur_type& st = *structure_typesnvars::gpstrc;
    const modalsys::modalsys_type& sys = se.modal_system;
    if (!se.gext.allocated()) se.gext.allocate(std::max(sys.ndof, 0));
    se.gext.fill(0.0);
    int o = 0;
    for (int i = 1; i <= count_of(sys.ibody_subset); ++i) {
        body_type& b = st.body(sys.ibody_subset(i));
        for (int j = 1; j <= b.ntot; ++j) se.gext(o + j) = b.qextall(j);
        // Each node has six entries, and only the third is kept: node 2 covers o + 13 to o + 18
        // and keeps o + 15. This needs ntot to be at least 6 * (nelem + 1). External systems below
        // keep all their entries.
        for (int node = 0; node <= b.nelem; ++node)
            for (int c : {1, 2, 4, 5, 6}) se.gext(o + 6 * node + c) = 0.0;
        o += b.ntot;
    }
    for (int i = 1; i <= count_of(sys.iesys_subset); ++i) {
        esys_type& e = esys::esyss(sys.iesys_subset(i));
        for (int j = 1; j <= e.ndof; ++j) se.gext(o + j) = -e.qres(j);
        o += std::max(e.ndof, 0);
    }
}

// Writes ndof values of vec, beginning at index first, six to a row with the name at the end; vec
// must reach index first + ndof - 1.
void superelement_write_esys_rows(int unit, const esys_type& es, const farray<double, 1>& vec, int first) {
    const int ndof = es.ndof;
    // The name field of the record: 256 columns, trailing blanks included.
    std::string name = es.name.substr(0, 256);
    name.resize(256, ' ');
    const int k = ndof / 6;
    auto row = [&](int start, int n) {
        std::string line(45, ' ');
        for (int j = 0; j < n; ++j) line += ffmt::e(vec(first + start + j), 15, 6);
        // Blanks stand in for missing values so that the name starts in the same column on every
        // row. With ndof 8 the second row has two values and 60 blanks.
        line += std::string(static_cast<std::size_t>(15 * (6 - n)), ' ');
        line += "  ";
        line += name;
        units::write_line(unit, line);
    };
    for (int r = 1; r <= k; ++r) row(6 * (r - 1), 6);
    const int n = ndof - 6 * k;
    // A multiple of six leaves no remainder and adds no short row.
    if (n >= 1) row(6 * k, n);
}

void reset_state() {
    nsuperelement = 0;
    // Assigning a new array leaves it unallocated, so the next superelement_add starts again from
    // one record. References to earlier records end here.
    superelements = farray<superelement_type, 1>{};
}

}  // namespace superelement
