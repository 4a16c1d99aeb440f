#include "engine/script/modules/pb_schema.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <new>
#include <utility>

namespace engine::script::pb {
namespace {

using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;
using google::protobuf::FileDescriptorProto;
using google::protobuf::FileDescriptorSet;

constexpr std::size_t kDirectNumbers = 256;
constexpr int kMaxImportDepth = 1000;

class FirstError : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const google::protobuf::Message*,
                ErrorLocation, const std::string& message) override {
    if (!text.empty()) return;
    text = filename;
    if (!element.empty()) text += ": " + element;
    text += ": " + message;
  }
  std::string text;
};

std::string_view StripDot(std::string_view name) {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return name;
}

WireType ElementWireType(FieldDescriptor::Type type) {
  switch (type) {
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64:
      return kFixed64;
    case FieldDescriptor::TYPE_FLOAT:
    case FieldDescriptor::TYPE_FIXED32:
    case FieldDescriptor::TYPE_SFIXED32:
      return kFixed32;
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
    case FieldDescriptor::TYPE_MESSAGE:
      return kLengthDelimited;
    case FieldDescriptor::TYPE_GROUP:
      return kStartGroup;
    default:
      return kVarint;
  }
}

uint8_t EncodeKey(uint32_t number, WireType wire, uint8_t* out) {
  return static_cast<uint8_t>(WriteVarint(out, (static_cast<uint64_t>(number) << 3) | wire) - out);
}

// Builds files of `files` into `pool`, imports first.
class FileBuilder {
 public:
  FileBuilder(DescriptorPool& pool, const std::map<std::string, FileDescriptorProto>& files, std::string& error)
      : pool_(pool), files_(files), error_(error) {}

  bool Build(const std::string& name, const std::string& importer, int depth) {
    if (pool_.FindFileByName(name) != nullptr) return true;
    auto it = files_.find(name);
    if (it == files_.end()) {
      error_ = importer.empty() ? "file '" + name + "' is not loaded"
                                : "'" + importer + "' imports '" + name + "', which is not loaded";
      return false;
    }
    if (depth > kMaxImportDepth || !visiting_.insert(name).second) {
      error_ = "import cycle through '" + name + "'";
      return false;
    }
    for (const std::string& dependency : it->second.dependency()) {
      if (!Build(dependency, name, depth + 1)) return false;
    }
    visiting_.erase(name);
    FirstError collector;
    if (pool_.BuildFileCollectingErrors(it->second, &collector) == nullptr) {
      error_ = collector.text.empty() ? "cannot build '" + name + "'" : collector.text;
      return false;
    }
    return true;
  }

 private:
  DescriptorPool& pool_;
  const std::map<std::string, FileDescriptorProto>& files_;
  std::string& error_;
  std::set<std::string> visiting_;
};

void CollectTypes(const Descriptor* d, std::vector<TypeInfo>& out) {
  out.push_back({d, nullptr});
  for (int i = 0; i < d->enum_type_count(); ++i) out.push_back({nullptr, d->enum_type(i)});
  for (int i = 0; i < d->nested_type_count(); ++i) CollectTypes(d->nested_type(i), out);
}

const std::string& FullNameOf(const TypeInfo& t) {
  return t.message ? t.message->full_name() : t.enumeration->full_name();
}

void CollectFileTypes(const FileDescriptor* file, std::vector<TypeInfo>& out) {
  for (int i = 0; i < file->enum_type_count(); ++i) out.push_back({nullptr, file->enum_type(i)});
  for (int i = 0; i < file->message_type_count(); ++i) CollectTypes(file->message_type(i), out);
}

}  // namespace

const std::string* EnumPlan::NameOf(int32_t number) const {
  if (number >= 0 && static_cast<std::size_t>(number) < direct.size()) return direct[static_cast<std::size_t>(number)];
  auto it = std::lower_bound(sparse.begin(), sparse.end(), number,
                             [](const auto& entry, int32_t n) { return entry.first < n; });
  return it != sparse.end() && it->first == number ? it->second : nullptr;
}

bool EnumPlan::NumberOf(std::string_view name, int32_t* number) const {
  auto it = byName.find(name);
  if (it == byName.end()) return false;
  *number = it->second;
  return true;
}

const FieldPlan* MessagePlan::Find(uint32_t number) const {
  if (number < direct.size()) {
    int32_t i = direct[number];
    return i == 0 ? nullptr : &fields[static_cast<std::size_t>(i - 1)];
  }
  auto it = std::lower_bound(fields.begin(), fields.end(), number,
                             [](const FieldPlan& f, uint32_t n) { return f.number < n; });
  return it != fields.end() && it->number == number ? &*it : nullptr;
}

