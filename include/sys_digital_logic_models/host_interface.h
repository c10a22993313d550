/*
 * host_interface.h - the C surface of libsys_digital_logic_models.so.
 *
 * A host loads the library with the dynamic loader, resolves the eight
 * exported functions below by name, fetches the 33 hook functions with
 * get_model_hook_server() and stores up to 29 callbacks per element with
 * hook 24.  Plain C (C99 and later); usable from C++ unchanged.
 *
 * General rules that every function below relies on:
 *  - An element handle is what get_element_handle() returned and
 *    destroy_element() has not yet deleted.  Hooks never check it.
 *  - Name and text arguments are non-null, NUL-terminated 8-bit strings of
 *    any length and any bytes.  The library copies what it keeps; the host
 *    may free them on return.
 *  - Index arguments are addresses of 0-based 32-bit signed ints; the
 *    library only reads them during the call.  Any int value is answered
 *    (an index without a port gets the answer stated at the hook).
 *  - Calls on one element must not overlap.  Different elements may be
 *    driven from different threads; the callbacks that a hook leads to are
 *    called on the thread that called the hook, during that hook.
 *  - Results never depend on the locale.  A host may call
 *    setlocale(LC_ALL, ""), std::locale::global or uselocale with any
 *    locale, before loading the library or at any time after: type names
 *    still match by ASCII letter case only (A-Z to a-z, every other byte
 *    as it is), and every number in a text the library makes (hooks 29 and
 *    30) is written as the "C" locale writes it, byte for byte.
 *  - Nothing throws on purpose.  Only the runtime's out-of-memory exception
 *    (std::bad_alloc) can leave a function, and it leaves the element as
 *    it was before the call: whatever may fail is built before anything is
 *    stored.  It can leave get_element_handle (nothing is created) and the
 *    hooks that take or give names, texts or vectors (18, 21, 25 to 31;
 *    the first hook 28 or 30 on an element of a type also builds the
 *    type's parameter table).  calculate (17), initialize (19), finalize
 *    (20) and the callback, port and resistance hooks never allocate.
 *    A C host cannot catch a C++ exception: one that reaches it ends the
 *    process (std::terminate), so a C host treats memory exhaustion as
 *    fatal.  A C++ host may catch std::bad_alloc around the call and go on
 *    using the element.
 *
 * Thread rules.  Each function type below carries one tag:
 *  [any thread]        callable from any thread at any time, concurrently
 *                      with any other call, once the library is loaded;
 *  [any thread, one call at a time per element]
 *                      callable from any thread, but calls on one element
 *                      (all hooks and destroy_element) must not overlap;
 *                      calls on different elements may run at once;
 *  [the calling thread, during the hook]
 *                      a host callback: the library calls it only on the
 *                      thread that called the hook, before the hook returns.
 */
#ifndef SYS_DIGITAL_LOGIC_MODELS_HOST_INTERFACE_H
#define SYS_DIGITAL_LOGIC_MODELS_HOST_INTERFACE_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version that get_version() answers: 0x40000. */
#define SDLM_INTERFACE_VERSION 262144

/* Shared object file name. */
#define SDLM_LIBRARY_FILE_NAME "libsys_digital_logic_models.so"

/* The address of an element (a model instance); opaque to the host. */
typedef void* sdlm_element_handle;

/* ------------------------------------------------------------------ */
/* Exported functions, resolved by these exact names.                  */
/* ------------------------------------------------------------------ */

/* Always SDLM_INTERFACE_VERSION.  [any thread] */
typedef int (*sdlm_get_version_fn)(void);

/* Static texts ("Release" and "msvc"): owned by the library, valid while it
 * is loaded, the same pointer on every call.  Never free them.
 * [any thread] */
typedef const char* (*sdlm_get_build_type_fn)(void);
typedef const char* (*sdlm_get_compiler_name_fn)(void);

/* Number of model types (13).  [any thread] */
typedef int (*sdlm_num_models_supported_fn)(void);

/* Type name of index 0..count-1 in lower case, in byte-wise key order.
 * The text belongs to the library and stays valid while it is loaded.
 * Any other index, negative ones included, answers NULL.  [any thread] */
typedef const char* (*sdlm_model_name_fn)(int index);

