#include "brask/core/xlua_gen_config.h"

#include "brask/core/delegates.h"
#include "engine/core/game_object.h"
#include "engine/script/callback_types.h"

namespace {

using List = std::vector<std::string>;

std::map<std::string, List>& Table() {
  // Classes of later subsystems are entered here as they are built: one line each.
  static std::map<std::string, List> t = {
      {"Launcher", {"ResetToLaunch", "hasSDKInit", "InitBugly"}},
      {"GlobalLuaEnv", {}},
      {"Wexa.Brask.Singleton<GlobalLuaEnv>", {}},
      {"Skarn", {}},
      {"Wexa.Brask.MonoSingleton<InputBrain>", {}},
      {"Wexa.Brask.MonoSingleton<PbGenerateManager>", {}},
      {"Wexa.Brask.MonoSingleton<Wexa.Brask.NetworkManager>", {}},
      {"Wexa.Brask.MonoSingleton<LocalLog>", {}},
      {"Wexa.Brask.Singleton<QualityManager>", {}},
      {"Wexa.Brask.Singleton<AssetManager>", {}},
      {"Wexa.Brask.LocalStorage", {}},
      {"FileUtil", {}},
      {"Common", {}},
      {"CommonUtil", {}},
      {"GoUtil", {}},
      {"CameraUtil", {}},
      {"ParticleSystemUtil", {}},
      {"ResourceUtil", {}},
      {"QualityManager", {}},
      {"AssetManager", {"@", "Initialize", "Reset"}},
      {"AssetUpdateManager", {}},
      {"AssetPacketManager", {}},
      {"AssetDownloadManager", {}},
      {"HttpLimitDownloader", {}},
      {"CfgUtil", {}},
      {"cfg.ConfigInfo", {}},
      {"cfg.BaseData", {}},
      {"Wexa.Brask.NetworkManager", {}},
      {"HttpManager", {}},
      {"HttpData", {}},
      {"UIRoot", {}},
      {"FGUIAssetUtil", {}},
      {"InputBrain", {}},
      {"AnimatorEventListener", {}},
      {"Wexa.Brask.AnimatorEventListener.AnimatorEvent", {}},
      {"ParallaxLayer", {}},
      {"ZEffect.ZEffectUnit", {}},
      {"SignalHelper", {}},
      {"TimelineHelper", {}},
      {"PostProcessManager", {}},
      {"LuaException", {}},
      {"LocalLog", {}},
      {"RealTimeLog", {}},
      {"Fire", {}},
      {"PbGenerateManager", {}},
      // Engine kernel classes (empty lists; the input's list is the flag alone).
      {"Engine.Object", {}},
      {"Engine.GameObject", {}},
      {"Engine.Component", {}},
      {"Engine.Behaviour", {}},
      {"Engine.MonoBehaviour", {}},
      {"Engine.Transform", {}},
      {"Engine.Debug", {}},
      {"Engine.Application", {}},
      {"Engine.Time", {}},
      {"Engine.Screen", {}},
      {"Engine.Mathf", {}},
      {"Engine.Input", {"@"}},
      {"Engine.Vector2", {}},
      {"Engine.Vector3", {}},
      {"Engine.Vector4", {}},
      {"Engine.Quaternion", {}},
      {"Engine.Color", {}},
      {"Engine.Color32", {}},
      {"Engine.Ray", {}},
      {"Engine.Ray2D", {}},
      {"Engine.SceneManagement.Scene", {}},
      {"Engine.RectTransform", {}},
      {"Engine.LayerMask", {}},
      {"Engine.Bounds", {}},
      {"Engine.Rect", {}},
      {"Engine.Shader", {}},
      {"Engine.Material", {}},
      {"Engine.Renderer", {}},
      {"Engine.MeshRenderer", {}},
      {"Engine.ParticleSystemRenderer", {}},
      {"Engine.SortingGroup", {}},
      {"Engine.Vector2Int", {}},
      {"Engine.Vector3Int", {}},
      {"Engine.RuntimePlatform", {}},
      {"Engine.TextAsset", {}},
      {"Engine.Texture", {}},
      {"Engine.RenderTexture", {}},
      {"Engine.Camera", {}},
      {"Engine.AdditionalCameraData", {}},
      {"Engine.CameraType", {}},
      {"Engine.CameraRenderType", {}},
      {"Engine.CompareFunction", {}},
      {"Engine.Animator", {}},
      {"Engine.AnimationClip", {}},
      {"Engine.RuntimeAnimatorController", {}},
      {"Engine.AnimatorOverrideController", {}},
      {"Engine.ParticleSystem", {}},
      {"Engine.ParticleSystem+MainModule", {}},
      {"Engine.ParticleSystem+EmissionModule", {}},
      {"Engine.ParticleSystem+ColorOverLifetimeModule", {}},
      {"Engine.ParticleSystem+SubEmittersModule", {}},
      {"Engine.ParticleSystemStopAction", {}},
      {"Engine.ParticleSystemSubEmitterType", {}},
      {"Engine.MaterialPropertyBlock", {}},
      {"Engine.Volume", {}},
      {"Engine.VolumeProfile", {}},
      {"Engine.BoxCollider", {}},
      {"Engine.BoxCollider2D", {}},
      {"Engine.Touch", {}},
      {"Engine.TouchPhase", {}},
      {"Engine.Sprite", {}},
      {"Engine.Texture2D", {}},
      {"Engine.Keyframe", {}},
      {"Engine.AnimationCurve", {}},
      // The timeline director, timeline and playable assets.
      {"Engine.PlayableDirector", {}},
      {"Engine.PlayableAsset", {}},
      {"Engine.TimelineAsset", {}},
      {"Engine.TrackAsset", {}},
      {"Engine.SignalAsset", {}},
      {"Engine.SignalReceiver", {}},
      {"Engine.PlayState", {}},
      {"Engine.DirectorWrapMode", {}},
      {"Engine.DirectorUpdateMode", {}},
      // The skeletal animation runtime.
      {"Engine.SkeletonAnimation", {}},
      {"Engine.TrackEntry", {}},
      {"Engine.AnimationState", {}},
      {"Engine.SkeletonComponent", {}},
      {"Engine.SkeletonGraphic", {}},
      // The UI toolkit (every public member).
      {"Engine.UI.EventContext", {}},
      {"Engine.UI.EventListener", {}},
      {"Engine.UI.DisplayObject", {}},
      {"Engine.UI.Container", {}},
      {"Engine.UI.Shape", {}},
      {"Engine.UI.ShapeType", {}},
      {"Engine.UI.ScrollPane", {}},
      {"Engine.UI.Transition", {}},
      {"Engine.UI.UIObject", {}},
      {"Engine.UI.UIComponent", {}},
      {"Engine.UI.Controller", {}},
      {"Engine.UI.UIImage", {}},
      {"Engine.UI.UILoader", {}},
      {"Engine.UI.UITexture", {}},
      {"Engine.UI.UIGraph", {}},
      {"Engine.UI.UIGroup", {}},
      {"Engine.UI.UITextField", {}},
      {"Engine.UI.UILabel", {}},
      {"Engine.UI.UIButton", {}},
      {"Engine.UI.UIProgressBar", {}},
      {"Engine.UI.UIComboBox", {}},
      {"Engine.UI.UISlider", {}},
      {"Engine.UI.UIScrollBar", {}},
      {"Engine.UI.UIWindow", {}},
      {"Engine.UI.UIList", {}},
      {"Engine.UI.Root", {}},
      {"Engine.UI.Stage", {}},
      {"Engine.UI.UIContentScaler", {}},
      {"Engine.UI.UIPanel", {}},
      {"Engine.UI.Timers", {}},
      {"Engine.UI.Tween", {}},
      {"Engine.UI.Tweener", {}},
      {"Engine.UI.TypingEffect", {}},
      {"Engine.UI.UIPackage", {}},
      {"Engine.UI.PackageItem", {}},
      {"Engine.UI.FontManager", {}},
      {"Engine.UI.TranslationSource", {}},
      {"Engine.UI.GoWrapper", {}},
      {"Engine.UI.StageCamera", {}},
      {"Engine.UI.Relations", {}},
      {"Engine.UI.RelationItem", {}},
      {"Engine.UI.RelationType", {}},
      {"Engine.UI.EaseType", {}},
      {"Engine.UI.AnimOrientation", {}},
      {"Engine.UI.AnimUnitType", {}},
  };
  return t;
}

}  // namespace

