-- The demo's effect: the window "Welcome" again, its frame fading in and its title dropping into
-- place (the effect "demo_fade": a description in ZE/EffectJson/demo/ and a timeline in
-- ZE/TimeLine/demo/), with the signals it sends printed. The window clips its content and holds
-- a scroll pane, "tray", with soft edges: the effect's sparks play on the tray's "slot" and take
-- its clipping. Three coins fly from the left of the window to the bag on its right (the fly-to
-- track "Fly", given its starts and destinations when the unit is bound). With "remove", the
-- signal "final" ends the effect; the window then closes.
local UIRoot = CS.Wexa.Brask.UIRoot

local M = {}
local window, windowObject, done = nil, nil, false

local function vec(v) return string.format("(%.1f, %.1f)", v.x, v.y) end

-- The sparks' own material carries the clipping of the image they play on.
local function printSparks(slot)
  local sparks = slot.displayObject.transform:Find("fx_spark")
  if not sparks then
    print("effect: no sparks on the tray")
    return
  end
  local m = sparks:GetComponent(CS.Engine.ParticleSystemRenderer).material
  local kind = m:IsKeywordEnabled("SOFT_CLIPPED") and "soft-clipped" or m:IsKeywordEnabled("CLIPPED") and "clipped" or "not clipped"
  local box = m:GetVector("_ClipBox")
  print(string.format("effect: sparks in the tray %s, clip box (%.4f, %.4f, %.4f, %.4f), stencil test %d",
    kind, box.x, box.y, box.z, box.w, m:GetFloat("_StencilComp")))
end

-- Where each copy landed, beside its destination (world units of the stage).
local function printCoins(frame)
  for i = 0, 2 do
    local copy = frame.displayObject.transform:Find("coin_fly_" .. i)
    local bag = window:GetChild("bag" .. i)
    if copy then
      print(string.format("effect: coin %d landed at %s, bag%d at %s", i, vec(copy.position), i, vec(bag.displayObject.transform.position)))
    else
      print(string.format("effect: coin %d did not fly", i))
    end
  end
end

function M.start()
  local root = UIRoot.instance
  root:ShowComponent("demo-ch", "Welcome", nil, function(go, comp)
    window, windowObject = comp, go
  end)
  if not window then
    done = true
    return
  end
  local frame, title, slot = window:GetChild("frame"), window:GetChild("title"), window:GetChildByPath("tray.slot")
  window:addEffect("demo_fade", {}, function(unit)
    print(string.format("effect: %s bound, %.1f s", unit.name, unit.director.duration))
    unit:SetMoveAssetData("Fly_fly", {window:GetChild("coin0"), window:GetChild("coin1"), window:GetChild("coin2")},
      {window:GetChild("bag0"), window:GetChild("bag1"), window:GetChild("bag2")})
  end, function(name)
    print(string.format("effect: signal \"%s\" (frame alpha %.2f, title y %.1f)", name, frame.alpha, title.y))
    if name == "shown" then printSparks(slot) end
    if name == "final" then
      printCoins(frame)
      done = true
      window:Dispose()
      CS.Engine.Object.DestroyImmediate(windowObject)
      root:OnComponentClose("demo-ch", "Welcome")
      root:SubPackageRef("demo-ch")
    end
  end, {remove = true})
end

function M.busy() return not done end

return M