/* Creates a new element of the named type; the name is matched exactly
 * apart from ASCII letter case ("DAND" and "dAnD" make a dand, "dand " and
 * "and" make nothing).  use_args, first_value and second_value only matter
 * for types created with arguments, of which this library has none.
 * Returns NULL for an unknown name.  The host owns the element until it
 * passes it to destroy_element().  [any thread] */
typedef sdlm_element_handle (*sdlm_get_element_handle_fn)(const char* name, bool use_args,
                                                           int first_value, int second_value);

/* Destroys an element and frees its memory, at any point of its life (no
 * finalize() is needed first); NULL does nothing.  The handle is invalid
 * afterwards.  [any thread, one call at a time per element] */
typedef void (*sdlm_destroy_element_fn)(sdlm_element_handle element);

/* Address of hook 0..32 (SDLM_HOOK_*), the same on every call; NULL for any
 * other index.  Cast it to the hook's type below before calling it.
 * [any thread] */
typedef void (*sdlm_generic_function)(void);
typedef sdlm_generic_function (*sdlm_get_model_hook_server_fn)(int index);

/* ------------------------------------------------------------------ */
/* Hook numbers and their function types.                              */
/* ------------------------------------------------------------------ */

enum sdlm_hook_number {
    SDLM_HOOK_NUM_INPUTS = 0,
    SDLM_HOOK_NUM_OUTPUTS = 1,
    SDLM_HOOK_INPUT_PORT_IS_COMPLEX = 2,
    SDLM_HOOK_OUTPUT_PORT_IS_COMPLEX = 3,
    SDLM_HOOK_INPUT_PORT_TYPE = 4,
    SDLM_HOOK_OUTPUT_PORT_TYPE = 5,
    SDLM_HOOK_INPUT_RESISTANCE = 6,
    SDLM_HOOK_OUTPUT_RESISTANCE = 7,
    SDLM_HOOK_HOST_NOTIFY = 8,
    SDLM_HOOK_QUERY_INT_A = 9,
    SDLM_HOOK_QUERY_INT_C = 10,
    SDLM_HOOK_QUERY_INT_B = 11,
    SDLM_HOOK_QUERY_REAL = 12,
    SDLM_HOOK_PROPAGATE_ATTRIBUTE_A = 13,
    SDLM_HOOK_PROPAGATE_ATTRIBUTE_B = 14,
    SDLM_HOOK_QUERY_FLAG_B = 15,
    SDLM_HOOK_QUERY_FLAG_A = 16,
    SDLM_HOOK_CALCULATE = 17,
    SDLM_HOOK_NAMED_OPERATION = 18,
    SDLM_HOOK_INITIALIZE = 19,
    SDLM_HOOK_FINALIZE = 20,
    SDLM_HOOK_VECTOR_OPERATION = 21,
    SDLM_HOOK_QUERY_INT_D = 22,
    SDLM_HOOK_QUERY_INT_E = 23,
    SDLM_HOOK_STORE_CALLBACK = 24,
    SDLM_HOOK_SET_DOUBLE_VECTOR_ELEMENT = 25,
    SDLM_HOOK_SET_STRING_VECTOR_ELEMENT = 26,
    SDLM_HOOK_SET_STRING_PARAMETER = 27,
    SDLM_HOOK_SET_PARAMETER = 28,
    SDLM_HOOK_GET_STRING_PARAMETER = 29,
    SDLM_HOOK_PARAMETER_RANGE = 30,
    SDLM_HOOK_PARAMETER_CODE = 31,
    SDLM_HOOK_QUERY_INT_G = 32,
    SDLM_HOOK_COUNT = 33
};

/* Hooks 0, 1: number of input / output ports of the element.
 * [any thread, one call at a time per element] */
typedef int (*sdlm_hook_port_count_fn)(sdlm_element_handle element);

/* Hooks 2, 3: whether a port carries complex values (false for every port of
 * this library; false for an index without a port).
 * [any thread, one call at a time per element] */
typedef bool (*sdlm_hook_port_is_complex_fn)(sdlm_element_handle element, const int* index);

/* Hooks 4, 5: type code of a port (0 = real for every port of this library;
 * 0 for an index without a port).
 * [any thread, one call at a time per element] */