// Gives out the live table, not a copy, so a caller holding the reference sees classes exposed
// later. Do not keep iterators into a class's member list across an Expose of that same class,
// since its list is replaced.
const std::map<std::string, List>& XLuaGenConfig::LuaCallCSharpTable() { return Table(); }

void XLuaGenConfig::Expose(const std::string& classFullName, List memberList) {
  // Assignment replaces the whole list and never merges: exposing "AssetManager" with no second
  // argument drops its current three elements and leaves an empty list. Only the table changes
  // here; nothing is sent to the registry.
  Table()[classFullName] = std::move(memberList);
}

std::vector<std::string> XLuaGenConfig::LuaCallCSharp() {
  std::vector<std::string> out;
  // Map order is by the characters of the name, not by the order of lines in the table:
  // "AssetManager" comes before "Launcher", and the "cfg." names follow those starting with a
  // capital. The result is a snapshot that later calls to Expose do not touch.
  for (auto& [k, v] : Table()) out.push_back(k);
  return out;
}

const std::vector<std::string>& XLuaGenConfig::CSharpCallLua() {
  static const std::vector<std::string> list = {
      "Wexa.Brask.Action", "Wexa.Brask.ActionBool", "Wexa.Brask.ActionInt", "Wexa.Brask.ActionUint",
      "Wexa.Brask.ActionFloat", "Wexa.Brask.ActionDouble", "Wexa.Brask.ActionString", "Wexa.Brask.ActionObject",
      "Wexa.Brask.ActionGameObject", "Wexa.Brask.ActionTable", "Wexa.Brask.ActionVector2",
      "Wexa.Brask.ActionVector2Int", "Wexa.Brask.ActionVector3", "Wexa.Brask.ActionVector3Int",
      "Wexa.Brask.ActionVector4", "Wexa.Brask.ActionVector3Bool", "Wexa.Brask.ActionVector3BoolInt",
      "Wexa.Brask.ActionHttpData", "Wexa.Brask.SocketStatusChange", "Wexa.Brask.LuaExceptionCallback",
      "Wexa.Brask.BuglyBeforeCallback", "Wexa.Brask.LuaLog", "Wexa.Brask.CustomDispatcher",
      "Wexa.Brask.PacketDownloadCallback", "Wexa.Brask.PacketStateChangeCallback",
      "Wexa.Brask.AssetDownloadManager.DownloadCallback", "Wexa.Brask.SceneLoadedCallback",
      "Wexa.Brask.PrefabLoadedCallback", "Wexa.Brask.ComponentLoadedCallback", "Wexa.Brask.LateUpdateCallback",
      "Wexa.Brask.PreSceneDestroyCallback", "Wexa.Brask.AddParticleCallback", "Wexa.Brask.Common.CellBindFunctaion",
      "Wexa.Brask.AnimatorEventListener.AnimationEventCallback", "Wexa.Brask.EffectCreateCallback",
      "Wexa.Brask.SignalReceiveCallback", "Wexa.Brask.CameraRecoverFunc", "Wexa.Brask.PbGenerateCallback",
      "Wexa.Brask.PbGenerateFinishCallback", "Wexa.Frame.ColorSetterInterface",
      "Engine.Video.VideoPlayer.EventHandler",
  };
  return list;
}

