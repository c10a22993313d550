#include "sdlm/circuit.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "chunks.hpp"
#include "pages.hpp"
#include "schedule.hpp"
#include "sdlm/catalogue.hpp"

namespace sdlm::bench {
namespace {

std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

struct driver {
    int line;
    const source* from_source;  // null: an instance output
    std::size_t instance;
};
using driver_list = list_filled_later<driver>;  // by net

// Net names to net numbers: open addressing over one flat array, the names
// themselves kept once, in the circuit's list of net names.  A lookup reads
// one slot and one name where a node-based map chases three pointers; at a
// million nets that was most of the time a build took.  Lookups go in
// blocks: the hashes of a block first, each asking memory for its slot,
// then the lookups, which find their slots arrived.
class net_numbers {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    static constexpr std::size_t block = 32;

    explicit net_numbers(name_list& names) : names_(names) {}

    // Room for most names, every one forgotten.
    void reserve(std::size_t most) {
        std::size_t size = 16;
        while (size < 2 * most) size *= 2;
        slots_.assign(size, empty);
    }
    // The number of name (hash: hash_of(name)), or none.
    std::size_t find(std::string_view name, std::uint64_t hash) const {
        if (slots_.empty()) return none;
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            const slot s = slots_[at];
            if (s == empty) return none;
            if (holds(s, name, hash)) return number_of(s);
        }
    }
    // The number of name when it is known already (known is then true), else
    // the number it gets as it is added to the list of names (at most the
    // reserved count).
    std::size_t find_or_add(std::string_view name, std::uint64_t hash, bool& known) {
        std::size_t at = hash & mask();
        for (;; at = (at + 1) & mask()) {
            const slot s = slots_[at];
            if (s == empty) break;
            if (holds(s, name, hash)) {
                known = true;
                return number_of(s);
            }
        }
        known = false;
        const std::size_t number = names_.size();
        names_.push_back(name);
        slots_[at] = slot_of(number, hash);
        return number;
    }
    // Adds name, number number in the list of names already, while other
    // threads add other names; answers false when the name was there (under
    // another number, or this one).
    bool add_at_once(std::string_view name, std::uint64_t hash, std::size_t number) {
        const slot mine = slot_of(number, hash);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            slot s = __atomic_load_n(&slots_[at], __ATOMIC_RELAXED);
            if (s == empty && __atomic_compare_exchange_n(&slots_[at], &s, mine, false, __ATOMIC_RELAXED,
                                                          __ATOMIC_RELAXED)) {
                return true;
            }
            if (holds(s, name, hash)) return false;  // s: what another thread put there, if it came first
        }
    }
    // The hash of name, its slot asked of memory ahead of a lookup.
    std::uint64_t ahead(std::string_view name) const {
        const std::uint64_t hash = hash_of(name);
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask()]);
        return hash;
    }
    // For each of count names (name_at(i)), in blocks: answer(i, name, hash)
    // with the name's slot on its way from memory.
    template <class NameAt, class Answer>
    void each_in_blocks(std::size_t count, NameAt name_at, Answer answer) const {
        std::uint64_t hashes[block];
        for (std::size_t first = 0; first < count; first += block) {
            const std::size_t last = std::min(count, first + block);
            for (std::size_t i = first; i < last; ++i) hashes[i - first] = ahead(name_at(i));
            for (std::size_t i = first; i < last; ++i) answer(i, name_at(i), hashes[i - first]);
        }
    }
    // Eight bytes at a time, each folded in by a multiply and a shift, the
    // whole mixed at the end so that the low bits, which pick the slot,
    // depend on every byte: net names are short, and this takes a few
    // instructions where a general string hash takes tens.
    static std::uint64_t hash_of(std::string_view name) {
        std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
        std::size_t at = 0;
        for (; at + 8 <= name.size(); at += 8) hash = fold(hash, eight_bytes(name.data() + at, 8));
        if (at < name.size()) hash = fold(hash, eight_bytes(name.data() + at, name.size() - at));
        hash ^= hash >> 33;
        hash *= 0xFF51AFD7ED558CCDull;
        return hash ^ (hash >> 33);
    }

private:
    // A slot: a name's number in its low half, the low half of its hash
    // in its high half; one word, so that threads can fill slots at once.
    using slot = std::uint64_t;
    static constexpr slot empty = static_cast<slot>(-1);
    static slot slot_of(std::size_t number, std::uint64_t hash) { return number | (hash << 32); }
    static std::size_t number_of(slot s) { return static_cast<std::uint32_t>(s); }
    bool holds(slot s, std::string_view name, std::uint64_t hash) const {
        return (s >> 32) == static_cast<std::uint32_t>(hash) && names_.view(number_of(s)) == name;
    }
    static std::uint64_t eight_bytes(const char* bytes, std::size_t count) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, count);
        return word;
    }
    static std::uint64_t fold(std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        return hash ^ (hash >> 31);
    }
    std::size_t mask() const { return slots_.size() - 1; }

    name_list& names_;
    std::vector<slot> slots_;
};

// The net of every instance port: the inputs of all instances one after the
// other, then likewise the outputs.  The outputs get their nets as the nets
// are named, the inputs theirs looked up by name after.
class port_nets {
public:
    static constexpr std::size_t none = net_numbers::none;  // no such net, or unconnected

    // Room for every port of bench, each without a net, the instances
    // counted in chunks on at most threads threads: each chunk's places
    // counted from its own start, then moved on by the ports before it.
    void lay_out(const bench& bench, unsigned threads) {
        const std::size_t count = bench.instances.size(), chunks = chunk_count(count, threads);
        first_input_.resize(count + 1);
        first_output_.resize(count + 1);
        std::vector<std::size_t> inputs(chunks + 1, 0), outputs(chunks + 1, 0);  // before each chunk, then all
        for_each_chunk(count, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
            std::size_t in = 0, out = 0;
            for (std::size_t i = first; i < last; ++i) {
                first_input_[i] = in;
                first_output_[i] = out;
                in += bench.instances[i].inputs.size();
                out += bench.instances[i].outputs.size();
            }
            inputs[chunk + 1] = in;
            outputs[chunk + 1] = out;
        });
        std::partial_sum(inputs.begin(), inputs.end(), inputs.begin());
        std::partial_sum(outputs.begin(), outputs.end(), outputs.begin());
        for_each_chunk(count, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
            for (std::size_t i = first; chunk > 0 && i < last; ++i) {
                first_input_[i] += inputs[chunk];
                first_output_[i] += outputs[chunk];
            }
        });
        first_input_[count] = inputs[chunks];
        first_output_[count] = outputs[chunks];
        inputs_.resize(inputs[chunks]);  // every one found by find_inputs
        outputs_.assign(outputs[chunks], none);
    }
    // The inputs' nets, looked up in numbers in chunks of instances on
    // threads threads.
    void find_inputs(const bench& bench, const net_numbers& numbers, unsigned threads) {
        list_filled_later<const std::string*> names(inputs_.size());  // every one set below
        const std::size_t count = bench.instances.size();
        for_each_chunk(count, chunk_count(count, threads), [&](std::size_t, std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) {
                const auto& inst = bench.instances[i];
                for (std::size_t p = 0; p < inst.inputs.size(); ++p) names[first_input_[i] + p] = &inst.inputs[p];
            }
            const std::size_t begin = first_input_[first];
            numbers.each_in_blocks(
                first_input_[last] - begin, [&](std::size_t at) -> std::string_view { return *names[begin + at]; },
                [&](std::size_t at, std::string_view name, std::uint64_t hash) {
                    inputs_[begin + at] = numbers.find(name, hash);
                });
        });
    }
    // Where in the list of all inputs input port of instance is.
    std::size_t input_position(std::size_t instance, std::size_t port) const { return first_input_[instance] + port; }
    const std::vector<std::size_t>& first_inputs() const { return first_input_; }
    // How many ports instance has, inputs and outputs.
    std::size_t port_count(std::size_t instance) const {
        return first_input_[instance + 1] - first_input_[instance] + first_output_[instance + 1] - first_output_[instance];
    }
    std::size_t input(std::size_t instance, std::size_t port) const { return inputs_[first_input_[instance] + port]; }
    std::size_t output(std::size_t instance, std::size_t port) const {
        return outputs_[first_output_[instance] + port];
    }
    std::size_t& output_net(std::size_t instance, std::size_t port) { return outputs_[first_output_[instance] + port]; }

private:
    list_filled_later<std::size_t> inputs_;
    std::vector<std::size_t> outputs_;
    std::vector<std::size_t> first_input_, first_output_;  // by instance, and one more
};