PbSchema::PbSchema() : pool_(std::make_unique<DescriptorPool>()) {}
PbSchema::~PbSchema() = default;

bool PbSchema::Load(const void* data, std::size_t size) {
  lastError_.clear();
  try {
    if (size > static_cast<std::size_t>(INT_MAX)) {
      lastError_ = "descriptor set too large";
      return false;
    }
    FileDescriptorSet set;
    if (!set.ParseFromArray(data, static_cast<int>(size))) {
      lastError_ = "not a serialized FileDescriptorSet";
      return false;
    }
    std::map<std::string, FileDescriptorProto> files = files_;
    std::vector<std::string> order = order_;
    std::vector<std::string> loaded;
    bool replaces = false;
    for (FileDescriptorProto& file : *set.mutable_file()) {
      if (file.name().empty()) {
        lastError_ = "a file in the set has no name";
        return false;
      }
      auto it = files.find(file.name());
      if (it == files.end()) {
        order.push_back(file.name());
      } else if (it->second.SerializeAsString() != file.SerializeAsString()) {
        replaces = true;
      }
      loaded.push_back(file.name());
      files[file.name()] = std::move(file);
    }

    if (replaces) {
      // A changed file cannot be swapped inside a pool: build a new one from every file.
      if (!Rebuild(files, order)) return false;
    } else {
      // New files only: the pool grows and existing plans stay valid.
      FileBuilder builder(*pool_, files, lastError_);
      for (const std::string& name : loaded) {
        if (builder.Build(name, std::string(), 0)) continue;
        // Files built before the failure stay in the pool; start again from the old set.
        std::string error = lastError_;
        std::map<std::string, FileDescriptorProto> oldFiles = files_;
        std::vector<std::string> oldOrder = order_;
        Rebuild(oldFiles, oldOrder);
        lastError_ = error;
        return false;
      }
      files_ = std::move(files);
      order_ = std::move(order);
    }

    for (const std::string& name : loaded) {
      std::vector<TypeInfo> types;
      CollectFileTypes(pool_->FindFileByName(name), types);
      for (const TypeInfo& t : types) hidden_.erase(FullNameOf(t));
    }
    ++generation_;
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

bool PbSchema::Rebuild(std::map<std::string, FileDescriptorProto>& files, std::vector<std::string>& order) {
  auto pool = std::make_unique<DescriptorPool>();
  FileBuilder builder(*pool, files, lastError_);
  for (const std::string& name : order) {
    if (!builder.Build(name, std::string(), 0)) return false;
  }
  plans_.clear();
  enumPlans_.clear();
  pending_.clear();
  pool_ = std::move(pool);
  files_ = std::move(files);
  order_ = std::move(order);
  ++generation_;
  return true;
}

void PbSchema::Clear() {
  plans_.clear();
  enumPlans_.clear();
  pending_.clear();
  pool_ = std::make_unique<DescriptorPool>();
  files_.clear();
  order_.clear();
  hidden_.clear();
  ++generation_;
}

void PbSchema::Hide(std::string_view name) {
  TypeInfo t = FindType(name);
  if (t.message == nullptr && t.enumeration == nullptr) return;
  hidden_.insert(FullNameOf(t));
  ++generation_;
}

TypeInfo PbSchema::FindType(std::string_view name) const {
  std::string full(StripDot(name));
  if (const Descriptor* d = pool_->FindMessageTypeByName(full); d != nullptr && Visible(d->full_name())) {
    return {d, nullptr};
  }
  if (const EnumDescriptor* e = pool_->FindEnumTypeByName(full); e != nullptr && Visible(e->full_name())) {
    return {nullptr, e};
  }
  return {};
}

std::vector<TypeInfo> PbSchema::Types() const {
  std::vector<TypeInfo> all;
  for (const std::string& name : order_) {
    if (const FileDescriptor* file = pool_->FindFileByName(name)) CollectFileTypes(file, all);
  }
  std::vector<TypeInfo> visible;
  for (const TypeInfo& t : all) {
    if (Visible(FullNameOf(t))) visible.push_back(t);
  }
  return visible;
}

const MessagePlan* PbSchema::FindMessage(std::string_view name) {
  try {
    TypeInfo t = FindType(name);
    if (t.message == nullptr) return nullptr;
    MessagePlan* plan = PlanFor(t.message);
    // Plans are filled from a work list, so deep or recursive schemas need no deep recursion.
    while (!pending_.empty()) {
      MessagePlan* next = pending_.front();
      pending_.pop_front();
      FillPlan(*next);
    }
    return plan;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const EnumPlan* PbSchema::FindEnum(std::string_view name) {
  try {
    TypeInfo t = FindType(name);
    return t.enumeration != nullptr ? EnumPlanFor(t.enumeration) : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

MessagePlan* PbSchema::PlanFor(const Descriptor* descriptor) {
  auto& slot = plans_[descriptor];
  if (!slot) {
    slot = std::make_unique<MessagePlan>();
    slot->descriptor = descriptor;
    slot->fullName = descriptor->full_name();
    pending_.push_back(slot.get());
  }
  return slot.get();
}

const EnumPlan* PbSchema::EnumPlanFor(const EnumDescriptor* descriptor) {
  auto& slot = enumPlans_[descriptor];
  if (slot) return slot.get();
  auto plan = std::make_unique<EnumPlan>();
  plan->descriptor = descriptor;
  int32_t maxDirect = -1;
  for (int i = 0; i < descriptor->value_count(); ++i) {
    int32_t n = descriptor->value(i)->number();
    if (n >= 0 && static_cast<std::size_t>(n) < kDirectNumbers) maxDirect = std::max(maxDirect, n);
  }
  plan->direct.assign(static_cast<std::size_t>(maxDirect + 1), nullptr);
  for (int i = 0; i < descriptor->value_count(); ++i) {
    const auto* value = descriptor->value(i);
    int32_t n = value->number();
    plan->byName.emplace(value->name(), n);
    // Aliases share a number; the first declared name is the one decoded.
    if (n >= 0 && n <= maxDirect) {
      if (plan->direct[static_cast<std::size_t>(n)] == nullptr) plan->direct[static_cast<std::size_t>(n)] = &value->name();
    } else if (std::none_of(plan->sparse.begin(), plan->sparse.end(), [n](const auto& e) { return e.first == n; })) {
      plan->sparse.emplace_back(n, &value->name());
    }
  }
  std::sort(plan->sparse.begin(), plan->sparse.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  slot = std::move(plan);
  return slot.get();
}

void PbSchema::FillPlan(MessagePlan& plan) {
  const Descriptor* d = plan.descriptor;
  plan.fields.resize(static_cast<std::size_t>(d->field_count()));
  std::vector<const FieldDescriptor*> byNumber;
  for (int i = 0; i < d->field_count(); ++i) byNumber.push_back(d->field(i));
  std::sort(byNumber.begin(), byNumber.end(),
            [](const FieldDescriptor* a, const FieldDescriptor* b) { return a->number() < b->number(); });

  int realOneofs = d->real_oneof_decl_count();
  plan.oneofs.assign(static_cast<std::size_t>(realOneofs), {});
  uint32_t maxNumber = 0;
  for (std::size_t i = 0; i < byNumber.size(); ++i) {
    const FieldDescriptor* fd = byNumber[i];
    FieldPlan& f = plan.fields[i];
    f.descriptor = fd;
    f.name = fd->name();
    f.number = static_cast<uint32_t>(fd->number());
    f.type = fd->type();
    f.wire = ElementWireType(f.type);
    f.repeated = fd->is_repeated();
    f.packable = fd->is_packable();
    f.packed = fd->is_packed();
    f.map = fd->is_map();
    f.presence = fd->has_presence();
    if (const auto* oneof = fd->real_containing_oneof()) {
      f.oneof = oneof->index();
      plan.oneofs[static_cast<std::size_t>(f.oneof)].push_back(i);
    }
    if (fd->message_type() != nullptr) f.message = PlanFor(fd->message_type());
    if (fd->enum_type() != nullptr) f.enumeration = EnumPlanFor(fd->enum_type());
    f.keySize = EncodeKey(f.number, f.packed ? kLengthDelimited : f.wire, f.key);
    if (f.wire == kStartGroup) f.endKeySize = EncodeKey(f.number, kEndGroup, f.endKey);
    maxNumber = std::max(maxNumber, f.number);
  }
  plan.direct.assign(std::min<std::size_t>(maxNumber + 1, kDirectNumbers), 0);
  for (std::size_t i = 0; i < plan.fields.size(); ++i) {
    if (plan.fields[i].number < plan.direct.size()) plan.direct[plan.fields[i].number] = static_cast<int32_t>(i + 1);
  }
  if (d->options().map_entry()) {
    plan.mapKey = plan.Find(1);
    plan.mapValue = plan.Find(2);
  }
}

}  // namespace engine::script::pb
