// Load cycles: 1000 dlopen/dlclose cycles of the built library, each
// enumerating the types and running a few elements.  Under the asan preset
// LeakSanitizer checks at exit that no cycle leaked.  After each dlclose the
// library must really be gone: nothing of it pins it in the process, as long
// as no live thread has called hook 29 or 30 (whose per-thread result
// buffers keep the library loaded until that thread ends).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "reliability_support.hpp"

namespace {

using namespace sdlm::reliability;

const std::string library_path = SDLM_TEST_LIBRARY_PATH;

bool library_loaded() {
    void* handle = dlopen(library_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

void run_a_few_elements(const sdlm::library& library, int cycle) {
    for (int k = 0; k < 3; ++k) {
        const model_case& m = model_cases()[static_cast<std::size_t>(cycle * 3 + k) % model_cases().size()];
        sdlm::element e(library, m.name);
        ASSERT_EQ(e.set_parameter(pin_names(m).front(), 50.0), 0);
        ASSERT_EQ(e.initialize(), 0);
        for (int step = 0; step < 8; ++step) {
            for (int i = 0; i < m.inputs; ++i) e.set_real(i, (step + i) % 2);
            ASSERT_EQ(e.calculate(), 0);
        }
        for (int j = 0; j < m.outputs; ++j) EXPECT_TRUE(std::isfinite(e.output(j)));
        ASSERT_EQ(e.finalize(), 0);
    }
}

TEST(LoadCycles, AThousandLoadsAndUnloads) {
    std::vector<std::string> names;
    for (const model_case& m : model_cases()) names.push_back(m.name);
    if (library_loaded()) GTEST_SKIP() << "pinned by an earlier text query on this thread";
    for (int cycle = 0; cycle < 1000; ++cycle) {
        {
            sdlm::library library(library_path);
            ASSERT_EQ(library.model_count(), 13);
            ASSERT_EQ(library.model_names(), names);
            run_a_few_elements(library, cycle);
            if (cycle % 25 == 0) {
                // Text queries on a thread that ends before the unload.
                std::thread([&library] {
                    sdlm::element e(library, "divn");
                    EXPECT_EQ(e.parameter_range("N"), "(0,2147483647]");
                    EXPECT_EQ(e.get_string_parameter("N"), "");
                }).join();
            }
        }
        ASSERT_FALSE(library_loaded()) << "still loaded after cycle " << cycle;
    }
}

// A thread that asked for texts keeps the library loaded until it ends, and
// nothing is left behind when it does.
TEST(LoadCycles, TextQueriesOnTheUnloadingThread) {
    for (int cycle = 0; cycle < 20; ++cycle) {
        sdlm::library library(library_path);
        sdlm::element e(library, "lfsr");
        EXPECT_EQ(e.parameter_range("SR_LENGTH"), "[0,32)");
        EXPECT_EQ(e.get_string_parameter("SR_LENGTH"), "");
    }
    EXPECT_TRUE(library_loaded());
}

}  // namespace
