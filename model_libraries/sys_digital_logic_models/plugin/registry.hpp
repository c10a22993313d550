// The model registry: type names (lower case, in key order) to factories.
#pragma once

#include <map>
#include <string>

namespace kerno::tovar {

class system_model_base;

using model_factory = system_model_base* (*)();
using model_factory_with_args = system_model_base* (*)(int first_value, int second_value);

std::map<std::string, model_factory>& model_factories();
std::map<std::string, model_factory_with_args>& model_factories_with_args();

// Called once per type from a static initialiser; replaces an earlier
// factory of the same lower-cased name.
void register_model(const std::string& name, model_factory factory);

// Byte by byte: the ASCII capitals A to Z become small, every other byte
// stays, in every locale.
std::string lower_case(std::string name);

// A new instance of the named type, or null.  The factory map wins over the
// argument factory map, which is consulted only with use_args.
system_model_base* create_model(const char* name, bool use_args, int first_value, int second_value);

// Number of types in both maps, and the name at an index of the walk over
// the factory map then the argument factory map (null outside the range).
int registered_model_count();
const char* registered_model_name(int index);

}  // namespace kerno::tovar
