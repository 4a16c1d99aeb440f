-- The demo's missing bundle: `make run` packs the demo with its effect bundle (Fx/) left out
-- (`brask pack --leave-out fx`), and the update server serves the left-out bundle under
-- "/packet". Before loading the effect the demo asks whether its bundle is there and, when it is
-- not, downloads it on demand into the packet folder. Without BRASK_DEMO_UPDATE it says the
-- bundle is missing and goes on.
local M = {}

local Brask = CS.Wexa.Brask
local EFFECT = "Fx/spark.txt"
local state = "off" -- off, downloading, done

local function showEffect()
  local assets = Brask.Singleton(Brask.AssetManager).Instance
  local fx = assets:LoadAssetSync(EFFECT)
  print("packet: effect " .. (fx and fx.text:gsub("%s+$", "") or "(did not load)"))
  assets:ReleaseAsset(EFFECT, 1)
end

function M.start()
  local pm = Brask.Singleton(Brask.AssetPacketManager).Instance
  local base = os.getenv("BRASK_DEMO_UPDATE")
  pm:init(base and base ~= "" and (base .. "/packet") or "", false)
  print(string.format("packet: %d bundles missing (%d bytes)", pm:getMissABCount(), pm.totalSize))
  if pm:hasResDownloaded(EFFECT) then
    showEffect()
    return
  end
  if not base or base == "" then
    print("packet: the effect bundle is missing and no packet server is given (BRASK_DEMO_UPDATE); going on without it")
    return
  end
  state = "downloading"
  pm.stateChangeCB = function(code, param)
    if code == 5 then print("packet: downloading " .. tostring(param)) end
  end
  pm:downloadRes(EFFECT, function(ok)
    state = "done"
    if ok then
      print("packet: the effect bundle arrived")
      showEffect()
    else
      print("packet: the effect bundle could not be downloaded; going on without it")
    end
  end)
end

function M.busy() return state == "downloading" end

return M
