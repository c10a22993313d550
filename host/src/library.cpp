/*
 * Opens a shared library of models at run time and turns its C entry points into typed function
 * pointers. The constructor works in a fixed order: named exports first, then the interface
 * version, then the hooks, which the library hands out by index through one of those exports. A
 * failure at any step throws library_error, so a constructed object has its whole table filled.
 * The pointers lead into the loaded library and are good only until the destructor closes it.
 * default_path() chooses a file to load and does not load it.
 */
#include "sdlm/library.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace sdlm {
namespace {

// The first dlerror() discards an older message, so the one read after dlsym belongs to this
// lookup. It can still be null when the symbol exists with a null address; the text then leaves
// out the parentheses.
template <class Function>
Function resolve(void* handle, const std::string& path, const char* name) {
    dlerror();
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        const char* reason = dlerror();
        throw library_error(path + ": missing export " + name + (reason ? std::string(" (") + reason + ")" : ""));
    }
    return reinterpret_cast<Function>(address);
}

// Needs get_model_hook_server to be resolved already. The library returns a generic function
// pointer and the cast takes its type from the slot, so each index has to be paired with the slot
// of the matching signature.
template <class Hook>
void hook(const sdlm::exports& exports, const std::string& path, int index, Hook& slot) {
    sdlm_generic_function address = exports.get_model_hook_server(index);
    if (address == nullptr) throw library_error(path + ": hook " + std::to_string(index) + " is missing");
    slot = reinterpret_cast<Hook>(address);
}

// stat follows symbolic links, so a link to a regular file counts, while a directory of the same
// name does not.
bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

