#pragma once

namespace prylfeatures {

// One visitor from several lambdas, for std::visit.
template <class... Cases> struct Overloaded : Cases... {
    using Cases::operator()...;
};

// Clang before 17 does not deduce aggregate template arguments.
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

} // namespace prylfeatures
