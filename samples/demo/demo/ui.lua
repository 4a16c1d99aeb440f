-- The demo's window: shown from the packed UI package "demo-ch" on its layer (its custom data
-- says order=2, "Normal"), its title printed, then again after switching to English (the
-- translated strings and the "demo-en" atlas variant).
local UIRoot = CS.Wexa.Brask.UIRoot
local UIPackage = CS.Engine.UI.UIPackage

local M = {}

local function showWelcome(label)
  local root = UIRoot.instance
  root:ShowComponent("demo-ch", "Welcome", nil, function(go, comp)
    if not comp then
      print("ui: no window \"Welcome\" in the package demo-ch")
      return
    end
    root:BringToTop(2, go)
    local atlas = UIPackage.GetByName("demo-ch"):GetItemByName("atlas0").texPath
    print(string.format("ui: %s title \"%s\" (layer %s, sorting order %d, atlas %s)", label, comp:GetChild("title").text,
      go.transform.parent.gameObject.name, go:GetComponent(CS.Engine.UI.UIPanel).sortingOrder, atlas))
    -- Close it again: the window goes, the package reference with it.
    comp:Dispose()
    CS.Engine.Object.DestroyImmediate(go)
    root:OnComponentClose("demo-ch", "Welcome")
    root:SubPackageRef("demo-ch")
  end)
end

function M.start()
  UIPackage.SetDefaultPack("demo-ch")
  UIPackage.SwitchLanguage("demo-ch")
  showWelcome("window")
  UIPackage.SwitchLanguage("demo-en")
  UIPackage.ApplyLanguageChange()
  UIPackage.SetStringSource("Lang/en.xml", false, function(ok)
    if not ok then print("ui: no Lang/en.xml") end
  end)
  showWelcome("after switching to English, window")
end

return M
