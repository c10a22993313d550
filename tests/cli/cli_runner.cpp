/*
 * Starts the tool as a child process and hands its exit status and both output streams back to the
 * tests. run() prepares the environment and arguments, sends the child's output to numbered files,
 * waits, and reads those files back. They lie in one scratch directory shared with write_file(),
 * created on first use and deleted at normal exit. read_csv() splits a file into cells, from which
 * csv_column() takes one column as numbers.
 */
#include "cli_runner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace sdlm::cli_testing {
namespace {

struct scratch {
    std::string path;
    scratch() {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp overwrites the six X characters in place, hence
        // the writable, null-terminated buffer below.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/sdlm-cli-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
        path = buffer.data();
    }
    ~scratch() {
        const std::string command = "rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0) {
            // Leftover files in a temporary directory harm nothing.
        }
    }
};

}  // namespace

bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string scratch_directory() {
    // Built on the first call and kept for the whole test program, so files from earlier runs stay
    // readable.
    static scratch directory;
    return directory.path;
}

std::string tool_path() { return SDLM_CLI_PATH; }
std::string library_path() { return SDLM_TEST_LIBRARY_PATH; }
std::string fake_library_path() { return SDLM_FAKE_LIBRARY_PATH; }
std::string examples_directory() { return SDLM_EXAMPLES_DIRECTORY; }

std::vector<std::string> with_library(std::vector<std::string> args) {
    args.push_back("--library");
    args.push_back(library_path());
    return args;
}

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = scratch_directory() + "/" + name;
    // The stream closes on return, so the text is complete on disk before a tool run reads it.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

result run(const std::vector<std::string>& args, const std::vector<std::string>& environment,
           const std::string& executable) {
    static int counter = 0;
    const std::string base = scratch_directory() + "/run" + std::to_string(++counter);
    const std::string out_path = base + ".out";
    const std::string err_path = base + ".err";
    const std::string program = executable.empty() ? tool_path() : executable;

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& entry : environment) {
        // The name keeps its '=', so NAME= does not also remove NAME2=. Each entry must contain
        // one.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (auto it = env.begin(); it != env.end();) {
            it = it->rfind(name, 0) == 0 ? env.erase(it) : it + 1;
        }
        // An entry that is only "NAME=" stops here, after the removal.
        if (entry.size() > name.size()) env.push_back(entry);
    }
    // The pointers borrow from program, args and env, which must stay unchanged until the child
    // has called execve.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Reading standard input gives end of file at once instead of waiting on a terminal.
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    result r;
    // A child ended by a signal gives -1; one whose execve failed gives 127.
    r.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

std::vector<std::vector<std::string>> read_csv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(read_file(path));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream cell_in(line);
        // There is no quoting, and an empty last cell is dropped: "1,2," gives two cells.
        for (std::string cell; std::getline(cell_in, cell, ',');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

std::vector<double> csv_column(const std::vector<std::vector<std::string>>& rows, const std::string& name) {
    std::vector<double> values;
    if (rows.empty()) return values;
    // The header's size stands for "not found"; of equal names the last wins.
    std::size_t column = rows[0].size();
    for (std::size_t i = 0; i < rows[0].size(); ++i) {
        if (rows[0][i] == name) column = i;
    }
    if (column == rows[0].size()) throw std::runtime_error("no column " + name);
    for (std::size_t r = 1; r < rows.size(); ++r) values.push_back(std::stod(rows[r].at(column)));
    return values;
}

}  // namespace sdlm::cli_testing
