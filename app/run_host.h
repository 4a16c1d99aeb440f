#pragma once
// The engine side of `brask run`: the application's paths, the console, the crash sink, the SDK
// stand-in and the start scene with "PersistRoot" carrying the launcher (or the story editor's
// starter).
#include <memory>
#include <string>

#include "app/console.h"
#include "app/run_command.h"
#include "brask/launcher/launcher.h"
#include "brask/tools/hesk_starter.h"
#include "engine/core/engine.h"

namespace brask_app {

class RunHost {
 public:
  RunHost();
  ~RunHost();

  // Checks the game folder, makes the data folder and the engine. False with `error` when the
  // game cannot start.
  bool Prepare(const RunOptions& options, std::string& error);
  // Makes the start scene; the launcher wakes and starts.
  void Start();
  void Step(float dt);
  bool running() const;
  void RequestQuit();
  // Quit and destroy when the loop stopped the game itself.
  void Finish();
  // True, with the reason, when the scripts could not start.
  bool failedToStart(std::string& reason) const;
  // True, with the reason, when the game ran but main.lua never started (call after Finish).
  bool neverStarted(std::string& reason) const;
  const Console& console() const { return *console_; }

 private:
  std::unique_ptr<engine::Engine> engine_;
  engine::Handle<Launcher> launcher_;
  engine::Handle<Wexa::Editor::HeskEditor::HeskStarter> storyStarter_;
  StartPath start_ = StartPath::Launcher;
  mutable std::string startFailure_;
  std::string gameDir_;
  int sinkId_ = -1;
  // Shared with the log sink, which may outlive a line in flight on another thread.
  std::shared_ptr<Console> console_;
  long long frames_ = 0;
  bool mainStarted_ = false;
  bool waitingForRepair_ = false;
};

}  // namespace brask_app
