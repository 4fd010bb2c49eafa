#pragma once
// Failures inside the plug-in travel as exceptions that carry the text shown to the publication.
#include <stdexcept>
#include <string>

namespace vz::core {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace vz::core
