#pragma once

#include <exception>

namespace prylsavecoordinator {

// Whether `failure` is an `Error` of case `errorCase`; any other failure is not.
template <typename Error> bool failedWith(const std::exception_ptr& failure, typename Error::Case errorCase)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.errorCase() == errorCase;
    } catch (...) {
        return false;
    }
}

} // namespace prylsavecoordinator
