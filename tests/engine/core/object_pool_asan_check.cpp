// Compiled under AddressSanitizer by each compiler found: engine objects must then use the general
// heap, or a use after free of one goes unseen.
#include "engine/core/object_pool.h"

static_assert(!engine::kPoolObjects, "engine objects are pooled under AddressSanitizer");
