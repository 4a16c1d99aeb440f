/*
 * Draws the panel's buttons and turns each press into a timed action, a script chunk, or a chunk
 * placed between memory clearings. All work is delegated to the installed ProfilerActions, which
 * is looked up again at each use because it may be replaced or absent. Clearings complete through
 * callbacks, so the chain holds the panel by handle and stops when the panel is gone. The staged
 * clean-up is a coroutine instead, spread over successive frames.
 */
#include "brask/log/brask_lua_profiler.h"

#include <chrono>
#include <exception>
#include <sstream>

#include "engine/core/gui_buttons.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

std::shared_ptr<ProfilerActions>& Slot() {
  static std::shared_ptr<ProfilerActions> s;
  return s;
}

// Uses the stream's default six significant digits: 0.0123456789 becomes "0.0123457".
std::string Seconds(double s) {
  std::ostringstream out;
  out << s;
  return out.str();
}

// `action` is taken by value so that it lives in the coroutine across the waits. The actions are
// fetched anew after each wait, since a pointer kept from an earlier frame could dangle. With none
// installed the steps are skipped, yet the waits and the final `action` still happen.
engine::Routine StagedClear(std::function<void()> action) {
  auto* a = ProfilerActions::Current();
  if (a) a->LuaFullGC();
  co_await engine::EndOfFrame{};
  if ((a = ProfilerActions::Current())) a->ClearBundles();
  co_await engine::EndOfFrame{};
  if ((a = ProfilerActions::Current())) a->ManagedGC();
  co_await engine::EndOfFrame{};
  if ((a = ProfilerActions::Current())) a->UnloadUnusedAssets();
  co_await engine::EndOfFrame{};
  if (action) action();
}

}  // namespace

ProfilerActions* ProfilerActions::Current() { return Slot().get(); }
void ProfilerActions::Set(std::shared_ptr<ProfilerActions> actions) { Slot() = std::move(actions); }

double ProfilerActions::RealTime() {
  // The frame clock stands still inside a frame; a collection is timed by the wall clock.
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void BraskLuaProfiler::OnGUI() {
  using engine::GUI;
  using engine::Rect;
  auto button = [](float x, float y, const char* label) { return GUI::Button(Rect(x, y, kButtonWidth, kButtonHeight), label); };
  if (button(50, 340, "LuaGC")) Timed("LuaGC", &ProfilerActions::LuaFullGC);
  if (button(250, 340, kManagedGCLabel)) Timed(kManagedGCLabel, &ProfilerActions::ManagedGC);
  if (button(450, 340, "BundleClear")) Timed("BundleClear", &ProfilerActions::ClearBundles);
  if (button(650, 340, "ReourceClear")) Timed("ReourceClear", &ProfilerActions::UnloadUnusedAssets);
  if (button(400, 40, "Start")) RunChunk("startName()");
  if (button(500, 40, "End")) RunChunk("endName()");
  if (button(50, 240, "Start")) RunBetweenClearings(3, "StartH()", 3);
  if (button(200, 240, "After")) RunBetweenClearings(3, "AfterH()", 3);
  if (button(350, 240, "End")) RunBetweenClearings(3, "EndH()", 3);
  if (button(500, 240, "ReportSSR")) RunBetweenClearings(3, "ReportH()", 3);
  if (button(650, 240, "ReportAll")) RunBetweenClearings(3, "ReportAll()", 3);
  // Four clearings and nothing else: the empty chunk is skipped and a count of zero ends the
  // chain.
  if (button(800, 240, "GC")) RunBetweenClearings(4, "", 0);
}

void BraskLuaProfiler::Timed(const char* what, void (ProfilerActions::*action)()) {
  ProfilerActions* a = ProfilerActions::Current();
  if (!a) {
    engine::Debug::LogWarning(std::string("BraskLuaProfiler: ") + what + ": no profiler actions installed");
    return;
  }
  // Both readings come from the same object, so an override of RealTime sets the clock for the
  // whole measurement. For an action that only starts its work, as the asset unload does, the
  // logged time covers the start and not the work.
  const double start = a->RealTime();
  (a->*action)();
  engine::Debug::Log(Seconds(a->RealTime() - start));
}

void BraskLuaProfiler::RunChunk(const std::string& chunk) {
  ProfilerActions* a = ProfilerActions::Current();
  if (!a) {
    engine::Debug::LogWarning("BraskLuaProfiler: " + chunk + ": no profiler actions installed");
    return;
  }
  try {
    a->DoChunk(chunk);
  } catch (const std::exception& e) {
    // The script's profiling function failed; the clearings after it still run.
    engine::Debug::LogError("BraskLuaProfiler: " + chunk + ": " + e.what());
  }
}

// Counts down through completions rather than a loop, because a clearing may end later than the
// call that began it. With 3, ClearMemory is started for 3, 2 and 1, and the call with 0 runs
// `then`. If no actions are installed the chain ends here and `then` is not run.
void BraskLuaProfiler::ClearTimes(int times, std::function<void()> then) {
  if (times <= 0) {
    if (then) then();
    return;
  }
  ProfilerActions* a = ProfilerActions::Current();
  if (!a) {
    engine::Debug::LogWarning("BraskLuaProfiler: memory clearing: no profiler actions installed");
    return;
  }
  engine::Handle<BraskLuaProfiler> self(this);
  a->ClearMemory([self, times, then = std::move(then)]() mutable {
    // The panel went away: the rest of the chain goes with it.
    if (BraskLuaProfiler* p = self.get()) p->ClearTimes(times - 1, std::move(then));
  });
}

void BraskLuaProfiler::RunBetweenClearings(int before, std::string chunk, int after) {
  engine::Handle<BraskLuaProfiler> self(this);
  ClearTimes(before, [self, chunk = std::move(chunk), after] {
    BraskLuaProfiler* p = self.get();
    if (!p) return;
    if (!chunk.empty()) p->RunChunk(chunk);
    // The handle is read again because the chunk runs arbitrary script, which may have destroyed
    // the panel.
    if ((p = self.get())) p->ClearTimes(after, nullptr);
  });
}

void BraskLuaProfiler::ClearUnUsedAssets(std::function<void()> action) { StartCoroutine(StagedClear(std::move(action))); }

}  // namespace Wexa::Brask
