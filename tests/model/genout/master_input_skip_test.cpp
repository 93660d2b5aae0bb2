// Skipping whole blocks of a model file: the reader goes on at the line after
// the block's own "end", whatever blocks are nested in it, and stops early
// only at an "exit" standing alone.
#include <gtest/gtest.h>

#include <string>

#include "ffmt.h"
#include "model/genout/input_tools.h"
#include "model/genout/master_input_skip.h"
#include "tests/model/genout/genout_test_support.h"

namespace {

using genout_test::captured_log;
using genout_test::open_model;
using genout_test::scratch_dir;

// The model file opened at its first line, as a block reader sees it right
// after the "begin" line that opened its block.
struct block_at_first_line {
    open_model m;
    line_type line;
    command_words_type words;

    explicit block_at_first_line(const std::string& path) : m(path) { input_tools::next_line(m.mf, line, words, -1); }
    std::string next_first_word() {
        input_tools::next_line(m.mf, line, words);
        return input_tools::word(words, 1);
    }
};

TEST(MasterInputSkip, NestedBlocksAreSkippedWholeAndReadingGoesOnAfterTheBlock) {
    scratch_dir dir;
    captured_log log(dir);
    const std::string path = dir.write("nested.wmx",
                                       "begin outer ;\n"          // 1
                                       "  a 1 ;\n"                // 2
                                       "  begin inner ;\n"        // 3
                                       "    begin deepest ;\n"    // 4
                                       "    end deepest ;\n"      // 5
                                       "    end_of_line 2 ;\n"    // 6: not an "end"
                                       "  end inner ;\n"          // 7
                                       "  exit now ;\n"           // 8: "exit" with more words
                                       "end outer ;\n"            // 9
                                       "after 3 ;\n"              // 10
                                       "exit ;\n");
    block_at_first_line r(path);
    master_input::skip_section(r.m.mf);
    EXPECT_EQ(r.m.mf->line_nr, 9);
    EXPECT_EQ(r.next_first_word(), "after");
    EXPECT_EQ(r.m.mf->line_nr, 10);
    EXPECT_EQ(log.count("***"), 0);
}

TEST(MasterInputSkip, AnExitStandingAloneEndsTheSkipInsideTheBlock) {
    scratch_dir dir;
    captured_log log(dir);
    const std::string path = dir.write("exit.wmx",
                                       "begin outer ;\n"     // 1
                                       "  begin inner ;\n"   // 2
                                       "  exit ;\n"          // 3
                                       "  after 1 ;\n"       // 4
                                       "end outer ;\n");
    block_at_first_line r(path);
    master_input::skip_section(r.m.mf);
    EXPECT_EQ(r.m.mf->line_nr, 3);
    EXPECT_EQ(r.next_first_word(), "after");
}

TEST(MasterInputSkip, SkippedBlockIsNamedInOneWarningWithItsLine) {
    scratch_dir dir;
    captured_log log(dir);
    const std::string path = dir.write("block.wmx",
                                       "; a comment\n"       // 1
                                       "begin newmark ;\n"   // 2
                                       "  beta 0.27 ;\n"     // 3
                                       "end newmark ;\n"     // 4
                                       "next 1 ;\n");        // 5
    block_at_first_line r(path);
    ASSERT_EQ(r.next_first_word(), "begin");
    master_input::skip_block(r.m.mf, "newmark");
    EXPECT_EQ(log.count("*** WARNING *** Block newmark skipped whole. Line number: " + ffmt::i(2, 12) +
                        "  Masterfile name: " + path),
              1);
    EXPECT_EQ(log.count("WARNING"), 1);
    EXPECT_EQ(log.count("ERROR"), 0);
    EXPECT_EQ(r.next_first_word(), "next");
    EXPECT_EQ(r.m.mf->line_nr, 5);
}

}  // namespace