// The scheduler's view of the bench: which element drives each input, and
// which inputs the catalogue marks as sampled at the clock edge; made and
// worked out on at most threads threads.
schedule::plan schedule_of(const bench& bench, const driver_list& drivers, const port_nets& nets,
                           const name_list& net_names, std::vector<std::size_t> ranks, unsigned threads) {
    schedule::graph elements;
    const std::size_t count = bench.instances.size();
    elements.names.resize(count);
    elements.first_input = nets.first_inputs();
    elements.inputs.resize(elements.first_input.back());
    elements.net_count = net_names.size();
    const std::size_t chunks = chunk_count(count, threads);
    std::vector<char> unconnected(chunks, 0);
    for_each_chunk(count, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
        catalogue::type_lookup type_of;
        for (std::size_t i = first; i < last; ++i) {
            const auto& inst = bench.instances[i];
            const catalogue::model_type* type = type_of(inst.type);
            elements.names[i] = inst.name;
            for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
                // An input without a net fails the build, which makes no use
                // of the plan then.
                if (nets.input(i, p) == port_nets::none) {
                    unconnected[chunk] = 1;
                    return;
                }
                const driver& d = drivers[nets.input(i, p)];
                schedule::input& in = elements.inputs[elements.first_input[i] + p];
                in.net = nets.input(i, p);
                if (d.from_source == nullptr) in.driver = d.instance;
                in.before_edge = type != nullptr && p < type->inputs.size() &&
                                 type->inputs[p].role == catalogue::port_role::data_before_edge;
            }
        }
    });
    if (std::find(unconnected.begin(), unconnected.end(), 1) != unconnected.end()) return {};
    const auto net_name = [&](std::size_t net) { return net_names.view(net); };
    if (ranks.empty()) return schedule::make_plan(elements, net_name, threads);
    return schedule::make_plan(elements, net_name, std::move(ranks), threads);
}

// Whether an output net is the mark of an unconnected output (compared as
// a view: a std::string compared with a char pointer measures it each time).
bool is_unconnected(const std::string& net) { return std::string_view(net) == std::string_view(unconnected); }

// The statement that declares a net: a source, or an instance's output.
struct declaration {
    int line;
    std::size_t position;  // on the line
    const std::string* net;
    driver by;
    std::size_t* number;  // where the net's number goes
};

// The declarations of a bench's nets, the sources' and the outputs', in
// order of line, then of position on the line.  The sources and the
// outputs each come in bench order already, so a merge of the two orders
// them as a stable sort of all would, as they are asked for; a bench in
// any other order has them sorted in a list first.
class declarations_in_order {
public:
    // threads: how many threads may share the counting of a large bench.
    declarations_in_order(const bench& bench, port_nets& outputs, std::vector<std::size_t>& source_nets,
                          unsigned threads)
        : bench_(bench), outputs_(outputs), source_nets_(source_nets) {
        const bool sources_ordered = count_sources(threads);
        if (!(count_outputs(threads) && sources_ordered)) sort_all();
        have_output_ = find_output(next_output_, output_);
    }

    std::size_t size() const { return count_; }
    std::size_t characters() const { return characters_; }
    // Whether the sources and the outputs each come in bench order (else
    // they go sorted).
    bool in_bench_order() const { return !sorted_; }

    // The next declaration into d; false after the last.
    bool next(declaration& d) {
        if (sorted_) {
            if (next_sorted_ == sorted_->size()) return false;
            d = (*sorted_)[next_sorted_++];
            return true;
        }
        const bool more_sources = next_source_ < bench_.sources.size();
        if (more_sources) {
            d = source_declaration(next_source_);
            if (!(have_output_ && earlier(output_, d))) {
                ++next_source_;
                return true;
            }
        }
        if (!have_output_) return false;
        d = output_;
        ++next_output_.port;
        have_output_ = find_output(next_output_, output_);
        return true;
    }

private:
    struct output_cursor {
        std::size_t instance = 0;
        std::size_t port = 0;
    };

    static bool earlier(const declaration& a, const declaration& b) {
        return a.line != b.line ? a.line < b.line : a.position < b.position;
    }

    // Counts the sources and their names' characters; answers whether
    // they come in order of line.
    bool count_sources(unsigned threads) {
        const std::vector<source>& sources = bench_.sources;
        const std::size_t chunks = chunk_count(sources.size(), threads);
        std::vector<std::size_t> characters(chunks, 0);
        std::vector<char> ordered(chunks, 1);
        for_each_chunk(sources.size(), chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
            // Counted in locals, written once: the chunks' counts share
            // cache lines, which a write at every source would send from
            // core to core.
            bool in_order = true;
            std::size_t count = 0;
            for (std::size_t k = first; k < last; ++k) {
                in_order = in_order && !(k > 0 && sources[k].line < sources[k - 1].line);
                count += sources[k].net.size();
            }
            ordered[chunk] = in_order;
            characters[chunk] = count;
        });
        count_ += sources.size();
        characters_ = std::accumulate(characters.begin(), characters.end(), characters_);
        return std::find(ordered.begin(), ordered.end(), 0) == ordered.end();
    }

    // Counts the connected outputs and their names' characters; answers
    // whether each is declared after the one before.
    bool count_outputs(unsigned threads) {
        struct counted {
            std::size_t count = 0, characters = 0;
            bool ordered = true;
            declaration first{}, last{};
        };
        const std::size_t instances = bench_.instances.size();
        std::vector<counted> chunks(chunk_count(instances, threads));
        for_each_chunk(instances, chunks.size(), [&](std::size_t chunk, std::size_t first, std::size_t last) {
            counted c;  // written to chunks once, as in count_sources
            declaration d{};
            for (output_cursor at{first, 0}; find_output(at, d, last); ++at.port) {
                if (c.count == 0) c.first = d;
                c.ordered = c.ordered && (c.count == 0 || !earlier(d, c.last));
                c.last = d;
                ++c.count;
                c.characters += d.net->size();
            }
            chunks[chunk] = c;
        });
        bool ordered = true;
        const declaration* before = nullptr;
        for (const counted& c : chunks) {
            count_ += c.count;
            characters_ += c.characters;
            if (c.count == 0) continue;
            ordered = ordered && c.ordered && (before == nullptr || !earlier(c.first, *before));
            before = &c.last;
        }
        return ordered;
    }

    declaration source_declaration(std::size_t k) const {
        const source& s = bench_.sources[k];
        return {s.line, 0, &s.net, {s.line, &s, 0}, &source_nets_[k]};
    }

    // Moves at on to the first connected output at or after it, of an
    // instance before end, and answers its declaration in d; false when
    // there is none.
    bool find_output(output_cursor& at, declaration& d, std::size_t end = static_cast<std::size_t>(-1)) const {
        for (end = std::min(end, bench_.instances.size()); at.instance < end; ++at.instance, at.port = 0) {
            const instance& inst = bench_.instances[at.instance];
            for (; at.port < inst.outputs.size(); ++at.port) {
                if (is_unconnected(inst.outputs[at.port])) continue;
                d = {inst.line, at.port, &inst.outputs[at.port], {inst.line, nullptr, at.instance},
                     &outputs_.output_net(at.instance, at.port)};
                return true;
            }
        }
        return false;
    }

    void sort_all() {
        sorted_.emplace();
        sorted_->reserve(count_);
        for (std::size_t k = 0; k < bench_.sources.size(); ++k) sorted_->push_back(source_declaration(k));
        declaration d{};
        for (output_cursor at; find_output(at, d); ++at.port) sorted_->push_back(d);
        std::stable_sort(sorted_->begin(), sorted_->end(), earlier);
    }

    const bench& bench_;
    port_nets& outputs_;
    std::vector<std::size_t>& source_nets_;
    std::size_t count_ = 0;
    std::size_t characters_ = 0;
    std::size_t next_source_ = 0;
    output_cursor next_output_;
    bool have_output_ = false;
    declaration output_{};  // the one at next_output_, when there is one
    std::optional<std::vector<declaration>> sorted_;
    std::size_t next_sorted_ = 0;
};

// The nets of a bench numbered on several threads, as a reading of the
// declarations in order numbers them when no net is declared twice: each
// net's number is then its declaration's place in that order.  The places
// come from a merge of the sources and the instances by line, cut into
// pieces; the pieces' names, drivers and numbers are then written, and
// their names added to the table, all at once on the threads.
class nets_in_chunks {
public:
    nets_in_chunks(const bench& bench, port_nets& ports, std::vector<std::size_t>& source_nets, unsigned threads)
        : bench_(bench), ports_(ports), source_nets_(source_nets), threads_(threads) {}

