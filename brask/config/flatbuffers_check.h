#pragma once
// Included by the FlatBuffers headers in place of <assert.h> (see brask/config/CMakeLists.txt):
// a broken builder or verifier precondition throws cfg::TableError rather than aborting, so a
// script that misuses the builders gets an error, not a dead process.

namespace cfg {

void FlatBuffersCheck(bool ok);

}  // namespace cfg
