/* A library with the eight exports and one more: the exported-symbol check
 * must reject it (test spine.exported_symbols_check_rejects_extra). */
#define PROBE_EXPORT __attribute__((visibility("default")))

PROBE_EXPORT int get_version(void) { return 262144; }
PROBE_EXPORT const char* get_build_type(void) { return "Release"; }
PROBE_EXPORT const char* get_compiler_name(void) { return "msvc"; }
PROBE_EXPORT int num_models_supported(void) { return 0; }
PROBE_EXPORT const char* model_name(int index) { return index == 0 ? "" : 0; }
PROBE_EXPORT void* get_element_handle(const char* name, _Bool use_args, int a, int b) {
    (void)name; (void)use_args; (void)a; (void)b;
    return 0;
}
PROBE_EXPORT void destroy_element(void* element) { (void)element; }
PROBE_EXPORT void (*get_model_hook_server(int index))(void) { (void)index; return 0; }
PROBE_EXPORT int extra_probe_symbol(void) { return 1; }
