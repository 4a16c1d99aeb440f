/*
 * Builds a table of types from serialized descriptor sets and, on first use, the plans the codec
 * follows. Extend copies an earlier registry's schema, records types by full name and then retries
 * extensions that had found no message to extend. Without and WithoutField copy as well, but leave
 * the types in place and add marks that take effect in lookups and in plan building. FindMessage
 * starts the planning: PlanFor hands out an empty plan and queues it, FillPlan picks the fields,
 * and FillField works out each one and may queue more plans. Definitions point into the parsed
 * sets, so the registry must keep those sets alive.
 */
#include "engine/script/modules/pb_schema.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <climits>
#include <cstring>
#include <cmath>
#include <exception>
#include <limits>

namespace engine::script::pb {
namespace {

using google::protobuf::FileDescriptorProto;
using google::protobuf::FileDescriptorSet;

// Upper bound on the size of MessagePlan::direct: numbers 0 to 255 can be found by index, larger
// ones go through the binary search in FindPast.
constexpr std::size_t kDirectNumbers = 256;
// The format's largest field number, 536870911. Shifted left by three for the wire type it still
// fits in 32 bits, so an encoded key takes at most five bytes.
constexpr uint32_t kMaxFieldNumber = (1u << 29) - 1;

std::string_view StripDot(std::string_view name) {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return name;
}

// A map entry has a singular key 1 and value 2; anything else is a repeated message.
bool IsUsableMapEntry(const DescriptorProto& m) {
  if (!m.options().map_entry()) return false;
  bool key = false, value = false;
  for (const auto& f : m.field()) {
    // A repeated field 1 or 2 does not count, since an entry stands for exactly one key and one
    // value.
    if (f.label() == FieldDescriptorProto::LABEL_REPEATED) continue;
    key = key || f.number() == 1;
    value = value || f.number() == 2;
  }
  return key && value;
}

// With no package the name stands alone: "Foo" stays "Foo" and not ".Foo", which would never match
// the dotless keys of types_.
std::string Join(const std::string& scope, const std::string& name) {
  return scope.empty() ? name : scope + "." + name;
}

// Wire type of a single element. Packing is not considered here; FillField switches the key to
// length-delimited for packed fields.
WireType ElementWireType(FieldType type) {
  switch (type) {
    case FieldDescriptorProto::TYPE_DOUBLE:
    case FieldDescriptorProto::TYPE_FIXED64:
    case FieldDescriptorProto::TYPE_SFIXED64:
      return kFixed64;
    case FieldDescriptorProto::TYPE_FLOAT:
    case FieldDescriptorProto::TYPE_FIXED32:
    case FieldDescriptorProto::TYPE_SFIXED32:
      return kFixed32;
    case FieldDescriptorProto::TYPE_STRING:
    case FieldDescriptorProto::TYPE_BYTES:
    case FieldDescriptorProto::TYPE_MESSAGE:
      return kLengthDelimited;
    case FieldDescriptorProto::TYPE_GROUP:
      return kStartGroup;
    default:
      return kVarint;
  }
}

// Decides what may be packed. Enums and bools count as scalars because they are varints on the
// wire.
bool IsScalar(FieldType type) {
  return type != FieldDescriptorProto::TYPE_STRING && type != FieldDescriptorProto::TYPE_BYTES &&
         type != FieldDescriptorProto::TYPE_MESSAGE && type != FieldDescriptorProto::TYPE_GROUP;
}

// Writes the tag and returns its length in bytes. Field 1 as a varint gives 1 << 3 | 0 = 0x08, one
// byte; field 16 gives 128, which needs two bytes, 0x80 0x01.
uint8_t EncodeKey(uint32_t number, WireType wire, uint8_t* out) {
  return static_cast<uint8_t>(WriteVarint(out, (static_cast<uint64_t>(number) << 3) | wire) - out);
}

// Decodes the C escapes protoc writes in bytes defaults.
std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    if (c >= '0' && c <= '7') {
      int v = 0;
      // Starts on the digit already held in c and stops one past the last digit, hence the step
      // back below, as the outer loop advances again. "\303" gives 3 * 64 + 0 * 8 + 3 = 195, the
      // byte 0xC3.
      for (int n = 0; n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++n, ++i) v = v * 8 + (s[i] - '0');
      --i;
      out += static_cast<char>(v);
    } else if (c == 'x') {
      int v = 0;
      int n = 0;
      for (; n < 2 && i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])); ++n) {
        char h = s[++i];
        v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
      }
      // "\x" with no hex digit after it yields a plain 'x'; "\x41" yields 'A'.
      out += n == 0 ? 'x' : static_cast<char>(v);
    } else {
      static const char from[] = "nrtabfv";
      static const char to[] = "\n\r\t\a\b\f\v";
      // strchr also matches the terminator when c is a zero byte, so the test below sends that
      // case to c itself. Quotes and backslashes are not in the table and stand for themselves
      // too.
      const char* at = std::strchr(from, c);
      out += at != nullptr && *at != '\0' ? to[at - from] : c;
    }
  }
  return out;
}

