/*
 * Plays the importer's part for the tests: it unpacks an FMU archive, checks its description,
 * loads its binary and offers the functions, the description and the log through one object. The
 * fmu constructor runs these steps in this order and throws at the first that fails, so a
 * constructed object is ready to instantiate. The description is read by a class that notes
 * problems and carries on, so one pass can collect several. Log messages return through a C
 * callback whose environment pointer is the object's own log, so the object has to outlive its
 * instances.
 */
#include "fmi_master.hpp"

#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

namespace sdlm::fmu_testing {
namespace {

// xmlGetProp returns a copy that the caller must free, hence the string is made first. An empty
// result means the attribute is absent, which stays distinct from an attribute with an empty
// value.
std::optional<std::string> attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::string name_of(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// The whitespace between elements forms text nodes of its own, so only element nodes are kept.
// Without a name, elements of any name are. The pointers belong to the document and end with it.
std::vector<xmlNode*> children(xmlNode* node, const char* name = nullptr) {
    std::vector<xmlNode*> found;
    for (xmlNode* c = node->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && (name == nullptr || name_of(c) == name)) found.push_back(c);
    }
    return found;
}

// strtod stops at the first character it cannot use, so the number is good only if the end of the
// text was reached: "1.5x" stops at x and fails. For an empty text the end is reached at once, so
// that needs its own test.
bool parse_double(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

bool parse_unsigned(const std::string& text, unsigned long long& value) {
    // strtoull would also accept signs, and "-1" would wrap to the largest value, so anything but
    // digits is refused first. A number too large comes back as the largest value, which the upper
    // limits of both callers reject.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

// Builds the result in result_ while walking the tree. A problem is added to the caller's list and
// reading goes on with a substitute value. Since result_ only grows, a reader serves for one
// document.
class reader {
public:
    explicit reader(std::vector<std::string>& problems) : problems_(problems) {}

    model_description read(xmlNode* root) {
        if (root == nullptr || name_of(root) != "fmiModelDescription") {
            problem("the root element is not fmiModelDescription");
            return result_;
        }
        result_.fmi_version = required(root, "fmiVersion");
        result_.model_name = required(root, "modelName");
        result_.guid = required(root, "guid");
        if (result_.fmi_version != "2.0") problem("fmiVersion is '" + result_.fmi_version + "', not 2.0");
        element_order(root);
        co_simulation(root);
        for (xmlNode* list : children(root, "LogCategories")) {
            for (xmlNode* c : children(list, "Category")) result_.log_categories.push_back(required(c, "name"));
        }
        default_experiment(root);
        // The variables must be read before the structure, whose indices are checked against them.
        model_variables(root);
        model_structure(root);
        return result_;
    }

private:
    void problem(const std::string& text) { problems_.push_back(text); }

    std::string required(xmlNode* node, const char* name) {
        const auto value = attribute(node, name);
        // The empty string lets the reader carry on, so one omission can give two problems: a
        // missing fmiVersion is reported here and again as not being 2.0.
        if (!value) problem(name_of(node) + " has no " + name + " attribute");
        return value.value_or("");
    }

    // The FMI schema fixes the sequence of the root's children. Each is turned into its position
    // in the list, and positions may not fall: LogCategories (4) after ModelVariables (7) is
    // reported.
    void element_order(xmlNode* root) {
        static const std::vector<std::string> order = {
            "ModelExchange", "CoSimulation",      "UnitDefinitions", "TypeDefinitions", "LogCategories",
            "DefaultExperiment", "VendorAnnotations", "ModelVariables", "ModelStructure"};
        std::size_t last = 0;
        for (xmlNode* c : children(root)) {
            const auto at = std::find(order.begin(), order.end(), name_of(c));
            if (at == order.end()) {
                problem("unknown element " + name_of(c));
                continue;
            }
            const auto position = static_cast<std::size_t>(at - order.begin());
            if (position < last) problem(name_of(c) + " comes out of order");
            // Going back to the lower position keeps one misplaced element from making the rest
            // look misplaced: 7, 4, 5 gives one problem, not two.
            last = position;
        }
        if (children(root, "ModelVariables").size() != 1) problem("there is not one ModelVariables");
        if (children(root, "ModelStructure").size() != 1) problem("there is not one ModelStructure");
    }

    void co_simulation(xmlNode* root) {
        const auto found = children(root, "CoSimulation");
        if (found.size() != 1) return problem("there is not one CoSimulation element");
        result_.model_identifier = required(found[0], "modelIdentifier");
        // The attributes are walked rather than asked for by name, so whatever capabilities the
        // FMU states reach the map. maxOutputDerivativeOrder is a number and is therefore spared
        // the check for true or false.
        for (xmlAttr* a = found[0]->properties; a != nullptr; a = a->next) {
            const std::string name = reinterpret_cast<const char*>(a->name);
            if (name == "modelIdentifier") continue;
            const std::string value = attribute(found[0], name.c_str()).value_or("");
            result_.capabilities[name] = value;
            const bool flag = name != "maxOutputDerivativeOrder";
            if (flag && value != "true" && value != "false") problem(name + " is not a boolean: '" + value + "'");
        }
    }

    void default_experiment(xmlNode* root) {
        for (xmlNode* e : children(root, "DefaultExperiment")) {
            // Each attribute is paired with the address of the field it fills. An absent attribute
            // is skipped, so its field keeps the value it had.
            for (auto [key, field] : {std::pair{"startTime", &result_.start_time},
                                      std::pair{"stopTime", &result_.stop_time},
                                      std::pair{"stepSize", &result_.step_size}}) {
                const auto text = attribute(e, key);
                double value = 0.0;
                if (!text) continue;
                if (!parse_double(*text, value)) problem(std::string(key) + " is not a number");
                *field = value;
            }
        }
    }

    void model_variables(xmlNode* root) {
        const auto lists = children(root, "ModelVariables");
        if (lists.empty()) return;
        // Names must be unique across the list, but references only within a type: Real 0 and
        // Boolean 0 are different variables, because each type has its own getter and setter.
        std::set<std::string> names;
        std::set<std::pair<std::string, unsigned long long>> references;
        for (xmlNode* node : children(lists[0])) {
            if (name_of(node) != "ScalarVariable") problem("ModelVariables holds a " + name_of(node));
            scalar_variable v = variable(node);
            if (!names.insert(v.name).second) problem("two variables are named " + v.name);
            if (!references.insert({v.type, v.reference}).second) {
                problem(v.type + " value reference " + std::to_string(v.reference) + " is used twice");
            }
            result_.variables.push_back(std::move(v));
        }
    }

    scalar_variable variable(xmlNode* node) {
        scalar_variable v;
        v.name = required(node, "name");
        unsigned long long reference = 0;
        // 0xFFFFFFFF is the largest value of a 32-bit unsigned int, the type of a value reference.
        // The check comes before the cast, which would drop the upper bits without notice.
        if (!parse_unsigned(required(node, "valueReference"), reference) || reference > 0xFFFFFFFFull) {
            problem(v.name + ": the valueReference is not an unsigned int");
        }
        v.reference = static_cast<fmi2ValueReference>(reference);
        // Absent attributes take the defaults of FMI 2.0 here, local and continuous. A missing
        // initial stays empty instead, so the later checks see only what the file states.
        v.causality = attribute(node, "causality").value_or("local");
        v.variability = attribute(node, "variability").value_or("continuous");
        v.initial = attribute(node, "initial").value_or("");
        const auto types = children(node);
        // Without exactly one type element there is nothing to take a type, start or range from,
        // so the variable is returned without the checks that need them.
        if (types.size() != 1) {
            problem(v.name + " has not one type element");
            return v;
        }
        v.type = name_of(types[0]);
        v.start = attribute(types[0], "start");
        v.min = attribute(types[0], "min");
        v.max = attribute(types[0], "max");
        check(v);
        return v;
    }

    // First the single words are checked against those FMI knows, then the combinations: a
    // parameter cannot be discrete, for instance, and an input must have a start value because it
    // holds one before the importer sets it.
    void check(const scalar_variable& v) {
        static const std::set<std::string> causalities = {"parameter", "calculatedParameter", "input",
                                                          "output",    "local",               "independent"};
        static const std::set<std::string> variabilities = {"constant", "fixed", "tunable", "discrete", "continuous"};
        static const std::set<std::string> types = {"Real", "Integer", "Boolean", "String", "Enumeration"};
        if (causalities.count(v.causality) == 0) problem(v.name + ": unknown causality " + v.causality);
        if (variabilities.count(v.variability) == 0) problem(v.name + ": unknown variability " + v.variability);
        if (types.count(v.type) == 0) problem(v.name + ": unknown type " + v.type);
        if (v.variability == "continuous" && v.type != "Real") problem(v.name + ": only a Real can be continuous");
        if (v.causality == "parameter" && v.variability != "fixed" && v.variability != "tunable") {
            problem(v.name + ": a parameter must be fixed or tunable");
        }
        if ((v.causality == "input" || v.causality == "parameter") && !v.start) {
            problem(v.name + ": an " + v.causality + " needs a start value");
        }
        if (v.initial == "calculated" && v.start) problem(v.name + ": initial=calculated with a start value");
        if (v.type == "Boolean" && v.start && *v.start != "true" && *v.start != "false") {
            problem(v.name + ": the Boolean start is '" + *v.start + "'");
        }
        if (v.type == "Real") check_real_range(v);
    }

    void check_real_range(const scalar_variable& v) {
        // A missing bound becomes infinite, so the comparisons below need no special case for it.
        double start = 0.0, low = -HUGE_VAL, high = HUGE_VAL;
        if (v.start && !parse_double(*v.start, start)) problem(v.name + ": start is not a number");
        if (v.min && !parse_double(*v.min, low)) problem(v.name + ": min is not a number");
        if (v.max && !parse_double(*v.max, high)) problem(v.name + ": max is not a number");
        if (low > high) problem(v.name + ": min is above max");
        // The test for a start value is needed because start is 0 without one, and that 0 could
        // lie outside the range. With 3 in a range from just above 0 to 2147483647, by3.N passes.
        if (v.start && (start < low || start > high)) problem(v.name + ": start lies outside min and max");
    }

    // The indices are those of the ModelVariables list and count from 1. Bad ones are reported and
    // left out. Comparing with <= makes a repeated index a problem too, so each accepted list is
    // strictly ascending.
    std::vector<std::size_t> unknowns(xmlNode* structure, const char* list) {
        std::vector<std::size_t> indices;
        for (xmlNode* l : children(structure, list)) {
            for (xmlNode* u : children(l, "Unknown")) {
                unsigned long long index = 0;
                if (!parse_unsigned(required(u, "index"), index) || index < 1 || index > result_.variables.size()) {
                    problem(std::string(list) + ": an index is not that of a variable");
                    continue;
                }
                if (!indices.empty() && index <= indices.back()) problem(std::string(list) + " is not ascending");
                indices.push_back(static_cast<std::size_t>(index));
            }
        }
        return indices;
    }

    void model_structure(xmlNode* root) {
        const auto found = children(root, "ModelStructure");
        if (found.empty()) return;
        result_.outputs = unknowns(found[0], "Outputs");
        result_.initial_unknowns = unknowns(found[0], "InitialUnknowns");
        // The expected lists are worked out from the variables themselves. After two inputs, the
        // first output stands at position 2 of the vector and has the index 3.
        std::vector<std::size_t> outputs, initial;
        for (std::size_t i = 0; i < result_.variables.size(); ++i) {
            const scalar_variable& v = result_.variables[i];
            if (v.causality == "output") outputs.push_back(i + 1);
            if (v.causality == "output" && (v.initial == "approx" || v.initial == "calculated")) {
                initial.push_back(i + 1);
            }
        }
        // Outputs must match the expected list exactly, while InitialUnknowns only has to contain
        // the calculated outputs, as it may list other variables as well.
        if (outputs != result_.outputs) problem("ModelStructure/Outputs does not list exactly the outputs");
        for (const std::size_t i : initial) {
            if (std::find(result_.initial_unknowns.begin(), result_.initial_unknowns.end(), i) ==
                result_.initial_unknowns.end()) {
                problem("InitialUnknowns lacks the calculated output " + result_.variables[i - 1].name);
            }
        }
    }

    std::vector<std::string>& problems_;
    model_description result_;
};

void make_directories(const std::string& path) {
    // Each prefix that ends before a slash is created in turn: /tmp/a/b gives /tmp, then /tmp/a,
    // then the whole path after the loop. The search starts at 1 to pass over the leading slash.
    // The results are ignored because most of these directories exist already.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        ::mkdir(path.substr(0, at).c_str(), 0755);
    }
    ::mkdir(path.c_str(), 0755);
}

void unpack(const std::string& archive, const std::string& directory) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr) throw std::runtime_error("cannot open the archive " + archive);
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        // An absolute name or one with .. could place a file outside the target directory. The
        // test is coarse, so a harmless name such as a..b is refused as well.
        if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) {
            // The archive handle has no owner that would release it when the exception leaves the
            // function.
            zip_discard(zip);
            throw std::runtime_error("the archive holds the unsafe name " + name);
        }
        const std::string path = directory + "/" + name;
        // Directories have entries of their own, marked by the slash at the end, and no content to
        // copy.
        if (name.back() == '/') {
            make_directories(path);
            continue;
        }
        // An archive need not list its directories, or not before their files, so the parent is
        // made from the file's own path.
        make_directories(path.substr(0, path.find_last_of('/')));
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        std::ofstream out(path, std::ios::binary);
        char buffer[65536];
        zip_int64_t read = 0;
        while (file != nullptr && (read = zip_fread(file, buffer, sizeof buffer)) > 0) out.write(buffer, read);
        if (file) zip_fclose(file);
    }
    // The archive was only read, so it is released without the attempt to write it back that
    // zip_close makes.
    zip_discard(zip);
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("the archive has no " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// FMI passes the message as a printf format with its arguments, so the text has to be formatted
// here before it can be stored. It is cut at 4095 characters, and vsnprintf ends it with a null in
// any case. The environment is the log whose address the fmu constructor put into the callbacks.
void logger(fmi2ComponentEnvironment environment, fmi2String instance, fmi2Status status, fmi2String category,
            fmi2String message, ...) {
    char text[4096];
    va_list arguments;
    va_start(arguments, message);
    std::vsnprintf(text, sizeof text, message, arguments);
    va_end(arguments);
    static_cast<std::vector<log_entry>*>(environment)
        ->push_back({instance ? instance : "", status, category ? category : "", text});
}

}  // namespace

