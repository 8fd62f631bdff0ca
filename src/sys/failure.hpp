#pragma once

#include <expected>
#include <string>

namespace walltint {

// Failure is the one way an operation reports that it could not do its job: the text says
// what went wrong, in the words the fatal line will show.
struct Failure {
    std::string text;
};

// Result is a value of T, or the Failure that prevented it.
template <class T>
using Result = std::expected<T, Failure>;

// fail builds the unexpected half of a Result.
inline std::unexpected<Failure> fail(std::string text) {
    return std::unexpected(Failure{std::move(text)});
}

// passOn gives the failure of a result that holds one, to be returned as the caller's own.
template <class T>
std::unexpected<Failure> passOn(const Result<T>& result) {
    return std::unexpected(result.error());
}

}  // namespace walltint
