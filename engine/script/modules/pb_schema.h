#pragma once
// The schema of the "pb" module: files from serialized FileDescriptorSets built into a
// libprotobuf DescriptorPool, and per-message codec plans (fields by number, wire types,
// encoded keys) that the Lua codec walks instead of reflection.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/script/modules/pb_wire.h"

namespace engine::script::pb {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct EnumPlan {
  const EnumDescriptor* descriptor = nullptr;
  std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>> byName;
  // Numbers 0..kDirect-1 index `direct`; others are searched in `sparse` (sorted).
  std::vector<const std::string*> direct;
  std::vector<std::pair<int32_t, const std::string*>> sparse;

  // The first name declared for the number, or nullptr when the number is unknown.
  const std::string* NameOf(int32_t number) const;
  bool NumberOf(std::string_view name, int32_t* number) const;
};

struct MessagePlan;

struct FieldPlan {
  const FieldDescriptor* descriptor = nullptr;
  std::string name;
  uint32_t number = 0;
  FieldDescriptor::Type type = FieldDescriptor::TYPE_INT32;
  WireType wire = kVarint;  // of one element
  bool repeated = false;
  bool packable = false;  // repeated scalar: accepts packed and unpacked input
  bool packed = false;    // written packed
  bool map = false;
  bool presence = false;  // written even when it holds the default
  int oneof = -1;         // index into MessagePlan::oneofs
  MessagePlan* message = nullptr;  // messages, groups and map entries
  const EnumPlan* enumeration = nullptr;
  uint8_t key[kMaxVarintSize] = {};  // encoded tag (packed fields: length-delimited)
  uint8_t keySize = 0;
  uint8_t endKey[kMaxVarintSize] = {};  // groups: the end-group tag
  uint8_t endKeySize = 0;
};

struct MessagePlan {
  const Descriptor* descriptor = nullptr;
  std::string fullName;
  std::vector<FieldPlan> fields;  // by number, as libprotobuf writes them
  std::vector<int32_t> direct;    // number -> field index + 1, for small numbers
  std::vector<std::vector<std::size_t>> oneofs;
  const FieldPlan* mapKey = nullptr;  // map entries
  const FieldPlan* mapValue = nullptr;
  // How many keys the last decoded message of this type set: new tables are made that size.
  mutable int sizeHint = 0;

  const FieldPlan* Find(uint32_t number) const;
};

// Non-owning views of a loaded type, for the reflective functions of the module.
struct TypeInfo {
  const Descriptor* message = nullptr;
  const EnumDescriptor* enumeration = nullptr;
};

class PbSchema {
 public:
  PbSchema();
  ~PbSchema();

  // Adds the files of a serialized FileDescriptorSet; a file of the same name is replaced. On
  // failure nothing changes and LastError() says why.
  bool Load(const void* data, std::size_t size);
  const std::string& LastError() const { return lastError_; }

  // Forgets every file.
  void Clear();
  // Hides one type from lookups (types that use it still work); loading its file again shows it.
  void Hide(std::string_view name);

  // Names accept a leading "." or not. Hidden types are not found.
  const MessagePlan* FindMessage(std::string_view name);
  const EnumPlan* FindEnum(std::string_view name);
  TypeInfo FindType(std::string_view name) const;

  // Every visible message and enum, in load order, nested types after their parent.
  std::vector<TypeInfo> Types() const;

  // Bumps whenever plans are dropped, so cached plan pointers can be told apart.
  uint64_t generation() const { return generation_; }

 private:
  bool Rebuild(std::map<std::string, google::protobuf::FileDescriptorProto>& files,
               std::vector<std::string>& order);
  MessagePlan* PlanFor(const Descriptor* descriptor);
  const EnumPlan* EnumPlanFor(const EnumDescriptor* descriptor);
  void FillPlan(MessagePlan& plan);
  bool Visible(const std::string& fullName) const { return hidden_.count(fullName) == 0; }

  std::map<std::string, google::protobuf::FileDescriptorProto> files_;
  std::vector<std::string> order_;  // file names in load order
  std::unique_ptr<google::protobuf::DescriptorPool> pool_;
  std::set<std::string, std::less<>> hidden_;
  std::unordered_map<const Descriptor*, std::unique_ptr<MessagePlan>> plans_;
  std::unordered_map<const EnumDescriptor*, std::unique_ptr<EnumPlan>> enumPlans_;
  std::deque<MessagePlan*> pending_;
  std::string lastError_;
  uint64_t generation_ = 0;
};

}  // namespace engine::script::pb
