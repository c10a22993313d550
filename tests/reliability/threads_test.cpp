// Threads (label "threads", run by the tsan preset): elements of all thirteen
// types driven from many threads at once give exactly the outputs of a
// single-threaded run of the same scripts; elements created, run and
// destroyed on three different threads behave as on one; range texts asked
// from many threads at once stay each thread's own.  Under ThreadSanitizer
// any data race fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reliability_support.hpp"

namespace {

using namespace sdlm::reliability;
using sdlm::element;
using sdlm::testing::test_library;

constexpr int thread_count = 8;
constexpr int steps_per_element = 2000;

using trace = std::vector<std::uint64_t>;

std::uint64_t text_hash(const char* text) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char* p = text; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
}

const double parameter_values[] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 7.0, 9.0, 31.0, 40.0, 0.5, -1.0,
                                   1e6, 2147483648.0, -0.0};

// One element and its own script: its random source is seeded by the
// script's seed and the type, so its trace does not depend on what else
// the thread does in between.
class scripted_element {
public:
    scripted_element(const model_case& m, std::uint64_t seed)
        : model_(m), element_(std::make_unique<element>(test_library(), m.name)),
          random_(seed * 1000003u + std::hash<std::string>()(m.name)), names_(accepted_names(m)) {
        element_->set_capture_writes(false);
    }

    element& e() { return *element_; }
    std::unique_ptr<element> release() { return std::move(element_); }
    void adopt(std::unique_ptr<element> e) { element_ = std::move(e); }
    const trace& result() const { return trace_; }

    void start() { trace_.push_back(static_cast<std::uint64_t>(element_->initialize())); }

    // One step: inputs, sometimes a parameter change, a text query or a new
    // run, then calculate() and the outputs.
    void step(int k) {
        element& e = *element_;
        for (int i = 0; i < model_.inputs; ++i) {
            const bool level = model_.stateful && i == model_.clock ? k % 2 == 1 : random_.below(4) != 0;
            switch (random_.below(48)) {
                case 0: e.set_real(i, hostile_values()[static_cast<std::size_t>(random_.below(15))].value); break;
                case 1: e.set_complex(i, level ? 1.0 : 0.0, -1.0); break;
                case 2: e.set_fixed(i, level ? 2.0 : 0.0, sdlm::fixed_format{8, 1, 0, 1, 0}); break;
                default: e.set_real(i, level ? 1.0 : 0.0); break;
            }
        }
        if (random_.chance(40)) {
            const named_range& n = names_[static_cast<std::size_t>(random_.below(static_cast<int>(names_.size())))];
            const double v = parameter_values[random_.below(15)];
            const int status = e.set_parameter(n.name, v);
            EXPECT_EQ(status, expected_status(n, v));
            trace_.push_back(static_cast<std::uint64_t>(status));
        }
        if (random_.chance(30)) query_texts();
        if (random_.chance(700)) trace_.push_back(static_cast<std::uint64_t>(e.initialize()) + 100);
        trace_.push_back(static_cast<std::uint64_t>(e.calculate()));
        for (double v : outputs_of(e)) record(trace_, v);
    }

private:
    // Hooks 29 and 30 called directly: the text must stay this thread's own
    // until this thread calls the same hook again, whatever other threads do.
    void query_texts() {
        thread_local const char* last_range = nullptr;
        thread_local std::string last_range_copy;
        if (last_range != nullptr) {
            ASSERT_STREQ(last_range, last_range_copy.c_str());
        }
        element& e = *element_;
        const bool known = random_.chance(2);
        const named_range& n = names_[static_cast<std::size_t>(random_.below(static_cast<int>(names_.size())))];
        const std::string name = known ? n.name : n.name + "?";
        const char* range = e.with_current([&] { return e.hooks().parameter_range(e.handle(), name.c_str()); });
        EXPECT_STREQ(range, known ? n.text.c_str() : "");
        const char* text = e.with_current([&] { return e.hooks().get_string_parameter(e.handle(), name.c_str()); });
        EXPECT_STREQ(text, "");
        last_range = range;
        last_range_copy = range;
        trace_.push_back(text_hash(range));
    }

    const model_case& model_;
    std::unique_ptr<element> element_;
    random_source random_;
    std::vector<named_range> names_;
    trace trace_;
};

// A thread's script: one element of every type, stepped in turn.
std::vector<trace> run_script(std::uint64_t seed, int steps) {
    std::vector<std::unique_ptr<scripted_element>> elements;
    for (const model_case& m : model_cases()) elements.push_back(std::make_unique<scripted_element>(m, seed));
    for (auto& s : elements) s->start();
    for (int k = 0; k < steps; ++k) {
        for (auto& s : elements) s->step(k);
    }
    std::vector<trace> traces;
    for (auto& s : elements) traces.push_back(s->result());
    return traces;
}

