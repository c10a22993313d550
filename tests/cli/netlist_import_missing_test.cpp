// sdlm as a build without nlohmann-json makes it: sdlm import and sdlm synth
// are listed and help as ever, but refuse their work, name the package the
// build lacked and write nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.hpp"

namespace sdlm::cli_testing {
namespace {

const std::string without_import = SDLM_CLI_WITHOUT_NETLIST_IMPORT_PATH;

TEST(NetlistImportMissing, ImportAndSynthFailNamingThePackageAndWriteNothing) {
    const std::string netlist = write_file("empty.json", "{\"modules\": {}}\n");
    const std::string bench = scratch_directory() + "/imported.bench";
    // Sound requests, usage errors and bare commands get one answer.
    const std::vector<std::vector<std::string>> requests = {
        {"import", netlist, "-o", bench},
        {"synth", examples_directory() + "/gray_counter.v", "--top", "gray_counter", "-o", bench},
        {"import", "--no-such-option"},
        {"synth"},
    };
    for (const auto& request : requests) {
        const result r = run(request, {}, without_import);
        EXPECT_EQ(r.status, 1) << request[0] << ": " << r.err;
        EXPECT_EQ(r.err, "sdlm: this sdlm was built without netlist import: install nlohmann-json3-dev, "
                         "then configure and build again\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(file_exists(bench));
}

TEST(NetlistImportMissing, ImportAndSynthStayInTheHelp) {
    const result general = run({"help"}, {}, without_import);
    ASSERT_EQ(general.status, 0) << general.err;
    for (const std::string command : {"import", "synth"}) {
        EXPECT_NE(general.out.find("\n  " + command + " "), std::string::npos) << general.out;
        const result own = run({command, "--help"}, {}, without_import);
        ASSERT_EQ(own.status, 0) << own.err;
        EXPECT_EQ(own.out, run({command, "--help"}).out);
    }
}

}  // namespace
}  // namespace sdlm::cli_testing
