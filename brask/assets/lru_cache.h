#pragma once
// A least-recently-used cache keyed by text: a circular doubly linked list through a sentinel,
// most recent entry first, and a map from key to node. It has no capacity; its owner evicts.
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
  ListNode(std::string key, T value) : Value(std::move(value)), Key(std::move(key)) {}
  ListNode* Prev = nullptr;
  ListNode* Next = nullptr;
  T Value{};
  std::string Key;
};

template <class T>
class LRUCache {
 public:
  using Dict = std::unordered_map<std::string, std::unique_ptr<ListNode<T>>>;

  LRUCache() { _linkHead.Prev = _linkHead.Next = &_linkHead; }
  LRUCache(const LRUCache&) = delete;
  LRUCache& operator=(const LRUCache&) = delete;

  // The value, now the most recent; T{} when absent.
  T Get(const std::string& key) {
    auto it = _dic.find(key);
    if (it == _dic.end()) return T{};
    MoveToHead(it->second.get());
    return it->second->Value;
  }
  void Set(const std::string& key, T value) {
    auto it = _dic.find(key);
    if (it != _dic.end()) {
      it->second->Value = std::move(value);
      MoveToHead(it->second.get());
      return;
    }
    auto node = std::make_unique<ListNode<T>>(key, std::move(value));
    AttachToHead(node.get());
    _dic.emplace(key, std::move(node));
    ++_size;
  }
  // Leaves the order alone.
  bool TryGetValue(const std::string& key, T& value) const {
    auto it = _dic.find(key);
    if (it == _dic.end()) {
      value = T{};
      return false;
    }
    value = it->second->Value;
    return true;
  }
  void Remove(const std::string& key) {
    auto it = _dic.find(key);
    if (it == _dic.end()) return;
    RemoveFromList(it->second.get());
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
    std::string key = last->Key;
    _dic.erase(key);  // frees `last`
    --_size;
    return v;
  }
  void RemoveLast() { (void)PopTail(); }
  int32_t size() const { return _size; }
  // The key of the most (front) or least (back) recent entry; "" when empty. For diagnostics.
  const std::string& FrontKey() const { return _linkHead.Next->Key; }
  const std::string& BackKey() const { return _linkHead.Prev->Key; }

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
