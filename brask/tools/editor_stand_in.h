#pragma once
// The little of the engine's editor that the editor aids need, over the project folder on disk:
// its asset database (text assets by project path), the toolkit's load-by-path of UI packages,
// and the registry of panels that render outside play mode. Editor-only: outside an editor
// platform the asset database refuses and nothing loads by path.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace engine::ui {
class UIPackage;
}

namespace Wexa::Editor {

class EditorStandIn {
 public:
  // The project folder (the one holding "Assets"): the working folder unless set.
  static std::string projectFolder();
  static void set_projectFolder(std::string folder);

  // The text of the asset at `path` (relative to the project folder, "Assets/..."); nothing when
  // it is missing or the path would leave the project (the reason in `error`). Throws
  // std::runtime_error outside the editor.
  static std::optional<std::string> LoadTextAtPath(const std::string& path, std::string* error = nullptr);

  // The bytes of the project file at `path` under the script path rule; nothing when missing or
  // outside the project (the reason in `error`). No editor check.
  static std::optional<std::string> ReadProjectFile(const std::string& path, std::string* error = nullptr);

  // Registers the package whose description is `path` + "_fui.bytes" in the project folder, or
  // answers the one already registered from that path. Logs and answers null when it cannot
  // (outside the editor, missing, damaged).
  static engine::ui::UIPackage* AddPackageByPath(const std::string& path);

  // Components that render in edit mode, held weakly.
  static void RegisterEditorRender(engine::Component* c);
  static void UnregisterEditorRender(engine::Component* c);
  static std::vector<engine::Component*> EditorRenders();

  // Forgets the registrations and the project folder (tests).
  static void Reset();
};

}  // namespace Wexa::Editor
