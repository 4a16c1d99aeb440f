#pragma once
// The story editor's built-in start script.
namespace Wexa::Editor::HeskEditor {

struct HeskConfig {
  // Run under the chunk name "StoryEditor" in the starter's own table.
  static const char* const MainLuaSourceCode;
  static constexpr const char* ChunkName = "StoryEditor";
};

}  // namespace Wexa::Editor::HeskEditor
