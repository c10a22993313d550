// sdlm: the reference host's command-line tool.
#include <cstdio>
#include <exception>
#include <string>

#include "sdlm/element.hpp"
#include "sdlm/library.hpp"

int main(int argc, char** argv) {
    std::string path = sdlm::library::default_path();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--library") path = argv[i + 1];
    }
    try {
        sdlm::library library(path);
        std::printf("library   %s\nversion   %d\nbuild     %s\ncompiler  %s\n", library.path().c_str(),
                    library.version(), library.build_type().c_str(), library.compiler_name().c_str());
        const auto names = library.model_names();
        for (std::size_t i = 0; i < names.size(); ++i) {
            sdlm::element e(library, names[i]);
            std::printf("%2zu  %-8s inputs %d  outputs %d\n", i, names[i].c_str(), e.num_inputs(), e.num_outputs());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sdlm: %s\n", error.what());
        return 1;
    }
    return 0;
}