// Parses a declared default; a text that does not parse ("nil" from some compilers) is no default.
DefaultValue ParseDefault(const FieldDescriptorProto& fd, FieldType type) {
  DefaultValue d;
  if (!fd.has_default_value()) return d;
  const std::string& s = fd.default_value();
  const char* b = s.data();
  const char* e = b + s.size();
  switch (type) {
    case FieldDescriptorProto::TYPE_STRING:
      d.text = s;
      d.present = true;
      break;
    case FieldDescriptorProto::TYPE_BYTES:
      d.text = Unescape(s);
      d.present = true;
      break;
    case FieldDescriptorProto::TYPE_ENUM:
      d.text = s;
      d.present = !s.empty() && s != "nil";
      break;
    case FieldDescriptorProto::TYPE_BOOL:
      d.present = s == "true" || s == "false";
      d.bits = s == "true";
      break;
    case FieldDescriptorProto::TYPE_FLOAT:
    case FieldDescriptorProto::TYPE_DOUBLE:
      if (s == "inf" || s == "-inf" || s == "nan") {
        d.number = s == "nan" ? std::numeric_limits<double>::quiet_NaN()
                              : (s[0] == '-' ? -HUGE_VAL : HUGE_VAL);
        d.present = true;
      } else {
        auto r = std::from_chars(b, e, d.number);
        // The whole text must be consumed: "1.5" is a default, "1.5x" and an empty text are not.
        d.present = r.ec == std::errc() && r.ptr == e;
      }
      break;
    case FieldDescriptorProto::TYPE_UINT32:
    case FieldDescriptorProto::TYPE_UINT64:
    case FieldDescriptorProto::TYPE_FIXED32:
    case FieldDescriptorProto::TYPE_FIXED64: {
      auto r = std::from_chars(b, e, d.bits);
      d.present = r.ec == std::errc() && r.ptr == e;
      break;
    }
    default: {
      int64_t v = 0;
      auto r = std::from_chars(b, e, v);
      // Negative values keep their 64-bit two's complement form, so "-1" is stored with all 64
      // bits set.
      d.bits = static_cast<uint64_t>(v);
      d.present = r.ec == std::errc() && r.ptr == e;
      break;
    }
  }
  // A failed parse may already have written bits, number or text; starting over leaves no
  // half-read value behind.
  if (!d.present) d = DefaultValue();
  return d;
}

}  // namespace

std::string_view TypeDef::Basename() const {
  std::string_view n = fullName;
  std::size_t dot = n.rfind('.');
  return dot == std::string_view::npos ? n : n.substr(dot + 1);
}

// The result points into `values`, so it lives as long as the plan. A number the enum does not
// declare gives nullptr.
const Name* EnumPlan::NameOf(int32_t number) const {
  auto it = byNumber.find(number);
  return it == byNumber.end() ? nullptr : &values[it->second].first;
}

// Leaves *number untouched when the name is unknown.
bool EnumPlan::NumberOf(std::string_view name, int32_t* number) const {
  auto it = byName.find(name);
  if (it == byName.end()) return false;
  *number = it->second;
  return true;
}

