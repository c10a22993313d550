// The library answers the same in every locale that a host may switch to:
// type names match regardless of ASCII letter case only, and range texts are
// the bytes that the "C" locale gives.  The locales come from Debian's
// locales-all (scripts/install-test-deps.sh); a locale that the system does
// not have is skipped with a message naming it.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <locale.h>

#include <sdlm/catalogue.hpp>

#include "host_helpers.hpp"

namespace spine_host {
namespace {

// Turkish: the capital I lower-cases to a dotless i (ISO-8859-9) or stays
// (UTF-8).  German: the decimal point is a comma.
const char* const locales[] = {"tr_TR.UTF-8", "tr_TR.ISO-8859-9", "de_DE.UTF-8"};

// The ways a host switches locale.  Each answers false when the locale is
// missing.
bool with_setlocale(const char* name) { return std::setlocale(LC_ALL, name) != nullptr; }

bool with_global_locale(const char* name) {
    try {
        std::locale::global(std::locale(name));
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The C++ global locale set, the C locale put back to "C".
bool with_cxx_locale_only(const char* name) {
    if (!with_global_locale(name)) return false;
    std::setlocale(LC_ALL, "C");
    return true;
}

// This thread alone.
bool with_uselocale(const char* name) {
    locale_t thread_locale = newlocale(LC_ALL_MASK, name, nullptr);
    if (thread_locale == nullptr) return false;
    locale_t previous = uselocale(thread_locale);
    if (previous != LC_GLOBAL_LOCALE) freelocale(previous);
    return true;
}

void restore_c_locale() {
    locale_t thread_locale = uselocale(LC_GLOBAL_LOCALE);
    if (thread_locale != LC_GLOBAL_LOCALE) freelocale(thread_locale);
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

struct locale_switch {
    const char* how;
    bool (*apply)(const char* name);
};

const locale_switch switches[] = {{"setlocale", with_setlocale},
                                  {"std::locale::global", with_global_locale},
                                  {"std::locale::global, then setlocale C", with_cxx_locale_only},
                                  {"uselocale", with_uselocale}};

// Runs check(description) once per locale and switch, in that locale.
template <class Check>
void in_every_locale(Check check) {
    for (const char* locale : locales) {
        for (const locale_switch& each : switches) {
            if (!each.apply(locale)) {
                restore_c_locale();
                GTEST_SKIP() << "locale " << locale << " is not installed (Debian package locales-all)";
            }
            check(std::string(locale) + " by " + each.how);
            restore_c_locale();
        }
    }
}

// Every spelling of name in upper and lower case letters.
std::vector<std::string> every_letter_case(const std::string& name) {
    std::vector<std::string> spellings;
    for (unsigned mask = 0; mask < (1u << name.size()); ++mask) {
        std::string spelling = name;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if ((mask >> i) & 1) spelling[i] = static_cast<char>(spelling[i] - 'a' + 'A');
        }
        spellings.push_back(spelling);
    }
    return spellings;
}

class LocaleTest : public ::testing::Test {
protected:
    void TearDown() override { restore_c_locale(); }
};

TEST_F(LocaleTest, EveryTypeNameInEveryLetterCaseCreatesItsType) {
    in_every_locale([](const std::string& where) {
        for (const auto& type : sdlm::catalogue::types()) {
            for (const std::string& spelling : every_letter_case(type.name)) {
                sdlm_element_handle element = exports().get_element_handle(spelling.c_str(), false, 0, 0);
                ASSERT_NE(element, nullptr) << spelling << " in " << where;
                EXPECT_EQ(hooks().num_inputs(element), static_cast<int>(type.inputs.size())) << spelling;
                EXPECT_EQ(hooks().num_outputs(element), static_cast<int>(type.outputs.size())) << spelling;
                exports().destroy_element(element);
            }
        }
    });
}

// Letters that some locale pairs with I or i are not ASCII case.
TEST_F(LocaleTest, OtherLettersForIMatchNoType) {
    const char* const near_misses[] = {
        "D\xDDVN",       // capital dotted I of ISO-8859-9: its tolower is i there
        "d\xFDvn",       // small dotless i of ISO-8859-9
        "D\xC4\xB0VN",   // capital dotted I in UTF-8
        "d\xC4\xB1vn",   // small dotless i in UTF-8
        "\xDDNV", "\xFDnv", "JKFF\xDD", "L\xDDTCH"};
    in_every_locale([&](const std::string& where) {
        for (const char* name : near_misses) {
            sdlm_element_handle element = exports().get_element_handle(name, true, 0, 0);
            EXPECT_EQ(element, nullptr) << "\"" << name << "\" in " << where;
            if (element != nullptr) exports().destroy_element(element);
        }
    });
}

// Hook 30's and hook 29's answer for every name the type knows, and for a
// few it does not.
std::map<std::string, std::string> texts_of_every_type() {
    std::map<std::string, std::string> texts;
    for (const auto& type : sdlm::catalogue::types()) {
        sdlm_element_handle element = exports().get_element_handle(type.name, false, 0, 0);
        std::vector<std::string> names = {"", "RIN9", "rin1", "N "};
        for (const auto& port : type.inputs) names.push_back(port.pin);
        for (const auto& port : type.outputs) names.push_back(port.pin);
        for (const auto& parameter : type.parameters) names.push_back(parameter.name);
        for (const char* state : type.states) names.push_back(state);
        for (const std::string& name : names) {
            const std::string key = std::string(type.name) + " " + name;
            texts[key + " range"] = hooks().parameter_range(element, name.c_str());
            texts[key + " text"] = hooks().get_string_parameter(element, name.c_str());
        }
        exports().destroy_element(element);
    }
    return texts;
}

TEST_F(LocaleTest, EveryRangeTextIsTheCLocalesByteForByte) {
    const std::map<std::string, std::string> in_c_locale = texts_of_every_type();
    // The texts compared are the real ones.
    ASSERT_EQ(in_c_locale.at("dand RIN1 range"), "[0,1.7976931348623157e+308]");
    ASSERT_EQ(in_c_locale.at("divn N range"), "(0,2147483647]");
    ASSERT_EQ(in_c_locale.at("lfsr SR_LENGTH range"), "[0,32)");
    in_every_locale([&](const std::string& where) {
        const std::map<std::string, std::string> here = texts_of_every_type();
        for (const auto& [key, text] : in_c_locale) EXPECT_EQ(here.at(key), text) << key << " in " << where;
    });
}

}  // namespace
}  // namespace spine_host
