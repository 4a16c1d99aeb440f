/*
 * Holds the Lua chunk that boots the story editor. Its top level loads the modules in order, and
 * its global functions are the hooks that HeskStarter looks up afterwards and calls.
 */
#include "brask/tools/hesk_config.h"

namespace Wexa::Editor::HeskEditor {

// The hooks must stay non-local and keep the names `start`, `update`, `onPause` and `onDestroy`:
// the starter reads them by name from the chunk's own table, and a missing one is skipped. A
// failing `require` stops the chunk before the hooks below it are defined.
const char* const HeskConfig::MainLuaSourceCode = R"lua(
-- The story editor's start: the story tools' modules without the game's start-up.
-- Records first: the modules below read them when they load.
-- The preload below is kept for editor builds that ship fonts and packages.
require("base.utility.lua-env").init_records()

require("config")
require("base.index")
require("brask.brask")
require("global.global")
require("ui.global.index")
require("battle.battle")

local fontList = {
    "UI/Font/HYWenHei-65W.ttf",
    "UI/Font/HYWenHei-85W.ttf",
}

local function preload(finishCallback)
    for _, font in ipairs(fontList) do
        b_fguiUtil:RegisterFont(font)
    end
    b_fguiUtil:SetDefaultFont(fontList[1])
    f_preloadMgr:PreloadLabelAssets("Preload")
    f_uiRoot.uiRootFolder = "UI/FGUI/"
    local packages = {
        "UI/FGUI/back",
        "UI/FGUI/com",
        "UI/FGUI/common",
        "UI/FGUI/txt-com",
        "UI/FGUI/txt-ch",
    }
    f_preloadMgr:PreloadUIPackages(packages, true, function(loaded)
        if loaded == #packages then
            safeCall(finishCallback)
        end
    end)
end

function start()
    CS.Engine.Application.targetFrameRate = 60
    g_storyManager:init()
end

function update()
    Fire.update()
end

function onPause(isPauseBool)
    Fire.fire(FireId.GAME_PAUSE_EVENT, isPauseBool)
end

function onDestroy()
    g_input:Clear()
end
)lua";

}  // namespace Wexa::Editor::HeskEditor
