// Runs the built sdlm tool as a person would and captures what it printed.
#pragma once

#include <string>
#include <vector>

namespace sdlm::cli_testing {

struct result {
    int status = -1;  // exit status, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Runs sdlm with args; environment entries "NAME=VALUE" are added, "NAME="
// removes NAME.  executable defaults to the built tool.
result run(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
           const std::string& executable = "");

// "--library" and the built library, for commands that take it.
std::vector<std::string> with_library(std::vector<std::string> args);

// A fresh directory for the test's files, removed at exit.
std::string scratch_directory();
std::string write_file(const std::string& name, const std::string& text);  // in the scratch directory
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// CSV rows split into cells (header included).
std::vector<std::vector<std::string>> read_csv(const std::string& path);
// The column of a CSV file by header name, as numbers.
std::vector<double> csv_column(const std::vector<std::vector<std::string>>& rows, const std::string& name);

std::string examples_directory();
std::string library_path();
std::string fake_library_path();
std::string tool_path();

}  // namespace sdlm::cli_testing