void expect_same(const trace& got, const trace& expected, const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], expected[i]) << what << ": first difference at entry " << i;
    }
}

// The first use of every type's statics (pin names, parameter tables) from
// many threads at once.  Declared first so that it runs first.
TEST(Threads, FirstUseFromManyThreads) {
    test_library();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * thread_count; ++t) {
        threads.emplace_back([&go, t] {
            while (!go.load()) std::this_thread::yield();
            EXPECT_EQ(test_library().model_count(), 13);
            for (std::size_t i = 0; i < model_cases().size(); ++i) {
                const model_case& m = model_cases()[(i + static_cast<std::size_t>(t)) % model_cases().size()];
                element e(test_library(), m.name);
                for (const named_range& n : accepted_names(m)) {
                    EXPECT_EQ(e.parameter_range(n.name), n.text);
                    EXPECT_EQ(e.set_parameter(n.name, 1.0), 0);
                }
                EXPECT_EQ(e.initialize(), 0);
                EXPECT_EQ(e.calculate(), 0);
            }
            EXPECT_EQ(test_library().model_names().size(), 13u);
        });
    }
    go = true;
    for (auto& t : threads) t.join();
}

TEST(Threads, EveryThreadMatchesASingleThreadedRun) {
    std::vector<std::vector<trace>> parallel(thread_count);
    {
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                parallel[static_cast<std::size_t>(t)] = run_script(static_cast<std::uint64_t>(t), steps_per_element);
            });
        }
        go = true;
        for (auto& t : threads) t.join();
    }
    for (int t = 0; t < thread_count; ++t) {
        const std::vector<trace> single = run_script(static_cast<std::uint64_t>(t), steps_per_element);
        ASSERT_EQ(parallel[static_cast<std::size_t>(t)].size(), single.size());
        for (std::size_t i = 0; i < single.size(); ++i) {
            EXPECT_GT(single[i].size(), static_cast<std::size_t>(steps_per_element));
            expect_same(parallel[static_cast<std::size_t>(t)][i], single[i],
                        "thread " + std::to_string(t) + " " + model_cases()[i].name);
        }
    }
}

// Created on one thread, run on a second, destroyed on a third, one after
// the other.
TEST(Threads, CreatedRunAndDestroyedOnThreeThreads) {
    constexpr int steps = 300;
    const std::vector<trace> expected = run_script(77, steps);
    std::vector<std::unique_ptr<scripted_element>> elements;
    std::thread([&] {
        for (const model_case& m : model_cases()) elements.push_back(std::make_unique<scripted_element>(m, 77));
    }).join();
    std::thread([&] {
        for (auto& s : elements) s->start();
        for (int k = 0; k < steps; ++k) {
            for (auto& s : elements) s->step(k);
        }
    }).join();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        expect_same(elements[i]->result(), expected[i], model_cases()[i].name);
    }
    std::thread([&] { elements.clear(); }).join();
}

// A queue between two threads of a pipeline.
template <class Item>
class hand_over {
public:
    void put(Item item) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }
    Item take() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty(); });
        Item item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> items_;
};

// The same at once: a creating, a running and a destroying thread work on
// different elements at the same time, handing them on through queues.
TEST(Threads, CreateRunDestroyPipeline) {
    constexpr int rounds = 12;
    constexpr int steps = 200;
    std::vector<std::vector<trace>> expected;
    for (int r = 0; r < rounds; ++r) expected.push_back(run_script(static_cast<std::uint64_t>(100 + r), steps));

    hand_over<std::unique_ptr<scripted_element>> to_runner;
    hand_over<std::unique_ptr<scripted_element>> to_destroyer;
    std::vector<trace> got(static_cast<std::size_t>(rounds) * model_cases().size());

    std::thread creator([&] {
        for (int r = 0; r < rounds; ++r) {
            for (const model_case& m : model_cases()) {
                to_runner.put(std::make_unique<scripted_element>(m, static_cast<std::uint64_t>(100 + r)));
            }
        }
    });
    std::thread runner([&] {
        for (std::size_t i = 0; i < got.size(); ++i) {
            auto s = to_runner.take();
            s->start();
            for (int k = 0; k < steps; ++k) s->step(k);
            got[i] = s->result();
            to_destroyer.put(std::move(s));
        }
    });
    std::thread destroyer([&] {
        for (std::size_t i = 0; i < got.size(); ++i) to_destroyer.take().reset();
    });
    creator.join();
    runner.join();
    destroyer.join();
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < model_cases().size(); ++i) {
            expect_same(got[static_cast<std::size_t>(r) * model_cases().size() + i], expected[static_cast<std::size_t>(r)][i],
                        "round " + std::to_string(r) + " " + model_cases()[i].name);
        }
    }
}

}  // namespace
