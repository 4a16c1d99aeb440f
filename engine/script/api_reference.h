#pragma once
// The script API reference: everything a registry puts under `CS`, as a Markdown page.
#include <string>

#include "engine/script/class_registry.h"

namespace engine::script {

// Every class with the members its binding lists let through (constructors, static and instance
// members, events, operators) and every callback type with its signature. Deterministic: the
// same bindings give the same text.
std::string ApiReferenceMarkdown(const ClassRegistry& reg);

}  // namespace engine::script
