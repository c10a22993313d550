// Registration of a model type under its name, made once per model source
// by a static object when the library loads.
#pragma once

#include "framework/system_model_base.hpp"
#include "plugin/registry.hpp"

namespace kerno::tovar {

// Registers Model under its type name when the library loads.
template <class Model>
struct model_registration {
    explicit model_registration(const char* name) {
        register_model(name, []() -> system_model_base* { return new Model(); });
    }
};

}  // namespace kerno::tovar
