// The eight exported functions: the only symbols the shared object shows.
#include <sys_digital_logic_models/host_interface.h>

#include <type_traits>

#include "framework/system_model_base.hpp"
#include "plugin/hooks.hpp"
#include "plugin/registry.hpp"

// C linkage keeps each name unmangled so the host can look it up as written; default visibility
// exports it even when the build hides symbols.
#define SDLM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Static storage: the pointers handed to the host stay valid while the library is loaded, and the
// host must not free them.
constexpr char build_type[] = "Release";
constexpr char compiler_name[] = "msvc";
}  // namespace

SDLM_EXPORT int get_version(void) { return SDLM_INTERFACE_VERSION; }

SDLM_EXPORT const char* get_build_type(void) { return build_type; }

SDLM_EXPORT const char* get_compiler_name(void) { return compiler_name; }

SDLM_EXPORT int num_models_supported(void) { return kerno::tovar::registered_model_count(); }

SDLM_EXPORT const char* model_name(int index) { return kerno::tovar::registered_model_name(index); }

SDLM_EXPORT sdlm_element_handle get_element_handle(const char* name, bool use_args, int first_value,
                                                   int second_value) {
    return kerno::tovar::create_model(name, use_args, first_value, second_value);
}

// Ends the element's life: the handle must not be used or destroyed again. The cast is unchecked,
// so only a handle to a system_model_base may come in; a null one does nothing.
SDLM_EXPORT void destroy_element(sdlm_element_handle element) {
    delete static_cast<kerno::tovar::system_model_base*>(element);
}

// One pointer type serves every index, so the caller must convert the result to the hook's real
// signature before calling it.
SDLM_EXPORT sdlm_generic_function get_model_hook_server(int index) {
    return kerno::tovar::hook_address(index);
}

// The exports must have the types that the host header gives them.
static_assert(std::is_same_v<decltype(&get_version), sdlm_get_version_fn>);
// Types must match exactly: a changed parameter or return type, or noexcept on one side only,
// stops the build.
static_assert(std::is_same_v<decltype(&get_build_type), sdlm_get_build_type_fn>);
static_assert(std::is_same_v<decltype(&get_compiler_name), sdlm_get_compiler_name_fn>);
static_assert(std::is_same_v<decltype(&num_models_supported), sdlm_num_models_supported_fn>);
static_assert(std::is_same_v<decltype(&model_name), sdlm_model_name_fn>);
static_assert(std::is_same_v<decltype(&get_element_handle), sdlm_get_element_handle_fn>);
static_assert(std::is_same_v<decltype(&destroy_element), sdlm_destroy_element_fn>);
static_assert(std::is_same_v<decltype(&get_model_hook_server), sdlm_get_model_hook_server_fn>);
