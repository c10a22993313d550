// modelDescription.xml of an exported FMU, written from its variables.
#pragma once

#include <string>
#include <vector>

#include "variables.hpp"

namespace sdlm::fmu {

struct description {
    std::string model_identifier;  // the binary's name and the model's
    std::string guid;
    std::string bench_file;        // named in the description attribute
    double step = 0.0;             // seconds per bench step
    double stop_time = 0.0;        // the default experiment's end
    std::vector<variable> variables;
};

std::string model_description_xml(const description& given);

// Text with &, <, >, " and ' escaped, tab and line ends as &#N; and the
// other control characters (which XML cannot hold) as '?'.
std::string xml_escaped(const std::string& text);

}  // namespace sdlm::fmu