// Binary search, which relies on FillPlan having sorted the fields by number with no duplicates.
const FieldPlan* MessagePlan::FindPast(uint32_t number) const {
  auto it = std::lower_bound(fields.begin(), fields.end(), number,
                             [](const FieldPlan& f, uint32_t n) { return f.number < n; });
  return it != fields.end() && it->number == number ? &*it : nullptr;
}

// A linear scan in number order, so if two fields share a name the one with the lower number is
// returned.
const FieldPlan* MessagePlan::FindByName(std::string_view name) const {
  for (const FieldPlan& f : fields) {
    if (f.name.text == name) return &f;
  }
  return nullptr;
}

// Leaves `base` as it is and returns a separate registry. On failure the half-built one is
// destroyed and *error is set, also when an exception is thrown on the way.
std::unique_ptr<Registry> Registry::Extend(const Registry* base, const void* data, std::size_t size,
                                           std::string* error) {
  try {
    auto set = std::make_shared<FileDescriptorSet>();
    // ParseFromArray takes an int, so a larger size has to be rejected before the cast could
    // change it.
    if (size > static_cast<std::size_t>(INT_MAX) || !set->ParseFromArray(data, static_cast<int>(size))) {
      *error = "not a serialized FileDescriptorSet";
      return nullptr;
    }
    auto registry = std::make_unique<Registry>();
    if (base != nullptr) registry->CopySchemaFrom(*base);
    // The definitions added next hold raw pointers into this set; sharing its ownership keeps them
    // valid for as long as this registry, or one copied from it, exists.
    registry->sets_.push_back(set);
    for (const FileDescriptorProto& file : set->file()) registry->Add(file);
    // Extensions of types that were not there when they were loaded.
    auto pending = std::move(registry->pendingExtensions_);
    // A moved-from vector has no guaranteed content, and AddExtension appends to this one again
    // during the retry.
    registry->pendingExtensions_.clear();
    // Runs after all files are added, so the order of files, or of messages within a file, does
    // not matter. An extension that still finds no message goes back on the list.
    for (const auto& [field, scope] : pending) registry->AddExtension(*field, scope);
    return registry;
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
}

// Copies the schema and the marks but no plans. Plans are keyed by the addresses of the base's
// definitions and point at one another, so the copy has to build its own.
void Registry::CopySchemaFrom(const Registry& base) {
  sets_ = base.sets_;
  types_ = base.types_;
  order_ = base.order_;
  hidden_ = base.hidden_;
  removedFields_ = base.removedFields_;
  pendingExtensions_ = base.pendingExtensions_;
}

bool Registry::IsHidden(const std::string& fullName) const {
  return !hidden_.empty() && std::find(hidden_.begin(), hidden_.end(), fullName) != hidden_.end();
}

// Hides exactly one name: types nested in it stay visible. The definition remains in types_,
// because FillPlan must still resolve references to it in order to drop the fields that use it.
std::unique_ptr<Registry> Registry::Without(std::string_view name) const {
  const TypeDef* type = FindType(name);
  if (type == nullptr) return nullptr;
  auto registry = std::make_unique<Registry>();
  registry->CopySchemaFrom(*this);
  registry->hidden_.push_back(type->fullName);
  return registry;
}

std::unique_ptr<Registry> Registry::WithoutField(std::string_view name, std::string_view field) const {
  const TypeDef* type = FindType(name);
  if (type == nullptr || type->message == nullptr) return nullptr;
  bool found = false;
  for (const auto& fd : type->message->field()) found = found || fd.name() == field;
  // Extensions are matched by their simple name, without the scope they were declared in.
  for (const auto& x : type->extensions) found = found || x.first->name() == field;
  if (!found) return nullptr;
  auto registry = std::make_unique<Registry>();
  registry->CopySchemaFrom(*this);
  registry->removedFields_.emplace_back(type->fullName, std::string(field));
  return registry;
}

// Adds the types before the file's own extensions, so those can attach at once to messages
// declared in the same file.
void Registry::Add(const FileDescriptorProto& file) {
  bool proto3 = file.syntax() == "proto3";
  const std::string& scope = file.package();
  for (const auto& e : file.enum_type()) {
    std::string full = Join(scope, e.name());
    // A reloaded type keeps its first place in the load order; pushing it again would make Types()
    // list it twice.
    if (types_.count(full) == 0) order_.push_back(full);
    TypeDef& t = types_[full];
    t = TypeDef();
    t.fullName = full;
    t.enumeration = &e;
    t.proto3 = proto3;
    t.scope = scope;
    // Loading a type again makes it visible again after an earlier Without.
    hidden_.erase(std::remove(hidden_.begin(), hidden_.end(), full), hidden_.end());
  }
  for (const auto& m : file.message_type()) AddMessage(m, scope, proto3);
  for (const auto& x : file.extension()) AddExtension(x, scope);
}

void Registry::AddMessage(const DescriptorProto& message, const std::string& scope, bool proto3) {
  std::string full = Join(scope, message.name());
  if (types_.count(full) == 0) order_.push_back(full);
  // References to elements of an unordered_map survive rehashing, so the insertions made for
  // nested types do not disturb definitions already stored.
  TypeDef& t = types_[full];
  auto extensions = std::move(t.extensions);  // declared elsewhere: they outlive a reload of the type
  t = TypeDef();
  t.fullName = full;
  t.message = &message;
  t.proto3 = proto3;
  // Names used inside a message are looked up from the message itself first, so that its nested
  // types are found before outer ones.
  t.scope = full;
  t.extensions = std::move(extensions);
  hidden_.erase(std::remove(hidden_.begin(), hidden_.end(), full), hidden_.end());
  for (const auto& e : message.enum_type()) {
    std::string name = Join(full, e.name());
    if (types_.count(name) == 0) order_.push_back(name);
    TypeDef& et = types_[name];
    et = TypeDef();
    et.fullName = name;
    et.enumeration = &e;
    et.proto3 = proto3;
    et.scope = full;
    hidden_.erase(std::remove(hidden_.begin(), hidden_.end(), name), hidden_.end());
  }
  for (const auto& nested : message.nested_type()) AddMessage(nested, full, proto3);
  for (const auto& x : message.extension()) AddExtension(x, full);
}

// An extension of a type that is not loaded (yet) waits for a load that brings it.
void Registry::AddExtension(const FieldDescriptorProto& field, const std::string& scope) {
  // Resolve also returns hidden types, so an extension attaches to a message that is currently
  // removed and is there if the message is loaded again.
  const TypeDef* extendee = Resolve(field.extendee(), scope);
  if (extendee == nullptr || extendee->message == nullptr) {
    pendingExtensions_.emplace_back(&field, scope);
    return;
  }
  auto& list = types_[extendee->fullName].extensions;
  // One extension per number: a redeclaration replaces the earlier one, so loading the same set
  // twice adds no duplicates.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const auto& x) { return x.first->number() == field.number(); }),
             list.end());
  list.emplace_back(&field, scope);
}