const std::vector<std::vector<std::string>>& XLuaGenConfig::BlackList() {
  // Position carries the meaning in each row: class, member, then parameter types in order. The
  // longer rows single out one overload, such as the DirectoryInfo Create that takes a
  // DirectorySecurity, while a row of two names no parameters. A new overload row must list all
  // its parameter types, as the CreateSubdirectory row does with its two.
  static const std::vector<std::vector<std::string>> list = {
      {"System.Xml.XmlNodeList", "ItemOf"},
      {"Engine.WWW", "movie"},
      {"Engine.WWW", "GetMovieTexture"},
      {"Engine.WWW", "GetMovieTextureNonReadable"},
      {"Engine.Texture2D", "alphaIsTransparency"},
      {"Engine.Light", "areaSize"},
      {"Engine.Light", "lightmapBakeType"},
      {"Engine.GameObject", "networkView"},
      {"Engine.Component", "networkView"},
      {"Engine.MonoBehaviour", "runInEditMode"},
      {"Engine.Sprite", "isUsingPlaceholder"},
      {"Engine.CanvasRenderer", "onRequestRebuild"},
      {"Engine.Security", "GetChainOfTrustValue"},
      {"Engine.Application", "ExternalEval"},
      {"", "ApplyOverrides"},
      {"System.IO.FileInfo", "GetAccessControl", "System.Security.AccessControl.AccessControlSections"},
      {"System.IO.FileInfo", "SetAccessControl", "System.Security.AccessControl.FileSecurity"},
      {"System.IO.DirectoryInfo", "GetAccessControl", "System.Security.AccessControl.AccessControlSections"},
      {"System.IO.DirectoryInfo", "SetAccessControl", "System.Security.AccessControl.DirectorySecurity"},
      {"System.IO.DirectoryInfo", "CreateSubdirectory", "System.String", "System.Security.AccessControl.DirectorySecurity"},
      {"System.IO.DirectoryInfo", "Create", "System.Security.AccessControl.DirectorySecurity"},
  };
  return list;
}

