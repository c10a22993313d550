// The FMU's answers to calls in wrong orders and with bad arguments: each
// refused call answers fmi2Error with a logged message naming the function,
// and nothing crashes (the asan preset runs these under ASan and UBSan).
#include <cmath>
#include <cstdio>
#include <set>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "fmu_support.hpp"

namespace sdlm::fmu_testing {
namespace {

namespace cli = sdlm::cli_testing;

// One small circuit offers a variable for each kind of refusal below: d is a Boolean input, level
// a Real input, q a Real output, and by3.N a tunable parameter that starts at 3 and does not take
// 0.
const char* const bench_text = R"(
clock clk period=2
input d boolean
input level
inst by3 divn clk -> div3 N=3
inst l   latch d level -> q
tunable by3.N
)";

// The suite exports and loads the FMU once and shares it through unit_, since an export and a
// dlopen for each test would be slow. The log is shared with it, so entries left by one test are
// still there for the next. A test that causes refusals without expect_refused therefore clears
// the log itself, and NullAndFreedComponentsAreRefusedWithoutACrash relies on finding it empty.
class FmuCalls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { unit_ = new fmu(export_bench("calls", bench_text), cli::scratch_directory()); }
    static void TearDownTestSuite() { delete unit_; }

    const functions& f() const { return unit_->call(); }
    // The lookup throws for a name the description lacks, so a misspelt name fails the test
    // instead of passing a wrong reference on to the FMU.
    fmi2ValueReference reference(const char* name) const { return unit_->description().variable(name).reference; }

