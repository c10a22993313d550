// sdlm fmu: exports a bench as an FMI 2.0 co-simulation FMU.
#include "command.hpp"
#include "fmu_export.hpp"

namespace sdlm::cli {
namespace {

// Holds the help text of sdlm fmu and the entry that puts the command in the tool's table. The
// entry refers to export_fmu only through fmu_export.hpp, so nothing here depends on libzip and
// the help is the same whichever definition is linked in. The text repeats facts that
// fmu_export.cpp decides, such as the default step of 0.001, the rule for NAME and the places
// searched for the runtime, so a change there has to be made here as well.
const char* const fmu_help =
    "usage: sdlm fmu BENCH -o NAME.fmu [--step SECONDS] [--library PATH]\n"
    "\n"
    "Writes an FMI 2.0 co-simulation FMU of BENCH: a zip archive holding\n"
    "modelDescription.xml, binaries/linux64/NAME.so (the FMU's runtime) and\n"
    "resources/ with the bench and the model library, which the runtime loads\n"
    "when the importer instantiates the FMU.  NAME, the model identifier, must\n"
    "be a C identifier.\n"
    "\n"
    "  -o NAME.fmu       the archive to write (replaced if it exists)\n"
    "  --step SECONDS    the simulated seconds of one bench step (default 0.001)\n"
    "  --library PATH    the model library to run and pack (default: the one\n"
    "                    beside sdlm)\n"
    "\n"
    "The bench's statements 'input NET [real|boolean]' make the FMU's inputs\n"
    "(each holds its start value 0 or false until the importer sets it),\n"
    "'output NET ...' its outputs (default: the probed nets, or every net,\n"
    "without the inputs; all Real) and 'tunable INSTANCE.PARAMETER ...' its\n"
    "Real parameters, with the bench's value (else the type's default) as start\n"
    "and the library's range as min and max.\n"
    "\n"
    "A value set on an input before fmi2DoStep is its net's value at every step\n"
    "that call runs, as a pattern source's value would be.\n"
    "\n"
    "fmi2DoStep(t, h) runs round(h / step) bench steps and refuses with\n"
    "fmi2Error a step size h that is not a whole multiple of the step, or a t\n"
    "that is not the time reached; every refused call answers fmi2Error and is\n"
    "logged (category logStatusError) whether or not debug logging is on, and\n"
    "the instance then takes only Get calls, fmi2Reset and fmi2FreeInstance.\n"
    "Before the first fmi2DoStep an output holds\n"
    "its net's value before any step: a const net its value, every other 0.\n"
    "After fmi2DoStep the outputs are those of the last step run.  A parameter\n"
    "set between steps goes to its model at once, which uses it from then on as\n"
    "it uses any parameter (divn's N0, for one, is read only at initialisation,\n"
    "so it counts only before fmi2ExitInitializationMode).  The GUID derives\n"
    "from the bench's text and\n"
    "the step.  sdlm packs the runtime sdlm_fmu_runtime.so found beside itself\n"
    "(a build tree) or in lib/sys_digital_logic_models/ of its install tree,\n"
    "else the file that the SDLM_FMU_RUNTIME environment variable names.\n";

}  // namespace

// The initialisers go by position, in the order of struct command. Name, summary and help are all
// plain strings, so the compiler would not notice two of them swapped.
extern const command fmu_entry{"fmu", "exports a bench as an FMI 2.0 co-simulation FMU", fmu_help, export_fmu};

}  // namespace sdlm::cli
