// Holds the "Adding a model type" checklist beside the library to the tree:
// the files and names it points at exist, and every catalogued type has what
// it asks for.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sdlm/catalogue.hpp"

namespace {

// Documentation and source files are read as plain text and searched for exact strings; no model
// is created. The paths quoted in the checklist must exist, a fixed list of files must still hold
// certain texts, and each type in the catalogue must have a source file, a build entry and a test
// that mentions it. The root directory comes from a build macro, and the paths below are derived
// from it in order.
const std::string source_dir = SDLM_SOURCE_DIR;
const std::string library_dir = source_dir + "/model_libraries/sys_digital_logic_models";
const std::string checklist_path = library_dir + "/ADDING_A_MODEL_TYPE.md";

bool exists(const std::string& path) {
    struct stat status;
    // True for directories as well as files, so the checklist may name either.
    return stat(path.c_str(), &status) == 0;
}

// A file that cannot be opened yields an empty string and no error, so callers check for emptiness
// or search for a text that must be there.
std::string read_file(const std::string& path) {
    std::ifstream stream(path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text between backquotes that reads as a path in the tree.
std::vector<std::string> quoted_paths(const std::string& text) {
    std::vector<std::string> paths;
    // Each round handles one pair and resumes after its closing quote. In `a/b` and `c`, the first
    // pair spans 0 to 4 and gives a/b; the second has no slash and is dropped.
    for (std::size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
        const std::size_t close = text.find('`', open + 1);
        // A backquote without a partner ends the scan.
        if (close == std::string::npos) break;
        const std::string quoted = text.substr(open + 1, close - open - 1);
        const bool placeholder = contains(quoted, "xyz");
        if (!placeholder && contains(quoted, "/") && !contains(quoted, " ")) paths.push_back(quoted);
        open = close + 1;
    }
    return paths;
}

TEST(AddingAModelType, ChecklistNamesFilesThatExist) {
    const std::string checklist = read_file(checklist_path);
    ASSERT_FALSE(checklist.empty()) << checklist_path;
    const std::vector<std::string> paths = quoted_paths(checklist);
    // Without this, a checklist with no recognisable path would pass the loop below unchecked.
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        // The checklist may write a path from the source root or from the library directory.
        const bool in_tree = exists(source_dir + "/" + path) || exists(library_dir + "/" + path);
        EXPECT_TRUE(in_tree) << "the checklist names " << path << ", which is not in the tree";
    }
}

// Each place the checklist sends a maintainer to, and what must be there.
struct place {
    // Relative to the source root, and searched for in the checklist in exactly this spelling.
    const char* file;
    const char* text;
};

TEST(AddingAModelType, ThePlacesItPointsAtHoldWhatItSays) {
    const std::vector<place> places = {
        {"model_libraries/sys_digital_logic_models/CMakeLists.txt", "SDLM_LIBRARY_SOURCES"},
        {"tests/models/CMakeLists.txt", "SDLM_MODEL_TESTS"},
        {"tests/models/registry_test.cpp", "TEST(Registry, TypeNamesInKeyOrder)"},
        {"tests/models/gates_test.cpp", "truth_table"},
        {"fuzz/sdlm_fuzz.cpp", "logic logic_of(const std::string& name)"},
        {"bench/support/minimal_host.hpp", "floor_with_ports"},
    };
    const std::string checklist = read_file(checklist_path);
    for (const place& expected : places) {
        EXPECT_TRUE(contains(checklist, expected.file)) << "the checklist no longer names " << expected.file;
        EXPECT_TRUE(contains(read_file(source_dir + "/" + expected.file), expected.text))
            << expected.file << " no longer holds " << expected.text;
    }
}

// Every file of tests/models whose text names the type in quotes.
bool some_model_test_names(const std::string& type) {
    const std::string directory = source_dir + "/tests/models";
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(listing)) {
        // Copied because the entry's storage may be overwritten by the next readdir.
        const std::string name = entry->d_name;
        // The suffix has 9 characters. Asking for more than 9 also keeps the unsigned subtraction
        // from wrapping on short names such as "..".
        if (name.size() > 9 && name.compare(name.size() - 9, 9, "_test.cpp") == 0) {
            // Once found is true, no further file is read. The added quotes stop a short name from
            // matching inside a longer one.
            found = found || contains(read_file(directory + "/" + name), "\"" + type + "\"");
        }
    }
    closedir(listing);
    return found;
}

TEST(AddingAModelType, EveryCataloguedTypeHasItsSourceBuildEntryAndTests) {
    const std::string library_build = read_file(library_dir + "/CMakeLists.txt");
    for (const sdlm::catalogue::model_type& type : sdlm::catalogue::types()) {
        const std::string name = type.name;
        const std::string source = read_file(library_dir + "/models/" + name + ".cpp");
        EXPECT_FALSE(source.empty()) << "no models/" << name << ".cpp";
        // The match is literal, spaces included, so reformatting this line in a model source fails
        // the test. For dff it expects: const model_registration<dff> registration("dff");
        EXPECT_TRUE(contains(source, "const model_registration<" + name + "> registration(\"" + name + "\");"))
            << "models/" << name << ".cpp registers no class " << name << " as \"" << name << "\"";
        EXPECT_TRUE(contains(library_build, "models/" + name + ".cpp")) << name << " is not built";
        EXPECT_TRUE(some_model_test_names(name)) << "no test in tests/models names " << name;
    }
}

}  // namespace