    // Takes a new instance to the state in which fmi2DoStep is allowed, without
    // fmi2SetupExperiment, so its time starts at 0. The caller frees it. The checks are EXPECT
    // because ASSERT returns without a value and so compiles only in void functions.
    fmi2Component stepping() const {
        fmi2Component c = unit_->instantiate("calls");
        EXPECT_NE(c, nullptr);
        EXPECT_EQ(f().fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(f().fmi2ExitInitializationMode(c), fmi2OK);
        return c;
    }

    // The last call answered fmi2Error and logged an error naming function.
    void expect_refused(fmi2Status status, const std::string& function, const std::string& words = "") {
        EXPECT_EQ(status, fmi2Error);
        // The assertion leaves this helper before back() is called on an empty log, which would be
        // undefined. It does not leave the calling test.
        ASSERT_FALSE(unit_->log().empty()) << function << " logged nothing";
        const log_entry& last = unit_->log().back();
        EXPECT_EQ(last.status, fmi2Error);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "fmi2DoStep: ..." passes, while a message that mentions fmi2DoStep further on does
        // not.
        EXPECT_EQ(last.message.rfind(function + ":", 0), 0u) << last.message;
        // Empty words are found at position 0, so the default argument makes this check pass for
        // any message.
        EXPECT_NE(last.message.find(words), std::string::npos) << last.message;
        // Emptying the log keeps the next refusal from passing on this entry. It has to come last,
        // because last refers to an element of the log.
        unit_->log().clear();
    }

    static fmu* unit_;
};

fmu* FmuCalls::unit_ = nullptr;

using call = std::function<fmi2Status(const functions&, fmi2Component)>;

// Walks the life cycle instantiated, initializing, stepping, terminated, and makes a call in each
// state that the state does not allow. The calls are wrapped as values so that the table can list
// both the path to a state and the call refused there.
TEST_F(FmuCalls, CallsInAWrongStateAreRefused) {
    const call setup = [](const functions& f, fmi2Component c) { return f.fmi2SetupExperiment(c, 0, 0, 0, 0, 0); };
    const call enter = [](const functions& f, fmi2Component c) { return f.fmi2EnterInitializationMode(c); };
    const call exit = [](const functions& f, fmi2Component c) { return f.fmi2ExitInitializationMode(c); };
    const call step = [](const functions& f, fmi2Component c) { return f.fmi2DoStep(c, 0.0, 0.001, 1); };
    const call terminate = [](const functions& f, fmi2Component c) { return f.fmi2Terminate(c); };
    // The reference is a fixed number because the FMU must refuse the call for its state before it
    // looks at the arguments; the words checked below would show if it did not.
    const call get = [](const functions& f, fmi2Component c) {
        const fmi2ValueReference r = 2;
        double v = 0;
        return f.fmi2GetReal(c, &r, 1, &v);
    };
    const call set = [](const functions& f, fmi2Component c) {
        const fmi2ValueReference r = 1;
        const double v = 1;
        return f.fmi2SetReal(c, &r, 1, &v);
    };
    // The calls in before are made in order on a new instance and lead to the state under test;
    // refused is then the first call expected to fail.
    struct order_case {
        std::vector<call> before;  // each answers fmi2OK
        call refused;
        const char* function;
    };
    // Case 5, for example, is {enter} then setup: the instance enters initialization, and the
    // experiment can no longer be set up. Case 9 runs enter, exit and terminate, after which a
    // step is refused although the same step is accepted before terminate.
    const order_case cases[] = {
        {{}, step, "fmi2DoStep"},
        {{}, exit, "fmi2ExitInitializationMode"},
        {{}, get, "fmi2GetReal"},
        {{}, terminate, "fmi2Terminate"},
        {{enter}, enter, "fmi2EnterInitializationMode"},
        {{enter}, setup, "fmi2SetupExperiment"},
        {{enter}, step, "fmi2DoStep"},
        {{enter, exit}, exit, "fmi2ExitInitializationMode"},
        {{enter, exit}, setup, "fmi2SetupExperiment"},
        {{enter, exit, terminate}, step, "fmi2DoStep"},
        {{enter, exit, terminate}, set, "fmi2SetReal"},
        {{enter, exit, terminate}, terminate, "fmi2Terminate"},
    };
    // Each case gets its own instance, so the error state one case ends in cannot be the reason
    // for a refusal in the next.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ": " + cases[i].function);
        fmi2Component c = unit_->instantiate("order");
        ASSERT_NE(c, nullptr);
        for (const auto& before : cases[i].before) ASSERT_EQ(before(f(), c), fmi2OK);
        // The words tie the refusal to the state, so a call refused for its arguments would not
        // pass here.
        expect_refused(cases[i].refused(f(), c), cases[i].function, "not allowed in the state");
        // After an error only reading, resetting and freeing remain.
        EXPECT_EQ(step(f(), c), fmi2Error);
        // The reset has to bring the instance back to where it was after instantiation: entering
        // initialization, leaving it and stepping from 0.0 must succeed again, also for the cases
        // that had terminated.
        EXPECT_EQ(f().fmi2Reset(c), fmi2OK);
        EXPECT_EQ(enter(f(), c), fmi2OK);
        EXPECT_EQ(exit(f(), c), fmi2OK);
        EXPECT_EQ(step(f(), c), fmi2OK);
        f().fmi2FreeInstance(c);
        // The second refused step logged an entry that expect_refused did not consume.
        unit_->log().clear();
    }
}

