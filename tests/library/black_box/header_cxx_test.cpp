// The host header compiles as C++ on its own (it is included first, before
// anything else) and gives the numbers and types
// that hosts rely on.
#include <sys_digital_logic_models/host_interface.h>

#include <gtest/gtest.h>

#include <type_traits>

static_assert(SDLM_INTERFACE_VERSION == 0x40000, "interface version");
static_assert(SDLM_HOOK_COUNT == 33, "33 hooks");
static_assert(SDLM_CALLBACK_COUNT == 29, "29 callbacks");
static_assert(SDLM_HOOK_NUM_INPUTS == 0 && SDLM_HOOK_CALCULATE == 17 && SDLM_HOOK_STORE_CALLBACK == 24 &&
                  SDLM_HOOK_SET_PARAMETER == 28 && SDLM_HOOK_PARAMETER_RANGE == 30 && SDLM_HOOK_QUERY_INT_G == 32,
              "hook numbers");
static_assert(SDLM_CALLBACK_READ_INPUT_COMPLEX == 0 && SDLM_CALLBACK_READ_INPUT_REAL == 1 &&
                  SDLM_CALLBACK_READ_INPUT_FIXED == 2 && SDLM_CALLBACK_WRITE_OUTPUT_REAL == 3 &&
                  SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_A == 6 && SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_A == 8 &&
                  SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_B == 9 && SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_B == 11 &&
                  SDLM_CALLBACK_INPUT_KIND == 18 && SDLM_CALLBACK_INPUT_QUALIFIES == 19,
              "callback numbers");
static_assert(SDLM_STATUS_ACCEPTED == 0 && SDLM_STATUS_UNKNOWN == 1 && SDLM_STATUS_OUT_OF_RANGE == 2, "statuses");
static_assert(std::is_same_v<sdlm_element_handle, void*>, "handle");
static_assert(std::is_same_v<sdlm_get_element_handle_fn, void* (*)(const char*, bool, int, int)>, "creation");
static_assert(std::is_same_v<sdlm_hook_set_parameter_fn, int (*)(void*, const char*, double)>, "hook 28");
static_assert(std::is_same_v<sdlm_hook_text_query_fn, const char* (*)(void*, const char*)>, "hooks 29, 30");
static_assert(std::is_same_v<sdlm_hook_store_callback_fn, void (*)(void*, int, void (*)(void))>, "hook 24");
static_assert(std::is_same_v<sdlm_read_input_fixed_fn,
                             double (*)(const int*, const int*, int*, int*, int*, int*, int*)>,
              "callback 2");
static_assert(sizeof(sdlm_complex) == 2 * sizeof(double), "complex pair");

TEST(HeaderAsCxx, CompilesAndNamesTheLibraryFile) {
    EXPECT_STREQ(SDLM_LIBRARY_FILE_NAME, "libsys_digital_logic_models.so");
}