typedef int (*sdlm_hook_port_type_fn)(sdlm_element_handle element, const int* index);

/* Hooks 6, 7: resistance of the pin of a port.  Models with one port on a
 * side answer that pin's value for every index; models with several answer
 * 0 for an index without a pin.
 * [any thread, one call at a time per element] */
typedef double (*sdlm_hook_resistance_fn)(sdlm_element_handle element, const int* index);

/* Hook 8: does nothing here.
 * Hooks 13 and 14: pass attribute A (read with callback 6, written with
 * callback 8) or attribute B (callbacks 9 and 11) from the inputs to the
 * outputs.  The value passed is the attribute of the first input, in port
 * order, whose attribute is not 0.0 and that qualifies (callback 19
 * answers true); callback 19 is asked only for inputs whose attribute is
 * not 0.0 (a NaN is not 0.0), and no input after the first such one is
 * read.  With no such input the value is 0.0.  The value is then written
 * to every output, in port order.  A read callback that was never stored
 * reads as 0.0, a missing callback 19 answers false, and a missing write
 * is skipped.
 * [any thread, one call at a time per element] */
typedef void (*sdlm_hook_action_fn)(sdlm_element_handle element);

/* Hooks 9, 10, 11, 22, 23, 32: integer queries (0, 0, 0, 1, 1, 0 here).
 * [any thread, one call at a time per element] */
typedef int (*sdlm_hook_query_int_fn)(sdlm_element_handle element);

/* Hook 12: real query (0.0 here).  [any thread, one call at a time per element] */
typedef double (*sdlm_hook_query_real_fn)(sdlm_element_handle element);

/* Hooks 15, 16: flag queries (false here).
 * [any thread, one call at a time per element] */
typedef bool (*sdlm_hook_query_flag_fn)(sdlm_element_handle element);

/* Hooks 17, 19, 20: calculate one step, initialize before a run, finalize
 * after it.  Answer 0.  Any order and any number of calls is defined:
 *  - calculate() before initialize() runs from the constructor's state
 *    (2147483647 in every state field, written as 2147483647.0 while held;
 *    so the first step sees no clock edge);
 *  - initialize() resets the run state (and builds the lfsr register anew)
 *    each time, so a repeated initialize() restarts the run;
 *  - finalize() releases the lfsr register and changes nothing else; it may
 *    come first or be repeated, and a later initialize() starts afresh;
 *  - the lfsr without a register (before initialize() or after finalize())
 *    runs as a register of length 0: every rising edge outputs 0.
 * calculate() reads inputs and writes outputs only through the stored
 * callbacks.  Callbacks may be stored, replaced or forgotten at any time
 * between calls, before or after initialize(); each call uses those stored
 * when it runs.  A missing callback is never an error: callback 18 reads as
 * kind 0 (real), callbacks 0, 1 and 2 read 0.0 (callback 2 with the five
 * format ints left at 0, by which the value is then quantised), and a
 * missing write callback skips the write while the step's state advances
 * all the same.  None of the three allocates.
 * [any thread, one call at a time per element] */
typedef int (*sdlm_hook_step_fn)(sdlm_element_handle element);

/* Hook 18: named operation; name and 13 pointer-sized values that are
 * passed on unread.  Does nothing in this library.
 * [any thread, one call at a time per element] */
typedef void (*sdlm_hook_named_operation_fn)(sdlm_element_handle element, const char* name,
                                             void* v1, void* v2, void* v3, void* v4, void* v5,
                                             void* v6, void* v7, void* v8, void* v9, void* v10,
                                             void* v11, void* v12, void* v13);

/* Hook 21: vector operation on count doubles (count >= 0; values may be
 * NULL when count is 0).  On true the first count values are replaced by
 * the operation's vector (never more than it holds); on false they are
 * untouched.  Answers true and changes nothing in this library.
 * [any thread, one call at a time per element] */
typedef bool (*sdlm_hook_vector_operation_fn)(sdlm_element_handle element, double* values,
                                              int count, double x);

/* Hook 24: stores callback number 0..28 (SDLM_CALLBACK_*) in the element,
 * replacing an earlier one; any other number does nothing.  NULL forgets a
 * callback.  Any subset may be stored (hooks 13, 14, 17 say what a missing
 * one does).  The function must stay callable while the element lives.
 * [any thread, one call at a time per element] */