    // Numbers count nets (the sources' and outputs' declarations, in bench
    // order) into table, names and drivers; false when a net is declared
    // twice, which only a reading in order reports as it should.
    bool number(std::size_t count, net_numbers& table, name_list& names, driver_list& drivers) {
        cut_into_pieces(count);
        lay_out_names(names);
        for_each_piece([&](const piece& p) { write_piece(p, names, drivers); });
        std::vector<char> repeated(pieces_.size(), 0);
        for_each_piece([&](const piece& p) { repeated[index_of(p)] = !add_piece(p, table, names); });
        return std::find(repeated.begin(), repeated.end(), 1) == repeated.end();
    }

private:
    // A stretch of sources or of instances whose declarations come one
    // after another in order, the first of them number rank.
    struct piece {
        bool instances = false;
        std::size_t first = 0, last = 0;  // sources or instances
        std::size_t rank = 0;
        std::size_t first_character = 0;  // where its names start among the characters of all
    };

    // work(piece) for every piece, the pieces shared out in runs among the
    // threads.
    template <class Work>
    void for_each_piece(Work work) {
        for_each_chunk(pieces_.size(), threads_, [&](std::size_t, std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) work(pieces_[k]);
        });
    }

    // each(name, number, by) for every declaration of p, in order.
    template <class Each>
    void each_declaration(const piece& p, Each each) const {
        if (!p.instances) {
            for (std::size_t k = p.first; k < p.last; ++k) {
                const source& s = bench_.sources[k];
                each(s.net, source_nets_[k], driver{s.line, &s, 0});
            }
            return;
        }
        for (std::size_t i = p.first; i < p.last; ++i) {
            const instance& inst = bench_.instances[i];
            for (std::size_t port = 0; port < inst.outputs.size(); ++port) {
                if (is_unconnected(inst.outputs[port])) continue;
                each(inst.outputs[port], ports_.output_net(i, port), driver{inst.line, nullptr, i});
            }
        }
    }

    // What the merge of cut_into_pieces reads, in lists of their own
    // rather than from the statements: by instance, how many nets its
    // outputs declare and its line; by source, its line.
    struct merge_keys {
        std::vector<std::uint32_t> declared;
        std::vector<int> instance_lines;
        std::vector<int> source_lines;
    };

    merge_keys keys_of_the_merge() const {
        merge_keys keys;
        const std::size_t instances = bench_.instances.size(), sources = bench_.sources.size();
        keys.declared.resize(instances);
        keys.instance_lines.resize(instances);
        keys.source_lines.resize(sources);
        for_each_chunk(instances, chunk_count(instances, threads_), [&](std::size_t, std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) {
                const auto& outputs = bench_.instances[i].outputs;
                keys.declared[i] = static_cast<std::uint32_t>(
                    std::count_if(outputs.begin(), outputs.end(), [](const std::string& net) { return !is_unconnected(net); }));
                keys.instance_lines[i] = bench_.instances[i].line;
            }
        });
        for_each_chunk(sources, chunk_count(sources, threads_), [&](std::size_t, std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) keys.source_lines[k] = bench_.sources[k].line;
        });
        return keys;
    }

    // The pieces, in order, each of at most about count / (4 threads)
    // declarations: a source goes before an instance output on a later
    // line or its own (where no output can be), as the reading in order
    // puts it.
    void cut_into_pieces(std::size_t count) {
        const merge_keys keys = keys_of_the_merge();
        const std::vector<std::uint32_t>& declared = keys.declared;
        const std::size_t most = std::max<std::size_t>(1, count / (4 * std::size_t{threads_}));
        const std::size_t sources = keys.source_lines.size(), instances = declared.size();
        std::size_t k = 0, i = 0, rank = 0;
        auto skip_silent = [&] {
            while (i < instances && declared[i] == 0) ++i;
        };
        skip_silent();
        while (k < sources || i < instances) {
            const bool source_first = k < sources && (i == instances || keys.source_lines[k] <= keys.instance_lines[i]);
            const std::size_t at = source_first ? k : i;
            if (pieces_.empty() || pieces_.back().instances == source_first || rank - pieces_.back().rank >= most) {
                pieces_.push_back({!source_first, at, at, rank, 0});
            }
            pieces_.back().last = at + 1;
            rank += source_first ? 1 : declared[i];
            if (source_first) {
                ++k;
            } else {
                ++i;
                skip_silent();
            }
        }
        ranks_ = rank;
    }

    // The list of names laid out for every piece's names: in one walk of a
    // piece's declarations, its names' ends counted from its own first
    // character; then, walking the ends alone, moved on by the characters
    // of the pieces before it.
    void lay_out_names(name_list& names) {
        ends_.resize(ranks_);
        std::vector<std::size_t> characters(pieces_.size(), 0);
        for_each_piece([&](const piece& p) {
            std::size_t rank = p.rank, end = 0;  // the total written once, as in count_sources
            each_declaration(p, [&](const std::string& name, std::size_t&, const driver&) {
                end += name.size();
                ends_[rank++] = static_cast<std::uint32_t>(end);
            });
            characters[index_of(p)] = end;
        });
        std::size_t first = 0;
        for (piece& p : pieces_) {
            p.first_character = first;
            first += characters[index_of(p)];
        }
        for_each_piece([&](const piece& p) {
            const auto before = static_cast<std::uint32_t>(p.first_character);
            if (before == 0) return;
            const std::size_t end = end_rank(p);
            for (std::size_t rank = p.rank; rank < end; ++rank) ends_[rank] += before;
        });
        names.lay_out(std::move(ends_));
    }

    std::size_t index_of(const piece& p) const { return static_cast<std::size_t>(&p - pieces_.data()); }
    // The rank after p's last declaration: the next piece's first.
    std::size_t end_rank(const piece& p) const {
        const std::size_t next = index_of(p) + 1;
        return next < pieces_.size() ? pieces_[next].rank : ranks_;
    }

    void write_piece(const piece& p, name_list& names, driver_list& drivers) const {
        std::size_t rank = p.rank;
        each_declaration(p, [&](const std::string& name, std::size_t& number, const driver& by) {
            std::memcpy(names.place(rank), name.data(), name.size());
            drivers[rank] = by;
            number = rank++;
        });
    }

    // Adds p's names to the table; false when one was there already.
    bool add_piece(const piece& p, net_numbers& table, const name_list& names) const {
        const std::size_t first = p.rank, count = end_rank(p) - first;
        bool added = true;
        table.each_in_blocks(
            count, [&](std::size_t at) { return names.view(first + at); },
            [&](std::size_t at, std::string_view name, std::uint64_t hash) {
                added = table.add_at_once(name, hash, first + at) && added;
            });
        return added;
    }

    const bench& bench_;
    port_nets& ports_;
    std::vector<std::size_t>& source_nets_;
    const unsigned threads_;
    std::vector<piece> pieces_;
    std::size_t ranks_ = 0;  // the declarations of all pieces
    name_list::name_ends ends_;
};

// The first few names, then how many more: a message about a loop of
// thousands of instances stays one readable line.
std::string some_of(const std::vector<std::string>& names, std::size_t shown = 8) {
    if (names.size() <= shown) return joined(names);
    return joined(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(shown))) + " and " +
           std::to_string(names.size() - shown) + " more";
}

