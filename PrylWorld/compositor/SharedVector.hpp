#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

namespace prylworld {

// An immutable vector that many draws of a frame read: their own, one shared among them (a palette
// worked out once), or one borrowed from art that outlives them (a sheet's frame), so that making a draw
// copies no pixels.
template <typename T> class SharedVector {
public:
    SharedVector(std::vector<T> values = {})
        : values_(std::make_shared<const std::vector<T>>(std::move(values)))
    {
    }
    SharedVector(std::initializer_list<T> values)
        : SharedVector(std::vector<T>(values))
    {
    }
    SharedVector(std::shared_ptr<const std::vector<T>> shared)
        : values_(std::move(shared))
    {
    }

    // Refers to `values` without owning them: they must outlive every draw that reads them.
    static SharedVector borrowing(const std::vector<T>& values)
    {
        return SharedVector(std::shared_ptr<const std::vector<T>>(std::shared_ptr<void>(), &values));
    }

    const std::vector<T>& operator*() const { return *values_; }
    const std::vector<T>* operator->() const { return values_.get(); }
    bool operator==(const std::vector<T>& values) const { return *values_ == values; }

private:
    std::shared_ptr<const std::vector<T>> values_;
};

} // namespace prylworld
