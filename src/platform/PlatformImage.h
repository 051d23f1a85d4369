#pragma once
// A picture as the platform hands it out: encoded image bytes, or the file they
// come from. Shared by reference; two images are the same only when they are the
// same object.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pane {

class PlatformImage {
public:
    static std::shared_ptr<const PlatformImage> fromData(std::vector<std::uint8_t> data,
                                                         std::string name = {});
    static std::shared_ptr<const PlatformImage> fromFile(std::filesystem::path file, std::string name = {});

    PlatformImage(const PlatformImage&) = delete;
    PlatformImage& operator=(const PlatformImage&) = delete;

    const std::string& name() const { return name_; }
    // The encoded bytes; empty for an image that names a file.
    const std::vector<std::uint8_t>& data() const { return data_; }
    // The file the image was made from; empty for one made from bytes.
    const std::filesystem::path& file() const { return file_; }

private:
    PlatformImage(std::string name, std::vector<std::uint8_t> data, std::filesystem::path file)
        : name_(std::move(name)), data_(std::move(data)), file_(std::move(file)) {}

    std::string name_;
    std::vector<std::uint8_t> data_;
    std::filesystem::path file_;
};

using PlatformImageRef = std::shared_ptr<const PlatformImage>;

} // namespace pane