std::vector<std::string> sorted_unique(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// "feedback loop through a, b (nets x, y): calculated in name order, so 'a'
// reads y as the previous step left it", names sorted so that the text does
// not depend on the bench's order.
std::string loop_warning(const bench& bench, const schedule::loop_cut& cut, const port_nets& port_net,
                         const name_list& net_names) {
    auto net_of = [&](const schedule::port_reference& at) { return net_names[port_net.input(at.element, at.port)]; };
    std::vector<std::string> members, nets;
    for (const std::size_t m : cut.members) members.push_back(bench.instances[m].name);
    for (const schedule::port_reference& at : cut.inside) nets.push_back(net_of(at));
    std::vector<std::size_t> position(bench.instances.size(), 0);  // in members
    for (std::size_t i = 0; i < cut.members.size(); ++i) position[cut.members[i]] = i;
    std::vector<std::vector<std::string>> read(cut.members.size());  // by member
    for (const schedule::port_reference& at : cut.cut) read[position[at.element]].push_back(net_of(at));
    std::vector<std::string> reads;  // "'a' reads x, y", by reader
    for (std::size_t i = 0; i < cut.members.size(); ++i) {
        if (read[i].empty()) continue;
        reads.push_back("'" + bench.instances[cut.members[i]].name + "' reads " + some_of(sorted_unique(read[i])));
    }
    std::string cuts = reads.size() <= 4 ? "" : " (and " + std::to_string(reads.size() - 4) + " more readers)";
    reads.resize(std::min<std::size_t>(reads.size(), 4));
    std::string text;
    for (const auto& r : reads) text += (text.empty() ? "" : " and ") + r;
    return "feedback loop through " + some_of(members) + " (nets " + some_of(sorted_unique(nets)) +
           "): calculated in name order, so " + text + cuts + " as the previous step left " +
           (cut.cut.size() == 1 ? "it" : "them");
}

// What to say after "TYPE has no parameter 'NAME'": the names the type
// accepts, from the catalogue, and the one meant when only the letter case
// differs.
std::string valid_parameters(const std::string& type, const std::string& name) {
    const catalogue::model_type* entry = catalogue::find(type);
    if (entry == nullptr) return "";
    std::vector<std::string> parameters, pins;
    for (const auto& p : entry->parameters) parameters.push_back(p.name);
    for (const auto* side : {&entry->inputs, &entry->outputs}) {
        for (const auto& port : *side) pins.push_back(port.pin);
    }
    std::string meant;
    for (const auto* names : {&parameters, &pins}) {
        for (const auto& candidate : *names) {
            if (catalogue::same_without_case(candidate, name)) meant = candidate;
        }
    }
    std::string text = meant.empty() ? "" : " (names are case-sensitive: did you mean '" + meant + "'?)";
    if (parameters.empty()) return text + "; it takes only its port resistances " + joined(pins);
    return text + "; its parameters are " + joined(parameters) + " and its port resistances " + joined(pins);
}

element& current_or_die() {
    element* e = element::current();
    if (e == nullptr) std::abort();
    return *e;
}

}  // namespace

// Builds a circuit in the phases named below; each phase reads what the
// ones before it made.
class circuit_builder {
public:
    circuit_builder(const library& library, const bench& bench, diagnostics& found, std::FILE* trace,
                    unsigned threads)
        : library_(library), bench_(bench), found_(found), result_(new circuit()), net_index_(result_->net_names_) {
        result_->trace_ = trace;
        result_->setup_threads_ = trace != nullptr ? 1 : std::max(threads, 1u);
    }

    std::unique_ptr<circuit> build() {
        const std::size_t errors_before = error_count();
        if (shares_the_setup()) {
            // The instances ranked by name, which the schedule orders by,
            // while the nets are numbered: it needs only their names.
            side_by_side([this] { rank_instances(); }, [this] { name_nets(); });
        } else {
            name_nets();
        }
        create_elements_and_schedule();
        choose_probes();
        if (error_count() != errors_before) return nullptr;  // destroys the elements made
        schedule_elements();
        allocate_slots();
        // The sources' part of the circuit on a thread of its own while
        // the ports are bound and the records made: they share no data.
        const auto ports_and_records = [this] {
            bind_ports();
            make_calculations();
        };
        if (shares_the_setup()) {
            side_by_side([this] { set_sources(); }, ports_and_records);
        } else {
            bind_ports();
            set_sources();
            make_calculations();
        }
        start_previous_slots();
        return std::move(result_);
    }

private:
    std::size_t error_count() const {
        return static_cast<std::size_t>(
            std::count_if(found_.begin(), found_.end(), [](const diagnostic& d) { return !d.warning; }));
    }
    void error(int line, const std::string& message) { error(found_, line, message); }
    void warning(int line, const std::string& message) { warning(found_, line, message); }
    void error(diagnostics& into, int line, const std::string& message) const {
        into.push_back({bench_.file, line, false, message});
    }
    void warning(diagnostics& into, int line, const std::string& message) const {
        into.push_back({bench_.file, line, true, message});
    }

    // work(first, last, found) over the instances in chunks, on the setup's
    // threads; the diagnostics of each chunk appended in instance order.
    template <class Work>
    void each_instance_chunk(Work work) {
        const std::size_t count = bench_.instances.size();
        const std::size_t chunks = chunk_count(count, result_->setup_threads_);
        std::vector<diagnostics> found(chunks);
        for_each_chunk(count, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
            work(first, last, found[chunk]);
        });
        for (diagnostics& part : found) {
            found_.insert(found_.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        }
    }

    // Nets, numbered in the order of the statements that drive them; every
    // source's and output's net noted as it is named.  The declarations go
    // in blocks, their slots asked of memory ahead (see net_numbers).
    void name_nets() {
        port_nets_.lay_out(bench_, result_->setup_threads_);
        source_nets_.assign(bench_.sources.size(), net_numbers::none);
        declarations_in_order declarations(bench_, port_nets_, source_nets_, result_->setup_threads_);
        if (declarations.size() >= std::numeric_limits<std::uint32_t>::max()) {
            error(0, "more nets than this host can number (" + std::to_string(declarations.size()) + ")");
            return;
        }
        if (declarations.characters() > name_list::most_characters) {
            error(0, "net names longer in all than this host can hold (" + std::to_string(declarations.characters()) +
                         " characters, at most " + std::to_string(name_list::most_characters) + ")");
            return;
        }
        net_index_.reserve(declarations.size());
        if (chunk_count(declarations.size(), result_->setup_threads_) > 1 && declarations.in_bench_order()) {
            drivers_.resize(declarations.size());
            nets_in_chunks chunks(bench_, port_nets_, source_nets_, result_->setup_threads_);
            if (chunks.number(declarations.size(), net_index_, result_->net_names_, drivers_)) return;
            // A net declared twice: numbered again in order, which reports it.
            net_index_.reserve(declarations.size());
            result_->net_names_ = name_list();
            drivers_.clear();
        }
        drivers_.reserve(declarations.size());
        result_->net_names_.reserve(declarations.size(), declarations.characters());
        declaration block[net_numbers::block];
        std::uint64_t hashes[net_numbers::block];
        for (;;) {
            std::size_t count = 0;
            for (; count < net_numbers::block && declarations.next(block[count]); ++count) {
                hashes[count] = net_index_.ahead(*block[count].net);
            }
            if (count == 0) return;
            for (std::size_t k = 0; k < count; ++k) name_net(block[k], hashes[k]);
        }
    }

    void name_net(const declaration& d, std::uint64_t hash) {
        bool known = false;
        *d.number = net_index_.find_or_add(*d.net, hash, known);
        if (!known) return drivers_.push_back(d.by);
        const driver& first = drivers_[*d.number];
        error(d.line, "net '" + *d.net + "' has two drivers: it is already driven " +
                          (first.line == d.line ? std::string("on this line") : "at line " + std::to_string(first.line)));
    }

    // Elements: created, checked against the bench and given their parameters,
    // in chunks of instances on the setup's threads (the library allows
    // distinct elements to be created and configured at once).
    void create_elements() {
        each_instance_chunk([&](std::size_t first, std::size_t last, diagnostics& found) {
            create_elements(first, last, found);
        });
    }

    // The elements made, and (with several setup threads) the calculation
    // order worked out on a thread of its own meanwhile: it needs only the
    // nets and the types as written, and it is the longest part of a build
    // that no other thread can share.
    void create_elements_and_schedule() {
        result_->type_names_ = library_.model_names();
        for (const auto& name : result_->type_names_) type_list_ += (type_list_.empty() ? "" : ", ") + name;
        port_nets_.find_inputs(bench_, net_index_, result_->setup_threads_);
        result_->nodes_.reserve(bench_.instances.size());
        take_pages({result_->nodes_.data(), bench_.instances.size() * sizeof(circuit::node)}, result_->setup_threads_);
        result_->nodes_.resize(bench_.instances.size());
        direct_.assign(bench_.instances.size(), false);
        const auto plan = [this] {
            plan_ = plan_of_nets();
            planned_ = true;
        };
        if (error_count() == 0 && shares_the_setup()) {
            side_by_side(plan, [this] { create_elements(); });
        } else {
            create_elements();  // and the plan after it
        }
    }

    // Whether the build has setup threads and enough instances to share
    // among them.
    bool shares_the_setup() const { return chunk_count(bench_.instances.size(), result_->setup_threads_) >= 2; }

    void rank_instances() {
        std::vector<std::string_view> names(bench_.instances.size());
        for (std::size_t i = 0; i < names.size(); ++i) names[i] = bench_.instances[i].name;
        instance_ranks_ = schedule::name_ranks(names, ranking_threads);
    }

