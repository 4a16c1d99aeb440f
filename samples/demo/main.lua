-- The demo game: a tour of what the framework gives a script, ending by itself.
local greeting = require("demo.greeting")
local net = require("demo.net")
local hotUpdate = require("demo.update")
local packet = require("demo.packet")
local ui = require("demo.ui")
local effect = require("demo.effect")

local Brask = CS.Wexa.Brask
local LocalStorage = Brask.LocalStorage
local frames = 0
local QUIT_AT = 90

-- Reads the demo tables (Cfg/item.bytes, Cfg/level.bytes). Cells are decoded here, by the game:
-- item columns are id, name (a "strings" reference), price, big value (a "bint" reference) and
-- bonus (a "son_table" reference); level columns are world, stage, enemies and name.
local function showTables()
  local cfg = Brask.Singleton(Brask.CfgUtil).Instance
  print("item table: " .. cfg:GetLength("item") .. " rows, column types " .. table.concat(cfg:GetTypeList("item"), ","))
  local function item(row)
    local bonus = row:Data(4) > 0 and cfg:GetSonTable("item", row:Data(4)) or nil
    return string.format("%d %s price %d big %s bonus %s", row:Data(0), cfg:GetString("item", row:Data(1)), row:Data(2),
      row:Data(3) > 0 and math.tointeger(cfg:GetBigInt("item", row:Data(3))) or "-",
      bonus and (bonus:Data(0) .. "x" .. bonus:Data(1)) or "-")
  end
  print("item by id 1001: " .. item(cfg:GetDataById("item", 1001)))
  print("item by key \"potion\": " .. item(cfg:GetDataByKey("item", "potion")))
  local level = cfg:GetDataByKeyInt("level", {1, 2})
  print(string.format("level by key {1, 2}: world %d stage %d, %d enemies, %s", level:Data(0), level:Data(1),
    level:Data(2), cfg:GetString("level", level:Data(3))))
  print("item by id 4242: " .. tostring(cfg:GetDataById("item", 4242)))
end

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

  showTables()
  ui.start()
  effect.start()
  hotUpdate.start()
  packet.start()
  net.start()

  -- BRASK_DEMO_LOG=ws://127.0.0.1:PORT/ssr streams this run's log to brask_log_service.
  local logHost = os.getenv("BRASK_DEMO_LOG")
  if logHost then
    Brask.RealTimeLog.RELEASE_HOST = logHost
    Brask.RealTimeLog.instance:Connect("demo", "demo", 1)
    print("log: streaming to " .. logHost)
  end

  print("sdk ready: " .. tostring(launcher.hasSDKInit))
end

function update()
  frames = frames + 1
  net.update()
  if frames % 30 == 0 then print("frame " .. frames .. ", game time " .. string.format("%.2f", CS.Engine.Time.time)) end
  -- The game server or the update server is still answering.
  if frames == QUIT_AT and (net.busy() or hotUpdate.busy() or packet.busy() or effect.busy()) then QUIT_AT = QUIT_AT + 1 end
  if frames == QUIT_AT then
    print("quitting after " .. frames .. " frames")
    CS.Engine.Application.Quit()
  end
end

function onQuit()
  print("onQuit")
  net.onQuit()
end

function onDestroy()
  print("onDestroy: bye")
end