// Throws for an unknown name, so callers can use the result directly. The reference points into
// this description and is valid as long as its variables are.
const scalar_variable& model_description::variable(const std::string& name) const {
    for (const auto& v : variables) {
        if (v.name == name) return v;
    }
    throw std::runtime_error("no variable " + name);
}

model_description read_model_description(const std::string& xml, std::vector<std::string>& problems) {
    // XML_PARSE_NONET keeps the parser from fetching anything over the network.
    xmlDoc* document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "modelDescription.xml", nullptr,
                                     XML_PARSE_NONET);
    if (document == nullptr) {
        problems.push_back("modelDescription.xml is not well-formed XML");
        return {};
    }
    model_description result = reader(problems).read(xmlDocGetRootElement(document));
    // The result holds copies of the strings, so the tree can be freed before it is returned.
    xmlFreeDoc(document);
    return result;
}

fmu::fmu(const std::string& archive, const std::string& work_directory) {
    static int counter = 0;
    // The counter gives each object its own directory. Beyond keeping the files apart, this
    // matters to dlopen, which returns the library already loaded when it gets the same file
    // again.
    directory_ = work_directory + "/unpacked" + std::to_string(++counter);
    make_directories(directory_);
    unpack(archive, directory_);
    std::vector<std::string> problems;
    description_ = read_model_description(read_text(directory_ + "/modelDescription.xml"), problems);
    // The first problem is enough to reject the archive. Checking here means that the model
    // identifier is known to be present before the path of the binary is built from it.
    if (!problems.empty()) throw std::runtime_error("modelDescription.xml: " + problems.front());
    const std::string binary = directory_ + "/binaries/linux64/" + description_.model_identifier + ".so";
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test. RTLD_LOCAL
    // keeps the symbols out of the global scope, which is needed because each FMU exports
    // functions of the same names.
    binary_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (binary_ == nullptr) throw std::runtime_error(std::string("cannot load the binary: ") + dlerror());
// For fmi2DoStep this looks up the symbol "fmi2DoStep", casts it to fmi2DoStepTYPE* from the FMI
// headers and stores it in the member of the same name. A binary that lacks one of the functions
// is rejected as a whole.
#define SDLM_FMI2_RESOLVE(name)                                                                  \
    functions_.name = reinterpret_cast<name##TYPE*>(dlsym(binary_, #name));                      \
    if (functions_.name == nullptr) throw std::runtime_error("the binary lacks " #name);
    SDLM_FMI2_FUNCTIONS(SDLM_FMI2_RESOLVE)
#undef SDLM_FMI2_RESOLVE
    callbacks_.logger = &logger;
    // calloc matches the FMI signature, a count and a size, and also gives the zeroed memory that
    // FMI asks for.
    callbacks_.allocateMemory = &std::calloc;
    callbacks_.freeMemory = &std::free;
    callbacks_.componentEnvironment = &log_;
}

// Closing the library can unmap its code, so the instances must be freed before this object goes.
fmu::~fmu() {
    if (binary_) dlclose(binary_);
}

std::string fmu::resource_location() const { return "file://" + directory_ + "/resources"; }

// The FMU gets the address of callbacks_ and not a copy, which is a further reason for this object
// to outlive the instance. The last two arguments leave the FMU invisible and its debug logging
// off; errors are logged all the same. The caller checks for null and frees the instance.
fmi2Component fmu::instantiate(const std::string& name) const {
    return functions_.fmi2Instantiate(name.c_str(), fmi2CoSimulation, description_.guid.c_str(),
                                      resource_location().c_str(), &callbacks_, fmi2False, fmi2False);
}

}  // namespace sdlm::fmu_testing