    schedule::plan plan_of_nets() {
        return schedule_of(bench_, drivers_, port_nets_, result_->net_names_, std::move(instance_ranks_),
                           result_->setup_threads_);
    }

    void create_elements(std::size_t first, std::size_t last, diagnostics& found) {
        const std::vector<std::string>& types = result_->type_names_;
        const std::string* written = nullptr;  // the type as the instance before wrote it, and what it names
        auto type = types.end();
        for (std::size_t i = first; i < last; ++i) {
            const auto& inst = bench_.instances[i];
            for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
                if (port_nets_.input(i, p) == port_nets::none) {
                    error(found, inst.line, "net '" + inst.inputs[p] +
                                                "' has no driver: no source and no instance output drives it");
                }
            }
            if (written == nullptr || *written != inst.type) {
                written = &inst.type;
                type = std::find_if(types.begin(), types.end(), [&](const std::string& name) {
                    return catalogue::same_without_case(name, inst.type);
                });
            }
            if (type == types.end()) {
                error(found, inst.line, "unknown model type '" + inst.type + "'; the library's types are " + type_list_);
                result_->nodes_[i] = {inst.name, &inst.type, inst.line, nullptr};
                continue;
            }
            create_element(i, *type, found);
        }
    }

    // Whether the instance can be calculated by its hook alone: a traced run
    // sends every call through the elements.
    bool steps_directly(std::size_t i) const {
        const instance& inst = bench_.instances[i];
        if (result_->trace_ != nullptr || inst.inputs.size() > calculation::most_ports ||
            inst.outputs.size() > calculation::most_ports) {
            return false;
        }
        for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
            const std::size_t net = port_nets_.input(i, p);
            const source* s = net == port_nets::none ? nullptr : drivers_[net].from_source;
            if (s && (s->kind == source_kind::complex || s->kind == source_kind::fixed)) return false;
        }
        for (const auto& net : inst.outputs) {
            if (is_unconnected(net)) return false;
        }
        return true;
    }

    using callback_table = std::array<sdlm_generic_function, SDLM_CALLBACK_COUNT>;

    // The element's own callbacks, all of them.
    static callback_table host_callbacks() {
        callback_table table{};
        for (int number = 0; number < SDLM_CALLBACK_COUNT; ++number) {
            table[static_cast<std::size_t>(number)] = element::host_callback(number);
        }
        return table;
    }
    // An element that steps directly gets the direct callbacks in place of
    // three of its own (the write one made for its number of inputs), stored
    // in the same order of hook calls.
    static std::array<callback_table, calculation::most_ports + 1> direct_callbacks() {
        std::array<callback_table, calculation::most_ports + 1> tables{};
        for (std::size_t inputs = 0; inputs < tables.size(); ++inputs) {
            callback_table& table = tables[inputs];
            table = host_callbacks();
            table[SDLM_CALLBACK_INPUT_KIND] = reinterpret_cast<sdlm_generic_function>(&circuit::direct_input_kind);
            table[SDLM_CALLBACK_READ_INPUT_REAL] =
                reinterpret_cast<sdlm_generic_function>(&circuit::direct_read_input_real);
            table[SDLM_CALLBACK_WRITE_OUTPUT_REAL] = circuit::direct_write_callback(inputs);
        }
        return tables;
    }

    void create_element(std::size_t i, const std::string& type, diagnostics& found) {
        const instance& inst = bench_.instances[i];
        std::FILE* trace = result_->trace_;
        if (trace) std::fprintf(trace, "create %s %s\n", inst.name.c_str(), type.c_str());
        const bool direct = steps_directly(i);
        auto model = std::make_unique<element>(library_, type, false);
        model->store_callbacks(direct ? direct_callbacks_[inst.inputs.size()].data() : host_callbacks_.data());
        direct_[i] = direct;
        const auto inputs = static_cast<std::size_t>(model->input_count());
        const auto outputs = static_cast<std::size_t>(model->output_count());
        if (trace) {
            std::fprintf(trace, "ports %s inputs=%zu outputs=%zu\n", inst.name.c_str(), inputs, outputs);
            std::fprintf(trace, "callbacks %s 0-%d\n", inst.name.c_str(), SDLM_CALLBACK_COUNT - 1);
        }
        if (inputs != inst.inputs.size() || outputs != inst.outputs.size()) {
            error(found, inst.line, type + " has " + plural(inputs, "input") + " and " + plural(outputs, "output") +
                                        ": it needs " + plural(inputs, "input net") + " before '->' and " +
                                        plural(outputs, "output net") + " after it, got " +
                                        std::to_string(inst.inputs.size()) + " and " +
                                        std::to_string(inst.outputs.size()));
        }
        set_parameters(inst, type, *model, found);
        result_->nodes_[i] = {inst.name, &type, inst.line, std::move(model)};
    }

    void set_parameters(const instance& inst, const std::string& type, element& model, diagnostics& found) {
        for (const auto& p : inst.parameters) {
            const int status = model.set_parameter(p.name, p.value);
            if (std::FILE* trace = result_->trace_) {
                std::fprintf(trace, "parameter %s %s=%s -> %d\n", inst.name.c_str(), p.name.c_str(),
                             format_number(p.value).c_str(), status);
            }
            if (status == SDLM_STATUS_UNKNOWN) {
                error(found, inst.line, type + " has no parameter '" + p.name + "'" + valid_parameters(type, p.name));
            } else if (status == SDLM_STATUS_OUT_OF_RANGE) {
                std::string range = model.parameter_range(p.name);
                warning(found, inst.line, p.name + "=" + p.text + " is outside the range " +
                                       (range.empty() ? std::string("(none given)") : range) + " of " + type +
                                       "; the run uses the value as stored");
            } else if (status != SDLM_STATUS_ACCEPTED) {
                error(found, inst.line, "setting " + p.name + " on " + type + " answered the unknown status " +
                                     std::to_string(status));
            }
        }
    }

    // Probed nets: as listed, else every net.
    void choose_probes() {
        std::vector<std::size_t>& probes = result_->probes_;
        if (bench_.probes.empty()) {
            probes.resize(result_->net_names_.size());
            std::iota(probes.begin(), probes.end(), std::size_t{0});
            return;
        }
        list_filled_later<std::size_t> nets(bench_.probes.size());  // every one found below
        const std::size_t chunks = chunk_count(nets.size(), result_->setup_threads_);
        for_each_chunk(nets.size(), chunks, [&](std::size_t, std::size_t first, std::size_t last) {
            net_index_.each_in_blocks(
                last - first, [&](std::size_t at) -> std::string_view { return bench_.probes[first + at].net; },
                [&](std::size_t at, std::string_view name, std::uint64_t hash) {
                    nets[first + at] = net_index_.find(name, hash);
                });
        });
        std::vector<bool> listed(result_->net_names_.size(), false);
        probes.reserve(nets.size());
        for (std::size_t at = 0; at < nets.size(); ++at) {
            const probe& p = bench_.probes[at];
            const std::size_t net = nets[at];
            if (net == net_numbers::none) {
                error(p.line, "probe: no net '" + p.net + "' in the bench (no source or instance output drives it)");
                continue;
            }
            if (!listed[net]) probes.push_back(net);
            listed[net] = true;
        }
    }

    // The calculation order, and which inputs read the previous step's value.
    void schedule_elements() {
        if (!planned_) plan_ = plan_of_nets();
        for (const schedule::loop_cut& cut : plan_.cuts) {
            warning(bench_.instances[cut.members[0]].line, loop_warning(bench_, cut, port_nets_, result_->net_names_));
        }
        result_->order_index_.reserve(bench_.instances.size());
        for (const std::size_t v : plan_.order) {
            if (v < bench_.instances.size()) result_->order_index_.push_back(v);
        }
    }

    // Every net's slot, then a slot for each net that an input reads as the
    // previous step left it.
    void allocate_slots() {
        const std::size_t net_count = result_->net_names_.size();
        previous_slot_.resize(net_count);  // read only for the delayed nets
        for (std::size_t d = 0; d < plan_.delayed_nets.size(); ++d) previous_slot_[plan_.delayed_nets[d]] = net_count + d;
        assign_on_threads(result_->net_values_, net_count + plan_.delayed_nets.size(), 0.0, result_->setup_threads_);
    }

    // The slot that input port p of instance i reads.
    const double* input_slot(std::size_t i, std::size_t p) const {
        const std::size_t net = port_nets_.input(i, p);
        const bool previous = plan_.reads_previous[port_nets_.input_position(i, p)];
        return result_->net_values_.data() + (previous ? previous_slot_[net] : net);
    }
    double* output_slot(std::size_t i, std::size_t p) const {
        return result_->net_values_.data() + port_nets_.output(i, p);
    }

    // The elements' ports bound to their slots, in chunks on the setup's
    // threads.
    void bind_ports() {
        each_instance_chunk([&](std::size_t first, std::size_t last, diagnostics&) { bind_ports(first, last); });
    }

    void bind_ports(std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            const auto& inst = bench_.instances[i];
            element& model = *result_->nodes_[i].model;
            model.set_capture_writes(false);
            for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
                const int port = static_cast<int>(p);
                if (const source* s = drivers_[port_nets_.input(i, p)].from_source) {
                    if (s->kind == source_kind::complex) model.set_complex(port, s->value, s->imaginary);
                    if (s->kind == source_kind::fixed) model.set_fixed(port, s->value, s->format);
                }
                model.input(port).net = input_slot(i, p);
            }
            for (std::size_t p = 0; p < inst.outputs.size(); ++p) {
                if (is_unconnected(inst.outputs[p])) continue;
                model.bind_output(static_cast<int>(p), output_slot(i, p));
            }
        }
    }

    // Sources: fixed values set once, changing ones kept for every step.
    void set_sources() {
        reserve_sources();
        for (std::size_t k = 0; k < bench_.sources.size(); ++k) {
            const source& s = bench_.sources[k];
            double* net = result_->net_values_.data() + source_nets_[k];
            switch (s.kind) {
                case source_kind::constant:
                case source_kind::complex:
                case source_kind::fixed:
                    *net = s.value;
                    break;
                case source_kind::input:
                    add_input(s, net);
                    break;
                case source_kind::clock:
                    add_clock(s, net);
                    break;
                case source_kind::pattern:
                    add_pattern(s, net);
                    break;
                case source_kind::random:
                    result_->random_sources_.push_back({net, random_bits(s.seed, s.probability)});
                    break;
            }
        }
        if (result_->run_sources_.empty()) add_runs(&result_->idle_net_, {{0.0, {for_ever, nullptr}}}, 0, 0, for_ever);
        result_->run_sources_.push_back({{0, nullptr}, nullptr});  // closes the list
    }

    // Before the first step a previous slot holds what its net holds, once
    // the sources have set theirs.
    void start_previous_slots() {
        double* values = result_->net_values_.data();
        for (const std::size_t net : plan_.delayed_nets) values[previous_slot_[net]] = values[net];
    }

    // Room for the random sources and for the others that change, each
    // counted: a random source holds no run table.  Both are counted in
    // one walk: at 10^6 gates the sources' statements take 224 MB.
    void reserve_sources() {
        std::size_t random = 0, changing = 0;
        for (const source& s : bench_.sources) {
            random += s.kind == source_kind::random;
            changing += s.kind == source_kind::input || s.kind == source_kind::clock || s.kind == source_kind::pattern;
        }
        result_->random_sources_.reserve(random);
        result_->run_tables_.reserve(changing + 1);
        result_->run_sources_.reserve(changing + 2);
    }

    static constexpr std::int64_t for_ever = std::numeric_limits<std::int64_t>::max();

    // A run source over table, whose last run is followed by run restart, at
    // step 0 in run next with left steps to go.  The table ends in one run
    // more, the opening stretch: run next's value for left steps.
    void add_runs(double* net, std::vector<run> table, std::size_t restart, std::size_t next, std::int64_t left) {
        const std::size_t count = table.size();
        table.push_back({table[next].value, {left, nullptr}});
        result_->run_tables_.push_back(std::move(table));
        std::vector<run>& runs = result_->run_tables_.back();
        for (std::size_t i = 0; i < count; ++i) runs[i].then.next = &runs[i + 1 < count ? i + 1 : restart];
        runs[count].then.next = runs[next].then.next;
        result_->run_sources_.push_back({{1, &runs[count]}, net});
    }

    // One value for a step at a time, the run following itself: what the
    // importer writes into it reaches the net at the next step.
    void add_input(const source& s, double* net) {
        result_->run_tables_.push_back({{s.value, {1, nullptr}}});
        run& value = result_->run_tables_.back().front();
        value.then.next = &value;
        result_->run_sources_.push_back({{1, &value}, net});
        result_->input_sources_.push_back({net, &value});
    }

    // Low for period - high steps, then high for high steps, from phase steps
    // into the period.
    void add_clock(const source& s, double* net) {
        const std::int64_t low = s.period - s.high;
        if (s.high == 0 || low == 0) return add_runs(net, {{low == 0 ? 1.0 : 0.0, {for_ever, nullptr}}}, 0, 0, for_ever);
        const std::vector<run> table = {{0.0, {low, nullptr}}, {1.0, {s.high, nullptr}}};
        if (s.phase < low) return add_runs(net, table, 0, 0, low - s.phase);
        add_runs(net, table, 0, 1, s.period - s.phase);
    }

    // A run for each stretch of values the same to the bit; the last held
    // for ever unless the pattern repeats.
    void add_pattern(const source& s, double* net) {
        std::vector<run> table;
        for (const double value : s.values) {
            if (!table.empty() && std::memcmp(&table.back().value, &value, sizeof value) == 0) {
                ++table.back().then.steps;
            } else {
                table.push_back({value, {1, nullptr}});
            }
        }
        if (!s.repeat) table.back().then.steps = for_ever;
        const std::size_t restart = s.repeat ? 0 : table.size() - 1;
        const std::int64_t left = table.front().then.steps;
        add_runs(net, std::move(table), restart, 0, left);
    }

    // How each step calculates each element and each delay, in calculation
    // order.
    void make_calculations() {
        group_records();
        reserve_calculations();
        source_calculations();
        const std::size_t count = record_first_.size() - 1;
        const std::size_t chunks = chunk_count(count, result_->setup_threads_);
        if (chunks > 1) {
            make_calculations_in_chunks(chunks);
        } else {
            for (std::size_t record = 0; record < count; ++record) {
                const planned_record r = record_of(record);
                fill_slots(record, result_->calculations_.add(r.calculate, r.handle, r.inputs, r.outputs));
                result_->calculation_nodes_.push_back(node_of(record));
                result_->step_levels_.push_back(level_of(record));
            }
        }
        if (result_->calculations_.empty()) {
            result_->calculations_.add(&circuit::calculate_nothing, nullptr);
            result_->calculation_nodes_.push_back(circuit::no_node);
            result_->step_levels_.push_back(0);
        }
        if (!plan_.delayed_nets.empty()) point_delays_at_their_records();
        result_->calculations_.link_ahead(result_->setup_threads_);
        result_->reads_ahead_ = result_->calculations_.size() >= circuit::least_read_ahead;
        result_->all_direct_ = std::all_of(direct_.begin(), direct_.end(), [](bool d) { return d; });
    }

    // Where each record starts in the calculation order.  An element has
    // a record of its own; a delay shares one with the delays that follow
    // it at its level, up to delays_per_record of them, so that a step
    // copies them in one call and they take two slots each rather than a
    // record each.
    static constexpr std::size_t delays_per_record = 64;
    void group_records() {
        const std::size_t count = plan_.order.size();
        record_first_.clear();
        record_first_.reserve(count + 1);
        for (std::size_t at = 0; at < count;) {
            record_first_.push_back(at);
            std::size_t end = at + 1;
            if (is_delay(at)) {
                while (end < count && end - at < delays_per_record && is_delay(end) &&
                       plan_.levels[end] == plan_.levels[at]) {
                    ++end;
                }
            }
            at = end;
        }
        record_first_.push_back(count);
    }
    bool is_delay(std::size_t at) const { return plan_.order[at] >= bench_.instances.size(); }

    // Room for every record and its slots: one for the random sources, one
    // per element and group of delays (or the one that does nothing).
    void reserve_calculations() {
        std::size_t slots = 2 * plan_.delayed_nets.size();
        for (std::size_t i = 0; i < bench_.instances.size(); ++i) {
            if (direct_[i]) slots += port_nets_.port_count(i);  // read from the port lists, not the statements
        }
        const std::size_t records = record_first_.size();
        result_->calculations_.reserve(records, slots);
        result_->calculation_nodes_.reserve(records);
        result_->step_levels_.reserve(records);
    }

    // The random sources' calculation, first in the step.
    void source_calculations() {
        circuit& c = *result_;
        const auto random = [](const source& s) { return s.kind == source_kind::random; };
        if (std::none_of(bench_.sources.begin(), bench_.sources.end(), random)) return;
        c.calculations_.add(&circuit::move_all_random_sources, &c);
        c.calculation_nodes_.push_back(circuit::no_node);
        c.step_levels_.push_back(0);
    }

    // The records of the calculation order made in chunks on the setup's
    // threads: the words of each chunk's records counted first, so that
    // each chunk then makes its own stretch of the list.
    void make_calculations_in_chunks(std::size_t chunks) {
        const std::size_t count = record_first_.size() - 1;
        list_filled_later<std::size_t> word_of(count);  // by record, within its chunk: every one set below
        std::vector<std::size_t> chunk_first(chunks + 1, 0);
        for_each_chunk(count, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
            std::size_t words = 0;
            for (std::size_t at = first; at < last; ++at) {
                word_of[at] = words;
                const planned_record r = record_of(at);
                words += calculation_list::words_of(r.inputs, r.outputs);
            }
            chunk_first[chunk + 1] = words;
        });
        std::partial_sum(chunk_first.begin(), chunk_first.end(), chunk_first.begin());
        circuit& c = *result_;
        const std::size_t base = c.calculations_.append_room(chunk_first.back(), count);
        const std::size_t first_node = c.calculation_nodes_.size();
        c.calculation_nodes_.resize(first_node + count);
        c.step_levels_.resize(first_node + count);
        for_each_chunk(count, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
            for (std::size_t at = first; at < last; ++at) {
                const planned_record r = record_of(at);
                const std::size_t word = base + chunk_first[chunk] + word_of[at];
                fill_slots(at, c.calculations_.make_at(word, r.calculate, r.handle, r.inputs, r.outputs));
                c.calculation_nodes_[first_node + at] = node_of(at);
                c.step_levels_[first_node + at] = level_of(at);
            }
        });
    }

    struct planned_record {
        sdlm_hook_step_fn calculate;
        sdlm_element_handle handle;
        std::uint32_t inputs, outputs;  // slots: only an element that steps directly has them
    };

    // Record number record (see group_records): a group of delays, an
    // element's through the element, or an element's that steps directly.
    planned_record record_of(std::size_t record) const {
        const std::size_t first = record_first_[record];
        if (is_delay(first)) {
            const auto delays = static_cast<std::uint32_t>(record_first_[record + 1] - first);
            return {&circuit::keep_previous, nullptr, delays, delays};  // its handle: its record, made later
        }
        const std::size_t v = plan_.order[first];
        if (!direct_[v]) return {&circuit::calculate_through_element, result_->nodes_[v].model.get(), 0, 0};
        const auto& inst = bench_.instances[v];
        return {library_.hooks().calculate, result_->nodes_[v].model->handle(),
                static_cast<std::uint32_t>(inst.inputs.size()), static_cast<std::uint32_t>(inst.outputs.size())};
    }

    std::size_t node_of(std::size_t record) const {
        const std::size_t first = record_first_[record];
        return is_delay(first) ? circuit::no_node : plan_.order[first];
    }
    std::uint32_t level_of(std::size_t record) const {
        return plan_.levels[record_first_[record]] + 1;  // after the sources
    }

    // A group of delays copies through its own record's slots: its handle
    // is the record, which stays where it is once the list is complete.
    void point_delays_at_their_records() {
        const calculation_list& list = result_->calculations_;
        for (const calculation* c = list.begin(); c != list.end(); c = c->next()) {
            if (c->calculate == &circuit::keep_previous) const_cast<calculation*>(c)->handle = const_cast<calculation*>(c);
        }
    }

    // The slots of an element that steps directly: the values its inputs
    // read and its outputs write; of a group of delays: the nets, then the
    // slots that keep their previous values.
    void fill_slots(std::size_t record, calculation& c) const {
        auto** input_slots = const_cast<const double**>(c.inputs());
        auto** output_slots = const_cast<double**>(c.outputs());
        const std::size_t first = record_first_[record];
        if (is_delay(first)) {
            double* values = result_->net_values_.data();
            for (std::uint32_t d = 0; d < c.input_count; ++d) {
                const std::size_t net = plan_.delayed_nets[plan_.order[first + d] - bench_.instances.size()];
                input_slots[d] = values + net;
                output_slots[d] = values + previous_slot_[net];
            }
            return;
        }
        const std::size_t i = plan_.order[first];
        if (!direct_[i]) return;
        for (std::uint32_t p = 0; p < c.input_count; ++p) input_slots[p] = input_slot(i, p);
        for (std::uint32_t p = 0; p < c.output_count; ++p) output_slots[p] = output_slot(i, p);
    }

    const library& library_;
    const bench& bench_;
    diagnostics& found_;
    std::unique_ptr<circuit> result_;
    net_numbers net_index_;
    port_nets port_nets_;          // by instance and port
    driver_list drivers_;  // by net
    // By instance, its rank by name (empty: the schedule ranks them), and
    // the threads that sort the names beside the numbering of the nets,
    // which keeps the others busy (two did better than four).
    std::vector<std::size_t> instance_ranks_;
    static constexpr unsigned ranking_threads = 2;
    std::vector<std::size_t> source_nets_;  // by source
    // The callbacks every element stores, by number: this host's, and those
    // of an element that steps directly (see steps_directly).
    const callback_table host_callbacks_ = host_callbacks();
    const std::array<callback_table, calculation::most_ports + 1> direct_callbacks_ = direct_callbacks();
    // By instance: calculated by its hook alone (a byte each, so that chunks
    // on several threads set theirs at once).
    std::vector<char> direct_;
    std::string type_list_;  // the library's types, for a message
    schedule::plan plan_;
    bool planned_ = false;  // plan_ made beside the elements
    list_filled_later<std::size_t> previous_slot_;  // by delayed net: its previous slot
    std::vector<std::size_t> record_first_;   // by record, and one more: where it starts in plan_.order
};

