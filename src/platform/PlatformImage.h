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
    // A size in points; zero for an image that takes the size of its content.
    struct Size {
        double width = 0;
        double height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    static std::shared_ptr<const PlatformImage> fromData(std::vector<std::uint8_t> data,
                                                         std::string name = {});
    static std::shared_ptr<const PlatformImage> fromFile(std::filesystem::path file, std::string name = {});
    // A named image of the system (a symbol, an icon) without bytes of its own.
    static std::shared_ptr<const PlatformImage> named(std::string name, Size size);
    // A new image of `size` that draws all of `source` into whatever rectangle it
    // is drawn in; it keeps the source and shows its bytes.
    static std::shared_ptr<const PlatformImage> drawing(std::shared_ptr<const PlatformImage> source,
                                                        Size size);

    PlatformImage(const PlatformImage&) = delete;
    PlatformImage& operator=(const PlatformImage&) = delete;

    const std::string& name() const { return name_; }
    // The encoded bytes; empty for an image that names a file.
    const std::vector<std::uint8_t>& data() const { return data_; }
    // The file the image was made from; empty for one made from bytes.
    const std::filesystem::path& file() const { return file_; }
    const Size& size() const { return size_; }
    // The image a drawn image draws; none for any other.
    const std::shared_ptr<const PlatformImage>& source() const { return source_; }

private:
    PlatformImage(std::string name, std::vector<std::uint8_t> data, std::filesystem::path file)
        : name_(std::move(name)), data_(std::move(data)), file_(std::move(file)) {}

    std::string name_;
    std::vector<std::uint8_t> data_;
    std::filesystem::path file_;
    Size size_;
    std::shared_ptr<const PlatformImage> source_;
};

using PlatformImageRef = std::shared_ptr<const PlatformImage>;

} // namespace pane
