-- The demo game: a tour of what the framework gives a script, ending by itself.
local greeting = require("demo.greeting")

local Brask = CS.Wexa.Brask
local LocalStorage = Brask.LocalStorage
local frames = 0
local QUIT_AT = 90

print(string.format("platform flags: UNITY_ANDROID=%s UNITY_IPHONE=%s UNITY_EDITOR=%s UNITY_DEBUG=%s UNITY_HARMONY=%s RESOURCE_CHECK=%s",
  tostring(UNITY_ANDROID), tostring(UNITY_IPHONE), tostring(UNITY_EDITOR), tostring(UNITY_DEBUG),
  tostring(UNITY_HARMONY), tostring(RESOURCE_CHECK)))
print("Application.platform = " .. tostring(CS.Engine.Application.platform) .. " (0 is Android)")

function start(launcher)
  -- The game got this far: the next launch is no failed start.
  LocalStorage.SaveUpdateCounter(0)

  local runs = (tonumber(LocalStorage.GetValue("demo.runs") or "0") or 0) + 1
  LocalStorage.SetValue("demo.runs", tostring(runs))
  LocalStorage.Save()
  print("run number " .. runs .. " (kept in storage.json)")

  print(greeting.hello("brask"))

  local assets = Brask.Singleton(Brask.AssetManager).Instance
  local motd = assets:LoadAssetSync("data/motd.txt")
  print("motd: " .. (motd and motd.text:gsub("%s+$", "") or "(missing)"))
  assets:ReleaseAsset("data/motd.txt", 1)

  print("sdk ready: " .. tostring(launcher.hasSDKInit))
end

function update()
  frames = frames + 1
  if frames % 30 == 0 then print("frame " .. frames .. ", game time " .. string.format("%.2f", CS.Engine.Time.time)) end
  if frames == QUIT_AT then
    print("quitting after " .. frames .. " frames")
    CS.Engine.Application.Quit()
  end
end

function onQuit()
  print("onQuit")
end

function onDestroy()
  print("onDestroy: bye")
end