void circuit::grow_heaps_in_large_steps() {
#ifdef __GLIBC__
    mallopt(M_TOP_PAD, 32 << 20);
    // Blocks of up to a gigabyte from the heaps, and the heaps kept as they
    // grew: a freed list's pages then serve the next list, where a block of
    // its own would go back to the kernel when freed and the next one come
    // fresh, a page fault every 4 KiB of it.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

void circuit::tear_down_handing_back_memory(std::unique_ptr<circuit>& ended) {
#ifdef __GLIBC__
    if (ended && ended->teardown_chunks() > 1) {
        // The heaps' top chunks trimmed as frees reach them, and small
        // blocks joined with their neighbours as they are freed (not kept
        // apart for reuse), so that what a thread frees reaches the top.
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        mallopt(M_TOP_PAD, 0);
        mallopt(M_MXFAST, 0);
        try {
            side_by_side([] { malloc_trim(0); }, [&ended] { ended.reset(); });
        } catch (...) {
            // No room to start the thread: the circuit goes below.
        }
    }
#endif
    ended.reset();
}

std::unique_ptr<circuit> circuit::build(const library& library, const bench& bench, diagnostics& found,
                                        std::FILE* trace, unsigned threads) {
    return circuit_builder(library, bench, found, trace, threads).build();
}

// The direct callbacks.  Outside a calculation they answer as the element's
// own callbacks do; that road is kept out of line so that the direct one
// stays a few instructions long.  Every input of an element with direct
// callbacks is real, so the element would answer 0 for any port as well.
int circuit::direct_input_kind(const int*) { return SDLM_INPUT_REAL; }

double circuit::direct_read_input_real(const int* port, const int* sub_index) {
    const calculation* c = current_calculation_;
    const auto p = static_cast<unsigned>(*port);
    if (__builtin_expect(p < c->input_count, true)) return *c->inputs()[p];
    return other_read_input_real(port, sub_index);
}

template <unsigned inputs>
void circuit::direct_write_output_real(const int* port, const double* value) {
    const calculation* c = current_calculation_;
    const auto p = static_cast<unsigned>(*port);
    if (__builtin_expect(p < c->output_count, true)) {
        // The output slots at a fixed distance from the record: one
        // instruction fewer than adding inputs to the port number.
        const auto* outputs = reinterpret_cast<double* const*>(c + 1) + inputs;
        *outputs[p] = *value;
        return;
    }
    other_write_output_real(port, value);
}

sdlm_generic_function circuit::direct_write_callback(std::size_t inputs) {
    using write = void (*)(const int*, const double*);
    static constexpr write by_inputs[calculation::most_ports + 1] = {
        &direct_write_output_real<0>, &direct_write_output_real<1>, &direct_write_output_real<2>,
        &direct_write_output_real<3>, &direct_write_output_real<4>, &direct_write_output_real<5>,
        &direct_write_output_real<6>, &direct_write_output_real<7>, &direct_write_output_real<8>};
    return reinterpret_cast<sdlm_generic_function>(by_inputs[inputs]);
}

// A port beyond the calculation's ports (answered 0 and ignored), or a call
// outside any calculation (answered by the element whose hook runs).
__attribute__((noinline, cold)) double circuit::other_read_input_real(const int* port, const int* sub_index) {
    if (current_calculation_ != &no_calculation_) return 0.0;
    return current_or_die().on_read_real(*port, *sub_index);
}
__attribute__((noinline, cold)) void circuit::other_write_output_real(const int* port, const double* value) {
    if (current_calculation_ == &no_calculation_) current_or_die().on_write(*port, *value);
}

int circuit::calculate_through_element(sdlm_element_handle handle) {
    return static_cast<element*>(handle)->calculate();
}

int circuit::move_all_random_sources(sdlm_element_handle handle) {
    std::vector<random_source>& sources = static_cast<circuit*>(handle)->random_sources_;
    move_random_sources(sources.data(), sources.data() + sources.size());
    return 0;
}

int circuit::calculate_nothing(sdlm_element_handle) { return 0; }

int circuit::keep_previous(sdlm_element_handle handle) {
    const calculation& delays = *static_cast<const calculation*>(handle);
    const double* const* nets = delays.inputs();
    double* const* previous = delays.outputs();
    for (std::uint32_t d = 0; d < delays.input_count; ++d) *previous[d] = *nets[d];
    return 0;
}

double* circuit::input_value(std::size_t net) {
    for (const input_source& input : input_sources_) {
        if (input.net == net_values_.data() + net) return &input.value->value;
    }
    return nullptr;
}

calculation& calculation_list::add(sdlm_hook_step_fn calculate, sdlm_element_handle handle, std::uint32_t inputs,
                                   std::uint32_t outputs) {
    return make_at(append_room(words_of(inputs, outputs), 1), calculate, handle, inputs, outputs);
}

std::size_t calculation_list::words_of(std::uint32_t inputs, std::uint32_t outputs) {
    static_assert(sizeof(calculation) % sizeof(std::uint64_t) == 0 && sizeof(double*) == sizeof(std::uint64_t),
                  "a record and its slots are whole words");
    return sizeof(calculation) / sizeof(std::uint64_t) + inputs + outputs;
}

std::size_t calculation_list::append_room(std::size_t words, std::size_t records) {
    const std::size_t at = words_.size();
    words_.resize(at + words);
    count_ += records;
    return at;
}

calculation& calculation_list::make_at(std::size_t word, sdlm_hook_step_fn calculate, sdlm_element_handle handle,
                                       std::uint32_t inputs, std::uint32_t outputs) {
    const std::size_t slots = std::size_t{inputs} + outputs;
    const std::size_t header = sizeof(calculation) / sizeof(std::uint64_t);
    auto* c = new (&words_[word]) calculation;
    for (std::size_t s = 0; s < slots; ++s) new (&words_[word + header + s]) double*(nullptr);
    c->calculate = calculate;
    c->handle = handle;
    c->input_count = inputs;
    c->output_count = outputs;
    c->size = sizeof(calculation) + slots * sizeof(std::uint64_t);
    return *c;
}

void calculation_list::link_ahead(unsigned threads) {
    std::vector<calculation*> records;
    records.reserve(count_);
    for (const calculation* c = begin(); c != end(); c = c->next()) records.push_back(const_cast<calculation*>(c));
    const std::size_t count = records.size();
    for_each_chunk(count, chunk_count(count, threads), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            records[i]->ahead = records[ahead_of(i, count)]->handle;
        }
    });
}

