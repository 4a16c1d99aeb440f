#pragma once
// Binds the toolkit classes for scripts under CS.Engine.UI. Once per process, before the first
// Lua environment; the package class binder is handed back so the framework can add its
// package-loading members to the same class.
#include "engine/script/class_binder.h"
#include "engine/ui/ui_package.h"

namespace engine::ui {

engine::script::ClassBinder<UIPackage>& BindUIToolkit();

}  // namespace engine::ui
