#pragma once
// A machine file that cannot be used; names the file and the offending field.

#include <stdexcept>
#include <string>

namespace pane {

class MachineFileError : public std::runtime_error {
public:
    MachineFileError(std::string file, std::string field, const std::string& problem);
    const std::string& file() const { return file_; }
    const std::string& field() const { return field_; }

private:
    std::string file_;
    std::string field_;
};

} // namespace pane
