#pragma once
// Saves a render texture as an 8-bit PNG into the test's output folder, so a person can look at
// what a test produced. Tests compare pixels, never these files.
#include <string>

#include "engine/render/render_texture.h"

namespace brask_test {

// The folder: $BRASK_TEST_OUTPUT, else the one the build gives; returns the file written or "".
std::string SavePng(const engine::render::RenderTexture& t, const std::string& name);

}  // namespace brask_test
