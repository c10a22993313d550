// What every sdlm command shares: exit statuses, usage errors, the
// parsing of options and loading the library.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdlm/library.hpp"

namespace sdlm::cli {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;  // a bench or library error
constexpr int exit_usage = 2;
constexpr int exit_interrupted = 130;  // ended by Ctrl-C (128 + SIGINT)

struct usage_error {
    std::string message;
    std::string command;
};

[[noreturn]] inline void fail_usage(const std::string& message, const std::string& command) {
    throw usage_error{message, command};
}

// Options: "--name value" or "--name=value"; anything else is positional.
class arguments {
public:
    arguments(std::vector<std::string> words, std::string command) : words_(std::move(words)), command_(std::move(command)) {}

    bool flag(const std::string& name) {
        bool found = false;
        for (std::size_t i = 0; i < words_.size();) {
            if (words_[i].rfind(name + "=", 0) == 0) fail_usage(name + " takes no value", command_);
            if (words_[i] == name) {
                words_.erase(words_.begin() + static_cast<long>(i));
                found = true;
            } else {
                ++i;
            }
        }
        return found;
    }

    std::optional<std::string> value(const std::string& name) {
        std::optional<std::string> found;
        for (std::size_t i = 0; i < words_.size();) {
            if (words_[i] == name) {
                if (i + 1 >= words_.size()) fail_usage(name + " needs a value", command_);
                found = words_[i + 1];
                words_.erase(words_.begin() + static_cast<long>(i), words_.begin() + static_cast<long>(i) + 2);
            } else if (words_[i].rfind(name + "=", 0) == 0) {
                found = words_[i].substr(name.size() + 1);
                words_.erase(words_.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        return found;
    }

    // The first "--name value" or "--name=value" only, taken out; call again
    // for an option that may be repeated.
    std::optional<std::string> first_value(const std::string& name) {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            if (words_[i] == name) {
                if (i + 1 >= words_.size()) fail_usage(name + " needs a value", command_);
                std::string found = words_[i + 1];
                words_.erase(words_.begin() + static_cast<long>(i), words_.begin() + static_cast<long>(i) + 2);
                return found;
            }
            if (words_[i].rfind(name + "=", 0) == 0) {
                std::string found = words_[i].substr(name.size() + 1);
                words_.erase(words_.begin() + static_cast<long>(i));
                return found;
            }
        }
        return std::nullopt;
    }

    // All the positional words left, at least one.
    std::vector<std::string> positional_list(const char* names) {
        if (words_.empty()) fail_usage(std::string("missing ") + names, command_);
        return positional(words_.size(), names);
    }

    // What is left: the positional words; an unknown option is a usage error.
    std::vector<std::string> positional(std::size_t count, const char* names) {
        for (const auto& w : words_) {
            if (w.size() > 1 && w[0] == '-') fail_usage("unknown option '" + w + "'", command_);
        }
        if (words_.size() != count) {
            if (words_.size() < count) fail_usage(std::string("missing ") + names, command_);
            fail_usage("unexpected argument '" + words_[count] + "'", command_);
        }
        return words_;
    }

private:
    std::vector<std::string> words_;
    std::string command_;
};

// The library file that --library names, else the default one (taken out of
// args first, so that it is no positional word).
std::string library_path(arguments& args);

// Loads the library at path; on failure prints the reason and answers null.
std::unique_ptr<sdlm::library> load_library(const std::string& path);

// One command of the tool: its name, one line for the general help, its
// own help and what runs it.
struct command {
    const char* name;
    const char* summary;
    const char* help;
    int (*run)(arguments& args);
};

// Every command, in the order the general help lists them.
const std::vector<command>& commands();

}  // namespace sdlm::cli
