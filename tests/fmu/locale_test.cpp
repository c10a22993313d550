// Benches read, and FMU instances built from their resources, the same in a
// process whose locale writes decimals with a comma (German) or takes 'I' to
// a dotless i (Turkish) as in the "C" locale: an importer or any program that
// loads this code may set such a locale for itself.
#include <gtest/gtest.h>

#include <clocale>
#include <cctype>
#include <functional>
#include <locale>
#include <map>
#include <string>
#include <vector>

#include "fmu_support.hpp"
#include "sdlm/bench.hpp"

namespace sdlm::fmu_testing {
namespace {

// A locale and what shows that the process really is in it.
struct locale_case {
    const char* name;
    std::function<bool()> in_effect;
};

bool comma_decimals() { return std::string(std::localeconv()->decimal_point) == ","; }
bool turkish_i() { return std::tolower('I') != 'i'; }

const std::vector<locale_case> locales = {
    {"de_DE.UTF-8", comma_decimals},
    {"tr_TR.UTF-8", turkish_i},
    // Single-byte locales, where <cctype> also takes bytes above 0x7F for letters.
    {"de_DE.ISO-8859-1", comma_decimals},
    {"tr_TR.ISO-8859-9", turkish_i},
};

// The C and C++ global locales set for one scope, "C" again after it.
class process_locale {
public:
    explicit process_locale(const char* name) {
        try {
            std::locale::global(std::locale(name));
        } catch (const std::runtime_error&) {
            ADD_FAILURE() << "the locale " << name << " is not installed (scripts/install-test-deps.sh: locales-all)";
        }
    }
    ~process_locale() { std::locale::global(std::locale::classic()); }
    process_locale(const process_locale&) = delete;
    process_locale& operator=(const process_locale&) = delete;
};

// Decimals in every kind of number, and type names that hold an 'I'.
const char* const sound_bench =
    "steps 24\n"
    "clock clk period=2\n"
    "const half 0.5\n"
    "complex wave 0.75 2.5e-1\n"
    "fixed level 0.47 word=8 frac=4 overflow=saturate rounding=nearest signed=yes\n"
    "pattern ramp 0.25 0.5 1.5e0 0x1 repeat\n"
    "input drive real\n"
    "inst n1 INV level -> n_level\n"
    "inst n2 Inv wave -> n_wave\n"
    "inst n3 INV drive -> n_drive\n"
    "inst d1 DIVN clk -> slow N=2.5\n"
    "inst r1 LFSR clk -> bits SR_LENGTH=4 TAP_CONNECTIONS=0b1001 INITIAL_CONTENT=1\n"
    "inst m1 TBMUX half ramp clk -> mixed\n"
    "output n_level n_wave n_drive slow bits mixed\n"
    "tunable d1.N\n";

// What a parse found, as text: any difference in a number, a name or a
// message shows.
std::string parse_summary(const std::string& text) {
    sdlm::bench::diagnostics found;
    const sdlm::bench::bench read = sdlm::bench::parse(text, "locale.bench", found);
    std::string out;
    for (const auto& d : found) out += d.text() + "\n";
    for (const auto& s : read.sources) {
        out += "source " + s.net + " " + sdlm::bench::format_number(s.value);
        if (s.kind == sdlm::bench::source_kind::complex) out += " " + sdlm::bench::format_number(s.imaginary);
        for (const double v : s.values) out += " " + sdlm::bench::format_number(v);
        out += "\n";
    }
    for (const auto& i : read.instances) {
        out += "inst " + i.name + " " + i.type;
        for (const auto& p : i.parameters) out += " " + p.name + "=" + sdlm::bench::format_number(p.value);
        out += "\n";
    }
    return out;
}

TEST(Locale, BenchesReadTheSameInEveryLocale) {
    const std::vector<std::string> benches = {
        sound_bench,
        // Refused in every locale: a decimal comma, a letter outside ASCII in
        // a name (U+00F5 in UTF-8, whose two bytes are letters in Latin-1),
        // a no-break space (0xA0) between words.
        "const c 0,5\n"
        "inst \xC3\xB5x inv c -> d\n"
        "inst y inv\xA0" "c -> e\n",
    };
    std::vector<std::string> in_c;
    for (const auto& text : benches) in_c.push_back(parse_summary(text));
    ASSERT_EQ(in_c[0].find("error"), std::string::npos) << in_c[0];
    ASSERT_NE(in_c[0].find("inst d1 DIVN N=2.5\n"), std::string::npos) << in_c[0];
    ASSERT_NE(in_c[1].find("locale.bench:1:"), std::string::npos) << in_c[1];
    ASSERT_NE(in_c[1].find("locale.bench:2:"), std::string::npos) << in_c[1];
    ASSERT_NE(in_c[1].find("locale.bench:3:"), std::string::npos) << in_c[1];

    for (const auto& locale : locales) {
        const process_locale in(locale.name);
        ASSERT_TRUE(locale.in_effect()) << locale.name;
        for (std::size_t b = 0; b < benches.size(); ++b) {
            EXPECT_EQ(parse_summary(benches[b]), in_c[b]) << locale.name << ", bench " << b;
        }
    }
}

// Loads the FMU as an importer does, instantiates it from its resources and
// drives it; answers every output after every call.
std::map<std::string, std::vector<double>> outputs_of(const std::string& archive, const std::string& work) {
    fmu unit(archive, work);
    const fmi2Component instance = unit.instantiate("locale");
    if (instance == nullptr) {
        ADD_FAILURE() << "fmi2Instantiate failed: " << (unit.log().empty() ? "" : unit.log().back().message);
        return {};
    }
    const input_schedule inputs = {{"drive", {0.25, 0.75, 0.5, 0.875, 0.125, 1.0}}};
    auto outputs = drive(unit, instance, inputs, 6, 4, {{"d1.N", 3.5}});
    unit.call().fmi2FreeInstance(instance);
    return outputs;
}

TEST(Locale, AnFmuInstanceBuildsAndStepsTheSameInEveryLocale) {
    const std::string archive = export_bench("locale_fmu", sound_bench);
    const auto in_c = outputs_of(archive, sdlm::cli_testing::scratch_directory());
    ASSERT_EQ(in_c.size(), 6u);
    ASSERT_EQ(in_c.at("n_drive"), (std::vector<double>{1, 0, 0, 0, 1, 0}));  // 0.5 reads as high

    for (const auto& locale : locales) {
        const process_locale in(locale.name);
        ASSERT_TRUE(locale.in_effect()) << locale.name;
        EXPECT_EQ(outputs_of(archive, sdlm::cli_testing::scratch_directory()), in_c) << locale.name;
    }
}

}  // namespace
}  // namespace sdlm::fmu_testing
