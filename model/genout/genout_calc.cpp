#include "model/genout/genout_calc.h"

#include <cmath>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "model/genout/genout_tools.h"
#include "utils/io/units.h"
#include "utils/utils/string_utils.h"

namespace genout_calc {

double oper_plus(double& x, double& c) { return x + c; }
double oper_minus(double& x, double& c) { return x - c; }
double oper_times(double& x, double& c) { return x * c; }
double oper_div(double& x, double& c) { return x / c; }
double oper_power(double& x, double& c) { return std::pow(x, c); }
// The power is taken of x itself: a negative x with a non-integral exponent
// gives NaN.
double oper_sgnpower(double& x, double& c) {
    const double s = x < 0.0 ? -1.0 : 1.0;
    return s * std::fabs(std::pow(x, c));
}
double oper_abs(double& x, double&) { return std::fabs(x); }
double oper_sin(double& x, double&) { return std::sin(x); }
double oper_cos(double& x, double&) { return std::cos(x); }
double oper_tan(double& x, double&) { return std::tan(x); }

namespace {

// The nodes of every chain: they live as long as the model and never move.
std::deque<sensor_calc_type> calc_nodes;

// Longest operation string kept from the modifier.
constexpr std::size_t max_operations_length = 250;

// The operation text stands as a 256-character field, blank-padded.
void refuse_operation(std::string_view text) {
    std::string field(text.substr(0, 256));
    field.resize(256, ' ');
    units::write_line(units::stderr_unit, "*** ERROR *** in sensor calc string \"" + field + "\" - operation ignored!");
}

// The operand after the operation's letters: the first number of the text.
bool operand(std::string_view text, double& c) {
    std::string rest(stringutils::trim_blanks(text));
    const std::size_t blank = rest.find(' ');
    if (blank != std::string::npos) rest.resize(blank);
    return !rest.empty() && genout_tools::read_real(rest, c);
}

// One operation text into a node; false when it is none of the ten (or its
// operand is not a number).
bool parse_operation(std::string_view o, sensor_calc_type& node) {
    struct op_info {
        std::string_view key;
        double (*oper)(double&, double&);
        bool has_operand;
    };
    static constexpr op_info ops[] = {
        {"+", oper_plus, true},     {"-", oper_minus, true},  {"*", oper_times, true}, {"/", oper_div, true},
        {"pow", oper_power, true},  {"abs", oper_abs, false}, {"sin", oper_sin, false}, {"cos", oper_cos, false},
        {"tan", oper_tan, false},   {"sgnpow", oper_sgnpower, true},
    };
    for (const op_info& op : ops) {
        if (o.substr(0, op.key.size()) != op.key) continue;
        node.oper = op.oper;
        if (op.has_operand && !operand(o.substr(op.key.size()), node.operand)) return false;
        return true;
    }
    return false;
}

}  // namespace

sensor_calc_type* genout_calc_get_operations(const command_words_type& words) {
    int at = 0;
    for (int i = 1; i <= words.nwords && i <= words.word_vec.size(1); ++i) {
        if (words.word_vec(i).compare(0, 5, "$calc") == 0) {
            at = i;
            break;
        }
    }
    if (at == 0) return nullptr;

    const std::string& w = words.word_vec(at);
    std::string s = w.size() > 6 ? w.substr(6) : std::string();
    if (s.size() > max_operations_length) s.resize(max_operations_length);
    const std::size_t l = stringutils::trimmed_length(s);

    // Positions are 1-based over s(1..l), as the modifier is written.
    std::vector<sensor_calc_type> chain;
    std::size_t p = 0;
    while (l >= 1) {
        std::size_t g = l + 1;
        for (std::size_t k = p + 1; k <= l; ++k) {
            if (s[k - 1] == '=' || s[k - 1] == ')') {
                g = k;
                break;
            }
        }
        const std::string_view o = g - 1 > p ? std::string_view(s).substr(p, g - 1 - p) : std::string_view();
        sensor_calc_type node;
        if (!parse_operation(o, node)) {
            // The sensor keeps no operation at all, not even the ones before.
            refuse_operation(o);
            return nullptr;
        }
        chain.push_back(node);
        if (g >= l) break;
        p = g;
    }
    if (chain.empty()) return nullptr;

    sensor_calc_type* head = nullptr;
    sensor_calc_type* last = nullptr;
    for (const sensor_calc_type& node : chain) {
        calc_nodes.push_back(node);
        sensor_calc_type* n = &calc_nodes.back();
        n->next = nullptr;
        if (last == nullptr)
            head = n;
        else
            last->next = n;
        last = n;
    }
    return head;
}

double genout_calc_do_operations(const sensor_calc_type* calc, double value) {
    return genout_tools::calc_chain_value(calc, value);
}

void reset_state() {
    calc_nodes.clear();
}

}  // namespace genout_calc
