#pragma once
// In-memory limits on repeated attempts, kept per key (an account, a client address, or the two
// together). They live as long as the process: a restart forgets them, which only ever makes the server
// more lenient.
//
// Every table is bounded in entries and in bytes, and each call does a fixed amount of upkeep: what
// strangers send can neither grow the memory nor make one attempt scan the table. When a table is full,
// the key whose last event is oldest goes first; to push out a lock that way takes as many fresh
// failures as the table holds, each one a password check.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace caseserver {

struct LockRule {
    int failuresBeforeLock = 5;           // this many failures lock the key
    std::int64_t firstLockMs = 30'000;    // for this long at first
    std::int64_t maxLockMs = 300'000;     // each further failure doubles the lock, up to this
    std::int64_t forgetMs = 900'000;      // failures this old no longer count
};

struct TableBound {
    std::size_t maxEntries = 50'000;
    std::size_t maxBytes = 8 << 20;  // keys and their bookkeeping together
};

namespace detail {

inline std::size_t heapBytes(const std::vector<std::int64_t>& v) { return v.capacity() * sizeof(std::int64_t); }
template <class T>
std::size_t heapBytes(const T&) {
    return 0;
}

// Entries by key, kept in the order they were last touched, so that the oldest is always at hand.
template <class Value>
class RecentTable {
public:
    explicit RecentTable(TableBound bound) : bound_(bound) {}

    Value* find(const std::string& key) {
        auto it = index_.find(std::string_view(key));
        return it == index_.end() ? nullptr : &it->second->value;
    }

    // The entry of `key`, now the most recent; a new one when absent, for which the oldest make room.
    // Null only for a key that alone is larger than the table may be. Whoever changes the entry's size
    // calls `settleNewest` afterwards.
    Value* touch(const std::string& key) {
        if (auto it = index_.find(std::string_view(key)); it != index_.end()) {
            order_.splice(order_.end(), order_, it->second);
            return &it->second->value;
        }
        if (baseBytes(key) > bound_.maxBytes || bound_.maxEntries == 0) return nullptr;
        order_.push_back(Node{key, Value{}, 0});
        auto node = std::prev(order_.end());
        index_.emplace(std::string_view(node->key), node);
        settleNewest();
        return &node->value;
    }

    // Counts the newest entry at its present size and drops the oldest others until the table fits.
    void settleNewest() {
        if (order_.empty()) return;
        Node& newest = order_.back();
        bytes_ -= newest.bytes;
        newest.bytes = baseBytes(newest.key) + heapBytes(newest.value);
        bytes_ += newest.bytes;
        while (order_.size() > 1 && (order_.size() > bound_.maxEntries || bytes_ > bound_.maxBytes))
            eraseNode(order_.begin());
    }

    void erase(const std::string& key) {
        if (auto it = index_.find(std::string_view(key)); it != index_.end()) eraseNode(it->second);
    }

    // Drops up to `atMost` of the oldest entries while `stale` says they no longer matter.
    template <class Stale>
    void dropStale(Stale stale, int atMost) {
        for (; atMost > 0 && !order_.empty() && stale(order_.front().value); --atMost) eraseNode(order_.begin());
    }

    std::size_t size() const { return order_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    struct Node {
        std::string key;
        Value value;
        std::size_t bytes;  // as last counted
    };
    using Iter = typename std::list<Node>::iterator;

    // The key's characters, the list node and the index node with its share of the buckets.
    static std::size_t baseBytes(const std::string& key) {
        return key.size() + sizeof(Node) + 2 * sizeof(void*) + sizeof(std::string_view) + sizeof(Iter) +
               3 * sizeof(void*);
    }
    void eraseNode(Iter it) {
        bytes_ -= it->bytes;
        index_.erase(std::string_view(it->key));
        order_.erase(it);
    }

    TableBound bound_;
    std::size_t bytes_ = 0;
    std::list<Node> order_;  // oldest first; the index's keys point into these nodes
    std::unordered_map<std::string_view, Iter> index_;
};

}  // namespace detail

// Failed attempts per key: after a few, the key is locked for a while that grows with each further
// failure and is bounded.
class FailureLock {
public:
    explicit FailureLock(LockRule rule, TableBound bound = {}) : rule_(rule), entries_(bound) {}
    // Milliseconds the key is still locked for; 0 when an attempt may go ahead.
    std::int64_t lockedFor(const std::string& key, std::int64_t nowMs);
    void failed(const std::string& key, std::int64_t nowMs);
    void clear(const std::string& key);
    std::size_t size();
    std::size_t bytes();

private:
    struct Entry {
        int failures = 0;
        std::int64_t lastFailureMs = 0;
        std::int64_t lockedUntilMs = 0;
    };

    LockRule rule_;
    std::mutex mu_;
    detail::RecentTable<Entry> entries_;
};

// At most `limit` events per key within a sliding window.
class RateLimit {
public:
    RateLimit(int limit, std::int64_t windowMs, TableBound bound = {});
    // Counts the event and says yes, or says no and counts nothing.
    bool allow(const std::string& key, std::int64_t nowMs);
    std::size_t size();
    std::size_t bytes();

private:
    int limit_;
    std::int64_t windowMs_;
    std::mutex mu_;
    detail::RecentTable<std::vector<std::int64_t>> events_;  // times of the events, oldest first
};

}  // namespace caseserver
