#pragma once
// The flatc output for config_info.fbs. Its table structs are named like the views in
// config_info.h (cfg::ConfigInfo, cfg::BaseData), so it is kept one namespace down, as
// cfg::wire::cfg. Only the verifier and the builders use it.
#include <flatbuffers/flatbuffers.h>

namespace cfg::wire {
#include "brask/config/config_info_generated.h"
}  // namespace cfg::wire
