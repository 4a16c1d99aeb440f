#pragma once
// The integrity list "md5.bytes": one cproto.MD5Message (generated from md5.proto). Reading
// checks every key, since keys become paths under the download and update folders.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brask/assets/md5.pb.h"

namespace Wexa::Brask {

using MD5Message = cproto::MD5Message;
using MD5Struct = cproto::MD5Struct;

// The schema's file descriptor: MD5Struct is its first message, MD5Message its second.
struct Md5Reflection {
  static const google::protobuf::FileDescriptor* Descriptor() { return cproto::MD5Message::descriptor()->file(); }
};

// A key names a file under the catalog folder: relative, "/"-separated, beginning with "aa/",
// without empty, "." or ".." segments, backslashes, colons or NUL.
bool IsIntegrityListKey(std::string_view key, std::string* error = nullptr);

// Parses a list; false with the reason in `error` when the bytes do not parse or a key is
// refused. `order`, when given, receives the keys in the order the list first names them.
bool ParseIntegrityList(std::string_view bytes, MD5Message& out, std::vector<std::string>* order, std::string* error);

}  // namespace Wexa::Brask
