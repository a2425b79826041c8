#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

// The service fake's collections of records, each knowing which of its keys were written since its changes
// were last taken, so that the store writes those records alone. Every access that can change a record (a
// subscript, a mutable `find` or `at` that finds it, an insert, an erase) marks its key; reading through a
// const view marks none. Walks over a collection only read it: a change met on a walk is made by key.
namespace fakeservice {

template <typename Key> class FakeChangeMarks {
public:
    // The keys written since the marks were last taken; an erased key is among them.
    const std::set<Key>& changes() const { return changed_; }
    std::set<Key> takeChanges() { return std::exchange(changed_, {}); }
    // The same, marked apart for an index of the collection, which takes them as it follows it.
    std::set<Key> takeUnindexed() { return std::exchange(unindexed_, {}); }

protected:
    void mark(const Key& key)
    {
        changed_.insert(key);
        unindexed_.insert(key);
    }

    static const Key& keyOf(const Key& key) { return key; }
    template <typename Value> static const Key& keyOf(const std::pair<const Key, Value>& record)
    {
        return record.first;
    }

private:
    std::set<Key> changed_;
    std::set<Key> unindexed_;
};

// What a map and a set of records share: reading, replacing the whole, erasing by a condition, comparing.
template <typename Container, typename Key> class FakeMarkedRecords : public FakeChangeMarks<Key> {
public:
    using value_type = typename Container::value_type;
    using const_iterator = typename Container::const_iterator;

    FakeMarkedRecords() = default;
    FakeMarkedRecords(std::initializer_list<value_type> records)
        : records_(records)
    {
        markEvery();
    }
    FakeMarkedRecords(const FakeMarkedRecords&) = default;
    FakeMarkedRecords(FakeMarkedRecords&&) noexcept = default;
    // Every record that was there and every one that is there now is marked.
    FakeMarkedRecords& operator=(const FakeMarkedRecords& other)
    {
        if (this != &other)
            replace(Container(other.records_));
        return *this;
    }
    FakeMarkedRecords& operator=(FakeMarkedRecords&& other)
    {
        if (this != &other)
            replace(std::move(other.records_));
        return *this;
    }

    const_iterator begin() const { return records_.begin(); }
    const_iterator end() const { return records_.end(); }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    bool contains(const Key& key) const { return records_.contains(key); }
    std::size_t count(const Key& key) const { return records_.count(key); }
    void clear() { replace({}); }

    template <typename Predicate> friend std::size_t erase_if(FakeMarkedRecords& records, Predicate predicate)
    {
        std::size_t erased = 0;
        for (auto at = records.records_.begin(); at != records.records_.end();) {
            if (predicate(std::as_const(*at))) {
                records.mark(FakeMarkedRecords::keyOf(*at));
                at = records.records_.erase(at);
                ++erased;
            } else {
                ++at;
            }
        }
        return erased;
    }

    bool operator==(const FakeMarkedRecords& other) const { return records_ == other.records_; }

protected:
    void replace(Container records)
    {
        markEvery();
        records_ = std::move(records);
        markEvery();
    }

    Container records_;

private:
    void markEvery()
    {
        for (const auto& record : records_)
            this->mark(FakeMarkedRecords::keyOf(record));
    }
};

// A map of records by key.
template <typename Key, typename Value>
class FakeRecords : public FakeMarkedRecords<std::map<Key, Value>, Key> {
    using Marked = FakeMarkedRecords<std::map<Key, Value>, Key>;

public:
    using key_type = Key;
    using mapped_type = Value;
    using iterator = typename std::map<Key, Value>::iterator;
    using Marked::Marked;
    using typename Marked::const_iterator;

    const_iterator find(const Key& key) const { return this->records_.find(key); }
    const Value& at(const Key& key) const { return this->records_.at(key); }
    const_iterator lower_bound(const Key& key) const { return this->records_.lower_bound(key); }
    const_iterator upper_bound(const Key& key) const { return this->records_.upper_bound(key); }

    iterator find(const Key& key)
    {
        const auto found = this->records_.find(key);
        if (found != this->records_.end())
            this->mark(key);
        return found;
    }
    Value& at(const Key& key)
    {
        Value& found = this->records_.at(key);
        this->mark(key);
        return found;
    }
    Value& operator[](const Key& key)
    {
        this->mark(key);
        return this->records_[key];
    }
    template <typename... Arguments> std::pair<iterator, bool> emplace(Arguments&&... arguments)
    {
        auto placed = this->records_.emplace(std::forward<Arguments>(arguments)...);
        this->mark(placed.first->first);
        return placed;
    }
    std::pair<iterator, bool> insert(typename Marked::value_type record)
    {
        return emplace(std::move(record));
    }
    std::size_t erase(const Key& key)
    {
        this->mark(key);
        return this->records_.erase(key);
    }
    iterator erase(const_iterator at)
    {
        this->mark(at->first);
        return this->records_.erase(at);
    }
};

// A set of records that are their own keys.
template <typename Key> class FakeRecordSet : public FakeMarkedRecords<std::set<Key>, Key> {
    using Marked = FakeMarkedRecords<std::set<Key>, Key>;

public:
    using Marked::Marked;
    using typename Marked::const_iterator;

    std::pair<const_iterator, bool> insert(const Key& key)
    {
        this->mark(key);
        return this->records_.insert(key);
    }
    template <typename... Arguments> std::pair<const_iterator, bool> emplace(Arguments&&... arguments)
    {
        return insert(Key(std::forward<Arguments>(arguments)...));
    }
    std::size_t erase(const Key& key)
    {
        this->mark(key);
        return this->records_.erase(key);
    }
};

} // namespace fakeservice