typedef void (*sdlm_hook_store_callback_fn)(sdlm_element_handle element, int number,
                                            sdlm_generic_function callback);

/* Hook 25: sets element *index of the double vector parameter name, or
 * appends when *index is negative or beyond its end.  Always true; this
 * library has no vector parameters, so nothing changes.
 * [any thread, one call at a time per element] */
typedef bool (*sdlm_hook_set_double_vector_element_fn)(sdlm_element_handle element,
                                                       const char* name, const double* value,
                                                       const int* index);

/* Hook 26: as hook 25 for a string vector parameter; always true.
 * [any thread, one call at a time per element] */
typedef bool (*sdlm_hook_set_string_vector_element_fn)(sdlm_element_handle element,
                                                       const char* name, const char* text,
                                                       const int* index);

/* Hook 27: sets a text parameter; false (nothing changed) for every model of
 * this library.  [any thread, one call at a time per element] */
typedef bool (*sdlm_hook_set_string_parameter_fn)(sdlm_element_handle element, const char* name,
                                                  const char* value);

/* Hook 28: sets a numeric parameter, pin resistance or state by exact,
 * case-sensitive name.  SDLM_STATUS_ACCEPTED: stored; SDLM_STATUS_UNKNOWN:
 * name not recognised, nothing stored; SDLM_STATUS_OUT_OF_RANGE: stored all
 * the same, but outside the range that hook 30 reports.  Any double is
 * allowed (NaN and infinities give status 2 where a range exists).  When
 * memory runs out (a C++ host sees std::bad_alloc) nothing is stored.
 * [any thread, one call at a time per element] */
typedef int (*sdlm_hook_set_parameter_fn)(sdlm_element_handle element, const char* name,
                                          double value);

/* Hooks 29, 30: text queries.  Hook 29 answers "" here; hook 30 answers the
 * range of a parameter in interval notation, e.g. "[0,1.7976931348623157e+308]",
 * or "" for a name without a range.  Never NULL.  The text is owned by the
 * library, kept per hook and per calling thread, and stays valid until the
 * same hook is called again on the same thread (or the thread ends).  While
 * a thread that has called hook 29 or 30 is alive, dlclose() does not unload
 * the library; its texts are freed when the thread ends.  The numbers in
 * the texts are the same bytes in every locale: 17 significant digits as
 * printf("%.17g") writes them in the "C" locale, "inf", "nan".
 * [any thread, one call at a time per element] */
typedef const char* (*sdlm_hook_text_query_fn)(sdlm_element_handle element, const char* name);

/* Hook 31: parameter code; 16 for every name here.
 * [any thread, one call at a time per element] */
typedef int (*sdlm_hook_parameter_code_fn)(sdlm_element_handle element, const char* name);

enum sdlm_parameter_status {
    SDLM_STATUS_ACCEPTED = 0,
    SDLM_STATUS_UNKNOWN = 1,
    SDLM_STATUS_OUT_OF_RANGE = 2
};

/* ------------------------------------------------------------------ */
/* Host callbacks: numbers and the types of the ten the library calls.  */
/* Callbacks get no context pointer: a host that serves several        */
/* elements finds the element from the hook call in progress on the    */
/* calling thread.  port and sub_index point to ints valid for the     */
/* call; sub_index is always 0 here.  value pointers are valid for the  */
/* call only.  Every callback:                                        */
/* [the calling thread, during the hook].                              */
/* ------------------------------------------------------------------ */

enum sdlm_callback_number {
    SDLM_CALLBACK_READ_INPUT_COMPLEX = 0,
    SDLM_CALLBACK_READ_INPUT_REAL = 1,
    SDLM_CALLBACK_READ_INPUT_FIXED = 2,
    SDLM_CALLBACK_WRITE_OUTPUT_REAL = 3,
    SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_A = 6,
    SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_A = 8,
    SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_B = 9,
    SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_B = 11,
    SDLM_CALLBACK_INPUT_KIND = 18,
    SDLM_CALLBACK_INPUT_QUALIFIES = 19,
    SDLM_CALLBACK_COUNT = 29
};