// Each call is made on an instance that is ready to step, so the state cannot be the reason for
// the refusal and the message must speak of the argument.
TEST_F(FmuCalls, BadArgumentsAreRefusedWithAMessage) {
    const fmi2ValueReference d = reference("d"), level = reference("level"), q = reference("q"),
                             n = reference("by3.N");
    // NaN and infinity need cases of their own, as simple comparisons miss them: size <= 0 is
    // false for both, so a check written that way alone would let them through to the step count.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct argument_case {
        const char* function;
        const char* words;
        call made;
    };
    // Lambdas that capture by reference use the references and limits above, which live in the
    // same scope as the table and so outlast the calls.
    const argument_case cases[] = {
        {"fmi2GetReal", "null", [](const functions& f, fmi2Component c) {
             // v needs no value here or in the cases like it: the call must fail, and the test
             // does not read v afterwards.
             double v;
             return f.fmi2GetReal(c, nullptr, 1, &v);
         }},
        {"fmi2GetReal", "null", [&](const functions& f, fmi2Component c) { return f.fmi2GetReal(c, &q, 1, nullptr); }},
        {"fmi2GetReal", "unknown value reference 999", [](const functions& f, fmi2Component c) {
             // 999 is far above the handful of variables this bench gives, so it belongs to none
             // of them.
             const fmi2ValueReference r = 999;
             double v;
             return f.fmi2GetReal(c, &r, 1, &v);
         }},
        {"fmi2GetReal", "is a Boolean, not a Real", [&](const functions& f, fmi2Component c) {
             double v;
             return f.fmi2GetReal(c, &d, 1, &v);
         }},
        {"fmi2GetBoolean", "is a Real, not a Boolean", [&](const functions& f, fmi2Component c) {
             fmi2Boolean v;
             return f.fmi2GetBoolean(c, &level, 1, &v);
         }},
        {"fmi2SetReal", "is an output", [&](const functions& f, fmi2Component c) {
             // The value is an ordinary number and q is a Real, so only its being an output can
             // cause the refusal.
             const double v = 1;
             return f.fmi2SetReal(c, &q, 1, &v);
         }},
        {"fmi2SetReal", "outside its range", [&](const functions& f, fmi2Component c) {
             // The range of N excludes 0 itself, so this is the nearest whole number below the
             // allowed ones.
             const double v = 0;
             return f.fmi2SetReal(c, &n, 1, &v);
         }},
        {"fmi2GetInteger", "no variables of this type", [](const functions& f, fmi2Component c) {
             // The FMU has no Integer or String variables, so no reference would be right for
             // these two calls; the message names the type rather than the reference.
             const fmi2ValueReference r = 0;
             fmi2Integer v;
             return f.fmi2GetInteger(c, &r, 1, &v);
         }},
        {"fmi2SetString", "no variables of this type", [](const functions& f, fmi2Component c) {
             const fmi2ValueReference r = 0;
             const fmi2String v = "x";
             return f.fmi2SetString(c, &r, 1, &v);
         }},
        {"fmi2DoStep", "not a whole multiple", [](const functions& f, fmi2Component c) {
             // Steps of 0.001 are accepted in the other tests; this one is one and a half of them
             // and must not be rounded to one or two.
             return f.fmi2DoStep(c, 0.0, 0.0015, 1);
         }},
        {"fmi2DoStep", "above 0", [](const functions& f, fmi2Component c) { return f.fmi2DoStep(c, 0.0, 0.0, 1); }},
        {"fmi2DoStep", "above 0", [](const functions& f, fmi2Component c) { return f.fmi2DoStep(c, 0.0, -0.001, 1); }},
        {"fmi2DoStep", "above 0", [&](const functions& f, fmi2Component c) { return f.fmi2DoStep(c, 0.0, nan, 1); }},
        {"fmi2DoStep", "above 0", [&](const functions& f, fmi2Component c) { return f.fmi2DoStep(c, 0.0, inf, 1); }},
        {"fmi2DoStep", "not a whole multiple", [](const functions& f, fmi2Component c) {
             // The number of steps in 1e300 seconds fits no integer type, and converting such a
             // double to an integer is undefined behaviour, so the size has to be refused before
             // the conversion.
             return f.fmi2DoStep(c, 0.0, 1e300, 1);
         }},
        {"fmi2DoStep", "not the time the FMU has reached", [](const functions& f, fmi2Component c) {
             // The size is valid but the instance still stands at time 0, so accepting the call
             // would skip the first 0.005 seconds.
             return f.fmi2DoStep(c, 0.005, 0.001, 1);
         }},
        {"fmi2GetFMUstate", "canGetAndSetFMUstate", [](const functions& f, fmi2Component c) {
             // From here to fmi2SetRealInputDerivatives the functions are optional in FMI. The FMU
             // exports them but refuses them, and the message quotes the capability attribute by
             // which the description tells an importer so.
             fmi2FMUstate s = nullptr;
             return f.fmi2GetFMUstate(c, &s);
         }},
        {"fmi2SetFMUstate", "canGetAndSetFMUstate", [](const functions& f, fmi2Component c) {
             return f.fmi2SetFMUstate(c, nullptr);
         }},
        {"fmi2SerializedFMUstateSize", "canSerializeFMUstate", [](const functions& f, fmi2Component c) {
             size_t size = 0;
             return f.fmi2SerializedFMUstateSize(c, nullptr, &size);
         }},
        {"fmi2GetDirectionalDerivative", "providesDirectionalDerivative", [](const functions& f, fmi2Component c) {
             // The null pointers come with counts of 0, and the message must still name the
             // missing capability rather than a null argument.
             return f.fmi2GetDirectionalDerivative(c, nullptr, 0, nullptr, 0, nullptr, nullptr);
         }},
        {"fmi2SetRealInputDerivatives", "canInterpolateInputs", [](const functions& f, fmi2Component c) {
             return f.fmi2SetRealInputDerivatives(c, nullptr, 0, nullptr, nullptr);
         }},
        {"fmi2CancelStep", "none to cancel", [](const functions& f, fmi2Component c) { return f.fmi2CancelStep(c); }},
        {"fmi2GetStatus", "null", [](const functions& f, fmi2Component c) {
             return f.fmi2GetStatus(c, fmi2DoStepStatus, nullptr);
         }},
        {"fmi2SetDebugLogging", "unknown log category 'logNothing'", [](const functions& f, fmi2Component c) {
             const fmi2String categories[] = {"logNothing"};
             return f.fmi2SetDebugLogging(c, 1, 1, categories);
         }},
    };
    // A refused call leaves the instance unable to step, so a shared one would make the later
    // fmi2DoStep cases fail for the wrong reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + ": " + c.words);
        fmi2Component instance = stepping();
        expect_refused(c.made(f(), instance), c.function, c.words);
        f().fmi2FreeInstance(instance);
    }
}

