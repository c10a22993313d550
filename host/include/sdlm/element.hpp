// One model instance as a host sees it: created by type name, destroyed on
// scope exit, with the host side of its callbacks.
//
// Callbacks carry no context pointer, so each hook call made through an
// element sets a thread-local "current element" for its duration; the
// callbacks answer from that element.  Different elements may therefore run
// on different threads, one thread per element at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdlm/library.hpp"

namespace sdlm {

struct fixed_format {
    int word_length = 0;
    int fraction_length = 0;
    int overflow_mode = 0;
    int rounding_mode = 0;
    int signedness = 0;
};

// Where an input port reads its value: the slot of a net, or (null) the
// port's own value among its details.
struct input_port {
    const double* net = nullptr;  // where callbacks 1, 2 and 0 read the value
};

// The rest of what the host reports for an input port, made for an
// element's ports on the first call that sets any of it: a port of a
// circuit of real nets holds its net alone.
struct input_port_details {
    double real = 0.0;  // kind 0 value, kind 1 real part, fixed-point value
    double imag = 0.0;
    double attribute_a = 0.0;  // callback 6
    double attribute_b = 0.0;  // callback 9
    fixed_format format;
    int kind = SDLM_INPUT_REAL;  // any int: callback 18 answers it as is
    bool qualifies = false;      // callback 19
};

struct output_write {
    int port;
    double value;
};

// One callback call as the library made it.
struct callback_call {
    int number;
    int port;
};

class element {
public:
    // Creates the element; throws library_error when the type is unknown.
    // Stores every callback of this host unless store_callbacks is false.
    element(const library& library, const std::string& type_name, bool store_callbacks = true,
            bool use_args = false, int first_value = 0, int second_value = 0);
    ~element();
    element(const element&) = delete;
    element& operator=(const element&) = delete;

    sdlm_element_handle handle() const { return handle_; }
    const sdlm::hooks& hooks() const { return hooks_; }
    int input_count() const { return static_cast<int>(ports_.input_count()); }
    int output_count() const { return static_cast<int>(ports_.output_count()); }

    // Stores this host's callbacks (all ten the library calls, and the
    // others as a function that must never be called), or one of them.
    void store_all_callbacks();
    void store_callback(int number, sdlm_generic_function callback);
    // Stores callbacks[number] for every number, in order, as one stretch
    // with this element current.
    void store_callbacks(const sdlm_generic_function* callbacks);
    // The host function for callback number (null for numbers it has none).
    static sdlm_generic_function host_callback(int number);

    // Inputs.  Ports beyond the element's inputs are added on demand.
    input_port& input(int port);
    // The rest of what the host reports for input port: made for every
    // input on first use.
    input_port_details& input_details(int port);
    void set_real(int port, double value);
    void set_complex(int port, double real, double imag);
    void set_fixed(int port, double value, const fixed_format& format);
    void set_kind(int port, int kind);

    // Outputs: the last value per port (NaN before any write), the writes in
    // call order (when captured), and writes to ports that do not exist.
    double output(int port) const;
    void bind_output(int port, double* target);
    const std::vector<output_write>& writes() const { return kept().writes; }
    void clear_writes() {
        if (kept_) kept_->writes.clear();
    }
    void set_capture_writes(bool capture) { capture_writes_ = capture; }
    std::int64_t stray_writes() const { return kept().stray_writes; }
    const std::vector<output_write>& attribute_a_writes() const { return kept().attribute_a_writes; }
    const std::vector<output_write>& attribute_b_writes() const { return kept().attribute_b_writes; }

    // Optional log of every callback call (number and port).
    void set_logging(bool on) { logging_ = on; }
    const std::vector<callback_call>& log() const { return kept().log; }
    void clear_log() {
        if (kept_) kept_->log.clear();
    }

