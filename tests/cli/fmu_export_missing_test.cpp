// sdlm as a build without libzip makes it: sdlm fmu is listed and helps as
// ever, but refuses to export and names what the build lacked; the other
// commands work as in the full tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.hpp"

namespace sdlm::cli_testing {
namespace {

const std::string without_export = SDLM_CLI_WITHOUT_FMU_EXPORT_PATH;

TEST(FmuExportMissing, SdlmFmuFailsNamingThePackagesAndWritesNothing) {
    const std::string archive = scratch_directory() + "/gates.fmu";
    // A sound request, a usage error and no arguments at all get one answer.
    const std::vector<std::vector<std::string>> requests = {
        with_library({"fmu", examples_directory() + "/gates.bench", "-o", archive}),
        {"fmu", "--no-such-option"},
        {"fmu"},
    };
    for (const auto& request : requests) {
        const result r = run(request, {}, without_export);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "sdlm: this sdlm was built without FMU export: install libzip-dev and pkg-config, "
                         "then configure and build again\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(file_exists(archive));
}

TEST(FmuExportMissing, FmuStaysInTheHelpAndTheOtherCommandsRun) {
    const result general = run({"help"}, {}, without_export);
    ASSERT_EQ(general.status, 0) << general.err;
    EXPECT_NE(general.out.find("\n  fmu "), std::string::npos) << general.out;
    const result own = run({"fmu", "--help"}, {}, without_export);
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.out, run({"fmu", "--help"}).out);

    const std::vector<std::string> bench_run = with_library({"run", examples_directory() + "/gates.bench", "--quiet"});
    const result reduced = run(bench_run, {}, without_export);
    ASSERT_EQ(reduced.status, 0) << reduced.err;
    EXPECT_EQ(reduced.out, run(bench_run).out);
}

}  // namespace
}  // namespace sdlm::cli_testing
