-- The demo's effect: the window "Welcome" again, its frame fading in and its title dropping into
-- place (the effect "demo_fade": a description in ZE/EffectJson/demo/ and a timeline in
-- ZE/TimeLine/demo/), with the signals it sends printed. With "remove", the signal "final" ends
-- the effect; the window then closes.
local UIRoot = CS.Wexa.Brask.UIRoot

local M = {}
local window, windowObject, done = nil, nil, false

function M.start()
  local root = UIRoot.instance
  root:ShowComponent("demo-ch", "Welcome", nil, function(go, comp)
    window, windowObject = comp, go
  end)
  if not window then
    done = true
    return
  end
  local frame, title = window:GetChild("frame"), window:GetChild("title")
  window:addEffect("demo_fade", {}, function(unit)
    print(string.format("effect: %s bound, %.1f s", unit.name, unit.director.duration))
  end, function(name)
    print(string.format("effect: signal \"%s\" (frame alpha %.2f, title y %.1f)", name, frame.alpha, title.y))
    if name == "final" then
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
