// A picture sent from the person's own computer: the page posts the file's
// bytes to the window's address (with its token); it is stored inside the
// machine's root under a fresh name and chosen in the open file chooser, whose
// completion checks it as any chosen file.

#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <httplib.h>

#include "foundation/Log.h"
#include "host/PageServer.h"
#include "ui/Actions.h"

namespace pane {

namespace {
// The extension the name gives, when it is a picture's; none otherwise.
std::optional<std::string> pictureExtension(const std::string& name) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return std::nullopt;
    std::string extension = name.substr(dot);
    for (auto& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".png" || extension == ".jpg" || extension == ".jpeg")
        return extension;
    return std::nullopt;
}

void answer(httplib::Response& response, int status) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.status = status;
    response.set_content("{}", "application/json");
}
} // namespace

void PageServer::acceptUploads(std::filesystem::path folder, std::string machineFolder) {
    uploadFolder_ = std::move(folder);
    uploadMachineFolder_ = std::move(machineFolder);
}

void PageServer::serveUploads(LoopbackHttpServer& server, const std::string& prefix) {
    if (uploadFolder_.empty())
        return;
    server.Post(prefix + "upload", [this](const httplib::Request& request, httplib::Response& response) {
        // A form cannot send this type: only the page's own script posts here.
        if (request.get_header_value("Content-Type") != "application/octet-stream")
            return answer(response, 415);
        const auto extension = pictureExtension(request.get_header_value("X-File-Name"));
        if (!extension)
            return answer(response, 415);
        if (request.body.empty() || request.body.size() > maxUploadBytes)
            return answer(response, 413);
        // A fresh name of our own: nothing of the sent name reaches the path.
        const std::string name = "chosen-" + makeToken().substr(0, 16) + *extension;
        std::error_code error;
        std::filesystem::create_directories(uploadFolder_, error);
        {
            std::ofstream out(uploadFolder_ / name, std::ios::binary | std::ios::trunc);
            out.write(request.body.data(), static_cast<std::streamsize>(request.body.size()));
            if (!out)
                return answer(response, 500);
        }
        nlohmann::json action = {{"kind", "chooseFile"}, {"value", uploadMachineFolder_ + "/" + name}};
        std::weak_ptr<ActionSlot> slot = slot_;
        Queue& queue = mainQueue_ ? *mainQueue_ : Scheduler::main();
        queue.async([slot, action = std::move(action)] {
            if (auto target = slot.lock(); target && target->handler)
                target->handler(action);
        });
        answer(response, 202);
    });
}

} // namespace pane
