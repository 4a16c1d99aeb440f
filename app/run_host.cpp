#include "app/run_host.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "brask/core/platform_interface.h"
#include "brask/launcher/global_lua_env.h"
#include "brask/launcher/launcher.h"
#include "brask/launcher/sdk_script.h"
#include "brask/launcher/skarn_stand_in.h"
#include "brask/log/lua_exception.h"
#include "brask/tools/profiler_hookup.h"
#include "brask/ui/ui_root.h"
#include "engine/assets/asset_catalog.h"
#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/services.h"

namespace fs = std::filesystem;

namespace brask_app {

RunHost::RunHost() : console_(std::make_shared<Console>(stderr)) {}

RunHost::~RunHost() {
  if (sinkId_ >= 0) engine::LogHub::Get().RemoveSink(sinkId_);
}

bool RunHost::Prepare(const RunOptions& o, std::string& error) {
  std::error_code ec;
  fs::path game = fs::absolute(o.gameDir, ec);
  if (ec || !fs::exists(game, ec)) {
    error = "game folder '" + o.gameDir + "' does not exist";
    return false;
  }
  if (!fs::is_directory(game, ec)) {
    error = "game folder '" + o.gameDir + "' is not a folder";
    return false;
  }
  game = fs::weakly_canonical(game, ec);
  const bool packed = fs::is_regular_file(game / "aa" / "settings.json", ec);
  start_ = o.start;
  // The story editor's start script is built in: its folder holds only the modules it requires.
  if (!packed && start_ == StartPath::Launcher && !fs::is_regular_file(game / "main.lua", ec)) {
    error = "no main.lua in '" + o.gameDir + "'";
    return false;
  }
  fs::path data = fs::absolute(o.dataDir, ec);
  fs::create_directories(data, ec);
  if (ec || !fs::is_directory(data, ec)) {
    error = "cannot make the data folder '" + o.dataDir + "'";
    return false;
  }
  data = fs::weakly_canonical(data, ec);
  gameDir_ = game.string();

  engine_ = std::make_unique<engine::Engine>();
  engine::ApplicationState& app = engine_->app;
  app.platform = o.platform;
  app.persistentDataPath = data.string();
  app.streamingAssetsPath = gameDir_;
  // The desktop path providers write beside the data path ("/../../test/data/" in the editor,
  // "/../data/" standalone): place it so both land under the data folder.
  fs::path appData = game;
  if (o.platform == engine::RuntimePlatform::WindowsEditor) appData = data / "Editor" / "Assets";
  else if (o.platform == engine::RuntimePlatform::LinuxPlayer) appData = data / "Standalone_Data";
  fs::create_directories(appData, ec);
  app.dataPath = appData.string();
  engine_->crashSink = std::make_shared<engine::FileCrashSink>((data / "crash.log").string());
  sinkId_ = engine::LogHub::Get().AddSink(
      [console = console_](engine::LogType type, const std::string& message, const std::string& stack) {
        console->Print(type, message, stack);
      });
  Wexa::Brask::LuaException::ClearScriptErrorCount();
  Wexa::Brask::PlatformInterface::ResetInstance();
  // A profiling panel that a scene or script adds works on the live services.
  Wexa::Brask::InstallFrameworkProfilerActions();

  if (!o.sdkFile.empty()) {
    try {
      InstallSdkScript(LoadSdkScript(o.sdkFile), *engine_);
    } catch (const std::exception& e) {
      // The reader's text names the file already.
      error = e.what();
      return false;
    }
  }
  return true;
}

void RunHost::Start() {
  auto root = engine::GameObject::Create("PersistRoot");
  // The UI root wakes first, so the scripts' start finds it; the scene objects it is given are
  // children of the same object.
  auto* ui = root->AddComponent<Wexa::Brask::UIRoot>();
  auto child = [&](const char* name) {
    auto g = engine::GameObject::Create(name);
    g->transform()->SetParent(root->transform(), false);
    return g;
  };
  ui->sceneRootTrans = child("SceneRoot")->transform();
  ui->resourcesTrans = child("Resources")->transform();
  ui->videoRootTrans = child("VideoRoot")->transform();
  // The screen-capture object stays hidden until the scripts start a capture; its "Scene" camera
  // then renders into the capture texture.
  auto capture = child("ScreenCapture");
  auto captureScene = engine::GameObject::Create("Scene");
  captureScene->transform()->SetParent(capture->transform(), false);
  captureScene->AddComponent<engine::Camera>();
  capture->SetActive(false);
  ui->screenCaptureTrans = capture->transform();
  ui->storyTrans = child("Story")->transform();
  auto* mainCamera = child("Main Camera")->AddComponent<engine::Camera>();
  auto* stageCamera = child("Stage Camera")->AddComponent<engine::Camera>();
  // As in a scene made for the render pipeline, the cameras carry its camera data, so the
  // scripts' post-processing switch reaches them.
  for (engine::Camera* c : {mainCamera, stageCamera, captureScene->GetComponent<engine::Camera>()}) c->GetAdditionalCameraData();
  ui->mainCamera = mainCamera;
  ui->stageCamera = stageCamera;
  if (start_ == StartPath::StoryEditor) storyStarter_ = root->AddComponent<Wexa::Editor::HeskEditor::HeskStarter>();
  else launcher_ = root->AddComponent<Launcher>();
}

void RunHost::Step(float dt) {
  engine_->Step(dt);
  ++frames_;
  // Only the scripts destroy the launcher while the game runs, so main.lua ran then.
  Launcher* l = launcher_.get();
  if (!l || l->scriptStarted()) mainStarted_ = true;
  else waitingForRepair_ = l->waitingForRepairDialog();
}

bool RunHost::running() const { return engine_ && engine_->running(); }

void RunHost::RequestQuit() { engine::Application::Quit(); }

void RunHost::Finish() {
  if (engine_ && engine_->running()) engine_->Shutdown();
}

bool RunHost::neverStarted(std::string& reason) const {
  if (start_ != StartPath::Launcher || mainStarted_) return false;
  reason = "main.lua never started: the run ended after " + std::to_string(frames_) +
           (frames_ == 1 ? " frame" : " frames") +
           (waitingForRepair_ ? " while the start-up waited for the answer to the repair dialog (tool_sdk alert)"
                              : " before the start-up finished initialising the assets");
  return true;
}

bool RunHost::failedToStart(std::string& reason) const {
  // Kept once seen: the launcher is gone after Finish.
  if (Launcher* l = launcher_.get(); l && !l->startFailure().empty()) startFailure_ = l->startFailure();
  if (auto* s = storyStarter_.get(); s && !s->scriptError().empty())
    startFailure_ = "the story editor's start script failed: " + s->scriptError();
  if (!startFailure_.empty()) {
    reason = startFailure_;
    return true;
  }
  if (start_ == StartPath::StoryEditor) return false;
  if (GlobalLuaEnv::Instance().mainMissing()) {
    // A catalog that could not start (a bad link in a plain folder, a damaged catalog) is why.
    const std::string& why = engine::AssetCatalog::Get().startError();
    reason = why.empty() ? "no main.lua in '" + gameDir_ + "'" : "cannot read the game's assets: " + why;
    return true;
  }
  if (const std::string& e = GlobalLuaEnv::Instance().mainLoadError(); !e.empty()) {
    reason = "main.lua does not compile: " + e;
    return true;
  }
  return false;
}

}  // namespace brask_app