    // Hook calls, each made with this element current on the calling thread.
    int num_inputs() const;
    int num_outputs() const;
    bool input_port_is_complex(int index) const;
    bool output_port_is_complex(int index) const;
    int input_port_type(int index) const;
    int output_port_type(int index) const;
    double input_resistance(int index) const;
    double output_resistance(int index) const;
    int calculate();
    int initialize();
    int finalize();
    void propagate_attribute_a();
    void propagate_attribute_b();
    int set_parameter(const std::string& name, double value);
    bool set_string_parameter(const std::string& name, const std::string& value);
    std::string get_string_parameter(const std::string& name);
    std::string parameter_range(const std::string& name);
    int parameter_code(const std::string& name);

    // Runs f with this element current (for hooks called directly).
    template <class Function>
    auto with_current(Function&& function) {
        current_scope scope(this);
        return function();
    }

    // The element whose hook call is running on this thread, or null.
    static element* current();

    // Called by the host's callbacks.
    int on_input_kind(int port);
    double on_read_real(int port, int sub_index);
    sdlm_complex on_read_complex(int port, int sub_index);
    double on_read_fixed(int port, int sub_index, int* format);
    void on_write(int port, double value);
    double on_input_attribute(int number, int port);
    void on_output_attribute(int number, int port, double value);
    bool on_input_qualifies(int port);
    void on_unexpected_callback(int number);

    std::int64_t unexpected_callbacks() const { return kept().unexpected_callbacks; }

private:
    class current_scope {
    public:
        explicit current_scope(const element* e);
        ~current_scope();
        current_scope(const current_scope&) = delete;
        current_scope& operator=(const current_scope&) = delete;

    private:
        element* previous_;
    };

    // Kept out of the callbacks' fast path: they stay small when logging is off.
    void note(int number, int port) {
        if (__builtin_expect(logging_, false)) record_call(number, port);
    }
    void record_call(int number, int port);

    const library& library_;
    const sdlm::hooks& hooks_;  // the library's own table: one per library, not per element
    sdlm_element_handle handle_ = nullptr;
    // Each output's last value, and where a write goes: to value, or to
    // the slot that bind_output gave.
    struct output_port {
        double value;
        double* target;
    };
    // The element's ports in one block of memory, the inputs and then the
    // outputs: one allocation where two vectors would be.
    class port_block {
    public:
        port_block() = default;  // no ports
        ~port_block();
        port_block(const port_block&) = delete;
        port_block& operator=(const port_block&) = delete;

        std::size_t input_count() const { return input_count_; }
        std::size_t output_count() const { return output_count_; }
        input_port* inputs() const { return static_cast<input_port*>(block_); }
        output_port* outputs() const {
            return reinterpret_cast<output_port*>(static_cast<char*>(block_) + input_count_ * sizeof(input_port));
        }
        // inputs and outputs in place of the ports there were, each
        // output writing its own value.
        void lay_out(std::size_t inputs, std::size_t outputs);
        // count inputs (more than now), every port else as it was.
        void grow_inputs(std::size_t count);

    private:
        static void* allocate(std::size_t inputs, std::size_t outputs);

        void* block_ = nullptr;
        std::uint32_t input_count_ = 0;
        std::uint32_t output_count_ = 0;
    };
    port_block ports_;
    // What the element keeps of the calls made to it, its inputs' details
    // and its counts of calls that should not come, made on the first call
    // that needs them: an element of a circuit of real nets keeps none, and
    // so holds one pointer where five vectors and two counts would be.
    struct records {
        std::vector<output_write> writes;
        std::vector<output_write> attribute_a_writes;
        std::vector<output_write> attribute_b_writes;
        std::vector<callback_call> log;
        std::vector<input_port_details> details;  // by input port
        std::int64_t stray_writes = 0;
        std::int64_t unexpected_callbacks = 0;
    };
    // The value that input port (one of the inputs) reads.
    double value_of(std::size_t port) const {
        const double* net = ports_.inputs()[port].net;
        return net != nullptr ? *net : details_of(port).real;
    }
    const input_port_details& details_of(std::size_t port) const;
    input_port_details& details(std::size_t port);
    const records& kept() const;
    records& keep();
    std::unique_ptr<records> kept_;
    bool capture_writes_ = true;
    bool logging_ = false;
};

}  // namespace sdlm