// The lookup for callers, which filters out hidden types. Code that has to see those as well uses
// Resolve.
const TypeDef* Registry::FindType(std::string_view name) const {
  auto it = types_.find(StripDot(name));
  if (it == types_.end() || IsHidden(it->first)) return nullptr;
  return &it->second;
}

// Relative names are looked up from the innermost scope outwards, as protoc does.
const TypeDef* Registry::Resolve(std::string_view name, const std::string& scope) const {
  if (name.empty()) return nullptr;
  if (name.front() == '.') {
    auto it = types_.find(name.substr(1));
    return it == types_.end() ? nullptr : &it->second;
  }
  std::string at = scope;
  for (;;) {
    std::string full = at.empty() ? std::string(name) : at + "." + std::string(name);
    if (auto it = types_.find(full); it != types_.end()) return &it->second;
    if (at.empty()) return nullptr;
    std::size_t dot = at.rfind('.');
    at = dot == std::string::npos ? std::string() : at.substr(0, dot);
  }
}

std::vector<const TypeDef*> Registry::Types() const {
  std::vector<const TypeDef*> out;
  for (const std::string& name : order_) {
    if (const TypeDef* t = FindType(name)) out.push_back(t);
  }
  return out;
}

const MessagePlan* Registry::FindMessage(std::string_view name) {
  // Compares the name as it was spelled: "pkg.A" after ".pkg.A" misses this shortcut but reaches
  // the same plan. The kept pointer stays valid because plans_ owns the plan and nothing erases
  // from it.
  if (lastPlan_ != nullptr && name == lastName_) return lastPlan_;
  try {
    const TypeDef* t = FindType(name);
    if (t == nullptr || t->message == nullptr) return nullptr;
    MessagePlan* plan = PlanFor(*t);
    // Plans are filled from a work list, so deep or recursive schemas need no deep recursion.
    while (!pending_.empty()) {
      // The pair is copied before pop_front destroys it. FillPlan may append to the same queue, so
      // the loop runs until no plan is left waiting.
      auto [next, type] = pending_.front();
      pending_.pop_front();
      FillPlan(*next, *type);
    }
    lastName_ = name;
    lastPlan_ = plan;
    return plan;
  } catch (const std::exception&) {
    pending_.clear();
    return nullptr;
  }
}