void calculation_list::reserve(std::size_t records, std::size_t slots) {
    words_.reserve(records * (sizeof(calculation) / sizeof(std::uint64_t)) + slots);
}

std::vector<const calculation*> calculation_list::add_copies(const std::vector<const calculation*>& order,
                                                             unsigned threads) {
    const std::size_t count = order.size();
    const std::size_t chunks = chunk_count(count, threads);
    std::vector<std::size_t> chunk_first(chunks + 1, 0);  // words before each chunk's copies
    for_each_chunk(count, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) chunk_first[chunk + 1] += order[k]->size / sizeof(std::uint64_t);
    });
    std::partial_sum(chunk_first.begin(), chunk_first.end(), chunk_first.begin());
    const std::size_t base = append_room(chunk_first.back(), count);
    std::vector<const calculation*> copies(count + 1);
    copies[count] = end();
    for_each_chunk(count, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
        std::size_t word = base + chunk_first[chunk];
        for (std::size_t k = first; k < last; ++k) {
            const calculation& c = *order[k];
            auto* copy = new (&words_[word]) calculation(c);
            std::memcpy(copy + 1, &c + 1, c.size - sizeof(calculation));
            copy->ahead = order[ahead_of(k, count)]->handle;
            copies[k] = copy;
            word += c.size / sizeof(std::uint64_t);
        }
    });
    return copies;
}