std::vector<std::vector<std::string>> XLuaGenConfig::BlackListGen(DeclaredMembers declared) {
  std::vector<std::vector<std::string>> out;
  for (auto& [cls, list] : Table()) {
    // An empty list has nothing to derive rows from. In the table as first built, only Launcher,
    // AssetManager and Engine.Input get past this test. A null declared skips every class, so the
    // result is empty rather than a crash.
    if (list.empty() || !declared) continue;
    // declared is asked once per remaining class, with the table's key as the name, so it must
    // know classes by exactly that spelling. Rows are appended in table order.
    auto entries = engine::script::BlackListEntriesFor(cls, list, declared(cls));
    out.insert(out.end(), entries.begin(), entries.end());
  }
  return out;
}

std::vector<std::vector<std::string>> XLuaGenConfig::BlackListGen() {
  std::vector<std::vector<std::string>> out;
  const auto& reg = engine::script::ClassRegistry::Instance();
  for (auto& [key, list] : Table()) {
    if (list.empty()) continue;
    for (auto& c : reg.classes())
      if (c->fullName == key || engine::script::ClassRegistry::ShortListName(c->fullName) == key) {
        auto entries = engine::script::BlackListEntriesFor(c->fullName, list, c->DeclaredMembers());
        out.insert(out.end(), entries.begin(), entries.end());
      }
  }
  return out;
}

void XLuaGenConfig::Apply() {
  using engine::script::RegisterCallbackType;
  auto& reg = engine::script::ClassRegistry::Instance();
  reg.SetMemberLists(Table());
  reg.SetBlackList(BlackList());
  using namespace Wexa::Brask;
  RegisterCallbackType<Action>("Wexa.Brask.Action");
  RegisterCallbackType<ActionBool>("Wexa.Brask.ActionBool");
  RegisterCallbackType<ActionInt>("Wexa.Brask.ActionInt");
  RegisterCallbackType<ActionUint>("Wexa.Brask.ActionUint");
  RegisterCallbackType<ActionFloat>("Wexa.Brask.ActionFloat");
  RegisterCallbackType<ActionDouble>("Wexa.Brask.ActionDouble");
  RegisterCallbackType<ActionString>("Wexa.Brask.ActionString");
  RegisterCallbackType<ActionObject>("Wexa.Brask.ActionObject");
  RegisterCallbackType<ActionGameObject>("Wexa.Brask.ActionGameObject");
  RegisterCallbackType<ActionTable>("Wexa.Brask.ActionTable");
  RegisterCallbackType<ActionVector2>("Wexa.Brask.ActionVector2");
  RegisterCallbackType<ActionVector2Int>("Wexa.Brask.ActionVector2Int");
  RegisterCallbackType<ActionVector3>("Wexa.Brask.ActionVector3");
  RegisterCallbackType<ActionVector3Int>("Wexa.Brask.ActionVector3Int");
  RegisterCallbackType<ActionVector4>("Wexa.Brask.ActionVector4");
  RegisterCallbackType<ActionVector3Bool>("Wexa.Brask.ActionVector3Bool");
  RegisterCallbackType<ActionVector3BoolInt>("Wexa.Brask.ActionVector3BoolInt");
  // Same C++ types as actions above: listed under their own names, converting under the first.
  engine::script::RegisterCallbackTypeOnce<LuaExceptionCallback>("Wexa.Brask.LuaExceptionCallback");
  engine::script::RegisterCallbackTypeOnce<BuglyBeforeCallback>("Wexa.Brask.BuglyBeforeCallback");
}
