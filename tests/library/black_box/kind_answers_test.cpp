// Every pair of answers of callback 18 (the kind of an input) and the read
// that follows: only the first answer can make an input real, and once it is
// not 0 the second alone decides, 1 complex and anything else (0 included)
// fixed-point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_helpers.hpp"

namespace {

using spine_host::lib;

// Port 0 gets the scripted answers in turn; port 1 is always real.
std::vector<int> answers;
std::size_t next_answer = 0;
std::string reads;

int scripted_kind(const int* port) {
    if (*port != 0) return SDLM_INPUT_REAL;
    return next_answer < answers.size() ? answers[next_answer++] : -99;
}
double read_real(const int* port, const int*) {
    if (*port == 0) reads += "real ";
    return 1.0;
}
sdlm_complex read_complex(const int*, const int*) {
    reads += "complex ";
    return {1.0, 0.0};
}
double read_fixed(const int*, const int*, int* word_length, int*, int*, int*, int*) {
    reads += "fixed ";
    *word_length = 8;
    return 1.0;
}

template <class Callback>
sdlm_generic_function generic(Callback callback) {
    return reinterpret_cast<sdlm_generic_function>(callback);
}

TEST(KindAnswers, EveryPairOfAnswersChoosesOneRead) {
    struct row {
        std::vector<int> answers;
        std::size_t asked;
        const char* read;
    };
    const row rows[] = {
        {{0, 1}, 1, "real "},    {{0, 0}, 1, "real "},    {{0, 2}, 1, "real "},
        {{1, 1}, 2, "complex "}, {{2, 1}, 2, "complex "}, {{-1, 1}, 2, "complex "},
        {{1, 0}, 2, "fixed "},   {{2, 0}, 2, "fixed "},   {{1, 2}, 2, "fixed "},
        {{2, 2}, 2, "fixed "},   {{7, -1}, 2, "fixed "},  {{1, 5}, 2, "fixed "},
    };
    for (const row& each : rows) {
        sdlm::element element(lib(), "dand");
        element.store_callback(SDLM_CALLBACK_INPUT_KIND, generic(scripted_kind));
        element.store_callback(SDLM_CALLBACK_READ_INPUT_REAL, generic(read_real));
        element.store_callback(SDLM_CALLBACK_READ_INPUT_COMPLEX, generic(read_complex));
        element.store_callback(SDLM_CALLBACK_READ_INPUT_FIXED, generic(read_fixed));
        answers = each.answers;
        next_answer = 0;
        reads.clear();
        element.calculate();
        const std::string pair = std::to_string(each.answers[0]) + ", " + std::to_string(each.answers[1]);
        EXPECT_EQ(next_answer, each.asked) << pair;
        EXPECT_EQ(reads, each.read) << pair;
    }
}

}  // namespace
