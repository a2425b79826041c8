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
    template <typename Container> void markEvery(const Container& records)
    {
        for (const auto& record : records)
            mark(keyOf(record));
    }

private:
    static const Key& keyOf(const Key& key) { return key; }
    template <typename Value> static const Key& keyOf(const std::pair<const Key, Value>& record)
    {
        return record.first;
    }

    std::set<Key> changed_;
    std::set<Key> unindexed_;
};

// A map of records by key.
template <typename Key, typename Value> class FakeRecords : public FakeChangeMarks<Key> {
public:
    using Map = std::map<Key, Value>;
    using key_type = Key;
    using mapped_type = Value;
    using value_type = typename Map::value_type;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    FakeRecords() = default;
    FakeRecords(std::initializer_list<value_type> records)
        : records_(records)
    {
        this->markEvery(records_);
    }
    FakeRecords(const FakeRecords&) = default;
    FakeRecords(FakeRecords&&) noexcept = default;
    // Every record that was there and every one that is there now is marked.
    FakeRecords& operator=(const FakeRecords& other)
    {
        if (this != &other)
            replace(Map(other.records_));
        return *this;
    }
    FakeRecords& operator=(FakeRecords&& other)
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
    const_iterator find(const Key& key) const { return records_.find(key); }
    const Value& at(const Key& key) const { return records_.at(key); }
    const_iterator lower_bound(const Key& key) const { return records_.lower_bound(key); }
    const_iterator upper_bound(const Key& key) const { return records_.upper_bound(key); }

    iterator find(const Key& key)
    {
        const auto found = records_.find(key);
        if (found != records_.end())
            this->mark(key);
        return found;
    }
    Value& at(const Key& key)
    {
        Value& found = records_.at(key);
        this->mark(key);
        return found;
    }
    Value& operator[](const Key& key)
    {
        this->mark(key);
        return records_[key];
    }
    template <typename... Arguments> std::pair<iterator, bool> emplace(Arguments&&... arguments)
    {
        auto placed = records_.emplace(std::forward<Arguments>(arguments)...);
        this->mark(placed.first->first);
        return placed;
    }
    std::pair<iterator, bool> insert(value_type record) { return emplace(std::move(record)); }
    std::size_t erase(const Key& key)
    {
        this->mark(key);
        return records_.erase(key);
    }
    iterator erase(const_iterator at)
    {
        this->mark(at->first);
        return records_.erase(at);
    }
    void clear() { replace({}); }

    template <typename Predicate> friend std::size_t erase_if(FakeRecords& records, Predicate predicate)
    {
        std::size_t erased = 0;
        for (auto at = records.records_.begin(); at != records.records_.end();) {
            if (predicate(std::as_const(*at))) {
                records.mark(at->first);
                at = records.records_.erase(at);
                ++erased;
            } else {
                ++at;
            }
        }
        return erased;
    }

    bool operator==(const FakeRecords& other) const { return records_ == other.records_; }

private:
    void replace(Map records)
    {
        this->markEvery(records_);
        records_ = std::move(records);
        this->markEvery(records_);
    }

    Map records_;
};

// A set of records that are their own keys.
template <typename Key> class FakeRecordSet : public FakeChangeMarks<Key> {
public:
    using Set = std::set<Key>;
    using value_type = Key;
    using const_iterator = typename Set::const_iterator;

    FakeRecordSet() = default;
    FakeRecordSet(std::initializer_list<Key> records)
        : records_(records)
    {
        this->markEvery(records_);
    }
    FakeRecordSet(const FakeRecordSet&) = default;
    FakeRecordSet(FakeRecordSet&&) noexcept = default;
    FakeRecordSet& operator=(const FakeRecordSet& other)
    {
        if (this != &other)
            replace(Set(other.records_));
        return *this;
    }
    FakeRecordSet& operator=(FakeRecordSet&& other)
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

    std::pair<const_iterator, bool> insert(const Key& key)
    {
        this->mark(key);
        return records_.insert(key);
    }
    template <typename... Arguments> std::pair<const_iterator, bool> emplace(Arguments&&... arguments)
    {
        return insert(Key(std::forward<Arguments>(arguments)...));
    }
    std::size_t erase(const Key& key)
    {
        this->mark(key);
        return records_.erase(key);
    }
    void clear() { replace({}); }

    template <typename Predicate> friend std::size_t erase_if(FakeRecordSet& records, Predicate predicate)
    {
        std::size_t erased = 0;
        for (auto at = records.records_.begin(); at != records.records_.end();) {
            if (predicate(*at)) {
                records.mark(*at);
                at = records.records_.erase(at);
                ++erased;
            } else {
                ++at;
            }
        }
        return erased;
    }

    bool operator==(const FakeRecordSet& other) const { return records_ == other.records_; }

private:
    void replace(Set records)
    {
        this->markEvery(records_);
        records_ = std::move(records);
        this->markEvery(records_);
    }

    Set records_;
};

} // namespace fakeservice
