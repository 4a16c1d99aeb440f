// HttpManager and HttpData for scripts: CS.Wexa.Brask.HttpManager.Get(url, fn, retries, ms), and
// the ActionHttpData callback type. Bodies cross as Lua strings.
#include "brask/bindings.h"
#include "brask/net/http_manager.h"
#include "engine/script/class_binder.h"

namespace {
// Stands for the enumeration's class table: its members as integers.
struct HttpTypeTable {};
}  // namespace

void BindHttpManager() {
  using engine::script::ClassBinder;
  using Wexa::Brask::ActionHttpData;
  using Wexa::Brask::HttpData;
  using Wexa::Brask::HttpManager;
  engine::script::RegisterCallbackTypeOnce<ActionHttpData>("Wexa.Brask.ActionHttpData");
  ClassBinder<HttpData>("Wexa.Brask", "HttpData")
      .Factory([](std::vector<uint8_t> data) { return std::make_shared<HttpData>(std::move(data)); })
      .Factory([] { return std::make_shared<HttpData>(); })
      .Field("Data", &HttpData::Data)
      .Property("Text", [](HttpData& d) { return d.Text(); });
  ClassBinder<HttpManager>("Wexa.Brask", "HttpManager")
      .Constant("DefaultTimeoutMs", HttpManager::DefaultTimeoutMs)
      .Constant("JsonContentType", std::string(HttpManager::JsonContentType))
      .StaticMethod("Get", &HttpManager::Get)
      .StaticMethod("Post", &HttpManager::Post)
      .StaticMethod("PostJson", &HttpManager::PostJson)
      .StaticMethod("Put", &HttpManager::Put)
      .StaticMethod("PutJson", &HttpManager::PutJson);
  ClassBinder<HttpTypeTable>("Wexa.Brask", "HttpType")
      .Constant("Get", int32_t(0))
      .Constant("Post", int32_t(1))
      .Constant("Put", int32_t(2));
}
