/* A minimal C host: loads the library named by argv[1], lists its model
 * types, creates a dand, stores the callbacks the library reads and writes
 * through, steps it over the four input combinations and prints each output.
 * Exits 0 when every output is the AND of its inputs.
 *
 *   cc $(pkg-config --cflags sys_digital_logic_models) host.c \
 *      $(pkg-config --libs sys_digital_logic_models) -o host
 *   ./host "$(pkg-config --variable=library sys_digital_logic_models)"
 */
#include <dlfcn.h>
#include <stdio.h>

#include <sys_digital_logic_models/host_interface.h>

static double inputs[2];
static double output;

static int input_kind(const int* port) { (void)port; return SDLM_INPUT_REAL; }
static double read_real(const int* port, const int* sub_index) { (void)sub_index; return inputs[*port]; }
static void write_real(const int* port, const double* value) { if (*port == 0) output = *value; }

/* dlsym answers void*; C99 needs a copy to turn it into a function pointer. */
static void* symbol(void* library, const char* name) {
    void* address = dlsym(library, name);
    if (address == NULL) fprintf(stderr, "host: missing export %s\n", name);
    return address;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "host: %s\n", dlerror());
        return 1;
    }
    sdlm_num_models_supported_fn count;
    sdlm_model_name_fn model_name;
    sdlm_get_element_handle_fn create;
    sdlm_destroy_element_fn destroy;
    sdlm_get_model_hook_server_fn hook;
    void* found[5] = {symbol(library, "num_models_supported"), symbol(library, "model_name"),
                      symbol(library, "get_element_handle"), symbol(library, "destroy_element"),
                      symbol(library, "get_model_hook_server")};
    for (int i = 0; i < 5; ++i) {
        if (found[i] == NULL) return 1;
    }
    *(void**)&count = found[0];
    *(void**)&model_name = found[1];
    *(void**)&create = found[2];
    *(void**)&destroy = found[3];
    *(void**)&hook = found[4];

    printf("types:");
    for (int i = 0; i < count(); ++i) printf(" %s", model_name(i));
    printf("\n");

    sdlm_element_handle gate = create("dand", false, 0, 0);
    if (gate == NULL) {
        fprintf(stderr, "host: the library makes no dand\n");
        return 1;
    }
    sdlm_hook_store_callback_fn store = (sdlm_hook_store_callback_fn)hook(SDLM_HOOK_STORE_CALLBACK);
    sdlm_hook_step_fn initialize = (sdlm_hook_step_fn)hook(SDLM_HOOK_INITIALIZE);
    sdlm_hook_step_fn calculate = (sdlm_hook_step_fn)hook(SDLM_HOOK_CALCULATE);
    store(gate, SDLM_CALLBACK_INPUT_KIND, (sdlm_generic_function)input_kind);
    store(gate, SDLM_CALLBACK_READ_INPUT_REAL, (sdlm_generic_function)read_real);
    store(gate, SDLM_CALLBACK_WRITE_OUTPUT_REAL, (sdlm_generic_function)write_real);
    initialize(gate);

    int wrong = 0;
    for (int step = 0; step < 4; ++step) {
        inputs[0] = step & 1;
        inputs[1] = (step >> 1) & 1;
        calculate(gate);
        printf("step %d: A=%g B=%g Y=%g\n", step, inputs[0], inputs[1], output);
        if (output != (double)(step == 3)) wrong = 1;
    }
    destroy(gate);
    dlclose(library);
    return wrong;
}
