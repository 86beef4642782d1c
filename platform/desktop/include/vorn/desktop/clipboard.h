#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Vorn {
namespace Desktop {

class XConnection;

// The desktop's clipboard (the CLIPBOARD selection). Text or an image put on it stays offered to
// other programs by this object's thread ("DesktopClipboard") until another program takes the
// clipboard over or the object is destroyed.
class Clipboard {
public:
    Clipboard();
    // Stops offering the text and joins the thread.
    ~Clipboard();

    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // Puts UTF-8 text on the clipboard. False when there is no desktop, the text is too long for
    // one transfer, or the server did not hand the clipboard over (or did not answer within ten
    // seconds).
    bool SetText(const std::string& text);
    // Puts a PNG image on the clipboard (offered as "image/png"); false as for SetText.
    bool SetPngImage(const std::vector<uint8_t>& png);

    // The clipboard's text as UTF-8, asked of whichever program holds it (waiting at most two
    // seconds); nothing when the clipboard is empty, holds no text or its holder does not answer.
    static std::optional<std::string> GetText();
    // The clipboard's PNG image, asked as GetText asks; nothing when it holds none.
    static std::optional<std::vector<uint8_t>> GetPngImage();

private:
    struct Request;
    bool Offer(const std::string& bytes, bool image);
    static std::optional<std::string> Fetch(const char* target);
    void Run();
    bool Serve(XConnection& connection);
    // The request waiting to be carried out, left empty when there is none; false when the
    // clipboard stops.
    bool TakeRequest(std::shared_ptr<Request>& request);
    void Complete(Request& request, bool succeeded);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<Request> pending_;
    bool stopping_ = false;
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace Desktop
}  // namespace Vorn
