// The token layer: the token class with its free list of spent blocks, the
// pool that makes tokens again once no one holds them, and the lookahead
// queue of the parsers.
#include <pthread.h>

#include <atomic>
#include <string>
#include <typeinfo>
#include <utility>

#include "tokenlayer_p.h"

namespace jovbib {

namespace {

// Spent token blocks. The list serves the first thread that makes a token
// (the one that reads, in practice); tokens made or freed on any other thread
// go to and from the heap, so that the list is never shared. Asking who the
// current thread is costs less than thread-local storage in a shared library.
struct SpentBlocks {
  std::atomic<pthread_t> owner{};
  std::atomic<bool> owned{false};
  void* head = nullptr;

  bool mine() {
    const pthread_t self = pthread_self();
    if (owned.load(std::memory_order_acquire))
      return pthread_equal(owner.load(std::memory_order_relaxed), self);
    bool expected = false;
    if (!owned.compare_exchange_strong(expected, true)) return pthread_equal(owner.load(), self);
    owner.store(self);
    return true;
  }
  ~SpentBlocks() {
    while (head) {
      void* next = *static_cast<void**>(head);
      ::operator delete(head);
      head = next;
    }
  }
};
SpentBlocks spentBlocks;

}  // namespace

void* TextToken::operator new(std::size_t size) {
  if (size == sizeof(TextToken) && spentBlocks.mine() && spentBlocks.head) {
    void* p = spentBlocks.head;
    spentBlocks.head = *static_cast<void**>(p);
    return p;
  }
  return ::operator new(size);
}

void TextToken::operator delete(void* p, std::size_t size) {
  if (size == sizeof(TextToken) && spentBlocks.mine()) {
    *static_cast<void**>(p) = spentBlocks.head;
    spentBlocks.head = p;
    return;
  }
  ::operator delete(p);
}

antlr::RefToken TextToken::factory() { return antlr::RefToken(new TextToken); }

void TextToken::setText(const std::string& s) {
  // Every caller hands over a temporary: the generated rules pass
  // text.substr(...), a fresh copy of exactly the token's text, and the value
  // reader an empty string. Its buffer is taken over rather than copied once
  // more; a temporary is no const object, so it may be changed.
  text = std::move(const_cast<std::string&>(s));
}

std::uint64_t TextToken::fullColumnOf(const antlr::Token& t) {
  if (typeid(t) == typeid(TextToken)) return static_cast<const TextToken&>(t).fullColumn();
  return static_cast<std::uint32_t>(t.getColumn());
}

std::string TextToken::takeText(const antlr::RefToken& t) {
  // Nothing derives from TextToken: comparing the exact type is enough, and
  // costs far less than a dynamic_cast on every token.
  antlr::Token* token = t.get();
  if (typeid(*token) == typeid(TextToken)) return std::move(static_cast<TextToken*>(token)->text);
  return token->getText();
}

TokenQueue::TokenQueue() = default;

TokenQueue::TokenQueue(antlr::TokenStreamSelector& selector) : selector_(&selector) {}

void TokenQueue::readFrom(antlr::TokenStream& stream) {
  clear();
  selector_ = nullptr;
  stream_ = &stream;
}

void TokenQueue::clear() {
  for (std::size_t i = 0; i < capacity_; ++i) ring_[i].token = antlr::RefToken();
  head_ = size_ = 0;
  markers_ = markerOffset_ = 0;
}

void TokenQueue::push(const antlr::RefToken& t) {
  if (size_ == capacity_) {
    std::unique_ptr<Slot[]> bigger(new Slot[capacity_ * 2]);
    for (std::size_t i = 0; i < size_; ++i) {
      Slot& old = ring_[(head_ + i) & (capacity_ - 1)];
      bigger[i] = old;
      old.token = antlr::RefToken();  // the ring in place holds nothing once grown
    }
    grown_ = std::move(bigger);
    ring_ = grown_.get();
    capacity_ *= 2;
    head_ = 0;
  }
  Slot& slot = ring_[(head_ + size_) & (capacity_ - 1)];
  slot.token = t;
  slot.type = t->getType();
  ++size_;
}

unsigned int TokenQueue::mark() {
  ++markers_;
  return markerOffset_;
}

void TokenQueue::rewind(unsigned int m) {
  markerOffset_ = m;
  --markers_;
}

}  // namespace jovbib