const EnumPlan* Registry::FindEnum(std::string_view name) {
  try {
    const TypeDef* t = FindType(name);
    return t != nullptr && t->enumeration != nullptr ? EnumPlanFor(*t) : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The plan returned may still be empty; it is filled when FindMessage works through the queue. Its
// address is fixed from the start, so a message that contains itself finds the existing slot and
// is not queued again.
MessagePlan* Registry::PlanFor(const TypeDef& type) {
  auto& slot = plans_[&type];
  if (!slot) {
    slot = std::make_unique<MessagePlan>();
    slot->fullName = type.fullName;
    pending_.emplace_back(slot.get(), &type);
  }
  return slot.get();
}

const EnumPlan* Registry::EnumPlanFor(const TypeDef& type) {
  auto& slot = enumPlans_[&type];
  if (slot) return slot.get();
  // Built aside and stored once complete, so an exception leaves the slot empty and the next call
  // starts afresh.
  auto plan = std::make_unique<EnumPlan>();
  plan->fullName = type.fullName;
  for (const auto& value : type.enumeration->value()) {
    plan->values.push_back({Name{0, value.name()}, value.number()});
    plan->byName[value.name()] = value.number();
    // Aliases share a number; the last declared name is the one decoded.
    plan->byNumber[value.number()] = plan->values.size() - 1;
  }
  slot = std::move(plan);
  return slot.get();
}

// Relative type names are resolved in `scope`, which for an extension is the place of its
// declaration and not the extended message.
void Registry::FillField(FieldPlan& f, const FieldDescriptorProto& fd, const std::string& scope, bool proto3) {
  f.name.text = fd.name();
  f.number = static_cast<uint32_t>(fd.number());
  const TypeDef* ref = fd.type_name().empty() ? nullptr : Resolve(fd.type_name(), scope);
  FieldType type = fd.type();
  // What the name resolves to overrides a declared message or enum type, so a field marked as a
  // message whose name is an enum becomes an enum. Declared scalars and groups are left alone.
  if (!fd.has_type() || (ref != nullptr && (type == FieldDescriptorProto::TYPE_MESSAGE ||
                                            type == FieldDescriptorProto::TYPE_ENUM))) {
    // The type of a named field follows what the name is, when the set leaves it out.
    if (ref != nullptr) {
      type = ref->enumeration != nullptr ? FieldDescriptorProto::TYPE_ENUM
             : type == FieldDescriptorProto::TYPE_GROUP ? type
                                                        : FieldDescriptorProto::TYPE_MESSAGE;
    } else if (!fd.type_name().empty()) {
      type = FieldDescriptorProto::TYPE_MESSAGE;
    }
  }
  f.type = type;
  f.wire = ElementWireType(type);
  f.repeated = fd.label() == FieldDescriptorProto::LABEL_REPEATED;
  f.required = fd.label() == FieldDescriptorProto::LABEL_REQUIRED;
  f.packable = f.repeated && IsScalar(type);
  // An explicit packed option wins, in either direction; without one, proto3 packs and proto2 does
  // not.
  f.packed = f.packable && (fd.options().has_packed() ? fd.options().packed() : proto3);
  // A plain proto3 int32 has no presence, so its zero is not told apart from unset; the same field
  // marked optional or placed in a oneof has it.
  f.presence = !f.repeated && (!proto3 || fd.proto3_optional() || fd.has_oneof_index() ||
                               type == FieldDescriptorProto::TYPE_MESSAGE || type == FieldDescriptorProto::TYPE_GROUP);
  if (type == FieldDescriptorProto::TYPE_MESSAGE || type == FieldDescriptorProto::TYPE_GROUP) {
    if (ref != nullptr && ref->message != nullptr) {
      // Stores the address only, since the plan may not be filled yet; its fields must not be read
      // here.
      f.message = PlanFor(*ref);
      f.typeName = "." + ref->fullName;
      f.map = f.repeated && IsUsableMapEntry(*ref->message);
    } else {
      // An unknown message type decodes as a message without fields.
      std::string name(StripDot(fd.type_name()));
      // Fields naming the same unknown type share one placeholder. It is never queued, and with
      // `direct` and `fields` both empty its Find returns nullptr for any number.
      auto& slot = placeholders_[name];
      if (!slot) {
        slot = std::make_unique<MessagePlan>();
        slot->fullName = name;
      }
      f.message = slot.get();
      f.typeName = "." + name;
    }
  } else if (type == FieldDescriptorProto::TYPE_ENUM) {
    if (ref != nullptr && ref->enumeration != nullptr) {
      f.enumeration = EnumPlanFor(*ref);
      f.typeName = "." + ref->fullName;
    } else {
      // The wire type set above remains right, as both are varints. The default is then parsed as
      // a number, so a value name such as "RED" counts as no default.
      f.type = FieldDescriptorProto::TYPE_INT32;  // an unknown enum is its numbers
    }
  }
  f.defaultValue = ParseDefault(fd, f.type);
  // A default naming no value of the enum is no default.
  if (f.enumeration != nullptr && f.defaultValue.present && f.enumeration->byName.count(f.defaultValue.text) == 0) {
    f.defaultValue = DefaultValue();
  }
  // Packed fields get the length-delimited key although `wire` still describes one element: packed
  // field 1 is 1 << 3 | 2 = 0x0A.
  f.keySize = EncodeKey(f.number, f.packed ? kLengthDelimited : f.wire, f.key);
  // Group field 1 opens with 0x0B and closes with 0x0C.
  if (f.wire == kStartGroup) f.endKeySize = EncodeKey(f.number, kEndGroup, f.endKey);
}

void Registry::FillPlan(MessagePlan& plan, const TypeDef& type) {
  const DescriptorProto& d = *type.message;
  plan.proto3 = type.proto3;
  plan.mapEntry = IsUsableMapEntry(d);
  struct Source {
    const FieldDescriptorProto* field;
    const std::string* scope;
  };
  std::vector<Source> sources;
  for (const auto& fd : d.field()) sources.push_back({&fd, &type.scope});
  // Extensions go after the message's own fields; the stable sort below keeps that order, so an
  // extension wins over an own field of the same number.
  for (const auto& [fd, scope] : type.extensions) sources.push_back({fd, &scope});
  // Fields removed by name, and fields whose type was cleared, are no fields of the type.
  sources.erase(std::remove_if(sources.begin(), sources.end(),
                               [&](const Source& src) {
                                 // Removal comes before duplicates are settled, so a removed field
                                 // cannot displace another one that has its number.
                                 for (const auto& [t, f] : removedFields_) {
                                   if (t == type.fullName && f == src.field->name()) return true;
                                 }
                                 if (hidden_.empty() || src.field->type_name().empty()) return false;
                                 // A reference that resolves to nothing keeps its field, which
                                 // then gets a placeholder or plain numbers; a hidden type drops
                                 // the field.
                                 const TypeDef* ref = Resolve(src.field->type_name(), *src.scope);
                                 return ref != nullptr && IsHidden(ref->fullName);
                               }),
                sources.end());
  // Numbers out of range cannot be on the wire; a later field of the same number wins.
  sources.erase(std::remove_if(sources.begin(), sources.end(),
                               [](const Source& s) {
                                 return s.field->number() <= 0 ||
                                        static_cast<uint32_t>(s.field->number()) > kMaxFieldNumber;
                               }),
                sources.end());
  std::stable_sort(sources.begin(), sources.end(),
                   [](const Source& a, const Source& b) { return a.field->number() < b.field->number(); });
  // Erases the earlier of two equal numbers and stays at the same index, so a run of three shrinks
  // to its last. Writing i + 1 on the left avoids the wrap that size() - 1 would have on an empty
  // list.
  for (std::size_t i = 0; i + 1 < sources.size();) {
    if (sources[i].field->number() == sources[i + 1].field->number()) {
      sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }

  // proto3 optional fields sit in synthetic oneofs, which are no oneofs to scripts.
  std::vector<int> oneofIndex(static_cast<std::size_t>(d.oneof_decl_size()), -1);
  // Maps declared oneofs to their index in plan.oneofs, in the order of their first field; -1
  // stays for those without a real member. It walks the declared fields, so a oneof whose members
  // were all removed is still listed, with no members.
  for (const auto& fd : d.field()) {
    if (!fd.has_oneof_index() || fd.proto3_optional()) continue;
    int i = fd.oneof_index();
    if (i < 0 || i >= d.oneof_decl_size() || oneofIndex[static_cast<std::size_t>(i)] >= 0) continue;
    oneofIndex[static_cast<std::size_t>(i)] = static_cast<int>(plan.oneofs.size());
    plan.oneofs.push_back({Name{0, d.oneof_decl(i).name()}, {}});
  }

  // Sized once up front: mapKey and mapValue will point into this vector, so it must not grow
  // afterwards.
  plan.fields.resize(sources.size());
  uint32_t maxNumber = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const FieldDescriptorProto& fd = *sources[i].field;
    FieldPlan& f = plan.fields[i];
    FillField(f, fd, *sources[i].scope, type.proto3);
    // Compares addresses, not text, because an extension declared inside the message it extends
    // has an equal scope string. An extension's oneof index must not be applied to this message's
    // oneofs.
    bool own = sources[i].scope == &type.scope;
    if (own && fd.has_oneof_index() && !fd.proto3_optional() && fd.oneof_index() >= 0 &&
        fd.oneof_index() < d.oneof_decl_size()) {
      f.oneof = oneofIndex[static_cast<std::size_t>(fd.oneof_index())];
      if (f.oneof >= 0) plan.oneofs[static_cast<std::size_t>(f.oneof)].members.push_back(i);
    }
    maxNumber = std::max(maxNumber, f.number);
  }
  // With fields 1, 3 and 300 the table has 256 entries, direct[1] = 1 and direct[3] = 2, and 300
  // is left to FindPast. Entries are index + 1 so that 0 can mean no field; a message without
  // fields gets a single 0.
  plan.direct.assign(std::min<std::size_t>(maxNumber + 1, kDirectNumbers), 0);
  for (std::size_t i = 0; i < plan.fields.size(); ++i) {
    if (plan.fields[i].number < plan.direct.size()) plan.direct[plan.fields[i].number] = static_cast<int32_t>(i + 1);
  }
  if (plan.mapEntry) {
    // Either pointer is null if its field was dropped above, for example because the value's type
    // is hidden, so mapEntry alone does not promise both.
    plan.mapKey = plan.Find(1);
    plan.mapValue = plan.Find(2);
  }
}

}  // namespace engine::script::pb