library::library(const std::string& path) : path_(path) {
    // RTLD_NOW makes an undefined function symbol fail here, with a message, and not at the first
    // call. RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded
    // later.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw library_error(path + ": cannot load library: " + (reason ? reason : "unknown reason"));
    }
    // A constructor that throws never gets its destructor run, so the handler below closes the
    // handle itself before passing the error on.
    try {
        exports_.get_version = resolve<sdlm_get_version_fn>(handle_, path, "get_version");
        exports_.get_build_type = resolve<sdlm_get_build_type_fn>(handle_, path, "get_build_type");
        exports_.get_compiler_name = resolve<sdlm_get_compiler_name_fn>(handle_, path, "get_compiler_name");
        exports_.num_models_supported = resolve<sdlm_num_models_supported_fn>(handle_, path, "num_models_supported");
        exports_.model_name = resolve<sdlm_model_name_fn>(handle_, path, "model_name");
        exports_.get_element_handle = resolve<sdlm_get_element_handle_fn>(handle_, path, "get_element_handle");
        exports_.destroy_element = resolve<sdlm_destroy_element_fn>(handle_, path, "destroy_element");
        exports_.get_model_hook_server = resolve<sdlm_get_model_hook_server_fn>(handle_, path, "get_model_hook_server");
        // Compared before any hook is fetched, because the indices and signatures used below
        // belong to this interface version. The test is for equality: a newer library is refused
        // as well as an older one.
        const int found = exports_.get_version();
        if (found != SDLM_INTERFACE_VERSION) {
            throw library_error(path + ": interface version " + std::to_string(found) + ", expected " +
                                std::to_string(SDLM_INTERFACE_VERSION));
        }
        hook(exports_, path, SDLM_HOOK_NUM_INPUTS, hooks_.num_inputs);
        hook(exports_, path, SDLM_HOOK_NUM_OUTPUTS, hooks_.num_outputs);
        hook(exports_, path, SDLM_HOOK_INPUT_PORT_IS_COMPLEX, hooks_.input_port_is_complex);
        hook(exports_, path, SDLM_HOOK_OUTPUT_PORT_IS_COMPLEX, hooks_.output_port_is_complex);
        hook(exports_, path, SDLM_HOOK_INPUT_PORT_TYPE, hooks_.input_port_type);
        hook(exports_, path, SDLM_HOOK_OUTPUT_PORT_TYPE, hooks_.output_port_type);
        hook(exports_, path, SDLM_HOOK_INPUT_RESISTANCE, hooks_.input_resistance);
        hook(exports_, path, SDLM_HOOK_OUTPUT_RESISTANCE, hooks_.output_resistance);
        hook(exports_, path, SDLM_HOOK_HOST_NOTIFY, hooks_.host_notify);
        hook(exports_, path, SDLM_HOOK_QUERY_INT_A, hooks_.query_int_a);
        hook(exports_, path, SDLM_HOOK_QUERY_INT_C, hooks_.query_int_c);
        hook(exports_, path, SDLM_HOOK_QUERY_INT_B, hooks_.query_int_b);
        hook(exports_, path, SDLM_HOOK_QUERY_REAL, hooks_.query_real);
        hook(exports_, path, SDLM_HOOK_PROPAGATE_ATTRIBUTE_A, hooks_.propagate_attribute_a);
        hook(exports_, path, SDLM_HOOK_PROPAGATE_ATTRIBUTE_B, hooks_.propagate_attribute_b);
        hook(exports_, path, SDLM_HOOK_QUERY_FLAG_B, hooks_.query_flag_b);
        hook(exports_, path, SDLM_HOOK_QUERY_FLAG_A, hooks_.query_flag_a);
        hook(exports_, path, SDLM_HOOK_CALCULATE, hooks_.calculate);
        hook(exports_, path, SDLM_HOOK_NAMED_OPERATION, hooks_.named_operation);
        hook(exports_, path, SDLM_HOOK_INITIALIZE, hooks_.initialize);
        hook(exports_, path, SDLM_HOOK_FINALIZE, hooks_.finalize);
        hook(exports_, path, SDLM_HOOK_VECTOR_OPERATION, hooks_.vector_operation);
        hook(exports_, path, SDLM_HOOK_QUERY_INT_D, hooks_.query_int_d);
        hook(exports_, path, SDLM_HOOK_QUERY_INT_E, hooks_.query_int_e);
        hook(exports_, path, SDLM_HOOK_STORE_CALLBACK, hooks_.store_callback);
        hook(exports_, path, SDLM_HOOK_SET_DOUBLE_VECTOR_ELEMENT, hooks_.set_double_vector_element);
        hook(exports_, path, SDLM_HOOK_SET_STRING_VECTOR_ELEMENT, hooks_.set_string_vector_element);
        hook(exports_, path, SDLM_HOOK_SET_STRING_PARAMETER, hooks_.set_string_parameter);
        hook(exports_, path, SDLM_HOOK_SET_PARAMETER, hooks_.set_parameter);
        hook(exports_, path, SDLM_HOOK_GET_STRING_PARAMETER, hooks_.get_string_parameter);
        hook(exports_, path, SDLM_HOOK_PARAMETER_RANGE, hooks_.parameter_range);
        hook(exports_, path, SDLM_HOOK_PARAMETER_CODE, hooks_.parameter_code);
        hook(exports_, path, SDLM_HOOK_QUERY_INT_G, hooks_.query_int_g);
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

library::~library() { dlclose(handle_); }

// A null answer becomes an empty string, since a std::string cannot be built from a null pointer.
// The result is a copy and stays usable after the library is closed.
std::string library::build_type() const {
    const char* text = exports_.get_build_type();
    return text ? text : "";
}

std::string library::compiler_name() const {
    const char* text = exports_.get_compiler_name();
    return text ? text : "";
}

// Position i in the result is model i of the library. A null name therefore still takes its place,
// as an empty string, or the later names would shift.
std::vector<std::string> library::model_names() const {
    std::vector<std::string> names;
    const int count = model_count();
    for (int i = 0; i < count; ++i) {
        const char* name = exports_.model_name(i);
        names.emplace_back(name ? name : "");
    }
    return names;
}

// Keeps the trailing slash, so a file name can be appended directly: "/opt/x/bin/tool" gives
// "/opt/x/bin/". Empty when the link cannot be read. readlink writes no terminating zero, hence
// the string built from its length.
std::string running_program_folder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "";
    const std::string executable(buffer, static_cast<std::size_t>(length));
    return executable.substr(0, executable.find_last_of('/') + 1);
}

// A library file found near the program wins over the SDLM_LIBRARY variable, which is read only
// when neither candidate exists. An empty variable counts as unset. The last resort is returned
// without a check that it exists.
std::string library::default_path() {
    const std::string folder = running_program_folder();
    if (!folder.empty()) {
        // A build tree keeps the tool and the library side by side; an install
        // tree keeps them in bin/ and lib/.
        for (const std::string& candidate :
             {folder + SDLM_LIBRARY_FILE_NAME, folder + SDLM_LIBRARY_DIRECTORY_FROM_TOOL + "/" + SDLM_LIBRARY_FILE_NAME}) {
            if (file_exists(candidate)) return candidate;
        }
    }
    if (const char* configured = std::getenv("SDLM_LIBRARY"); configured && *configured) return configured;
    return SDLM_LIBRARY_FILE_NAME;
}

}  // namespace sdlm
