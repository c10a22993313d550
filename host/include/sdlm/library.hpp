// Loading libsys_digital_logic_models.so (or any library of the same
// interface) and resolving its eight exports and 33 hooks once.
#pragma once

#include <sys_digital_logic_models/host_interface.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sdlm {

// A load, export, version or creation failure; what() names the file or type
// and the reason.
class library_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder of the running program, ending in '/', or "" where the system
// does not say.  A build tree keeps sdlm beside what it loads and packs; an
// install tree finds them from bin/.
std::string running_program_folder();

struct exports {
    sdlm_get_version_fn get_version;
    sdlm_get_build_type_fn get_build_type;
    sdlm_get_compiler_name_fn get_compiler_name;
    sdlm_num_models_supported_fn num_models_supported;
    sdlm_model_name_fn model_name;
    sdlm_get_element_handle_fn get_element_handle;
    sdlm_destroy_element_fn destroy_element;
    sdlm_get_model_hook_server_fn get_model_hook_server;
};

// The hooks by their numbers, cast to their types.
struct hooks {
    sdlm_hook_port_count_fn num_inputs;                             // 0
    sdlm_hook_port_count_fn num_outputs;                            // 1
    sdlm_hook_port_is_complex_fn input_port_is_complex;             // 2
    sdlm_hook_port_is_complex_fn output_port_is_complex;            // 3
    sdlm_hook_port_type_fn input_port_type;                         // 4
    sdlm_hook_port_type_fn output_port_type;                        // 5
    sdlm_hook_resistance_fn input_resistance;                       // 6
    sdlm_hook_resistance_fn output_resistance;                      // 7
    sdlm_hook_action_fn host_notify;                                // 8
    sdlm_hook_query_int_fn query_int_a;                             // 9
    sdlm_hook_query_int_fn query_int_c;                             // 10
    sdlm_hook_query_int_fn query_int_b;                             // 11
    sdlm_hook_query_real_fn query_real;                             // 12
    sdlm_hook_action_fn propagate_attribute_a;                      // 13
    sdlm_hook_action_fn propagate_attribute_b;                      // 14
    sdlm_hook_query_flag_fn query_flag_b;                           // 15
    sdlm_hook_query_flag_fn query_flag_a;                           // 16
    sdlm_hook_step_fn calculate;                                    // 17
    sdlm_hook_named_operation_fn named_operation;                   // 18
    sdlm_hook_step_fn initialize;                                   // 19
    sdlm_hook_step_fn finalize;                                     // 20
    sdlm_hook_vector_operation_fn vector_operation;                 // 21
    sdlm_hook_query_int_fn query_int_d;                             // 22
    sdlm_hook_query_int_fn query_int_e;                             // 23
    sdlm_hook_store_callback_fn store_callback;                     // 24
    sdlm_hook_set_double_vector_element_fn set_double_vector_element;  // 25
    sdlm_hook_set_string_vector_element_fn set_string_vector_element;  // 26
    sdlm_hook_set_string_parameter_fn set_string_parameter;         // 27
    sdlm_hook_set_parameter_fn set_parameter;                       // 28
    sdlm_hook_text_query_fn get_string_parameter;                   // 29
    sdlm_hook_text_query_fn parameter_range;                        // 30
    sdlm_hook_parameter_code_fn parameter_code;                     // 31
    sdlm_hook_query_int_fn query_int_g;                             // 32
};

class library {
public:
    // dlopen(RTLD_NOW | RTLD_LOCAL); throws library_error naming the path and
    // the loader's reason, a missing export or hook, or a wrong version.
    explicit library(const std::string& path);
    ~library();
    library(const library&) = delete;
    library& operator=(const library&) = delete;

    const std::string& path() const { return path_; }
    const sdlm::exports& exports() const { return exports_; }
    const sdlm::hooks& hooks() const { return hooks_; }

    int version() const { return exports_.get_version(); }
    std::string build_type() const;
    std::string compiler_name() const;
    int model_count() const { return exports_.num_models_supported(); }
    std::vector<std::string> model_names() const;

    // The library next to the running executable (a build tree) or in the
    // lib/ folder of its install tree (bin/../lib) if it exists, else the
    // SDLM_LIBRARY environment variable, else the file name alone (left to
    // the loader's search path).
    static std::string default_path();

private:
    std::string path_;
    void* handle_ = nullptr;
    sdlm::exports exports_{};
    sdlm::hooks hooks_{};
};

}  // namespace sdlm
