/*
 * The host header used from strict C99: this program includes nothing of the
 * library but sys_digital_logic_models/host_interface.h, loads the library
 * named by argv[1], resolves every export with dlsym and calls each of them,
 * creates and destroys elements, fetches all 33 hooks and drives a gate
 * through its hooks with callbacks written in C.
 *
 * Exit status 0 when everything matches, 1 on any mismatch, 2 when the
 * library cannot be loaded.
 */
#define _POSIX_C_SOURCE 200809L

#include <sys_digital_logic_models/host_interface.h>

#include <dlfcn.h>
#include <float.h>
#include <stdio.h>
#include <string.h>

/* Loads the library, resolves its exports into typed pointers, and stops early if one is missing.
   It then checks the exports, collects the hooks into a table indexed by hook number, and uses
   that table to query, configure and step one gate. The gate calls back into the static functions
   here, which take its inputs from file-level variables and leave its output and call counts in
   others for main to check. Failed checks add to this counter, which decides the exit status at
   the end. */
static int failures = 0;

/* A failed check is counted and the run goes on, so one run can show several mismatches. The
   condition is evaluated exactly once, which matters because many conditions call a hook that
   changes the element. The do/while form makes the macro a single statement, usable in an if
   without braces. */
#define CHECK(condition)                                                        \
    do {                                                                        \
        if (!(condition)) {                                                     \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                         \
        }                                                                       \
    } while (0)

/* dlsym answers an object pointer; ISO C has no cast from it to a function
 * pointer, so the address is copied bytewise. */
static sdlm_generic_function resolve(void* library, const char* name) {
    void* address = dlsym(library, name);
    sdlm_generic_function function = NULL;
    if (address == NULL) {
        fprintf(stderr, "missing export %s\n", name);
        /* Counting instead of exiting lets main try all the names and list every missing export in
           one run. */
        ++failures;
        return NULL;
    }
    memcpy(&function, &address, sizeof function);
    return function;
}

/* The host side: two real inputs and one output. */
static double inputs[2];
/* An AND gives 0.0 or 1.0, so -1.0 shows that nothing has been written yet. */
static double output = -1.0;
static int writes = 0;
static int kind_calls = 0;

/* Every port is declared real, and each question is counted so that main can check how often the
   gate asks. */
static int input_kind(const int* port) {
    (void)port;
    ++kind_calls;
    return SDLM_INPUT_REAL;
}

/* The port and sub-index arrive by address. A port other than 0 or 1 reads as 0.0 rather than
   indexing past the array. */
static double read_real(const int* port, const int* sub_index) {
    CHECK(*sub_index == 0);
    return (*port == 0 || *port == 1) ? inputs[*port] : 0.0;
}

/* Gives the same real part as read_real with a zero imaginary part, so the two ways of reading
   agree on the value. */
static sdlm_complex read_complex(const int* port, const int* sub_index) {
    sdlm_complex value;
    (void)sub_index;
    value.real = (*port == 0 || *port == 1) ? inputs[*port] : 0.0;
    value.imag = 0.0;
    return value;
}

/* Copies the value during the call, so nothing depends on how long the pointer stays valid. */
static void write_real(const int* port, const double* value) {
    CHECK(*port == 0);
    output = *value;
    ++writes;
}

