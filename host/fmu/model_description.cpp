/*
 * Writes the FMI 2.0 model description of an FMU as one string, from the root attributes through
 * capabilities, log categories and default experiment to the variables and the model structure. A
 * variable's place in the given list serves twice: counted from 0 it is the value reference,
 * counted from 1 it is the index in the model structure, so reordering the list changes both. Text
 * from the caller reaches the XML through one helper that escapes it, while element names and
 * fixed text are written as they stand.
 */
#include "model_description.hpp"

#include "sdlm/bench.hpp"

namespace sdlm::fmu {
namespace {

// Starts with a blank so that calls can be chained straight after a tag name. Only the value is
// escaped; name must be a literal that is valid in XML.
std::string attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + xml_escaped(value) + "\"";
}

std::string number(double value) { return bench::format_number(value); }

std::string scalar_variable(const variable& v, std::size_t reference) {
    std::string xml = "    <ScalarVariable" + attribute("name", v.name) +
                      attribute("valueReference", std::to_string(reference));
    switch (v.role) {
        case causality::input:
            xml += attribute("causality", "input") + attribute("variability", "discrete") +
                   attribute("description", "a net that the importer sets") + ">\n";
            // FMI wants a start value for every input, so one is written for either type.
            xml += v.boolean ? "      <Boolean start=\"false\"/>\n" : "      <Real start=\"0\"/>\n";
            break;
        case causality::output:
            xml += attribute("causality", "output") + attribute("variability", "discrete") +
                   attribute("initial", "calculated") + attribute("description", "a net of the bench") + ">\n";
            // Outputs are Real throughout: the collector in variables.cpp does not set the boolean
            // flag on them. A start value may not stand beside initial "calculated", so none is
            // written.
            xml += "      <Real/>\n";
            break;
        case causality::parameter:
            xml += attribute("causality", "parameter") + attribute("variability", "tunable") +
                   attribute("initial", "exact") + attribute("description", "parameter " + v.parameter) + ">\n";
            xml += "      <Real" + attribute("start", number(v.start));
            // A missing bound leaves its attribute out. FMI reads min and max as inclusive;
            // parse_range has already moved an open end inwards by one double.
            if (v.minimum) xml += attribute("min", number(*v.minimum));
            if (v.maximum) xml += attribute("max", number(*v.maximum));
            xml += "/>\n";
            break;
    }
    return xml + "    </ScalarVariable>\n";
}

// Lists the outputs under both headings, since each is declared "calculated" and so is an initial
// unknown too. With one input followed by two outputs, the outputs have value references 1 and 2
// but indexes 2 and 3.
std::string model_structure(const std::vector<variable>& variables) {
    std::string unknowns;
    for (std::size_t i = 0; i < variables.size(); ++i) {
        if (variables[i].role != causality::output) continue;
        unknowns += "      <Unknown" + attribute("index", std::to_string(i + 1)) + "/>\n";
    }
    // The schema wants at least one entry under each heading, so without outputs the element stays
    // empty.
    if (unknowns.empty()) return "  <ModelStructure/>\n";
    return "  <ModelStructure>\n    <Outputs>\n" + unknowns + "    </Outputs>\n    <InitialUnknowns>\n" + unknowns +
           "    </InitialUnknowns>\n  </ModelStructure>\n";
}

}  // namespace

std::string xml_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // A raw tab or line end in an attribute would be read back as a blank, hence the
                // character references: a line feed becomes number 10. The casts to unsigned char
                // matter for UTF-8: where char is signed, byte 0xC3 would be -61 and fall among
                // the control characters.
                if (c == '\t' || c == '\n' || c == '\r') {
                    out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
                } else if (static_cast<unsigned char>(c) < 0x20) {
                    out += '?';  // no XML 1.0 document may hold it
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// The schema fixes the order of the elements, so the blocks below cannot change places.
std::string model_description_xml(const description& given) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fmiModelDescription" +
                      attribute("fmiVersion", "2.0") + attribute("modelName", given.model_identifier) +
                      attribute("guid", given.guid) +
                      attribute("description", "the digital logic of the bench " + given.bench_file) +
                      attribute("generationTool", "sdlm fmu") + attribute("variableNamingConvention", "flat") +
                      attribute("numberOfEventIndicators", "0") + ">\n";
    // These flags must agree with runtime.cpp, which refuses the matching functions and quotes
    // some of the flags in its messages. "canRunAsynchronuously" is the standard's own spelling;
    // corrected, importers would not know it.
    xml += "  <CoSimulation" + attribute("modelIdentifier", given.model_identifier) +
           attribute("needsExecutionTool", "false") + attribute("canHandleVariableCommunicationStepSize", "true") +
           attribute("canInterpolateInputs", "false") + attribute("maxOutputDerivativeOrder", "0") +
           attribute("canRunAsynchronuously", "false") + attribute("canBeInstantiatedOnlyOncePerProcess", "false") +
           attribute("canNotUseMemoryManagementFunctions", "true") + attribute("canGetAndSetFMUstate", "false") +
           attribute("canSerializeFMUstate", "false") + attribute("providesDirectionalDerivative", "false") + "/>\n";
    // fmi2SetDebugLogging accepts exactly these three names; a category added here must be added
    // there.
    xml += "  <LogCategories>\n    <Category name=\"logStatusError\" description=\"refused calls\"/>\n"
           "    <Category name=\"logStatusWarning\" description=\"model statuses other than 0\"/>\n"
           "    <Category name=\"logAll\" description=\"every message\"/>\n  </LogCategories>\n";
    xml += "  <DefaultExperiment" + attribute("startTime", "0") + attribute("stopTime", number(given.stop_time)) +
           attribute("stepSize", number(given.step)) + "/>\n";
    xml += "  <ModelVariables>\n";
    for (std::size_t i = 0; i < given.variables.size(); ++i) xml += scalar_variable(given.variables[i], i);
    xml += "  </ModelVariables>\n";
    return xml + model_structure(given.variables) + "</fmiModelDescription>\n";
}

}  // namespace sdlm::fmu
