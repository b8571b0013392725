// Exiv2 set-up and the lock serializing every Exiv2 call of the process.
#include "imaging/Exiv2Session.h"

#include <mutex>

namespace qrv {

namespace {

std::recursive_mutex& exiv2Mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// ---------------------------------------------------------------------------
// Library set-up
// ---------------------------------------------------------------------------

void xmpLockCallback(void* data, bool lock)
{
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

void ensureExiv2Ready()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Warnings about odd files would otherwise go straight to stderr.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The XMP toolkit's start-up is not thread-safe; do it once, and let it
        // serialize its namespace registry on the same lock as everything else.
        Exiv2::XmpParser::initialize(&xmpLockCallback, &exiv2Mutex());
        // HEIF/AVIF/CR3 containers carry EXIF and XMP too.
        Exiv2::enableBMFF(true);
    });
}

} // namespace

std::unique_lock<std::recursive_mutex> lockExiv2()
{
    ensureExiv2Ready();
    return std::unique_lock<std::recursive_mutex>(exiv2Mutex());
}

namespace metadata {

// Exiv2 also registers readers for video containers; their parsers are much
// less hardened than the image ones and no image we convert lives in them.
// (Their type numbers come from riffvideo.hpp, matroskavideo.hpp,
// quicktimevideo.hpp and asfvideo.hpp, which do not compile on their own.)
bool isReadableImageType(int type)
{
    constexpr int kRiff = 20, kMatroska = 21, kQuickTime = 22, kAsf = 24;
    return type != Exiv2::ImageType::none && type != kRiff && type != kMatroska && type != kQuickTime && type != kAsf;
}

} // namespace metadata
} // namespace qrv