/* Input kinds that callback 18 answers. */
enum sdlm_input_kind {
    SDLM_INPUT_REAL = 0,
    SDLM_INPUT_COMPLEX = 1,
    SDLM_INPUT_FIXED_POINT = 2 /* any value other than 0 and 1 */
};

/* A complex input value, returned by value from callback 0. */
typedef struct sdlm_complex {
    double real;
    double imag;
} sdlm_complex;

/* Callback 0: complex value of input *port; the models use the real part.
 * Asked when callback 18 answered not 0 and then 1.
 * [the calling thread, during the hook] */
typedef sdlm_complex (*sdlm_read_input_complex_fn)(const int* port, const int* sub_index);

/* Callback 1: real value of input *port.  Asked when callback 18 answered 0.
 * [the calling thread, during the hook] */
typedef double (*sdlm_read_input_real_fn)(const int* port, const int* sub_index);

/* Callback 2: fixed-point input *port: the value, with the format written to
 * the five ints (each set to 0 before the call): word length, fraction
 * length, overflow mode (0 wrap, 1 saturate, other: zero), rounding mode
 * (0 floor, 1 nearest with ties up, 2 toward zero, other: floor) and
 * signedness (0 signed, 1 unsigned, other: range [0, 0]).  Any ints are
 * accepted; the library quantises the value by them, and the models
 * compare the quantised number (stored integer / 2^fraction length) with
 * 0.5.  Asked when callback 18 answered not 0 and then not 1.
 *
 * Overflow is decided first, on the value as given, and rounding applies
 * only to a value within the range; the two never apply together.
 *  1. Range: signed [-2^(w-f-1), 2^(w-f-1) - 2^-f], unsigned
 *     [0, 2^(w-f) - 2^-f] (w word length, f fraction length).
 *  2. Within it (a NaN counts as within): s = value * 2^f, rounded by the
 *     rounding mode.  w 8, f 4, signed, value -1.03: s = -16.48, stored
 *     -17 (floor), -16 (nearest), -16 (toward zero).
 *  3. Outside it: s = value * 2^f, NOT rounded, then the overflow mode on
 *     the integer range [-2^(w-1), 2^(w-1) - 1] (unsigned [0, 2^w - 1]).
 *     With w 8, f 0, signed and the value 130:
 *       wrap (0):     130 - 256 = -126 (the step 2^w is taken as often as
 *                     needed; 127.6 wraps to -128.4, unrounded);
 *       saturate (1): 127, the nearest end (-130 saturates to -128);
 *       zero (2):     0.
 * [the calling thread, during the hook] */
typedef double (*sdlm_read_input_fixed_fn)(const int* port, const int* sub_index,
                                           int* word_length, int* fraction_length,
                                           int* overflow_mode, int* rounding_mode,
                                           int* signedness);

/* Callback 3: output *port takes *value (1.0, 0.0 or a held state value).
 * Callbacks 8 and 11 (output attributes A and B) have the same type.  The
 * library only passes ports below the element's output count.
 * [the calling thread, during the hook] */
typedef void (*sdlm_write_output_real_fn)(const int* port, const double* value);

/* Callbacks 6, 9: input attribute A / B of input *port (hooks 13, 14).
 * [the calling thread, during the hook] */
typedef double (*sdlm_get_input_attribute_fn)(const int* port);

/* Callback 18: kind of input *port (sdlm_input_kind).  Reading an input
 * asks it once or twice, and the answers choose the read:
 *   first 0                  real: callback 1; callback 18 is not asked again;
 *   first not 0, second 1    complex: callback 0;
 *   first not 0, second 0    fixed-point: callback 2 (a second 0 does not
 *                            mean real: only the first answer can);
 *   first not 0, second any other value
 *                            fixed-point: callback 2.
 * So a host answers the same kind both times: 0 (real), 1 (complex) or 2
 * (fixed-point).
 * [the calling thread, during the hook] */
typedef int (*sdlm_input_kind_fn)(const int* port);

/* Callback 19: whether input *port qualifies for attribute propagation
 * (hooks 13, 14).  [the calling thread, during the hook] */
typedef bool (*sdlm_input_qualifies_fn)(const int* port);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SYS_DIGITAL_LOGIC_MODELS_HOST_INTERFACE_H */
