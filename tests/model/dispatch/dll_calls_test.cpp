/*
 * Checks how the list of user libraries in dll_vars::dll_info_all is grown, searched by name,
 * filled from the dll block of a model file and turned into a list of output blocks. The tests
 * share that one global list, so each works through a fixture that holds a state guard. Entries
 * come either from the fixture's add, which fills them by hand, or from dll_calls::dll_input
 * reading a snippet of model text. Results are then read from the list itself, from captured
 * standard error or log text, and from quenmarglobals::error_flag. Handles in the hand-made
 * entries are plain numbers, and the init, call and close passes run only while the list is empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/model/dll/dll_test_support.h"
#include "model/dispatch/dll_calls.h"
#include "model/dll/dll_types.h"

namespace {

using namespace dll_test;

// Member order matters: state is built before dir and destroyed after it, so the guard spans the
// whole life of the scratch directory.
class DllList : public ::testing::Test {
protected:
    state_guard state;
    scratch_dir dir;

    // Appends one entry and fills it without the block reader. A kind other than "tarvik_dll" gets
    // the type2 record. The tests use the returned reference only until the next add, since
    // growing the list may move its entries.
    dll_info_type& add(const std::string& name, const std::string& kind, std::intptr_t handle) {
        auto& list = dll_vars::dll_info_all;
        dll_calls::inc_dll_info_all(list);
        // The list counts from 1, so after the increment list.count is the index of the new entry.
        dll_info_type& e = list.dll_info(list.count);
        e.name = name;
        e.kind = kind;
        if (kind == "tarvik_dll") {
            e.tarvik_dll = std::make_shared<tarvik_dll_type>();
            e.tarvik_dll->dll_handle = handle;
        } else {
            e.type2_dll = std::make_shared<type2_dll_type>();
            e.type2_dll->dll_handle = handle;
        }
        return e;
    }
    // The handle get_dll_handle gives for a name padded to 128 characters, and
    // what it wrote to standard error.
    std::int64_t handle_of(const std::string& name, std::string* warning = nullptr) {
        // The buffer has no room for a terminating zero and the name is copied without a length
        // check, so a name must not exceed 128 characters.
        char buffer[128];
        std::memset(buffer, ' ', sizeof buffer);
        std::memcpy(buffer, name.data(), name.size());
        // Starting from -1 shows that a result of 0 was really written by get_dll_handle and is
        // not just the initial value.
        std::int64_t handle = -1;
        ::testing::internal::CaptureStderr();
        get_dll_handle(buffer, &handle);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (warning != nullptr) *warning = err;
        return handle;
    }
};

TEST_F(DllList, EmptyListFindsNothing) {
    // The two searches report a miss differently: the index search gives -1, the handle search
    // gives 0 and writes a warning.
    EXPECT_EQ(dll_types::get_dll_number(dll_vars::dll_info_all, "ctrl"), -1);
    std::string warning;
    EXPECT_EQ(handle_of("ctrl", &warning), 0);
    EXPECT_NE(warning.find("*** WARNING: requested dll does not seem to be loaded: ctrl"), std::string::npos);
    // The passes have nothing to do.
    dll_calls::call_dll_init_all();
    dll_calls::call_dll_all(true);
    dll_calls::call_dll_close_all();
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(DllList, NamesMatchExactlyUpToTrailingBlanks) {
    add("ctrl", "tarvik_dll", 11);
    add("Pitch", "type2_dll", 22);
    // The repeated name has its own handle, so the results tell which entry each search took:
    // index 1 is the first "ctrl", handle 33 belongs to the third entry.
    add("ctrl", "type2_dll", 33);
    auto& list = dll_vars::dll_info_all;
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(dll_types::get_dll_number(list, "ctrl"), 1);       // the first of two
    EXPECT_EQ(dll_types::get_dll_number(list, "ctrl   "), 1);
    EXPECT_EQ(dll_types::get_dll_number(list, "Pitch"), 2);
    EXPECT_EQ(dll_types::get_dll_number(list, "pitch"), -1);     // letter case counts
    EXPECT_EQ(handle_of("ctrl"), 33);                            // the last of two
    EXPECT_EQ(handle_of("Pitch"), 22);
    std::string warning;
    EXPECT_EQ(handle_of("pitch", &warning), 0);
    EXPECT_FALSE(warning.empty());
    // A NUL inside the 128 characters belongs to the name.
    EXPECT_EQ(handle_of(std::string("Pitch\0", 6), &warning), 0);
    EXPECT_FALSE(warning.empty());
    // A known name whose library is not loaded gives 0 and the warning.
    add("idle", "tarvik_dll", 0);
    // The entry exists, but its handle of 0 equals the answer for an unknown name, so a caller
    // can't tell the two cases apart by the number.
    EXPECT_EQ(handle_of("idle", &warning), 0);
    EXPECT_NE(warning.find("loaded: idle\n"), std::string::npos);
}

TEST_F(DllList, GrowingKeepsEarlierEntries) {
    dll_info_type& first = add("a", "tarvik_dll", 5);
    // The address of the record is kept, not the reference to the entry: the entry may move when
    // the list grows, while the record it owns must stay the same object.
    tarvik_dll_type* record = first.tarvik_dll.get();
    add("b", "type2_dll", 6);
    const auto& list = dll_vars::dll_info_all;
    EXPECT_EQ(list.dll_info(1).name, "a");
    EXPECT_EQ(list.dll_info(1).tarvik_dll.get(), record);
    EXPECT_EQ(list.dll_info(2).kind, "type2_dll");
    // The kind decides which of the two records an entry owns; the other pointer stays null.
    EXPECT_FALSE(list.dll_info(2).tarvik_dll);
}

TEST_F(DllList, SmallTextAndNumberRoutines) {
    const char chars[] = {'a', 'b', '\0', 'c', ' '};
    // The length is given to std::string because the literal would otherwise end at its zero byte.
    // Both the zero byte and the trailing blank must survive.
    EXPECT_EQ(dll_calls::char_array_to_string(chars, 5), std::string("ab\0c ", 5));
    // Only the first 2 characters are taken, then blanks fill the text up to length 5.
    EXPECT_EQ(dll_calls::char_array_to_string_with_spaces(chars, 2, 5), "ab   ");
    // 3.5 rounds away from zero to 4: 7 - 4 * 2 = -1.
    EXPECT_EQ(dll_calls::modulus(7.0, 2.0), -1.0);
    // The quotient is rounded, not cut: -3.5 goes to -4, so -7 + 4 * 2 = 1. For 10 and 3 the
    // quotient 3.33 goes to 3, which leaves 1.
    EXPECT_EQ(dll_calls::modulus(-7.0, 2.0), 1.0);
    EXPECT_DOUBLE_EQ(dll_calls::modulus(10.0, 3.0), 1.0);
}

// The block gives one entry per library sub-block, in file order; bad lines
// give the command-line error and are passed over.
TEST_F(DllList, BlockReaderMakesEntriesInFileOrder) {
    captured_log log(dir);
    snippet_reader r(dir,
                     "begin dll ;\nbegin tarvik_dll ;\n  name first ;\n  filename lib1 ;\n  dll_subroutine go ;\n"
                     "  arraysizes 1 1 ;\nend tarvik_dll ;\n\n"
                     "begin type2_dll ;\n  name second ;\n  filename lib2 ;\n  arraysizes_update 2 2 ;\nend type2_dll ;\n"
                     "nonsense 1 ;\nbegin other ;\n  name x ;\nend other ;\nname after_end ;\n");
    dll_calls::dll_input(r.mf);
    const auto& list = dll_vars::dll_info_all;
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.dll_info(1).name, "first");
    EXPECT_EQ(list.dll_info(1).kind, "tarvik_dll");
    ASSERT_TRUE(list.dll_info(1).tarvik_dll);
    EXPECT_EQ(list.dll_info(1).tarvik_dll->output->data_format, "tarvik_dll");
    EXPECT_EQ(list.dll_info(2).name, "second");
    EXPECT_EQ(list.dll_info(2).kind, "type2_dll");
    ASSERT_TRUE(list.dll_info(2).type2_dll);
    // The type2 record keeps its output block under update, while the tarvik record holds it
    // directly.
    EXPECT_EQ(list.dll_info(2).type2_dll->update->output->data_format, "type2_dll");
    // "nonsense" (line 14), "begin other" (15) and its "name" line (16); its
    // end line ends the block.
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 3);
    for (int n : {14, 15, 16}) EXPECT_TRUE(log.has(" " + std::to_string(n) + "  Masterfile name: " + r.main.name)) << n;
    EXPECT_EQ(log.count("DLL commands read with succes"), 1);
    EXPECT_EQ(log.count("Dll input commands read with succes"), 1);
    EXPECT_EQ(log.count("Dll type2 input commands read with succes"), 1);
    // Bad command lines are logged but do not raise the error flag, unlike an end of file inside a
    // block.
    EXPECT_FALSE(quenmarglobals::error_flag);
}

// The model file ends inside a library sub-block: each open block names
// itself and the file, and the error flag is set.
TEST_F(DllList, EndOfFileInsideTheBlockEndsIt) {
    captured_log log(dir);
    snippet_reader r(dir, "begin dll ;\nbegin tarvik_dll ;\n  name cut ;\n  arraysizes 1 1 ;\n  begin actions ;\n  general printvar ;\n");
    dll_calls::dll_input(r.mf);
    EXPECT_TRUE(quenmarglobals::error_flag);
    // The entry is made when its sub-block opens, so it stays in the list with the name read so
    // far although the block was never closed.
    ASSERT_EQ(dll_vars::dll_info_all.count, 1);
    EXPECT_EQ(dll_vars::dll_info_all.dll_info(1).name, "cut");
    for (const char* block : {"actions", "tarvik_dll", "dll"})
        EXPECT_EQ(log.count("*** ERROR *** End of file inside the " + std::string(block) +
                            " block. Masterfile name: " + r.main.name),
                  1)
            << block;
    EXPECT_FALSE(log.has("DLL commands read with succes"));
}

TEST_F(DllList, EndOfFileInsideAnEmptyBlock) {
    captured_log log(dir);
    snippet_reader r(dir, "begin dll ;\n");
    dll_calls::dll_input(r.mf);
    EXPECT_TRUE(quenmarglobals::error_flag);
    // An entry comes from a library sub-block; the dll block alone makes none.
    EXPECT_EQ(dll_vars::dll_info_all.count, 0);
    EXPECT_TRUE(log.has("End of file inside the dll block"));
}

// Three entries cover the cases: a tarvik record with an output, a type2 record without an update
// part, and a type2 record whose update part has an output.
TEST_F(DllList, LibraryOutputsInListOrder) {
    add("a", "tarvik_dll", 0).tarvik_dll->output = std::make_shared<output_type>();
    add("b", "type2_dll", 0);
    dll_info_type& c = add("c", "type2_dll", 0);
    c.type2_dll->update = std::make_shared<type2_update_type>();
    c.type2_dll->update->output = std::make_shared<output_type>();
    const auto outputs = dll_vars::library_outputs(dll_vars::dll_info_all);
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0], dll_vars::dll_info_all.dll_info(1).tarvik_dll->output.get());
    // A library without an output still takes its place as a null pointer, so list entry n is
    // found at outputs[n - 1] and callers must expect nulls.
    EXPECT_EQ(outputs[1], nullptr);
    EXPECT_EQ(outputs[2], c.type2_dll->update->output.get());
}

}  // namespace
