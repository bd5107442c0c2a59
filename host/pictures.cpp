// The pictures and graphics the host keeps (host/pictures.h).
#include "host/pictures.h"

#include "host/control_widgets.h"
#include "host/substitute_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace zqvhost {

namespace {

SubstituteHost& h() {
    return SubstituteHost::instance();
}

struct Picture {
    int width = 0;
    int height = 0;
    int depth = 32;
#ifdef _WIN32
    HBITMAP bitmap = nullptr;
    std::uint32_t* bits = nullptr; // the DIB section's
#else
    std::vector<std::uint32_t> store;
    void* surface = nullptr; // while locked as cairo
    void* context = nullptr;
#endif
    int locks = 0;
    HostObject graphics = nullptr;

    std::uint32_t* pixels() {
#ifdef _WIN32
        return bits;
#else
        return store.data();
#endif
    }
};

struct Graphics {
    HostObject picture = nullptr;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::uint32_t colour = 0xFF000000; // opaque black, premultiplied ARGB
};

// Under the host's lock; an entry is made anew with each picture or
// graphics object the host makes, so one of an object ended is never read
// for another.
std::map<HostObject, std::unique_ptr<Picture>>& pictures() {
    static std::map<HostObject, std::unique_ptr<Picture>> held;
    return held;
}

std::map<HostObject, Graphics>& graphics() {
    static std::map<HostObject, Graphics> held;
    return held;
}

Picture* pictureOf(HostObject object) {
    const ObjectRecord* record = h().findObject(object);
    const auto found = pictures().find(object);
    return record != nullptr && record->className == "Picture" && found != pictures().end()
               ? found->second.get()
               : nullptr;
}

Graphics* graphicsOf(HostObject object) {
    const ObjectRecord* record = h().findObject(object);
    const auto found = graphics().find(object);
    return record != nullptr && record->className == "Graphics" && found != graphics().end()
               ? &found->second
               : nullptr;
}

// A new picture object of the size, transparent; null past what a picture
// may be.
HostObject newPictureObject(HostInteger width, HostInteger height) {
    constexpr HostInteger kMost = 16384;
    if (width <= 0 || height <= 0 || width > kMost || height > kMost) {
        return nullptr;
    }
    auto picture = std::make_unique<Picture>();
    picture->width = static_cast<int>(width);
    picture->height = static_cast<int>(height);
#ifdef _WIN32
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture->width;
    info.bmiHeader.biHeight = -picture->height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    picture->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (picture->bitmap == nullptr || bits == nullptr) {
        return nullptr;
    }
    picture->bits = static_cast<std::uint32_t*>(bits);
    std::memset(bits, 0, static_cast<std::size_t>(width * height) * 4);
#else
    picture->store.assign(static_cast<std::size_t>(width * height), 0);
#endif
    HostObject object = h().newObject("Picture", 0);
    pictures()[object] = std::move(picture);
    return object;
}

} // namespace

HostObject makeHostPicture(int width, int height) {
    const auto held = h().lock();
    HostObject picture = newPictureObject(width, height);
    if (picture != nullptr) {
        h().findObject(picture)->hostHolds = true;
    }
    return picture;
}

HostObject graphicsOfPicture(HostObject object) {
    const auto held = h().lock();
    Picture* picture = pictureOf(object);
    if (picture == nullptr) {
        return nullptr;
    }
    if (picture->graphics == nullptr || graphicsOf(picture->graphics) == nullptr) {
        picture->graphics = h().newObject("Graphics", 0);
        h().findObject(picture->graphics)->hostHolds = true;
        graphics()[picture->graphics] = Graphics{object};
    }
    return picture->graphics;
}

bool picturePixels(HostObject object, int& width, int& height, std::vector<std::uint32_t>& pixels) {
    const auto held = h().lock();
    Picture* picture = pictureOf(object);
    if (picture == nullptr) {
        return false;
    }
    width = picture->width;
    height = picture->height;
    pixels.assign(picture->pixels(), picture->pixels() + static_cast<std::size_t>(width) *
                                                             static_cast<std::size_t>(height));
    return true;
}

} // namespace zqvhost