int main(int argc, char** argv) {
    void* library;
    sdlm_get_version_fn get_version;
    sdlm_get_build_type_fn get_build_type;
    sdlm_get_compiler_name_fn get_compiler_name;
    sdlm_num_models_supported_fn num_models_supported;
    sdlm_model_name_fn model_name;
    sdlm_get_element_handle_fn get_element_handle;
    sdlm_destroy_element_fn destroy_element;
    sdlm_get_model_hook_server_fn get_model_hook_server;
    sdlm_generic_function hook[SDLM_HOOK_COUNT];
    sdlm_element_handle element;
    int i;

    if (argc != 2) {
        fprintf(stderr, "usage: %s <library>\n", argv[0]);
        return 2;
    }
    /* RTLD_NOW binds all undefined functions at load, so an unresolved one fails here with a
       message and not in the middle of a check. RTLD_LOCAL keeps the library's symbols out of the
       global scope; they are reached through this handle. */
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }

    /* Each generic pointer is cast back to the export's own type before use; C allows the
       conversion between function pointer types, but a call must go through the right one. */
    get_version = (sdlm_get_version_fn)resolve(library, "get_version");
    get_build_type = (sdlm_get_build_type_fn)resolve(library, "get_build_type");
    get_compiler_name = (sdlm_get_compiler_name_fn)resolve(library, "get_compiler_name");
    num_models_supported = (sdlm_num_models_supported_fn)resolve(library, "num_models_supported");
    model_name = (sdlm_model_name_fn)resolve(library, "model_name");
    get_element_handle = (sdlm_get_element_handle_fn)resolve(library, "get_element_handle");
    destroy_element = (sdlm_destroy_element_fn)resolve(library, "destroy_element");
    get_model_hook_server = (sdlm_get_model_hook_server_fn)resolve(library, "get_model_hook_server");
    /* The checks below call these pointers without testing them, so a NULL among them has to end
       the run here. */
    if (failures != 0) return 1;

    CHECK(get_version() == SDLM_INTERFACE_VERSION);
    /* 262144 is 0x40000; the literal pins the number itself, which the comparison with the
       header's macro alone would not. */
    CHECK(get_version() == 262144);
    CHECK(strcmp(get_build_type(), "Release") == 0);
    CHECK(strcmp(get_compiler_name(), "msvc") == 0);
    /* Compares addresses, not characters: both calls must answer the same stored text. */
    CHECK(get_build_type() == get_build_type());
    CHECK(num_models_supported() == 13);
    CHECK(model_name(0) != NULL && strcmp(model_name(0), "dand") == 0);
    CHECK(model_name(12) != NULL && strcmp(model_name(12), "tbmux") == 0);
    /* With 13 models the valid indices are 0 to 12, so 13 and -1 are the nearest ones outside. */
    CHECK(model_name(13) == NULL);
    CHECK(model_name(-1) == NULL);

    for (i = 0; i < num_models_supported(); ++i) {
        const char* name = model_name(i);
        CHECK(name != NULL);
        if (name != NULL) {
            element = get_element_handle(name, false, 0, 0);
            CHECK(element != NULL);
            /* If creation failed this passes NULL, which destroy_element has to accept, as the
               direct call after the loop also checks. */
            destroy_element(element);
        }
    }
    CHECK(get_element_handle("and", true, 7, 9) == NULL);
    destroy_element(NULL);

    for (i = 0; i < SDLM_HOOK_COUNT; ++i) {
        hook[i] = get_model_hook_server(i);
        CHECK(hook[i] != NULL);
        /* A second request must answer the same address, so a host may fetch a hook once and keep
           it. */
        CHECK(get_model_hook_server(i) == hook[i]);
    }
    CHECK(get_model_hook_server(-1) == NULL);
    CHECK(get_model_hook_server(SDLM_HOOK_COUNT) == NULL);

    element = get_element_handle("DAND", true, 7, 9);
    CHECK(element != NULL);
    if (element != NULL) {
        /* The port hooks take the index by address, so these constants exist to be pointed at. */
        const int zero = 0;
        const int one = 1;
        double values[3] = {1.0, 2.0, 3.0};
        const char* text;
        int a;
        int b;

        CHECK(((sdlm_hook_port_count_fn)hook[SDLM_HOOK_NUM_INPUTS])(element) == 2);
        CHECK(((sdlm_hook_port_count_fn)hook[SDLM_HOOK_NUM_OUTPUTS])(element) == 1);
        CHECK(!((sdlm_hook_port_is_complex_fn)hook[SDLM_HOOK_INPUT_PORT_IS_COMPLEX])(element, &zero));
        CHECK(((sdlm_hook_port_type_fn)hook[SDLM_HOOK_INPUT_PORT_TYPE])(element, &one) == 0);
        /* An input resistance that has not been set reads as DBL_MAX, and the output resistance as
           0.0. */
        CHECK(((sdlm_hook_resistance_fn)hook[SDLM_HOOK_INPUT_RESISTANCE])(element, &one) == DBL_MAX);
        CHECK(((sdlm_hook_resistance_fn)hook[SDLM_HOOK_OUTPUT_RESISTANCE])(element, &zero) == 0.0);
        CHECK(((sdlm_hook_query_int_fn)hook[SDLM_HOOK_QUERY_INT_D])(element) == 1);
        CHECK(((sdlm_hook_query_real_fn)hook[SDLM_HOOK_QUERY_REAL])(element) == 0.0);
        CHECK(!((sdlm_hook_query_flag_fn)hook[SDLM_HOOK_QUERY_FLAG_A])(element));
        CHECK(((sdlm_hook_vector_operation_fn)hook[SDLM_HOOK_VECTOR_OPERATION])(element, values, 3, 0.5));
        /* The values must come back unchanged; scaling by 0.5, for example, would have left 0.5,
           1.0 and 1.5. */
        CHECK(values[0] == 1.0 && values[1] == 2.0 && values[2] == 3.0);
        CHECK(((sdlm_hook_vector_operation_fn)hook[SDLM_HOOK_VECTOR_OPERATION])(element, NULL, 0, 0.5));
        CHECK(((sdlm_hook_set_parameter_fn)hook[SDLM_HOOK_SET_PARAMETER])(element, "RIN1", 1000.0) ==
              SDLM_STATUS_ACCEPTED);
        CHECK(((sdlm_hook_set_parameter_fn)hook[SDLM_HOOK_SET_PARAMETER])(element, "RIN1", -1.0) ==
              SDLM_STATUS_OUT_OF_RANGE);
        CHECK(((sdlm_hook_set_parameter_fn)hook[SDLM_HOOK_SET_PARAMETER])(element, "rin1", 5.0) ==
              SDLM_STATUS_UNKNOWN);
        /* RIN1 belongs to input 0. The -1.0 was answered with the out-of-range status and is
           nevertheless the value in force, while the 5.0 under the lower-case name changed
           nothing: parameter names are case-sensitive, unlike the type name above. */
        CHECK(((sdlm_hook_resistance_fn)hook[SDLM_HOOK_INPUT_RESISTANCE])(element, &zero) == -1.0);
        text = ((sdlm_hook_text_query_fn)hook[SDLM_HOOK_PARAMETER_RANGE])(element, "RIN2");
        CHECK(text != NULL && strcmp(text, "[0,1.7976931348623157e+308]") == 0);
        text = ((sdlm_hook_text_query_fn)hook[SDLM_HOOK_GET_STRING_PARAMETER])(element, "RIN2");
        /* A parameter without a string value answers an empty text, not NULL. */
        CHECK(text != NULL && text[0] == '\0');
        CHECK(!((sdlm_hook_set_string_parameter_fn)hook[SDLM_HOOK_SET_STRING_PARAMETER])(element, "RIN1", "5"));
        CHECK(((sdlm_hook_parameter_code_fn)hook[SDLM_HOOK_PARAMETER_CODE])(element, "RIN1") == 16);

        /* Callbacks written in C, then the AND of the inputs. */
        ((sdlm_hook_store_callback_fn)hook[SDLM_HOOK_STORE_CALLBACK])(
            element, SDLM_CALLBACK_INPUT_KIND, (sdlm_generic_function)input_kind);
        ((sdlm_hook_store_callback_fn)hook[SDLM_HOOK_STORE_CALLBACK])(
            element, SDLM_CALLBACK_READ_INPUT_REAL, (sdlm_generic_function)read_real);
        ((sdlm_hook_store_callback_fn)hook[SDLM_HOOK_STORE_CALLBACK])(
            element, SDLM_CALLBACK_READ_INPUT_COMPLEX, (sdlm_generic_function)read_complex);
        ((sdlm_hook_store_callback_fn)hook[SDLM_HOOK_STORE_CALLBACK])(
            element, SDLM_CALLBACK_WRITE_OUTPUT_REAL, (sdlm_generic_function)write_real);
        for (a = 0; a < 2; ++a) {
            for (b = 0; b < 2; ++b) {
                /* The gate takes an input as true from 0.5 upwards. 0.49999999999999994 is the
                   largest double below 0.5 and must count as false, and so must -1.0, although it
                   is not zero. */
                inputs[0] = a ? 0.5 : 0.49999999999999994;
                inputs[1] = b ? 7.0 : -1.0;
                /* Reset before each step, so that a result left from the previous round cannot
                   pass for a new one. */
                output = -1.0;
                CHECK(((sdlm_hook_step_fn)hook[SDLM_HOOK_CALCULATE])(element) == 0);
                CHECK(output == ((a && b) ? 1.0 : 0.0));
            }
        }
        /* Four steps write the one output once each and ask the kind of two inputs each, 4 and 8
           calls. The counts are checked before initialize and finalize run, so they cover the
           calculate steps alone. */
        CHECK(writes == 4);
        CHECK(kind_calls == 8);
        CHECK(((sdlm_hook_step_fn)hook[SDLM_HOOK_INITIALIZE])(element) == 0);
        CHECK(((sdlm_hook_step_fn)hook[SDLM_HOOK_FINALIZE])(element) == 0);
        destroy_element(element);
    }

    /* The hooks and the element's code live in the library, so it is unloaded only after the last
       call into it. */
    dlclose(library);
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("C header test: all checks passed\n");
    return 0;
}