std::size_t circuit::teardown_chunks() const { return chunk_count(nodes_.size(), setup_threads_); }

// The elements destroyed in chunks on the setup's threads (one, when
// traced: the trace lists them in order), their names freed with them; the
// walk in order is for one thread, or for the chunks that could not run
// (at 10^6 gates it read 56 MB of nodes for nothing after the chunks).
circuit::~circuit() {
    const std::size_t chunks = teardown_chunks();
    bool all_destroyed = false;
    if (chunks > 1) {
        try {
            for_each_chunk(nodes_.size(), chunks, [&](std::size_t, std::size_t first, std::size_t last) {
                for (std::size_t i = first; i < last; ++i) {
                    nodes_[i].model.reset();
                    std::string().swap(nodes_[i].name);
                }
            });
            all_destroyed = true;
        } catch (...) {
            // Out of memory for the chunks' bookkeeping: the rest goes below.
        }
    }
    if (!all_destroyed) {
        for (auto& n : nodes_) {
            if (n.model && trace_) std::fprintf(trace_, "destroy %s\n", n.name.c_str());
            n.model.reset();
        }
    }
    if (chunks > 1) give_back_large_lists();
}

// The pages of the large lists, on the teardown's threads, before the lists
// are freed: at 10^6 gates about 250 MB, which the kernel would otherwise
// take back at exit on one thread (on 8 threads the exit took 0.102 to
// 0.110 s, and takes 0.078 to 0.093 s).  Every list holds plain values once
// the nodes are gone.
void circuit::give_back_large_lists() {
    const std::size_t node_bytes = nodes_.capacity() * sizeof(node);
    void* const node_storage = nodes_.data();
    nodes_.clear();
    give_back_pages({{node_storage, node_bytes}, storage_of(net_values_), storage_of(probes_),
                     storage_of(order_index_), storage_of(random_sources_),
                     {calculations_.storage(), calculations_.storage_bytes()}, storage_of(calculation_nodes_),
                     storage_of(step_levels_)},
                    setup_threads_);
}

bool circuit::initialize() { return on_every_element(&element::initialize, "initialize"); }
bool circuit::finalize() { return on_every_element(&element::finalize, "finalize"); }

// In chunks of the calculation order on the setup's threads (one, when
// traced): the elements share nothing, and each is called once.
bool circuit::on_every_element(int (element::*operation)(), const char* traced_as) {
    const std::size_t count = order_index_.size();
    const std::size_t chunks = chunk_count(count, setup_threads_);
    std::vector<char> chunk_ok(chunks, 1);
    auto work = [&](std::size_t chunk, std::size_t first, std::size_t last) {
        bool ok = true;
        for (std::size_t at = first; at < last; ++at) {
            const node& n = nodes_[order_index_[at]];
            const int status = (*n.model.*operation)();
            if (trace_) std::fprintf(trace_, "%s %s -> %d\n", traced_as, n.name.c_str(), status);
            ok = ok && status == 0;
        }
        chunk_ok[chunk] = ok;
    };
    if (chunks > 1) {
        for_each_chunk(count, chunks, work);
    } else {
        work(0, 0, count);
    }
    return std::all_of(chunk_ok.begin(), chunk_ok.end(), [](char ok) { return ok != 0; });
}

}  // namespace sdlm::bench
