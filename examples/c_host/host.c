/* A host in plain C99: loads the library, lists its model types and runs a
 * divide-by-4 counter ("divn", N = 4) on a clock for 16 steps.
 * Usage: host PATH/libsys_digital_logic_models.so */
#define _POSIX_C_SOURCE 200809L

#include <sys_digital_logic_models/host_interface.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* Callbacks get no context pointer: this host drives one element and keeps
 * its input and output here. */
static double clock_input;
static double divided_output;

static int input_kind(const int* port) { (void)port; return SDLM_INPUT_REAL; }
static double read_input_real(const int* port, const int* sub_index) {
    (void)port; (void)sub_index;
    return clock_input;
}
static void write_output_real(const int* port, const double* value) {
    if (*port == 0) divided_output = *value;
}

/* ISO C has no cast from dlsym's object pointer to a function pointer:
 * the address is copied bytewise. */
static sdlm_generic_function resolve(void* library, const char* name) {
    void* address = dlsym(library, name);
    sdlm_generic_function function = NULL;
    if (address == NULL) fprintf(stderr, "host: no export %s\n", name);
    else memcpy(&function, &address, sizeof function);
    return function;
}

int main(int argc, char** argv) {
    void* library;
    sdlm_num_models_supported_fn num_models;
    sdlm_model_name_fn model_name;
    sdlm_get_element_handle_fn create;
    sdlm_destroy_element_fn destroy;
    sdlm_get_model_hook_server_fn hook;
    sdlm_element_handle divider;
    int i, step;

    /* Load. */
    if (argc != 2) { fprintf(stderr, "usage: host LIBRARY\n"); return 2; }
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) { fprintf(stderr, "host: %s\n", dlerror()); return 2; }
    num_models = (sdlm_num_models_supported_fn)resolve(library, "num_models_supported");
    model_name = (sdlm_model_name_fn)resolve(library, "model_name");
    create = (sdlm_get_element_handle_fn)resolve(library, "get_element_handle");
    destroy = (sdlm_destroy_element_fn)resolve(library, "destroy_element");
    hook = (sdlm_get_model_hook_server_fn)resolve(library, "get_model_hook_server");
    if (!num_models || !model_name || !create || !destroy || !hook) return 2;

    /* List. */
    printf("types:");
    for (i = 0; i < num_models(); ++i) printf(" %s", model_name(i));
    printf("\n");

    /* Create, by name in any ASCII letter case. */
    divider = create("DIVN", false, 0, 0);
    if (divider == NULL) { fprintf(stderr, "host: no type divn\n"); return 1; }

    /* Store the callbacks that calculate() uses. */
    ((sdlm_hook_store_callback_fn)hook(SDLM_HOOK_STORE_CALLBACK))(
        divider, SDLM_CALLBACK_INPUT_KIND, (sdlm_generic_function)input_kind);
    ((sdlm_hook_store_callback_fn)hook(SDLM_HOOK_STORE_CALLBACK))(
        divider, SDLM_CALLBACK_READ_INPUT_REAL, (sdlm_generic_function)read_input_real);
    ((sdlm_hook_store_callback_fn)hook(SDLM_HOOK_STORE_CALLBACK))(
        divider, SDLM_CALLBACK_WRITE_OUTPUT_REAL, (sdlm_generic_function)write_output_real);

    /* Set parameters: status 0 accepted, 1 unknown name, 2 out of range. */
    if (((sdlm_hook_set_parameter_fn)hook(SDLM_HOOK_SET_PARAMETER))(divider, "N", 4.0) !=
        SDLM_STATUS_ACCEPTED) {
        fprintf(stderr, "host: N refused\n");
        return 1;
    }
    printf("N range: %s\n", ((sdlm_hook_text_query_fn)hook(SDLM_HOOK_PARAMETER_RANGE))(divider, "N"));

    /* Initialise, step with the clock high at every even step, finalise. */
    ((sdlm_hook_step_fn)hook(SDLM_HOOK_INITIALIZE))(divider);
    printf("output:");
    for (step = 0; step < 16; ++step) {
        clock_input = step % 2 == 0 ? 1.0 : 0.0;
        ((sdlm_hook_step_fn)hook(SDLM_HOOK_CALCULATE))(divider);
        printf(" %g", divided_output);
    }
    printf("\n");
    ((sdlm_hook_step_fn)hook(SDLM_HOOK_FINALIZE))(divider);

    /* Destroy, then unload. */
    destroy(divider);
    dlclose(library);
    return 0;
}