// A refusal must have no side effects. The test takes the values and the time after a good step,
// makes two refused calls, and reads them again.
TEST_F(FmuCalls, ARefusedParameterKeepsItsValueAndARefusedStepRunsNothing) {
    fmi2Component c = stepping();
    const fmi2ValueReference n = reference("by3.N"), div3 = reference("div3");
    ASSERT_EQ(f().fmi2DoStep(c, 0.0, 0.004, 1), fmi2OK);
    // -1 is a value none of these reads should give, so a call that answers fmi2OK without writing
    // its result is noticed.
    double before = -1;
    ASSERT_EQ(f().fmi2GetReal(c, &div3, 1, &before), fmi2OK);
    const double zero = 0;
    EXPECT_EQ(f().fmi2SetReal(c, &n, 1, &zero), fmi2Error);
    // 0.0025 is two and a half steps. Had the FMU run the two whole ones before refusing, the time
    // read below would be 0.006 instead of 0.004.
    EXPECT_EQ(f().fmi2DoStep(c, 0.004, 0.0025, 1), fmi2Error);
    double value = -1, after = -1;
    // Reading is still allowed after an error, which is what lets the test look at the state the
    // refused calls left.
    EXPECT_EQ(f().fmi2GetReal(c, &n, 1, &value), fmi2OK);
    EXPECT_EQ(value, 3.0);
    EXPECT_EQ(f().fmi2GetReal(c, &div3, 1, &after), fmi2OK);
    EXPECT_EQ(after, before);
    fmi2Real time = -1;
    EXPECT_EQ(f().fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &time), fmi2OK);
    // The time comes out of floating-point arithmetic, so it is compared within a few units in the
    // last place, while N and div3 must be exactly unchanged.
    EXPECT_DOUBLE_EQ(time, 0.004);
    f().fmi2FreeInstance(c);
    // Both refusals logged an entry, and neither went through expect_refused.
    unit_->log().clear();
}

