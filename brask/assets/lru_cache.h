#pragma once
// A least-recently-used cache keyed by text: a circular doubly linked list through a sentinel,
// most recent entry first, and a map from key to node. It has no capacity; its owner evicts.
// Nodes live inside the map (whose entries never move) and read their key from it, so an entry
// costs the map's one allocation and one copy of the key.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace Wexa::Brask {

template <class T>
class ListNode {
 public:
  ListNode() = default;
  explicit ListNode(T value) : Value(std::move(value)) {}
  ListNode* Prev = nullptr;
  ListNode* Next = nullptr;
  T Value{};
  const std::string& Key() const { return key_ ? *key_ : kNoKey; }

 private:
  template <class>
  friend class LRUCache;
  static inline const std::string kNoKey;
  const std::string* key_ = nullptr;  // the map's key; none for the sentinel
};

template <class T>
class LRUCache {
 public:
  using Dict = std::unordered_map<std::string, ListNode<T>>;

  LRUCache() { _linkHead.Prev = _linkHead.Next = &_linkHead; }
  LRUCache(const LRUCache&) = delete;
  LRUCache& operator=(const LRUCache&) = delete;

  // The value, now the most recent; T{} when absent.
  T Get(const std::string& key) {
    auto it = _dic.find(key);
    if (it == _dic.end()) return T{};
    MoveToHead(&it->second);
    return it->second.Value;
  }
  void Set(const std::string& key, T value) {
    auto [it, added] = _dic.try_emplace(key);
    it->second.Value = std::move(value);
    if (!added) {
      MoveToHead(&it->second);
      return;
    }
    it->second.key_ = &it->first;
    AttachToHead(&it->second);
    ++_size;
  }
  // Leaves the order alone.
  bool TryGetValue(const std::string& key, T& value) const {
    auto it = _dic.find(key);
    if (it == _dic.end()) {
      value = T{};
      return false;
    }
    value = it->second.Value;
    return true;
  }
  void Remove(const std::string& key) {
    auto it = _dic.find(key);
    if (it == _dic.end()) return;
    RemoveFromList(&it->second);
    _dic.erase(it);
    --_size;
  }
  void Clear() {
    _dic.clear();
    _linkHead.Prev = _linkHead.Next = &_linkHead;
    _size = 0;
  }
  const Dict& GetDict() const { return _dic; }
  // The least recent value, removed; T{} when empty.
  T PopTail() {
    if (_size == 0) return T{};
    ListNode<T>* last = _linkHead.Prev;
    RemoveFromList(last);
    T v = std::move(last->Value);
    _dic.erase(*last->key_);  // frees `last`
    --_size;
    return v;
  }
  void RemoveLast() { (void)PopTail(); }
  int32_t size() const { return _size; }
  // The key of the most (front) or least (back) recent entry; "" when empty. For diagnostics.
  const std::string& FrontKey() const { return _linkHead.Next->Key(); }
  const std::string& BackKey() const { return _linkHead.Prev->Key(); }

 private:
  void AttachToHead(ListNode<T>* n) {
    n->Prev = &_linkHead;
    n->Next = _linkHead.Next;
    _linkHead.Next->Prev = n;
    _linkHead.Next = n;
  }
  void MoveToHead(ListNode<T>* n) {
    RemoveFromList(n);
    AttachToHead(n);
  }
  void RemoveFromList(ListNode<T>* n) {
    n->Prev->Next = n->Next;
    n->Next->Prev = n->Prev;
    n->Prev = n->Next = nullptr;
  }

  int32_t _size = 0;
  Dict _dic;
  ListNode<T> _linkHead;
};

}  // namespace Wexa::Brask
