// The host header compiles as C++ on its own (it is included first, before
// anything else) and gives the types that hosts rely on.
#include <sys_digital_logic_models/host_interface.h>

#include <gtest/gtest.h>

#include <type_traits>

// The signatures that hosts compile their calls against (the numbers the
// header defines are held to the library's behaviour by the tests that call
// through them).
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
