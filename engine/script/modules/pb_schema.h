#pragma once
// The type registry of the "pb" module. libprotobuf parses the FileDescriptorSet bytes into
// descriptor messages; the registry over them is ours and lenient: types are merged by full name
// (whatever their files are called), missing defaults and unresolved types do not fail a load, and
// each message type gets a codec plan (fields by number, wire types, encoded keys) that the Lua
// codec walks. A registry is never changed once built except for plans made on demand, so a
// running encode or decode that holds it stays valid while scripts load or clear types.
#include <google/protobuf/descriptor.pb.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/script/modules/pb_wire.h"

namespace engine::script::pb {

using google::protobuf::DescriptorProto;
using google::protobuf::EnumDescriptorProto;
using google::protobuf::FieldDescriptorProto;
using FieldType = FieldDescriptorProto::Type;

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
template <typename V>
using NameMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

// A name the codec pushes often: `ref` is its slot in the registry's Lua table of interned names
// (0 until first pushed).
struct Name {
  mutable int ref = 0;
  std::string text;
};

struct EnumPlan {
  std::string fullName;
  std::vector<std::pair<Name, int32_t>> values;  // as declared
  NameMap<int32_t> byName;
  std::unordered_map<int32_t, std::size_t> byNumber;  // the last declared alias of a number

  const Name* NameOf(int32_t number) const;
  bool NumberOf(std::string_view name, int32_t* number) const;
};

struct MessagePlan;

// A declared default, parsed once.
struct DefaultValue {
  bool present = false;
  uint64_t bits = 0;  // integers (two's complement), bool
  double number = 0;  // float, double
  std::string text;   // string, bytes, enum name
};

struct FieldPlan {
  // What the codec reads for every field comes first, so that it shares a cache line or two.
  uint32_t number = 0;
  FieldType type = FieldDescriptorProto::TYPE_INT32;
  WireType wire = kVarint;  // of one element
  int oneof = -1;           // index into MessagePlan::oneofs (real oneofs only)
  bool repeated = false;
  bool required = false;
  bool packable = false;  // repeated scalar: accepts packed and unpacked input
  bool packed = false;    // written packed
  bool map = false;
  bool presence = false;  // written even when it holds the zero value
  uint8_t keySize = 0;
  uint8_t endKeySize = 0;
  uint8_t key[kMaxVarintSize] = {};     // encoded tag (packed fields: length-delimited)
  uint8_t endKey[kMaxVarintSize] = {};  // groups: the end-group tag
  MessagePlan* message = nullptr;       // messages, groups and map entries
  const EnumPlan* enumeration = nullptr;
  // Repeated fields: the longest list decoded lately, so new lists are made that size.
  mutable int countHint = 0;
  Name name;
  std::string typeName;  // ".pkg.Type" of messages and enums
  DefaultValue defaultValue;
};

struct OneofPlan {
  Name name;
  std::vector<std::size_t> members;  // indexes into MessagePlan::fields
};

struct MessagePlan {
  std::string fullName;
  bool proto3 = false;
  bool mapEntry = false;
  std::vector<FieldPlan> fields;  // by number, extensions included
  std::vector<int32_t> direct;    // number -> field index + 1, for small numbers
  std::vector<OneofPlan> oneofs;
  const FieldPlan* mapKey = nullptr;  // map entries
  const FieldPlan* mapValue = nullptr;
  // How many keys the last decoded message of this type set: new tables are made that size.
  mutable int sizeHint = 0;

  const FieldPlan* Find(uint32_t number) const {
    if (number < direct.size()) {
      int32_t i = direct[number];
      return i == 0 ? nullptr : &fields[static_cast<std::size_t>(i - 1)];
    }
    return FindPast(number);
  }
  const FieldPlan* FindPast(uint32_t number) const;  // numbers past `direct`
  const FieldPlan* FindByName(std::string_view name) const;
};

// One loaded message or enum type.
struct TypeDef {
  std::string fullName;  // without the leading "."
  const DescriptorProto* message = nullptr;
  const EnumDescriptorProto* enumeration = nullptr;
  bool proto3 = false;
  std::string scope;  // where relative type names in it are resolved
  // Extension fields declared anywhere for this message, with the scope each was declared in.
  std::vector<std::pair<const FieldDescriptorProto*, std::string>> extensions;

  bool IsMap() const { return message != nullptr && message->options().map_entry(); }
  std::string_view Basename() const;
};

class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // A registry with `base`'s types (nullable) and those of the serialized FileDescriptorSet;
  // nullptr when the bytes are not one, with the reason.
  static std::unique_ptr<Registry> Extend(const Registry* base, const void* data, std::size_t size,
                                          std::string* error);
  // A copy without one type; fields of other types that hold it are dropped as well (they
  // decode as unknown data). nullptr when it is not loaded.
  std::unique_ptr<Registry> Without(std::string_view name) const;
  // A copy without one field of a message type (a oneof member or an extension too); nullptr
  // when there is no such field.
  std::unique_ptr<Registry> WithoutField(std::string_view type, std::string_view field) const;

  // Names accept a leading "." or not. Removed types are not found.
  const TypeDef* FindType(std::string_view name) const;
  const MessagePlan* FindMessage(std::string_view name);
  const EnumPlan* FindEnum(std::string_view name);
  // Visible types in load order, nested types after their parent.
  std::vector<const TypeDef*> Types() const;

 private:
  void Add(const google::protobuf::FileDescriptorProto& file);
  void AddMessage(const DescriptorProto& message, const std::string& scope, bool proto3);
  void AddExtension(const FieldDescriptorProto& field, const std::string& scope);
  void CopySchemaFrom(const Registry& base);
  bool IsHidden(const std::string& fullName) const;
  const TypeDef* Resolve(std::string_view name, const std::string& scope) const;
  MessagePlan* PlanFor(const TypeDef& type);
  const EnumPlan* EnumPlanFor(const TypeDef& type);
  void FillPlan(MessagePlan& plan, const TypeDef& type);
  void FillField(FieldPlan& f, const FieldDescriptorProto& fd, const std::string& scope, bool proto3);

  std::vector<std::shared_ptr<const google::protobuf::FileDescriptorSet>> sets_;  // keep the protos alive
  NameMap<TypeDef> types_;
  std::vector<std::string> order_;
  std::unordered_map<const TypeDef*, std::unique_ptr<MessagePlan>> plans_;
  std::unordered_map<const TypeDef*, std::unique_ptr<EnumPlan>> enumPlans_;
  std::unordered_map<std::string, std::unique_ptr<MessagePlan>> placeholders_;  // unresolved message types
  std::deque<std::pair<MessagePlan*, const TypeDef*>> pending_;
  std::vector<std::string> hidden_;
  std::vector<std::pair<std::string, std::string>> removedFields_;  // (type, field)
  // Extensions whose message type is not loaded yet, with their scope; tried at every load.
  std::vector<std::pair<const FieldDescriptorProto*, std::string>> pendingExtensions_;
  // The last message type found: calls mostly repeat one type.
  std::string lastName_;
  const MessagePlan* lastPlan_ = nullptr;
};

}  // namespace engine::script::pb
