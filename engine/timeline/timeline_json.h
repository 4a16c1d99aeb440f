#pragma once
// The timeline asset file (".playable"): a JSON object of our own format (see docs/timeline.md,
// the timeline file). Parsed iteratively under the shared depth limit; every kind is made through
// the registry; bad input gives nullptr and a message naming the asset.
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/timeline/timeline_asset.h"

namespace engine {

std::shared_ptr<TimelineAsset> LoadTimelineAsset(std::string_view text, const std::string& address, std::string* error);
// One timeline object already parsed; `depth` counts the timelines it is embedded in.
std::shared_ptr<TimelineAsset> ReadTimelineAsset(const rapidjson::Value& v, const std::string& name, int depth,
                                                 std::string* error);
// Makes ".playable" addresses load as timeline assets. Idempotent.
void RegisterTimelineAssetKind();

}  // namespace engine