// The FMU has to recognise a dead component without reading through the pointer: a look into the
// freed instance would be a use after free, which ASan reports.
TEST_F(FmuCalls, NullAndFreedComponentsAreRefusedWithoutACrash) {
    fmi2Component freed = stepping();
    f().fmi2FreeInstance(freed);
    // The cast gives both elements the type fmi2Component; a bare nullptr beside freed would leave
    // the type of the list undeducible.
    for (fmi2Component c : {static_cast<fmi2Component>(nullptr), freed}) {
        // These give most calls valid pointers, so that what is refused is the component and not
        // another argument.
        fmi2ValueReference r = 0;
        double real = 0;
        fmi2Boolean flag = 0;
        fmi2Status status = fmi2OK;
        EXPECT_EQ(f().fmi2SetDebugLogging(c, 1, 0, nullptr), fmi2Error);
        EXPECT_EQ(f().fmi2SetupExperiment(c, 0, 0, 0, 0, 0), fmi2Error);
        EXPECT_EQ(f().fmi2EnterInitializationMode(c), fmi2Error);
        EXPECT_EQ(f().fmi2ExitInitializationMode(c), fmi2Error);
        EXPECT_EQ(f().fmi2Terminate(c), fmi2Error);
        EXPECT_EQ(f().fmi2Reset(c), fmi2Error);
        EXPECT_EQ(f().fmi2GetReal(c, &r, 1, &real), fmi2Error);
        EXPECT_EQ(f().fmi2SetReal(c, &r, 1, &real), fmi2Error);
        EXPECT_EQ(f().fmi2GetBoolean(c, &r, 1, &flag), fmi2Error);
        EXPECT_EQ(f().fmi2SetBoolean(c, &r, 1, &flag), fmi2Error);
        EXPECT_EQ(f().fmi2DoStep(c, 0, 0.001, 1), fmi2Error);
        EXPECT_EQ(f().fmi2GetStatus(c, fmi2DoStepStatus, &status), fmi2Error);
        EXPECT_EQ(f().fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &real), fmi2Error);
        EXPECT_EQ(f().fmi2GetFMUstate(c, nullptr), fmi2Error);
        f().fmi2FreeInstance(c);  // a second free does nothing
    }
    // The logger is reached through the callbacks of an instance. Without a live instance there is
    // nothing to log through, so here fmi2Error is the whole answer.
    EXPECT_TRUE(unit_->log().empty());
}

