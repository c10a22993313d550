/* A stand-in model library with one type, "dand": two inputs, one output, no
 * model logic.  It accepts only parameter names that start with 'P', so the
 * pin names of the tool's table are inconsistent with it.  When SDLM_FAKE_LOG
 * names a file, every call the host makes is appended to it, one per line,
 * with the number of the element it concerns (1 for the first created).
 * When SDLM_FAKE_PORTS is set, calculate() reads its two inputs and ports
 * that do not exist (answered 0 by a sound host), writes a + 2b + 1000 *
 * (sum of the answers from ports that do not exist) to its output, and then
 * writes 77 to output ports that do not exist (ignored by a sound host). */
#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include <sys_digital_logic_models/host_interface.h>

typedef struct fake_element {
    int number;
    sdlm_read_input_real_fn read;
    sdlm_write_output_real_fn write;
} fake_element;

static int created;

static void note(const char* what, sdlm_element_handle element, const char* detail) {
    const char* path = getenv("SDLM_FAKE_LOG");
    if (path == NULL || *path == '\0') return;
    FILE* log = fopen(path, "a");
    if (log == NULL) return;
    fprintf(log, "%s %d%s%s\n", what, element ? ((fake_element*)element)->number : 0, detail ? " " : "",
            detail ? detail : "");
    fclose(log);
}

int get_version(void) { return SDLM_INTERFACE_VERSION; }
const char* get_build_type(void) { return "Fake"; }
const char* get_compiler_name(void) { return "none"; }
int num_models_supported(void) { return 1; }
const char* model_name(int index) { return index == 0 ? "dand" : NULL; }

sdlm_element_handle get_element_handle(const char* name, bool use_args, int first, int second) {
    (void)use_args;
    (void)first;
    (void)second;
    const char* expected = "dand";
    for (; *name && *expected; ++name, ++expected) {
        if ((*name | 0x20) != *expected) return NULL;
    }
    if (*name != '\0' || *expected != '\0') return NULL;
    fake_element* element = malloc(sizeof *element);
    if (element == NULL) return NULL;
    element->number = ++created;
    element->read = NULL;
    element->write = NULL;
    note("create", element, NULL);
    return element;
}

void destroy_element(sdlm_element_handle element) {
    if (element == NULL) return;
    note("destroy", element, NULL);
    free(element);
}

static int inputs(sdlm_element_handle e) { note("num_inputs", e, NULL); return 2; }
static int outputs(sdlm_element_handle e) { note("num_outputs", e, NULL); return 1; }
static bool no(sdlm_element_handle e, const int* i) { (void)e; (void)i; return false; }
static int zero_type(sdlm_element_handle e, const int* i) { (void)e; (void)i; return 0; }
static double resistance(sdlm_element_handle e, const int* i) { (void)e; (void)i; return 5.0; }
static double read_port(const fake_element* e, int port) {
    const int sub_index = 0;
    return e->read(&port, &sub_index);
}
static void write_port(const fake_element* e, int port, double value) { e->write(&port, &value); }

static void use_ports(const fake_element* e) {
    if (e->read == NULL || e->write == NULL) return;
    const int missing[] = {2, 3, -1, 1 << 20};
    double answers = 0.0;
    for (size_t i = 0; i < sizeof missing / sizeof missing[0]; ++i) answers += read_port(e, missing[i]);
    write_port(e, 0, read_port(e, 0) + 2.0 * read_port(e, 1) + 1000.0 * answers);
    for (size_t i = 0; i < sizeof missing / sizeof missing[0]; ++i) write_port(e, missing[i] - 1, 77.0);
}

static int calculate(sdlm_element_handle e) {
    note("calculate", e, NULL);
    const char* ports = getenv("SDLM_FAKE_PORTS");
    if (ports != NULL && *ports != '\0') use_ports(e);
    return 0;
}
static int initialize(sdlm_element_handle e) { note("initialize", e, NULL); return 0; }
static int finalize(sdlm_element_handle e) { note("finalize", e, NULL); return 0; }
static void store(sdlm_element_handle e, int n, sdlm_generic_function f) {
    char number[16];
    fake_element* element = e;
    if (n == SDLM_CALLBACK_READ_INPUT_REAL) element->read = (sdlm_read_input_real_fn)f;
    if (n == SDLM_CALLBACK_WRITE_OUTPUT_REAL) element->write = (sdlm_write_output_real_fn)f;
    snprintf(number, sizeof number, "%d", n);
    note("store_callback", e, number);
}
static int set_parameter(sdlm_element_handle e, const char* name, double value) {
    (void)value;
    note("set_parameter", e, name);
    return name[0] == 'P' ? 0 : 1;
}
static const char* no_text(sdlm_element_handle e, const char* n) { (void)e; (void)n; return ""; }
static void never_called(void) {}

sdlm_generic_function get_model_hook_server(int index) {
    switch (index) {
        case SDLM_HOOK_NUM_INPUTS: return (sdlm_generic_function)inputs;
        case SDLM_HOOK_NUM_OUTPUTS: return (sdlm_generic_function)outputs;
        case SDLM_HOOK_INPUT_PORT_IS_COMPLEX:
        case SDLM_HOOK_OUTPUT_PORT_IS_COMPLEX: return (sdlm_generic_function)no;
        case SDLM_HOOK_INPUT_PORT_TYPE:
        case SDLM_HOOK_OUTPUT_PORT_TYPE: return (sdlm_generic_function)zero_type;
        case SDLM_HOOK_INPUT_RESISTANCE:
        case SDLM_HOOK_OUTPUT_RESISTANCE: return (sdlm_generic_function)resistance;
        case SDLM_HOOK_CALCULATE: return (sdlm_generic_function)calculate;
        case SDLM_HOOK_INITIALIZE: return (sdlm_generic_function)initialize;
        case SDLM_HOOK_FINALIZE: return (sdlm_generic_function)finalize;
        case SDLM_HOOK_STORE_CALLBACK: return (sdlm_generic_function)store;
        case SDLM_HOOK_SET_PARAMETER: return (sdlm_generic_function)set_parameter;
        case SDLM_HOOK_GET_STRING_PARAMETER:
        case SDLM_HOOK_PARAMETER_RANGE: return (sdlm_generic_function)no_text;
        default: return index >= 0 && index < SDLM_HOOK_COUNT ? never_called : NULL;
    }
}
