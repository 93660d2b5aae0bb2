// Random damage to the example turbine's model and data files, each damaged
// copy run through the whole program (reading, translation, steady state and
// the analyses of the case's block) in a folder of its own.
//
// The test suite runs a short pass: a few cases in each shard, one shard a
// test of its own (ProgramFuzz/Shard.Pass/<block>_<n>), with fixed seeds. A
// long pass is run by hand, best first in a Release build and then in the
// sanitizer build, with other seeds and more cases, e.g.
//
//   TARVIK_FUZZ_SEED=1000 TARVIK_FUZZ_CASES=40 build/tests/fuzz_program --gtest_filter='ProgramFuzz/*steady_3'
//
// (TARVIK_FUZZ_TIMEOUT: wall-time bound of one run in seconds; TARVIK_FUZZ_MEMORY_MB: its address space
// outside the sanitizer build; TARVIK_FUZZ_CRASHES_ONLY=1: error lines that name no cause are tallied, not
// failures, for a pass that looks for crashes, hangs and results that are not finite only). A failing case's folder is
// kept (its path is printed, with mutation.txt saying what was damaged) and a line
// "FAULT<tab>class<tab>message<tab>folder<tab>mutation" is printed for each, for tallies over many runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/fuzz_program/program_mutations.h"
#include "tests/fuzz_program/program_run.h"

namespace {

using namespace program_fuzz;

long env_long(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

std::string one_line(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    for (char& c : s)
        if (c == '\n' || c == '\t') c = '|';
    return s;
}

// Shards of the short pass: per block of commands, so many.
constexpr int shards_per_block = 8;

class Shard : public ::testing::TestWithParam<std::tuple<block, int>> {};

TEST_P(Shard, Pass) {
    const auto [b, shard] = GetParam();
    const long cases = env_long("TARVIK_FUZZ_CASES", 10);
    const unsigned base = static_cast<unsigned>(env_long("TARVIK_FUZZ_SEED", 0));
    const int timeout = default_timeout();
    const int op_rows = example_op_rows();
    const bool crashes_only = env_long("TARVIK_FUZZ_CRASHES_ONLY", 0) != 0;
    std::map<std::string, int> tally;
    std::vector<std::string> faults;
    for (long c = 0; c < cases; ++c) {
        // The seed of a case: the pass's seed, the block, the shard and the case.
        const unsigned seed = base * 7919u + static_cast<unsigned>(b) * 1000003u +
                              static_cast<unsigned>(shard) * 10007u + static_cast<unsigned>(c) * 101u + 17u;
        mutator m(seed);
        const int op_row = 1 + static_cast<int>(m.pick(static_cast<std::size_t>(op_rows)));
        case_files files = example_case(b, op_row);
        const std::string note = m.mutate(files);
        const fs::path dir = write_case(files);
        std::ofstream(dir / "mutation.txt")
            << "seed " << seed << " block " << block_name(b) << " operational row " << op_row << "\n"
            << note;
        const run_end end = run_program(dir, timeout);
        const outcome o = classify(dir, files, end);
        const bool message_only = o.kind.rfind("exit 1, ", 0) == 0 && o.kind.find("cause") != std::string::npos;
        const bool counts = o.fault && !(crashes_only && message_only);
        ++tally[counts ? "FAULT " + o.kind : o.kind];
        if (counts) {
            const std::string line = "FAULT\t" + o.kind + "\t" + o.detail + "\t" + dir.string() + "\t" + one_line(note);
            std::cout << line << std::endl;
            faults.push_back(line);
        } else {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }
    std::cout << block_name(b) << " shard " << shard << ", " << cases << " cases:";
    for (const auto& [k, n] : tally) std::cout << "  " << k << " " << n;
    std::cout << std::endl;
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(ProgramFuzz, Shard,
                         ::testing::Combine(::testing::Values(block::steady, block::modal, block::stability),
                                            ::testing::Range(0, shards_per_block)),
                         [](const ::testing::TestParamInfo<Shard::ParamType>& p) {
                             return std::string(block_name(std::get<0>(p.param))) + "_" +
                                    std::to_string(std::get<1>(p.param));
                         });

}  // namespace