// There is no instance yet to carry a status, so a failed instantiation answers null and gives its
// reason through the callbacks passed in.
TEST_F(FmuCalls, BadInstantiationsAnswerNullAndSayWhy) {
    const auto& d = unit_->description();
    const std::string location = unit_->resource_location();
    struct instantiate_case {
        const char* name;
        fmi2Type type;
        const char* guid;
        // A std::string rather than a pointer, because location + "%zz" is a temporary whose
        // characters would be gone by the time the case runs.
        std::string location;
        const char* words;
    };
    // Each row changes one argument of a valid call, so its message can have one cause only. In
    // the row with %zz, z is not a hexadecimal digit; the row after it is a well-formed URI whose
    // directory does not exist.
    const instantiate_case cases[] = {
        {"", fmi2CoSimulation, d.guid.c_str(), location, "the instance name is empty"},
        {"x", fmi2ModelExchange, d.guid.c_str(), location, "co-simulation only"},
        {"x", fmi2CoSimulation, nullptr, location, "null"},
        {"x", fmi2CoSimulation, d.guid.c_str(), "http://example.com/resources", "not a file URI"},
        {"x", fmi2CoSimulation, d.guid.c_str(), location + "%zz", "bad % escape"},
        {"x", fmi2CoSimulation, d.guid.c_str(), "file:///nonexistent/resources", "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(f().fmi2Instantiate(c.name, c.type, c.guid, c.location.c_str(), unit_->callbacks(), 0, 0), nullptr);
        ASSERT_FALSE(unit_->log().empty());
        EXPECT_NE(unit_->log().back().message.find(c.words), std::string::npos) << unit_->log().back().message;
        unit_->log().clear();
    }
    // Without callbacks there is no logger to call, so only the null answer can be checked.
    EXPECT_EQ(f().fmi2Instantiate("x", fmi2CoSimulation, d.guid.c_str(), location.c_str(), nullptr, 0, 0), nullptr);
    EXPECT_EQ(f().fmi2Instantiate("x", fmi2CoSimulation, d.guid.c_str(), nullptr, unit_->callbacks(), 0, 0), nullptr);
    // A percent-escaped location names the same directory.
    std::string escaped = location;
    // 0x72 is the letter r in ASCII, so the location ends in "/%72esources" and decodes to
    // "/resources". The search runs from the end because the word may also occur earlier in the
    // path.
    escaped.replace(escaped.rfind("resources"), 1, "%72");
    fmi2Component c = f().fmi2Instantiate("x", fmi2CoSimulation, d.guid.c_str(), escaped.c_str(), unit_->callbacks(), 0, 0);
    EXPECT_NE(c, nullptr);
    f().fmi2FreeInstance(c);
}

// With a start time of 10 the first step must be given 10.0. The two steps then lead to 10.002 and
// 10.003.
TEST_F(FmuCalls, TheStartTimeOfTheExperimentIsWhereTheStepsBegin) {
    fmi2Component c = unit_->instantiate("start");
    ASSERT_EQ(f().fmi2SetupExperiment(c, fmi2False, 0, 10.0, fmi2False, 0), fmi2OK);
    ASSERT_EQ(f().fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(f().fmi2ExitInitializationMode(c), fmi2OK);
    EXPECT_EQ(f().fmi2DoStep(c, 10.0, 0.002, fmi2True), fmi2OK);
    EXPECT_EQ(f().fmi2DoStep(c, 10.002, 0.001, fmi2True), fmi2OK);
    fmi2Real time = 0;
    EXPECT_EQ(f().fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &time), fmi2OK);
    EXPECT_DOUBLE_EQ(time, 10.003);
    // 0.003 is what the time would be if it were counted from 0 instead of from the start time, so
    // an FMU that ignores the offset would accept this step.
    expect_refused(f().fmi2DoStep(c, 0.003, 0.001, fmi2True), "fmi2DoStep", "not the time the FMU has reached, 10.003");
    f().fmi2FreeInstance(c);
}

// FMUs built alike are loaded into one process by importers, so a symbol exported beyond the FMI
// functions could clash with another library's. The test compares the dynamic symbol table with
// the list of functions.
TEST_F(FmuCalls, TheBinaryExportsTheFmiFunctionsAndNothingElse) {
    const std::string binary = unit_->directory() + "/binaries/linux64/calls.so";
    FILE* listing = popen(("nm -D --defined-only " + binary).c_str(), "r");
    ASSERT_NE(listing, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, listing)) {
        std::string text(line);
        // fgets keeps the newline, which would otherwise become part of the name. For a line of
        // nothing but a newline the search gives npos, and npos + 1 wraps to 0, which erases it
        // all.
        text.erase(text.find_last_not_of("\n") + 1);
        // nm prints address, type and name, so the name follows the last space: "0000000000001139
        // T fmi2DoStep" gives fmi2DoStep.
        exported.insert(text.substr(text.find_last_of(' ') + 1));
    }
    // pclose answers the exit status of nm, so a missing file or a missing tool is reported as
    // such and not as a difference between the sets.
    ASSERT_EQ(pclose(listing), 0);
// The macro turns each function in the list into a string. It is the same list from which the fmu
// class resolves its pointers, so a function added there is expected here too.
#define SDLM_FMI2_NAME(name) #name,
    const std::set<std::string> expected = {SDLM_FMI2_FUNCTIONS(SDLM_FMI2_NAME)};
#undef SDLM_FMI2_NAME
    EXPECT_EQ(exported, expected);
}

TEST_F(FmuCalls, StatusQueriesAnswerWhatTheFmuKnows) {
    fmi2Component c = stepping();
    // The variables start with values other than the expected ones, so a query that answers fmi2OK
    // without writing shows up.
    fmi2Status status = fmi2Fatal;
    fmi2Boolean terminated = fmi2True;
    fmi2String text = nullptr;
    // No step has been made yet, and the status of the last step is already fmi2OK.
    EXPECT_EQ(f().fmi2GetStatus(c, fmi2DoStepStatus, &status), fmi2OK);
    EXPECT_EQ(status, fmi2OK);
    EXPECT_EQ(f().fmi2GetBooleanStatus(c, fmi2Terminated, &terminated), fmi2OK);
    EXPECT_EQ(terminated, fmi2False);
    // fmi2Discard says that the query is valid but has no answer: a pending status belongs to
    // steps that run asynchronously. It is not an error, so the instance stays usable.
    EXPECT_EQ(f().fmi2GetStringStatus(c, fmi2PendingStatus, &text), fmi2Discard);
    // These two take no component, as an importer may ask for them before it instantiates
    // anything.
    EXPECT_STREQ(f().fmi2GetVersion(), "2.0");
    EXPECT_STREQ(f().fmi2GetTypesPlatform(), "default");
    f().fmi2FreeInstance(c);
}

}  // namespace
}  // namespace sdlm::fmu_testing
